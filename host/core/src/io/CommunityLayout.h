#ifndef CORVENA_IO_COMMUNITYLAYOUT_H
#define CORVENA_IO_COMMUNITYLAYOUT_H

// A layout that shows communities apart: each laid out on its own, side by side on the cores,
// then placed by a layout of the graph of communities.

#include "ForceLayout.h"

#include <cstdint>
#include <vector>

namespace cvn::io {

/// From this many nodes on, a connected graph with more than one community is laid out by
/// communities; a smaller one is laid out whole.
inline constexpr unsigned kCommunitiesApartFrom = 100;

/// Of graphs (components or communities) of `total` nodes in all, one of this many nodes or
/// more is laid out alone on all cores (its communities side by side, its forces in parallel
/// blocks): there are too few of its size to fill the cores side by side. The others run side
/// by side, one a core.
unsigned aloneFrom(unsigned total);

/// Communities of fewer than kLeastApart nodes, or of less than 1 / kMostApart of the graph,
/// are laid out inside the one they are bound to most: hundreds of pairs and triples around a
/// hub are no picture of communities, and each disk costs its own layout.
inline constexpr unsigned kLeastApart = 20;
inline constexpr unsigned kMostApart = 500;

/// Merges the communities too small to be apart into the kept ones (numbered
/// from 0 in their order); returns the number of those, 1 when fewer than two are kept.
unsigned keepApart(const WeightedGraph &g, std::vector<unsigned> &community, unsigned count);

/// Positions for a connected graph g (edge lengths about 1) whose node u is in community
/// community[u] < count. The communities apart (keepApart) are each laid out by forceLayout (the
/// large ones one after the other on all cores when parallel, the others side by side), as a disk
/// of its size; the graph of communities (their sizes as masses, the edges between them summed) is
/// laid out and its disks pushed apart until a tenth of their radii lies between any two; each
/// community is turned to face the communities its edges go to. Deterministic for the seed.
/// False when work was cancelled.
bool layoutByCommunities(const WeightedGraph &g, const std::vector<unsigned> &community,
                         unsigned count, std::uint64_t seed, bool parallel, LayoutWork &work,
                         std::vector<Point> &pos);

/// Moves the disks (centres at, radii radius) apart until any two are at least gap times the
/// sum of their radii apart, the lighter one moving more (within a few hundred rounds).
void separateDisks(std::vector<Point> &at, const std::vector<float> &radius,
                   const std::vector<float> &mass, float gap);

} // namespace cvn::io

#endif
