// Layout: igraph's FR and DrL with progress and cancelling, layoutGraph and robustBounds.

#include "GraphLayout.h"
#include "IgraphSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cvn {
namespace io {
namespace {

struct LayoutHook {
    Progress *progress = nullptr;
    double calls = 0;
    double expectedCalls = 0; // 0: the algorithm reports its own progress (DrL)
};
LayoutHook *activeHook = nullptr;

igraph_error_t onInterrupt(void *) {
    LayoutHook *h = activeHook;
    if (!h || !h->progress)
        return IGRAPH_SUCCESS;
    if (h->expectedCalls > 0) {
        h->calls += 1;
        if (!h->progress->report(std::min(1.0, h->calls / h->expectedCalls), "layout"))
            return IGRAPH_INTERRUPTED;
    }
    return h->progress->cancelled() ? IGRAPH_INTERRUPTED : IGRAPH_SUCCESS;
}

igraph_error_t onProgress(const char *, igraph_real_t percent, void *) {
    // Cancel only through the interruption handler: a progress handler's refusal makes
    // igraph free DrL's objects that DrL then frees again.
    if (LayoutHook *h = activeHook; h && h->progress)
        h->progress->report(std::clamp(percent / 100.0, 0.0, 1.0), "layout");
    return IGRAPH_SUCCESS;
}

class HookScope {
public:
    explicit HookScope(LayoutHook &h)
        : oldInterrupt_(igraph_set_interruption_handler(onInterrupt)),
          oldProgress_(igraph_set_progress_handler(onProgress)) {
        activeHook = &h;
    }
    ~HookScope() {
        activeHook = nullptr;
        igraph_set_interruption_handler(oldInterrupt_);
        igraph_set_progress_handler(oldProgress_);
    }
    HookScope(const HookScope &) = delete;
    HookScope &operator=(const HookScope &) = delete;

private:
    igraph_interruption_handler_t *oldInterrupt_;
    igraph_progress_handler_t *oldProgress_;
};

} // namespace

LayoutStatus runLayout(unsigned n, const std::vector<std::pair<unsigned, unsigned>> &edges,
                       const ImportOptions &options, Progress &progress, std::vector<Coord> &out,
                       std::string &error) {
    ig::Session session;
    out.assign(n, Coord());
    if (n == 0)
        return LayoutStatus::Ok;
    if (n == 1)
        return progress.report(1, "layout") ? LayoutStatus::Ok : LayoutStatus::Cancelled;

    ig::VectorInt ev(igraph_vector_int_init, static_cast<igraph_integer_t>(2 * edges.size()));
    if (!ev) {
        error = "out of memory for the layout";
        return LayoutStatus::Failed;
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        VECTOR(*ev)[2 * i] = edges[i].first;
        VECTOR(*ev)[2 * i + 1] = edges[i].second;
    }
    const ig::Graph graph(igraph_create, ev.get(), igraph_integer_t(n), IGRAPH_UNDIRECTED);
    if (!graph) {
        error = "layout: " + ig::takeError();
        return LayoutStatus::Failed;
    }
    ig::Matrix res(igraph_matrix_init, 0, 0);
    if (!res) {
        error = "out of memory for the layout";
        return LayoutStatus::Failed;
    }
    igraph_rng_seed(igraph_rng_default(), options.layoutSeed);

    LayoutHook hook;
    hook.progress = &progress;
    igraph_error_t rc = IGRAPH_SUCCESS;
    {
        HookScope scope(hook);
        if (options.layout == ImportOptions::Layout::DrL) {
            igraph_layout_drl_options_t drl;
            igraph_layout_drl_options_init(&drl, IGRAPH_LAYOUT_DRL_DEFAULT);
            rc = igraph_layout_drl(graph.get(), res.get(), false, &drl, nullptr);
        } else {
            // FR checks for interruption once per iteration: the count is its progress.
            // (igraph 0.10.2 leaks two small vectors when FR is interrupted.)
            const igraph_integer_t iterations = 500;
            hook.expectedCalls = double(iterations);
            const igraph_layout_grid_t grid = options.layout == ImportOptions::Layout::Auto
                                                  ? IGRAPH_LAYOUT_AUTOGRID
                                                  : IGRAPH_LAYOUT_GRID;
            rc = igraph_layout_fruchterman_reingold(graph.get(), res.get(), false, iterations,
                                                    std::sqrt(double(n)) / 10.0, grid, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
        }
    }
    // An interrupted FR returns with its two vectors still on igraph's cleanup stack; they
    // lived in its finished frame, so drop the entries unfreed (the next error would free
    // them) and accept the small leak.
    if (const int stale = IGRAPH_FINALLY_STACK_SIZE(); stale > 0)
        IGRAPH_FINALLY_CLEAN(stale);
    if (progress.cancelled() || rc == IGRAPH_INTERRUPTED) {
        ig::takeError();
        return LayoutStatus::Cancelled;
    }
    // An interrupted DrL reports success with an empty result.
    if (rc != IGRAPH_SUCCESS || igraph_matrix_nrow(res.get()) != igraph_integer_t(n) ||
        igraph_matrix_ncol(res.get()) < 2) {
        std::string e = ig::takeError();
        error = "layout failed" + (e.empty() ? std::string() : ": " + e);
        return LayoutStatus::Failed;
    }
    for (unsigned i = 0; i < n; ++i)
        out[i] = Coord(float(MATRIX(*res, i, 0)), float(MATRIX(*res, i, 1)), 0.f);
    return LayoutStatus::Ok;
}

} // namespace io

bool layoutGraph(Graph &g, const ImportOptions &options, std::string *error) {
    using namespace io;
    const auto &nodes = g.nodes();
    std::vector<unsigned> index(g.nodeIdBound(), 0);
    for (unsigned i = 0; i < nodes.size(); ++i)
        index[nodes[i].id] = i;
    std::vector<std::pair<unsigned, unsigned>> edges;
    edges.reserve(g.numberOfEdges());
    for (edge e : g.edges()) {
        auto [s, t] = g.ends(e);
        edges.emplace_back(index[s.id], index[t.id]);
    }
    Progress progress(options);
    std::vector<Coord> pos;
    std::string err;
    const auto status = runLayout(unsigned(nodes.size()), edges, options, progress, pos, err);
    if (status != LayoutStatus::Ok) {
        if (error)
            *error = status == LayoutStatus::Cancelled ? "cancelled" : err;
        return false;
    }
    auto *layout = g.getProperty<LayoutProperty>(viewprop::Layout);
    if (!layout) {
        if (error)
            *error = "the graph's \"layout\" property has another type";
        return false;
    }
    for (unsigned i = 0; i < nodes.size(); ++i)
        layout->setNodeValue(nodes[i], pos[i]);
    return true;
}

Bounds robustBounds(const Graph &g, const LayoutProperty &layout) {
    Bounds b;
    std::array<std::vector<float>, 3> axes;
    for (auto &a : axes)
        a.reserve(g.numberOfNodes());
    for (node n : g.nodes()) {
        const Coord &c = layout.getNodeValue(n);
        if (!c.isFinite())
            continue;
        for (unsigned k = 0; k < 3; ++k)
            axes[k].push_back(c[k]);
    }
    const size_t count = axes[0].size();
    if (count == 0)
        return b;
    for (unsigned k = 0; k < 3; ++k) {
        auto &a = axes[k];
        float lo, hi;
        if (count < 100) {
            auto [mn, mx] = std::minmax_element(a.begin(), a.end());
            lo = *mn;
            hi = *mx;
        } else {
            const size_t i1 = count / 100, i99 = count - 1 - count / 100;
            std::nth_element(a.begin(), a.begin() + std::ptrdiff_t(i1), a.end());
            lo = a[i1];
            std::nth_element(a.begin(), a.begin() + std::ptrdiff_t(i99), a.end());
            hi = a[i99];
            const float pad = 0.05f * (hi - lo);
            lo -= pad;
            hi += pad;
        }
        b.min[k] = lo;
        b.max[k] = hi;
    }
    b.valid = true;
    return b;
}

} // namespace cvn
