// The node nearest to a point: the grid's answers against a scan of every node, the grid
// made once per layout, queries on 10^6 nodes, and the window pixel through the camera.
#include "GlFixture.h"

#include <corvena/GlGraphComposite.h>
#include <corvena/GlScene.h>
#include <corvena/NodeLocator.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

namespace cvn::test {
namespace {

/// The nearest centre within radius or under the node, by a scan of every node.
float scanDistance(const Graph &g, const LayoutProperty &layout, const SizeProperty *sizes, float x,
                   float y, float radius) {
    float best = std::numeric_limits<float>::infinity();
    for (node n : g.nodes()) {
        const Coord &p = layout.getNodeValue(n);
        const float d = std::hypot(p.getX() - x, p.getY() - y);
        const float half =
            sizes ? std::max(sizes->getNodeValue(n).getW(), sizes->getNodeValue(n).getH()) / 2
                  : 0.f;
        if ((d <= radius || d <= half) && d < best)
            best = d;
    }
    return best;
}

struct Scattered {
    Graph g;
    LayoutProperty *layout = g.getProperty<LayoutProperty>("layout");
    SizeProperty *sizes = g.getProperty<SizeProperty>("size");
    explicit Scattered(unsigned n, unsigned seed = 7) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> where(-500.f, 500.f), side(0.1f, 3.f);
        const node first = g.addNodes(n);
        for (unsigned i = 0; i < n; ++i) {
            const node v(first.id + i);
            // Clusters and empty room, as laid-out graphs have.
            const float squeeze = i % 3 == 0 ? 0.05f : 1.f;
            layout->setNodeValue(
                v, Coord(where(random) * squeeze + 200.f * (i % 2), where(random) * squeeze));
            const float s = i % 1000 == 0 ? 60.f : side(random); // a few large ones
            sizes->setNodeValue(v, Size(s, s, 1));
        }
    }
};

} // namespace

// Random points, near and far, with and without sizes: the same distance as the scan.
TEST(NodeLocator, FindsWhatAScanOfEveryNodeFinds) {
    Scattered s(20000);
    NodeLocator points, shapes; // one grid each: a grid is made for one size property
    std::mt19937 random(11);
    std::uniform_real_distribution<float> where(-700.f, 900.f), reach(0.f, 12.f);
    int found = 0;
    for (int i = 0; i < 1500; ++i) {
        const float x = where(random), y = where(random) * 0.8f, r = reach(random);
        for (const SizeProperty *sizes : {static_cast<const SizeProperty *>(nullptr),
                                          static_cast<const SizeProperty *>(s.sizes)}) {
            NodeLocator &locator = sizes ? shapes : points;
            const node n = locator.nearest(s.g, *s.layout, sizes, x, y, r);
            const float expected = scanDistance(s.g, *s.layout, sizes, x, y, r);
            if (!std::isfinite(expected)) {
                EXPECT_FALSE(n.isValid()) << x << "," << y << " r " << r;
                continue;
            }
            ASSERT_TRUE(n.isValid()) << x << "," << y << " r " << r;
            const Coord &p = s.layout->getNodeValue(n);
            EXPECT_FLOAT_EQ(std::hypot(p.getX() - x, p.getY() - y), expected);
            ++found;
        }
    }
    EXPECT_GT(found, 300);
    EXPECT_EQ(points.builds(), 1u);
    EXPECT_EQ(shapes.builds(), 1u);
}

// The grid is made again only when the layout, the sizes or the structure changed.
TEST(NodeLocator, TheGridIsMadeOncePerLayoutVersion) {
    Scattered s(1000);
    NodeLocator locator;
    for (int i = 0; i < 50; ++i)
        locator.nearest(s.g, *s.layout, s.sizes, float(i), 0.f, 5.f);
    EXPECT_EQ(locator.builds(), 1u);
    const node moved = s.g.nodes()[10];
    s.layout->setNodeValue(moved, Coord(5000.f, 5000.f));
    EXPECT_EQ(locator.nearest(s.g, *s.layout, s.sizes, 5000.5f, 5000.f, 2.f), moved);
    EXPECT_EQ(locator.builds(), 2u);
    const node added = s.g.addNode();
    s.layout->setNodeValue(added, Coord(-4000.f, 0.f));
    locator.nearest(s.g, *s.layout, s.sizes, 0.f, 0.f, 1.f);
    EXPECT_EQ(locator.builds(), 3u) << "a new layout version";
    s.g.delNode(added);
    EXPECT_FALSE(locator.nearest(s.g, *s.layout, s.sizes, -4000.f, 0.f, 1.f).isValid());
    EXPECT_EQ(locator.builds(), 4u) << "a new structure";
}

// On 10^6 nodes a query looks at a few cells: thousands of queries cost less than a few
// scans of every node.
TEST(NodeLocator, QueriesOnAMillionNodesCostAFewCells) {
    Scattered s(1000000);
    NodeLocator locator;
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    locator.nearest(s.g, *s.layout, s.sizes, 0.f, 0.f, 1.f);
    const auto t1 = Clock::now();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> where(-500.f, 700.f);
    const int queries = 20000;
    int found = 0;
    // The best of three rounds of each, so that a loaded machine does not decide.
    double query = 1e9, scan = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto q0 = Clock::now();
        for (int i = 0; i < queries; ++i)
            found +=
                locator.nearest(s.g, *s.layout, s.sizes, where(random), where(random) * 0.7f, 1.f)
                    .isValid();
        const auto q1 = Clock::now();
        volatile float sink = scanDistance(s.g, *s.layout, s.sizes, 1.f, 2.f, 1.f);
        (void)sink;
        const auto q2 = Clock::now();
        query = std::min(query, std::chrono::duration<double>(q1 - q0).count() / queries);
        scan = std::min(scan, std::chrono::duration<double>(q2 - q1).count());
    }
    EXPECT_EQ(locator.builds(), 1u);
    EXPECT_GT(found, 3 * queries / 20);
    const double build = std::chrono::duration<double>(t1 - t0).count();
    RecordProperty("build_ms", int(build * 1000));
    RecordProperty("query_us", int(query * 1e6));
    EXPECT_LT(query, scan / 200) << "query " << query * 1e6 << " us, scan " << scan * 1e3 << " ms";
    EXPECT_LT(build, 30 * scan + 2.0) << "the grid takes a few scans to make";
}

class NodeLocatorOnScreen : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(80, 60); }
};

// Through the camera: the node drawn at a pixel is found from that pixel and from a few
// pixels beside it, not from farther.
TEST_F(NodeLocatorOnScreen, TheNodeUnderAWindowPixel) {
    const node a = addNodeAt(10, 10), b = addNodeAt(40, 30, Size(9, 9, 1));
    widget->draw(true);
    const GlGraphInputData &input = *widget->getScene()->getGlGraphComposite()->getInputData();
    NodeLocator locator;
    EXPECT_EQ(locator.nearest(input, *camera(), Coord(10.5f, 10.5f), 4.f), a);
    EXPECT_EQ(locator.nearest(input, *camera(), Coord(13.5f, 10.5f), 4.f), a);
    EXPECT_FALSE(locator.nearest(input, *camera(), Coord(20.5f, 10.5f), 4.f).isValid());
    EXPECT_EQ(locator.nearest(input, *camera(), Coord(44.f, 30.5f), 1.f), b) << "under it";
    EXPECT_FALSE(locator.nearest(input, *camera(), Coord(46.f, 30.5f), 1.f).isValid());
}

} // namespace cvn::test
