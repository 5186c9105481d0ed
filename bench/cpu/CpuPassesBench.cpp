// Time of each full-view CPU pass (CpuBlur.h, CpuPasses.h) at 1920x1080 and 1280x720, and of
// the blur at radii 5 to 512 with sigmas that take each of its paths. No GL: run it anywhere.
//   build/bin/corvena_bench_cpu_passes [--repeat N] [--size WxH]
#include "CpuBlur.h"
#include "CpuParallel.h"
#include "CpuPasses.h"
#include "GraphSplattingShaders.h"

#include <corvena/ColorScale.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace cvn;

namespace {

// A density like a drawn graph's: one-pixel edges, piles at the nodes, sparse points.
std::vector<float> graphLikeDensity(int w, int h) {
    std::vector<float> d(std::size_t(w) * std::size_t(h), 0.f);
    // The seed is fixed, so repeated runs of one build measure the same density at a given size.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> xs(0, w - 1), ys(0, h - 1);
    for (int e = 0; e < 3000; ++e) {
        const int x0 = xs(random), y0 = ys(random), x1 = xs(random), y1 = ys(random);
        // One step per pixel of the longer axis, plus one so that equal ends do not divide by
        // zero. Positions stay between the two ends, hence inside the image: from x = 0 to 4 the
        // five steps give 0, 0, 1, 2, 3.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        for (int s = 0; s < steps; ++s) {
            const int x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
            d[std::size_t(y) * std::size_t(w) + std::size_t(x)] += 1.f;
        }
    }
    // A pile weighs as much as 50 edge samples on one pixel, which gives the field a wide range of
    // values.
    for (int n = 0; n < 400; ++n)
        d[std::size_t(ys(random)) * std::size_t(w) + std::size_t(xs(random))] += 50.f;
    return d;
}

// Processor time of all the process's threads, in milliseconds.
double processorMs() {
    // User and system time are added: 2 s and 500000 µs make 2500 ms. With several threads at work
    // the sum can exceed the wall time.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

// The medians of the wall time and of the processor time summed over the threads: the
// second tells the work, whatever else the machine runs.
struct Times {
    // Both in milliseconds.
    double wall, processor;
};
// Runs pass once untimed and then repeat times. repeat must be at least 1, or the medians would
// index empty vectors; main() sees to that.
Times timesOf(int repeat, const std::function<void()> &pass) {
    pass(); // tables, caches and pages first
    std::vector<double> wall, processor;
    for (int i = 0; i < repeat; ++i) {
        // Read outside the wall clock's interval, here and after the pass, so that getrusage()
        // does not count as wall time.
        const double p0 = processorMs();
        const auto start = std::chrono::steady_clock::now();
        pass();
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        processor.push_back(processorMs() - p0);
    }
    // Sorted separately, so the two medians may come from different runs. Of 15 values the eighth
    // is taken, of an even number the upper of the middle two.
    std::sort(wall.begin(), wall.end());
    std::sort(processor.begin(), processor.end());
    return {wall[wall.size() / 2], processor[processor.size() / 2]};
}

// The load averages over 1, 5 and 15 minutes, printed so that figures from a busy machine can be
// told apart. If the file cannot be read, only the blanks remain.
std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The switch has no default, so that a compiler can warn when a path is added to the enumeration
// but not here.
const char *pathName(cpu::BlurPath p) {
    switch (p) {
    case cpu::BlurPath::Exact:
        return "exact";
    case cpu::BlurPath::Cascade:
        return "cascade";
    case cpu::BlurPath::Windowed:
        return "windowed";
    }
    return "";
}

// Prints the blur table first, then the other passes. Those depend on their order, because each
// works on the buffers filled before it: field, then diffuse and heights, then normals.
void benchSize(int w, int h, int repeat) {
    std::printf("\n%d x %d (median of %d runs, load %s)\n", w, h, repeat, load().c_str());
    const std::vector<float> density = graphLikeDensity(w, h);
    std::vector<float> field(density.size());
    cpu::FieldBlur blur;
    // Several radii come with more than one sigma, so that the effect of sigma on path and time
    // shows apart from that of the radius.
    const struct {
        int radius;
        float sigma;
    } blurs[] = {{5, 3.f},   {20, 3.f},   {20, 10.f},   {64, 8.f},   {64, 40.f},
                 {128, 3.f}, {128, 10.f}, {128, 40.f},  {129, 16.f}, {129, 40.f},
                 {512, 3.f}, {512, 64.f}, {512, 128.f}, {512, 300.f}};
    // The callback does nothing, so this is the bare cost of a parallel call.
    std::printf(
        "an empty parallel call: %.2f ms\n",
        timesOf(repeat, [] { cpu::parallelBlocks(64, 1, [](std::size_t, std::size_t) {}); }).wall);
    std::printf("%-22s %-9s %11s %9s %12s %10s %14s\n", "blur (radius, sigma)", "path", "per axis",
                "wall ms", "processor ms", "tables ms", "exact wall ms");
    for (const auto &b : blurs) {
        const BlurPlan gpu = planBlur(b.radius, b.sigma, w, h, 1 << 20);
        const cpu::CpuBlurPlan plan = cpu::cpuBlurPlan(gpu);
        // The exact path is described by its kernel width, 11 for a radius of 5. The plan's radius
        // is used here, while the row's label shows the radius asked for. The windowed text is
        // filled in below.
        std::string cost = plan.path == cpu::BlurPath::Exact ? std::to_string(2 * plan.radius + 1)
                           : plan.path == cpu::BlurPath::Cascade ? "-"
                                                                 : "";
        double tables = 0.0, exact = 0.0;
        if (plan.path == cpu::BlurPath::Windowed) {
            // The text joins the three counts: 9 taps, 4 sums and 2 blocks would read "9+4s+2b".
            // It describes the horizontal axis only.
            const cpu::WindowedCost c = cpu::windowedCost(plan.radius, b.sigma, w);
            cost = std::to_string(c.taps) + "+" + std::to_string(c.sums) + "s+" +
                   std::to_string(c.blocks) + "b";
            // Made again when the radius, sigma or view size change.
            tables = timesOf(repeat, [&] {
                         // One call for each axis; the results are dropped, as only the time
                         // matters.
                         cpu::windowedCost(plan.radius, b.sigma, w);
                         cpu::windowedCost(plan.radius, b.sigma, h);
                     }).wall;
            // What the exact kernel would cost instead.
            const cpu::CpuBlurPlan taps = cpu::cpuBlurPlan(gpu, 1 << 30);
            exact =
                timesOf(repeat, [&] { blur.blur(taps, density.data(), field.data(), w, h); }).wall;
        }
        const Times t =
            timesOf(repeat, [&] { blur.blur(plan, density.data(), field.data(), w, h); });
        std::printf("r %4d, sigma %5.1f      %-9s %11s %9.2f %12.1f", b.radius, double(b.sigma),
                    pathName(plan.path), cost.c_str(), t.wall, t.processor);
        if (plan.path == cpu::BlurPath::Windowed)
            std::printf(" %10.2f %14.2f", tables, exact);
        std::printf("\n");
    }
    // The loop leaves field with its last and widest blur. It is blurred again with a small
    // radius, so that the passes below work on a field with detail, and e holds the extremes of
    // that same field.
    const cpu::CpuBlurPlan plan = cpu::cpuBlurPlan(planBlur(5, 3.f, w, h, 1 << 20));
    const cpu::Extremes e = blur.blur(plan, density.data(), field.data(), w, h);

    ColorScale scale({Color(0, 0, 255, 255), Color(0, 255, 0, 255), Color(255, 0, 0, 255)}, true);
    const std::vector<std::uint8_t> colours = cpu::rampTexels(scale);
    const std::vector<std::uint8_t> grey =
        cpu::rampTexels(ColorScale({Color(0, 0, 0, 255), Color(255, 255, 255, 255)}, true));
    // Four bytes for each pixel, so 8294400 bytes per buffer at 1920 x 1080.
    std::vector<std::uint8_t> diffuse(4 * density.size()), heights(diffuse.size()),
        normals(diffuse.size()), lit(diffuse.size());
    std::vector<float> table(4096);
    // A plain ramp of bin centres, from about 0.00012 to 0.99988, stands for the equalising table;
    // making a table from the field is therefore not part of that row's time.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = float((double(i) + 0.5) / double(table.size()));
    std::printf("%-32s %9s %12s\n", "pass", "wall ms", "processor ms");
    // Runs the pass before returning, so the lambdas may capture locals by reference and later
    // rows find the output of earlier ones.
    auto row = [&](const char *what, const std::function<void()> &pass) {
        const Times t = timesOf(repeat, pass);
        std::printf("%-32s %9.2f %12.1f\n", what, t.wall, t.processor);
    };
    row("diffuse map, log", [&] {
        cpu::mapField(field.data(), w, h, {true, e.min, e.max}, colours.data(), cpu::clearedDiffuse,
                      diffuse.data());
    });
    row("diffuse map, linear", [&] {
        cpu::mapField(field.data(), w, h, {false, e.min, e.max}, colours.data(),
                      cpu::clearedDiffuse, diffuse.data());
    });
    // The last of the three rows that write diffuse, so this is the colouring the lit relief
    // reads.
    row("diffuse map, equalised", [&] {
        cpu::mapFieldEqualised(field.data(), w, h, e.max, table, colours.data(),
                               cpu::clearedDiffuse, diffuse.data());
    });
    // Uses the grey ramp; the result is the input of the normal maps.
    row("heights, log", [&] {
        cpu::mapField(field.data(), w, h, {true, e.min, e.max}, grey.data(), cpu::clearedHeight,
                      heights.data());
    });
    const char *filters[] = {"Sobel 3x3", "Sobel 5x5", "9x9"};
    for (const char *name : filters) {
        const NormalFilterTable t = normalFilterTable(name);
        const std::string what = std::string("normal map, ") + name;
        // Each filter overwrites normals, so the lit relief gets those of the last one, 9x9.
        row(what.c_str(), [&] {
            cpu::normalMap(heights.data(), w, h, {t.table, t.half}, cpu::normalFilterStep(1.f, w),
                           cpu::normalFilterStep(1.f, h), 1.f, normals.data());
        });
    }
    cpu::Lighting light;
    light.specular[0] = light.specular[1] = light.specular[2] = 150.f / 255.f;
    // Switched on so that the row includes the cost of the highlights.
    light.useSpecular = true;
    light.specularExponent = 32.f;
    row("lit relief, specular",
        [&] { cpu::litRelief(normals.data(), diffuse.data(), w, h, light, lit.data()); });
}

} // namespace

// An unknown argument, or an option without its value, prints the usage and returns 2.
int main(int argc, char **argv) {
    int repeat = 15;
    std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {1280, 720}};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            // atoi() gives 0 for text that is no number, which becomes 1 here.
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            // A valid size replaces the whole list, so only the last one given is measured. One
            // that does not parse, such as "1280x", or is not positive leaves the list as it was.
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
                sizes = {{w, h}};
        } else {
            std::printf("usage: %s [--repeat N] [--size WxH]\n", argv[0]);
            return 2;
        }
    }
    for (const auto &[w, h] : sizes)
        benchSize(w, h, repeat);
    return 0;
}
