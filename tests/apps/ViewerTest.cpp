// The viewer's main window, driven directly: it shows the default graph, keeps the previous
// graph when a file cannot be read, offers the interactors of its view; and the scatter-plot
// view's placement of the nodes.
#include "AppSupport.h"
#include "ExportImageDialog.h"
#include "MainWindow.h"

#include <corvena/Camera.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/ScatterPlot2DView.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <csignal>

#include <sys/resource.h>

#include <gtest/gtest.h>

using cvn::viewer::MainWindow;

namespace {

const QString examples = QStringLiteral(CORVENA_SOURCE_DIR "/examples");

struct Reported {
    QString title, message;
};

/// A shown window whose message boxes are recorded instead of shown.
struct ShownWindow {
    explicit ShownWindow(cvn::app::ViewKind kind = cvn::app::ViewKind::NodeLink) : window(kind) {
        window.setErrorReporter([this](const QString &title, const QString &message) {
            reports.push_back({title, message});
        });
        window.resize(900, 700);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage picture() {
        cvn::GlMainWidget *gl = window.view()->getGlMainWidget();
        return gl->grabImage(gl->width(), gl->height());
    }
    MainWindow window;
    std::vector<Reported> reports;
};

bool isBackground(QRgb p) {
    return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245;
}

double nonBackgroundShare(const QImage &image) {
    long count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += !isBackground(image.pixel(x, y));
    return double(count) / (double(image.width()) * image.height());
}

} // namespace

TEST(Viewer, ShowsTheDefaultGraphWhereItsNodesAre) {
    const QString path = cvn::app::defaultGraphPath();
    ASSERT_FALSE(path.isEmpty()) << "examples/default.graphml not found";
    ShownWindow w;
    ASSERT_TRUE(w.window.openFile(path));
    EXPECT_TRUE(w.reports.empty());
    cvn::Graph *g = w.window.graph();
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->numberOfNodes(), 0u);

    const QImage image = w.picture();
    ASSERT_FALSE(image.isNull());
    cvn::GlScene *scene = w.window.view()->getGlMainWidget()->getScene();
    cvn::Camera *camera = scene->getLayer("Main")->getCamera();
    auto *layout = g->findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    ASSERT_NE(layout, nullptr);
    // The pixel at each node's centre shows a node, not the background.
    int checked = 0, drawn = 0;
    for (cvn::node n : g->nodes()) {
        const cvn::Coord s = camera->worldTo2DScreen(layout->getNodeValue(n));
        const int x = int(s.getX()), y = image.height() - 1 - int(s.getY());
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            continue;
        ++checked;
        drawn += !isBackground(image.pixel(x, y));
        if (checked == 200)
            break;
    }
    EXPECT_GT(checked, 100) << "nodes outside the fitted view";
    EXPECT_EQ(drawn, checked);
    EXPECT_GT(nonBackgroundShare(image), 0.02);
    EXPECT_LT(nonBackgroundShare(image), 0.9);
    EXPECT_TRUE(w.window.recentFiles().contains(QFileInfo(path).absoluteFilePath()));
}

TEST(Viewer, UnreadableFilesAreReportedAndThePreviousGraphStays) {
    ShownWindow w;
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    cvn::Graph *before = w.window.graph();
    const QString file = w.window.currentFile();
    const double shareBefore = nonBackgroundShare(w.picture());

    QTemporaryDir tmp;
    QFile empty(tmp.filePath("empty.graphml"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QStringList bad{examples, tmp.filePath("missing.graphml"), empty.fileName()};
    for (const QString &f : QDir(examples + "/malformed").entryList(QDir::Files))
        bad << examples + "/malformed/" + f;
    ASSERT_GT(bad.size(), 5);

    for (const QString &path : bad) {
        w.reports.clear();
        EXPECT_FALSE(w.window.openFile(path)) << qPrintable(path);
        ASSERT_EQ(w.reports.size(), 1u) << qPrintable(path);
        EXPECT_TRUE(w.reports[0].message.contains(path)) << qPrintable(w.reports[0].message);
        // A reason follows the name.
        EXPECT_GT(w.reports[0].message.size(), path.size() + 40) << qPrintable(path);
        EXPECT_EQ(w.window.graph(), before);
        EXPECT_EQ(w.window.view()->graph(), before);
        EXPECT_EQ(w.window.currentFile(), file);
    }
    EXPECT_NEAR(nonBackgroundShare(w.picture()), shareBefore, 1e-9);

    // A good file after the bad ones replaces the graph.
    w.reports.clear();
    EXPECT_TRUE(w.window.openFile(examples + "/sample.gml"));
    EXPECT_TRUE(w.reports.empty());
    EXPECT_NE(w.window.graph(), nullptr);
    EXPECT_EQ(w.window.view()->graph(), w.window.graph());
}

TEST(Viewer, InteractorBarDockAndActivation) {
    ShownWindow w;
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    const QList<QAction *> actions = w.window.interactorToolBar()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0], w.window.interactors()[0]->action());
    EXPECT_EQ(w.window.interactors()[0]->name(), "NavigationInteractor");
    EXPECT_EQ(w.window.currentInteractor(), w.window.interactors()[0].get());
    EXPECT_TRUE(actions[0]->isChecked());
    for (QAction *a : actions)
        EXPECT_FALSE(a->text().isEmpty());

    QString error;
    ASSERT_TRUE(w.window.activateInteractor("TestSettingsInteractor", &error)) << qPrintable(error);
    cvn::Interactor *test = w.window.currentInteractor();
    ASSERT_EQ(test->name(), "TestSettingsInteractor");
    QWidget *panel = test->configurationWidget();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(w.window.configurationDock()->isAncestorOf(panel));
    EXPECT_TRUE(test->action()->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());

    // Opening a file while it is active gives it the new graph; nothing dangles.
    ASSERT_TRUE(w.window.openFile(examples + "/sample.gexf"));
    EXPECT_EQ(w.window.currentInteractor(), test);
    EXPECT_FALSE(w.picture().isNull());

    EXPECT_FALSE(w.window.activateInteractor("NoSuchInteractor", &error));
    EXPECT_TRUE(error.contains("NoSuchInteractor"));
    EXPECT_TRUE(error.contains("NavigationInteractor")) << "lists the choices";
    EXPECT_EQ(w.window.currentInteractor(), test);

    actions[0]->trigger(); // a click on "Navigate"
    EXPECT_EQ(w.window.currentInteractor(), w.window.interactors()[0].get());
    EXPECT_FALSE(w.window.configurationDock()->isAncestorOf(panel));
    EXPECT_EQ(panel->parent(), nullptr) << "handed back to its owner";
}

TEST(Viewer, ExportImageWritesThePictureAtTheChosenSize) {
    ShownWindow w;
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    QTemporaryDir tmp;
    QString error;
    const QString path = tmp.filePath("shot.png");
    ASSERT_TRUE(w.window.exportImage(path, QSize(1000, 640), &error)) << qPrintable(error);
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(1000, 640));
    EXPECT_GT(nonBackgroundShare(image), 0.02);
    EXPECT_FALSE(w.window.exportImage(tmp.path(), QSize(10, 10), &error));
    EXPECT_TRUE(error.contains("cannot be written"));
    EXPECT_FALSE(w.window.exportImage(path, QSize(0, 10), &error));
}

// An export replaces the file only with a complete picture: refused before drawing where
// the file cannot be made, and a write that fails (a file size limit stands for a full
// disk) leaves the earlier file as it was, with the reason.
TEST(Viewer, AFailedExportLeavesTheFileThatWasThere) {
    ShownWindow w;
    ASSERT_TRUE(w.window.openFile(examples + "/sample.gml"));
    QTemporaryDir tmp;
    const QString good = tmp.filePath("good.png"), plain = tmp.filePath("plain");
    for (const QString &path : {good, plain}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier file");
    }
    QString error;
    EXPECT_FALSE(w.window.exportImage(plain + "/x.png", QSize(100, 100), &error));
    EXPECT_TRUE(error.contains("cannot be written: not a directory")) << qPrintable(error);

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = w.window.exportImage(good, QSize(600, 400), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains("cannot be written: file too large")) << qPrintable(error);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "an earlier file");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

namespace {

/// image shrunk by a whole factor, each pixel the mean of its factor x factor block.
QImage boxDown(const QImage &image, int factor) {
    const QImage in = image.convertToFormat(QImage::Format_RGB888);
    QImage out(in.width() / factor, in.height() / factor, QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb p = in.pixel(x * factor + dx, y * factor + dy);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                }
            const int n = factor * factor;
            out.setPixel(x, y, qRgb(sum[0] / n, sum[1] / n, sum[2] / n));
        }
    return out;
}

struct Comparison {
    double mean = 0;      // mean absolute channel difference, 0..255
    long darkOnWhite = 0; // pixels white in the reference and black in the other
};

Comparison compare(const QImage &reference, const QImage &other) {
    Comparison c;
    const QImage a = reference.convertToFormat(QImage::Format_RGB888);
    const QImage b = other.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
            // Black, not merely dark: the relief's dark blue rim may move by a pixel.
            c.darkOnWhite += isBackground(p) && std::max({qRed(q), qGreen(q), qBlue(q)}) < 40;
        }
    c.mean = sum / (3.0 * a.width() * a.height());
    return c;
}

bool waitForInteractorDrawing(cvn::GlMainWidget *gl) {
    return QTest::qWaitFor([gl] { return gl->interactorDrewLastFrame(); }, 5000);
}

} // namespace

// A picture exported at 2x and 3x the view's size shows what the view shows: the same
// region (aspect ratio kept), nothing black where the view is white, and shrunk back by a
// box filter it matches the 1x picture. The tolerance (mean channel difference, of 255)
// allows for edges and splat borders that fall between pixels differently at each size.
void checkLargerExports(const char *interactor, double tolerance) {
    ShownWindow w;
    w.window.resize(700, 560);
    ASSERT_TRUE(w.window.openFile(examples + "/sample.gexf"));
    QString error;
    ASSERT_TRUE(w.window.activateInteractor(interactor, &error)) << qPrintable(error);
    cvn::GlMainWidget *gl = w.window.view()->getGlMainWidget();
    if (QString(interactor) != "NavigationInteractor") {
        ASSERT_TRUE(waitForInteractorDrawing(gl));
    }
    QTest::qWait(50);
    const QSize view(gl->width(), gl->height()); // QT_SCALE_FACTOR is 1 here
    QTemporaryDir tmp;
    const QString one = tmp.filePath("1x.png");
    ASSERT_TRUE(w.window.exportImage(one, view, &error)) << qPrintable(error);
    const QImage reference(one);
    ASSERT_EQ(reference.size(), view);
    EXPECT_GT(nonBackgroundShare(reference), 0.02);
    for (int factor : {2, 3}) {
        SCOPED_TRACE(factor);
        const QString path = tmp.filePath(QStringLiteral("%1x.png").arg(factor));
        ASSERT_TRUE(w.window.exportImage(path, view * factor, &error)) << qPrintable(error);
        const QImage big(path);
        ASSERT_EQ(big.size(), view * factor);
        EXPECT_FALSE(big.hasAlphaChannel());
        const Comparison d = compare(reference, boxDown(big, factor));
        EXPECT_LT(d.mean, tolerance);
        EXPECT_EQ(d.darkOnWhite, 0);
    }
}

TEST(Viewer, LargerExportsOfTheNodeLinkDrawingLookLikeTheView) {
    checkLargerExports("NavigationInteractor", 2.0);
}

TEST(Viewer, LargerExportsOfTheSplatLookLikeTheView) {
    checkLargerExports("GraphSplattingInteractor", 4.0);
}

// Width and height follow the view's aspect ratio until unlinked; linking again brings the
// height back to it. The same look is the default.
TEST(Viewer, ExportDialogLinksTheSizeToTheView) {
    cvn::viewer::ExportImageDialog dialog(QSize(800, 500));
    EXPECT_EQ(dialog.chosenSize(), QSize(800, 500));
    EXPECT_TRUE(dialog.linked());
    EXPECT_TRUE(dialog.sameLook());
    dialog.setWidth(2400);
    EXPECT_EQ(dialog.chosenSize(), QSize(2400, 1500));
    dialog.setHeight(333);
    EXPECT_EQ(dialog.chosenSize(), QSize(533, 333));
    dialog.setLinked(false);
    dialog.setHeight(100);
    EXPECT_EQ(dialog.chosenSize(), QSize(533, 100));
    dialog.setLinked(true);
    EXPECT_EQ(dialog.chosenSize(), QSize(533, 333));
}

// Every text of the export dialog is whole inside it: the labels wrap, the dialog keeps its
// width as the factor's text changes and fits the screen.
TEST(Viewer, ExportDialogTextsAreWhole) {
    cvn::viewer::ExportImageDialog dialog(QSize(800, 500));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int width = dialog.width();
    for (const auto &[size, same] :
         {std::pair{800, true}, {2517, false}, {65536, false}, {3, true}}) {
        dialog.setSameLook(same);
        dialog.setWidth(size);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(20);
        SCOPED_TRACE(size);
        EXPECT_EQ(dialog.width(), width) << "the dialog does not jump";
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QRect inside = QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            EXPECT_TRUE(dialog.rect().contains(inside)) << qPrintable(label->text());
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height())
                    << qPrintable(label->text());
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width()) << qPrintable(label->text());
            }
        }
        for (QAbstractButton *b : dialog.findChildren<QCheckBox *>())
            EXPECT_LE(b->sizeHint().width(), b->width()) << qPrintable(b->text());
    }
    EXPECT_LE(dialog.width(), QGuiApplication::primaryScreen()->availableGeometry().width());
}

TEST(Viewer, ExportAboveTheGpuLimitIsRefusedWithoutAFile) {
    ShownWindow w;
    ASSERT_TRUE(w.window.openFile(examples + "/sample.gml"));
    cvn::GlMainWidget *gl = w.window.view()->getGlMainWidget();
    cvn::OpenGlConfigManager::getInst().setMaxTextureSizeOverride(1000);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("big.png");
    QString error;
    const QSize size(gl->width() * 3, gl->height() * 3);
    EXPECT_FALSE(w.window.exportImage(path, size, &error));
    cvn::OpenGlConfigManager::getInst().setMaxTextureSizeOverride(0);
    EXPECT_TRUE(error.contains(QStringLiteral("%1 x %2 pixels is above this GPU's largest "
                                              "picture of 1000 x 1000")
                                   .arg(size.width())
                                   .arg(size.height())))
        << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The view is left as it was: the next frame is the same picture as before.
    EXPECT_TRUE(w.window.exportImage(path, QSize(gl->width(), gl->height()), &error))
        << qPrintable(error);
}

// A graph opened while a splatting interactor is active is shown as its splat without any
// input event: the load's own frame is drawn without the interactor, and the interactor,
// given the view again, must get frames of its own.
TEST(Viewer, OpenWhileSplattingShowsTheSplatWithoutInput) {
    const struct {
        cvn::app::ViewKind view;
        const char *interactor;
    } cases[] = {{cvn::app::ViewKind::NodeLink, "GraphSplattingInteractor"},
                 {cvn::app::ViewKind::ScatterPlot, "ScatterPlotSplatting"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interactor);
        ShownWindow w(c.view);
        ASSERT_TRUE(w.window.openFile(examples + "/sample.gml"));
        QString error;
        ASSERT_TRUE(w.window.activateInteractor(c.interactor, &error)) << qPrintable(error);
        cvn::GlMainWidget *gl = w.window.view()->getGlMainWidget();
        ASSERT_TRUE(waitForInteractorDrawing(gl));
        ASSERT_TRUE(w.window.openFile(examples + "/sample.gexf"));
        EXPECT_TRUE(waitForInteractorDrawing(gl)) << "still the plain drawing";
    }
}

// Resizing the view (here: the dock growing when the splatting interactor's panel is shown)
// keeps what the user saw: a view still framed whole is framed again, one moved or zoomed
// keeps its centre and its scale.
TEST(Viewer, ResizeKeepsWhatTheViewShowed) {
    ShownWindow w;
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    cvn::GlMainWidget *gl = w.window.view()->getGlMainWidget();
    cvn::Camera *camera = gl->getScene()->getLayer("Main")->getCamera();
    cvn::Graph *g = w.window.graph();
    auto *layout = g->findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    const auto allNodesShown = [&] {
        const auto &vp = gl->getScene()->getViewport();
        for (cvn::node n : g->nodes()) {
            const cvn::Coord s = camera->worldTo2DScreen(layout->getNodeValue(n));
            if (s.getX() < 0 || s.getY() < 0 || s.getX() > vp[2] || s.getY() > vp[3])
                return false;
        }
        return true;
    };
    QTest::qWait(50);
    ASSERT_TRUE(allNodesShown());
    const int before = gl->width();
    QString error;
    ASSERT_TRUE(w.window.activateInteractor("GraphSplattingInteractor", &error))
        << qPrintable(error);
    // The dock takes the panel's width with the next layout pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl->width() != before; }, 5000))
        << "the panel did not change the view's width";
    QTest::qWait(50);
    gl->redraw();
    EXPECT_TRUE(allNodesShown()) << "the outer clusters are cut off";

    camera->zoomAt(1.5f, 100.f, 80.f); // as a wheel step would
    const cvn::Coord centre = camera->getCenter();
    const float perPixel = camera->worldPerPixel();
    w.window.resize(w.window.width() - 120, w.window.height() - 90);
    QTest::qWait(100);
    gl->redraw();
    EXPECT_NEAR(camera->getCenter()[0], centre[0], 1e-3 * std::abs(perPixel));
    EXPECT_NEAR(camera->getCenter()[1], centre[1], 1e-3 * std::abs(perPixel));
    EXPECT_NEAR(camera->worldPerPixel() / perPixel, 1.0, 1e-4);
}

namespace {

/// Nodes 0..4 with a varying double "weight", a constant integer "rank" and edges 0-1, 0-2.
std::unique_ptr<cvn::Graph> smallGraph() {
    auto g = std::make_unique<cvn::Graph>();
    const cvn::node first = g->addNodes(5);
    auto *weight = g->getProperty<cvn::DoubleProperty>("weight");
    auto *rank = g->getProperty<cvn::IntegerProperty>("rank");
    auto *color = g->getProperty<cvn::ColorProperty>(cvn::viewprop::Color);
    auto *size = g->getProperty<cvn::SizeProperty>(cvn::viewprop::Size);
    auto *layout = g->getProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    for (unsigned i = 0; i < 5; ++i) {
        const cvn::node n(first.id + i);
        weight->setNodeValue(n, 10.0 * i);
        rank->setNodeValue(n, 3);
        color->setNodeValue(n, cvn::Color(200, uint8_t(i * 40), 0));
        size->setNodeValue(n, cvn::Size(2.f + i, 2.f + i, 1.f));
        layout->setNodeValue(n, cvn::Coord(float(i) * 25.f, 0.f));
    }
    g->addEdge(first, cvn::node(first.id + 1));
    g->addEdge(first, cvn::node(first.id + 2));
    return g;
}

} // namespace

TEST(ScatterPlotView, PlacesNodesByTheChosenProperties) {
    auto g = smallGraph();
    cvn::ScatterPlot2DView view;
    view.frameWidget()->resize(400, 300);
    view.setGraph(g.get());
    EXPECT_EQ(view.name(), "Scatter Plot 2D view");
    EXPECT_EQ(view.axisCandidates(), (QStringList{"degree", "rank", "weight"}));
    // Defaults prefer properties that vary: "weight", then the degree.
    EXPECT_EQ(view.xAxis(), "weight");
    EXPECT_EQ(view.yAxis(), "degree");

    cvn::Graph *drawn = view.drawnGraph();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->numberOfNodes(), 5u);
    EXPECT_EQ(drawn->numberOfEdges(), 2u);
    EXPECT_EQ(view.getGlMainWidget()->getScene()->getGraph(), drawn);
    EXPECT_EQ(view.getGlMainWidget()
                  ->getScene()
                  ->getGlGraphComposite()
                  ->getInputData()
                  ->getElementLayout(),
              view.scatterLayout());
    const auto *color = drawn->findProperty<cvn::ColorProperty>(cvn::viewprop::Color);
    const auto *size = drawn->findProperty<cvn::SizeProperty>(cvn::viewprop::Size);
    const unsigned degrees[] = {2, 1, 1, 0, 0};
    for (unsigned i = 0; i < 5; ++i) {
        const cvn::node n = view.drawnNode(g->nodes()[i]);
        ASSERT_TRUE(drawn->isElement(n));
        EXPECT_EQ(view.sourceNode(n), g->nodes()[i]);
        const cvn::Coord p = view.scatterLayout()->getNodeValue(n);
        const cvn::Coord expected = view.toWorld(10.0 * i, degrees[i]);
        EXPECT_FLOAT_EQ(p.getX(), expected.getX()) << i;
        EXPECT_FLOAT_EQ(p.getY(), expected.getY()) << i;
        EXPECT_EQ(color->getNodeValue(n), cvn::Color(200, uint8_t(i * 40), 0));
        EXPECT_EQ(size->getNodeValue(n), cvn::Size(2.f + i, 2.f + i, 1.f));
    }
    EXPECT_FALSE(view.sourceNode(cvn::node(99)).isValid());
    // The ends of the axes: the smallest values at 0, the largest at the side.
    EXPECT_FLOAT_EQ(view.toWorld(0.0, 0.0).getX(), 0.f);
    EXPECT_FLOAT_EQ(view.toWorld(40.0, 2.0).getY(), view.side());
    EXPECT_FLOAT_EQ(view.side(), 100.f) << "the extent of the graph's own drawing";
    EXPECT_FALSE(view.axis(0).ticks.empty());

    // The graph itself is left as it was.
    EXPECT_EQ(
        g->findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout)->getNodeValue(g->nodes()[4]),
        cvn::Coord(100.f, 0.f));
}

TEST(ScatterPlotView, AxesAndEdgesFromItsWidget) {
    auto g = smallGraph();
    cvn::ScatterPlot2DView view;
    view.setGraph(g.get());
    EXPECT_FALSE(view.setAxes("weight", "nosuch"));
    EXPECT_EQ(view.yAxis(), "degree");
    EXPECT_TRUE(view.setAxes("rank", "weight"));
    // A constant axis is widened around its value, so the nodes sit in its middle.
    EXPECT_LT(view.axis(0).min, 3.0);
    EXPECT_GT(view.axis(0).max, 3.0);
    const cvn::Coord p = view.scatterLayout()->getNodeValue(view.drawnNode(g->nodes()[0]));
    EXPECT_FLOAT_EQ(p.getX(), view.side() / 2);

    auto *x = view.axesWidget()->findChild<QComboBox *>("xAxisCB");
    auto *edges = view.axesWidget()->findChild<QCheckBox *>("showEdgesCB");
    ASSERT_TRUE(x && edges);
    EXPECT_EQ(x->currentText(), "rank");
    x->setCurrentText("degree");
    EXPECT_EQ(view.xAxis(), "degree");
    edges->setChecked(false);
    EXPECT_FALSE(view.getGlMainWidget()
                     ->getScene()
                     ->getGlGraphComposite()
                     ->getRenderingParameters()
                     .isDisplayEdges());

    // Without a graph there is nothing to draw and nothing dangles.
    view.setGraph(nullptr);
    EXPECT_EQ(view.drawnGraph(), nullptr);
    EXPECT_EQ(view.getGlMainWidget()->getScene()->getGraph(), nullptr);
    g.reset();
}

TEST(ScatterPlotView, ShownInTheViewerWithAxes) {
    ShownWindow w(cvn::app::ViewKind::ScatterPlot);
    ASSERT_TRUE(w.window.openFile(cvn::app::defaultGraphPath()));
    EXPECT_EQ(w.window.view()->name(), "Scatter Plot 2D view");
    const QImage image = w.picture();
    EXPECT_GT(nonBackgroundShare(image), 0.005);
    EXPECT_NE(w.window.findChild<QDockWidget *>("axesDock"), nullptr);
    // The rulers show the tick labels beside the picture.
    QWidget *xRuler = w.window.findChild<QWidget *>("xAxisRuler");
    ASSERT_NE(xRuler, nullptr);
    const QImage ruler = xRuler->grab().toImage();
    int dark = 0;
    for (int y = 0; y < ruler.height(); ++y)
        for (int x = 0; x < ruler.width(); ++x)
            dark += qGray(ruler.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50) << "no tick labels drawn";
}

namespace {
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// File > Save Graph As keeps the layout made when the file was opened: the saved file opens
// to the same positions without a layout.
TEST(Viewer, SavedGraphOpensWithItsLayout) {
    ShownWindow w;
    QTemporaryDir tmp;
    const QString table = tmp.filePath("pairs.csv");
    ASSERT_TRUE(writeFile(table, "from,to,weight\nAda,Bob,2\nBob,Cy,1\nCy,Ada,3\nCy,Dee,1\n"));
    ASSERT_TRUE(w.window.openFile(table));
    const QString saved = tmp.filePath("pairs.graphml");
    QString error;
    ASSERT_TRUE(w.window.saveGraph(saved, &error)) << qPrintable(error);
    std::vector<cvn::Coord> before;
    const auto *layout = w.window.graph()->findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    for (cvn::node n : w.window.graph()->nodes())
        before.push_back(layout->getNodeValue(n));
    ASSERT_TRUE(w.window.openFile(saved));
    const cvn::Graph &g = *w.window.graph();
    ASSERT_EQ(g.numberOfNodes(), 4u);
    EXPECT_EQ(g.numberOfEdges(), 4u);
    const auto *read = g.findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(read->getNodeValue(g.nodes()[i]), before[i]) << "node " << i;
    EXPECT_NE(w.window.findChild<QAction *>(QStringLiteral("saveGraphAction")), nullptr);
    EXPECT_FALSE(w.window.saveGraph(tmp.path(), &error));
    EXPECT_TRUE(error.contains("cannot be written")) << qPrintable(error);
    EXPECT_TRUE(w.reports.empty());
}

// A file of several networks asks which one to show, the one read offered first; a network
// given (--network) is shown without asking.
TEST(Viewer, ProjectAsksWhichNetworkToShow) {
    ShownWindow w;
    QTemporaryDir tmp;
    const QString project = tmp.filePath("two.paj");
    ASSERT_TRUE(writeFile(project, "*Network small\n*Vertices 2\n*Edges\n1 2\n"
                                   "*Network large\n*Vertices 5\n*Edges\n1 2\n2 3\n3 4\n"));
    QStringList offered;
    int asked = 0, shownFirst = 0, answer = 2;
    w.window.setNetworkChooser([&](const QString &, const QStringList &names, int shown) {
        ++asked;
        offered = names;
        shownFirst = shown;
        return answer;
    });
    ASSERT_TRUE(w.window.openFile(project));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(offered, (QStringList{"small", "large"}));
    EXPECT_EQ(shownFirst, 1);
    EXPECT_EQ(w.window.graph()->numberOfNodes(), 5u);
    answer = 0; // keep the one read
    ASSERT_TRUE(w.window.openFile(project));
    EXPECT_EQ(w.window.graph()->numberOfNodes(), 2u);
    ASSERT_TRUE(w.window.openFile(project, 2));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(w.window.graph()->numberOfNodes(), 5u);
}
