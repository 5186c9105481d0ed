/*
 * Builds three kinds of synthetic graph and returns each as an owned Graph with its node
 * properties filled in. The clustered kind scatters nodes around random centres, sorts them into a
 * grid of cells and draws edges to neighbours there or, by a given share, to random nodes. The
 * planted partition draws edges within and across equal blocks, and the grid links nodes to the
 * right and below. The two random kinds draw from one seeded Rng, so changing the number or order
 * of draws changes the graph a seed gives.
 */
#include <corvena/Property.h>
#include <corvena/io/Generators.h>
#include <corvena/io/ViewDefaults.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace cvn {
namespace {

// splitmix64: tiny, fast and the same on every platform (std distributions are not).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Scales the upper 32 bits to [0, n) by a multiply and shift: for n = 10 an upper half of
    // 0x80000000 gives 5. The product fits 64 bits, and n = 0 gives 0.
    unsigned below(unsigned n) { return unsigned((next() >> 32) * n >> 32); }
    // Box-Muller: two uniform draws make one standard normal value. The lower bound on u keeps log
    // away from 0, where it is infinite.
    double gaussian() {
        const double u = std::max(uniform(), 1e-300), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::uint64_t s_;
};

constexpr std::array<Color, 8> kPalette{{{228, 26, 28},
                                         {55, 126, 184},
                                         {77, 175, 74},
                                         {152, 78, 163},
                                         {255, 127, 0},
                                         {166, 86, 40},
                                         {247, 129, 191},
                                         {23, 190, 207}}};

} // namespace

std::unique_ptr<Graph> makeClusteredGraph(const ClusteredGraphParams &p) {
    auto g = std::make_unique<Graph>();
    const unsigned n = p.nodes;
    // Between 1 and n clusters, and 1 for an empty graph, so k - 1 and the arrays below stay
    // valid: 20 clusters asked of 5 nodes become 5.
    const unsigned k = std::max(1u, std::min(p.clusters, std::max(1u, n)));
    Rng rng(p.seed);
    g->reserveNodes(n);
    g->reserveEdges(n > 0 ? p.edges : 0);
    if (n > 0)
        g->addNodes(n);

    // Clusters of varying weight and spread in a 1000 x 1000 square.
    std::vector<double> cx(k), cy(k), sigma(k), cumulative(k);
    // Each cluster adds a weight between 0.4 and 1.4 to a running sum, which the node loop
    // searches to pick clusters in proportion to weight.
    double sum = 0;
    for (unsigned c = 0; c < k; ++c) {
        cx[c] = 100 + 800 * rng.uniform();
        cy[c] = 100 + 800 * rng.uniform();
        sigma[c] = 25 + 50 * rng.uniform();
        sum += 0.4 + rng.uniform();
        cumulative[c] = sum;
    }
    std::vector<float> x(n), y(n);
    std::vector<unsigned> cluster(n);
    std::vector<std::vector<unsigned>> members(k);
    for (unsigned i = 0; i < n; ++i) {
        // The first running sum above r names the cluster: with sums 1.0, 1.5 and 2.5, r = 1.2
        // gives cluster 1. The min below covers an r that rounds up to the full sum, for which the
        // search finds nothing.
        const double r = rng.uniform() * sum;
        const unsigned c = unsigned(std::upper_bound(cumulative.begin(), cumulative.end(), r) -
                                    cumulative.begin());
        cluster[i] = std::min(c, k - 1);
        x[i] = float(cx[cluster[i]] + sigma[cluster[i]] * rng.gaussian());
        y[i] = float(cy[cluster[i]] + sigma[cluster[i]] * rng.gaussian());
        members[cluster[i]].push_back(i);
    }

    // A grid of about one node per cell finds near neighbours in constant time.
    float minX = 0, maxX = 1, minY = 0, maxY = 1;
    if (n > 0) {
        minX = *std::min_element(x.begin(), x.end());
        maxX = *std::max_element(x.begin(), x.end());
        minY = *std::min_element(y.begin(), y.end());
        maxY = *std::max_element(y.begin(), y.end());
    }
    const unsigned side = std::max(1u, unsigned(std::sqrt(double(n))));
    // The floor keeps the divisions in cellOf defined when all nodes share a coordinate.
    const float cw = std::max(1e-6f, (maxX - minX) / float(side));
    const float ch = std::max(1e-6f, (maxY - minY) / float(side));
    // The node at the maximum would fall one past the last column or row, so both are held to side
    // - 1.
    auto cellOf = [&](float px, float py) {
        const unsigned ix = std::min(side - 1, unsigned(std::max(0.f, (px - minX) / cw)));
        const unsigned iy = std::min(side - 1, unsigned(std::max(0.f, (py - minY) / ch)));
        return std::pair<unsigned, unsigned>(ix, iy);
    };
    // Counting sort by cell: counts go one place to the right, so after the running sum the nodes
    // of cell c are order[start[c]] up to order[start[c + 1] - 1]. Counts of 2, 0 and 3 give
    // starts 0, 2, 2, 5.
    std::vector<unsigned> start(size_t(side) * side + 1, 0), order(n);
    for (unsigned i = 0; i < n; ++i) {
        auto [ix, iy] = cellOf(x[i], y[i]);
        ++start[size_t(iy) * side + ix + 1];
    }
    for (size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    {
        // A copy, since each placed node advances its cell's position while start must keep the
        // boundaries for nearNeighbour.
        std::vector<unsigned> fill(start.begin(), start.end() - 1);
        for (unsigned i = 0; i < n; ++i) {
            auto [ix, iy] = cellOf(x[i], y[i]);
            order[fill[size_t(iy) * side + ix]++] = i;
        }
    }

    auto randomOther = [&](unsigned u) {
        unsigned v = rng.below(n);
        return v == u ? (v + 1) % n : v;
    };
    // Tries up to 12 random cells among u's own and the eight around it; one off the grid, an
    // empty one or a draw of u itself costs a try.
    auto nearNeighbour = [&](unsigned u) {
        auto [ix, iy] = cellOf(x[u], y[u]);
        for (int attempt = 0; attempt < 12; ++attempt) {
            const int dx = int(rng.below(3)) - 1, dy = int(rng.below(3)) - 1;
            const int jx = int(ix) + dx, jy = int(iy) + dy;
            if (jx < 0 || jy < 0 || jx >= int(side) || jy >= int(side))
                continue;
            const size_t cell = size_t(jy) * side + size_t(jx);
            const unsigned count = start[cell + 1] - start[cell];
            if (count == 0)
                continue;
            const unsigned v = order[start[cell] + rng.below(count)];
            if (v != u)
                return v;
        }
        // Sparse surroundings: any node of the same cluster.
        const auto &m = members[cluster[u]];
        const unsigned v = m[rng.below(unsigned(m.size()))];
        return v != u ? v : randomOther(u);
    };

    const auto &nodes = g->nodes();
    if (n > 0) {
        for (unsigned e = 0; e < p.edges; ++e) {
            const unsigned u = rng.below(n);
            unsigned v = u;
            if (n > 1)
                v = rng.uniform() < p.longEdgeShare ? randomOther(u) : nearNeighbour(u);
            g->addEdge(nodes[u], nodes[v]);
        }
    }

    auto *layout = g->getProperty<LayoutProperty>(viewprop::Layout);
    auto *color = g->getProperty<ColorProperty>(viewprop::Color);
    auto *clusterProp = g->getProperty<DoubleProperty>("cluster");
    for (unsigned i = 0; i < n; ++i)
        layout->setNodeValue(nodes[i], Coord(x[i], y[i], 0.f));
    GivenViewProperties given;
    given.nodeColor = true; // the cluster colours below
    applyViewDefaults(*g, given);
    for (unsigned i = 0; i < n; ++i) {
        // Colours repeat after eight clusters, so cluster 9 looks like cluster 1; the "cluster"
        // property keeps them apart.
        color->setNodeValue(nodes[i], kPalette[cluster[i] % kPalette.size()]);
        clusterProp->setNodeValue(nodes[i], double(cluster[i]));
    }
    return g;
}

std::unique_ptr<Graph> makePlantedPartition(const PlantedPartitionParams &p) {
    auto g = std::make_unique<Graph>();
    const unsigned per = p.nodesPerBlock, blocks = std::max(1u, p.blocks), n = blocks * per;
    // Blocks of no nodes return here, so the divisions by per below never see 0.
    if (n == 0)
        return g;
    g->addNodes(n);
    const auto &nodes = g->nodes();
    auto *block = g->getProperty<DoubleProperty>("block");
    for (unsigned i = 0; i < n; ++i)
        block->setNodeValue(nodes[i], double(i / per));
    if (n < 2)
        return g;
    Rng rng(p.seed);
    std::vector<std::pair<node, node>> ends;
    ends.reserve(p.edges);
    while (ends.size() < p.edges) {
        const unsigned a = rng.below(n);
        const unsigned b =
            rng.uniform() < p.inside || per < 2 ? a / per * per + rng.below(per) : rng.below(n);
        if (a != b)
            ends.emplace_back(nodes[a], nodes[b]);
    }
    g->addEdges(ends);
    return g;
}

std::unique_ptr<Graph> makeGridGraph(unsigned columns, unsigned rows) {
    auto g = std::make_unique<Graph>();
    const unsigned n = columns * rows;
    if (n > 0)
        g->addNodes(n);
    g->reserveEdges(2 * n);
    const auto &nodes = g->nodes();
    auto *layout = g->getProperty<LayoutProperty>(viewprop::Layout);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < columns; ++c) {
            const unsigned i = r * columns + c;
            layout->setNodeValue(nodes[i], Coord(float(c), float(r), 0.f));
            // Linking only right and down makes each neighbouring pair once: 3 columns by 2 rows
            // give 4 + 3 = 7 edges, within the 2n = 12 reserved.
            if (c + 1 < columns)
                g->addEdge(nodes[i], nodes[i + 1]);
            if (r + 1 < rows)
                g->addEdge(nodes[i], nodes[i + columns]);
        }
    applyViewDefaults(*g);
    return g;
}

} // namespace cvn
