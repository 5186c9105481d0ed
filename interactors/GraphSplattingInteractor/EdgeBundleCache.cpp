#include "EdgeBundleCache.h"

#include <corvena/WorkerPool.h>

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <thread>

namespace cvn {

namespace {

// The bundler's own threads, as many as the shared pool's: a frame counting on the shared
// pool while it runs keeps its threads (a pool runs one job at a time and lets other callers
// work alone).
WorkerPool &bundlingPool() {
    static WorkerPool pool(WorkerPool::shared().threads());
    return pool;
}

} // namespace

struct BundleCache::Run {
    std::uint64_t id = 0;
    Key key;
    std::vector<edge> edges; // in the order of ends
    std::vector<float> ends;
    std::atomic<bool> cancel{false};
    bundling::Result result;
    std::thread thread;
};

BundleCache::BundleCache(QObject *parent) : QObject(parent) {}

BundleCache::~BundleCache() {
    stop();
}

bool BundleCache::busy() const {
    return run_ != nullptr;
}

void BundleCache::cancel() {
    stop();
}

void BundleCache::clear() {
    stop();
    finished_.reset();
    retired_.reset();
    bundles_.reset();
    source_ = nullptr;
    hasBundles_ = false;
}

void BundleCache::stop() {
    if (!run_)
        return;
    run_->cancel = true;
    if (run_->thread.joinable())
        run_->thread.join();
    run_.reset();
}

const LayoutProperty *BundleCache::shapes(Graph &graph, const LayoutProperty &layout,
                                          const bundling::Parameters &parameters) {
    const Key key{graph.identity(), graph.structureVersion(), &layout, layout.version(),
                  bundling::sanitized(parameters)};
    retired_.reset();
    if (hasBundles_ && made_ == key)
        return bundles_.get();
    if (finished_ && finished_->key == key) {
        take(graph);
        return bundles_.get();
    }
    finished_.reset();
    if (!run_ || !(run_->key == key))
        start(graph, layout, key);
    return nullptr;
}

void BundleCache::start(Graph &graph, const LayoutProperty &layout, const Key &key) {
    stop();
    auto run = std::make_unique<Run>();
    run->key = key;
    run->edges = graph.edges();
    run->ends = bundling::edgeEnds(graph, layout);
    Run *r = run.get();
    r->id = ++runs_;
    // The object outlives the thread (stop() joins it), so the queued call finds it; a run
    // stopped meanwhile is known by its number.
    r->thread = std::thread([r, this] {
        bundling::Control control;
        control.cancel = &r->cancel;
        control.pool = &bundlingPool();
        r->result = bundling::bundle(r->ends, r->key.parameters, control);
        if (r->result.cancelled)
            return;
        const std::uint64_t id = r->id;
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (run_ && run_->id == id)
                    adopt();
            },
            Qt::QueuedConnection);
    });
    run_ = std::move(run);
}

void BundleCache::adopt() {
    run_->thread.join();
    // Taken by the next shapes() for the same inputs, with the graph it is then given: the
    // graph the run was made from may be gone by now.
    finished_ = std::move(run_);
    emit ready();
}

void BundleCache::take(Graph &graph) {
    const Run &r = *finished_;
    const LayoutProperty &layout = *r.key.layout;
    auto shapes = std::make_unique<LayoutProperty>(&graph, "");
    for (node n : graph.nodes())
        shapes->setNodeValue(n, layout.getNodeValue(n));
    const bundling::Polylines &lines = r.result.lines;
    std::vector<Coord> bends;
    for (std::size_t i = 0; i < r.edges.size(); ++i) {
        const std::size_t n = lines.points(i);
        bends.clear();
        for (std::size_t k = 1; k + 1 < n; ++k)
            bends.emplace_back(lines.x(i, k), lines.y(i, k), 0.f);
        if (!bends.empty())
            shapes->setEdgeValue(r.edges[i], bends);
    }
    // Made while the bundles before are still held, so that it never takes their address.
    retired_ = std::move(bundles_);
    bundles_ = std::move(shapes);
    source_ = &layout;
    made_ = r.key;
    hasBundles_ = true;
    finished_.reset();
}

} // namespace cvn
