// Times the import of a one-million-edge list with positions and the layout of a
// 100,000-edge graph without coordinates. Run by hand on a Release build:
//   import_bench [edges=1000000] [layoutEdges=100000] [--drl]

#include <corvena/Property.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphImport.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace cvn;

namespace {

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Writes g as an edge list with a node table, the convention importGraph reads.
void writeEdgeList(const Graph &g, const std::string &path, bool withPositions) {
    std::ofstream out(path);
    const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    if (withPositions) {
        out << "[nodes]\n";
        for (node n : g.nodes()) {
            const Coord c = layout->getNodeValue(n);
            out << n.id << ' ' << c.getX() << ' ' << c.getY() << '\n';
        }
        out << "[edges]\n";
    }
    for (edge e : g.edges())
        out << g.source(e).id << ' ' << g.target(e).id << '\n';
}

void timeImport(const std::string &path, const char *what, const ImportOptions &o = {}) {
    const auto t0 = std::chrono::steady_clock::now();
    ImportResult r = importGraph(path, o);
    const double s = seconds(t0);
    if (!r.ok()) {
        std::printf("%s: failed: %s\n", what, r.error.c_str());
        return;
    }
    std::printf("%-40s %8u nodes %8u edges %8.3f s\n", what, r.graph->numberOfNodes(),
                r.graph->numberOfEdges(), s);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    unsigned edges = 1000000, layoutEdges = 100000;
    bool drl = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--drl") == 0)
            drl = true;
        else if (positional++ == 0)
            edges = unsigned(std::stoul(argv[i]));
        else
            layoutEdges = unsigned(std::stoul(argv[i]));
    }
    QTemporaryDir dir;
    const std::string big = dir.path().toStdString() + "/big.edges";
    const std::string plain = dir.path().toStdString() + "/layout.edges";

    ClusteredGraphParams p;
    p.nodes = edges / 4;
    p.edges = edges;
    p.clusters = 8;
    auto t0 = std::chrono::steady_clock::now();
    auto g = makeClusteredGraph(p);
    std::printf("%-40s %8u nodes %8u edges %8.3f s\n", "generate clustered graph",
                g->numberOfNodes(), g->numberOfEdges(), seconds(t0));
    writeEdgeList(*g, big, true);
    timeImport(big, "import edge list with positions");

    p.nodes = layoutEdges / 2;
    p.edges = layoutEdges;
    writeEdgeList(*makeClusteredGraph(p), plain, false);
    ImportOptions fr;
    fr.layout = ImportOptions::Layout::FruchtermanReingold;
    timeImport(plain, "import + FR grid layout", fr);
    if (drl) {
        ImportOptions d;
        d.layout = ImportOptions::Layout::DrL;
        timeImport(plain, "import + DrL layout", d);
    }
    return 0;
}
