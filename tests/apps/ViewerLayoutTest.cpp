// The viewer's window on small screens and across restarts: docks that scroll instead of
// making the window taller than the screen, the dock layout of each view, and docks that
// never squeeze the view on a view switch.
#include "AppSupport.h"
#include "MainWindow.h"

#include <corvena/Camera.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/ScatterPlot2DView.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using cvn::app::ViewKind;
using cvn::viewer::MainWindow;

namespace {

/// A window started as the viewer starts one: settings restored before it is shown, then
/// the graph.
struct Start {
    explicit Start(const QString &settings, ViewKind kind = ViewKind::NodeLink)
        : window(kind, nullptr, settings) {
        window.setErrorReporter(
            [](const QString &, const QString &message) { ADD_FAILURE() << qPrintable(message); });
        window.restoreSettings();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(window.openFile(cvn::app::defaultGraphPath()));
        settle();
    }
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    /// The share of the window's width the view has.
    double viewShare() const {
        return double(window.centralWidget()->width()) / double(window.width());
    }
    int plotWidth() const { return window.view()->getGlMainWidget()->width(); }
    MainWindow window;
};

} // namespace

// A previous run left the splatting interactor active in the node-link view. The next run
// switches to the scatter plot and back, twice: the plot keeps most of the window each time,
// no dock takes more than 40 % of the width, and what is saved then comes back as good.
TEST(ViewerLayout, ViewSwitchAfterARestartKeepsThePlotWide) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    {
        Start first(file);
        ASSERT_TRUE(first.window.activateInteractor("GraphSplattingInteractor"));
        first.window.resize(1200, 800);
        Start::settle();
        first.window.close();
    }
    ASSERT_TRUE(QSettings(file, QSettings::IniFormat).contains("window/state-node-link"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Start next(file);
        ASSERT_EQ(next.window.currentInteractor()->name(), "GraphSplattingInteractor");
        EXPECT_GT(next.viewShare(), 0.55) << "at the start";
        for (ViewKind kind : {ViewKind::ScatterPlot, ViewKind::NodeLink, ViewKind::ScatterPlot}) {
            next.window.setViewKind(kind);
            Start::settle();
            SCOPED_TRACE(qPrintable(cvn::app::viewKindArgument(kind)));
            EXPECT_GT(next.viewShare(), 0.55);
            EXPECT_GT(next.plotWidth(), next.window.width() / 2);
            for (QDockWidget *dock : next.window.findChildren<QDockWidget *>())
                if (dock->isVisible() && !dock->isFloating()) {
                    EXPECT_LE(dock->width(), next.window.width() * 2 / 5 + 1)
                        << qPrintable(dock->objectName());
                }
        }
        next.window.close();
    }
}

// A state saved with the dock across most of the window (as an earlier version saved it
// after the first view switch) comes back narrowed.
TEST(ViewerLayout, ADockSavedTooWideIsNarrowedAtTheStart) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    {
        Start first(file);
        ASSERT_TRUE(first.window.activateInteractor("GraphSplattingInteractor"));
        first.window.resize(1200, 800);
        Start::settle();
        first.window.resizeDocks({first.window.configurationDock()}, {1100}, Qt::Horizontal);
        Start::settle();
        ASSERT_LT(first.viewShare(), 0.3) << "the dock did not widen";
        first.window.close();
    }
    {
        // As an earlier version kept it: one state for every view.
        QSettings s(file, QSettings::IniFormat);
        s.setValue("window/state", s.value("window/state-node-link"));
        s.remove("window/state-node-link");
    }
    Start next(file);
    EXPECT_GT(next.viewShare(), 0.55);
    next.window.setViewKind(ViewKind::ScatterPlot);
    Start::settle();
    EXPECT_GT(next.viewShare(), 0.55);
}

// With every dock open (the splatting panel and the scatter plot's axes) the window can be
// as small as a 1366 x 768 screen at scale 2 (683 x 384 logical pixels, less a title bar):
// the panels scroll instead. The panel itself is not squeezed sideways.
TEST(ViewerLayout, EveryDockOpenFitsASmallScreen) {
    QTemporaryDir tmp;
    Start s(tmp.filePath("corvena.conf"), ViewKind::ScatterPlot);
    ASSERT_TRUE(s.window.activateInteractor("ScatterPlotSplatting"));
    Start::settle();
    auto *axes = s.window.findChild<QDockWidget *>("axesDock");
    ASSERT_NE(axes, nullptr);
    EXPECT_TRUE(axes->isVisible());
    const QSize least = s.window.minimumSizeHint().expandedTo(s.window.minimumSize());
    EXPECT_LE(least.width(), 683);
    EXPECT_LE(least.height(), 384 - 30);
    s.window.resize(683, 354);
    Start::settle();
    EXPECT_LE(s.window.height(), 354);
    QWidget *panel = s.window.currentInteractor()->configurationWidget();
    auto *scroller = qobject_cast<QScrollArea *>(s.window.configurationDock()->widget());
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->widget(), panel);
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible()) << "the panel scrolls";
    EXPECT_GE(panel->width(), panel->minimumSizeHint().width());
    EXPECT_GT(s.plotWidth(), 100);
}

// The first window fits the screen it starts on, at any scale: 1200 x 800 where there is
// room, less on a small screen (logical pixels: 1366 x 768 at scale 2 is 683 x 384).
TEST(ViewerLayout, TheFirstWindowFitsItsScreen) {
    EXPECT_EQ(MainWindow::firstWindowSize(QRect(0, 0, 1920, 1080)), QSize(1200, 800));
    for (const QRect screen : {QRect(0, 0, 1366, 768), QRect(0, 0, 683, 384 - 24)}) {
        const QSize first = MainWindow::firstWindowSize(screen);
        EXPECT_LT(first.width(), screen.width());
        EXPECT_LT(first.height(), screen.height() - 24) << "room for a title bar";
    }
}

// A window saved taller than the screen (an earlier version grew it for the panel and the
// axes, stacked, and restored that height in the other view) comes back fitting the screen.
TEST(ViewerLayout, ASavedWindowTallerThanTheScreenComesBackFitting) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("corvena.conf");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        Start first(file);
        first.window.resize(1200, screen.height() + 300);
        Start::settle();
        ASSERT_GT(first.window.height(), screen.height());
        first.window.close();
    }
    Start next(file);
    EXPECT_LE(next.window.height(), screen.height());
    EXPECT_TRUE(screen.contains(next.window.geometry())) << "placed on the screen";
}

namespace {

/// Where node n of the graph is drawn, in logical pixels of the GL widget from its top left.
QPointF drawnAt(MainWindow &window, cvn::node n) {
    cvn::GlMainWidget *gl = window.view()->getGlMainWidget();
    cvn::Camera *camera = gl->getScene()->getLayer("Main")->getCamera();
    cvn::node drawn = n;
    const cvn::LayoutProperty *layout =
        window.graph()->findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    if (auto *scatter = qobject_cast<cvn::ScatterPlot2DView *>(window.view())) {
        drawn = scatter->drawnNode(n);
        layout = scatter->scatterLayout();
    }
    const cvn::Coord s = camera->worldTo2DScreen(layout->getNodeValue(drawn));
    const double ratio = gl->devicePixelRatioF();
    return QPointF(s.getX() / ratio, gl->height() - s.getY() / ratio);
}

} // namespace

// The status bar tells, under the pointer, the density in the colour bar's unit while
// splatting and the nearest node by its label; in both views.
TEST(ViewerReadout, TheStatusBarTellsTheDensityAndTheNodeUnderThePointer) {
    QTemporaryDir tmp;
    for (ViewKind kind : {ViewKind::NodeLink, ViewKind::ScatterPlot}) {
        SCOPED_TRACE(qPrintable(cvn::app::viewKindArgument(kind)));
        Start s(tmp.filePath("corvena.conf"), kind);
        ASSERT_TRUE(s.window.openFile(CORVENA_SOURCE_DIR "/examples/sample.gml"));
        Start::settle();
        cvn::GlMainWidget *gl = s.window.view()->getGlMainWidget();
        const cvn::node alpha = s.window.graph()->nodes()[0];
        const QPointF at = drawnAt(s.window, alpha);
        EXPECT_EQ(s.window.readoutAt(at), QString::fromUtf8("node \u201calpha\u201d"));
        EXPECT_EQ(s.window.readoutAt(at + QPointF(3, -2)),
                  QString::fromUtf8("node \u201calpha\u201d"))
            << "within a few pixels";

        ASSERT_TRUE(s.window.activateInteractor(
            kind == ViewKind::NodeLink ? "GraphSplattingInteractor" : "ScatterPlotSplatting"));
        ASSERT_TRUE(QTest::qWaitFor([gl] { return gl->interactorDrewLastFrame(); }, 5000));
        QTest::qWait(100);
        gl->redraw();
        const QPointF here = drawnAt(s.window, alpha); // the dock may have narrowed the view
        const QString text = s.window.readoutAt(here);
        EXPECT_TRUE(text.contains(" edges per pixel, smoothed")) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(QString::fromUtf8("node \u201calpha\u201d"))) << qPrintable(text);
        const double value = text.section(' ', 0, 0).toDouble();
        EXPECT_GT(value, 0.0) << qPrintable(text);

        // The pointer itself: moved over the view, the label follows.
        QLabel *readout = s.window.statusBar()->findChild<QLabel *>("cursorReadout");
        ASSERT_NE(readout, nullptr);
        // Sent to the view, not through the display's pointer, which other tests share.
        QMouseEvent move(QEvent::MouseMove, here, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(gl, &move);
        EXPECT_TRUE(QTest::qWaitFor([&] { return readout->text().contains("alpha"); }, 3000))
            << qPrintable(readout->text());
        s.window.close();
    }
}
