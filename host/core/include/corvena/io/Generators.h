#ifndef CORVENA_IO_GENERATORS_H
#define CORVENA_IO_GENERATORS_H

#include <corvena/Graph.h>

#include <cstdint>
#include <memory>

namespace cvn {

struct ClusteredGraphParams {
    unsigned nodes = 1000;
    unsigned edges = 3000;
    unsigned clusters = 5; ///< at least 1
    std::uint64_t seed = 1;
    /// Share of edges drawn between random nodes anywhere: the long edges between clusters.
    double longEdgeShare = 0.03;
};

/// A clustered random geometric graph in a square about 1000 units wide: nodes are drawn
/// around cluster centres (Gaussian, cluster sizes and spreads vary), most edges join a node
/// to one of its nearest neighbours in the same cluster, a few (longEdgeShare) join random
/// nodes. Exactly params.nodes nodes and params.edges edges (no self-loops when nodes > 1),
/// the same graph for the same parameters. Sets the view properties like importGraph.
std::unique_ptr<Graph> makeClusteredGraph(const ClusteredGraphParams &params);

/// A columns x rows grid with unit spacing, edges between horizontal and vertical neighbours.
std::unique_ptr<Graph> makeGridGraph(unsigned columns, unsigned rows);

} // namespace cvn

#endif
