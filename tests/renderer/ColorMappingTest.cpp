// The diffuse map and the colour-mapped output against the CPU model.
#include "StageFixture.h"

#include <corvena/GlScene.h>

using namespace cvn;
using namespace cvn::test;
using splatmodel::Field;
using splatmodel::Rgba4;

namespace {

// RGBA8 targets hold k / 255; the GPU rounds where the model does not, so half a level, and
// a neighbouring lookup texel (a field value on a texel boundary, e.g. position 0.5, may
// fall either side in single precision) moves the default scale by at most one level more.
constexpr float texelTol = 2.f / 255.f;

using ColorMapping = StageFixture;

// Checks the button of the wanted mapping and never unchecks one, so it relies on the two buttons
// excluding each other.
void setMapping(GraphSplattingInteractorConfigWidget &panel, bool logMapping) {
    (logMapping ? panel.logMappingRB : panel.linearMappingRB)->setChecked(true);
}

} // namespace

// Hands made-up fields straight to the colour mapping and checks each result twice: one pixel
// against the scale at a position written out in the case, then the whole map against the model.
// Both mid-scale cases start from a ratio of 1/8, which is the cube of the position 0.5: log 2 /
// log 256 for the log mapping and 8 / 64 for the linear one.
TEST_F(ColorMapping, FieldValuesLandAtTheirScalePositions) {
    ASSERT_TRUE(frame());
    const ColorScale &scale = panel->currentColorScale();
    const struct Case {
        const char *name;
        bool logMapping;
        float lo, hi, d, position;
    } cases[] = {
        {"log: 1 of a maximum of 255 sits mid-scale", true, 0.f, 255.f, 1.f, 0.5f},
        {"log: the maximum gets the last colour", true, 1.f, 255.f, 255.f, 1.f},
        {"log: the minimum plays no part", true, 200.f, 255.f, 1.f, 0.5f},
        {"linear, minimum 0: an eighth of the maximum sits mid-scale", false, 0.f, 64.f, 8.f, 0.5f},
        {"linear: the maximum gets the last colour", false, 2.f, 10.f, 10.f, 1.f},
        {"linear: equal extremes give the last colour", false, 3.f, 3.f, 3.f, 1.f},
        {"log: equal extremes give the last colour", true, 3.f, 3.f, 3.f, 1.f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setMapping(*panel, c.logMapping);
        // Column 0 holds no density: it must stay transparent white.
        Field field(w(), h(), c.d);
        for (int y = 0; y < h(); ++y)
            field.at(0, y) = 0.f;
        const GlTexture tex = uploadField(field);
        // The extremes are the case's, not the field's own. The field holds only c.d and 0, yet a
        // density of 1 can be mapped against a maximum of 255 this way.
        Access::generateDiffuseMap(*renderer, tex.get(), {c.lo, c.hi});
        const FloatImage diffuse = readTexture(Access::targets(*renderer).diffuseMapTexture());

        // This check does not go through the model's mapping, so an error shared by the model and
        // the shader would still show. The centre pixel lies outside column 0 and so holds c.d.
        const Rgba4 atPosition = splatmodel::unit(scale.getColorAtPos(c.position));
        const Rgba got = diffuse.at(w() / 2, h() / 2);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], atPosition[k], texelTol)
                << "channel " << k << " of pixel (" << w() / 2 << ", " << h() / 2
                << ") against the scale at " << c.position;
        // Covers the empty column too, and compares alpha as the fourth channel, because
        // transparency is what marks a pixel without density.
        expectImageNear(
            diffuse,
            [&](int x, int y) {
                return splatmodel::mappedColor(scale, field.at(x, y), c.lo, c.hi, c.logMapping);
            },
            texelTol, 4, "diffuse map");
    }
}

// Draws with and without an edge, over a cleared and over a kept view. The diffuse map read back
// from the same frame is blended by the model over what should lie below it, and the result must
// be the view.
TEST_F(ColorMapping, WithoutDensityTheBackgroundOrTheKeptImageShowsThrough) {
    const Color background(10, 20, 30, 255);
    widget->getScene()->setBackgroundColor(background);
    // With the relief off, the view shows the diffuse map's own colours, so no lighting has to be
    // modelled here.
    panel->bumpmapGB->setChecked(false);
    const Rgba4 painted{0.8f, 0.4f, 0.2f, 1.f};
    const struct Case {
        const char *name;
        bool withEdge, keepImage;
    } cases[] = {
        {"no element, cleared view", false, false},
        {"no element, graph image kept", false, true},
        {"one edge, cleared view", true, false},
        {"one edge, graph image kept", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its graph from nothing, or the edge of an earlier case would leave
        // density in a later one.
        graph->clear();
        if (c.withEdge)
            addEdge(addNodeAt(4, 20), addNodeAt(40, 20), Size(1, 1, 1));
        panel->keepGraphImageCB->setChecked(c.keepImage);
        // The paint stands for the graph image; a cleared view must not keep it.
        paintView(painted);
        ASSERT_TRUE(frame());
        const FloatImage diffuse = readTexture(Access::targets(*renderer).diffuseMapTexture());
        const FloatImage shown = viewPixels();
        if (!c.withEdge) {
            // The tolerance is zero because nothing is computed for these pixels: they must keep
            // the cleared value exactly.
            expectImageNear(
                diffuse,
                [](int, int) {
                    return Rgba4{1.f, 1.f, 1.f, 0.f};
                },
                0.f, 4, "diffuse map without density");
        } else {
            // The two bounds make sure that the view has pixels with density and pixels without,
            // so the blend below is tested on both kinds.
            ASSERT_GT(diffuse.countNonZero(3), 0) << "the edge left no density";
            ASSERT_LT(diffuse.countNonZero(3), w() * h()) << "the edge covers the whole view";
        }
        // A kept view must show the paint under the splat, a cleared one the scene's background
        // colour.
        const Rgba4 under = c.keepImage ? painted : unitBackground(background);
        // Where the diffuse map has alpha 0, the expected pixel is the colour below it. The view's
        // own alpha is not compared, hence three channels.
        expectImageNear(
            shown,
            [&](int x, int y) {
                const Rgba d = diffuse.at(x, y);
                return splatmodel::over({d[0], d[1], d[2], d[3]}, under);
            },
            rgba8Tol, 3, "view");
    }
}

// Writes colour sums and densities into the renderer's textures and runs the mapping pass alone on
// them. The alpha of a sum is its fragment count: {1, 0, 1, 2} divided by 2 gives {0.5, 0, 0.5,
// 1}.
TEST_F(ColorMapping, MeanColoursDivideTheSumsByTheCountInAlpha) {
    panel->meanGraphColorsRB->setChecked(true);
    ASSERT_TRUE(frame());
    const struct Case {
        const char *name;
        int x, y;
        Rgba4 sum, mean;
    } cases[] = {
        {"two fragments", 10, 10, {1.f, 0.f, 1.f, 2.f}, {0.5f, 0.f, 0.5f, 1.f}},
        {"one fragment keeps its colour", 20, 10, {0.2f, 0.4f, 0.6f, 1.f}, {0.2f, 0.4f, 0.6f, 1.f}},
        {"three fragments", 30, 10, {3.f, 1.5f, 0.f, 3.f}, {1.f, 0.5f, 0.f, 1.f}},
        {"five fragments", 40, 10, {4.f, 1.f, 2.f, 5.f}, {0.8f, 0.2f, 0.4f, 1.f}},
        {"no fragment stays as cleared", 50, 10, {0.f, 0.f, 0.f, 0.f}, {0.f, 0.f, 0.f, 0.f}},
    };
    // The density of the thin edges plays no part: it disagrees with every count here.
    std::vector<float> density(4 * w() * h(), 3.f), sums(4 * w() * h(), 0.f);
    for (const Case &c : cases) {
        const int i = 4 * (c.y * w() + c.x);
        // Pixels with a count get density 0 and the one without gets 2, so a pass that divided by
        // the density, or skipped pixels by it, would miss the expected means.
        density[i] = density[i + 1] = c.sum[3] == 0.f ? 2.f : 0.f;
        for (int k = 0; k < 4; ++k)
            sums[i + k] = c.sum[k];
    }
    // A sum without a count must not show: the pass discards it.
    for (int y = 30; y < h(); ++y)
        for (int x = 0; x < w(); ++x)
            sums[4 * (y * w() + x)] = 5.f;
    // The writes come after the frame, which would otherwise draw over them, and before the
    // mapping pass that reads them.
    writeTexture(Access::targets(*renderer).densityTexture(), w(), h(), density);
    writeTexture(Access::targets(*renderer).colorSum.get(), w(), h(), sums);
    Access::generateDiffuseMap(*renderer, Access::lastField(*renderer),
                               Access::extremesInUse(*renderer));
    const FloatImage mean = readTexture(Access::targets(*renderer).graphColorTexture());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Rgba got = mean.at(c.x, c.y);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], c.mean[k], rgba8Tol)
                << "channel " << k << " at (" << c.x << ", " << c.y << ")";
    }
    // Checks the pixels outside the cases as well, among them the rows from 30 up whose red sum of
    // 5 has no count.
    expectImageNear(
        mean,
        [&](int x, int y) {
            const int i = 4 * (y * w() + x);
            return splatmodel::meanColor({sums[i], sums[i + 1], sums[i + 2], sums[i + 3]});
        },
        rgba8Tol, 4, "mean colours");
}

// Draws two real edges whose widened ribbons overlap. Rows 20 to 22 lie in both, so their sum is
// {1, 0, 1, 2} and their mean {0.5, 0, 0.5, 1}; the rows beside them keep the colour of one edge.
TEST_F(ColorMapping, MeanColoursAverageTheWidenedEdgesWhereverTheyFall) {
    panel->meanGraphColorsRB->setChecked(true);
    // The ends lie beyond the view, so that every column is covered alike.
    panel->edgeSplattingRestrictionCB->setChecked(false);
    const float width = 0.25f; // one row thin, five rows widened at the default radius
    // The blue edge is half transparent: it still counts once.
    const struct Line {
        int row;
        Color colour;
    } lines[] = {{20, Color(255, 0, 0, 255)}, {22, Color(0, 0, 255, 128)}};
    for (const Line &l : lines)
        addEdge(addNodeAt(-8, l.row), addNodeAt(w() + 8, l.row), Size(width, width, width),
                l.colour);
    ASSERT_TRUE(frame());
    const FloatImage mean = readTexture(Access::targets(*renderer).graphColorTexture());

    // The ribbon's width follows the panel's radius and sigma, so the model widens the edges by
    // the values the frame was drawn with.
    const float ribbon =
        width * splatmodel::wideningFactor(panel->getSplattingRadius(), panel->getSplattingSigma());
    expectImageNear(
        mean,
        [&](int, int y) {
            // Collects the colours of the edges covering row y. The column plays no part, as both
            // edges run past the left and right borders.
            std::vector<Rgba4> covering;
            for (const Line &l : lines)
                if (splatmodel::ribbonCovers(l.row, ribbon, y))
                    covering.push_back(splatmodel::unit(l.colour));
            return splatmodel::meanColor(splatmodel::colorSum(covering));
        },
        rgba8Tol, 4, "mean colours");

    // What the model says of this case, row by row.
    const Rgba4 none{0.f, 0.f, 0.f, 0.f}, red{1.f, 0.f, 0.f, 1.f}, blue{0.f, 0.f, 1.f, 1.f},
        both{0.5f, 0.f, 0.5f, 1.f};
    // These rows are written out by hand so that the model is not the only witness. Rows 17 and 25
    // lie just outside the ribbons and fix their width; blue has alpha 1 although its edge has
    // 128.
    const struct Row {
        int y;
        Rgba4 colour;
    } rows[] = {{17, none}, {18, red},  {19, red},  {20, both}, {21, both},
                {22, both}, {23, blue}, {24, blue}, {25, none}};
    for (const Row &r : rows) {
        const Rgba got = mean.at(w() / 2, r.y);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], r.colour[k], rgba8Tol) << "channel " << k << " of row " << r.y;
    }
}

// Selects node splatting together with a graph colour choice and plants a marker colour in the
// textures of that choice. After another frame the marker must still be there, and the view must
// be explained by the diffuse map alone.
TEST_F(ColorMapping, NodeSplattingWithAGraphColourChoiceUsesTheColourMappedDiffuseMap) {
    panel->nodeSplattingRB->setChecked(true);
    panel->graphColorsRB->setChecked(true);
    addNodeAt(20, 20, Size(6, 6, 6));
    addNodeAt(40, 24, Size(8, 8, 8));
    ASSERT_TRUE(frame());
    // Sentinels in the graph-colour textures: neither may be written nor shown.
    const std::vector<float> sentinel = [&] {
        std::vector<float> s(4 * w() * h());
        // The marker's channels are 51, 153, 255 and 255 of 255, so rounding to 8 bits does not
        // change them.
        for (std::size_t i = 0; i < s.size(); i += 4) {
            s[i] = 0.2f;
            s[i + 1] = 0.6f;
            s[i + 2] = 1.f;
            s[i + 3] = 1.f;
        }
        return s;
    }();
    writeTexture(Access::targets(*renderer).graphColorTexture(), w(), h(), sentinel);
    writeTexture(Access::targets(*renderer).blurredColor.get(), w(), h(), sentinel);
    // This second frame is the one under test: the first came before the markers, so it could not
    // show whether they are overwritten.
    ASSERT_TRUE(frame());
    const Rgba4 sentinelColor{0.2f, 0.6f, 1.f, 1.f};
    expectImageNear(
        readTexture(Access::targets(*renderer).graphColorTexture()),
        [&](int, int) { return sentinelColor; }, rgba8Tol, 4, "graph colour texture");

    const FloatImage diffuse = readTexture(Access::targets(*renderer).diffuseMapTexture());
    const FloatImage normals = readTexture(Access::targets(*renderer).normalMap.get());
    ASSERT_GT(diffuse.countNonZero(3), 0) << "the nodes left no density";
    splatmodel::Lighting light; // the colours are the density's, so is the alpha
    const Rgba4 under = unitBackground(widget->getScene()->getBackgroundColor());
    // Had the marker been used as the surface colour, the view would differ from this relief,
    // which is lit with the diffuse map's colours.
    expectImageNear(
        viewPixels(),
        [&](int x, int y) {
            const Rgba n = normals.at(x, y), d = diffuse.at(x, y);
            return splatmodel::over(
                splatmodel::lit({n[0], n[1], n[2], n[3]}, {d[0], d[1], d[2], d[3]}, light), under);
        },
        rgba8Tol, 3, "relief over the colour-mapped diffuse map");
}

// Recomputes the whole picture on the CPU from the density that the renderer itself drew, so only
// the steps after the density are compared, not the drawing of the edges.
TEST_F(DefaultGraph, ColourMappedPictureMatchesTheModelOfItsOwnDensity) {
    loadDefaultGraph();
    panel->bumpmapGB->setChecked(false);
    ASSERT_TRUE(frame());
    const QImage picture = readFramebufferBytes(0, 0, w(), h());
    const FloatImage shown = viewPixels();
    const std::string path = save(picture, "splat-default-colormapped");

    // Density read-back -> model blur -> model extremes -> mapping -> lookup -> blend.
    const Field field = splatmodel::blur(redOf(Access::densityImage(*renderer)),
                                         panel->getSplattingRadius(), panel->getSplattingSigma());
    const auto [lo, hi] = splatmodel::extremes(field);
    ASSERT_GT(hi, 0.f) << "the default graph left no density";
    const ColorScale &scale = panel->currentColorScale();
    const Rgba4 under = unitBackground(widget->getScene()->getBackgroundColor());
    // Copying the view gives the model image its size and its alpha; the loop then replaces the
    // three colour channels.
    FloatImage model = shown;
    for (int y = 0; y < h(); ++y)
        for (int x = 0; x < w(); ++x) {
            const Rgba4 c = splatmodel::over(
                splatmodel::mappedColor(scale, field.at(x, y), lo, hi, true), under);
            for (int k = 0; k < 3; ++k)
                model.data[std::size_t(4 * (y * w() + x) + k)] = c[k];
        }

    // The GPU blur sums in another order, so a value near a lookup-texel boundary may take
    // the neighbouring texel: allow 1 % of the pixels a few levels off, none far off.
    int few = 0, far = 0;
    for (int y = 0; y < h(); ++y)
        for (int x = 0; x < w(); ++x)
            for (int k = 0; k < 3; ++k) {
                const float d = std::fabs(shown.at(x, y)[k] - model.at(x, y)[k]);
                // Leaving the channel loop here and below counts a pixel once at most. Only the
                // first five of these pixels are printed, which keeps a badly failing run
                // readable.
                if (d > 4.f / 255.f) {
                    if (++far <= 5)
                        ADD_FAILURE()
                            << "pixel (" << x << ", " << y << ") channel " << k << ": got "
                            << shown.at(x, y)[k] << ", model " << model.at(x, y)[k];
                    break;
                }
                if (d > rgba8Tol) {
                    ++few;
                    break;
                }
            }
    EXPECT_LE(few, w() * h() / 100) << "pixels a level or two off";
    // The model's picture is saved only on failure, to be held beside the rendered one.
    if (far > 0 || few > w() * h() / 100)
        ADD_FAILURE() << "see " << path << " and " << save(model.toImage(), "splat-default-model");
    EXPECT_EQ(far, 0);
    expectAPicture(picture, path);
}
