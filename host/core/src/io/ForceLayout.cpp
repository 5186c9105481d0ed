// The multilevel spring-electrical layout: matching to coarsen, a Barnes-Hut tree for the
// repulsion, an adaptive step (steps of one length along each node's force, growing while the
// energy falls, shrinking when it rises).

#include "ForceLayout.h"

#include <corvena/ParallelBlocks.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace cvn::io {

// Builds an adjacency list in two passes: raw lists with each edge under both its ends, then one
// entry per neighbour with the parallel edges summed. Self-loops are dropped. For n = 3 and the
// edges 0-1, 1-0, 2-2, 1-2, node 0 gets neighbour 1 with weight 2, and start becomes 0, 1, 3, 4.
// Every end must be below n.
WeightedGraph WeightedGraph::fromEdges(unsigned n,
                                       const std::vector<std::pair<unsigned, unsigned>> &edges) {
    std::vector<unsigned> rawStart(size_t(n) + 1, 0);
    for (auto [s, t] : edges)
        if (s != t) {
            // Counting one place further on makes the running sum below turn the counts into the
            // start of each node's list.
            ++rawStart[s + 1];
            ++rawStart[t + 1];
        }
    std::partial_sum(rawStart.begin(), rawStart.end(), rawStart.begin());
    std::vector<unsigned> raw(rawStart.back()), fill(rawStart.begin(), rawStart.end() - 1);
    for (auto [s, t] : edges)
        if (s != t) {
            raw[fill[s]++] = t;
            raw[fill[t]++] = s;
        }
    WeightedGraph g;
    g.start.assign(size_t(n) + 1, 0);
    g.to.reserve(raw.size());
    g.weight.reserve(raw.size());
    // mark[v] == u says that v already has an entry in u's list, at slot[v]. Since each u marks
    // with its own number, nothing needs clearing between nodes.
    std::vector<unsigned> mark(n, ~0u), slot(n, 0);
    for (unsigned u = 0; u < n; ++u) {
        for (unsigned e = rawStart[u]; e < rawStart[u + 1]; ++e) {
            const unsigned v = raw[e];
            if (mark[v] != u) {
                mark[v] = u;
                slot[v] = unsigned(g.to.size());
                g.to.push_back(v);
                g.weight.push_back(1.f);
            } else {
                g.weight[slot[v]] += 1.f;
            }
        }
        g.start[u + 1] = unsigned(g.to.size());
    }
    g.mass.assign(n, 1.f);
    return g;
}

// The constructing thread becomes the owner, the only one that calls progress. The floor of 1 for
// total keeps the division in advance() defined.
LayoutWork::LayoutWork(Progress &progress, double total, double base, double span)
    : progress_(progress), owner_(std::this_thread::get_id()), total_(std::max(total, 1.0)),
      base_(base), span_(span) {}

// Can be called from several threads: each adds its work, the owner reports, and the others learn
// of a cancellation from the returned flag. With base 0.2 and span 0.5, half the total done is
// reported as 0.45.
bool LayoutWork::advance(double work) {
    // C++17 has no fetch_add for doubles.
    double done = done_.load(std::memory_order_relaxed);
    // A failed exchange loads the current value into done, so the retry adds to the latest sum.
    while (!done_.compare_exchange_weak(done, done + work, std::memory_order_relaxed)) {
    }
    done += work;
    // Testing cancelled() first keeps progress from being asked again once it has refused.
    if (std::this_thread::get_id() == owner_ && !cancelled() &&
        !progress_.report(std::min(1.0, base_ + span_ * std::min(1.0, done / total_)), "layout"))
        cancelled_ = true;
    return !cancelled();
}

// The unit in which work is counted, in proportion to one iteration over the nodes and both
// directions of each edge. The 1 keeps it positive for an empty graph, since forceLayout divides
// by a sum of these.
double forceLayoutCost(unsigned n, std::size_t adjacency) {
    return double(n) + double(adjacency) + 1.0;
}

std::vector<unsigned> shuffled(unsigned n, SplitMix &rng) {
    std::vector<unsigned> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // A Fisher-Yates shuffle from the end; rng.below(i) has to stay under i. The order depends
    // only on the state of rng, so the same seed repeats it.
    for (unsigned i = n; i > 1; --i)
        std::swap(order[i - 1], order[rng.below(i)]);
    return order;
}

WeightedGraph contract(const WeightedGraph &g, const std::vector<unsigned> &group,
                       unsigned groups) {
    // Gathers each group's members with a counting sort, then merges their lists: edges inside a
    // group vanish and edges between two groups add up. Every entry of group must be below groups.
    // For the path 0-1-2 with groups 0, 0, 1, the result is a node of mass 2 and one of mass 1,
    // joined by weight 1.
    const unsigned n = g.size();
    std::vector<unsigned> first(size_t(groups) + 1, 0), members(n);
    for (unsigned u = 0; u < n; ++u)
        ++first[group[u] + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    {
        std::vector<unsigned> fill(first.begin(), first.end() - 1);
        for (unsigned u = 0; u < n; ++u)
            members[fill[group[u]]++] = u;
    }
    WeightedGraph c;
    c.mass.assign(groups, 0.f);
    c.start.assign(size_t(groups) + 1, 0);
    std::vector<unsigned> mark(groups, ~0u), slot(groups, 0);
    for (unsigned h = 0; h < groups; ++h) {
        for (unsigned k = first[h]; k < first[h + 1]; ++k) {
            const unsigned u = members[k];
            c.mass[h] += g.mass[u];
            for (unsigned e = g.start[u]; e < g.start[u + 1]; ++e) {
                const unsigned other = group[g.to[e]];
                // Dropping these keeps the result free of self-loops, like the graphs from
                // fromEdges.
                if (other == h)
                    continue;
                // Group h marks the groups it has reached, as the nodes do in fromEdges, so a
                // second edge to the same group adds to its weight.
                if (mark[other] != h) {
                    mark[other] = h;
                    slot[other] = unsigned(c.to.size());
                    c.to.push_back(other);
                    c.weight.push_back(g.weight[e]);
                } else {
                    c.weight[slot[other]] += g.weight[e];
                }
            }
        }
        c.start[h + 1] = unsigned(c.to.size());
    }
    return c;
}

namespace {

constexpr unsigned kNone = ~0u;

// One level coarser: each node, in a random order, is matched with the free neighbour of the
// heaviest edge for the least mass; a node whose neighbours are all taken joins the group of
// the one it is bound to most for its mass (a star becomes one node at once, where matching
// alone would take one leaf a level).
WeightedGraph coarsen(const WeightedGraph &g, SplitMix &rng, std::vector<unsigned> &parent) {
    // On return parent maps each node to its group, numbered from 0 in the order the groups were
    // made.
    const unsigned n = g.size();
    parent.assign(n, kNone);
    std::vector<float> groupMass;
    groupMass.reserve(n / 2 + 1);
    const std::vector<unsigned> order = shuffled(n, rng);
    for (unsigned u : order) {
        if (parent[u] != kNone)
            continue;
        unsigned best = kNone;
        float bestScore = -1;
        for (unsigned e = g.start[u]; e < g.start[u + 1]; ++e) {
            const unsigned v = g.to[e];
            if (parent[v] != kNone)
                continue;
            // Dividing by the joint mass keeps groups even: weight 2 between two nodes of mass 1
            // scores 1, while weight 3 to a node of mass 5 scores 0.5 and loses. On a tie the
            // first neighbour stays.
            const float score = g.weight[e] / (g.mass[u] + g.mass[v]);
            if (score > bestScore) {
                bestScore = score;
                best = v;
            }
        }
        if (best != kNone) {
            parent[u] = parent[best] = unsigned(groupMass.size());
            groupMass.push_back(g.mass[u] + g.mass[best]);
        }
    }
    // After the first pass no two free nodes are neighbours, so each node left over has only
    // grouped neighbours, and only one without edges makes a group of its own. In a star with five
    // leaves, the hub pairs with one leaf and the other four join here, giving one group of mass
    // 6.
    for (unsigned u : order) {
        if (parent[u] != kNone)
            continue;
        unsigned best = kNone;
        float bestScore = -1;
        for (unsigned e = g.start[u]; e < g.start[u + 1]; ++e) {
            const unsigned h = parent[g.to[e]];
            if (h == kNone)
                continue;
            const float score = g.weight[e] / groupMass[h];
            if (score > bestScore) {
                bestScore = score;
                best = h;
            }
        }
        if (best != kNone) {
            parent[u] = best;
            groupMass[best] += g.mass[u];
        } else {
            parent[u] = unsigned(groupMass.size());
            groupMass.push_back(g.mass[u]);
        }
    }
    WeightedGraph c = contract(g, parent, unsigned(groupMass.size()));
    // groupMass holds the sums the scores were computed with; contract added up the same masses
    // member by member.
    c.mass = std::move(groupMass);
    return c;
}

// A quadtree of the points with each cell's mass and centre of mass, for the repulsion of
// far groups as one.
class Tree {
public:
    // Keeps pointers to both vectors, so they must stay alive and unchanged until the last push().
    // The buffers are reused from one build to the next.
    void build(const std::vector<Point> &pos, const std::vector<float> &mass) {
        pos_ = &pos;
        mass_ = &mass;
        const auto n = unsigned(pos.size());
        idx_.resize(n);
        std::iota(idx_.begin(), idx_.end(), 0u);
        scratch_.resize(n);
        cells_.clear();
        float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const Point &p : pos) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        // The floor gives the root a width even when all points coincide. For points spread over 4
        // by 2, half is 2 * 1.0001.
        const float half = std::max(0.5f * std::max(x1 - x0, y1 - y0), 1e-6f) * 1.0001f;
        cells_.push_back(Cell{});
        make(0, 0, n, 0.5f * (x0 + x1), 0.5f * (y0 + y1), half, 0);
    }

    // The repulsion on point self from all others: the sum of mass * d / |d|^2.
    Point push(unsigned self, float theta2) const {
        const std::vector<Point> &pos = *pos_;
        const std::vector<float> &mass = *mass_;
        const Point p = pos[self];
        float fx = 0, fy = 0;
        // Opening a cell takes one entry and puts back four, a gain of three per level. At most 24
        // levels are opened, so 1 + 3 * 24 = 73 entries are needed, and the 104 here suffice. The
        // array has no bounds check, so a larger gain per level needs a larger size.
        std::array<unsigned, 4 * kDepth + 8> stack;
        unsigned top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Cell &c = cells_[stack[--top]];
            // Quadrants without points have no mass and are passed over.
            if (c.mass <= 0)
                continue;
            float dx = p.x - c.cx, dy = p.y - c.cy;
            const float d2 = dx * dx + dy * dy;
            if (c.child == kNone) {
                for (unsigned k = c.first; k < c.first + c.count; ++k) {
                    const unsigned j = idx_[k];
                    if (j == self)
                        continue;
                    dx = p.x - pos[j].x;
                    dy = p.y - pos[j].y;
                    float e2 = dx * dx + dy * dy;
                    if (e2 < 1e-8f) { // on one point: apart along x, by index
                        // The two points of a pair get opposite signs and so move apart. The
                        // distance of 1e-4 matches the 1e-8 set for its square, which makes the
                        // push finite.
                        dx = self < j ? -1e-4f : 1e-4f;
                        dy = 0;
                        e2 = 1e-8f;
                    }
                    fx += mass[j] * dx / e2;
                    fy += mass[j] * dy / e2;
                }
            } else if (4 * c.half * c.half < theta2 * d2) {
                // The test compares squares, width^2 with theta^2 * d^2, to avoid a root. With
                // theta 1.5, a cell of width 2 at distance 2 is taken as one, as 4 < 9; at
                // distance 1 it is opened, as 4 > 2.25.
                fx += c.mass * dx / d2;
                fy += c.mass * dy / d2;
            } else {
                for (unsigned q = 0; q < 4; ++q)
                    stack[top++] = c.child + q;
            }
        }
        return Point{fx, fy};
    }

private:
    // Stops the recursion for points that no split can separate, such as equal ones. A leaf at
    // this depth may therefore hold more than kLeaf points.
    static constexpr unsigned kDepth = 24;
    static constexpr unsigned kLeaf = 8;
    struct Cell {
        float cx = 0, cy = 0, mass = 0, half = 0;
        unsigned child = kNone; // the first of four, or kNone for a leaf
        unsigned first = 0, count = 0;
    };

    void make(unsigned cell, unsigned first, unsigned count, float mx, float my, float half,
              unsigned depth) {
        // A cell owns the run of idx_ from first over count entries, and its children divide that
        // run. mx and my are the middle of the square, where it is split; cx and cy are the centre
        // of mass. Cells are addressed by number because cells_ can move when it grows.
        const std::vector<Point> &pos = *pos_;
        const std::vector<float> &mass = *mass_;
        cells_[cell].half = half;
        cells_[cell].first = first;
        cells_[cell].count = count;
        if (count <= kLeaf || depth >= kDepth) {
            double m = 0, sx = 0, sy = 0;
            for (unsigned k = first; k < first + count; ++k) {
                const unsigned j = idx_[k];
                m += mass[j];
                sx += double(mass[j]) * pos[j].x;
                sy += double(mass[j]) * pos[j].y;
            }
            Cell &c = cells_[cell];
            c.mass = float(m);
            // A cell without mass falls back to the middle of its square instead of dividing zero
            // by zero.
            c.cx = m > 0 ? float(sx / m) : mx;
            c.cy = m > 0 ? float(sy / m) : my;
            return;
        }
        // Stable four-way split of the run by quadrant.
        std::array<unsigned, 5> at{};
        // Bit 0 is the half with larger x, bit 1 the half with larger y. The children's middles
        // below use the same bits, and the two must agree. A point on the dividing line goes to
        // the larger side.
        const auto quadrant = [&](unsigned j) {
            return unsigned(pos[j].x >= mx) | unsigned(pos[j].y >= my) << 1;
        };
        // With 3, 0, 2 and 1 points in the quadrants, at becomes 0, 3, 3, 5, 6: quadrant q owns
        // the entries from at[q] up to at[q + 1], counted from first.
        for (unsigned k = first; k < first + count; ++k)
            ++at[quadrant(idx_[k]) + 1];
        for (unsigned q = 0; q < 4; ++q)
            at[q + 1] += at[q];
        std::array<unsigned, 4> fill{at[0], at[1], at[2], at[3]};
        for (unsigned k = first; k < first + count; ++k) {
            const unsigned j = idx_[k];
            scratch_[first + fill[quadrant(j)]++] = j;
        }
        std::copy(scratch_.begin() + first, scratch_.begin() + first + count, idx_.begin() + first);
        const auto child = unsigned(cells_.size());
        // All four are added at once so that they lie side by side, as push() expects from child +
        // q. This may move the cells, so no reference to one can be held across it or across
        // make().
        cells_.resize(cells_.size() + 4);
        cells_[cell].child = child;
        const float h = 0.5f * half;
        double m = 0, sx = 0, sy = 0;
        for (unsigned q = 0; q < 4; ++q) {
            const float cx = mx + ((q & 1) ? h : -h), cy = my + ((q & 2) ? h : -h);
            make(child + q, first + at[q], at[q + 1] - at[q], cx, cy, h, depth + 1);
            // Taken after the child's make() has returned; its mass and centre are final by then.
            const Cell &c = cells_[child + q];
            m += c.mass;
            sx += double(c.mass) * c.cx;
            sy += double(c.mass) * c.cy;
        }
        Cell &c = cells_[cell];
        c.mass = float(m);
        c.cx = m > 0 ? float(sx / m) : mx;
        c.cy = m > 0 ? float(sy / m) : my;
    }

    const std::vector<Point> *pos_ = nullptr;
    const std::vector<float> *mass_ = nullptr;
    std::vector<Cell> cells_;
    std::vector<unsigned> idx_, scratch_;
};

// Iterations at most for a level of n nodes: the small coarse levels shape the whole, the
// large fine ones only settle what their parents placed.
unsigned maxIterations(unsigned n) {
    return n <= 100 ? 300 : n <= 1000 ? 60 : n <= 10000 ? 30 : n <= 100000 ? 20 : 15;
}

constexpr float kRepulsion = 0.2f; // the spring-electrical model's C, with K = 1
constexpr float kTheta = 1.5f;     // Barnes-Hut: a cell of width w at distance d is one if w < θd

// Moves pos towards a minimum of the spring-electrical energy of g, one step length for every
// node each iteration. False when work was cancelled.
bool relax(const WeightedGraph &g, std::vector<Point> &pos, unsigned iterations, float step,
           Springs springs, bool parallel, LayoutWork &work, double scale) {
    const unsigned n = g.size();
    // Nothing can move, but the planned iterations are still counted, so that the progress adds
    // up.
    if (n < 2)
        return work.advance(scale * double(iterations) * forceLayoutCost(n, g.to.size()));
    double totalMass = 0;
    for (float m : g.mass)
        totalMass += m;
    // Gravity towards the centre holds parts without edges between them (a community cut in
    // two); at the layout's expected radius it is a tenth of the repulsion of all the mass.
    const double radius = std::sqrt(totalMass);
    // The pull on a node is gravity * mu * gd^2. For a total mass of 100 the radius is 10 and
    // gravity is 0.002, so mass 1 at that radius is pulled with 0.2, against a repulsion of 0.2 *
    // 100 / 10 = 2.
    const float gravity = float(0.1 * kRepulsion * totalMass / (radius * radius * radius));
    const float step0 = step;
    Tree tree;
    std::vector<Point> next(n);
    constexpr std::size_t perBlock = 1024;
    // Each block writes only its own slot, so no lock is needed. Adding the slots in block order
    // makes the sum independent of which block ends first.
    std::vector<double> energy(blockCount(n, perBlock));
    double lastEnergy = INFINITY;
    int rising = 0;
    const double cost = scale * forceLayoutCost(n, g.to.size());
    unsigned it = 0;
    for (; it < iterations; ++it) {
        tree.build(pos, g.mass);
        double cx = 0, cy = 0;
        for (unsigned u = 0; u < n; ++u) {
            cx += double(g.mass[u]) * pos[u].x;
            cy += double(g.mass[u]) * pos[u].y;
        }
        const auto centre = Point{float(cx / totalMass), float(cy / totalMass)};
        // Reads only pos and writes only next, so every node sees the positions from the start of
        // the iteration and the blocks can run in any order.
        const auto move = [&](std::size_t block, std::size_t first, std::size_t end) {
            double e = 0;
            for (auto u = unsigned(first); u < end; ++u) {
                const Point p = pos[u];
                const Point r = tree.push(u, kTheta * kTheta);
                const float mu = g.mass[u];
                float fx = kRepulsion * mu * r.x, fy = kRepulsion * mu * r.y;
                for (unsigned k = g.start[u]; k < g.start[u + 1]; ++k) {
                    const Point q = pos[g.to[k]];
                    const float dx = q.x - p.x, dy = q.y - p.y;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    // pull is multiplied by the offset below, so a quadratic spring pulls with d^2
                    // and the other kind with 1 whatever its length: at d = 3, 9 against 1. Ends
                    // on one point do not pull, which avoids a division by zero.
                    const float pull = springs == Springs::Quadratic ? d : d > 0 ? 1 / d : 0;
                    fx += g.weight[k] * pull * dx;
                    fy += g.weight[k] * pull * dy;
                }
                const float gx = p.x - centre.x, gy = p.y - centre.y;
                const float gd = std::sqrt(gx * gx + gy * gy);
                fx -= gravity * mu * gd * gx;
                fy -= gravity * mu * gd * gy;
                const float f = std::sqrt(fx * fx + fy * fy);
                // Only the direction of the force counts: a force of (3, 4) with step 0.5 moves
                // the node by (0.3, 0.4). A node without a force, or with one that is not finite,
                // stays.
                next[u] =
                    f > 0 && std::isfinite(f) ? Point{p.x + step * fx / f, p.y + step * fy / f} : p;
                // What is called energy is the sum of the squared forces.
                e += double(f) * double(f);
            }
            energy[block] = e;
        };
        // Levels below 4096 nodes run on the calling thread, in the same blocks.
        if (parallel && n >= 4 * perBlock)
            forEachBlock(n, perBlock, move);
        else
            for (std::size_t b = 0; b < energy.size(); ++b)
                move(b, b * perBlock, std::min<std::size_t>(n, (b + 1) * perBlock));
        // Only after all blocks are done, since they read pos. The tree now describes old
        // positions and is built again before the next push().
        pos.swap(next);
        double total = 0;
        for (double e : energy)
            total += e;
        // Hu's adaptive step, under a cooling envelope so that every level ends with small
        // steps whatever its energy did.
        if (total < lastEnergy) {
            // rising counts iterations in a row in which the energy fell; the fifth lengthens the
            // step by about 11 percent, and a rise starts the count again.
            if (++rising >= 5) {
                rising = 0;
                step /= 0.9f;
            }
        } else {
            rising = 0;
            step *= 0.9f;
        }
        lastEnergy = total;
        // Falls in a straight line from about step0 to 0.01: with step0 = 1 and 20 iterations, the
        // tenth may step at most 0.51. The last value lies under the limit of 0.02 below.
        const float envelope = step0 * (1.f - float(it + 1) / float(iterations)) + 0.01f;
        step = std::min(step, envelope);
        if (!work.advance(cost))
            return false;
        if (step < 0.02f)
            break;
    }
    // When the loop stops early, the iterations it saved are counted as done: stopping after 50 of
    // 60 adds the cost of 10. Without this the progress would fall short of the plan.
    return iterations <= it + 1 || work.advance(cost * double(iterations - it - 1));
}

} // namespace

// Coarsens g level by level, lays out the coarsest graph from random places, then hands the places
// down and relaxes each finer level. When cancelled it returns false and pos holds n default
// points, not a partial layout.
bool forceLayout(const WeightedGraph &g, std::uint64_t seed, bool parallel, LayoutWork &work,
                 std::vector<Point> &pos, Springs springs) {
    const unsigned n = g.size();
    pos.assign(n, Point{});
    // All the work reported here adds up to this amount, however many levels and iterations there
    // are, so a caller can total forceLayoutCost over several graphs beforehand.
    const double budget = forceLayoutCost(n, g.to.size());
    if (n < 2)
        return work.advance(budget);
    SplitMix rng(seed);
    // The levels: levels[0] is g; parents[l] maps level l's nodes to level l + 1's.
    std::vector<WeightedGraph> coarser;
    std::vector<std::vector<unsigned>> parents;
    // The reference points into coarser and ends with the next push_back, so it is fetched anew
    // each time.
    const auto level = [&](std::size_t l) -> const WeightedGraph & {
        return l == 0 ? g : coarser[l - 1];
    };
    while (level(coarser.size()).size() > 32 && coarser.size() < 60) {
        std::vector<unsigned> parent;
        WeightedGraph c = coarsen(level(coarser.size()), rng, parent);
        // A level that keeps more than nine tenths of the nodes, such as 901 of 1000, is thrown
        // away, and the level before it becomes the top.
        if (c.size() > 0.9 * level(coarser.size()).size())
            break; // hardly shrinks: nodes without edges between them
        parents.push_back(std::move(parent));
        coarser.push_back(std::move(c));
    }
    const std::size_t top = coarser.size();
    // The planned work, scaled so that the whole advances `budget`.
    double planned = 0;
    // The iteration counts must match those passed to relax() below, or the progress will not end
    // at budget. For a graph of 10 nodes there is one level with 300 iterations, and each advances
    // a 300th of budget.
    for (std::size_t l = 0; l <= top; ++l)
        planned += double(l == top ? std::max(300u, maxIterations(level(l).size()))
                                   : maxIterations(level(l).size())) *
                   forceLayoutCost(level(l).size(), level(l).to.size());
    const double scale = budget / planned;

    double totalMass = 0;
    for (float m : g.mass)
        totalMass += m;
    const auto radius = float(std::sqrt(totalMass));
    std::vector<Point> at(level(top).size());
    // Braces evaluate from left to right, so x takes the first random number and y the second, and
    // a seed gives the same start everywhere.
    for (Point &p : at)
        p = Point{radius * float(rng.uniform() - 0.5), radius * float(rng.uniform() - 0.5)};
    if (!relax(level(top), at, std::max(300u, maxIterations(level(top).size())), 0.1f * radius,
               springs, parallel, work, scale))
        return false;
    // Runs from top - 1 down to 0 without the unsigned index wrapping, and not at all when nothing
    // was coarsened. On entry, at holds the places of level l + 1.
    for (std::size_t l = top; l-- > 0;) {
        const WeightedGraph &fine = level(l);
        const std::vector<unsigned> &parent = parents[l];
        // Each group's members on a sunflower around its place, at the finer level's spacing.
        const float spacing = std::sqrt(float(totalMass) / float(fine.size()));
        std::vector<unsigned> placed(at.size(), 0);
        std::vector<float> turn(at.size());
        // A random turn for each group keeps the patterns of neighbouring groups from lining up.
        for (float &t : turn)
            t = float(rng.uniform() * 6.283185307179586);
        std::vector<Point> finer(fine.size());
        constexpr float golden = 2.39996323f;
        for (unsigned u = 0; u < fine.size(); ++u) {
            const unsigned h = parent[u];
            // k counts the members already placed: the first sits on the group's own place, the
            // second half a spacing away, the fifth a full one. The root of k keeps the density
            // even as the group grows.
            const auto k = float(placed[h]++);
            const float r = 0.5f * spacing * std::sqrt(k), a = turn[h] + k * golden;
            finer[u] = Point{at[h].x + r * std::cos(a), at[h].y + r * std::sin(a)};
        }
        at.swap(finer);
        // The first step is one spacing, enough to settle members locally while the shape from the
        // coarser level remains.
        if (!relax(fine, at, maxIterations(fine.size()), spacing, springs, parallel, work, scale))
            return false;
    }
    pos = std::move(at);
    return true;
}

} // namespace cvn::io
