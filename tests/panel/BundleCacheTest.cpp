// The bundles' cache without a view: what a finished bundler gives, and to which graph.
#include "EdgeBundleCache.h"

#include <corvena/io/Generators.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace cvn;

std::unique_ptr<Graph> clustered(std::uint64_t seed) {
    ClusteredGraphParams params;
    params.nodes = 400;
    params.edges = 2000;
    params.seed = seed;
    return makeClusteredGraph(params);
}

const LayoutProperty &layoutOf(const Graph &g) {
    return *g.findProperty<LayoutProperty>(viewprop::Layout);
}

// Lets a running bundler finish and its call arrive (bounded, so that the test ends).
void waitFor(const BundleCache &cache) {
    QElapsedTimer t;
    t.start();
    while (cache.busy() && t.elapsed() < 20000)
        QTest::qWait(5);
    ASSERT_FALSE(cache.busy());
    QTest::qWait(5);
}

TEST(BundleCache, TheBundlesComeForTheInputsTheyWereMadeFor) {
    BundleCache cache;
    QSignalSpy ready(&cache, &BundleCache::ready);
    auto g = clustered(1);
    EXPECT_EQ(cache.shapes(*g, layoutOf(*g), {}), nullptr) << "straight until made";
    waitFor(cache);
    EXPECT_EQ(ready.count(), 1);
    const LayoutProperty *made = cache.shapes(*g, layoutOf(*g), {});
    ASSERT_NE(made, nullptr);
    std::size_t bent = 0;
    for (edge e : g->edges())
        bent += !made->getEdgeValue(e).empty();
    EXPECT_GT(bent, g->edges().size() / 2);
    for (node n : g->nodes())
        ASSERT_EQ(made->getNodeValue(n), layoutOf(*g).getNodeValue(n));
    EXPECT_EQ(cache.shapes(*g, layoutOf(*g), {}), made) << "kept";
    bundling::Parameters other;
    other.iterations = 3;
    EXPECT_EQ(cache.shapes(*g, layoutOf(*g), other), nullptr) << "new parameters, new bundles";
    EXPECT_TRUE(cache.busy());
}

// Regression: a graph deleted while its bundler runs was read when the bundles arrived.
TEST(BundleCache, AGraphDeletedWhileItsBundlerRunsIsNeverRead) {
    BundleCache cache;
    auto g = clustered(1);
    ASSERT_EQ(cache.shapes(*g, layoutOf(*g), {}), nullptr);
    g.reset();
    waitFor(cache);
    // Another graph, maybe where the first one was: never given the first one's bundles.
    auto h = clustered(2);
    EXPECT_EQ(cache.shapes(*h, layoutOf(*h), {}), nullptr);
    waitFor(cache);
    const LayoutProperty *made = cache.shapes(*h, layoutOf(*h), {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getGraph(), h.get());
}

} // namespace
