// Writes the viewer's default graph: make_default_graph OUT.graphml
// (see examples/README.md for the parameters used).

#include <corvena/io/Generators.h>
#include <corvena/io/GraphExport.h>

#include <cstdio>
#include <cstring>

namespace {
void usage(std::FILE *to, const char *program) {
    std::fprintf(to,
                 "usage: %s OUT.graphml\n"
                 "Writes the viewer's default graph (examples/default.graphml) to OUT.graphml.\n",
                 program);
}
} // namespace

int main(int argc, char **argv) {
    // Options are refused rather than taken for the output name: "--help" must not become
    // a file.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            usage(stdout, argv[0]);
            return 0;
        }
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: unknown option \"%s\"\n", argv[0], argv[i]);
            usage(stderr, argv[0]);
            return 2;
        }
    }
    if (argc != 2) {
        usage(stderr, argv[0]);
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
