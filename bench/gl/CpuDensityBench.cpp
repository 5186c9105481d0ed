// The density count of clustered graphs (cvn::makeClusteredGraph, edges / 3 nodes, fitted to
// the view) drawn by GL from the edge buffers into a GL_RGBA32F target with additive
// blending, against the same count on the CPU (CpuDensity) plus the upload of its field into
// that texture; and the upload of the field as it is into a GL_R32F texture (uploadDensityRed).
// Median of several frames, glFinish around each.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/corvena_bench_cpu_density
//       [edges,edges,...] [WxH,WxH,...] [frames] [cpu]
// With "cpu" the GL draw is left out (it takes most of the run at 10^7 edges) and each row ends
// with a hash of the counted field's bits, so that two builds' counts can be compared exactly.
#include <GL/glew.h>

#include <corvena/BoundingBox.h>
#include <corvena/Camera.h>
#include <corvena/CpuDensity.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlObjects.h>
#include <corvena/GlScene.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/Property.h>
#include <corvena/WorkerPool.h>
#include <corvena/io/Generators.h>

#include "MedianFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cuts the list at commas. An empty string gives an empty vector, so the loop over it runs zero
// times. "a,,b" keeps its empty middle item, while a comma at the end adds none.
std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(item);
    return out;
}

// Allocates level 0 without contents (the null pointer) and leaves the texture bound to
// GL_TEXTURE_2D. GL_R32F is paired with GL_RED as the transfer format; whatever else is passed
// gets GL_RGBA.
cvn::GlTexture floatTexture(GLenum format, int w, int h) {
    GLuint n = 0;
    glGenTextures(1, &n);
    cvn::GlTexture texture;
    texture.reset(n);
    glBindTexture(GL_TEXTURE_2D, n);
    // The default minification filter expects mipmaps. With level 0 alone the texture would count
    // as incomplete, so a filter without mipmaps is set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format == GL_R32F ? GL_RED : GL_RGBA,
                 GL_FLOAT, nullptr);
    return texture;
}

// The member order matters: the texture is made before the constructor body attaches it, and
// members are destroyed in reverse, so the framebuffer goes before its attachment. The constructor
// leaves the framebuffer bound.
struct Target {
    cvn::GlTexture texture;
    cvn::GlFramebuffer fbo;
    Target(int w, int h) : texture(floatTexture(GL_RGBA32F, w, h)) {
        GLuint n = 0;
        glGenFramebuffers(1, &n);
        fbo.reset(n);
        glBindFramebuffer(GL_FRAMEBUFFER, n);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(),
                               0);
    }
};

// FNV-1a over the field's bits.
std::uint64_t fieldHash(const std::vector<float> &field) {
    std::uint64_t h = 14695981039346656037ull;
    for (const float v : field) {
        unsigned char bytes[sizeof v];
        // Copying the bytes reads the exact bits without breaking the aliasing rules. Values that
        // compare equal but differ in bits, such as 0.f and -0.f, therefore change the hash.
        std::memcpy(bytes, &v, sizeof v);
        for (const unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const std::vector<std::string> edgeList =
        split(argc > 1 ? argv[1] : "1000,10000,100000,1000000,10000000");
    const std::vector<std::string> sizeList = split(argc > 2 ? argv[2] : "1920x1080,1280x720");
    // atoi gives 0 for text that is no number. The floor of 1 is needed because medianMs indexes
    // the middle of its list of timings, which must not be empty.
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    // "cpu" is recognised only as the fourth argument, so the edge list, the sizes and the frame
    // count have to be given before it.
    const bool cpuOnly = argc > 4 && std::string(argv[4]) == "cpu";

    // Declared ahead of every GL object in main, so the context is destroyed after them.
    const std::unique_ptr<QGLWidget> context = benchContext(app);
    if (!context)
        return 1;
    std::printf("GL: %s; CPU count on %u threads; LP_NUM_THREADS=%s\n",
                reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
                cvn::WorkerPool::shared().threads(),
                std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(default)");
    std::printf("| edges | view | GL draw ms | CPU count ms | upload ms | CPU + upload ms | "
                "GL / (CPU + upload) | red upload ms |\n|---|---|---|---|---|---|---|---|\n");
    for (const std::string &edgeText : edgeList) {
        cvn::ClusteredGraphParams params;
        params.edges = unsigned(std::strtoul(edgeText.c_str(), nullptr, 10));
        // 1000 edges give 333 nodes. The floor of 2 covers small counts and text that strtoul
        // reads as 0.
        params.nodes = std::max(2u, params.edges / 3);
        const std::unique_ptr<cvn::Graph> graph = cvn::makeClusteredGraph(params);
        const auto *layout = graph->getProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
        cvn::BoundingBox box;
        for (cvn::node n : graph->nodes())
            box.expand(layout->getNodeValue(n));
        cvn::GlGraphRenderingParameters renderingParameters;
        cvn::GlGraphInputData data(graph.get(), &renderingParameters);
        for (const std::string &sizeText : sizeList) {
            int w = 0, h = 0;
            // A size that lacks two positive numbers is skipped without a row: "1280x" converts
            // only one value, and "0x720" fails the range check.
            if (std::sscanf(sizeText.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
                continue;
            cvn::GlScene scene;
            scene.setViewport(0, 0, w, h);
            cvn::Camera camera(&scene, true);
            camera.fitTo(box);
            // Read after fitTo, because the fit decides how much of the world one pixel covers.
            // The same width goes to the GL draw and to the CPU count, so both work on the same
            // lines.
            const float widthOfALine = camera.worldPerPixel();
            Target target(w, h);
            glBindFramebuffer(GL_FRAMEBUFFER, target.fbo.get());
            glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
            glEnable(GL_BLEND);
            // Source and destination are both taken whole, so overlapping fragments add up: three
            // fragments with red 1 on one pixel leave 3 there. Such sums exceed 1, which is why
            // the target holds floats and colour clamping is off.
            glBlendFunc(GL_ONE, GL_ONE);
            camera.initGl();
            // Stays 0 with "cpu", so those rows print 0.00 for both the GL draw and the ratio.
            double glMs = 0;
            if (!cpuOnly) {
                cvn::GlEdgeBuffers buffers;
                // Filling the buffers happens outside the timed function, so the GL figure covers
                // the clear and the draw only. This set of buffers ends with the block, before the
                // CPU one is made.
                buffers.update(data, widthOfALine);
                glMs = medianMs(frames, [&] {
                    glClearColor(0, 0, 0, 0);
                    glClear(GL_COLOR_BUFFER_BIT);
                    glColor4ub(255, 255, 0, 0);
                    buffers.draw(widthOfALine);
                });
            }
            glDisable(GL_BLEND);
            cvn::GlEdgeBuffers buffers;
            // The store is chosen before update fills the buffers.
            buffers.setStore(cvn::ShapeStore::Cpu);
            buffers.update(data, widthOfALine);
            // One float per pixel. Both factors are widened before the multiplication, which could
            // otherwise overflow int for very large sizes.
            std::vector<float> field(std::size_t(w) * std::size_t(h));
            // Keeps a pointer to field, so the vector has to outlive it and is refilled in place
            // between frames.
            const cvn::DensityTarget density{cvn::WindowTransform::of(camera), 1.f, &field};
            const double countMs = medianMs(frames, [&] {
                // Zeroing belongs to the timed work, just as glClear does in the GL frame. It also
                // keeps the previous frame's count out of this one.
                std::fill(field.begin(), field.end(), 0.f);
                buffers.count(widthOfALine, 0, buffers.edgeCount(), density);
            });
            const double uploadMs = medianMs(
                frames, [&] { cvn::uploadDensityField(target.texture.get(), w, h, field); });
            // Count and upload are timed again as one frame, because the sum of two medians need
            // not be the median of the sum. This figure is the divisor of the ratio: 50 ms for GL
            // against 10 ms here prints 5.00, and values above 1 mean the CPU way is quicker.
            const double cpuMs = medianMs(frames, [&] {
                std::fill(field.begin(), field.end(), 0.f);
                buffers.count(widthOfALine, 0, buffers.edgeCount(), density);
                cvn::uploadDensityField(target.texture.get(), w, h, field);
            });
            // Allocated before the timing starts, so the red figure holds the upload alone.
            const cvn::GlTexture red = floatTexture(GL_R32F, w, h);
            const double redMs =
                medianMs(frames, [&] { cvn::uploadDensityRed(red.get(), w, h, field); });
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            std::printf("| %u | %dx%d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |", params.edges, w,
                        h, glMs, countMs, uploadMs, cpuMs, glMs / cpuMs, redMs);
            // The field still holds the count from the last combined frame, since the uploads take
            // it as input. The cast matches %llx, because std::uint64_t is a plain unsigned long
            // on some platforms.
            if (cpuOnly)
                std::printf(" field %016llx |", static_cast<unsigned long long>(fieldHash(field)));
            std::printf("\n");
            // Shows each finished row at once, even through a pipe, while the larger graphs are
            // still running.
            std::fflush(stdout);
        }
    }
    return 0;
}
