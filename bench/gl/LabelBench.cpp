// What node labels cost a node-link frame: clustered graphs of 10^5 and 10^6 nodes (as many
// edges), every node labelled, drawn through a shown GlMainView as the viewer draws them.
// For each view (the whole graph, a part of it zoomed in, a pan that brings new labels every
// frame) it prints the median frame without labels and with them, and the labels' own stages:
// the placement, and the drawing (new label pictures and the quads, glFinish around it). The
// first frame with labels also makes the grid of the node positions: its placement and
// drawing together are printed.
#include <corvena/Camera.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/Property.h>
#include <corvena/StageClock.h>
#include <corvena/io/Generators.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
    std::vector<unsigned> nodes{100000, 1000000};
    int width = 1920, height = 1080;
    int frames = 9;
};

std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t comma = std::min(s.find(',', start), s.size());
        out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--nodes" && hasValue) {
            o.nodes.clear();
            for (const std::string &v : split(argv[++i]))
                o.nodes.push_back(unsigned(std::strtoul(v.c_str(), nullptr, 10)));
        } else if (a == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2)
                return false;
        } else if (a == "--frames" && hasValue) {
            o.frames = std::max(1, std::atoi(argv[++i]));
        } else {
            return false;
        }
    }
    return !o.nodes.empty() && o.width > 0 && o.height > 0;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double off = 0, on = 0, placement = 0, stage = 0;
    std::size_t labels = 0;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "corvena_bench_labels [--nodes 100000,1000000] [--size 1920x1080] "
                             "[--frames 9]\n");
        return 2;
    }
    std::printf("| nodes | view | frame ms without labels | with labels | placement ms | "
                "drawing ms | labels |\n|---|---|---|---|---|---|---|\n");
    for (const unsigned n : options.nodes) {
        cvn::ClusteredGraphParams params;
        params.nodes = n;
        params.edges = n;
        params.clusters = 8;
        const std::unique_ptr<cvn::Graph> graph = cvn::makeClusteredGraph(params);
        auto *labels = graph->getProperty<cvn::StringProperty>(cvn::viewprop::Label);
        auto *sizes = graph->getProperty<cvn::SizeProperty>(cvn::viewprop::Size);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> side(1.f, 6.f);
        for (cvn::node v : graph->nodes()) {
            labels->setNodeValue(v, "node " + std::to_string(v.id));
            const float s = side(rng);
            sizes->setNodeValue(v, cvn::Size(s, s, 1));
        }

        cvn::GlMainView view;
        cvn::GlMainWidget *gl = view.getGlMainWidget();
        gl->setProgressiveFrames(false);
        gl->setMotionFrames(-1, 0); // every frame smooth: the figures are of whole frames
        gl->resize(options.width, options.height);
        gl->show();
        if (!QTest::qWaitForWindowExposed(gl, 5000)) {
            std::fprintf(stderr, "the view was never shown: run under xvfb-run -a\n");
            return 1;
        }
        view.setGraph(graph.get());
        QCoreApplication::processEvents();
        cvn::Camera &camera = *gl->getScene()->getLayer("Main")->getCamera();
        cvn::StageClock clock;
        gl->redraw(); // vertex arrays made

        gl->setStageClock(&clock);
        double cold = 0;
        const auto measure = [&](const std::function<void(int)> &step) {
            Figures f;
            for (const bool shown : {false, true}) {
                gl->setNodeLabelsShown(shown);
                std::vector<double> frames, placements, stages;
                for (int i = -1; i < options.frames; ++i) { // the first one warms up
                    step(i);
                    // On the clock, which puts glFinish around each stage, with labels and
                    // without alike.
                    clock.ms.clear();
                    QElapsedTimer t;
                    t.start();
                    gl->redraw();
                    const double ms = double(t.nsecsElapsed()) / 1e6;
                    if (shown && cold == 0)
                        cold = clock.ms["label placement"] + clock.ms["labels"];
                    if (i < 0)
                        continue;
                    frames.push_back(ms);
                    placements.push_back(clock.ms["label placement"]);
                    stages.push_back(clock.ms["labels"]);
                }
                (shown ? f.on : f.off) = median(frames);
                if (shown) {
                    f.placement = median(placements);
                    f.stage = median(stages);
                }
            }
            f.labels = gl->drawnNodeLabels().size();
            return f;
        };
        const auto row = [&](const char *what, const Figures &f) {
            std::printf("| %u | %s | %.1f | %.1f | %.2f | %.2f | %zu |\n", n, what, f.off, f.on,
                        f.placement, f.stage, f.labels);
            std::fflush(stdout);
        };

        gl->getScene()->fitGraph();
        const Figures whole = measure([](int) {});
        const double first = cold;
        row("whole graph", whole);
        camera.setZoomFactor(8.f);
        row("zoomed in x8", measure([](int) {}));
        camera.setZoomFactor(3.f);
        // From the left of the graph to its right, a fifth of the view each frame: a fifth of
        // the labels are new in every frame.
        const cvn::Coord centre = camera.getCenter();
        const float step = camera.worldPerPixel() * float(options.width) / 5;
        row("panning, zoom x3", measure([&](int i) {
                camera.setCenter(centre + cvn::Coord(step * float(i - options.frames / 2), 0, 0));
            }));
        std::printf("| %u | first frame with labels (grid of %u nodes made) | | | %.1f | | |\n", n,
                    n, first);
        gl->setStageClock(nullptr);
        view.setGraph(nullptr);
    }
    return 0;
}
