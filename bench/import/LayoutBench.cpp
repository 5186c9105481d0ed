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

double entropyTerm(double count, double n) {
    return count > 0 ? -count / n * std::log(count / n) : 0;
}

double nmi(const std::vector<unsigned> &a, const std::vector<unsigned> &b) {
    std::map<unsigned, double> pa, pb;
    std::map<std::pair<unsigned, unsigned>, double> joint;
    const double n = double(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        pa[a[i]] += 1;
        pb[b[i]] += 1;
        joint[{a[i], b[i]}] += 1;
    }
    double ha = 0, hb = 0, mi = 0;
    for (auto [k, c] : pa)
        ha += entropyTerm(c, n);
    for (auto [k, c] : pb)
        hb += entropyTerm(c, n);
    for (auto [k, c] : joint)
        mi += c / n * std::log(c * n / (pa[k.first] * pb[k.second]));
    return ha + hb > 0 ? 2 * mi / (ha + hb) : 1;
}

// The median over pairs of blocks of centroid distance / (spread a + spread b).
double separation(const std::vector<Coord> &pos, const std::vector<unsigned> &block) {
    const unsigned k = *std::max_element(block.begin(), block.end()) + 1;
    std::vector<double> cx(k, 0), cy(k, 0), count(k, 0), spread(k, 0);
    for (size_t i = 0; i < pos.size(); ++i) {
        cx[block[i]] += pos[i].getX();
        cy[block[i]] += pos[i].getY();
        count[block[i]] += 1;
    }
    for (unsigned b = 0; b < k; ++b) {
        cx[b] /= count[b];
        cy[b] /= count[b];
    }
    for (size_t i = 0; i < pos.size(); ++i) {
        const double dx = pos[i].getX() - cx[block[i]], dy = pos[i].getY() - cy[block[i]];
        spread[block[i]] += dx * dx + dy * dy;
    }
    for (unsigned b = 0; b < k; ++b)
        spread[b] = std::sqrt(spread[b] / count[b]);
    std::vector<double> ratios;
    for (unsigned a = 0; a < k; ++a)
        for (unsigned b = a + 1; b < k; ++b)
            ratios.push_back(std::hypot(cx[a] - cx[b], cy[a] - cy[b]) / (spread[a] + spread[b]));
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2),
                     ratios.end());
    return ratios[ratios.size() / 2];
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
        std::printf("  NMI %.3f  separation %.2f\n", nmi(truth, found), separation(pos, truth));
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
