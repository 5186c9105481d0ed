// Times the import of files without coordinates, stage by stage, and measures how well the
// communities and the layout show planted blocks. Run by hand on a Release build:
//   layout_bench --planted [EDGES...]        (default 10000 100000 1000000)
//   layout_bench --star LEAVES [EXTRA]       a star, EXTRA edges between random leaves
//   layout_bench --files FILE...
// --planted writes a planted partition of 8 blocks (corvena-generate --planted: 5.45 edges a
// node, 92 % inside a block) as an edge list and imports it; each row gives the seconds of the
// reading, the communities, the layout and the whole import, the normalised mutual information
// of the "community" property against the blocks, and the separation of the blocks: the median
// over pairs of blocks of the distance between their centroids over the sum of their spreads
// (a spread: the root mean square distance of a block's nodes from its centroid).

#include "PartitionMeasures.h"

#include <corvena/Property.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphImport.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace cvn;

namespace {

using Clock = std::chrono::steady_clock;

struct Timed {
    ImportResult result;
    std::map<std::string, double> stage; // seconds from the import's start to each stage's end
    double total = 0;
};

Timed timedImport(const std::string &path) {
    Timed t;
    const auto t0 = Clock::now();
    ImportOptions o;
    o.progress = [&](double, const std::string &stage) {
        t.stage[stage] = std::chrono::duration<double>(Clock::now() - t0).count();
        return true;
    };
    t.result = importGraph(path, o);
    t.total = std::chrono::duration<double>(Clock::now() - t0).count();
    return t;
}

void printTimes(const char *what, const Timed &t) {
    const auto at = [&](const char *s) {
        auto it = t.stage.find(s);
        return it == t.stage.end() ? 0.0 : it->second;
    };
    std::printf("%-28s %9u %9u  read %6.2f  communities %6.2f  layout %6.2f  total %6.2f s", what,
                t.result.graph ? t.result.graph->numberOfNodes() : 0,
                t.result.graph ? t.result.graph->numberOfEdges() : 0, at("reading"),
                at("communities") > 0 ? at("communities") - at("reading") : 0.0,
                at("layout") > 0 ? at("layout") - std::max(at("communities"), at("reading")) : 0.0,
                t.total);
}

int planted(const std::vector<unsigned> &sizes) {
    QTemporaryDir dir;
    for (unsigned edges : sizes) {
        PlantedPartitionParams p;
        p.blocks = 8;
        p.nodesPerBlock = std::max(1u, unsigned(edges / 5.45 / 8));
        p.edges = edges;
        const auto g = makePlantedPartition(p);
        const std::string path = dir.path().toStdString() + "/planted.edges";
        {
            std::ofstream out(path);
            for (edge e : g->edges())
                out << g->source(e).id << ' ' << g->target(e).id << '\n';
        }
        const Timed t = timedImport(path);
        if (!t.result.ok()) {
            std::printf("%u edges: %s\n", edges, t.result.error.c_str());
            return 1;
        }
        const Graph &r = *t.result.graph;
        const auto *label = r.findProperty<StringProperty>(viewprop::Label);
        const auto *community = r.findProperty<DoubleProperty>("community");
        const auto *layout = r.findProperty<LayoutProperty>(viewprop::Layout);
        std::vector<unsigned> truth, found;
        std::vector<Coord> pos;
        for (node n : r.nodes()) {
            truth.push_back(unsigned(std::stoul(label->getNodeValue(n))) / p.nodesPerBlock);
            found.push_back(community ? unsigned(community->getNodeValue(n)) : 0);
            pos.push_back(layout->getNodeValue(n));
        }
        char what[64];
        std::snprintf(what, sizeof what, "planted %u x %u", p.blocks, p.nodesPerBlock);
        printTimes(what, t);
        std::printf("  NMI %.3f  separation %.2f\n", io::normalisedMutualInformation(truth, found),
                    io::blockSeparation(pos, truth));
    }
    return 0;
}

int star(unsigned leaves, unsigned extra) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/star.edges";
    {
        std::ofstream out(path);
        for (unsigned i = 1; i <= leaves; ++i)
            out << "0 " << i << '\n';
        std::uint64_t s = 1;
        for (unsigned i = 0; i < extra; ++i) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            const auto a = unsigned(s >> 33) % leaves + 1;
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            const auto b = unsigned(s >> 33) % leaves + 1;
            if (a != b)
                out << a << ' ' << b << '\n';
        }
    }
    const Timed t = timedImport(path);
    printTimes("star", t);
    std::printf("%s\n", t.result.ok() ? "" : ("  " + t.result.error).c_str());
    return t.result.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--planted") == 0) {
        std::vector<unsigned> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(unsigned(std::stoul(argv[i])));
        if (sizes.empty())
            sizes = {10000, 100000, 1000000};
        return planted(sizes);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--star") == 0)
        return star(unsigned(std::stoul(argv[2])), argc >= 4 ? unsigned(std::stoul(argv[3])) : 0);
    if (argc >= 3 && std::strcmp(argv[1], "--files") == 0) {
        for (int i = 2; i < argc; ++i) {
            const Timed t = timedImport(argv[i]);
            printTimes(argv[i], t);
            std::printf("%s\n", t.result.ok() ? "" : ("  " + t.result.error).c_str());
        }
        return 0;
    }
    std::fprintf(stderr, "usage: layout_bench --planted [EDGES...] | --star LEAVES [EXTRA] | "
                         "--files FILE...\n");
    return 2;
}
