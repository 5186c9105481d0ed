// The bundler's rounds on small sets of edges: what moves, what does not, and what a
// cancelled run gives back.
#include "EdgeBundling.h"

#include <corvena/Property.h>
#include <corvena/WorkerPool.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphImport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace cvn::bundling {
namespace {

// Edges as (x0, y0, x1, y1) each.
using Ends = std::vector<float>;

// n horizontal edges from x = 0 to x = 1000, gap apart from y = 0 up.
Ends parallelEdges(int n, float gap) {
    Ends ends;
    for (int i = 0; i < n; ++i)
        ends.insert(ends.end(), {0.f, gap * float(i), 1000.f, gap * float(i)});
    return ends;
}

// The largest spread in y of the edges' middle points: 0 when they are one bundle.
float middleSpread(const Polylines &lines) {
    float lo = 1e30f, hi = -1e30f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The point nearest x = 500.
        std::size_t best = 0;
        for (std::size_t k = 0; k < lines.points(i); ++k)
            if (std::fabs(lines.x(i, k) - 500.f) < std::fabs(lines.x(i, best) - 500.f))
                best = k;
        lo = std::min(lo, lines.y(i, best));
        hi = std::max(hi, lines.y(i, best));
    }
    return hi - lo;
}

// Equal, NaN equal to NaN.
bool same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void expectEndsKept(const Ends &ends, const Polylines &lines) {
    ASSERT_EQ(lines.size(), ends.size() / 4);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t n = lines.points(i);
        ASSERT_GE(n, 2u);
        EXPECT_TRUE(same(lines.x(i, 0), ends[4 * i]) && same(lines.y(i, 0), ends[4 * i + 1]) &&
                    same(lines.x(i, n - 1), ends[4 * i + 2]) &&
                    same(lines.y(i, n - 1), ends[4 * i + 3]))
            << "edge " << i;
    }
}

// Each case: edges, and how far apart their middles may end (layout units) at most and at
// least.
struct Case {
    const char *name;
    Ends ends;
    float spreadAtMost, spreadAtLeast;
};

TEST(EdgeBundling, Rounds) {
    // A 1000-unit layout over a 512-pixel grid: about 2 units a pixel, the first kernel
    // (32 px) about 64 units.
    const Case cases[] = {
        // Within the kernel, parallel edges meet in one bundle.
        {"parallel edges converge", parallelEdges(8, 4.f), 2.f, 0.f},
        {"parallel edges a kernel wide converge", parallelEdges(5, 10.f), 4.f, 0.f},
        // Far beyond the kernel nothing pulls them together.
        {"two far apart edges stay",
         {0.f, 0.f, 1000.f, 0.f, 0.f, 600.f, 1000.f, 600.f},
         600.5f,
         599.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = bundle(c.ends, Parameters{});
        ASSERT_FALSE(r.cancelled);
        expectEndsKept(c.ends, r.lines);
        const float spread = middleSpread(r.lines);
        EXPECT_LE(spread, c.spreadAtMost);
        EXPECT_GE(spread, c.spreadAtLeast);
        for (std::size_t i = 0; i < r.lines.size(); ++i)
            EXPECT_LE(distanceFromStraight(r.lines, i), r.distanceBound);
    }
}

TEST(EdgeBundling, FarApartEdgesDoNotMove) {
    const Ends ends{0.f, 0.f, 1000.f, 300.f, 0.f, 700.f, 1000.f, 1000.f};
    const Result r = bundle(ends, Parameters{});
    // Still to the grid's resolution: what moves them is the sampling of their own density.
    for (std::size_t i = 0; i < r.lines.size(); ++i)
        EXPECT_LT(distanceFromStraight(r.lines, i), r.unit) << "edge " << i;
}

TEST(EdgeBundling, EdgesThatCannotBendStayStraight) {
    const float nan = std::nanf("");
    // A non-finite end, coincident ends, an edge shorter than the spacing, and one normal
    // edge beside a parallel one.
    const Ends ends{nan, 0.f, 10.f, 0.f,  5.f,    5.f,  5.f, 5.f,  0.f,    1.f,
                    1.f, 1.f, 0.f,  10.f, 1000.f, 10.f, 0.f, 14.f, 1000.f, 14.f};
    const Result r = bundle(ends, Parameters{});
    ASSERT_EQ(r.lines.size(), 5u);
    for (std::size_t i : {0u, 1u, 2u})
        EXPECT_EQ(r.lines.points(i), 2u) << "edge " << i;
    EXPECT_GT(r.lines.points(3), 2u);
    expectEndsKept(ends, r.lines);
}

TEST(EdgeBundling, ACancelledRunLeavesTheStraightEdges) {
    const Ends ends = parallelEdges(6, 4.f);
    // Cancelled before it starts, and during its second round.
    for (int cancelAfter : {0, 1}) {
        SCOPED_TRACE(cancelAfter);
        std::atomic<bool> cancel{cancelAfter == 0};
        Control control;
        control.cancel = &cancel;
        int rounds = 0;
        control.progress = [&](float) {
            if (++rounds == cancelAfter)
                cancel = true;
        };
        const Result r = bundle(ends, Parameters{}, control);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.lines.start, Polylines::straight(ends).start);
        EXPECT_EQ(r.lines.xy, ends);
    }
}

// The bundles of one graph are the same whatever the number of threads: pictures and
// tests do not depend on the machine.
TEST(EdgeBundling, TheSameBundlesOnAnyNumberOfThreads) {
    ClusteredGraphParams params;
    params.nodes = 1000;
    params.edges = 5000;
    const auto g = makeClusteredGraph(params);
    const Ends ends = edgeEnds(*g, *g->findProperty<LayoutProperty>(viewprop::Layout));
    WorkerPool one(1), seven(7);
    Control control;
    control.pool = &one;
    const Result a = bundle(ends, Parameters{}, control);
    control.pool = &seven;
    const Result b = bundle(ends, Parameters{}, control);
    EXPECT_EQ(a.lines.start, b.lines.start);
    EXPECT_EQ(a.lines.xy, b.lines.xy);
}

TEST(EdgeBundling, ParametersOutOfRangeAreBroughtIn) {
    Parameters p;
    p.kernel = std::nanf("");
    p.iterations = -3;
    p.step = 7.f;
    p.spacing = 0.f;
    p.grid = 1 << 20;
    const Parameters s = sanitized(p);
    EXPECT_EQ(s.kernel, Parameters{}.kernel);
    EXPECT_EQ(s.iterations, 0);
    EXPECT_EQ(s.step, 1.f);
    EXPECT_EQ(s.spacing, 0.5f);
    EXPECT_EQ(s.grid, 4096);
    // No rounds: the edges as they were.
    const Ends ends = parallelEdges(3, 4.f);
    EXPECT_EQ(bundle(ends, p).lines.xy, ends);
}

std::unique_ptr<Graph> clustered(unsigned clusters) {
    ClusteredGraphParams params;
    params.nodes = 2000;
    params.edges = 10000;
    params.clusters = clusters;
    return makeClusteredGraph(params);
}

std::unique_ptr<Graph> plantedPartition() {
    PlantedPartitionParams params;
    params.blocks = 8;
    params.nodesPerBlock = 250;
    params.edges = 10000;
    auto g = makePlantedPartition(params);
    std::string error;
    EXPECT_TRUE(layoutGraph(*g, ImportOptions{}, &error)) << error;
    return g;
}

// The quality figure the documentation states: on clustered graphs and a planted partition
// the ink of the edges at 1920 x 1080 drops by at least half, and every edge keeps its ends
// and stays within the bound.
TEST(EdgeBundling, InkDropsByHalfOnClusteredGraphs) {
    struct Graphs {
        const char *name;
        std::unique_ptr<Graph> graph;
    } graphs[] = {{"clustered, 5 clusters", clustered(5)},
                  {"clustered, 12 clusters", clustered(12)},
                  {"planted partition, 8 blocks", plantedPartition()}};
    for (const Graphs &c : graphs) {
        SCOPED_TRACE(c.name);
        Graph &g = *c.graph;
        const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
        ASSERT_NE(layout, nullptr);
        const Ends ends = edgeEnds(g, *layout);
        const Result r = bundle(ends, Parameters{});
        expectEndsKept(ends, r.lines);
        const std::size_t before = inkPixels(Polylines::straight(ends), 1920, 1080);
        const std::size_t after = inkPixels(r.lines, 1920, 1080);
        EXPECT_LE(2 * after, before) << "ink " << before << " -> " << after;
        for (std::size_t i = 0; i < r.lines.size(); ++i)
            ASSERT_LE(distanceFromStraight(r.lines, i), r.distanceBound) << "edge " << i;
    }
}

} // namespace
} // namespace cvn::bundling
