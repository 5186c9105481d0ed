// Frame time of the splat renderer at 10^3..10^6 edges through the GL widget path (a
// GlMainView shown on the display, frames drawn by GlMainWidget::redraw()), each stage timed
// with glFinish around it, and a floor: the same GL work done by the least code (every edge
// from one vertex buffer in one draw call, the same full-view passes with the plug-in's
// shaders). A second mode draws many frames at one size and checks that memory and the
// number of live GL objects stay flat; a third drives pans and zooms through the navigator
// with quick frames on and off.
#include <GL/glew.h>

#include "FrameKey.h"
#include "FramePlanner.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingShaders.h"
#include "Soak.h"
#include "SplatGl.h"

#include <corvena/Camera.h>
#include <corvena/ColorScale.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlObjects.h>
#include <corvena/GlScene.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/NavigationInteractor.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/Property.h>
#include <corvena/StageClock.h>
#include <corvena/io/Generators.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGLFramebufferObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimerEvent>
#include <QWheelEvent>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cvn {

// Drives the renderer's stages one by one (the renderer declares this class its friend).
class GraphSplattingRendererTestAccess {
public:
    using R = GraphSplattingInteractorComponent;
    // Hands the renderer a timer event carrying the id of a timer started just before, so its
    // timerEvent runs at once instead of after a wait in the event loop. The interval of 60 s
    // keeps that timer from firing on its own in the meantime. Bench::setUp calls this once the
    // interactor is installed.
    static void allowDrawing(R &r) {
        QTimerEvent event(r.startTimer(60000));
        r.timerEvent(&event);
    }
    /// The maps on show are a complete picture made at the camera's place (not a preview,
    /// not a piece, not one of an earlier place).
    static bool completeAt(const R &r, const Camera &camera) {
        // The planner may have no complete picture yet, so the pointer is tested before its camera
        // is read. Centre and zoom are compared exactly: a pan of one pixel after the picture was
        // made gives false until a new one is finished. A preview on show gives false even when
        // the key of an older complete picture still matches.
        const FrameKey *complete = r.planner->complete();
        return r.planner->lastKind() != FrameKind::Preview && complete &&
               complete->camera.center == camera.getCenter() &&
               complete->camera.zoom == camera.getZoomFactor();
    }
};

} // namespace cvn

namespace {

using namespace cvn;
using Access = GraphSplattingRendererTestAccess;

// A frame as GlMainWidget draws it (GlMainWidget::redraw() -> paintGL), each stage on the
// clock: the scene's picture (or only its background when the splat covers it), the
// renderer's own stages, then the colour bar when overlays are shown.
void timedFrame(GlMainWidget *widget, StageClock &clock) {
    // The clock is attached for this one redraw and taken off again, so the whole-frame times of
    // Bench::frames are measured without the cost of stage timing.
    widget->setStageClock(&clock);
    widget->redraw();
    widget->setStageClock(nullptr);
}

// Lists given on the command line replace these defaults rather than add to them. main looks at
// soakFrames first, so a soak wins over navigate, and it uses just the first edge count and the
// first size and sets its own configuration.
struct Options {
    std::vector<unsigned> edges{1000, 10000, 100000, 1000000};
    std::vector<std::pair<int, int>> sizes{{1280, 720}, {1920, 1080}, {3840, 2160}};
    std::vector<std::string> configs{"bump-r5", "bump-r20", "flat-r5", "flat-r20"};
    int frames = 7;
    int soakFrames = 0;    // > 0: the flatness mode
    bool navigate = false; // pans and zooms with quick frames on and off
    std::string panSheet;  // a PNG of frames of one pan, when given
    bool stages = true;
    bool floor = true; // false: the renderer alone (its memory without the floor's)
};

// Cuts a comma-separated list and drops empty items: "5,,7" gives "5" and "7", and an empty string
// or a lone comma gives an empty list, which parse refuses at its end.
std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        // When no comma is left, find returns npos and min turns it into the length. The last item
        // then takes the same path as the others, and start becomes the length plus one, which
        // ends the loop.
        const std::size_t comma = std::min(s.find(',', start), s.size());
        if (comma > start)
            out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// A configuration: "bump-rN" or "flat-rN", then "-eq" for the equalised mapping and "-bar"
// for the colour bar painted over each frame, in that order.
struct Config {
    bool bump = true;
    int radius = 5;
    bool equalised = false;
    bool bar = false;
};

// Reads the text from left to right and returns nothing for a form it does not know.
// "flat-r12-eq-bar" gives bump false, radius 12 from the digits at 6 and 7, then "-eq" is cut off
// the rest and "-bar" remains and matches. "flat-r12-bar-eq" is refused, because "-bar" has to be
// the whole of what is left.
std::optional<Config> parseConfig(const std::string &text) {
    Config c;
    c.bump = text.rfind("bump-r", 0) == 0;
    if (!c.bump && text.rfind("flat-r", 0) != 0)
        return std::nullopt;
    // Both prefixes are six characters long, so the digits start at index 6 for either of them.
    std::size_t end = 6;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    // At least one digit and at most five, so that the value stays at 99999 or below and atoi
    // cannot overflow an int.
    if (end == 6 || end - 6 > 5)
        return std::nullopt;
    c.radius = std::atoi(text.c_str() + 6);
    std::string rest = text.substr(end);
    if (rest.rfind("-eq", 0) == 0) {
        c.equalised = true;
        rest.erase(0, 3);
    }
    if (rest == "-bar") {
        c.bar = true;
        rest.clear();
    }
    // Text left over after the suffixes makes the whole configuration invalid. A radius of 0
    // passes the digit test above and is turned away here.
    if (!rest.empty() || c.radius < 1)
        return std::nullopt;
    return c;
}

void usage() {
    std::printf(
        "corvena_bench_splat [--edges 1000,10000,100000,1000000] [--sizes "
        "1280x720,1920x1080,3840x2160]\n"
        "                    [--configs bump-r5,bump-r20,flat-r5,flat-r20] [--frames 7] "
        "[--no-stages] [--no-floor]\n"
        "                    [--navigate]  (per edge count and size: the first picture after\n"
        "                    the view is shown, whole and in pieces; 20 pans and 10 zoom steps\n"
        "                    through the navigator with full frames, with previews, and with\n"
        "                    previews and pieces; the time to the settled picture; config\n"
        "                    node-link: the graph's own drawing, quick frames off and on)\n"
        "                    [--pan-sheet FILE.png]  (with --navigate: frames of one pan with\n"
        "                    previews and the settled one, tiled, for the first edge count and "
        "size)\n"
        "                    [--soak FRAMES]  (one edge count and size: memory and GL objects "
        "over FRAMES frames)\n"
        "bump-r5 is the default setting (relief, radius 5); flat = colour mapping only; rN is\n"
        "radius N with sigma 3 up to radius 20, 0.6 N above; then -eq for the equalised\n"
        "mapping (the floor keeps the log mapping) and -bar for the colour bar over each\n"
        "frame (flat-r5-eq-bar: both). Above radius 128 the floor (a full-resolution blur)\n"
        "is not run.\n");
}

// Fills o from the arguments and returns false on the first one it cannot use. An option that
// needs a value but stands last fails its hasValue test and falls through to the final else, so it
// is refused like an unknown one. main answers false with the usage text and exit code 64.
bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--edges" && hasValue) {
            o.edges.clear();
            for (const std::string &v : split(argv[++i]))
                o.edges.push_back(unsigned(std::strtoul(v.c_str(), nullptr, 10)));
        } else if (a == "--sizes" && hasValue) {
            o.sizes.clear();
            for (const std::string &v : split(argv[++i])) {
                int w = 0, h = 0;
                if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
                    return false;
                o.sizes.emplace_back(w, h);
            }
        } else if (a == "--configs" && hasValue) {
            o.configs = split(argv[++i]);
        } else if (a == "--frames" && hasValue) {
            // At least one frame, since main divides the summed stage times by this count. atoi
            // gives 0 for text that is not a number, which becomes 1 here.
            o.frames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--navigate") {
            o.navigate = true;
        } else if (a == "--pan-sheet" && hasValue) {
            o.panSheet = argv[++i];
        } else if (a == "--soak" && hasValue) {
            o.soakFrames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--no-stages") {
            o.stages = false;
        } else if (a == "--no-floor") {
            o.floor = false;
        } else {
            return false;
        }
    }
    // The configurations are checked after the loop because --navigate may come later on the
    // command line than --configs. "node-link" is accepted in that mode alone, as parseConfig does
    // not know it and the other modes have no run for it.
    for (const std::string &c : o.configs)
        if (!(o.navigate && c == "node-link") && !parseConfig(c))
            return false;
    // A value such as "," leaves a list empty. That is refused here because the soak takes front()
    // of the edge counts and sizes, and the other modes would loop over nothing.
    return !o.edges.empty() && !o.sizes.empty() && !o.configs.empty();
}

double miB(long kb) {
    return double(kb) / 1024.0;
}

// Bytes of the renderer's render target set at w x h: density target (4 RGBA32F), colour
// target (3 RGBA8), graph colour target (3 RGBA8 and a 32-bit depth-stencil buffer) and the
// square power-of-two reduction target (2 RGBA32F).
// The render targets the renderer holds, as the GL reports them.
double targetMiB(const GraphSplattingInteractorComponent &renderer) {
    return double(renderer.renderTargetBytes()) / (1024.0 * 1024.0);
}

struct Stats {
    double median = 0, slowest = 0;
};
// Takes the times by value because it sorts them. With an even count the median is the upper of
// the two middle values: of four times it is the third smallest, v[2]. No times give zeros, which
// is what the floor's columns are made from when the floor is not run.
Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.slowest = v.back();
    return s;
}

// The floor: the renderer's GL work at one size with one draw call for all edges and no host
// objects; the shaders are the plug-in's.
class Floor {
public:
    // Does all the set-up once, so that frame() is left with drawing alone. A GL context must be
    // current here, in frame() and when the object is destroyed. The graph is read during
    // construction and not kept, but the camera is kept by reference and has to outlive the Floor.
    Floor(Graph &graph, Camera &camera, int w, int h, int radius, float sigma, bool bump,
          const GraphSplattingInteractorConfigWidget &panel)
        : w_(w), h_(h), bump_(bump), camera_(camera) {
        buildEdges(graph);
        const GLuint fbos[3] = {makeFbo(), makeFbo(), makeFbo()};
        for (int i = 0; i < 3; ++i)
            fbo_[i].reset(fbos[i]);
        // Moves the texture into textures_, which owns it from then on, and returns its plain GL
        // name. The name stays the same when the vector grows and moves its elements, so the
        // members can hold names while more textures are added.
        auto own = [this](GlTexture t) {
            textures_.push_back(std::move(t));
            return textures_.back().get();
        };
        density_ = own(makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT));
        horizontal_ = own(makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT));
        field_ = own(makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT));
        sums_ = own(makeAttachmentTexture(w, h, GL_RGBA32F, GL_FLOAT));
        // The reduction halves a square until one pixel is left, so its side must be a power of
        // two no smaller than the picture's longer side: 1920x1080 gives 2048 and 3840x2160 gives
        // 4096.
        s_ = 1;
        while (s_ < std::max(w, h))
            s_ *= 2;
        reduce_[0] = own(makeAttachmentTexture(s_, s_, GL_RGBA32F, GL_FLOAT));
        reduce_[1] = own(makeAttachmentTexture(s_, s_, GL_RGBA32F, GL_FLOAT));
        diffuse_ = own(makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE));
        height_ = own(makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE));
        normal_ = own(makeAttachmentTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE));
        // The order in these lists fixes the attachment numbers that the passes choose with
        // glDrawBuffer: here 0 is the density, 1 the horizontal blur, 2 the blurred field and 3
        // the normal sums. Reordering a list without changing the passes would send their output
        // to the wrong texture.
        attach(fbo_[0].get(), {density_, horizontal_, field_, sums_});
        attach(fbo_[1].get(), {reduce_[0], reduce_[1]});
        attach(fbo_[2].get(), {diffuse_, height_, normal_});

        GlTexture colorScale, greyRamp;
        uploadRampTexture(colorScale, panel.currentColorScale());
        colorScale_ = own(std::move(colorScale));
        ColorScale grey;
        grey.setColorScale({Color(0, 0, 0, 255), Color(255, 255, 255, 255)}, true);
        uploadRampTexture(greyRamp, grey);
        greyRamp_ = own(std::move(greyRamp));

        blur_ = std::make_unique<GlShaderProgram>("floor blur");
        blur_->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                       generateGaussianBlurFragmentShaderSourceCode(radius));
        // The kernel has to be made from the same radius as the blur shader above, whose source is
        // generated for that radius. blur() uploads the whole array into the shader's
        // gaussianKernel.
        weights_ = gaussianKernel(radius, sigma);
        mapping_ = std::make_unique<GlShaderProgram>("floor mapping");
        mapping_->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                          splattingColorMappingFragmentShaderSrc);
        reduction_ = std::make_unique<GlShaderProgram>("floor reduction");
        reduction_->addShaderFromSourceCode(GlShaderProgram::Vertex,
                                            reductionMinMaxVertexShaderSrc);
        reduction_->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                            reductionMinMaxFragmentShaderSrc);
        // The 9x9 filter in its two passes, as the renderer runs it.
        normalSums_ = std::make_unique<GlShaderProgram>("floor normal sums");
        normalSums_->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                             normalMapSumsFragmentShaderSrc);
        normalMap_ = std::make_unique<GlShaderProgram>("floor normal map");
        normalMap_->addShaderFromSourceCode(GlShaderProgram::Fragment,
                                            normalMapFromSumsFragmentShaderSrc);
        relief_ = std::make_unique<GlShaderProgram>("floor relief");
        relief_->addShaderFromSourceCode(GlShaderProgram::Vertex, bumpmappingVertexShader);
        relief_->addShaderFromSourceCode(GlShaderProgram::Fragment, bumpmappingFragmentShader);
        // The panel is read once, here. A Floor therefore keeps the lighting, scale and mapping
        // that were set when it was built, and main builds a new one after each call of configure.
        light_.ambient = panel.getAmbientColor();
        light_.diffuse = panel.getDiffuseColor();
        light_.specular = panel.getSpecularColor();
        light_.useSpecular = panel.useSpecular();
        light_.specularExponent = panel.getSpecularExponent();
        scale_ = panel.getBumpmappingScaleFactor();
        logMapping_ = panel.getMappingType() == 0;
    }

    // Draws one floor picture. The stages depend on their order: blur relies on the framebuffer
    // that density leaves bound, reduce reads the blurred field, colour needs the extremes from
    // reduce, and output draws the textures that colour filled. main passes null when it times
    // whole frames and a StageClock when it wants the time of each stage.
    void frame(StageClock *clock) {
        auto stage = [clock](const char *name, const auto &work) { timedStage(clock, name, work); };
        const FrameStateGuard frameState;
        // The summed density and the FLT_MAX clear values in reduce lie outside the range 0 to 1.
        // If colours were clamped to it, overlapping edges would count as one and the extremes
        // would be wrong.
        disableColorClamping();

        stage("density", [&] { density(); });
        stage("blur", [&] { blur(); });
        // reduce reads back one RGBA pixel, hence four floats. map() uses the first as the minimum
        // and the second as the maximum.
        float extremes[4] = {0, 0, 0, 0};
        stage("reduce", [&] { reduce(extremes); });
        stage("colour", [&] {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_[2].get());
            glDrawBuffer(GL_COLOR_ATTACHMENT0);
            map(colorScale_, extremes);
            if (bump_) {
                // The relief needs a height for each pixel. The same mapping is run again with a
                // black-to-white ramp, and normalMap then derives the normals from the grey
                // picture in height_. The flat configurations skip both passes.
                glDrawBuffer(GL_COLOR_ATTACHMENT1);
                map(greyRamp_, extremes);
                normalMap();
            }
        });
        stage("output", [&] {
            // Framebuffer 0 is the window, and the picture goes to its back buffer. No swap
            // follows, so the floor's time holds the drawing and not the presentation; main waits
            // for the work with glFinish instead.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDrawBuffer(GL_BACK);
            glClearColor(1, 1, 1, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            if (bump_)
                reliefOutput();
            else
                colourOutput();
        });
    }

private:
    struct Vertex {
        float x, y, z;
    };

    static GLuint makeFbo() {
        GLuint f = 0;
        glGenFramebuffers(1, &f);
        return f;
    }
    static void attach(GLuint fbo, std::initializer_list<GLuint> textures) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        GLenum a = GL_COLOR_ATTACHMENT0;
        for (GLuint t : textures)
            attachTexture(a++, t);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::fprintf(stderr, "floor: incomplete framebuffer\n");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Thin edges as lines, wider ones as quads, as the host's drawers decide at this zoom.
    void buildEdges(Graph &graph) {
        // Sorts the edges into sub-pixel lines and wider quads at the camera's present zoom and
        // puts both into one static vertex buffer. The split is not redone if the zoom changes
        // later.
        const auto *layout = graph.getProperty<LayoutProperty>(viewprop::Layout);
        const auto *size = graph.getProperty<SizeProperty>(viewprop::Size);
        const float perPixel = camera_.worldPerPixel();
        std::vector<Vertex> lines, quads;
        for (edge e : graph.edges()) {
            const auto [s, t] = graph.ends(e);
            const Coord a = layout->getNodeValue(s), b = layout->getNodeValue(t);
            const Size es = size->getEdgeValue(e);
            // An edge's size holds its width at the source in W and at the target in H, and each
            // is capped by the shorter side of the node at that end. An edge of size 4 by 2 from a
            // 3x5 node to a 1x6 node is 3 wide at the source and 1 wide at the target.
            const float ws = std::min(
                es.getW(), std::min(size->getNodeValue(s).getW(), size->getNodeValue(s).getH()));
            const float wt = std::min(
                es.getH(), std::min(size->getNodeValue(t).getW(), size->getNodeValue(t).getH()));
            const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
            // Leaves out loops and edges whose ends coincide, since the normal below divides by
            // the length. Written as a negated comparison, the test also rejects a length that is
            // not a number.
            if (!(len > 0.f))
                continue;
            // An edge becomes a line only if it is narrower than one pixel at both ends; one wide
            // end is enough to make it a quad.
            if (std::max(ws, wt) < perPixel) {
                lines.push_back({a[0], a[1], a[2]});
                lines.push_back({b[0], b[1], b[2]});
                continue;
            }
            // The unit normal of the edge, by which each end is widened half its width to either
            // side. From (0,0) to (10,0) with widths 2 and 4 the normal is (0,1) and the corners
            // are (0,-1), (10,-2), (10,2) and (0,1). They go round the outline in order, as
            // GL_QUADS needs; swapping two of them would fold the shape.
            const float nx = -(b[1] - a[1]) / len, ny = (b[0] - a[0]) / len;
            quads.push_back({a[0] - nx * ws / 2, a[1] - ny * ws / 2, a[2]});
            quads.push_back({b[0] - nx * wt / 2, b[1] - ny * wt / 2, b[2]});
            quads.push_back({b[0] + nx * wt / 2, b[1] + ny * wt / 2, b[2]});
            quads.push_back({a[0] + nx * ws / 2, a[1] + ny * ws / 2, a[2]});
        }
        // Both counts are taken before the quads are appended to lines, whose size then covers
        // both. In the buffer the quads start at vertex lineVertices_, which density() passes as
        // the first vertex of its second draw call.
        lineVertices_ = GLsizei(lines.size());
        quadVertices_ = GLsizei(quads.size());
        lines.insert(lines.end(), quads.begin(), quads.end());
        GLuint b = 0;
        glGenBuffers(1, &b);
        edges_.reset(b);
        glBindBuffer(GL_ARRAY_BUFFER, b);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(Vertex)), lines.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    void density() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_[0].get());
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        camera_.initGl();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // Source and target are added with weight one, so the target counts edges instead of
        // showing the last one drawn. The colour set below is 1 in red and green, so a pixel
        // covered by three edges ends at 3 in both. The depth test is off because an edge hidden
        // behind another still has to be counted.
        glBlendFunc(GL_ONE, GL_ONE);
        glColor4ub(255, 255, 0, 0);
        glBindBuffer(GL_ARRAY_BUFFER, edges_.get());
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
        if (lineVertices_ > 0)
            glDrawArrays(GL_LINES, 0, lineVertices_);
        if (quadVertices_ > 0)
            glDrawArrays(GL_QUADS, lineVertices_, quadVertices_);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_BLEND);
    }

    // Blurs in two passes, since a Gaussian over a square equals one along the rows followed by
    // one along the columns, at far fewer texture reads. The first pass goes from density_ to
    // horizontal_, the second from there to field_. It binds no framebuffer of its own and writes
    // to the one density() left bound.
    void blur() {
        screenMatrices(w_, h_);
        blur_->activate();
        blur_->setUniformFloatArray("gaussianKernel", int(weights_.size()), weights_.data());
        blur_->setUniformTextureSampler("densityMap", 0);
        blur_->setUniformFloat("stepW", 1.f / float(w_));
        blur_->setUniformFloat("stepH", 1.f / float(h_));
        blur_->setUniformBool("horizontalPass", true);
        glDrawBuffer(GL_COLOR_ATTACHMENT1);
        drawTexturedQuad(float(w_), float(h_), density_);
        blur_->setUniformBool("horizontalPass", false);
        glDrawBuffer(GL_COLOR_ATTACHMENT2);
        drawTexturedQuad(float(w_), float(h_), horizontal_);
        blur_->desactivate();
    }

    void reduce(float *out) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_[1].get());
        screenMatrices(s_, s_);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        // The picture fills only part of the square target. The rest is cleared to the largest
        // float as minimum and its negative as maximum, values that lose every comparison, so the
        // unused area cannot affect the result.
        glClearColor(FLT_MAX, -FLT_MAX, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4ub(255, 255, 255, 255);
        glEnable(GL_TEXTURE_2D);
        drawTexturedQuad(float(w_), float(h_), field_);
        reduction_->activate();
        reduction_->setUniformTextureSampler("inputTexture", 0);
        reduction_->setUniformFloat("step", 1.f / float(s_));
        int side = s_, from = 0;
        float extent = 0.5f;
        // Each turn draws a square of half the side from one texture into the other, until one
        // pixel holds the extremes of all. At each draw extent equals side divided by s_: 0.5 for
        // the first square, 0.25 for the second. The two textures swap roles through from because
        // a pass must not read the texture it writes.
        while (side > 1) {
            glDrawBuffer(GLenum(GL_COLOR_ATTACHMENT0 + (1 - from)));
            glBindTexture(GL_TEXTURE_2D, reduce_[from]);
            side /= 2;
            drawSquare(float(side), extent);
            from = 1 - from;
            extent *= 0.5f;
        }
        reduction_->desactivate();
        glDisable(GL_TEXTURE_2D);
        // After the loop, from is the attachment written last, and it depends on the number of
        // halvings: a side of 2048 takes 11 and ends in attachment 1, while 4096 takes 12 and ends
        // in attachment 0. The read that follows makes the CPU wait until the GPU has finished the
        // reduction.
        glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + from));
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out);
    }

    void map(GLuint ramp, const float *extremes) {
        screenMatrices(w_, h_);
        glClearColor(1, 1, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The ramp is bound to unit 1 and the field to unit 0, matching the sampler numbers set
        // below. Unit 0 is made active again before the quad is drawn and once more at the end, as
        // the other passes expect it. The caller picks the target beforehand with glDrawBuffer.
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_1D);
        glBindTexture(GL_TEXTURE_1D, ramp);
        glActiveTexture(GL_TEXTURE0);
        mapping_->activate();
        mapping_->setUniformTextureSampler("colorScale", 1);
        mapping_->setUniformTextureSampler("densityMap", 0);
        mapping_->setUniformFloat("min", extremes[0]);
        mapping_->setUniformFloat("max", extremes[1]);
        mapping_->setUniformBool("logMapping", logMapping_);
        drawTexturedQuad(float(w_), float(h_), field_);
        mapping_->desactivate();
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_1D);
        glActiveTexture(GL_TEXTURE0);
    }

    void normalMap() {
        // The step between pixels counts the gaps, one fewer than the pixels. The inner max keeps
        // a picture one pixel wide or high from dividing by zero.
        const float stepW = 1.f / float(std::max(w_ - 1, 1));
        const float stepH = 1.f / float(std::max(h_ - 1, 1));
        // The sums go to the float texture in the first framebuffer, since they would lose
        // precision in the 8-bit targets. The second pass then returns to the colour framebuffer
        // and combines them with the height into normal_.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_[0].get());
        glDrawBuffer(GL_COLOR_ATTACHMENT3);
        drawNormalSums(*normalSums_, height_, w_, h_, stepW, stepH);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_[2].get());
        glDrawBuffer(GL_COLOR_ATTACHMENT2);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        drawNormalsFromSums(*normalMap_, sums_, height_, w_, h_, stepW, stepH, scale_);
    }

    void colourOutput() {
        screenMatrices(w_, h_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4ub(255, 255, 255, 255);
        drawTexturedQuad(float(w_), float(h_), diffuse_);
        glDisable(GL_BLEND);
    }

    // The relief: one screen quad with tangent frame, normal map and diffuse map.
    void reliefOutput() {
        reliefMatrices(w_, h_);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, diffuse_);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, normal_);
        relief_->activate();
        setReliefUniforms(*relief_, light_);
        glBegin(GL_QUADS);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto &c : corners) {
            // The corners run from -1 to 1 and the texture coordinates from 0 to 1, so corner (-1,
            // 1) reads the texture at (0, 1). The quad lies flat on the screen, so the vectors
            // (1,0,0), (0,1,0) and (0,0,1) serve as its tangent frame at all four corners. They
            // are set before glVertex2f because that call emits the vertex with the current
            // attributes.
            glMultiTexCoord2f(GL_TEXTURE0, (c[0] + 1) / 2, (c[1] + 1) / 2);
            glMultiTexCoord3f(GL_TEXTURE3, 1, 0, 0);
            glMultiTexCoord3f(GL_TEXTURE4, 0, 1, 0);
            glNormal3f(0, 0, 1);
            glVertex2f(c[0], c[1]);
        }
        glEnd();
        relief_->desactivate();
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
    }

    int w_, h_, s_ = 1;
    bool bump_;
    // Belongs to the scene. density() applies it on each frame, so a moved camera moves the edges
    // too, but their widths keep the choice of line or quad made at construction.
    Camera &camera_;
    GlBuffer edges_;
    GLsizei lineVertices_ = 0, quadVertices_ = 0;
    GlFramebuffer fbo_[3];
    std::vector<GlTexture> textures_;
    // Plain names of textures that textures_ owns. They must not be deleted through these members.
    GLuint density_ = 0, horizontal_ = 0, field_ = 0, sums_ = 0, reduce_[2] = {0, 0}, diffuse_ = 0,
           height_ = 0, normal_ = 0, colorScale_ = 0, greyRamp_ = 0;
    std::unique_ptr<GlShaderProgram> blur_, mapping_, reduction_, normalSums_, normalMap_, relief_;
    std::vector<float> weights_;
    ReliefLighting light_;
    bool logMapping_ = true;
    float scale_ = 1.f;
};

struct Bench {
    Options options;
    std::unique_ptr<GlMainView> view;
    std::unique_ptr<GraphSplattingInteractor> interactor;
    // This pointer and the panel below are borrowed from the interactor. They are valid from a
    // successful setUp until tearDown, which clears them.
    GraphSplattingInteractorComponent *renderer = nullptr;
    GraphSplattingInteractorConfigWidget *panel = nullptr;

    GlMainWidget *widget() const { return view->getGlMainWidget(); }

    // Builds a fresh view on the graph with the splatting interactor installed. The graph is not
    // owned and must outlive the view, so tearDown has to come before the graph is destroyed. The
    // result is false when the interactor holds no splat renderer or the view refuses it.
    bool setUp(Graph *graph) {
        view = std::make_unique<GlMainView>();
        view->setGraph(graph);
        // Complete frames: the figures are of whole pictures.
        view->getGlMainWidget()->setProgressiveFrames(false);
        interactor = std::make_unique<GraphSplattingInteractor>(nullptr);
        interactor->construct();
        panel =
            static_cast<GraphSplattingInteractorConfigWidget *>(interactor->configurationWidget());
        for (InteractorComponent *c : interactor->components())
            if (auto *r = qobject_cast<GraphSplattingInteractorComponent *>(c))
                renderer = r;
        if (!renderer || !view->setCurrentInteractor(interactor.get()))
            return false;
        Access::allowDrawing(*renderer);
        return true;
    }

    // The widget's context is made current first, so that GL objects freed on the way are deleted
    // in the context they belong to. The interactor goes before the view because that context
    // lives in the view's widget. Calling this without a view does no harm, since it is tested and
    // the resets accept null.
    void tearDown() {
        if (view)
            widget()->makeCurrent();
        interactor.reset();
        view.reset();
        renderer = nullptr;
        panel = nullptr;
    }

    // Shows the widget at the wanted size and reports whether it got it. A window manager may
    // impose another size, and figures printed under the wrong one would mislead, so main leaves
    // that size out.
    bool resize(int w, int h) {
        GlMainWidget *gl = widget();
        gl->resize(w, h);
        gl->show();
        if (!QTest::qWaitForWindowExposed(gl, 5000))
            return false;
        QCoreApplication::processEvents();
        // The viewport is set before the fit, because fitting the graph to the view depends on the
        // view's size.
        gl->getScene()->setViewport(0, 0, w, h);
        gl->getScene()->fitGraph();
        return gl->width() == w && gl->height() == h;
    }

    void configure(const std::string &text) {
        const Config config = parseConfig(text).value_or(Config{});
        panel->bumpmapGB->setChecked(config.bump);
        panel->diffuseRadiusSP->setValue(config.radius);
        // Sigma stays at 3 up to radius 20 and then grows with the radius: radius 40 gives 24.
        // With a fixed sigma the outer part of a large kernel would weigh next to nothing, and the
        // bigger radius would add cost without changing the picture.
        panel->edgesSplattingSigmaSP->setValue(config.radius <= 20 ? 3.0 : 0.6 * config.radius);
        if (auto *equalised = panel->findChild<QCheckBox *>("equalisedMappingCB"))
            equalised->setChecked(config.equalised);
        widget()->setOverlaysShown(config.bar);
        QCoreApplication::processEvents();
    }

    // Whole frames as the viewer draws them: GlMainWidget::redraw() -> paintGL.
    Stats frames(int n) {
        std::vector<double> times;
        auto connection = QObject::connect(widget(), &GlMainWidget::frameDrawn,
                                           [&times](double ms) { times.push_back(ms); });
        // Two frames are drawn and their times thrown away, so that work done just once after a
        // change of size or configuration does not count in the median.
        for (int i = 0; i < 2; ++i)
            widget()->redraw();
        times.clear();
        for (int i = 0; i < n; ++i)
            widget()->redraw();
        // The connected function writes into the local vector, so it has to be disconnected before
        // this method returns; a later frame would otherwise write to a vector that is gone.
        QObject::disconnect(connection);
        return stats(times);
    }
};

using Progressive = GraphSplattingInteractorComponent::Progressive;

// Input as the viewer gets it: the navigator on the widget turns each event into a camera
// change and a frame (GlMainWidget::draw), as a drag or the wheel does.
class Navigation {
public:
    // Presses the left button at the widget's centre, and the destructor releases it wherever the
    // drags have led, so a drag is closed even on an early exit from the scope. Copying is
    // forbidden because a copy would send a second release.
    explicit Navigation(GlMainWidget *widget) : widget_(widget), at_(widget->rect().center()) {
        QMouseEvent press(QEvent::MouseButtonPress, at_, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget_, &press);
    }
    ~Navigation() {
        QMouseEvent release(QEvent::MouseButtonRelease, at_, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget_, &release);
    }
    Navigation(const Navigation &) = delete;
    Navigation &operator=(const Navigation &) = delete;

    void drag(int dx, int dy) {
        at_ += QPoint(dx, dy);
        // Qt wants no button as the cause of a move and the held ones in the state after it;
        // without the left button there this would be a hover and not a drag. sendEvent returns
        // after the event has been handled, so the steps follow each other without a trip through
        // the event queue.
        QMouseEvent move(QEvent::MouseMove, at_, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget_, &move);
    }
    // 32 / 120 of a wheel notch: a 5 % zoom step.
    void zoomIn() {
        QWheelEvent wheel(QPointF(at_), widget_->mapToGlobal(at_), QPoint(), QPoint(0, 32),
                          Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget_, &wheel);
    }

private:
    GlMainWidget *widget_;
    QPoint at_;
};

// The 30 steps of a navigation: 20 drags of 12 pixels (right, up and down by turns), then 10
// zoom steps of 5 %.
void navigationSteps(GlMainWidget *widget) {
    // The button stays down through the drags and the zoom steps and is released when n goes out
    // of scope. The drags end 240 pixels to the right with no vertical shift, as the ten steps up
    // and ten down cancel out.
    Navigation n(widget);
    for (int i = 0; i < 20; ++i)
        n.drag(12, i % 2 ? 5 : -5);
    for (int i = 0; i < 10; ++i)
        n.zoomIn();
}

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// How a picture drawn in pieces came: the time to its first piece, and each piece's frame.
struct Pieces {
    // Stays at -1 when the picture came in one go; navigateRun then prints "one piece".
    double firstMs = -1;
    std::vector<double> frames;
};

// Events until the maps on show are the complete picture at the camera's place, at most
// limitMs. Returns the time it took from since, or -1; pieces, when given, gets how a
// picture drawn in pieces came.
double untilComplete(Bench &b, const QElapsedTimer &since, double limitMs,
                     Pieces *pieces = nullptr) {
    // Held by reference, so each test below compares with the camera as it is at that moment and
    // not as it was at the call.
    const Camera &camera = *b.widget()->getScene()->getLayer("Main")->getCamera();
    auto connection = QObject::connect(b.widget(), &GlMainWidget::frameDrawn, [&](double ms) {
        // A piece: its frame left a picture unfinished, or finished one begun before.
        if (!pieces || !(b.renderer->refining() || !pieces->frames.empty()))
            return;
        if (pieces->firstMs < 0)
            pieces->firstMs = msSince(since);
        pieces->frames.push_back(ms);
    });
    double done = -1;
    // The test comes before the events, so a picture that is already complete returns at once.
    // Otherwise events are handled in slices of up to 5 ms, which lets the renderer's timers and
    // repaints run. The limit is checked between slices, so one long frame can overrun it.
    while (msSince(since) < limitMs) {
        if (Access::completeAt(*b.renderer, camera)) {
            done = msSince(since);
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QObject::disconnect(connection);
    return done;
}

// A complete picture of the whole graph to start from, drawn without previews.
void startPicture(Bench &b, Progressive refinement) {
    // Previews are off so that the redraw aims at the real picture. Refinement is left to the
    // caller, and with it on the picture may still be unfinished after redraw; the wait of up to
    // ten minutes lets the remaining pieces arrive.
    b.renderer->setPreview(Progressive::Off);
    b.renderer->setRefinement(refinement);
    b.widget()->getScene()->fitGraph();
    b.widget()->redraw();
    QElapsedTimer t;
    t.start();
    untilComplete(b, t, 600000);
}

struct StepFigures {
    Stats frames;
    double settledMs = -1;
    Pieces pieces;
};

// The navigation steps from a complete picture, then the wait for the settled one, timed
// from the end of the last step's frame to the end of the frame that completes it.
StepFigures steps(Bench &b, Progressive preview, Progressive refinement) {
    startPicture(b, refinement);
    // Set after startPicture, which turns previews off. The other way round, the steps would all
    // run with full frames.
    b.renderer->setPreview(preview);
    std::vector<double> times;
    auto connection = QObject::connect(b.widget(), &GlMainWidget::frameDrawn,
                                       [&times](double ms) { times.push_back(ms); });
    navigationSteps(b.widget());
    // Disconnected before the wait, so the median and the slowest time cover the frames of the
    // steps and not those that complete the picture afterwards.
    QObject::disconnect(connection);
    StepFigures f;
    f.frames = stats(times);
    QElapsedTimer settle;
    settle.start();
    f.settledMs = untilComplete(b, settle, 600000, &f.pieces);
    return f;
}

// From the view shown at its size, the interactor past its start-up wait, to its first
// picture (the first piece, with refinement on) and to the complete one.
struct Startup {
    double firstMs = -1, completeMs = -1;
};
std::optional<Startup> startup(Bench &b, Graph &graph, int w, int h, const std::string &config,
                               Progressive refinement) {
    if (!b.setUp(&graph))
        return std::nullopt;
    b.configure(config);
    GlMainWidget *gl = b.widget();
    // Bench::resize is not used here because it shows the widget and would draw before the clock
    // runs. Size, viewport and fit are set while the widget is still hidden, and the clock starts
    // just before show(). Progressive frames, which setUp turned off, are turned on again for this
    // run.
    gl->resize(w, h);
    gl->getScene()->setViewport(0, 0, w, h);
    gl->getScene()->fitGraph();
    gl->setProgressiveFrames(true);
    b.renderer->setPreview(Progressive::Off);
    b.renderer->setRefinement(refinement);
    Startup s;
    QElapsedTimer shown;
    auto connection = QObject::connect(gl, &GlMainWidget::frameDrawn, [&](double) {
        // The host may draw frames before the interactor takes part. Only the first frame the
        // interactor drew sets the time, and later ones leave it alone.
        if (s.firstMs < 0 && gl->interactorDrewLastFrame())
            s.firstMs = msSince(shown);
    });
    shown.start();
    gl->show();
    if (!QTest::qWaitForWindowExposed(gl, 600000) || gl->width() != w || gl->height() != h)
        return std::nullopt;
    s.completeMs = untilComplete(b, shown, 600000);
    QObject::disconnect(connection);
    return s;
}

// Tiles of the frames of one pan at the default settings (quick frames Auto): the start,
// previews along the way, the first piece of the settled picture when it comes in pieces,
// and the settled picture, each labelled, written as one PNG.
bool panSheet(Bench &b, const std::string &path) {
    GlMainWidget *gl = b.widget();
    const Camera &camera = *gl->getScene()->getLayer("Main")->getCamera();
    const int w = gl->width(), h = gl->height();
    std::vector<std::pair<QImage, QString>> tiles;
    // The label doubles as the trigger for the grab below: a frame is kept only while the label is
    // set, and keeping it clears the label. The loop sets it for chosen steps, and once settling
    // is true the grab sets it by itself.
    QString label;
    bool settling = false, pieceShown = false;
    // The frame as drawn, from the back buffer before the swap.
    auto grab = QObject::connect(gl, &GlMainWidget::frameDrawn, [&](double ms) {
        if (settling && label.isEmpty()) {
            if (b.renderer->refining() && !pieceShown) {
                label = QStringLiteral("first piece");
                pieceShown = true;
            } else if (Access::completeAt(*b.renderer, camera)) {
                label = QStringLiteral("settled");
            }
        }
        if (label.isEmpty())
            return;
        QImage frame(w, h, QImage::Format_RGBA8888);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
        // GL delivers the rows from the bottom up and QImage stores them from the top down, hence
        // the mirroring.
        tiles.emplace_back(frame.mirrored().convertToFormat(QImage::Format_RGB888),
                           QStringLiteral("%1 (%2 ms)").arg(label).arg(ms, 0, 'f', 0));
        label.clear();
    });
    b.renderer->setPreview(Progressive::Off);
    b.renderer->setRefinement(Progressive::Off);
    gl->getScene()->fitGraph();
    label = QStringLiteral("start");
    gl->redraw();
    b.renderer->setPreview(Progressive::Auto);
    b.renderer->setRefinement(Progressive::Auto);
    {
        Navigation n(gl);
        for (int i = 1; i <= 24; ++i) {
            // The label is set before the drag, because the frame is drawn inside that call. Steps
            // 8, 16 and 24 are kept, at 160, 320 and 480 pixels to the right.
            if (i % 8 == 0)
                label = QStringLiteral("preview, %1 px moved").arg(i * 20);
            n.drag(20, 4);
        }
    }
    settling = true;
    QElapsedTimer settle;
    settle.start();
    untilComplete(b, settle, 600000);
    QObject::disconnect(grab);
    // The sheet counts as made only if its last tile is the settled picture, recognised by the
    // seven letters its caption starts with. When the wait runs out before that, nothing is
    // written.
    if (tiles.empty() || tiles.back().second.left(7) != QLatin1String("settled"))
        return false;
    // A third of the size, three to a row, a caption under each.
    const int tw = w / 3, th = h / 3, caption = 24, columns = 3;
    // Rounds up, so that a started row gets its space: five tiles make 7 / 3 = 2 rows, and so do
    // six.
    const int rows = int((tiles.size() + columns - 1) / columns);
    QImage sheet(columns * tw, rows * (th + caption), QImage::Format_RGB888);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(Qt::black);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const int x = int(i % columns) * tw, y = int(i / columns) * (th + caption);
        p.drawImage(QRect(x, y, tw, th),
                    tiles[i].first.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Qt draws an outline one pixel beyond the width and height it is given, so both are
        // reduced by one to keep the frame inside its tile.
        p.drawRect(QRect(x, y, tw - 1, th - 1));
        p.drawText(QRect(x, y + th, tw, caption), Qt::AlignCenter, tiles[i].second);
    }
    p.end();
    return sheet.save(QString::fromStdString(path), "PNG");
}

// Per edge count, size and configuration: the first picture after the view is shown, whole
// and in pieces; the navigation steps with full frames, with previews, and with previews and
// pieces, and the time to the settled picture after them.
int navigateRun(Bench &b, Graph &graph, int w, int h, const std::string &config,
                const std::string &sheet) {
    // Each start-up is measured on a view that has not been shown before, so the first is torn
    // down before the second is built. The second view stays up for the navigation steps and the
    // pan sheet.
    const std::optional<Startup> whole = startup(b, graph, w, h, config, Progressive::Off);
    if (!whole)
        return 1;
    b.tearDown();
    const std::optional<Startup> pieces = startup(b, graph, w, h, config, Progressive::On);
    if (!pieces)
        return 1;
    const StepFigures full = steps(b, Progressive::Off, Progressive::Off);
    const StepFigures preview = steps(b, Progressive::On, Progressive::Off);
    const StepFigures refined = steps(b, Progressive::On, Progressive::On);
    const char *row = "%9u %4dx%-5d %-14s ";
    std::printf(row, graph.numberOfEdges(), w, h, config.c_str());
    std::printf("first picture whole %8.0f ms; in pieces: first %8.0f ms, complete %8.0f ms\n",
                whole->firstMs, pieces->firstMs, pieces->completeMs);
    std::printf(row, graph.numberOfEdges(), w, h, config.c_str());
    std::printf("full frames      median %8.1f ms, slowest %8.1f ms\n", full.frames.median,
                full.frames.slowest);
    std::printf(row, graph.numberOfEdges(), w, h, config.c_str());
    std::printf("previews         median %8.1f ms, slowest %8.1f ms; settled after %8.0f ms\n",
                preview.frames.median, preview.frames.slowest, preview.settledMs);
    std::printf(row, graph.numberOfEdges(), w, h, config.c_str());
    char pieceText[96] = "one piece";
    if (refined.pieces.firstMs >= 0) {
        const Stats p = stats(refined.pieces.frames);
        std::snprintf(pieceText, sizeof pieceText,
                      "first piece after %.0f ms, %zu pieces of median %.0f ms (slowest %.0f)",
                      refined.pieces.firstMs, refined.pieces.frames.size(), p.median, p.slowest);
    }
    std::printf("previews, pieces median %8.1f ms, slowest %8.1f ms; settled: %s, complete "
                "after %.0f ms\n",
                refined.frames.median, refined.frames.slowest, pieceText, refined.settledMs);
    std::fflush(stdout);
    if (!sheet.empty() && !panSheet(b, sheet)) {
        std::fprintf(stderr, "%s: the pan sheet could not be made\n", sheet.c_str());
        return 1;
    }
    b.tearDown();
    return 0;
}

// The same pans and zooms over the graph's own node-link drawing (no splatting): with quick
// frames while moving off (every frame smooth) and on, then the time until the smooth frame
// that follows the last step.
int nodeLinkNavigateRun(Bench &b, Graph &graph, int w, int h) {
    // The view with the host's own navigation, as the viewer's "Navigate" draws it.
    b.view = std::make_unique<GlMainView>();
    b.view->setGraph(&graph);
    // Lives on the stack and is not held by Bench. The view is built directly instead of through
    // setUp, so renderer and panel stay null and helpers that use them, such as untilComplete,
    // cannot be called in this run.
    NavigationInteractor navigation;
    navigation.construct();
    if (!b.view->setCurrentInteractor(&navigation) || !b.resize(w, h))
        return 1;
    GlMainWidget *gl = b.widget();
    gl->setProgressiveFrames(true);
    for (const bool quick : {false, true}) {
        gl->setMotionFrames(quick ? 100 : -1, 150);
        gl->getScene()->fitGraph();
        gl->redraw();
        gl->redraw(); // a still frame, which says how long a smooth one takes
        std::vector<double> times;
        auto connection = QObject::connect(gl, &GlMainWidget::frameDrawn,
                                           [&times](double ms) { times.push_back(ms); });
        navigationSteps(gl);
        // The figures are taken from a copy of the times at this point, so the smooth frame that
        // follows is not counted among the steps. The connection stays open during the wait, which
        // ends with the first smooth frame or after 20 s.
        const Stats steps = stats(times);
        QElapsedTimer settle;
        settle.start();
        const std::size_t before = times.size();
        while (gl->lastFrameWasQuick() && settle.elapsed() < 20000 &&
               !(times.size() > before && !gl->lastFrameWasQuick()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(connection);
        std::printf("%9u %4dx%-5d node-link quick %-3s  step frame median %8.1f ms, slowest "
                    "%8.1f ms, smooth frame after %7.1f ms\n",
                    graph.numberOfEdges(), w, h, quick ? "on" : "off", steps.median, steps.slowest,
                    quick ? double(settle.elapsed()) : 0.0);
        std::fflush(stdout);
    }
    // The view has to let go of the interactor before the function ends and the local object is
    // destroyed.
    b.view->setCurrentInteractor(nullptr);
    b.tearDown();
    return 0;
}

int flatnessRun(Bench &b, Graph &graph, int w, int h, int frames) {
    if (!b.setUp(&graph) || !b.resize(w, h))
        return 1;
    b.configure("bump-r5");
    // One frame is drawn before the first count, so that the objects the renderer creates on its
    // first frame belong to the baseline and are not taken for growth.
    b.widget()->redraw();
    b.widget()->makeCurrent();
    soak::Figures start;
    soak::countGlObjects(start);
    std::printf("soak: %u edges, %dx%d, %d frames; render targets %.1f MiB\n",
                graph.numberOfEdges(), w, h, frames, targetMiB(*b.renderer));
    std::printf("%8s %10s %10s %9s %8s %8s %8s\n", "frame", "VmRSS MiB", "VmHWM MiB", "textures",
                "buffers", "fbos", "programs");
    auto report = [&](int frame) {
        b.widget()->makeCurrent();
        soak::Figures c;
        soak::countGlObjects(c);
        soak::memory(c.rssKb, c.hwmKb);
        std::printf("%8d %10.1f %10.1f %9d %8d %8d %8d\n", frame, miB(c.rssKb), miB(c.hwmKb),
                    c.textures, c.buffers, c.framebuffers, c.programs);
        std::fflush(stdout);
        return c;
    };
    report(0);
    long rssAfterWarmUp = 0, hwm = 0;
    soak::memory(rssAfterWarmUp, hwm);
    soak::Figures last = start;
    // Gives about ten rows: 200 frames report every 20th. For fewer than ten frames the division
    // yields 0, which the remainder below could not take, so the step is at least 1. The last
    // frame is always reported, so last holds the final counts when they are compared.
    const int step = std::max(1, frames / 10);
    for (int i = 1; i <= frames; ++i) {
        b.widget()->redraw();
        QCoreApplication::processEvents();
        if (i % step == 0 || i == frames)
            last = report(i);
    }
    long rssEnd = 0;
    soak::memory(rssEnd, hwm);
    // The verdict and the exit code rest on the four object counts alone. Memory is printed for
    // the reader to judge, since the resident size can vary without growing steadily. A change
    // gives exit code 2, apart from the 1 of a failed set-up.
    const bool flat = last.textures == start.textures && last.buffers == start.buffers &&
                      last.framebuffers == start.framebuffers && last.programs == start.programs;
    std::printf("GL objects %s; VmRSS %+.1f MiB over %d frames\n", flat ? "flat" : "CHANGED",
                (rssEnd - rssAfterWarmUp) / 1024.0, frames);
    b.tearDown();
    return flat ? 0 : 2;
}

} // namespace

// Parses the options, sets up GL once, and then runs one mode: the soak if asked for, else the
// navigation, else the table of frame times. QApplication comes first because no widget can exist
// without it.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 64;
    }
    Bench bench;
    bench.options = options;

    {
        // A throwaway widget supplies the current context that GLEW needs to load its function
        // pointers. It is gone at the end of the block, before the first view is built.
        QGLWidget probe;
        probe.makeCurrent();
        if (!probe.isValid() || !OpenGlConfigManager::getInst().initGlew()) {
            std::fprintf(stderr, "no OpenGL context: run under xvfb-run -a\n");
            return 1;
        }
        std::printf("GL: %s, %s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
                    reinterpret_cast<const char *>(glGetString(GL_VERSION)));
    }

    if (options.soakFrames > 0) {
        ClusteredGraphParams p;
        p.edges = options.edges.front();
        // Three edges to a node, with at least ten nodes for small edge counts: 1000 edges give
        // 333 nodes, and 12 edges would give 4 and are raised to 10.
        p.nodes = std::max(10u, p.edges / 3);
        auto graph = makeClusteredGraph(p);
        const auto [w, h] = options.sizes.front();
        return flatnessRun(bench, *graph, w, h, options.soakFrames);
    }

    if (options.navigate) {
        std::string sheet = options.panSheet; // made once, in the first run
        for (unsigned edges : options.edges) {
            ClusteredGraphParams p;
            p.edges = edges;
            p.nodes = std::max(10u, edges / 3);
            auto graph = makeClusteredGraph(p);
            for (const auto &[w, h] : options.sizes)
                for (const std::string &config : options.configs) {
                    // Only the branch that is taken is evaluated, so a node-link run leaves the
                    // sheet's path alone. The first splat run receives it, and the exchange leaves
                    // an empty string behind, which tells later runs to make no sheet.
                    if ((config == "node-link" ? nodeLinkNavigateRun(bench, *graph, w, h)
                                               : navigateRun(bench, *graph, w, h, config,
                                                             std::exchange(sheet, {}))) != 0)
                        return 1;
                }
        }
        return 0;
    }

    std::printf("%9s %10s %-14s %9s %9s %9s %7s | %s | %9s %9s\n", "edges", "size", "config",
                "frame ms", "slowest", "floor ms", "ratio", "stages ms (renderer / floor)",
                "targets", "peak MiB");
    for (unsigned edges : options.edges) {
        ClusteredGraphParams p;
        p.edges = edges;
        p.nodes = std::max(10u, edges / 3);
        auto graph = makeClusteredGraph(p);
        // One view serves all sizes and configurations of an edge count. It is built anew for the
        // next count, as the graph is a different one.
        if (!bench.setUp(graph.get())) {
            std::fprintf(stderr, "cannot install the interactor\n");
            return 1;
        }
        for (const auto &[w, h] : options.sizes) {
            if (!bench.resize(w, h)) {
                std::fprintf(stderr, "%dx%d: the window did not get that size\n", w, h);
                continue;
            }
            for (const std::string &config : options.configs) {
                bench.configure(config);
                const Stats frame = bench.frames(options.frames);

                std::map<std::string, double> stageMs, floorStageMs;
                if (options.stages) {
                    StageClock clock;
                    for (int i = 0; i < options.frames; ++i)
                        timedFrame(bench.widget(), clock);
                    stageMs = clock.ms;
                }

                // Floor makes GL calls outside the widget's own painting, so the context has to be
                // made current by hand before it is built.
                bench.widget()->makeCurrent();
                Camera *camera = bench.widget()->getScene()->getLayer("Main")->getCamera();
                const int radius = bench.panel->getSplattingRadius();
                // The floor's blur is the full-resolution one, whose kernel stops fitting.
                const int floorFrames = radius <= 128 && options.floor ? options.frames : 0;
                // Declared inside the loop so that the floor's textures and buffers are freed
                // before the next configuration is measured. It stays empty when the floor is not
                // run.
                std::optional<Floor> floor;
                if (floorFrames > 0) {
                    floor.emplace(*graph, *camera, w, h, radius, bench.panel->getSplattingSigma(),
                                  bench.panel->bumpmapSplatting(), *bench.panel);
                    // A first frame outside the timing, so that one-time work in the driver does
                    // not fall into the measured ones.
                    floor->frame(nullptr);
                }
                std::vector<double> floorTimes;
                for (int i = 0; i < floorFrames; ++i) {
                    // GL calls may return before the GPU has done the work. This call clears what
                    // earlier frames left pending, and the one after the frame makes the timer
                    // include all of its own work.
                    glFinish();
                    QElapsedTimer t;
                    t.start();
                    floor->frame(nullptr);
                    glFinish();
                    floorTimes.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                if (options.stages && floorFrames > 0) {
                    StageClock clock;
                    // The stages are timed in a loop of their own, because the glFinish around
                    // each stage slows the frame down and would distort the totals measured above.
                    for (int i = 0; i < floorFrames; ++i)
                        floor->frame(&clock);
                    floorStageMs = clock.ms;
                }
                const Stats floorStats = stats(floorTimes);

                long rssKb = 0, hwmKb = 0;
                // The second figure is the high-water mark of the whole process. It cannot fall
                // from one row to the next, so a row also carries the peak of larger cases run
                // before it.
                soak::memory(rssKb, hwmKb);
                const double peakMiB = miB(hwmKb);
                std::string stagesText;
                // The list fixes the order of the printed stages. The floor has no "scene",
                // "equalise" or "bar", so those show 0.0 after the slash. The counts are tested
                // first because the square brackets on a map insert a missing name with the value
                // 0.
                for (const char *s : {"scene", "density", "blur", "reduce", "equalise", "colour",
                                      "output", "bar"}) {
                    if (!stageMs.count(s) && !floorStageMs.count(s))
                        continue;
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%s %.1f/%.1f ", s, stageMs[s] / options.frames,
                                  floorStageMs[s] / options.frames);
                    stagesText += buf;
                }
                std::printf("%9u %4dx%-5d %-14s %9.1f %9.1f %9.1f %7.2f | %s| %9.1f %9.1f\n", edges,
                            w, h, config.c_str(), frame.median, frame.slowest, floorStats.median,
                            frame.median / floorStats.median, stagesText.c_str(),
                            targetMiB(*bench.renderer), peakMiB);
                std::fflush(stdout);
            }
        }
        // Must come before the end of the loop body, where the graph is destroyed while the view
        // would still point to it.
        bench.tearDown();
    }
    return 0;
}
