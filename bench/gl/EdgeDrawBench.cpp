// One million edges into a 1920x1080 GL_RGBA32F target with additive blending, as the
// density pass draws them: once through GlEdge::draw per edge (immediate mode), once from
// one vertex buffer with one draw call. Median of several frames after warm-up, glFinish
// around each frame.
#include <GL/glew.h>

#include <corvena/Camera.h>
#include <corvena/GlEdge.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlObjects.h>
#include <corvena/GlScene.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/Property.h>

#include "MedianFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080;

// Interleaved layout read by glVertexPointer and glColorPointer below: 12 bytes of position, then
// 4 of colour, 16 per vertex. A change here carries over through sizeof and offsetof, but the
// component counts and types in those calls must be kept in step by hand.
struct Vertex {
    float x, y, z;
    unsigned char rgba[4];
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const unsigned edges = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 1000000u;
    // At least one frame, since medianMs takes the middle element of its timings.
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    // Goes into the edges' size property and the printed summary. The vertex buffer carries no
    // width, so this value does not change what is put in it.
    const float width = argc > 3 ? float(std::atof(argv[3])) : 0.5f;

    const std::unique_ptr<QGLWidget> context = benchContext(app);
    if (!context)
        return 1;
    std::printf("GL: %s, %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char *>(glGetString(GL_VERSION)));

    // Short edges scattered over the view (world unit = pixel), lengths 4..40 pixels.
    cvn::Graph graph;
    auto *layout = graph.getProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    auto *size = graph.getProperty<cvn::SizeProperty>(cvn::viewprop::Size);
    auto *color = graph.getProperty<cvn::ColorProperty>(cvn::viewprop::Color);
    graph.reserveNodes(2 * edges);
    graph.reserveEdges(edges);
    // The fixed seed gives the same edges on every run of one build, so its timings can be
    // compared.
    std::mt19937 rng(7);
    // The margin of 20 equals the largest offset, so second ends stay in the view: a start at x =
    // 20 moved by -20 lands on 0.
    std::uniform_real_distribution<float> px(20.f, W - 20.f), py(20.f, H - 20.f), d(-20.f, 20.f);
    const cvn::node first = graph.addNodes(2 * edges);
    std::vector<Vertex> vertices;
    vertices.reserve(2 * edges);
    size->setAllNodeValue(cvn::Size(4, 4, 1));
    size->setAllEdgeValue(cvn::Size(width, width, 1));
    color->setAllEdgeValue(cvn::Color(255, 255, 0, 0));
    for (unsigned i = 0; i < edges; ++i) {
        // Each edge has two nodes of its own, which relies on addNodes handing out consecutive
        // ids: edge 3 joins first + 6 and first + 7.
        const cvn::node a(first.id + 2 * i), b(first.id + 2 * i + 1);
        const cvn::Coord pa(px(rng), py(rng), 0.f);
        const cvn::Coord pb(pa[0] + d(rng), pa[1] + d(rng), 0.f);
        layout->setNodeValue(a, pa);
        layout->setNodeValue(b, pb);
        graph.addEdge(a, b);
        // The same ends and colour as in the graph, so both ways of drawing get the same lines.
        vertices.push_back({pa[0], pa[1], 0.f, {255, 255, 0, 0}});
        vertices.push_back({pb[0], pb[1], 0.f, {255, 255, 0, 0}});
    }

    cvn::GlScene scene;
    scene.setViewport(0, 0, W, H);
    cvn::Camera camera(&scene, true);
    // Centre (960, 540) with a radius of 540, half the height, makes the view span the world
    // rectangle in which the positions were drawn.
    camera.setCenter(cvn::Coord(W / 2.f, H / 2.f, 0.f));
    camera.setSceneRadius(H / 2.f);
    cvn::GlGraphRenderingParameters params;
    cvn::GlGraphInputData data(&graph, &params);
    // With the vertex array manager off, GlEdge::draw is left to immediate mode, the path that the
    // first timing is about.
    data.getGlVertexArrayManager()->activate(false);

    cvn::GlTexture texture;
    cvn::GlFramebuffer fbo;
    {
        GLuint n = 0;
        glGenTextures(1, &n);
        texture.reset(n);
        glBindTexture(GL_TEXTURE_2D, n);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, W, H, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &n);
        fbo.reset(n);
        glBindFramebuffer(GL_FRAMEBUFFER, n);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(),
                               0);
        // Not every driver can render to a float texture. Without this check the draws would fail
        // with GL errors and the timings would mean nothing.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            std::fprintf(stderr, "float target incomplete\n");
            return 1;
        }
    }
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has no part in these factors, so the vertex colour with alpha 0 still adds its full
    // red and green.
    glBlendFunc(GL_ONE, GL_ONE);
    camera.initGl();

    cvn::GlBuffer buffer;
    {
        GLuint n = 0;
        glGenBuffers(1, &n);
        buffer.reset(n);
        glBindBuffer(GL_ARRAY_BUFFER, n);
        // Uploaded once, ahead of the timing, so the second figure leaves the transfer out. The
        // default million edges make 2,000,000 vertices of 16 bytes, 32 MB.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
        // While a buffer is bound here, pointers passed to the gl*Pointer calls are read as
        // offsets into it, so it is unbound before other drawing code runs.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    const std::vector<cvn::edge> &all = graph.edges();
    // Used by both timed functions, so each pays for the same clear and each frame starts from
    // zero.
    auto clear = [] {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    const double perElement = medianMs(frames, [&] {
        clear();
        // Building the GlEdge object for every edge is part of the measured cost.
        for (cvn::edge e : all)
            cvn::GlEdge(e.id).draw(0.f, &data, &camera);
    });
    // Each fragment adds 1 to red and each frame clears first, so the red values left by the last
    // frame give that frame's fragments. The readback comes after the timing and does not affect
    // it.
    float sumDrawers = 0.f;
    {
        std::vector<float> px4(std::size_t(W) * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_FLOAT, px4.data());
        // Four floats per pixel: the step of 4 visits indices 0, 4, 8 and so on, which are the red
        // values.
        for (std::size_t i = 0; i < px4.size(); i += 4)
            sumDrawers += px4[i];
    }
    const double oneCall = medianMs(frames, [&] {
        clear();
        // Must be bound before the two pointer calls, which take the buffer current at that
        // moment. The null pointer then means offset 0, and the colour starts at offset 12.
        glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex),
                       reinterpret_cast<const void *>(offsetof(Vertex, rgba)));
        // GL_LINES takes vertices in pairs, 0 with 1, 2 with 3, which is the order in which the
        // ends were pushed.
        glDrawArrays(GL_LINES, 0, GLsizei(vertices.size()));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    });
    // Summed as for the first way, so the two printed fragment figures show whether both drew a
    // similar amount.
    float sumBuffer = 0.f;
    {
        std::vector<float> px4(std::size_t(W) * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_FLOAT, px4.data());
        for (std::size_t i = 0; i < px4.size(); i += 4)
            sumBuffer += px4[i];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    std::printf("%u edges (width %.2f px), %dx%d GL_RGBA32F, median of %d frames\n", edges,
                double(width), W, H, frames);
    std::printf("  GlEdge::draw per edge : %9.2f ms  (%.0f fragments)\n", perElement,
                double(sumDrawers));
    std::printf("  one vertex buffer call: %9.2f ms  (%.0f fragments)\n", oneCall,
                double(sumBuffer));
    // Above 1 the single call is quicker: 90 ms against 3 ms prints 30.00.
    std::printf("  ratio                 : %9.2f\n", perElement / oneCall);
    return 0;
}
