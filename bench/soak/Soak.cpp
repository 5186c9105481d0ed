#include "Soak.h"

#include <GL/glew.h>

#include "GraphSplattingFilterNames.h"
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/NavigationInteractor.h>
#include <corvena/PluginLister.h>
#include <corvena/ScatterPlot2DView.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphImport.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace cvn::soak {

namespace {

// One of the two view kinds with its interactor, its owner of the graph it shows.
struct Session {
    std::unique_ptr<GlMainView> view;
    std::unique_ptr<Interactor> interactor;
    // Borrowed from the current interactor and null under navigation, so run also reads it as the
    // sign that splatting is installed.
    GraphSplattingInteractorConfigWidget *panel = nullptr;
    bool scatter = false;
};

// The scatter-plot interactor finds the node-link one through the lister, as in the viewer.
void registerFactories() {
    // Static because the lister receives their addresses; the checks below keep a second call to
    // run from registering them twice.
    static GraphSplattingInteractorFactory nodeLink;
    static ScatterPlotSplattingFactory scatter;
    PluginLister *lister = PluginLister::instance();
    if (!lister->pluginExists("GraphSplattingInteractor"))
        lister->registerPlugin(&nodeLink);
    if (!lister->pluginExists("ScatterPlotSplatting"))
        lister->registerPlugin(&scatter);
}

} // namespace

std::string Figures::text() const {
    std::ostringstream s;
    s << "VmRSS " << rssKb << " kB, VmHWM " << hwmKb << " kB, textures " << textures << ", buffers "
      << buffers << ", framebuffers " << framebuffers << ", programs " << programs;
    return s.str();
}

namespace {

// A name above every one of its kind in use: drivers hand out names past the highest ever
// used (and names keep growing over a long session), so a fixed range would go blind.
template <class Make, class Drop> GLuint nameBound(Make make, Drop drop) {
    GLuint name = make();
    drop(name);
    return name;
}

} // namespace

void countGlObjects(Figures &f) {
    const GLuint textures = nameBound(
        [] {
            GLuint n = 0;
            glGenTextures(1, &n);
            return n;
        },
        [](GLuint n) { glDeleteTextures(1, &n); });
    const GLuint buffers = nameBound(
        [] {
            GLuint n = 0;
            glGenBuffers(1, &n);
            return n;
        },
        [](GLuint n) { glDeleteBuffers(1, &n); });
    const GLuint framebuffers = nameBound(
        [] {
            GLuint n = 0;
            glGenFramebuffers(1, &n);
            return n;
        },
        [](GLuint n) { glDeleteFramebuffers(1, &n); });
    // Programs and shaders share their names.
    const GLuint programs =
        nameBound([] { return glCreateProgram(); }, [](GLuint n) { glDeleteProgram(n); });
    f.textures = f.buffers = f.framebuffers = f.programs = 0;
    const GLuint bound = std::max({textures, buffers, framebuffers, programs});
    for (GLuint n = 1; n < bound; ++n) {
        f.textures += n < textures && glIsTexture(n) ? 1 : 0;
        f.buffers += n < buffers && glIsBuffer(n) ? 1 : 0;
        f.framebuffers += n < framebuffers && glIsFramebuffer(n) ? 1 : 0;
        f.programs += n < programs && glIsProgram(n) ? 1 : 0;
    }
}

void memory(long &rssKb, long &hwmKb) {
    rssKb = hwmKb = 0;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> rssKb;
        else if (key == "VmHWM:")
            status >> hwmKb;
        status.ignore(4096, '\n');
    }
}

Result run(const Options &options) {
    Result result;
    registerFactories();
    // Holds the share group, so that counting sees every shared name whatever view is open.
    GlMainWidget anchor(nullptr);
    anchor.resize(8, 8);
    anchor.show();
    if (!QTest::qWaitForWindowExposed(&anchor, 5000) || !anchor.isValid()) {
        result.error = "no GL window could be shown";
        return result;
    }

    const std::vector<std::string> files = {options.examplesDir + "/default.graphml",
                                            options.examplesDir + "/sample.gexf",
                                            options.examplesDir + "/sample.gml"};
    const std::vector<QSize> sizes = {QSize(320, 240), QSize(257, 130), QSize(400, 300),
                                      QSize(64, 480)};
    const char *filters[] = {SOBEL_3X3, SOBEL_5X5, PREWITT_3X3, PREWITT_5X5, FILTER_9X9};

    std::unique_ptr<Graph> graph;
    Session session;
    int reload = 0, viewKind = 0, switchCount = 0;

    auto loadGraph = [&] {
        std::unique_ptr<Graph> next;
        // Reloads 0, 1, 2 import the files in turn and 3 generates a graph seeded with 3; reload 4
        // then takes file 1, since 4 % 3 is 1.
        if (reload % 4 == 3) {
            ClusteredGraphParams p;
            p.nodes = 400;
            p.edges = 1200;
            p.seed = std::uint64_t(reload);
            next = makeClusteredGraph(p);
        } else {
            ImportResult r = importGraph(files[std::size_t(reload % 3)]);
            next = std::move(r.graph);
        }
        ++reload;
        // A failed import keeps the present graph, while the counter has already moved on, so the
        // next call tries another source.
        if (!next)
            return;
        if (session.view)
            session.view->setGraph(next.get());
        graph = std::move(next); // the old graph goes once the view holds the new one
    };
    // A new interactor on the current view: splatting every other time.
    auto switchInteractor = [&] {
        const bool splat = switchCount++ % 2 == 0;
        std::unique_ptr<Interactor> next;
        // Cleared before the interactor it came from is destroyed further down, so no later
        // setting reaches a dead widget.
        session.panel = nullptr;
        if (splat) {
            if (session.scatter)
                next = std::make_unique<ScatterPlotSplatting>();
            else
                next = std::make_unique<GraphSplattingInteractor>(nullptr);
            next->construct();
            session.panel =
                dynamic_cast<GraphSplattingInteractorConfigWidget *>(next->configurationWidget());
        } else {
            next = std::make_unique<NavigationInteractor>(nullptr);
            next->construct();
        }
        session.view->setCurrentInteractor(next.get());
        session.interactor = std::move(next);
        // Splatting holds its drawing back until a start-up timer fires, and the timer starts
        // with its first frame: frames are drawn until it draws, so that the frames of this
        // phase exercise the renderer.
        if (splat) {
            GlMainWidget *gl = session.view->getGlMainWidget();
            QElapsedTimer waited;
            waited.start();
            // Each pass draws and then runs events for 20 ms so the timer can fire. After 5
            // seconds the wait ends without an error, and none of these frames enter the result's
            // counts.
            do {
                gl->draw(false);
                QTest::qWait(20);
            } while (!gl->interactorDrewLastFrame() && waited.elapsed() < 5000);
        }
    };
    auto newView = [&] {
        // The interactor goes before its view, and both before the replacement is built, so two
        // session views never coexist.
        session.interactor.reset();
        session.panel = nullptr;
        session.view.reset();
        session.scatter = viewKind++ % 2 == 1;
        QWidget *w = nullptr;
        if (session.scatter) {
            auto v = std::make_unique<ScatterPlot2DView>();
            w = v->frameWidget();
            session.view = std::move(v);
        } else {
            session.view = std::make_unique<GlMainView>();
            w = session.view->widget();
        }
        session.view->setGraph(graph.get());
        w->resize(sizes[0]);
        w->show();
        if (!QTest::qWaitForWindowExposed(w, 5000))
            qWarning("corvena-soak: a view was not exposed in time");
        // Comes last because it draws on the view at once when splatting. It also advances the
        // alternation, so a view change flips the interactor kind too.
        switchInteractor();
    };

    loadGraph();
    newView();

    // One cycle of every variation comes before the first sample: caches and pools fill.
    const int cycle = 200;
    auto sample = [&](int frame, Phase &phase, bool splatting) {
        Figures f;
        memory(f.rssKb, f.hwmKb);
        // The glIs queries ask the current context, and drawing or events may have left another
        // one current.
        session.view->getGlMainWidget()->makeCurrent();
        countGlObjects(f);
        if (phase.samples++ == 0)
            phase.start = f;
        phase.end = f;
        if (options.onSample)
            options.onSample(frame, f, splatting);
    };

    // Each phase takes its next sample at the first frame of its kind once one is due.
    bool splatDue = false, navigationDue = false;
    for (int frame = 0; frame < options.frames; ++frame) {
        GlMainWidget *gl = session.view->getGlMainWidget();
        if (frame % 7 == 0)
            gl->resize(sizes[std::size_t(frame / 7) % sizes.size()]);
        if (session.panel && frame % 3 == 0) {
            GraphSplattingInteractorConfigWidget &p = *session.panel;
            const int k = frame / 3;
            switch (k % 6) {
            case 0:
                p.diffuseRadiusSP->setValue(1 + k % 20);
                break;
            case 1:
                p.bumpmapGB->setChecked(!p.bumpmapGB->isChecked());
                break;
            case 2:
                p.normalMapFilterCB->setCurrentIndex(p.normalMapFilterCB->findText(filters[k % 5]));
                break;
            case 3:
                (k % 2 ? p.nodeSplattingRB : p.edgeSplattingRB)->setChecked(true);
                break;
            case 4:
                // k = 4, 10, 16 give 2.0, 0.5 and 3.5, and then the values repeat.
                p.edgesSplattingSigmaSP->setValue(0.5 * (k % 9));
                break;
            default:
                (k % 3 == 0   ? p.graphColorsRB
                 : k % 3 == 1 ? p.meanGraphColorsRB
                              : p.densityColorMappingRB)
                    ->setChecked(true);
            }
        }
        if (frame % 97 == 96)
            loadGraph();
        if (frame % 61 == 60)
            switchInteractor();
        if (frame % 149 == 148)
            newView();
        gl = session.view->getGlMainWidget();
        gl->draw(frame % 2 == 0);
        // Samples come right after the frame, before events run (they may paint again).
        const bool splatDrew = session.panel && gl->interactorDrewLastFrame();
        if (splatDrew)
            ++result.splatFrames;
        // Runs shorter than 200 frames take no sample. A request still pending when the next falls
        // due merges with it, so a phase can hold fewer samples than there were due points.
        if (frame + 1 == cycle || (frame + 1 > cycle && (frame + 1) % options.sampleEvery == 0))
            splatDue = navigationDue = true;
        // Not next to a view change or an interactor switch, whose objects come and go.
        const bool settled = frame % 61 > 2 && frame % 61 < 58 && frame % 149 < 146;
        // A switch at frame 60 closes sampling from frame 58 through 63. A request waits for a
        // suitable frame: with the default options both fall due at index 199, where splatting is
        // sampled if it drew, while navigation waits for the switch at 243 and is sampled at 247,
        // reported as 248.
        if (settled && splatDue && splatDrew) {
            splatDue = false;
            sample(frame + 1, result.splatting, true);
        } else if (settled && navigationDue && !session.panel) {
            navigationDue = false;
            sample(frame + 1, result.navigation, false);
        }
        QApplication::processEvents();
        ++result.frames;
    }
    // The view still points to the graph, so the graph is released last.
    session.interactor.reset();
    session.view.reset();
    graph.reset();
    result.ok = true;
    return result;
}

} // namespace cvn::soak
