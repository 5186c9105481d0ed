// The bundler's time, memory and quality on generated graphs, run by hand (no display):
//   build/bin/corvena_bench_bundle [--graph clustered|planted] [--edges 10000,100000,1000000]
//       [--kernel PX] [--iterations N] [--shrink F] [--step F] [--smoothing F] [--spacing PX]
// Prints one row per graph: edges, wall time of bundle(), the peak resident memory added by
// it, the ink at 1920 x 1080 before and after, and the largest distance of a bundled point
// from its straight edge (layout units, and as a share of the layout's extent).
#include "EdgeBundling.h"

#include <corvena/Property.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphImport.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cvn;

// The current and the peak resident memory, from /proc (bytes).
std::size_t residentBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::size_t(std::strtoull(line.c_str() + std::strlen(field), nullptr, 10)) *
                   1024;
    return 0;
}

// Resets the peak to the current resident size, so that the next peak is the run's own.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::unique_ptr<Graph> makeGraph(const std::string &kind, unsigned edges) {
    if (kind == "planted") {
        PlantedPartitionParams p;
        p.blocks = 8;
        p.nodesPerBlock = std::max(16u, edges / 40);
        p.edges = edges;
        auto g = makePlantedPartition(p);
        std::string error;
        if (!layoutGraph(*g, ImportOptions{}, &error)) {
            std::fprintf(stderr, "layout failed: %s\n", error.c_str());
            std::exit(1);
        }
        return g;
    }
    ClusteredGraphParams p;
    p.nodes = std::max(16u, edges / 5);
    p.edges = edges;
    p.clusters = 12;
    return makeClusteredGraph(p);
}

std::vector<unsigned> counts(const char *list) {
    std::vector<unsigned> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(unsigned(std::strtoul(item.c_str(), nullptr, 10)));
    return out;
}

} // namespace

int main(int argc, char **argv) {
    std::string kind = "clustered";
    std::vector<unsigned> sizes{10000, 100000, 1000000};
    bundling::Parameters p;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char *v = argv[i + 1];
        if (a == "--graph")
            kind = v;
        else if (a == "--edges")
            sizes = counts(v);
        else if (a == "--kernel")
            p.kernel = std::strtof(v, nullptr);
        else if (a == "--iterations")
            p.iterations = std::atoi(v);
        else if (a == "--shrink")
            p.shrink = std::strtof(v, nullptr);
        else if (a == "--step")
            p.step = std::strtof(v, nullptr);
        else if (a == "--smoothing")
            p.smoothing = std::strtof(v, nullptr);
        else if (a == "--spacing")
            p.spacing = std::strtof(v, nullptr);
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::printf("graph      edges     time_s  peak_MB  ink_before  ink_after  ratio  "
                "max_dist  max_dist/extent\n");
    for (unsigned n : sizes) {
        std::vector<float> ends;
        {
            const auto g = makeGraph(kind, n);
            ends = bundling::edgeEnds(*g, *g->findProperty<LayoutProperty>(viewprop::Layout));
        }
        float lo = 1e30f, hi = -1e30f;
        for (float v : ends)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        resetPeak();
        const std::size_t base = residentBytes("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const bundling::Result r = bundling::bundle(ends, p);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const std::size_t peak = residentBytes("VmHWM:");
        const std::size_t before =
            bundling::inkPixels(bundling::Polylines::straight(ends), 1920, 1080);
        const std::size_t after = bundling::inkPixels(r.lines, 1920, 1080);
        float worst = 0.f;
        for (std::size_t i = 0; i < r.lines.size(); ++i)
            worst = std::max(worst, bundling::distanceFromStraight(r.lines, i));
        std::printf("%-9s %7u  %8.3f  %7.0f  %10zu  %9zu  %5.2f  %8.2f  %6.3f (bound %.3f)\n",
                    kind.c_str(), n, seconds, double(peak > base ? peak - base : 0) / 1e6, before,
                    after, double(after) / double(std::max<std::size_t>(before, 1)), worst,
                    worst / (hi - lo), r.distanceBound / (hi - lo));
        std::fflush(stdout);
    }
    return 0;
}
