// Bad input and limits: render targets the GL cannot make, degenerate and non-finite
// geometry, settings at the ends of their ranges.
#include "AllocationCap.h"
#include "StageFixture.h"
#include "WarningCapture.h"

#include "GraphSplattingFilterNames.h"

#include <corvena/GlScene.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/io/Generators.h>

#include <QtGlobal>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace cvn;
using namespace cvn::test;

namespace {

// Sets an environment variable for one scope.
struct EnvironmentVariable {
    // Members initialise in declaration order, so the old state is read before the body overwrites
    // it. The set flag is kept apart from the value because qgetenv returns an empty array both
    // for an unset variable and for one set to nothing.
    EnvironmentVariable(const char *name, const char *value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        qputenv(name, value);
    }
    // Puts back the old value, or removes the variable if there was none; writing the empty value
    // back instead would leave it set, which qEnvironmentVariableIsSet tells apart.
    ~EnvironmentVariable() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    // A copy would restore the variable a second time, at the end of its own scope.
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;
    // The pointer is kept, not the text, and the destructor uses it again: the name must outlive
    // the guard, as a string literal does.
    const char *name;
    bool had;
    QByteArray old;
};

// Lowers the GL size limits for one scope.
struct SizeLimit {
    // The override sits in a singleton, so it holds for all code that asks the manager, not just
    // for one renderer. The destructor writes 0, which lifts the limit, rather than an earlier
    // value: do not nest two guards, as the end of the inner one would lift the outer one too.
    explicit SizeLimit(int size) { OpenGlConfigManager::getInst().setMaxTextureSizeOverride(size); }
    ~SizeLimit() { OpenGlConfigManager::getInst().setMaxTextureSizeOverride(0); }
    SizeLimit(const SizeLimit &) = delete;
    SizeLimit &operator=(const SizeLimit &) = delete;
};

/// Fails on the first pixel that is not a finite colour in [0, 1]; returns how many are bad.
int expectFiniteColours(const FloatImage &img, const std::string &what) {
    int bad = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgba p = img.at(x, y);
            // The test is written as a negated "inside the range" because comparisons with NaN are
            // false: NaN fails it just as -0.1 or infinity does, while "c < 0 || c > 1" would let
            // NaN pass.
            for (float c : p)
                if (!(c >= 0.f && c <= 1.f)) {
                    // The first bad pixel is reported with its position and channels, the rest are
                    // just counted, so a wholly bad image gives one message and not thousands.
                    // ADD_FAILURE does not end the test.
                    if (++bad == 1)
                        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is (" << p[0]
                                      << ", " << p[1] << ", " << p[2] << ", " << p[3] << ")";
                    // One bad channel condemns the pixel; going on would count it up to four
                    // times.
                    break;
                }
        }
    return bad;
}

/// Pixels of a float image holding NaN or infinity.
int nonFiniteTexels(const FloatImage &img) {
    int bad = 0;
    // Counts single float values, so a pixel with several bad channels adds more than one. That is
    // enough for the callers, which compare the result with 0.
    for (float v : img.data)
        bad += std::isfinite(v) ? 0 : 1;
    return bad;
}

// Splits a frame into its two steps. A test can draw the scene, keep its picture, then run the
// renderer and compare: an unchanged view means that the renderer drew nothing, a changed one that
// it splatted.
class Robustness : public StageFixture {
protected:
    /// The scene's own picture, as GlMainWidget draws it before the interactor.
    void drawScene() {
        // GL calls go to the current context, so it is made current first. The viewport is set on
        // each call because tests resize the widget between frames.
        widget->makeCurrent();
        GlScene *scene = widget->getScene();
        scene->setViewport(0, 0, widget->width(), widget->height());
        scene->draw();
    }

    /// A whole frame as the widget makes it: the scene, then the renderer over it.
    bool fullFrame() {
        // The result is the renderer's alone: false means that it gave up, and the view then still
        // holds what drawScene put there.
        drawScene();
        return renderer->draw(widget);
    }

    QImage viewBytes() const {
        widget->makeCurrent();
        return readFramebufferBytes(0, 0, widget->width(), widget->height());
    }
};

// ---- render targets beyond the GL limits ----

struct LimitCase {
    const char *name;
    QSize view;
    // The limit is chosen against the view: 64 is above 32, so the view's own texture is refused.
    // 40 x 30 fits under 48, so in the second case the refusal has to come from the reduction,
    // which is what the expected warning names.
    int limit;
    const char *reason; // part of the warning
};

TEST_F(Robustness, TargetsAboveTheLimitsLeaveTheGraphsOwnPicture) {
    const LimitCase cases[] = {
        {"view side above the texture limit", QSize(64, 48), 32, "largest texture side 32"},
        {"reduction side above the texture limit", QSize(40, 30), 48, "reduction"},
    };
    // Big nodes in the graph's own colour, on the white background.
    addNodeAt(10, 10, Size(6, 6, 1));
    addNodeAt(25, 20, Size(6, 6, 1));
    addEdge(graph->nodes()[0], graph->nodes()[1], Size(1, 1, 1));
    const QRgb white = qRgb(255, 255, 255);

    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        widget->resize(c.view);
        // Lets the event loop run so that the resize takes effect. The size is asserted next
        // because the limits below fit exactly these views; a window system that forces another
        // size would make the case meaningless.
        QTest::qWait(20);
        ASSERT_EQ(widget->size(), c.view);
        {
            // The guards live in an inner block so that the limit is gone when the retry after it
            // starts, with the widget still at the same size.
            const SizeLimit limit(c.limit);
            const WarningCapture warnings;
            drawScene();
            // Taken before the renderer runs: the reference for "nothing was drawn over it"
            // further down.
            const QImage own = viewBytes();
            // Counts pixels that differ from white, with alpha forced to opaque so that only
            // colour matters. Without this check an empty view would also stay "unchanged" and the
            // comparison below would prove nothing.
            int graphPixels = 0;
            for (int y = 0; y < own.height(); ++y)
                for (int x = 0; x < own.width(); ++x)
                    graphPixels += (own.pixel(x, y) | 0xff000000u) != white ? 1 : 0;
            ASSERT_GT(graphPixels, 0) << "the scene must show the graph";
            // Three frames, since a refusal has to repeat on every frame while its warning does
            // not: the message count below stays at 1.
            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE(renderer->draw(widget)) << "frame " << i;
            EXPECT_EQ(viewBytes(), own) << "the graph's own picture must stay as the scene drew it";
            EXPECT_FALSE(Access::hasTargets(*renderer)) << "nothing is left allocated";
            // Fatal on a mismatch, because the next line reads element 0.
            ASSERT_EQ(warnings.messages().size(), 1u);
            EXPECT_NE(warnings.messages()[0].find(c.reason), std::string::npos)
                << warnings.messages()[0];
        }
        // Limit lifted at the same size: the renderer tries again and splats.
        drawScene();
        // A new reference, from the scene drawn again, so that the difference found after the draw
        // can only come from the renderer.
        const QImage own = viewBytes();
        EXPECT_TRUE(renderer->draw(widget));
        EXPECT_TRUE(Access::hasTargets(*renderer));
        EXPECT_NE(viewBytes(), own) << "the splat picture must replace the graph's own";
    }
}

TEST_F(Robustness, EachFailureCauseIsReportedOnce) {
    addEdge(addNodeAt(10, 10), addNodeAt(20, 20)); // an edge: no word about an empty splat
    const WarningCapture warnings;
    {
        const SizeLimit limit(32);
        // The third size is the first one again. A renderer that remembered just the last size it
        // warned about would speak three times here; the count expected after the loop is 1.
        for (const QSize s : {QSize(64, 48), QSize(60, 40), QSize(64, 48)}) {
            widget->resize(s);
            EXPECT_FALSE(fullFrame());
        }
    }
    EXPECT_EQ(warnings.messages().size(), 1u) << "one cause, one warning, whatever the sizes";
    {
        const SizeLimit limit(48);
        // 40 x 30 is below the limit of 48, so this frame fails on the reduction, a different
        // cause from the 64 and 60 pixel sides above 32. The capture spans both blocks, so its
        // count goes from 1 to 2.
        widget->resize(QSize(40, 30));
        EXPECT_FALSE(fullFrame());
    }
    EXPECT_EQ(warnings.messages().size(), 2u) << "a second cause gets its own warning";
}

// The widget may leave the scene's picture out of every frame the splat covers: the first at
// a size too (a big graph's picture would cost more than the splat), not where the targets
// were refused there or the graph's image is kept in the background.
TEST_F(Robustness, TheScenesPictureIsLeftOutUnlessItShows) {
    addEdge(addNodeAt(10, 10), addNodeAt(20, 20));
    EXPECT_TRUE(renderer->coversScene(widget)) << "before the first frame";
    ASSERT_TRUE(fullFrame());
    widget->resize(QSize(60, 40));
    QTest::qWait(20);
    // No frame has been drawn since the resize, and drawScene is what otherwise sets the viewport.
    // It is set by hand so that the question is asked with the new size in place.
    widget->getScene()->setViewport(0, 0, 60, 40);
    EXPECT_TRUE(renderer->coversScene(widget)) << "after a resize, before its frame";
    {
        const SizeLimit limit(32);
        const WarningCapture warnings;
        EXPECT_FALSE(fullFrame());
        EXPECT_FALSE(renderer->coversScene(widget)) << "targets refused at this size";
    }
    // No frame is drawn between the end of the limit and this question, so the answer has to
    // follow the limit now in force and not just the last refusal.
    EXPECT_TRUE(renderer->coversScene(widget)) << "the limit lifted: tried again";
    panel->keepGraphImageCB->setChecked(true);
    EXPECT_FALSE(renderer->coversScene(widget));
}

// ---- storage the GPU has no room for ----

// The lookup textures were made without a look at GL_OUT_OF_MEMORY, and the density drew
// from edge buffers whatever the driver had made of them: now the frame shows no splat and
// fails with one message, given once, and the graph's own picture stays.
TEST_F(Robustness, StorageTheGpuHasNoRoomForFailsTheFrameOnce) {
    // The element buffers are on the GPU only where OpenGL counts.
    const EnvironmentVariable gpu("CORVENA_SPLAT_GPU", "1");
    const struct {
        const char *name;
        // The cap selects what fails. At 1024 the 4 KB ramps do not fit. At 4096 the ramps have to
        // get through, since the expected failure is the ribbons: 200 edges at 48 bytes are 9600.
        // Changing the number of edges or the ramp size means choosing the caps again.
        std::size_t cap;
        const char *reason; // part of the warning
    } cases[] = {
        // The ramps are 4 KB; 200 edges' ribbons, 9.6 KB.
        {"lookup textures", 1024, "lookup texture"},
        {"edge buffers", 4096, "edges' ribbons"},
    };
    const node a = addNodeAt(10, 10, Size(6, 6, 1)), b = addNodeAt(25, 20, Size(6, 6, 1));
    for (int i = 0; i < 200; ++i)
        addEdge(a, b, Size(1, 1, 1));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made again: the colour scale's texture with new settings, the edges' shapes with
        // a moved node.
        panel->edgesSplattingSigmaSP->setValue(panel->edgesSplattingSigmaSP->value() + 0.5);
        // Both changes are relative to the current value, so the second case also differs from
        // what the first left behind. With equal settings the renderer could reuse storage it
        // already has, and the cap would never be met.
        layout->setNodeValue(b, layout->getNodeValue(b) + Coord(1, 0, 0));
        // The scene's own arrays are made before the cap.
        drawScene();
        const QImage own = viewBytes();
        {
            const AllocationCap cap(c.cap);
            const WarningCapture warnings;
            for (int i = 0; i < 3; ++i) {
                // Begins a new frame for the manager before each draw, so that the failure read
                // afterwards is this frame's. It has to be there on all three frames, unlike the
                // warning, which is counted once for the three.
                OpenGlConfigManager::getInst().beginFrame();
                EXPECT_FALSE(renderer->draw(widget)) << "frame " << i;
                const std::string failure = OpenGlConfigManager::getInst().frameFailure();
                EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
            }
            EXPECT_EQ(viewBytes(), own) << "the graph's own picture must stay as the scene drew it";
            ASSERT_EQ(warnings.messages().size(), 1u);
            EXPECT_NE(warnings.messages()[0].find(c.reason), std::string::npos)
                << warnings.messages()[0];
        }
        // The cap has ended with the block: the same settings and graph now have to splat, so a
        // failure must not stick.
        drawScene();
        EXPECT_TRUE(renderer->draw(widget)) << "room again: splatted";
    }
}

// ---- degenerate and non-finite geometry ----

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One shape of graph, built anew for each combination of splatting kind and camera, so build must
// not rely on anything a former call left.
struct GeometryCase {
    const char *name;
    // Builds the graph on the fixture's properties.
    std::function<void(Graph &, LayoutProperty &, SizeProperty &)> build;
    bool finite; // every coordinate and size finite
};

node nodeAt(Graph &g, LayoutProperty &l, SizeProperty &s, float x, float y, float side = 4.f) {
    const node n = g.addNode();
    l.setNodeValue(n, Coord(x, y, 0.f));
    s.setNodeValue(n, Size(side, side, 1.f));
    return n;
}

// The width goes into both the first and second component of the edge's size, for its two ends.
void edgeOf(Graph &g, SizeProperty &s, node a, node b, float w = 1.f) {
    s.setEdgeValue(g.addEdge(a, b), Size(w, w, 1.f));
}

/// A small triangle plus one node at (x, y) joined to it.
void triangleWith(Graph &g, LayoutProperty &l, SizeProperty &s, float x, float y, float side) {
    const node a = nodeAt(g, l, s, 10, 10), b = nodeAt(g, l, s, 40, 12),
               c = nodeAt(g, l, s, 20, 35);
    edgeOf(g, s, a, b);
    edgeOf(g, s, b, c);
    edgeOf(g, s, c, a);
    // The odd node is joined to the triangle, so that its position or size reaches the edges'
    // geometry as well as the node's own, next to three edges that are sound.
    edgeOf(g, s, a, nodeAt(g, l, s, x, y, side));
}

const std::vector<GeometryCase> &geometryCases() {
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const std::vector<GeometryCase> all = {
        {"empty graph", [](Graph &, LayoutProperty &, SizeProperty &) {}, true},
        {"one node", [](Graph &g, LayoutProperty &l, SizeProperty &s) { nodeAt(g, l, s, 30, 20); },
         true},
        {"self-loop",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             const node n = nodeAt(g, l, s, 30, 20);
             edgeOf(g, s, n, n);
         },
         true},
        {"zero-length edge",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             // Two separate nodes at the same place: the edge has no direction to normalise, yet
             // it is not a self-loop.
             edgeOf(g, s, nodeAt(g, l, s, 30, 20), nodeAt(g, l, s, 30, 20));
         },
         true},
        {"multi-edges",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             const node a = nodeAt(g, l, s, 10, 10), b = nodeAt(g, l, s, 50, 30);
             for (int i = 0; i < 5; ++i)
                 edgeOf(g, s, a, b);
             // One edge runs the other way, so that parallel and opposite edges overlap.
             edgeOf(g, s, b, a);
         },
         true},
        {"NaN coordinate",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) { triangleWith(g, l, s, kNaN, 5, 4); },
         false},
        {"infinite coordinate",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             // Opposite signs on the two axes: infinity added to minus infinity gives NaN, so the
             // case can turn into the NaN one inside a computation.
             triangleWith(g, l, s, kInf, -kInf, 4);
         },
         false},
        {"huge coordinate",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             // Finite as a float, but its square, 1e60, is far above the float maximum of about
             // 3.4e38: a length computed from squares in float overflows to infinity. The case
             // still counts as finite, so the density and field must hold no NaN.
             triangleWith(g, l, s, 1e30f, 1e30f, 4);
         },
         true},
        {"all coordinates huge",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             // Here the whole graph is huge, with nothing of normal size beside it. The x range is
             // 2e30 and the nodes are 1e28 wide, 1/200 of it, so with a fitted camera they have an
             // ordinary proportion.
             edgeOf(g, s, nodeAt(g, l, s, 1e30f, 1e30f, 1e28f),
                    nodeAt(g, l, s, -1e30f, 2e30f, 1e28f), 1e28f);
         },
         true},
        {"tiny coordinates",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             // The opposite end: the square of 1e-30 is 1e-60, which underflows to 0 in float, so
             // two distinct nodes can seem to have no distance between them.
             edgeOf(g, s, nodeAt(g, l, s, 1e-30f, 0, 1e-31f), nodeAt(g, l, s, 0, 2e-30f, 1e-31f),
                    1e-31f);
         },
         true},
        {"NaN size",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) { triangleWith(g, l, s, 30, 30, kNaN); },
         false},
        {"huge size",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) { triangleWith(g, l, s, 30, 30, 1e30f); },
         true},
        {"tiny size",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             // Added to a coordinate of 30, 1e-30 is lost in float rounding, so the node's corners
             // fall together although its size is not zero.
             triangleWith(g, l, s, 30, 30, 1e-30f);
         },
         true},
        {"zero size",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) { triangleWith(g, l, s, 30, 30, 0.f); },
         true},
        {"huge and NaN edge widths",
         [](Graph &g, LayoutProperty &l, SizeProperty &s) {
             const node a = nodeAt(g, l, s, 10, 10), b = nodeAt(g, l, s, 50, 30);
             edgeOf(g, s, a, b, 1e30f);
             edgeOf(g, s, b, a, kNaN);
         },
         false},
    };
    return all;
}

TEST_F(Robustness, DegenerateGeometryGivesDefinedPictures) {
    for (const GeometryCase &c : geometryCases())
        for (const bool edges : {true, false})
            for (const bool fit : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (edges ? ", edges" : ", nodes") +
                             (fit ? ", camera fitted" : ", pixel camera"));
                // The clear and rebuild come before the camera, because fitting uses the graph as
                // it then is.
                graph->clear();
                c.build(*graph, *layout, *sizes);
                if (fit)
                    widget->getScene()->fitGraph();
                else
                    pixelCamera();
                (edges ? panel->edgeSplattingRB : panel->nodeSplattingRB)->setChecked(true);
                panel->bumpmapGB->setChecked(true);
                ASSERT_TRUE(fullFrame());
                expectFiniteColours(viewPixels(), "relief");
                // Non-finite input is excused from the texel checks on the intermediate images
                // only. The final colours and the extremes must be finite for all cases, since a
                // single NaN there would spoil the mapping of the whole view.
                if (c.finite) {
                    EXPECT_EQ(nonFiniteTexels(Access::densityImage(*renderer)), 0);
                    EXPECT_EQ(nonFiniteTexels(Access::fieldImage(*renderer)), 0);
                }
                const auto [lo, hi] = Access::extremesInUse(*renderer);
                EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << lo << " " << hi;

                // The same graph and camera once more without the relief, so that the plain colour
                // mapping is tested on the same field. The relief is switched on again at the
                // start of the next round.
                panel->bumpmapGB->setChecked(false);
                ASSERT_TRUE(fullFrame());
                expectFiniteColours(viewPixels(), "colour-mapped");
            }
}

TEST_F(Robustness, TheEmptyGraphShowsTheBackground) {
    graph->clear();
    for (const bool bump : {true, false}) {
        SCOPED_TRACE(bump ? "relief" : "colour-mapped");
        panel->bumpmapGB->setChecked(bump);
        // Having nothing to splat is not a failure: the frame must succeed and still leave the
        // view white.
        ASSERT_TRUE(fullFrame());
        const QImage img = viewBytes();
        // The mask drops alpha, so only the colour has to be white; ASSERT stops at the first
        // wrong pixel.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(img.pixel(x, y) & 0xffffffu, 0xffffffu) << "pixel " << x << ", " << y;
    }
}

// ---- settings at the ends of their ranges ----

struct SettingCase {
    std::string name;
    std::function<void(GraphSplattingInteractorConfigWidget &)> apply;
};

std::vector<SettingCase> settingCases() {
    using P = GraphSplattingInteractorConfigWidget;
    std::vector<SettingCase> all = {
        {"radius 1", [](P &p) { p.diffuseRadiusSP->setValue(1); }},
        {"radius at the clamp",
         [](P &p) {
             // The limit is asked from the component, so this case stays on the boundary if the
             // maximum changes; the next row goes far beyond it.
             p.diffuseRadiusSP->setValue(GraphSplattingInteractorComponent::maximumRadius());
         }},
        {"radius above the clamp", [](P &p) { p.diffuseRadiusSP->setValue(1000000000); }},
        {"sigma 0", [](P &p) { p.edgesSplattingSigmaSP->setValue(0.0); }},
        {"sigma 1e8", [](P &p) { p.edgesSplattingSigmaSP->setValue(1e8); }},
        {"scale factor -1000", [](P &p) { p.scaleFactorSP->setValue(-1000.0); }},
        {"scale factor 1000", [](P &p) { p.scaleFactorSP->setValue(1000.0); }},
        {"exponent 0", [](P &p) { p.specularExponentSP->setValue(0); }},
        {"exponent 10000", [](P &p) { p.specularExponentSP->setValue(10000); }},
        {"linear mapping",
         [](P &p) {
             // The relief is switched off as well, so that the picture shows the mapped colours
             // directly.
             p.linearMappingRB->setChecked(true);
             p.bumpmapGB->setChecked(false);
         }},
        {"log mapping",
         [](P &p) {
             p.logMappingRB->setChecked(true);
             p.bumpmapGB->setChecked(false);
         }},
        {"graph colours", [](P &p) { p.graphColorsRB->setChecked(true); }},
        {"mean graph colours", [](P &p) { p.meanGraphColorsRB->setChecked(true); }},
        {"density colours", [](P &p) { p.densityColorMappingRB->setChecked(true); }},
        {"no splatting", [](P &p) { p.diffuseSplattingGB->setChecked(false); }},
        {"nodes, fixed extremes",
         [](P &p) {
             p.nodeSplattingRB->setChecked(true);
             p.adjustSplattingToZoomCB->setChecked(false);
         }},
    };
    for (const char *f : {SOBEL_3X3, SOBEL_5X5, PREWITT_3X3, PREWITT_5X5, FILTER_9X9})
        all.push_back({std::string("filter ") + f, [f](P &p) {
                           // The name pointer is captured by value, since the lambda runs after
                           // the loop variable is gone. findText gives -1 for a name the combo box
                           // does not hold, which would select no entry, so these must be the
                           // panel's own names.
                           p.normalMapFilterCB->setCurrentIndex(p.normalMapFilterCB->findText(f));
                       }});
    return all;
}

class ExtremeSettings : public Robustness {
protected:
    QSize viewSize() const override { return QSize(160, 120); }
};

TEST_F(ExtremeSettings, GiveFiniteColoursEverywhere) {
    ClusteredGraphParams params;
    params.nodes = 300;
    params.edges = 900;
    params.clusters = 4;
    std::unique_ptr<Graph> clustered = makeClusteredGraph(params);
    view->setGraph(clustered.get());
    renderer->setView(view.get());
    Access::allowDrawing(*renderer);
    // The view and the renderer are moved to the new graph first, because this assignment releases
    // the fixture's former one.
    graph = std::move(clustered);
    widget->getScene()->fitGraph();

    for (const SettingCase &c : settingCases()) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults.
        panel = std::make_unique<GraphSplattingInteractorConfigWidget>(nullptr);
        renderer = std::make_unique<GraphSplattingInteractorComponent>(panel.get());
        // The view and the permission to draw belong to the renderer object, so both are given
        // again to each new one, which is itself built on the new panel.
        renderer->setView(view.get());
        Access::allowDrawing(*renderer);
        c.apply(*panel);
        ASSERT_TRUE(fullFrame());
        const int bad = expectFiniteColours(viewPixels(), c.name);
        EXPECT_EQ(nonFiniteTexels(Access::fieldImage(*renderer)), 0);
        const auto [lo, hi] = Access::extremesInUse(*renderer);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << lo << " " << hi;
        // Guards against a false success: an all-zero density would pass the finite checks above.
        EXPECT_GT(hi, 0.f) << "the graph must give a density";
        // Not one flat colour: the graph's clusters must show.
        const QImage img = viewBytes();
        // Collects the distinct pixel values; one value alone would mean a uniform picture, which
        // the range check on colours cannot notice.
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(img.pixel(x, y));
        EXPECT_GT(colours.size(), 1) << "a flat picture";
        // Pictures with bad pixels are not saved. Spaces in the name become dashes: "sigma 1e8" is
        // saved as "extreme-sigma-1e8".
        if (bad == 0)
            save(img, "extreme-" + QString::fromStdString(c.name).replace(' ', '-').toStdString());
    }
}

} // namespace
