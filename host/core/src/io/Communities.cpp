// Communities by modularity: our local moves around igraph's Leiden on the groups they make.

#include "Communities.h"
#include "IgraphSupport.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cvn::io {
namespace {

// Louvain's local moves: each node, in a random order, goes to the neighbouring community
// that raises the modularity most (resolution 1), sweep after sweep until few nodes move.
// strength: of each node, its edges to itself included (the groups of a coarser level). comm
// holds a community below n for each node on entry and on return. False when cancelled.
bool localMoves(const WeightedGraph &g, const std::vector<double> &strength,
                std::vector<unsigned> &comm, SplitMix &rng, unsigned sweeps, Progress &progress,
                double base, double span) {
    const unsigned n = g.size();
    std::vector<double> total(n, 0);
    double twiceM = 0;
    for (unsigned u = 0; u < n; ++u) {
        total[comm[u]] += strength[u];
        twiceM += strength[u];
    }
    if (twiceM <= 0)
        return true;
    std::vector<double> toward(n, 0);
    std::vector<unsigned> touched;
    std::vector<char> seen(n, 0);
    for (unsigned sweep = 0; sweep < sweeps; ++sweep) {
        unsigned moved = 0;
        for (unsigned u : shuffled(n, rng)) {
            const unsigned from = comm[u];
            const double k = strength[u];
            total[from] -= k;
            touched.clear();
            touched.push_back(from);
            seen[from] = 1;
            for (unsigned e = g.start[u]; e < g.start[u + 1]; ++e) {
                const unsigned c = comm[g.to[e]];
                if (!seen[c]) {
                    seen[c] = 1;
                    touched.push_back(c);
                }
                toward[c] += g.weight[e];
            }
            unsigned best = from;
            double bestGain = toward[from] - k * total[from] / twiceM;
            for (unsigned c : touched) {
                const double gain = toward[c] - k * total[c] / twiceM;
                if (gain > bestGain + 1e-12 * k) {
                    bestGain = gain;
                    best = c;
                }
            }
            for (unsigned c : touched) {
                toward[c] = 0;
                seen[c] = 0;
            }
            comm[u] = best;
            total[best] += k;
            moved += best != from;
        }
        if (!progress.report(base + span * double(sweep + 1) / double(sweeps), "communities"))
            return false;
        if (moved <= n / 100)
            break;
    }
    return true;
}

// Numbers the communities 0.. in the order of their first node; returns their count.
unsigned compact(std::vector<unsigned> &comm) {
    std::vector<unsigned> index(comm.size(), ~0u);
    unsigned next = 0;
    for (unsigned &c : comm) {
        if (index[c] == ~0u)
            index[c] = next++;
        c = index[c];
    }
    return next;
}

// igraph's Leiden (modularity: node weights the strengths, resolution 1 / 2m) on the graph of
// groups; false when igraph fails (no memory), which leaves groups as they are.
// A group's edges inside it are left out of the graph but not of its strength: moving whole
// groups changes nothing about them.
bool leiden(const WeightedGraph &groups, std::vector<double> strength, std::uint64_t seed,
            std::vector<unsigned> &membership) {
    const unsigned n = groups.size();
    ig::Session session;
    std::vector<igraph_integer_t> ends;
    std::vector<igraph_real_t> weights;
    for (unsigned u = 0; u < n; ++u)
        for (unsigned e = groups.start[u]; e < groups.start[u + 1]; ++e)
            if (u < groups.to[e]) {
                ends.push_back(u);
                ends.push_back(groups.to[e]);
                weights.push_back(groups.weight[e]);
            }
    double twiceM = 0;
    for (double k : strength)
        twiceM += k;
    if (ends.empty())
        return false;
    igraph_vector_int_t endsView;
    igraph_vector_int_view(&endsView, ends.data(), igraph_integer_t(ends.size()));
    const ig::Graph graph(igraph_create, &endsView, igraph_integer_t(n), IGRAPH_UNDIRECTED);
    if (!graph)
        return false;
    igraph_vector_t weightView, strengthView;
    igraph_vector_view(&weightView, weights.data(), igraph_integer_t(weights.size()));
    igraph_vector_view(&strengthView, strength.data(), igraph_integer_t(strength.size()));
    ig::VectorInt result(igraph_vector_int_init, igraph_integer_t(0));
    if (!result)
        return false;
    igraph_rng_seed(igraph_rng_default(), igraph_uint_t(seed));
    igraph_integer_t clusters = 0;
    igraph_real_t quality = 0;
    const igraph_error_t rc =
        igraph_community_leiden(graph.get(), &weightView, &strengthView, 1.0 / twiceM, 0.01, false,
                                2, result.get(), &clusters, &quality);
    if (const int stale = IGRAPH_FINALLY_STACK_SIZE(); stale > 0)
        IGRAPH_FINALLY_CLEAN(stale);
    ig::takeError();
    if (rc != IGRAPH_SUCCESS || igraph_vector_int_size(result.get()) != igraph_integer_t(n))
        return false;
    membership.resize(n);
    for (unsigned u = 0; u < n; ++u)
        membership[u] = unsigned(VECTOR(*result)[u]);
    return true;
}

} // namespace

// The strengths of groups: the sums of their members'.
std::vector<double> groupStrengths(const std::vector<double> &strength,
                                   const std::vector<unsigned> &group, unsigned groups) {
    std::vector<double> out(groups, 0);
    for (size_t u = 0; u < group.size(); ++u)
        out[group[u]] += strength[u];
    return out;
}

bool findCommunities(const WeightedGraph &g, std::uint64_t seed, Progress &progress,
                     Communities &out) {
    const unsigned n = g.size();
    SplitMix rng(seed);
    std::vector<double> strength(n, 0);
    for (unsigned u = 0; u < n; ++u)
        for (unsigned e = g.start[u]; e < g.start[u + 1]; ++e)
            strength[u] += g.weight[e];
    std::vector<unsigned> comm(n);
    std::iota(comm.begin(), comm.end(), 0u);
    if (!localMoves(g, strength, comm, rng, 4, progress, 0, 0.4))
        return false;
    // Louvain's levels: the groups as nodes, their local moves, until they merge no more.
    unsigned groups = compact(comm);
    WeightedGraph level = contract(g, comm, groups);
    std::vector<double> levelStrength = groupStrengths(strength, comm, groups);
    for (int depth = 0; depth < 20 && level.size() > 1; ++depth) {
        std::vector<unsigned> merged(level.size());
        std::iota(merged.begin(), merged.end(), 0u);
        if (!localMoves(level, levelStrength, merged, rng, 8, progress, 0.4, 0))
            return false;
        const unsigned fewer = compact(merged);
        if (fewer == level.size())
            break;
        for (unsigned &c : comm)
            c = merged[c];
        levelStrength = groupStrengths(levelStrength, merged, fewer);
        level = contract(level, merged, fewer);
    }
    // Leiden's refinement on the top level, then single nodes once more: the first level's
    // moves were made before the communities took shape.
    std::vector<unsigned> merged;
    if (level.size() > 1 && leiden(level, levelStrength, seed, merged))
        for (unsigned &c : comm)
            c = merged[c];
    if (!progress.report(0.7, "communities"))
        return false;
    if (!localMoves(g, strength, comm, rng, 2, progress, 0.7, 0.3))
        return false;
    compact(comm);
    // By size, largest first; equal sizes in the order of their first node.
    const unsigned count = n == 0 ? 0 : *std::max_element(comm.begin(), comm.end()) + 1;
    std::vector<unsigned> size(count, 0);
    for (unsigned c : comm)
        ++size[c];
    std::vector<unsigned> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return size[a] > size[b]; });
    std::vector<unsigned> rank(count);
    for (unsigned r = 0; r < count; ++r)
        rank[order[r]] = r;
    out.of.resize(n);
    for (unsigned u = 0; u < n; ++u)
        out.of[u] = rank[comm[u]];
    out.size.resize(count);
    for (unsigned c = 0; c < count; ++c)
        out.size[rank[c]] = size[c];
    return progress.report(1, "communities");
}

const std::vector<Color> &communityPalette() {
    // Hues apart first, then lighter and darker ones; each readable on white.
    static const std::vector<Color> palette{
        {31, 110, 190}, {238, 119, 20}, {44, 160, 60},   {214, 39, 40},
        {145, 95, 190}, {23, 180, 200}, {230, 100, 180}, {150, 100, 60},
        {180, 180, 30}, {0, 80, 110},   {250, 180, 0},   {110, 30, 70},
    };
    return palette;
}

Color smallCommunityColor() {
    return Color(165, 165, 170);
}

std::vector<Color> communityColors(const WeightedGraph &g, const Communities &c, unsigned small) {
    const auto &palette = communityPalette();
    const auto count = unsigned(c.size.size());
    std::vector<Color> colors(count, smallCommunityColor());
    std::vector<unsigned> slot(count, ~0u); // palette index of each coloured community
    for (unsigned k = 0; k < count && k < palette.size(); ++k)
        if (c.size[k] >= small)
            slot[k] = k;
    // Past the palette, a large community takes the colour its coloured neighbours are least
    // bound to, so that two communities side by side rarely share one.
    const WeightedGraph between =
        count > palette.size() ? contract(g, c.of, count) : WeightedGraph{};
    std::vector<double> bound(palette.size());
    for (auto k = unsigned(palette.size()); k < count; ++k) {
        if (c.size[k] < small)
            continue;
        std::fill(bound.begin(), bound.end(), 0.0);
        for (unsigned e = between.start[k]; e < between.start[k + 1]; ++e)
            if (slot[between.to[e]] != ~0u)
                bound[slot[between.to[e]]] += between.weight[e];
        slot[k] = unsigned(std::min_element(bound.begin(), bound.end()) - bound.begin());
    }
    for (unsigned k = 0; k < count; ++k)
        if (slot[k] != ~0u)
            colors[k] = palette[slot[k]];
    return colors;
}

} // namespace cvn::io
