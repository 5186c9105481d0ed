// Layout: igraph's FR and DrL with progress and cancelling, layoutGraph and robustBounds.

#include "GraphLayout.h"
#include "CommunityLayout.h"
#include "IgraphSupport.h"

#include <corvena/ParallelBlocks.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace cvn {
namespace io {
namespace {

struct LayoutHook {
    Progress *progress = nullptr;
    double calls = 0;
    double expectedCalls = 0;  // 0: the algorithm reports its own progress (DrL)
    double base = 0, span = 1; // this component's share of the whole layout
    bool report(double f) const {
        return progress->report(std::min(1.0, base + span * std::clamp(f, 0.0, 1.0)), "layout");
    }
};
LayoutHook *activeHook = nullptr;

igraph_error_t onInterrupt(void *) {
    LayoutHook *h = activeHook;
    if (!h || !h->progress)
        return IGRAPH_SUCCESS;
    if (h->expectedCalls > 0) { // FR
        h->calls += 1;
        if (!h->report(h->calls / h->expectedCalls) || h->progress->cancelled()) {
            // FR returns at once without freeing what it registered on igraph's cleanup
            // stack (two vectors, three more and a grid in the grid variant); its frame is
            // still alive here, so free them now.
            IGRAPH_FINALLY_FREE();
            return IGRAPH_INTERRUPTED;
        }
        return IGRAPH_SUCCESS;
    }
    // DrL catches the interruption and frees its own objects.
    return h->progress->cancelled() ? IGRAPH_INTERRUPTED : IGRAPH_SUCCESS;
}

igraph_error_t onProgress(const char *, igraph_real_t percent, void *) {
    // Cancel only through the interruption handler: a progress handler's refusal makes
    // igraph free DrL's objects that DrL then frees again.
    if (LayoutHook *h = activeHook; h && h->progress)
        h->report(percent / 100.0);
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

// Lays out one connected graph of n > 1 nodes; its progress is base..base+span of the stage.
LayoutStatus layoutConnected(unsigned n, const std::vector<std::pair<unsigned, unsigned>> &edges,
                             const ImportOptions &options, Progress &progress, double base,
                             double span, std::vector<Coord> &out, std::string &error) {
    out.assign(n, Coord());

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
    hook.base = base;
    hook.span = span;
    igraph_error_t rc = IGRAPH_SUCCESS;
    {
        HookScope scope(hook);
        // DrL is for separating clusters; on a handful of nodes it only adds noise.
        if (options.layout == ImportOptions::Layout::DrL && n >= 10) {
            igraph_layout_drl_options_t drl;
            igraph_layout_drl_options_init(&drl, IGRAPH_LAYOUT_DRL_DEFAULT);
            rc = igraph_layout_drl(graph.get(), res.get(), false, &drl, nullptr);
        } else {
            // FR checks for interruption once per iteration: the count is its progress.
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
    // Nothing may stay on igraph's cleanup stack: the next error would free it again.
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
        error = rc == IGRAPH_ENOMEM ? "not enough memory for the layout"
                                    : "layout failed" + (e.empty() ? std::string() : ": " + e);
        return LayoutStatus::Failed;
    }
    for (unsigned i = 0; i < n; ++i)
        out[i] = Coord(float(MATRIX(*res, i, 0)), float(MATRIX(*res, i, 1)), 0.f);
    return LayoutStatus::Ok;
}

// From this many nodes on, a component's leaves are left out of the layout (500 iterations of
// FR over a star of 10^6 leaves took minutes) and placed around their neighbours instead.
constexpr unsigned kLeavesApartFrom = 10000;

// Lays out a connected graph of n > 1 nodes by layOut(m, edges, nodes, share, out), which
// lays out the graph of m nodes (nodes: their indices among the n) and the given edges between
// them, `share` of the whole. With kLeavesApartFrom nodes or more, its leaves (nodes of one
// neighbour) are apart: the others by layOut, then each node's leaves on a sunflower spiral
// around it, at half the spacing of the others.
template <class LayOut>
LayoutStatus layoutWithLeaves(unsigned n, const std::vector<std::pair<unsigned, unsigned>> &edges,
                              LayOut &&layOut, std::vector<Coord> &out) {
    const auto whole = [&] {
        std::vector<unsigned> all(n);
        std::iota(all.begin(), all.end(), 0u);
        return layOut(n, edges, all, 1.0, out);
    };
    if (n < kLeavesApartFrom)
        return whole();
    std::vector<unsigned> degree(n, 0), neighbour(n, 0);
    for (auto [s, t] : edges) {
        if (s == t)
            continue;
        ++degree[s];
        ++degree[t];
        neighbour[s] = t;
        neighbour[t] = s;
    }
    // The others, numbered apart; two nodes of one edge between them are both kept.
    std::vector<unsigned> inner(n, ~0u), inners;
    for (unsigned i = 0; i < n; ++i)
        if (degree[i] != 1 || degree[neighbour[i]] == 1) {
            inner[i] = unsigned(inners.size());
            inners.push_back(i);
        }
    if (inners.size() == n)
        return whole();
    std::vector<Coord> at(inners.size(), Coord());
    float unit = 1.f;
    if (inners.size() > 1) {
        std::vector<std::pair<unsigned, unsigned>> own;
        for (auto [s, t] : edges)
            if (inner[s] != ~0u && inner[t] != ~0u)
                own.emplace_back(inner[s], inner[t]);
        const LayoutStatus st =
            layOut(unsigned(inners.size()), own, inners, double(inners.size()) / double(n), at);
        if (st != LayoutStatus::Ok)
            return st;
        const float m = medianNearestNeighbour(at);
        unit = m > 0 && std::isfinite(m) ? 0.5f * m : 1.f;
    }
    out.assign(n, Coord());
    std::vector<unsigned> placed(n, 0);          // leaves placed around each node so far
    constexpr double golden = 2.399963229728653; // radians between successive leaves
    for (unsigned i = 0; i < n; ++i) {
        if (inner[i] != ~0u) {
            out[i] = at[inner[i]];
            continue;
        }
        const unsigned p = neighbour[i];
        const double k = double(placed[p]++), r = double(unit) * std::sqrt(k + 1);
        const Coord &c = at[inner[p]];
        out[i] = Coord(float(double(c.getX()) + r * std::cos(k * golden)),
                       float(double(c.getY()) + r * std::sin(k * golden)), 0.f);
    }
    return LayoutStatus::Ok;
}

unsigned findRoot(std::vector<unsigned> &parent, unsigned i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Scales pos so that the median nearest-neighbour distance is 1 (FR and DrL have different
// scales, and the components of one drawing must share one), and moves its bounding box's
// corner to the origin. Returns the box's size.
Coord normalise(std::vector<Coord> &pos) {
    const float m = medianNearestNeighbour(pos);
    const float scale = m > 0 && std::isfinite(m) ? 1.f / m : 1.f;
    Coord lo(INFINITY, INFINITY, 0), hi(-INFINITY, -INFINITY, 0);
    for (Coord &c : pos) {
        c = Coord(c.getX() * scale, c.getY() * scale, 0);
        lo = Coord(std::min(lo.getX(), c.getX()), std::min(lo.getY(), c.getY()), 0);
        hi = Coord(std::max(hi.getX(), c.getX()), std::max(hi.getY(), c.getY()), 0);
    }
    for (Coord &c : pos)
        c = Coord(c.getX() - lo.getX(), c.getY() - lo.getY(), 0);
    return hi - lo;
}

// Bottom-left skyline packing into a strip of the given width: each box goes where its top
// ends lowest. Returns the boxes' corners (y grows away from the first row).
std::vector<std::pair<float, float>> pack(const std::vector<Coord> &sizes, float width) {
    struct Segment {
        float x, w, y;
    };
    std::vector<Segment> sky{{0, width, 0}};
    std::vector<std::pair<float, float>> at;
    at.reserve(sizes.size());
    for (const Coord &size : sizes) {
        const float w = std::min(size.getX(), width), h = size.getY();
        float bestY = INFINITY, bestX = 0;
        for (size_t i = 0; i < sky.size(); ++i) {
            const float x = sky[i].x;
            if (x + w > width + 1e-3f)
                break;
            float y = 0;
            for (size_t j = i; j < sky.size() && sky[j].x < x + w - 1e-6f; ++j)
                y = std::max(y, sky[j].y);
            if (y < bestY) {
                bestY = y;
                bestX = x;
            }
        }
        at.emplace_back(bestX, bestY);
        // Replace the covered part of the skyline by the box's top.
        std::vector<Segment> next;
        next.reserve(sky.size() + 2);
        const float x0 = bestX, x1 = bestX + w, top = bestY + h;
        for (const Segment &g : sky) {
            const float gx1 = g.x + g.w;
            if (gx1 <= x0 || g.x >= x1) {
                next.push_back(g);
                continue;
            }
            if (g.x < x0)
                next.push_back({g.x, x0 - g.x, g.y});
            if (next.empty() || next.back().x + next.back().w <= x0)
                next.push_back({x0, x1 - x0, top});
            if (gx1 > x1)
                next.push_back({x1, gx1 - x1, g.y});
        }
        sky.clear();
        for (const Segment &g : next) // merge neighbours of equal height
            if (!sky.empty() && sky.back().y == g.y)
                sky.back().w += g.w;
            else
                sky.push_back(g);
    }
    return at;
}

struct Box {
    std::vector<unsigned> nodes; // graph indices
    std::vector<Coord> pos;      // from (0, 0) to size
    Coord size;
};

// The components' boxes by communities (community: of every graph node): the large ones one
// after the other with their forces on all cores, the others side by side, one a core.
template <class OwnEdges>
LayoutStatus layoutApart(std::vector<Box> &boxes, const OwnEdges &ownEdges,
                         const std::vector<unsigned> &community, std::uint64_t seed,
                         Progress &progress) {
    double total = 0;
    for (size_t k = 0; k < boxes.size(); ++k)
        total += forceLayoutCost(unsigned(boxes[k].nodes.size()), 2 * ownEdges(k).size());
    LayoutWork work(progress, total);
    const auto one = [&](size_t k, bool parallel) {
        Box &b = boxes[k];
        const auto layOut = [&](unsigned m, const std::vector<std::pair<unsigned, unsigned>> &e,
                                const std::vector<unsigned> &nodes, double,
                                std::vector<Coord> &pos) {
            // The component's communities numbered from 0 in their order of size.
            std::vector<unsigned> ids(m);
            for (unsigned i = 0; i < m; ++i)
                ids[i] = community[b.nodes[nodes[i]]];
            std::vector<unsigned> seen(ids);
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            for (unsigned &id : ids)
                id = unsigned(std::lower_bound(seen.begin(), seen.end(), id) - seen.begin());
            std::vector<Point> pts;
            if (!layoutByCommunities(WeightedGraph::fromEdges(m, e), ids, unsigned(seen.size()),
                                     seed * 7919u + k, parallel, work, pts))
                return LayoutStatus::Cancelled;
            pos.resize(m);
            for (unsigned i = 0; i < m; ++i)
                pos[i] = Coord(pts[i].x, pts[i].y, 0.f);
            return LayoutStatus::Ok;
        };
        if (layoutWithLeaves(unsigned(b.nodes.size()), ownEdges(k), layOut, b.pos) !=
            LayoutStatus::Ok)
            work.advance(0); // cancelled: the others see it
    };
    size_t big = 0;
    unsigned all = 0;
    for (const Box &b : boxes)
        all += unsigned(b.nodes.size());
    while (big < boxes.size() && boxes[big].nodes.size() >= aloneFrom(all) && !work.cancelled())
        one(big++, true);
    forEachBlock(boxes.size() - big, 1, [&](std::size_t, std::size_t i, std::size_t) {
        if (!work.cancelled())
            one(big + i, false);
    });
    return work.cancelled() || !work.advance(0) ? LayoutStatus::Cancelled : LayoutStatus::Ok;
}

} // namespace

LayoutStatus runLayout(unsigned n, const std::vector<std::pair<unsigned, unsigned>> &edges,
                       const ImportOptions &options, Progress &progress, std::vector<Coord> &out,
                       std::string &error, const Communities *communities) {
    ig::Session session;
    out.assign(n, Coord());
    if (n == 0)
        return LayoutStatus::Ok;
    // Components apart: one layout for all throws the small ones far out, and a view fitted
    // to everything leaves the main component a blot in the middle.
    std::vector<unsigned> parent(n);
    for (unsigned i = 0; i < n; ++i)
        parent[i] = i;
    for (auto [s, t] : edges) {
        const unsigned a = findRoot(parent, s), b = findRoot(parent, t);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
    // Components as runs of one flat array (a vector per component costs ~50 bytes a node
    // on graphs of isolated nodes): comp numbers in the order of their first node.
    std::vector<unsigned> &comp = parent; // the root, then the component, of each node
    std::vector<unsigned> start;          // first slot of each component in `members`
    {
        for (unsigned i = 0; i < n; ++i)
            parent[i] = findRoot(parent, i);
        std::vector<unsigned> index(n, ~0u);
        std::vector<unsigned> size;
        for (unsigned i = 0; i < n; ++i) {
            const unsigned r = parent[i];
            if (index[r] == ~0u) {
                index[r] = unsigned(size.size());
                size.push_back(0);
            }
            ++size[index[r]];
            comp[i] = index[r];
        }
        start.resize(size.size() + 1, 0);
        for (size_t c = 0; c < size.size(); ++c)
            start[c + 1] = start[c] + size[c];
    }
    const auto components = unsigned(start.size() - 1);
    std::vector<unsigned> members(n), local(n);
    {
        std::vector<unsigned> fill(start.begin(), start.end() - 1);
        for (unsigned i = 0; i < n; ++i) {
            local[i] = fill[comp[i]] - start[comp[i]];
            members[fill[comp[i]]++] = i;
        }
    }
    const auto sizeOf = [&](unsigned c) { return start[c + 1] - start[c]; };
    // Edges grouped by component the same way, in file order within each.
    std::vector<unsigned> edgeStart(size_t(components) + 1, 0);
    for (auto [s, t] : edges)
        ++edgeStart[comp[s] + 1];
    for (unsigned c = 0; c < components; ++c)
        edgeStart[c + 1] += edgeStart[c];
    std::vector<std::pair<unsigned, unsigned>> compEdges(edges.size());
    {
        std::vector<unsigned> fill(edgeStart.begin(), edgeStart.end() - 1);
        for (auto [s, t] : edges)
            compEdges[fill[comp[s]]++] = {local[s], local[t]};
    }
    std::vector<unsigned> order;
    std::vector<unsigned> isolated;
    for (unsigned c = 0; c < components; ++c) {
        if (sizeOf(c) > 1)
            order.push_back(c);
        else
            isolated.push_back(members[start[c]]);
    }
    // Largest first; equal sizes in the order of their first node, so the result is stable.
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return sizeOf(a) > sizeOf(b); });

    std::vector<Box> boxes(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        boxes[k].nodes.assign(members.begin() + start[order[k]],
                              members.begin() + start[order[k] + 1]);
    const auto ownEdges = [&](size_t k) {
        return std::vector<std::pair<unsigned, unsigned>>(
            compEdges.begin() + std::ptrdiff_t(edgeStart[order[k]]),
            compEdges.begin() + std::ptrdiff_t(edgeStart[order[k] + 1]));
    };
    if (options.layout == ImportOptions::Layout::Auto) {
        Communities found;
        if (!communities) {
            if (!findCommunities(WeightedGraph::fromEdges(n, edges), options.layoutSeed, progress,
                                 found))
                return LayoutStatus::Cancelled;
            communities = &found;
        }
        if (const LayoutStatus st =
                layoutApart(boxes, ownEdges, communities->of, options.layoutSeed, progress);
            st != LayoutStatus::Ok)
            return st;
    } else {
        double done = 0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            Box &b = boxes[k];
            const double share = double(b.nodes.size()) / double(n);
            const auto layOut = [&](unsigned m, const std::vector<std::pair<unsigned, unsigned>> &e,
                                    const std::vector<unsigned> &, double part,
                                    std::vector<Coord> &pos) {
                return layoutConnected(m, e, options, progress, done, share * part, pos, error);
            };
            const LayoutStatus st =
                layoutWithLeaves(unsigned(b.nodes.size()), ownEdges(k), layOut, b.pos);
            if (st != LayoutStatus::Ok)
                return st;
            done += share;
            if (!progress.report(done, "layout"))
                return LayoutStatus::Cancelled;
        }
    }
    for (Box &b : boxes)
        b.size = normalise(b.pos);
    if (!isolated.empty()) { // a compact grid at the spacing of the components
        Box b;
        b.nodes = std::move(isolated);
        const auto cols = unsigned(std::ceil(std::sqrt(double(b.nodes.size()))));
        b.pos.resize(b.nodes.size());
        for (size_t i = 0; i < b.nodes.size(); ++i)
            b.pos[i] = Coord(float(i % cols), float(i / cols), 0);
        const auto rows = unsigned((b.nodes.size() + cols - 1) / cols);
        b.size = Coord(float(cols - 1), float(rows - 1), 0);
        boxes.push_back(std::move(b));
    }

    // Packed largest first into a strip about as wide as a 16:10 view holds the total area,
    // never narrower than the widest box; one nearest-neighbour distance between boxes.
    const float gap = 1.f;
    double area = 0;
    float widest = 0;
    std::vector<Coord> sizes;
    sizes.reserve(boxes.size());
    for (const Box &b : boxes) {
        sizes.push_back(Coord(b.size.getX() + gap, b.size.getY() + gap, 0));
        area += double(sizes.back().getX()) * double(sizes.back().getY());
        widest = std::max(widest, sizes.back().getX());
    }
    const float width = std::max(widest, float(std::sqrt(area * 1.6)));
    const auto at = pack(sizes, width);
    for (size_t k = 0; k < boxes.size(); ++k) {
        const Box &b = boxes[k];
        // The strip grows downwards; the drawing's y axis points up.
        for (size_t i = 0; i < b.nodes.size(); ++i)
            out[b.nodes[i]] = Coord(at[k].first + b.pos[i].getX(),
                                    -(at[k].second + b.size.getY() - b.pos[i].getY()), 0);
    }
    return progress.report(1, "layout") ? LayoutStatus::Ok : LayoutStatus::Cancelled;
}

float medianNearestNeighbour(const std::vector<Coord> &pts) {
    std::vector<unsigned> idx;
    for (size_t i = 0; i < pts.size(); ++i)
        if (pts[i].isFinite())
            idx.push_back(unsigned(i));
    if (idx.size() < 2)
        return 0;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (unsigned i : idx) {
        x0 = std::min(x0, pts[i].getX());
        y0 = std::min(y0, pts[i].getY());
        x1 = std::max(x1, pts[i].getX());
        y1 = std::max(y1, pts[i].getY());
    }
    // A grid of about one point per cell; rings of cells are searched until no nearer
    // point can exist. The cells are runs of one sorted array (a map of vectors cost ~90
    // bytes a point, the peak of a large import).
    // In double: the extent of coordinates near float's limit overflows a float.
    const double w = std::max(double(x1) - double(x0), 1e-30),
                 h = std::max(double(y1) - double(y0), 1e-30);
    const double cell = std::max(std::sqrt(w * h / double(idx.size())), std::max(w, h) / 4096.0);
    const auto cols = long(w / cell) + 1, rows = long(h / cell) + 1;
    auto key = [cols](long cx, long cy) { return (long long)cy * (cols + 1) + cx; };
    auto cellOf = [&](const Coord &c) {
        return std::make_pair(long((double(c.getX()) - x0) / cell),
                              long((double(c.getY()) - y0) / cell));
    };
    std::vector<std::pair<long long, unsigned>> grid;
    grid.reserve(idx.size());
    for (unsigned i : idx) {
        const auto [cx, cy] = cellOf(pts[i]);
        grid.emplace_back(key(cx, cy), i);
    }
    std::sort(grid.begin(), grid.end());
    // Which cells hold points (at most 4097 x 4097 bits): empty cells cost no search.
    std::vector<bool> occupied(size_t(cols) * size_t(rows), false);
    for (unsigned i : idx) {
        const auto [cx, cy] = cellOf(pts[i]);
        occupied[size_t(cy) * size_t(cols) + size_t(cx)] = true;
    }
    const size_t step = std::max<size_t>(1, idx.size() / 20000);
    std::vector<float> nearest;
    // Coincident points have the same nearest other point: searched once. (A thousand nodes
    // at one point far from the others each searched the whole grid.)
    std::unordered_map<std::uint64_t, double> known;
    for (size_t k = 0; k < idx.size(); k += step) {
        const Coord &p = pts[idx[k]];
        std::uint32_t bx, by;
        const float px = p.getX(), py = p.getY();
        std::memcpy(&bx, &px, 4);
        std::memcpy(&by, &py, 4);
        const auto [memo, fresh] = known.try_emplace(std::uint64_t(bx) << 32 | by, 0.0);
        if (!fresh) {
            if (std::isfinite(memo->second))
                nearest.push_back(float(memo->second));
            continue;
        }
        const auto [cx, cy] = cellOf(p);
        double best = INFINITY;
        const auto visit = [&](long gx, long gy) {
            if (gx < 0 || gy < 0 || gx >= cols || gy >= rows ||
                !occupied[size_t(gy) * size_t(cols) + size_t(gx)])
                return;
            const long long at = key(gx, gy);
            for (auto it = std::lower_bound(grid.begin(), grid.end(), std::make_pair(at, 0u));
                 it != grid.end() && it->first == at; ++it)
                if (it->second != idx[k]) {
                    const double d = (pts[it->second] - p).norm();
                    if (d > 0) // a coincident point is no spacing
                        best = std::min(best, d);
                }
        };
        // The ring of cells at distance r, only where it crosses the grid: points on a line
        // make a grid of 4096 x 1 cells, whose full rings cost 67 million visits a point.
        const long rings = std::max(std::max(cx, cols - 1 - cx), std::max(cy, rows - 1 - cy));
        for (long r = 0; r <= rings; ++r) {
            const long x0r = std::max(0l, cx - r), x1r = std::min(cols - 1, cx + r);
            const long y0r = std::max(0l, cy - r + 1), y1r = std::min(rows - 1, cy + r - 1);
            for (long gy : {cy - r, cy + r}) {
                if (gy >= 0 && gy < rows)
                    for (long gx = x0r; gx <= x1r; ++gx)
                        visit(gx, gy);
                if (r == 0)
                    break;
            }
            for (long gx : {cx - r, cx + r})
                if (r > 0 && gx >= 0 && gx < cols)
                    for (long gy = y0r; gy <= y1r; ++gy)
                        visit(gx, gy);
            if (best <= double(r) * cell)
                break;
        }
        memo->second = best;
        if (std::isfinite(best))
            nearest.push_back(float(best));
    }
    return median(std::move(nearest));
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
