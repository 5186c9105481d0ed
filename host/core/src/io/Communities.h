#ifndef CORVENA_IO_COMMUNITIES_H
#define CORVENA_IO_COMMUNITIES_H

// Communities by modularity, for the colours and the layout of a graph without them.

#include "ForceLayout.h"

#include <cstdint>
#include <vector>

namespace cvn::io {

/// The node property the import keeps each node's community in.
inline constexpr const char *kCommunityProperty = "community";

/// The community of each node, numbered by size: 0 is the largest (equal sizes in the order
/// of their first node).
struct Communities {
    std::vector<unsigned> of;   // per node
    std::vector<unsigned> size; // per community
};

/// Communities of g by modularity: Louvain's levels (local moves of single nodes, then of the
/// groups they made, and so on), igraph's Leiden on the top level's groups, then local moves of
/// single nodes again. igraph's Leiden on all nodes took 3-4 s at 10^6 edges and its multilevel
/// minutes; on the top level it takes milliseconds. Deterministic for the seed. Reports the
/// "communities" stage; false when cancelled.
bool findCommunities(const WeightedGraph &g, std::uint64_t seed, Progress &progress,
                     Communities &out);

/// The colour of each community of g's nodes: communities of fewer than `small` nodes a
/// neutral grey; the largest others the palette's colours in order, most distinct first; the
/// others past the palette the palette's colour least found beside them.
std::vector<Color> communityColors(const WeightedGraph &g, const Communities &c, unsigned small);

/// The palette of communityColors (qualitative, for a white background) and its grey.
const std::vector<Color> &communityPalette();
Color smallCommunityColor();

} // namespace cvn::io

#endif
