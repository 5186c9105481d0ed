#ifndef CORVENA_IO_FORCELAYOUT_H
#define CORVENA_IO_FORCELAYOUT_H

// A multilevel spring-electrical layout of our own: coarsened by matching, repulsion by a
// Barnes-Hut tree, each level's forces in parallel blocks. No igraph: igraph 0.10 as Debian
// builds it is not thread-safe (IGRAPH_THREAD_SAFE is 0; two layouts on two threads corrupt
// its global cleanup stack and abort), and this runs on several threads at once.

#include "ImportInternal.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace cvn::io {

struct Point {
    float x = 0, y = 0;
};

/// An undirected graph as adjacency rows: both directions of each edge, multi-edges merged
/// into one of their summed weight, no self-loops; a mass per node (the nodes it stands for).
struct WeightedGraph {
    std::vector<unsigned> start{0}; // size() + 1
    std::vector<unsigned> to;
    std::vector<float> weight;
    std::vector<float> mass;
    unsigned size() const { return unsigned(start.size() - 1); }
    /// n nodes of mass 1 and the edges (ends below n) of weight 1 each.
    static WeightedGraph fromEdges(unsigned n,
                                   const std::vector<std::pair<unsigned, unsigned>> &edges);
};

/// The graph of the groups of g (group[u] below groups): masses and the weights of the edges
/// between two groups summed, the edges inside a group left out.
WeightedGraph contract(const WeightedGraph &g, const std::vector<unsigned> &group, unsigned groups);

/// The work of one layout shared by its tasks on several threads: each adds what it did; the
/// thread that made it reports the share done to `progress`, and any thread sees a cancel.
class LayoutWork {
public:
    /// Reports base + span * done / total to progress's "layout" stage.
    LayoutWork(Progress &progress, double total, double base = 0, double span = 1);
    /// Adds done work; false once cancelled.
    bool advance(double work);
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    Progress &progress_;
    const std::thread::id owner_;
    double total_, base_, span_;
    std::atomic<double> done_{0};
    std::atomic<bool> cancelled_{false};
};

/// The work forceLayout does on a graph of n nodes and `adjacency` row entries, in the units
/// it advances LayoutWork by.
double forceLayoutCost(unsigned n, std::size_t adjacency);

/// How an edge pulls its ends together: Quadratic, the spring-electrical model's d^2 (even
/// spacing, the communities' insides); Constant, the force of LinLog's energy (groups bound
/// strongly stand apart from those bound by a few stray edges: the graph of communities).
enum class Springs { Quadratic, Constant };

/// Positions for g (edge lengths about 1), deterministic for the seed whatever the number of
/// threads. parallel: its levels' forces in blocks on all cores (for one large graph; many
/// small ones run side by side instead). False when work was cancelled.
bool forceLayout(const WeightedGraph &g, std::uint64_t seed, bool parallel, LayoutWork &work,
                 std::vector<Point> &pos, Springs springs = Springs::Quadratic);

/// A stream of pseudo-random numbers, the same for a seed on every platform.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    /// In [0, 1).
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    /// In [0, n).
    unsigned below(unsigned n) { return unsigned(uniform() * n); }

private:
    std::uint64_t s_;
};

/// 0..n-1 in a seeded random order.
std::vector<unsigned> shuffled(unsigned n, SplitMix &rng);

} // namespace cvn::io

#endif
