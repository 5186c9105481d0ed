// The reading aids: weighted counts, the equalised mapping, contour lines and the raw field,
// against the CPU model.
#include "StageFixture.h"

#include <QPainter>

#include "ColorBar.h"
#include "FrameSettings.h"
#include "SplattingExtrasWidget.h"
#include "WarningCapture.h"

#include <corvena/OpenGlConfigManager.h>
#include <corvena/io/Generators.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QtEndian>

#include <cstring>

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

using namespace cvn;
using namespace cvn::test;
using splatmodel::Field;
using splatmodel::Rgba4;

namespace {

/// A renderer bound to the panel and to the extras widget.
class Reading : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        if (HasFatalFailure())
            return;
        extras = std::make_unique<SplattingExtrasWidget>();
        bindRenderer();
    }
    void TearDown() override {
        StageFixture::TearDown();
        extras.reset();
    }
    void bindRenderer() {
        widget->makeCurrent();
        renderer = std::make_unique<GraphSplattingInteractorComponent>(panel.get(), extras.get());
        renderer->setView(view.get());
        Access::allowDrawing(*renderer);
        widget->makeCurrent();
    }
    /// Chooses a weight as a user would: the renderer offers the graph's properties first.
    void chooseWeight(const QString &name) {
        ASSERT_TRUE(frame());
        auto *box = extras->findChild<QComboBox *>("weightPropertyCB");
        const int index = box->findText(name);
        ASSERT_GE(index, 0) << "not offered: " << name.toStdString();
        box->setCurrentIndex(index);
    }
    Field density() { return redOf(Access::densityImage(*renderer)); }

    std::unique_ptr<SplattingExtrasWidget> extras;
};

// An edge (or node) of weight 3 is three parallel edges (overlapping nodes) in the count,
// on every path the density takes: lines, ribbons, nodes, and the viewport test.
TEST_F(Reading, AWeightOfThreeCountsLikeThreeParallelElements) {
    const struct Case {
        const char *name;
        bool nodes;
        Size size;
        bool restriction;
    } cases[] = {
        {"thin edges as lines", false, Size(0.1f, 0.1f, 1), false},
        {"wide edges as ribbons", false, Size(4, 4, 1), false},
        {"with the viewport restriction", false, Size(0.1f, 0.1f, 1), true},
        {"nodes", true, Size(6, 6, 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel->edgeSplattingRestrictionCB->setChecked(c.restriction);
        (c.nodes ? panel->nodeSplattingRB : panel->edgeSplattingRB)->setChecked(true);
        // Three parallel edges (or three nodes on one spot), unweighted.
        graph->clear();
        {
            const node a = addNodeAt(10, 20, Size(6, 6, 1));
            const node b = addNodeAt(50, 30, Size(6, 6, 1));
            if (c.nodes) {
                addNodeAt(10, 20, Size(6, 6, 1));
                addNodeAt(10, 20, Size(6, 6, 1));
            } else {
                for (int i = 0; i < 3; ++i)
                    addEdge(a, b, c.size);
            }
        }
        extras->setWeightChoices({});
        renderer->configurationModified();
        ASSERT_TRUE(frame());
        const Field three = density();
        // One edge (one node at that spot) of weight 3, the other node of weight 1.
        graph->clear();
        auto *w = graph->getProperty<DoubleProperty>("w");
        w->setAllNodeValue(1.0);
        w->setAllEdgeValue(3.0);
        const node a = addNodeAt(10, 20, Size(6, 6, 1));
        addNodeAt(50, 30, Size(6, 6, 1));
        w->setNodeValue(a, 3.0);
        if (!c.nodes)
            addEdge(a, node(a.id + 1), c.size);
        chooseWeight("w");
        ASSERT_TRUE(frame());
        const Field weighted = density();
        EXPECT_GT(weighted.total(), 0.0);
        int off = 0;
        for (std::size_t i = 0; i < three.v.size(); ++i)
            off += three.v[i] != weighted.v[i];
        EXPECT_EQ(off, 0) << "texels that differ from the three copies";

        // A new weight value is a new count: the frame is not reused.
        w->setAllEdgeValue(1.0);
        w->setNodeValue(a, 1.0);
        ASSERT_TRUE(frame());
        if (!c.nodes)
            EXPECT_NEAR(density().total(), three.total() / 3.0, three.total() * 1e-5);
        else
            EXPECT_LT(density().total(), weighted.total());
        graph->delProperty("w");
    }
}

// Negative, NaN, infinite and too large weights count as 0, with one warning naming how many
// of each kind.
TEST_F(Reading, WeightsThatCannotCountAreLeftOutWithOneWarning) {
    auto *w = graph->getProperty<DoubleProperty>("w");
    const double values[] = {2.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e308};
    for (int i = 0; i < 5; ++i) {
        const node a = addNodeAt(4, 6 + 10 * i), b = addNodeAt(60, 6 + 10 * i);
        w->setEdgeValue(addEdge(a, b), values[i]);
    }
    WarningCapture warnings;
    chooseWeight("w");
    ASSERT_TRUE(frame());
    const Field d = density();
    EXPECT_FLOAT_EQ(d.at(30, 6), 2.f);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(d.at(30, 6 + 10 * i), 0.f) << "edge of weight " << values[i];
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    ASSERT_EQ(warnings.messages().size(), 1u);
    const std::string &message = warnings.messages()[0];
    for (const char *part : {"4 of 5 edges", "\"w\"", "1 negative", "1 NaN", "1 infinite",
                             "1 above the largest single-precision value"})
        EXPECT_NE(message.find(part), std::string::npos) << part << " in: " << message;
}

// The model of the equalised mapping: each non-zero value's mid-rank among the values in
// its bin of log(v + 1) / log(max + 1), through the nearest lookup texel.
std::vector<float> modelTable(const Field &f, float max) {
    const int bins = splatscale::equalisationBins;
    std::vector<double> count(bins, 0.0);
    double n = 0;
    for (float v : f.v)
        if (v > 0.f) {
            const double t =
                std::clamp(std::log(double(v) + 1) / std::log(double(max) + 1), 0.0, 1.0);
            count[std::min(bins - 1, int(t * bins))] += 1;
            n += 1;
        }
    std::vector<float> table(bins);
    double below = 0;
    for (int b = 0; b < bins; ++b) {
        table[b] = float((below + count[b] / 2) / n);
        below += count[b];
    }
    return table;
}

// A skewed field (most pixels low, a few high, a column of zeros) is mapped as the model
// says, and each quarter of the scale covers about a quarter of the pixels.
TEST_F(Reading, EqualisedMappingMatchesTheModelAndSpreadsThePixels) {
    extras->findChild<QCheckBox *>("equalisedMappingCB")->setChecked(true);
    ASSERT_TRUE(frame());
    Field field(w(), h());
    float max = 0.f;
    for (int y = 0; y < h(); ++y)
        for (int x = 1; x < w(); ++x) {
            field.at(x, y) = 0.05f + std::pow(float(x * h() + y) / float(w() * h()), 6.f) * 40.f;
            max = std::max(max, field.at(x, y));
        }
    const GlTexture tex = uploadField(field);
    Access::updateEqualisation(*renderer, tex.get(), {0.f, max});
    Access::generateDiffuseMap(*renderer, tex.get(), {0.f, max});
    const FloatImage diffuse = readTexture(Access::targets(*renderer).diffuseMapTexture());
    const std::vector<float> table = modelTable(field, max);
    const ColorScale &scale = panel->currentColorScale();
    const auto position = [&](float v) {
        const double t = std::clamp(std::log(double(v) + 1) / std::log(double(max) + 1), 0.0, 1.0);
        return table[std::min(int(table.size()) - 1, int(t * table.size()))];
    };
    expectImageNear(
        diffuse,
        [&](int x, int y) {
            const float v = field.at(x, y);
            return v == 0.f ? Rgba4{1.f, 1.f, 1.f, 0.f}
                            : splatmodel::unit(splatmodel::lookup(scale, position(v)));
        },
        2.f / 255.f, 4, "equalised");
    // Linear or log would put nearly all of these pixels in the lowest quarter.
    int quarters[4] = {0, 0, 0, 0};
    int n = 0;
    for (float v : field.v)
        if (v > 0.f) {
            ++quarters[std::min(3, int(position(v) * 4))];
            ++n;
        }
    for (int q : quarters)
        EXPECT_NEAR(double(q) / n, 0.25, 0.02);
}

// The generated graph of eight clusters and 10^5 edges, the picture in docs/reading-aids.md
// (corvena-generate --nodes 20000 --edges 100000 --clusters 8, 800 x 480). Each cluster's area is
// the disc of twice its nodes' spread around their mean; a level is a sixteenth of the scale (a
// quarter of the way between two of its five colours) read back from the picture, counted when it
// covers 2 % of the area or more (a band, not stray pixels). A cluster stands apart with 6 levels
// or more and a centre (within half the spread) 1.5 levels above its rim (the outer eighth) on
// average. Log saturates every area (3 to 5 levels), equalised gives 6 to 10 (and so does the
// automatic equalisation at the defaults); the same at views
// from 512 x 384 to 960 x 540. Clusters 0, 1 and 4 overlap in the layout (centres 83 to 167 apart,
// spreads 58 to 73) into one hill; their levels are its slopes.
class ClusteredGraph : public Reading {
protected:
    QSize viewSize() const override { return QSize(800, 480); }
};

TEST_F(ClusteredGraph, EqualisedMappingTellsEightClustersOf100000EdgesApart) {
    ClusteredGraphParams params;
    params.nodes = 20000;
    params.edges = 100000;
    params.clusters = 8;
    panel->bumpmapGB->setChecked(false);
    std::unique_ptr<Graph> g = makeClusteredGraph(params);
    view->setGraph(g.get());
    bindRenderer();
    graph = std::move(g);
    const auto *cluster = graph->findProperty<DoubleProperty>("cluster");
    ASSERT_NE(cluster, nullptr);
    const LayoutProperty *positions = graph->findProperty<LayoutProperty>(viewprop::Layout);
    Camera &camera = *widget->getScene()->getLayer("Main")->getCamera();

    struct Area {
        double x = 0, y = 0, spread = 0;
        std::vector<std::pair<double, double>> points;
    };
    std::vector<Area> areas(params.clusters);
    ASSERT_TRUE(frame()); // the camera is set up by the first frame
    for (node n : graph->nodes()) {
        const Coord p = camera.worldTo2DScreen(positions->getNodeValue(n));
        areas[std::size_t(cluster->getNodeValue(n))].points.push_back({p[0], p[1]});
    }
    for (Area &a : areas) {
        ASSERT_FALSE(a.points.empty());
        for (const auto &[x, y] : a.points) {
            a.x += x / a.points.size();
            a.y += y / a.points.size();
        }
        double squares = 0;
        for (const auto &[x, y] : a.points)
            squares += (x - a.x) * (x - a.x) + (y - a.y) * (y - a.y);
        a.spread = std::sqrt(squares / (2.0 * a.points.size())); // per axis
    }

    // The sixteenth of the scale of each colour of the picture: its nearest texel's, or -1
    // for colours off the scale (the background).
    const ColorScale &colours = panel->currentColorScale();
    std::vector<Color> texels(1024);
    for (int t = 0; t < 1024; ++t)
        texels[std::size_t(t)] = splatmodel::lookup(colours, (t + 0.5f) / 1024.f);
    std::unordered_map<std::uint32_t, int> known;
    const auto sixteenth = [&](const Rgba &c) {
        int rgb[3];
        std::uint32_t key = 0;
        for (int k = 0; k < 3; ++k) {
            rgb[k] = int(std::lround(c[k] * 255.f));
            key = key << 8 | std::uint32_t(rgb[k]);
        }
        if (const auto it = known.find(key); it != known.end())
            return it->second;
        int best = -1, bestDistance = 3 * 3 * 3 + 1; // up to 3 of 255 on each channel
        for (int t = 0; t < 1024; ++t) {
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d += (rgb[k] - texels[std::size_t(t)][k]) * (rgb[k] - texels[std::size_t(t)][k]);
            if (d < bestDistance) {
                best = t;
                bestDistance = d;
            }
        }
        return known[key] = best < 0 ? -1 : best * 16 / 1024;
    };
    struct Levels {
        int levels = 0;
        double centre = 0, rim = 0;
        bool apart() const { return levels >= 6 && centre - rim >= 1.5; }
    };
    const auto read = [&](const std::string &name) {
        const FloatImage picture = viewPixels();
        save(picture.toImage(), name);
        std::vector<Levels> out;
        for (const Area &a : areas) {
            std::vector<int> count(16, 0);
            int pixels = 0, centres = 0, rims = 0;
            Levels r;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const double d = std::hypot(x + 0.5 - a.x, y + 0.5 - a.y) / a.spread;
                    if (d > 2.0)
                        continue;
                    const int level = sixteenth(picture.at(x, y));
                    if (level < 0)
                        continue;
                    ++count[std::size_t(level)];
                    ++pixels;
                    if (d <= 0.5) {
                        r.centre += level;
                        ++centres;
                    } else if (d >= 1.75) {
                        r.rim += level;
                        ++rims;
                    }
                }
            EXPECT_GT(pixels, 0);
            for (int c : count)
                r.levels += c > 0 && c >= 0.02 * pixels;
            r.centre /= std::max(1, centres);
            r.rim /= std::max(1, rims);
            out.push_back(r);
        }
        return out;
    };
    QCheckBox *autoEqualise = extras->findChild<QCheckBox *>("autoEqualiseCB");
    QCheckBox *equalise = extras->findChild<QCheckBox *>("equalisedMappingCB");
    autoEqualise->setChecked(false);
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    const std::vector<Levels> log = read("clusters-100000-log");
    equalise->setChecked(true);
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    const QImage equalisedPicture = readFramebufferBytes(0, 0, w(), h());
    const std::vector<Levels> equalised = read("clusters-100000-equalised");
    // At the defaults the log picture of one colour is equalised of its own accord, and the
    // colour bar says so.
    equalise->setChecked(false);
    autoEqualise->setChecked(true);
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    EXPECT_EQ(readFramebufferBytes(0, 0, w(), h()), equalisedPicture);
    EXPECT_EQ(Access::scale(*renderer).mapping, splatscale::Mapping::Equalised);
    EXPECT_TRUE(Access::scale(*renderer).automatic);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        SCOPED_TRACE("cluster " + std::to_string(i));
        EXPECT_TRUE(equalised[i].apart()) << equalised[i].levels << " levels, centre "
                                          << equalised[i].centre << " rim " << equalised[i].rim;
        EXPECT_FALSE(log[i].apart()) << log[i].levels << " levels under log";
        EXPECT_GT(equalised[i].levels, log[i].levels);
    }
    std::printf("levels per cluster (centre - rim), log / equalised:");
    for (std::size_t i = 0; i < areas.size(); ++i)
        std::printf(" %d (%.1f) / %d (%.1f)", log[i].levels, log[i].centre - log[i].rim,
                    equalised[i].levels, equalised[i].centre - equalised[i].rim);
    std::printf("\n");
}

// A Gaussian blob gives closed rings at the radii where the scale position crosses each
// level, within a pixel.
class Contours : public Reading {
protected:
    QSize viewSize() const override { return QSize(96, 96); }
};

TEST_F(Contours, AGaussianBlobGivesClosedRingsAtTheExpectedRadii) {
    panel->linearMappingRB->setChecked(true);
    extras->findChild<QGroupBox *>("contoursGB")->setChecked(true);
    extras->setContourColor(Color(255, 255, 255, 255));
    const int levels = extras->contourLevels();
    ASSERT_TRUE(frame());
    const double sigma = 12, peak = 10;
    Field field(w(), h());
    for (int y = 0; y < h(); ++y)
        for (int x = 0; x < w(); ++x)
            field.at(x, y) = float(peak * std::exp(-(std::pow(x - 48, 2) + std::pow(y - 48, 2)) /
                                                   (2 * sigma * sigma)));
    const GlTexture tex = uploadField(field);
    paintView({0.f, 0.f, 0.f, 1.f});
    Access::drawContours(*renderer, tex.get(), {0.f, float(peak)});
    const FloatImage got = viewPixels();

    // Linear from 0, position p = cbrt(v / peak): the level k / (levels + 1) lies where
    // r^2 = -6 sigma^2 ln p.
    std::vector<double> radii;
    for (int k = 1; k <= levels; ++k)
        radii.push_back(sigma * std::sqrt(-6.0 * std::log(double(k) / (levels + 1))));
    constexpr int sectors = 24;
    std::vector<std::vector<int>> hits(radii.size(), std::vector<int>(sectors, 0));
    int stray = 0;
    for (int y = 0; y < h(); ++y)
        for (int x = 0; x < w(); ++x) {
            if (got.at(x, y)[0] < 0.5f)
                continue;
            const double r = std::hypot(x - 48, y - 48);
            std::size_t nearest = 0;
            for (std::size_t k = 1; k < radii.size(); ++k)
                if (std::abs(r - radii[k]) < std::abs(r - radii[nearest]))
                    nearest = k;
            if (std::abs(r - radii[nearest]) > 1.0) {
                ++stray;
                continue;
            }
            const double angle = std::atan2(y - 48, x - 48) + M_PI;
            ++hits[nearest][std::min(sectors - 1, int(angle / (2 * M_PI) * sectors))];
        }
    EXPECT_EQ(stray, 0) << "line pixels more than a pixel off every expected ring";
    for (std::size_t k = 0; k < radii.size(); ++k) {
        if (radii[k] + 1 > 47)
            continue; // a ring that leaves the view
        SCOPED_TRACE(radii[k]);
        for (int s = 0; s < sectors; ++s)
            EXPECT_GT(hits[k][s], 0) << "ring open in sector " << s;
    }
}

// The arrays handed out for analysis are the GPU's textures, rows from the top, and their
// extremes are the data's.
// A picture whose colours spread over the scale keeps the mapping chosen: the automatic
// equalisation (on by default) takes only pictures the mapping would show in one colour.
TEST_F(Reading, AutomaticEqualisationLeavesAPictureThatSpreadsOverTheScale) {
    panel->bumpmapGB->setChecked(false);
    for (int i = 0; i < 6; ++i)
        addEdge(addNodeAt(4, 4 + 7 * i), addNodeAt(60, 44 - 6 * i));
    ASSERT_TRUE(extras->autoEqualise());
    ASSERT_TRUE(frame());
    const QImage automatic = readFramebufferBytes(0, 0, w(), h());
    EXPECT_EQ(Access::scale(*renderer).mapping, splatscale::Mapping::Logarithmic);
    EXPECT_FALSE(Access::scale(*renderer).automatic);
    extras->findChild<QCheckBox *>("autoEqualiseCB")->setChecked(false);
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    EXPECT_EQ(readFramebufferBytes(0, 0, w(), h()), automatic);
}

// A picture of the view at another size that keeps the view's look reads as the view: its
// colour bar shows the view's values, although its finer pixels find higher peaks; a plain
// enlargement keeps its own. Over the graph's own colours the density's bar is not drawn.
TEST_F(Reading, AScaledPictureOfTheViewShowsTheViewsValues) {
    for (int i = 0; i < 8; ++i)
        addEdge(addNodeAt(4 + 3 * i, 4), addNodeAt(60 - 5 * i, 44));
    // The interactor as the viewer installs it, with its own panel and renderer.
    GraphSplattingInteractor interactor(nullptr);
    interactor.construct();
    auto *own = dynamic_cast<GraphSplattingInteractorComponent *>(interactor.components().back());
    auto *ownPanel =
        static_cast<GraphSplattingInteractorConfigWidget *>(interactor.configurationWidget());
    ASSERT_NE(own, nullptr);
    ownPanel->bumpmapGB->setChecked(false);
    interactor.setView(view.get());
    Access::allowDrawing(*own);
    widget->installInteractor(&interactor);
    widget->makeCurrent();
    auto top = [&] { return Access::scale(*own).high(); };
    ASSERT_FALSE(widget->renderImage(QSize(w(), h()), true).isNull());
    const double onView = top();
    ASSERT_FALSE(widget->renderImage(QSize(4 * w(), 4 * h()), false).isNull());
    const double plain = top();
    ASSERT_NE(plain, onView) << "finer pixels find other extremes";
    ASSERT_FALSE(widget->renderImage(QSize(4 * w(), 4 * h()), true).isNull());
    EXPECT_EQ(top(), onView);

    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    EXPECT_FALSE(own->paintOverlay(painter, canvas.size(), widget).isEmpty());
    ownPanel->bumpmapGB->setChecked(true);
    ownPanel->graphColorsRB->setChecked(true);
    own->configurationModified();
    ASSERT_FALSE(widget->renderImage(QSize(w(), h()), true).isNull());
    EXPECT_TRUE(own->paintOverlay(painter, canvas.size(), widget).isEmpty())
        << "no density bar over the graph's colours";
    widget->installInteractor(nullptr);
}

TEST_F(Reading, FieldArraysAreTheTexturesWithRowZeroAtTheTop) {
    const node a = addNodeAt(5, 40), b = addNodeAt(60, 40);
    addEdge(a, b, Size(0.1f, 0.1f, 1));
    addEdge(a, addNodeAt(5, 3), Size(0.1f, 0.1f, 1));
    EXPECT_TRUE(renderer->fieldArray("field").contains("error")) << "nothing drawn yet";
    ASSERT_TRUE(frame());
    for (const char *which : {"density", "field"}) {
        SCOPED_TRACE(which);
        const QVariantMap array = renderer->fieldArray(which);
        ASSERT_FALSE(array.contains("error")) << array["error"].toString().toStdString();
        ASSERT_EQ(array["width"].toInt(), w());
        ASSERT_EQ(array["height"].toInt(), h());
        const QByteArray data = array["data"].toByteArray();
        ASSERT_EQ(data.size(), w() * h() * 4);
        const Field gpu = redOf(std::string(which) == "density" ? Access::densityImage(*renderer)
                                                                : Access::fieldImage(*renderer));
        int off = 0;
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (int row = 0; row < h(); ++row)
            for (int x = 0; x < w(); ++x) {
                const quint32 bits =
                    qFromLittleEndian<quint32>(data.constData() + 4 * (row * w() + x));
                float v;
                std::memcpy(&v, &bits, sizeof v);
                off += v != gpu.at(x, h() - 1 - row);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        EXPECT_EQ(off, 0);
        EXPECT_EQ(array["min"].toDouble(), lo);
        EXPECT_EQ(array["max"].toDouble(), hi);
        EXPECT_GT(hi, 0.f);
    }
    EXPECT_TRUE(renderer->fieldArray("heights").contains("error"));
}

// One value under the pointer is the field's texel there (row 0 at the top, as the widget
// counts pixels), in the colour bar's unit; none outside the view or before a frame.
TEST_F(Reading, TheValueAtAPixelIsTheFieldsTexelThere) {
    const node a = addNodeAt(5, 40), b = addNodeAt(60, 40);
    addEdge(a, b, Size(0.1f, 0.1f, 1));
    addEdge(a, addNodeAt(5, 3), Size(0.1f, 0.1f, 1));
    EXPECT_FALSE(renderer->fieldValueAt(QPointF(5, 5)).isValid()) << "nothing drawn yet";
    EXPECT_TRUE(renderer->fieldUnit().isEmpty());
    ASSERT_TRUE(frame());
    const Field field = redOf(Access::fieldImage(*renderer));
    int checked = 0, lit = 0;
    for (int y = 0; y < h(); y += 3)
        for (int x = 0; x < w(); x += 4) {
            const QVariant v = renderer->fieldValueAt(QPointF(x + 0.5, y + 0.5));
            ASSERT_TRUE(v.isValid()) << x << "," << y;
            EXPECT_EQ(float(v.toDouble()), field.at(x, h() - 1 - y)) << x << "," << y;
            ++checked;
            lit += v.toDouble() > 0;
        }
    EXPECT_GT(checked, 100);
    EXPECT_GT(lit, 10);
    for (const QPointF outside :
         {QPointF(-1, 3), QPointF(3, -0.5), QPointF(w(), 3), QPointF(3, h() + 2)})
        EXPECT_FALSE(renderer->fieldValueAt(outside).isValid());
    EXPECT_EQ(renderer->fieldUnit(), "edges per pixel, smoothed");

    panel->diffuseSplattingGB->setChecked(false);
    panel->nodeSplattingRB->setChecked(true);
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    EXPECT_EQ(renderer->fieldUnit(), "nodes per pixel");
    EXPECT_EQ(float(renderer->fieldValueAt(QPointF(5.5, h() - 1 - 40 + 0.5)).toDouble()),
              redOf(Access::densityImage(*renderer)).at(5, 40))
        << "the counts, unsmoothed";

    auto *score = graph->getProperty<DoubleProperty>("score");
    score->setAllNodeValue(2.0);
    chooseWeight("score");
    renderer->configurationModified();
    ASSERT_TRUE(frame());
    EXPECT_EQ(renderer->fieldUnit(), "score per pixel (nodes)");
}

// A radius above what the GPU draws: the box shows the largest in use and why, once the
// frame's queued change has run; back within the limit it gets its own tooltip again. On a
// display of scale 2 the blur doubles the box's radius, so the largest the box shows is
// half the GPU's limit; a picture at another size (an export) leaves the box alone.
TEST_F(Reading, TheRadiusBoxShowsTheLargestRadiusInUse) {
    addEdge(addNodeAt(5, 40), addNodeAt(60, 40), Size(0.1f, 0.1f, 1));
    QSpinBox *box = panel->diffuseRadiusSP;
    box->setToolTip("the panel's own tooltip"); // setPanelToolTips gives one in the plug-in
    const QString own = box->toolTip();
    OpenGlConfigManager::getInst().setMaxTextureSizeOverride(1000);
    WarningCapture warnings;
    box->setValue(2000);
    ASSERT_TRUE(frame());
    QCoreApplication::processEvents();
    EXPECT_EQ(box->value(), 1000);
    EXPECT_TRUE(box->toolTip().contains("the largest used is 1000")) << qPrintable(box->toolTip());
    box->setValue(7);
    ASSERT_TRUE(frame());
    EXPECT_EQ(box->toolTip(), own);
    // A change before the queued call runs (Restore defaults clicked while the frame drew)
    // stays: the box is set only while it still shows the radius the frame clamped.
    box->setValue(3000);
    ASSERT_TRUE(frame());
    {
        const QSignalBlocker restore(box); // as a host restores the defaults
        box->setValue(5);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(box->value(), 5);
    OpenGlConfigManager::getInst().setMaxTextureSizeOverride(0);

    bool warned = true;
    box->setValue(800);
    EXPECT_EQ(radiusInUse(*panel, 1000, warned, 2.f, true), 500) << "the blur's is 1000";
    QCoreApplication::processEvents();
    EXPECT_EQ(box->value(), 500);
    EXPECT_TRUE(box->toolTip().contains("500 at this display's scale"));
    box->setValue(800);
    EXPECT_EQ(radiusInUse(*panel, 1000, warned, 3.f, false), 800) << "an export's own";
    QCoreApplication::processEvents();
    EXPECT_EQ(box->value(), 800);
}

} // namespace
