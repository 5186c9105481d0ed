// Fragment counts of the node and edge drawers, drawn additively with (255, 255, 0, 0)
// into a float target, against a CPU model: a pixel is covered when its centre lies in
// the shape (shapes here keep centres off the edges, or cover them the way GL's tie rules
// do: left/bottom edge in, right/top out); a 1-pixel line covers one pixel per step of its
// major axis. Where a line that ends exactly on a pixel centre puts its end fragments is the
// rasteriser's choice (llvmpipe's differs with the direction), so each end pixel of a line
// may hold 0 or 1; every pixel in between exactly 1.
#include "GlFixture.h"

#include <corvena/GlEdge.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlNode.h>
#include <corvena/GlScene.h>

#include <functional>
#include <optional>
#include <sstream>

namespace cvn::test {
namespace {

class DrawerFixture : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(48, 40); }

    GlGraphInputData *data() const {
        return widget->getScene()->getGlGraphComposite()->getInputData();
    }

    /// Draws the chosen elements through the drawers into a float target filled with a
    /// sentinel-free zero (the sentinel run is DrawsNothingOutsideItsShape).
    FloatImage drawElements(bool nodes, bool edges, const Rgba &clear = {0, 0, 0, 0},
                            bool batched = false) {
        FloatTarget target(width(), height());
        target.bind();
        target.fill(clear);
        {
            AdditiveState state(camera());
            if (edges) {
                std::optional<GlEdge::Batch> batch;
                if (batched)
                    batch.emplace();
                for (edge e : graph->edges())
                    GlEdge(e.id).draw(0.f, data(), camera());
            }
            if (nodes)
                for (node n : graph->nodes())
                    GlNode(n.id).draw(0.f, data(), camera());
        }
        FloatImage img = target.read();
        target.release();
        return img;
    }

public:
    /// Per pixel the lowest and highest count the model allows.
    struct Model {
        std::vector<float> lo, hi;
    };
    Model model() const {
        const std::vector<float> zero(std::size_t(width() * height()), 0.f);
        return {zero, zero};
    }
    void addRect(Model &m, int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                m.lo[std::size_t(y * width() + x)] += 1.f;
                m.hi[std::size_t(y * width() + x)] += 1.f;
            }
    }
    /// An axis-aligned 1-pixel line between two pixel centres.
    void addLine(Model &m, int x0, int y0, int x1, int y1) const {
        const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
        for (int x = x0 + dx, y = y0 + dy; x != x1 || y != y1; x += dx, y += dy)
            addRect(m, x, y, x + 1, y + 1);
        m.hi[std::size_t(y0 * width() + x0)] += 1.f;
        m.hi[std::size_t(y1 * width() + x1)] += 1.f;
    }
    void allowAtLeast(Model &m, int x, int y, float lo) const {
        m.lo[std::size_t(y * width() + x)] = lo;
    }

protected:
    /// Every pixel: red and green equal to the model count, blue and alpha 0.
    void expectCounts(const FloatImage &img, const Model &m, const std::string &name) {
        int bad = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                const Rgba p = img.at(x, y);
                const float lo = m.lo[std::size_t(y * width() + x)];
                const float hi = m.hi[std::size_t(y * width() + x)];
                if (p[0] < lo || p[0] > hi || p[1] != p[0] || p[2] != 0.f || p[3] != 0.f) {
                    if (++bad <= 10)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got (" << p[0] << ", "
                                      << p[1] << ", " << p[2] << ", " << p[3] << "), expected ("
                                      << lo << ".." << hi << ", same, 0, 0)";
                }
            }
        if (bad)
            ADD_FAILURE() << bad << " wrong pixels; picture saved to "
                          << saveImage(img.toImage(2.f), "drawer-" + name);
    }
};

struct DrawCase {
    const char *name;
    bool nodes, edges;
    // Builds the graph and the expected counts.
    std::function<void(DrawerFixture &, DrawerFixture::Model &)> build;
};

void PrintTo(const DrawCase &c, std::ostream *os) {
    *os << c.name;
}

class DrawerCounts : public DrawerFixture, public ::testing::WithParamInterface<DrawCase> {
public:
    using DrawerFixture::addEdge;
    using DrawerFixture::addLine;
    using DrawerFixture::addNodeAt;
    using DrawerFixture::addRect;
    using DrawerFixture::allowAtLeast;
    using DrawerFixture::pixelCentre;
    DoubleProperty *borderWidth() {
        return graph->getProperty<DoubleProperty>(viewprop::BorderWidth);
    }
    ColorProperty *borderColor() {
        return graph->getProperty<ColorProperty>(viewprop::BorderColor);
    }
};

TEST_P(DrawerCounts, AddsExpectedFragments) {
    const DrawCase &c = GetParam();
    Model m = model();
    c.build(*this, m);
    expectCounts(drawElements(c.nodes, c.edges), m, c.name);
}

const DrawCase drawCases[] = {
    {"NodeOnePixel", true, false,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addNodeAt(10, 10, Size(1, 1, 1));
         t.addRect(m, 10, 10, 11, 11);
     }},
    {"NodeSubPixelStillOneFragment", true, false,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addNodeAt(4, 30, Size(0.5f, 0.5f, 1));
         t.addRect(m, 4, 30, 5, 31);
     }},
    {"NodeThreeByThree", true, false,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addNodeAt(20, 20, Size(3, 3, 1));
         t.addRect(m, 19, 19, 22, 22);
     }},
    {"NodeFiveByThree", true, false,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addNodeAt(30, 8, Size(5, 3, 1));
         t.addRect(m, 28, 7, 33, 10);
     }},
    {"NodeEvenSizeTieRule", true, false,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addNodeAt(12, 30, Size(2, 4, 1)); // edges through pixel centres: x 11.5..13.5
         t.addRect(m, 11, 28, 13, 32);
     }},
    {"OverlappingNodesCountTwice", true, false,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addNodeAt(10, 20, Size(3, 3, 1));
         t.addNodeAt(11, 20, Size(3, 3, 1));
         t.addNodeAt(11, 20, Size(1, 1, 1));
         t.addRect(m, 9, 19, 12, 22);
         t.addRect(m, 10, 19, 13, 22);
         t.addRect(m, 11, 20, 12, 21);
     }},
    {"NodeBorderRingAroundSquare", true, false,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         const node n = t.addNodeAt(24, 24, Size(3, 3, 1));
         t.borderWidth()->setNodeValue(n, 1.0);
         t.borderColor()->setNodeValue(n, Color(255, 255, 0, 0));
         t.addRect(m, 22, 22, 27, 27); // square 3x3 and a ring of 1: 5x5, nothing twice
     }},
    {"EdgeHorizontalThin", false, true,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addEdge(t.addNodeAt(5, 20), t.addNodeAt(30, 20), Size(0.2f, 0.2f, 1));
         t.addLine(m, 5, 20, 30, 20);
     }},
    {"EdgeVerticalThinDownwards", false, true,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addEdge(t.addNodeAt(7, 33), t.addNodeAt(7, 3), Size(0.5f, 0.5f, 1));
         t.addLine(m, 7, 33, 7, 3);
     }},
    {"EdgeThinWithBend", false, true,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addEdge(t.addNodeAt(5, 5), t.addNodeAt(20, 25), Size(0.1f, 0.1f, 1),
                   Color(255, 255, 0, 0), {t.pixelCentre(20, 5)});
         t.addLine(m, 5, 5, 20, 5);
         t.addLine(m, 20, 5, 20, 25);
         t.allowAtLeast(m, 20, 5, 1.f); // the bend itself is never skipped
     }},
    {"EdgeRibbonThreeWide", false, true,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         t.addEdge(t.addNodeAt(5, 20, Size(5, 5, 1)), t.addNodeAt(30, 20, Size(5, 5, 1)),
                   Size(3, 3, 1));
         t.addRect(m, 5, 19, 30, 22);
     }},
    {"EdgeWidthCappedByNodeSize", false, true,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         // Size 9 asked, end nodes of 3: the default cap makes it a ribbon of 3.
         t.addEdge(t.addNodeAt(10, 10, Size(3, 3, 1)), t.addNodeAt(10, 30, Size(3, 3, 1)),
                   Size(9, 9, 1));
         t.addRect(m, 9, 10, 12, 30);
     }},
    {"EdgesOverlappingCountTwice", false, true,
     [](DrawerFixture &f, DrawerFixture::Model &m) {
         auto &t = static_cast<DrawerCounts &>(f);
         const node a = t.addNodeAt(2, 15), b = t.addNodeAt(40, 15);
         t.addEdge(a, b);
         t.addEdge(b, a);
         t.addLine(m, 2, 15, 40, 15);
         t.addLine(m, 40, 15, 2, 15);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DrawerCounts, ::testing::ValuesIn(drawCases),
                         [](const auto &tpi) { return std::string(tpi.param.name); });

using Drawers = DrawerFixture;

// A diagonal edge thinner than a pixel: one fragment per column, rows stepping by at most
// one, so the run has no gaps (a sub-pixel ribbon would miss most pixel centres).
TEST_F(Drawers, ThinDiagonalEdgeIsAnUnbrokenRun) {
    for (float zoom : {1.f, 0.5f}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        graph->clear();
        camera()->setZoomFactor(zoom);
        // Width 1.5 world units: a ribbon at zoom 1, under a pixel at zoom 0.5.
        const node a = addNodeAt(3, 3, Size(2, 2, 1)), b = addNodeAt(44, 20, Size(2, 2, 1));
        addEdge(a, b, Size(zoom == 1.f ? 0.3f : 1.5f, zoom == 1.f ? 0.3f : 1.5f, 1));
        const FloatImage img = drawElements(false, true);
        const Coord sa = camera()->worldTo2DScreen(layout->getNodeValue(a));
        const Coord sb = camera()->worldTo2DScreen(layout->getNodeValue(b));
        const int x0 = int(std::floor(sa[0])), x1 = int(std::floor(sb[0]));
        int lastRow = -1, total = 0;
        for (int x = 0; x < width(); ++x) {
            int lit = 0, row = -1;
            for (int y = 0; y < height(); ++y)
                if (img.at(x, y)[0] != 0.f) {
                    ++lit;
                    row = y;
                    EXPECT_EQ(img.at(x, y)[0], 1.f) << "pixel (" << x << ", " << y << ")";
                }
            total += lit;
            if (x >= x0 && x < x1) {
                EXPECT_EQ(lit, 1) << "column " << x;
                if (lastRow >= 0) {
                    EXPECT_LE(std::abs(row - lastRow), 1) << "gap at column " << x;
                }
                lastRow = row;
            } else {
                EXPECT_EQ(lit, 0) << "column " << x << " outside the edge";
            }
        }
        EXPECT_EQ(total, x1 - x0);
    }
}

// The element's colour reaches the target unchanged, alpha 0 included (no alpha test).
TEST_F(Drawers, ColourReachesTargetUnchanged) {
    const Color colours[] = {Color(255, 255, 0, 0), Color(12, 34, 200, 0), Color(1, 2, 3, 4),
                             Color(0, 0, 0, 255)};
    for (const Color &c : colours) {
        std::ostringstream name;
        name << c;
        SCOPED_TRACE(name.str());
        graph->clear();
        const node a = addNodeAt(10, 10, Size(3, 3, 1), c), b = addNodeAt(40, 10);
        addEdge(a, b, Size(0.2f, 0.2f, 1), c);
        const FloatImage img = drawElements(true, true);
        const Rgba want = {c.getR() / 255.f, c.getG() / 255.f, c.getB() / 255.f, c.getA() / 255.f};
        for (auto [x, y] : {std::pair{10, 11}, std::pair{25, 10}}) {
            const Rgba p = img.at(x, y);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(p[k], want[k], 1e-6f)
                    << "pixel (" << x << ", " << y << ") channel " << k;
        }
    }
}

// Nothing outside the shapes is written: a sentinel survives everywhere else.
TEST_F(Drawers, DrawsNothingOutsideItsShape) {
    const node a = addNodeAt(8, 8, Size(3, 3, 1)), b = addNodeAt(30, 30, Size(3, 3, 1));
    addEdge(a, b, Size(0.2f, 0.2f, 1));
    const Rgba sentinel = {-7.f, 3.5f, 42.f, -1.f};
    const FloatImage img = drawElements(true, true, sentinel);
    int untouched = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            untouched += img.at(x, y) == sentinel;
    // 9 + 9 node pixels and 22 line pixels, minus what the line shares with the squares.
    EXPECT_GE(width() * height() - untouched, 9 + 9 + 22 - 4);
    EXPECT_LE(width() * height() - untouched, 9 + 9 + 22);
    EXPECT_EQ(img.at(0, 0), sentinel);
    EXPECT_EQ(img.at(width() - 1, height() - 1), sentinel);
}

// Elements the drawers cannot draw are skipped without touching anything.
TEST_F(Drawers, BatchedEdgesGiveTheSameFragments) {
    // Thin lines and ribbons interleaved, with bends and colours, so runs switch mode.
    const node a = addNodeAt(4, 4, Size(8, 8, 1)), b = addNodeAt(40, 30, Size(8, 8, 1));
    const node c = addNodeAt(6, 34, Size(8, 8, 1)), d = addNodeAt(44, 8, Size(8, 8, 1));
    addEdge(a, b, Size(0.1f, 0.1f, 1), Color(10, 200, 30, 255));
    addEdge(c, d, Size(3, 5, 1), Color(255, 17, 90, 128));
    addEdge(a, d, Size(0.2f, 0.2f, 1), Color(1, 2, 3, 4), {Coord(20, 2, 0), Coord(30, 20, 0)});
    addEdge(b, c, Size(2, 2, 1), Color(99, 0, 255, 255), {Coord(24, 36, 0)});
    const FloatImage direct = drawElements(false, true);
    const FloatImage batched = drawElements(false, true, {0, 0, 0, 0}, true);
    ASSERT_EQ(direct.data.size(), batched.data.size());
    EXPECT_TRUE(direct.data == batched.data);
    float total = 0.f;
    for (float v : direct.data)
        total += v;
    EXPECT_GT(total, 0.f);
}

TEST_F(Drawers, BadElementsDrawNothing) {
    const node a = addNodeAt(8, 8, Size(3, 3, 1));
    const node far = addNodeAt(30, 30);
    layout->setNodeValue(far, Coord(NAN, 0, 0));
    addEdge(a, far, Size(2, 2, 1));
    FloatTarget target(width(), height());
    target.bind();
    target.fill({0, 0, 0, 0});
    {
        AdditiveState state(camera());
        GlNode(far.id).draw(0.f, data(), camera());
        GlNode(9999).draw(0.f, data(), camera());
        GlEdge(9999).draw(0.f, data(), camera());
        GlEdge(graph->edges().front().id).draw(0.f, data(), camera());
        GlNode(a.id).draw(0.f, nullptr, camera());
        GlEdge(0).draw(0.f, nullptr, nullptr);
    }
    const FloatImage img = target.read();
    target.release();
    EXPECT_EQ(img.countNonZero(), 0);
    EXPECT_FALSE(GlNode(9999).getBoundingBox(data()).isValid());
}

} // namespace
} // namespace cvn::test
