// Times the import of a one-million-edge list with positions and the layout of a
// 100,000-edge graph without coordinates. Run by hand on a Release build:
//   import_bench [edges=1000000] [layoutEdges=100000] [--drl]
//   import_bench --layout-scaling [maxNodes=64000] [--drl]
//   import_bench --coincident [nodes=80000]
//   import_bench --files FILE...
// The second form lays out clustered graphs of 1000, 2000, 4000 ... maxNodes nodes (5 edges
// per node) and prints the layout's time against the size, with the time per node and per
// edge, so that its growth can be read off. The third times the import of a file whose nodes
// sit at one point but one (their sizes follow the spacing) against the same nodes spread
// out, for 1/4, 1/2 and all of nodes. The fourth reads each file (any format importGraph
// reads; corvena-generate writes the same graph in each) and prints its size, the time and
// the throughput in MB/s, the median of three reads; "read" is the format's reader alone, up to
// the import's last "reading" report (before the graph is built).

#include <corvena/Property.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphImport.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

// Layout time against graph size: the graphs' own positions are replaced by the layout.
int layoutScaling(unsigned maxNodes, bool drl) {
    std::printf("%10s %10s %10s %12s %12s\n", "nodes", "edges", "layout s", "us/node", "us/edge");
    ImportOptions o;
    o.layout = drl ? ImportOptions::Layout::DrL : ImportOptions::Layout::Auto;
    for (unsigned n = 1000; n <= maxNodes; n *= 2) {
        ClusteredGraphParams p;
        p.nodes = n;
        p.edges = 5 * n;
        p.clusters = 8;
        auto g = makeClusteredGraph(p);
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        if (!layoutGraph(*g, o, &error)) {
            std::printf("layout of %u nodes failed: %s\n", n, error.c_str());
            return 1;
        }
        const double s = seconds(t0);
        std::printf("%10u %10u %10.3f %12.2f %12.2f\n", n, p.edges, s, 1e6 * s / n,
                    1e6 * s / p.edges);
        std::fflush(stdout);
    }
    return 0;
}

int coincident(unsigned maxNodes) {
    QTemporaryDir dir;
    for (unsigned n = std::max(2u, maxNodes / 4); n <= maxNodes; n *= 2) {
        for (const bool crowd : {true, false}) {
            const std::string path = dir.path().toStdString() + "/points.edges";
            {
                std::ofstream out(path);
                out << "[nodes]\n";
                unsigned seed = 1;
                for (unsigned i = 0; i < n; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    const double x = crowd ? (i + 1 == n ? 1.0 : 0.0) : (seed >> 8) % 100000 / 1e5;
                    seed = seed * 1103515245u + 12345u;
                    const double y = crowd ? (i + 1 == n ? 1.0 : 0.0) : (seed >> 8) % 100000 / 1e5;
                    out << 'n' << i << ' ' << x << ' ' << y << '\n';
                }
            }
            const std::string what =
                std::to_string(n) + (crowd ? " nodes at one point but one" : " nodes spread out");
            timeImport(path, what.c_str());
        }
    }
    return 0;
}

int throughput(int argc, char **argv, int first) {
    std::printf("%-32s %9s %9s %9s %10s %8s %8s %10s\n", "file", "MB", "nodes", "edges", "median s",
                "MB/s", "read s", "read MB/s");
    for (int i = first; i < argc; ++i) {
        const std::string path = argv[i];
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const double mb = in ? double(in.tellg()) / 1e6 : 0.0;
        std::vector<double> times, reads;
        ImportResult r;
        for (int k = 0; k < 3; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            double read = -1;
            ImportOptions o;
            o.progress = [&](double fraction, const std::string &stage) {
                if (stage == "reading" && fraction >= 1)
                    read = seconds(t0);
                return true;
            };
            r = importGraph(path, o);
            times.push_back(seconds(t0));
            reads.push_back(read);
            if (!r.ok())
                break;
        }
        if (!r.ok()) {
            std::printf("%-32s failed: %s\n", path.c_str(), r.error.c_str());
            continue;
        }
        std::sort(times.begin(), times.end());
        std::sort(reads.begin(), reads.end());
        const double median = times[times.size() / 2], read = reads[reads.size() / 2];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        std::printf("%-32s %9.1f %9u %9u %10.3f %8.1f %8.3f %10.1f\n", name.c_str(), mb,
                    r.graph->numberOfNodes(), r.graph->numberOfEdges(), median, mb / median, read,
                    mb / read);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    unsigned edges = 1000000, layoutEdges = 100000;
    bool drl = false;
    bool scaling = false, crowd = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--drl") == 0)
            drl = true;
        else if (std::strcmp(argv[i], "--layout-scaling") == 0)
            scaling = true;
        else if (std::strcmp(argv[i], "--coincident") == 0)
            crowd = true;
        else if (std::strcmp(argv[i], "--files") == 0)
            return throughput(argc, argv, i + 1);
        else if (positional++ == 0)
            edges = unsigned(std::stoul(argv[i]));
        else
            layoutEdges = unsigned(std::stoul(argv[i]));
    }
    if (scaling)
        return layoutScaling(positional > 0 ? edges : 64000, drl);
    if (crowd)
        return coincident(positional > 0 ? edges : 80000);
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
