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

struct PlantedPartitionParams {
    unsigned blocks = 8; ///< at least 1
    unsigned nodesPerBlock = 500;
    unsigned edges = 20000;
    double inside = 0.92; ///< share of the edges drawn inside one block
    std::uint64_t seed = 1;
};

/// A planted partition: blocks x nodesPerBlock nodes, node i in block i / nodesPerBlock, and
/// exactly params.edges edges between two different nodes drawn at random: with probability
/// `inside` both in one block, else anywhere. Neither positions, sizes nor colours: only the
/// numeric node property "block". The same graph for the same parameters.
std::unique_ptr<Graph> makePlantedPartition(const PlantedPartitionParams &params);

/// A columns x rows grid with unit spacing, edges between horizontal and vertical neighbours.
std::unique_ptr<Graph> makeGridGraph(unsigned columns, unsigned rows);

} // namespace cvn

#endif
