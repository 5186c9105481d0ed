// Writes the viewer's default graph: make_default_graph OUT.graphml
// (see examples/README.md for the parameters used).

#include <corvena/io/Generators.h>
#include <corvena/io/GraphExport.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.graphml\n", argv[0]);
        return 2;
    }
    cvn::ClusteredGraphParams p;
    p.nodes = 1500;
    p.edges = 4500;
    p.clusters = 6;
    p.seed = 2024;
    p.longEdgeShare = 0.04;
    std::string error;
    if (!cvn::exportGraphML(*cvn::makeClusteredGraph(p), argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
