// Density map, Gaussian splat field and min/max reduction against the CPU model.
#include "GraphSplattingShaders.h"
#include "RendererFixture.h"
#include "SplatGl.h"

#include <corvena/GlGraphComposite.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlObjects.h>
#include <corvena/GlShaderProgram.h>
#include <corvena/OpenGlConfigManager.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace cvn;
using namespace cvn::test;
using splatmodel::Field;

namespace {

// Fills attachment `attachment` of fbo with a sentinel, to see whether a frame writes it.
void fillAttachment(QGLFramebufferObject *fbo, GLenum attachment, float value) {
    // Attachments of one framebuffer share a single clear colour, so glDrawBuffer narrows the
    // clear to the one under test and leaves the others as they were. The draw buffer choice stays
    // with the framebuffer object and the clear colour with the context after this returns, so a
    // caller that draws next has to set its own.
    fbo->bind();
    glDrawBuffer(attachment);
    glClearColor(value, value, value, value);
    glClear(GL_COLOR_BUFFER_BIT);
    fbo->release();
}

// Counts the pixels of column x whose alpha is above zero. This measures the thickness of a
// horizontal ribbon, provided the background was cleared to alpha 0.
int coveredRows(const FloatImage &img, int x) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        n += img.at(x, y)[3] > 0.f ? 1 : 0;
    return n;
}

} // namespace

using Density = RendererFixture;

// With splatting off the density texture itself serves as the field, and an empty graph must give
// the extremes 0 and 0 rather than leftover or infinite bounds. Switching splatting on must select
// a separate field even though there is nothing to blur.
TEST_F(Density, EmptyGraphGivesZerosAndTheDensityAsField) {
    panel->diffuseSplattingGB->setChecked(false);
    ASSERT_TRUE(frame());
    const FloatImage d = Access::densityImage(*renderer);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(d.countNonZero(c), 0) << "channel " << c;
    EXPECT_TRUE(Access::fieldIsDensity(*renderer));
    EXPECT_EQ(Access::extremesInUse(*renderer), std::make_pair(0.f, 0.f));

    panel->diffuseSplattingGB->setChecked(true);
    ASSERT_TRUE(frame());
    EXPECT_FALSE(Access::fieldIsDensity(*renderer));
}

// Two nodes on the same pixel must add up instead of overwriting each other: (10, 10) reads 2 and
// (30, 20) reads 1. Only two pixels are non-zero although three nodes were added, and the extremes
// run from the empty background, 0, to the pile, 2.
TEST_F(Density, OverlappingNodesCountTwiceInRedAndGreen) {
    panel->nodeSplattingRB->setChecked(true);
    panel->diffuseSplattingGB->setChecked(false);
    // The restriction applies to edges only: it must not drop nodes.
    panel->edgeSplattingRestrictionCB->setChecked(true);
    addNodeAt(10, 10);
    addNodeAt(10, 10);
    addNodeAt(30, 20);
    ASSERT_TRUE(frame());
    const FloatImage d = Access::densityImage(*renderer);
    EXPECT_EQ(d.at(10, 10), (Rgba{2.f, 2.f, 0.f, 0.f}));
    EXPECT_EQ(d.at(30, 20), (Rgba{1.f, 1.f, 0.f, 0.f}));
    EXPECT_EQ(d.countNonZero(0), 2);
    EXPECT_EQ(Access::extremesInUse(*renderer), std::make_pair(0.f, 2.f));
}

// Each edge is drawn once without and once with the restriction. With it, an edge is kept only
// when a corner of one of its end boxes lies in the view, so a line that merely crosses the view
// is dropped. For the border cases, a box centred at x = W + 0.5 has its left side exactly at W,
// and one centred at y = -0.5 ends exactly at 0.
TEST_F(Density, EdgeViewportRestriction) {
    const int W = viewSize().width(), H = viewSize().height();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        Coord a, b;
        bool drawnWithRestriction;
    };
    // Node boxes are 1 x 1 around the positions; a corner on the border counts as inside.
    const Case cases[] = {
        {"one corner inside", Coord(10.5f, 10.5f), Coord(W + 20.f, 10.5f), true},
        {"corner exactly on x = W", Coord(W + 0.5f, 24.5f), Coord(-20.f, 24.5f), true},
        {"corner exactly on y = 0", Coord(20.5f, -0.5f), Coord(20.5f, H + 30.f), true},
        {"line crosses, no corner inside", Coord(-20.f, 24.5f), Coord(W + 20.f, 24.5f), false},
        {"NaN end, other outside", Coord(nan, nan), Coord(W + 20.f, 24.5f), false},
    };
    panel->diffuseSplattingGB->setChecked(false);
    for (const Case &c : cases) {
        // The unrestricted frame comes first and shows that the same edge does reach the view, so
        // an empty restricted frame can only be due to the restriction.
        for (bool restricted : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (restricted ? ", restricted" : ", unrestricted"));
            graph->clear();
            node a = graph->addNode(), b = graph->addNode();
            layout->setNodeValue(a, c.a);
            layout->setNodeValue(b, c.b);
            addEdge(a, b);
            panel->edgeSplattingRestrictionCB->setChecked(restricted);
            ASSERT_TRUE(frame());
            const int covered = Access::densityImage(*renderer).countNonZero(0);
            // Three outcomes are told apart: a dropped edge must leave the density empty, and an
            // edge with finite ends must cover something. For the NaN end without the restriction
            // no coverage is demanded either way, so that frame only has to succeed.
            if (restricted && !c.drawnWithRestriction) {
                EXPECT_EQ(covered, 0);
            } else if (std::isfinite(c.a[0])) {
                EXPECT_GT(covered, 0);
            }
        }
    }
}

// Checks which settings run the edge colour pass, by planting sentinels in its targets and looking
// for them after the frame. It then measures the drawn ribbon, whose width is the edge size times
// the widening: 0.125 x 20 = 2.5 pixels, and 0.125 x 40 = 5 pixels.
TEST_F(Density, EdgeColourPassModesAndWidening) {
    // A horizontal edge across the view, on row 24.
    node a = addNodeAt(2, 24), b = addNodeAt(60, 24);
    addEdge(a, b, Size(0.125f, 0.125f, 0.125f), Color(0, 200, 100, 255));
    ASSERT_TRUE(frame()); // makes the targets
    // These are raw pointers into targets the renderer owns, so they can only be taken once a
    // frame has created the targets, and they are reused by every case below.
    QGLFramebufferObject *densityFbo = Access::targets(*renderer).density.get();
    QGLFramebufferObject *graphFbo = Access::targets(*renderer).graphColor.get();
    // The values are chosen so that neither a cleared pixel nor the edge's colour can be mistaken
    // for them: 7 is out of reach for one edge's colour sum, and 0.5 differs from the cleared 0.
    auto sentinels = [&] {
        fillAttachment(densityFbo, GL_COLOR_ATTACHMENT3, 7.f);
        fillAttachment(graphFbo, GL_COLOR_ATTACHMENT0, 0.5f);
    };
    // The graph colour target stores 8 bits per channel, so 0.5 comes back as 128 / 255, about
    // 0.502, and not as 0.5. The comparison tolerance of 1e-3 is finer than one such step, about
    // 0.0039.
    const float graphSentinel = std::round(0.5f * 255.f) / 255.f;

    struct Case {
        const char *what;
        bool edges, bump, graphColors, meanColors;
        bool sumWritten, graphColorWritten; // by the frame: mean colours land there too
    };
    // The pass needs edge splatting, bump mapping and one of the two graph colour modes together.
    // The last three cases each take one of these away and expect both sentinels to survive. Only
    // the mean colour mode also writes the sum.
    const Case cases[] = {
        {"graph colours", true, true, true, false, false, true},
        {"mean colours", true, true, false, true, true, true},
        {"node splatting", false, true, true, false, false, false},
        {"no bump mapping", true, false, true, false, false, false},
        {"density colour mapping", true, true, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        (c.edges ? panel->edgeSplattingRB : panel->nodeSplattingRB)->setChecked(true);
        panel->bumpmapGB->setChecked(c.bump);
        (c.graphColors  ? panel->graphColorsRB
         : c.meanColors ? panel->meanGraphColorsRB
                        : panel->densityColorMappingRB)
            ->setChecked(true);
        // The sentinels are planted again for each case, because an earlier case may have
        // overwritten them.
        sentinels();
        ASSERT_TRUE(frame());
        const FloatImage sum = readTexture(Access::targets(*renderer).colorSum.get());
        const FloatImage colors = readTexture(Access::targets(*renderer).graphColorTexture());
        // Pixel (30, 5) is far from the edge on row 24, so a change there means the whole target
        // was cleared or rewritten, not just that the ribbon passed over it.
        EXPECT_EQ(sum.at(30, 5)[0] != 7.f, c.sumWritten);
        EXPECT_EQ(std::abs(colors.at(30, 5)[0] - graphSentinel) > 1e-3f, c.graphColorWritten);
        // With a single edge the sum equals that edge's colour: 200 / 255 = 0.784 in green, 100 /
        // 255 = 0.392 in blue, and a count of 1 in alpha. Dividing the sum by that count gives the
        // mean.
        if (c.sumWritten) {
            // Additive sum of the edge's colour, one count per covered pixel.
            const Rgba v = sum.at(30, 24);
            EXPECT_NEAR(v[1], 200 / 255.f, 1e-4);
            EXPECT_NEAR(v[2], 100 / 255.f, 1e-4);
            EXPECT_NEAR(v[3], 1.f, 1e-4);
        }
        if (c.graphColors && c.graphColorWritten) {
            EXPECT_NEAR(colors.at(30, 24)[1], 200 / 255.f, 1e-3);
            // Default radius 5 and sigma 3 widen by 20: a 2.5-pixel ribbon covers 3 rows.
            EXPECT_EQ(coveredRows(colors, 30), 3);
        }
    }
    panel->diffuseRadiusSP->setValue(10); // widening 40: 5 rows
    // The last case of the loop left density colour mapping selected, under which the graph colour
    // target is not written, so the mode is set again before measuring.
    panel->graphColorsRB->setChecked(true);
    panel->edgeSplattingRB->setChecked(true);
    panel->bumpmapGB->setChecked(true);
    ASSERT_TRUE(frame());
    EXPECT_EQ(coveredRows(readTexture(Access::targets(*renderer).graphColorTexture()), 30), 5);
}

// The renderer borrows the graph's composite for its own passes. After a frame the composite must
// have its display flags, its edge size options and its size property back, in both splatting
// modes.
TEST_F(Density, TheCompositeDrawsAsBeforeAfterwards) {
    node a = addNodeAt(5, 5), b = addNodeAt(40, 30);
    addEdge(a, b);
    GlGraphComposite *composite = widget->getScene()->getGlGraphComposite();
    // This is a copy. The two options are switched on here and stored in the composite, and the
    // copy then serves as the reference for what has to be found after each frame.
    GlGraphRenderingParameters params = composite->getRenderingParameters();
    params.setEdgeSizeInterpolate(true);
    params.setEdgesMaxSizeToNodesSize(true);
    composite->setRenderingParameters(params);
    PropertyInterface *sizeSlot =
        composite->getInputData()->getProperty(GlGraphInputData::VIEW_SIZE);

    for (bool edges : {true, false}) {
        SCOPED_TRACE(edges ? "edges" : "nodes");
        (edges ? panel->edgeSplattingRB : panel->nodeSplattingRB)->setChecked(true);
        panel->graphColorsRB->setChecked(true); // with the edge colour pass
        ASSERT_TRUE(frame());
        const GlGraphRenderingParameters after = composite->getRenderingParameters();
        EXPECT_EQ(after.isDisplayNodes(), params.isDisplayNodes());
        EXPECT_EQ(after.isDisplayEdges(), params.isDisplayEdges());
        EXPECT_TRUE(after.isEdgeSizeInterpolate());
        EXPECT_TRUE(after.getEdgesMaxSizeToNodesSize());
        // The pointers are compared, not the values: a substitute size property left in the slot
        // would fail here even if it held equal sizes.
        EXPECT_EQ(composite->getInputData()->getProperty(GlGraphInputData::VIEW_SIZE), sizeSlot);
        // The renderer's input data must point at the composite's own parameters object, so a
        // pointer left on a temporary copy is caught too.
        EXPECT_EQ(Access::inputData(*renderer)->getRenderingParameters(),
                  composite->getRenderingParametersPointer());
    }
}

// Compares the blur with the CPU model pixel by pixel, then checks one small kernel against
// closed-form values so that the model is not the only reference. The nodes give counts of 1 at
// (20, 20), 2 at (21, 20) and 1 at (40, 30), a total of 4 that the blur must preserve.
TEST_F(Density, BlurMatchesTheModel) {
    panel->nodeSplattingRB->setChecked(true);
    struct Case {
        const char *what;
        int radius;
        double sigma;
    };
    const Case cases[] = {{"R 1 sigma 1", 1, 1.0},
                          {"defaults", 5, 3.0},
                          {"R 9 sigma 2.5", 9, 2.5},
                          {"sigma 0 keeps the density", 4, 0.0}};
    addNodeAt(20, 20);
    addNodeAt(21, 20);
    addNodeAt(21, 20);
    addNodeAt(40, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel->diffuseRadiusSP->setValue(c.radius);
        panel->edgesSplattingSigmaSP->setValue(c.sigma);
        ASSERT_TRUE(frame());
        // The model blurs the density read back from the renderer, so an error in drawing the
        // nodes cannot show up here as an error of the blur.
        const Field density = redOf(Access::densityImage(*renderer));
        const FloatImage field = Access::fieldImage(*renderer);
        const Field expected = splatmodel::blur(density, c.radius, float(c.sigma));
        double total = 0;
        for (int y = 0; y < field.height; ++y)
            for (int x = 0; x < field.width; ++x) {
                const Rgba v = field.at(x, y);
                ASSERT_NEAR(v[0], expected.at(x, y), 1e-5f) << "pixel " << x << ", " << y;
                ASSERT_EQ(v[0], v[1]) << "red and green carry the same field";
                ASSERT_EQ(v[2], 0.f);
                ASSERT_EQ(v[3], 0.f);
                total += v[0];
            }
        // No splat reaches the border here, so the blur keeps the total.
        EXPECT_NEAR(total, density.total(), 1e-4);
    }
    // The 3 x 3 patch of a single count at R 1, sigma 1.
    graph->clear();
    addNodeAt(10, 10);
    panel->diffuseRadiusSP->setValue(1);
    panel->edgesSplattingSigmaSP->setValue(1.0);
    ASSERT_TRUE(frame());
    const FloatImage patch = Access::fieldImage(*renderer);
    // The normalised weights for radius 1 and sigma 1 are about 0.274 at the sides and 0.452 in
    // the centre. The kernel is separable, so each pixel of the patch is a product of two weights:
    // 0.204 in the middle, 0.124 beside it and 0.075 at the corners. Two pixels away lies beyond
    // the radius and must be exactly 0.
    const float outer = std::exp(-0.5f) / (1.f + 2.f * std::exp(-0.5f));
    const float centre = 1.f / (1.f + 2.f * std::exp(-0.5f));
    EXPECT_NEAR(patch.at(10, 10)[0], centre * centre, 1e-6);
    EXPECT_NEAR(patch.at(11, 10)[0], centre * outer, 1e-6);
    EXPECT_NEAR(patch.at(10, 9)[0], centre * outer, 1e-6);
    EXPECT_NEAR(patch.at(11, 11)[0], outer * outer, 1e-6);
    EXPECT_EQ(patch.at(12, 10)[0], 0.f);
}

namespace {
// Uses a view of 256 x 192 pixels, so that radii such as 300 and 512 reach beyond the whole
// picture.
class SquareView : public RendererFixture {
protected:
    QSize viewSize() const override { return QSize(256, 192); }
};
} // namespace

TEST_F(SquareView, RadiiBeyondTheFullResolutionLimitStayWithinALevelOfTheExactGaussian) {
    // Beyond radius 128 the blur runs at a reduced resolution, its cost no longer growing
    // with the radius; mapped to 8 bits it must give the exact Gaussian's picture.
    panel->nodeSplattingRB->setChecked(true);
    // The positions come from fixed arithmetic, so every run draws the same picture: node 1 lands
    // at (137, 73) and node 2 at (114, 76). Centres stay within x 100 to 159 and y 70 to 119, and
    // the 3 x 3 boxes may overlap.
    for (int i = 0; i < 40; ++i)
        addNodeAt(100 + (i * 37) % 60, 70 + (i * 53) % 50, Size(3, 3, 3));
    const struct {
        int radius;
        double sigma;
    } cases[] = {{300, 60.0}, {512, 120.0}, {1000, 4.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + " sigma " + std::to_string(c.sigma));
        panel->diffuseRadiusSP->setValue(c.radius);
        panel->edgesSplattingSigmaSP->setValue(c.sigma);
        ASSERT_TRUE(frame());
        const Field density = redOf(Access::densityImage(*renderer));
        const Field got = redOf(Access::fieldImage(*renderer));
        const Field exact = splatmodel::blur(density, c.radius, float(c.sigma));
        const auto [lo, hi] = splatmodel::extremes(exact);
        // The differences below are divided by this range, so a flat field would make them
        // meaningless.
        ASSERT_GT(hi, lo);
        float worst = 0.f;
        // Dividing by the range mimics the mapping to 8 bits, where 1 / 255 is one level. The
        // largest difference counts, not the average.
        for (int y = 0; y < got.h; ++y)
            for (int x = 0; x < got.w; ++x)
                worst = std::max(worst, std::fabs(got.at(x, y) - exact.at(x, y)) / (hi - lo));
        EXPECT_LE(worst, 1.f / 255.f) << "largest difference after mapping";
    }
}

// The worst inputs of a blur that does not run one tap per pixel of its kernel: single
// pixels at every phase of the reduced grid, a pile beside single counts, an edge touching
// the view's border, a one-pixel line. Beyond radius 128 the field stays within 0.5 / 255
// of its peak of the exact truncated Gaussian (the cascade's bound is 0.41 / 255, float
// rounding adds about 1e-6), whichever path the plan takes: the cascade, the exact kernel,
// or the exact kernel in passes where it outgrows the fragment uniforms.
TEST_F(SquareView, LargeRadiiStayWithinTheirBoundOfTheExactGaussianOnTheWorstInputs) {
    const int w = viewSize().width(), h = viewSize().height();
    Field singles(w, h), pile(w, h), edge(w, h), line(w, h);
    // Steps of 3 in x and 7 in y, with one extra column every eighth pixel, spread the points over
    // different offsets within a reduced cell: i = 1 gives (43, 37) and i = 8 gives (65, 86).
    for (int i = 0; i < 64; ++i)
        singles.at(40 + i * 3 % 170 + i / 8, 30 + (i * 7) % 130) = 1.f;
    for (int y = 90; y < 95; ++y)
        for (int x = 120; x < 125; ++x)
            pile.at(x, y) = 1.f;
    // One pile stands in the middle of a 5 x 5 block of ones and the other alone, a contrast of
    // 1000 to 1.
    pile.at(122, 92) = 1000.f;
    pile.at(200, 40) = 1000.f;
    // The filled part ends at column 37, an odd number, so its boundary falls inside a cell at
    // 1/2, 1/8, 1/16 or 1/32 resolution and never on a cell border.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 37; ++x)
            edge.at(x, y) = 1.f;
    for (int x = 0; x < w; ++x)
        line.at(x, 101) = 1.f;
    const struct {
        const char *input;
        const Field *field;
    } inputs[] = {{"single pixels", &singles},
                  {"a pile", &pile},
                  {"an edge on the border", &edge},
                  {"a line", &line}};
    // The ratio of radius to sigma separates the paths: 200 / 40 is 5 sigma, while 129 / 40 is
    // only 3.2, so that kernel is cut where its weights still matter. The last case repeats it
    // with 468 uniform components, too few for all 259 taps of radius 129 in one pass.
    const struct {
        int radius;
        float sigma;
        int uniforms; // fragment uniform components the GL offers, 0 for this GL's own
        const char *path;
    } cases[] = {
        {129, 16.f, 0, "cascade, 1/8 resolution"},
        {200, 40.f, 0, "cascade, 1/16"},
        {512, 64.f, 0, "cascade, 1/32"},
        {300, 5.f, 0, "cascade, 1/2, cut at 6 sigma"},
        {129, 40.f, 0, "exact: the kernel ends before 4.2 sigma"},
        {129, 40.f, 4 * (16 + 1 + 2 * 50), "exact, in passes of 101 taps"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + ", sigma " + std::to_string(c.sigma) +
                     ": " + c.path);
        // The limit is set before the frame so that it is in force when the radius is applied.
        OpenGlConfigManager::getInst().setMaxFragmentUniformComponentsOverride(c.uniforms);
        panel->diffuseRadiusSP->setValue(c.radius);
        panel->edgesSplattingSigmaSP->setValue(c.sigma);
        ASSERT_TRUE(frame()); // applies the radius
        for (const auto &in : inputs) {
            SCOPED_TRACE(in.input);
            const GlTexture density = uploadField(*in.field);
            // The field is computed straight from the uploaded density, bypassing the graph, which
            // allows inputs that nodes could not easily produce.
            const Field got = redOf(Access::computeSplatField(*renderer, density.get()));
            const Field exact = splatmodel::blur(*in.field, c.radius, c.sigma);
            // The error is measured against the peak of the exact result, because a blurred single
            // pixel is so faint that an absolute bound would say little.
            const float peak = splatmodel::extremes(exact).second;
            float worst = 0.f;
            int worstX = 0, worstY = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float e = std::fabs(got.at(x, y) - exact.at(x, y)) / peak;
                    if (!(e <= worst)) {
                        worst = e;
                        worstX = x;
                        worstY = y;
                    }
                }
            EXPECT_LE(worst * 255.f, 0.5f)
                << "of the peak " << peak << ", at (" << worstX << ", " << worstY << "): got "
                << got.at(worstX, worstY) << ", exact " << exact.at(worstX, worstY);
        }
    }
    // The override sits in a shared singleton and would otherwise carry over into later tests; 0
    // goes back to the GL's own limit.
    OpenGlConfigManager::getInst().setMaxFragmentUniformComponentsOverride(0);
}

// Covers the treatment of the view's borders: a blur that took zeros from outside the view, or did
// not renormalise there, would fall below 1 near the edges.
TEST_F(Density, AUniformFieldStaysUniform) {
    panel->nodeSplattingRB->setChecked(true);
    // One node covering the whole view gives density 1 everywhere.
    addNodeAt(32, 24, Size(200, 200, 1));
    ASSERT_TRUE(frame());
    const FloatImage field = Access::fieldImage(*renderer);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
            ASSERT_NEAR(field.at(x, y)[0], 1.f, 1e-5f) << x << ", " << y;
}

TEST_F(Density, SplattingOffLeavesTheSplatFieldAlone) {
    panel->nodeSplattingRB->setChecked(true);
    addNodeAt(10, 10);
    ASSERT_TRUE(frame());
    const FloatImage before = readTexture(Access::targets(*renderer).splatField.get());
    // The graph is changed so that a field computed again would differ from the saved one, which
    // makes equal data proof that the target was not touched.
    graph->clear();
    addNodeAt(40, 40);
    panel->diffuseSplattingGB->setChecked(false);
    ASSERT_TRUE(frame());
    EXPECT_EQ(readTexture(Access::targets(*renderer).splatField.get()).data, before.data);
    EXPECT_TRUE(Access::fieldIsDensity(*renderer));
    // The extremes must follow the density now in use, where the single node gives a maximum of 1;
    // the blurred field left in the target would have a lower one.
    EXPECT_EQ(Access::extremesInUse(*renderer), std::make_pair(0.f, 1.f));
}

// Runs the generated shader on its own, outside the renderer. The response to a single count is
// the kernel itself, so each weight can be read off one pixel. At the largest radius, 31, the
// kernel covers pixels 1 to 63 of the 64 and just fits.
TEST_F(Density, TheGeneratedBlurAppliesTheModelsWeightsAtEveryRadius) {
    // One count in the middle of a row: each pass spreads it into the kernel itself.
    constexpr int side = 64, centre = 32;
    for (const int radius : {1, 5, 12, 31}) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        const float sigma = 0.5f + radius / 3.f;
        GlShaderProgram program("");
        program.addShaderFromSourceCode(GlShaderProgram::Fragment,
                                        generateGaussianBlurFragmentShaderSourceCode(radius));
        Field impulse(side, side);
        impulse.at(centre, centre) = 1.f;
        const GlTexture input = uploadField(impulse);
        // A 32-bit float target is needed, as 8-bit storage would round the weights far more
        // coarsely than the 1e-6 tolerated below.
        QGLFramebufferObject target(side, side, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                    GL_RGBA32F);
        const std::vector<float> weights = splatmodel::gaussianWeights(radius, sigma);
        // Both directions start from the impulse and not from each other's output, so a fault in
        // one pass cannot hide behind the other.
        for (const bool horizontal : {true, false}) {
            SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
            {
                const FrameStateGuard state;
                target.bind();
                screenMatrices(side, side);
                glClearColor(0.f, 0.f, 0.f, 0.f);
                glClear(GL_COLOR_BUFFER_BIT);
                program.activate();
                program.setUniformFloatArray("gaussianKernel", int(weights.size()), weights.data());
                program.setUniformBool("horizontalPass", horizontal);
                program.setUniformTextureSampler("densityMap", 0);
                // One texel in texture coordinates, so that successive taps land on neighbouring
                // pixels.
                program.setUniformFloat("stepW", 1.f / side);
                program.setUniformFloat("stepH", 1.f / side);
                drawTexturedQuad(side, side, input.get());
                program.desactivate();
                target.release();
            }
            const Field spread = redOf(target.texture());
            for (int i = 0; i < side; ++i) {
                const int offset = i - centre;
                // The weights run from offset -radius to +radius, hence the index offset + radius:
                // for radius 5, offset -5 reads weight 0 and offset 0 reads weight 5. Pixels
                // outside the kernel must stay at 0.
                const float expected =
                    std::abs(offset) <= radius ? weights[std::size_t(offset + radius)] : 0.f;
                const float got = horizontal ? spread.at(i, centre) : spread.at(centre, i);
                EXPECT_NEAR(got, expected, 1e-6f) << "offset " << offset;
            }
            EXPECT_NEAR(spread.total(), 1.f, 1e-5) << "nothing leaves the pass's line";
        }
    }
}

// Three nodes share one pixel, giving a maximum of 3. With zoom adjustment off, removing a node
// lowers the density to 2 but the extremes in use keep 3 until configurationModified resets them.
// With it on, the next removal shows up at once as 1.
TEST_F(Density, PersistentExtremesOnlyWidenUntilTheNextSetup) {
    panel->nodeSplattingRB->setChecked(true);
    panel->diffuseSplattingGB->setChecked(false);
    panel->adjustSplattingToZoomCB->setChecked(false);
    node extra = addNodeAt(10, 10);
    addNodeAt(10, 10);
    addNodeAt(10, 10);
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::extremesInUse(*renderer).second, 3.f);
    graph->delNode(extra);
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::extremesInUse(*renderer).second, 3.f) << "the earlier maximum stays";
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::extremesInUse(*renderer).second, 2.f) << "a setup starts afresh";

    panel->adjustSplattingToZoomCB->setChecked(true);
    graph->delNode(graph->nodes().front());
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::extremesInUse(*renderer).second, 1.f) << "fresh extremes every frame";
}

namespace {
// The size is static so that a test can choose it before the fixture object exists and its SetUp
// asks for the view size.
class LargeView : public RendererFixture {
protected:
    QSize viewSize() const override { return size; }

public:
    static QSize size;
};
QSize LargeView::size;

// Carries only the size parameter. The rendering fixture is run by hand inside the test, since its
// view size depends on that parameter.
class Reduction : public ::testing::TestWithParam<QSize> {};
} // namespace

// The reduction finds extremes anywhere in the field, whatever its padding.
TEST_P(Reduction, FindsExtremesAnywhere) {
    LargeView::size = GetParam();
    // TestBody is pure virtual in the test base class, so it needs a definition for this object to
    // be created at all. The framework does not drive this object, so run() calls SetUp and
    // TearDown itself.
    struct Runner : LargeView {
        void TestBody() override {}
        void run() {
            SetUp();
            // A fatal failure inside SetUp only leaves SetUp, so it has to be checked before the
            // renderer is used.
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(frame());
            const int w = viewSize().width(), h = viewSize().height();
            Field f(w, h, 1.f);
            f.at(w - 1, h - 1) = 9.f; // beyond column and row 512 where they exist
            // In a 1 x 1 field this would overwrite the only pixel, which already holds 9, so
            // there both extremes are 9. Otherwise the minimum goes to the first row, for example
            // (18, 0) in the 37 x 5 field.
            if (w * h > 1)
                f.at(w / 2, 0) = 0.25f;
            GlTexture tex = uploadField(f);
            EXPECT_EQ(Access::reduce(*renderer, tex.get()),
                      std::make_pair(w * h > 1 ? 0.25f : 9.f, 9.f));
            // What an earlier reduction left beyond the field never counts.
            Field lower(w, h, 1.f);
            // This field's range, 1 to 2, lies inside the previous one, 0.25 to 9, so any value
            // surviving from the first reduction would widen the result and fail the comparison.
            lower.at(0, h - 1) = 2.f;
            GlTexture lowerTex = uploadField(lower);
            EXPECT_EQ(Access::reduce(*renderer, lowerTex.get()),
                      std::make_pair(w * h > 1 ? 1.f : 2.f, 2.f));

            // A NaN read back never replaces a stored extreme.
            if (w == 1 && h == 1) {
                // A single NaN pixel leaves no valid number for the reduction to prefer, so both
                // extremes come back as NaN. The stored pair 2 and 5 must then be kept.
                Field n(1, 1, std::numeric_limits<float>::quiet_NaN());
                GlTexture nanTex = uploadField(n);
                const auto found = Access::reduce(*renderer, nanTex.get());
                EXPECT_TRUE(std::isnan(found.first) && std::isnan(found.second));
                EXPECT_TRUE(Access::keepsExtremes({2.f, 5.f}, found));
            }
            TearDown();
        }
    } runner;
    runner.run();
}

// The first two sizes exceed 512 in at least one direction, 1 x 1 is the smallest possible field,
// and 37 x 5 has odd sides that do not halve evenly.
INSTANTIATE_TEST_SUITE_P(Sizes, Reduction,
                         ::testing::Values(QSize(800, 600), QSize(1024, 768), QSize(1, 1),
                                           QSize(37, 5)),
                         [](const ::testing::TestParamInfo<QSize> &p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // size is written as 800x600.
                             return std::to_string(p.param.width()) + "x" +
                                    std::to_string(p.param.height());
                         });
