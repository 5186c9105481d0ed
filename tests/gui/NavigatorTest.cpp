// The navigator on a real node-link view: what the user does and where the graph ends up.
#include <corvena/Camera.h>
#include <corvena/GLInteractor.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/Graph.h>
#include <corvena/MouseNKeysNavigator.h>
#include <corvena/NavigationInteractor.h>
#include <corvena/PluginLister.h>
#include <corvena/PluginProgress.h>
#include <corvena/Property.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace cvn;

namespace {

// Widget size in pixels, from which the tests compute their expected positions.
constexpr int W = 400, H = 300;

// Four nodes at the corners of a 100 by 50 box, shown in a real window with the navigator
// installed. Input goes in as Qt events, and results are read back by projecting nodes through the
// camera.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        layout = graph.getProperty<LayoutProperty>(viewprop::Layout);
        const Coord positions[] = {{0, 0, 0}, {100, 0, 0}, {0, 50, 0}, {100, 50, 0}};
        for (const Coord &p : positions)
            nodes.push_back(graph.addNode()), layout->setNodeValue(nodes.back(), p);
        // The widget gets its size and is exposed before the graph is set, so the graph is framed
        // for W by H. Frames are counted from the end of the setup on.
        widget()->resize(W, H);
        widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget()));
        view.setGraph(&graph);
        // Puts the navigator component into the interactor; input is handled by that component.
        navigation.construct();
        ASSERT_TRUE(view.setCurrentInteractor(&navigation));
        QObject::connect(widget(), &GlMainWidget::frameDrawn, [this] { ++frames; });
    }

    GlMainWidget *widget() { return view.getGlMainWidget(); }
    Camera *camera() { return widget()->getScene()->getLayer("Main")->getCamera(); }
    // Gives window pixels with y growing upwards, unlike the widget positions used for mouse
    // events.
    Coord screenOf(node n) { return camera()->worldTo2DScreen(layout->getNodeValue(n)); }
    // Widget position (y down) to window pixels (y up), as the camera counts them.
    static Coord window(QPointF p) { return Coord(float(p.x()), float(H - p.y()), 0.5f); }

    void send(QEvent &e) { QCoreApplication::sendEvent(widget(), &e); }
    // As in Qt, button is the one that caused the event and buttons are those held down after it.
    // A move therefore passes NoButton with the held button, and a release passes the button with
    // none held.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, widget()->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        send(e);
    }
    // Moves in two steps, so a navigator that pans by the difference between events has to add
    // them up correctly. From (100, 150) to (140, 130) it passes through (120, 140).
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, from, button, button);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
        mouse(QEvent::MouseMove, to, Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    // Delta is Qt's angle delta in eighths of a degree: 120 is one notch of a common wheel, and
    // positive means away from the user.
    void wheel(QPointF at, int delta) {
        QWheelEvent e(at, QPointF(widget()->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        send(e);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, modifiers);
        send(e);
    }
    // Tests the node positions only, not the extent of the drawn shapes.
    void expectAllNodesVisible() {
        for (node n : nodes) {
            const Coord s = screenOf(n);
            EXPECT_GE(s[0], 0.f);
            EXPECT_LE(s[0], float(W));
            EXPECT_GE(s[1], 0.f);
            EXPECT_LE(s[1], float(H));
        }
    }

    // Members are destroyed in reverse order: the interactor goes before the view, and the view
    // before the graph it shows.
    Graph graph;
    LayoutProperty *layout = nullptr;
    std::vector<node> nodes;
    GlMainView view;
    NavigationInteractor navigation;
    int frames = 0;
};

} // namespace

TEST_F(NavigatorTest, SettingTheGraphFramesItWhole) {
    expectAllNodesVisible();
    // Centred: the box centre (50, 25) sits at the viewport centre.
    const Coord c = camera()->worldTo2DScreen(Coord(50, 25, 0));
    EXPECT_NEAR(c[0], W / 2.f, 0.5f);
    EXPECT_NEAR(c[1], H / 2.f, 0.5f);
    // And it fills the width, the limiting extent here, up to the margin.
    const float span = screenOf(nodes[1])[0] - screenOf(nodes[0])[0];
    // The nodes are 100 units apart, so this allows 340 to 400 pixels, or 3.4 to 4 pixels a unit.
    // The box is 2:1 and the widget 4:3, which is why the width is the limit.
    EXPECT_GT(span, 0.85f * W);
    EXPECT_LT(span, float(W));
}

TEST_F(NavigatorTest, DraggingMovesTheGraphWithTheMouse) {
    const Coord before = screenOf(nodes[0]);
    drag(QPoint(100, 150), QPoint(140, 130)); // 40 right, 20 up on screen
    const Coord after = screenOf(nodes[0]);
    EXPECT_NEAR(after[0] - before[0], 40.f, 0.01f);
    EXPECT_NEAR(after[1] - before[1], 20.f, 0.01f); // window y grows upwards
    EXPECT_GT(frames, 0) << "the widget was asked to redraw";
}

TEST_F(NavigatorTest, RightButtonDragAndMovesWithoutPressLeaveTheCamera) {
    const Coord before = camera()->getCenter();
    drag(QPoint(100, 150), QPoint(200, 100), Qt::RightButton);
    mouse(QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    // Compared exactly, without a tolerance, because the camera must not be touched at all.
    EXPECT_EQ(camera()->getCenter(), before);
}

TEST_F(NavigatorTest, WheelUpZoomsInAboutTheCursor) {
    const QPointF cursor(300, 100);
    // The world point below widget position (300, 100), which is window position (300, 200).
    const Coord under = camera()->screenTo3DWorld(window(cursor));
    const float zoom = camera()->getZoomFactor();
    const Coord farBefore = screenOf(nodes[0]);

    wheel(cursor, 120);
    EXPECT_NEAR(camera()->getZoomFactor(), zoom * MouseNKeysNavigator::WHEEL_ZOOM, 1e-4f);
    const Coord still = camera()->worldTo2DScreen(under);
    EXPECT_NEAR(still[0], 300.f, 0.05f) << "the point under the cursor stays there";
    EXPECT_NEAR(still[1], float(H - 100), 0.05f);
    // Everything else moves away from the cursor by the zoom step.
    const Coord farAfter = screenOf(nodes[0]);
    // Distances from the cursor scale by the same factor as the zoom. A node 200 pixels to its
    // left ends up 200 times WHEEL_ZOOM pixels to its left.
    EXPECT_NEAR(farAfter[0] - 300.f, (farBefore[0] - 300.f) * MouseNKeysNavigator::WHEEL_ZOOM,
                0.05f);

    wheel(cursor, -120);
    EXPECT_NEAR(camera()->getZoomFactor(), zoom, 1e-4f) << "wheel down undoes it";
}

TEST_F(NavigatorTest, KeysPanAndZoom) {
    struct Case {
        const char *what;
        int key;
        float dx, dy; // expected move of a node on screen, in pixels
        float zoom;   // expected zoom factor ratio
    };
    // The pan step is a fraction of the widget's own extent, so left and right move by a share of
    // the width, up and down by a share of the height.
    const float px = MouseNKeysNavigator::KEY_PAN * W, py = MouseNKeysNavigator::KEY_PAN * H;
    const float z = MouseNKeysNavigator::KEY_ZOOM;
    const Case cases[] = {
        {"left looks left, the graph moves right", Qt::Key_Left, px, 0, 1},
        {"right looks right", Qt::Key_Right, -px, 0, 1},
        {"up looks up, the graph moves down", Qt::Key_Up, 0, -py, 1},
        {"down looks down", Qt::Key_Down, 0, py, 1},
        {"plus zooms in", Qt::Key_Plus, 0, 0, z},
        {"equals is plus without shift", Qt::Key_Equal, 0, 0, z},
        {"minus zooms out", Qt::Key_Minus, 0, 0, 1 / z},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the same framing, so that steps do not add up from one key to the
        // next.
        widget()->getScene()->fitGraph();
        const Coord centre = camera()->screenTo3DWorld(Coord(W / 2.f, H / 2.f, 0.5f));
        // The node at (100, 50) is a corner of the box, away from the centre.
        const Coord before = screenOf(nodes[3]);
        const float zoom = camera()->getZoomFactor();
        // Reset after the fit, so the check at the end of the loop counts frames caused by this
        // key alone.
        frames = 0;
        key(c.key);
        EXPECT_NEAR(camera()->getZoomFactor() / zoom, c.zoom, 1e-4f);
        const Coord after = screenOf(nodes[3]);
        // An exact comparison works because the table holds a literal 1 for the panning keys.
        if (c.zoom == 1) {
            EXPECT_NEAR(after[0] - before[0], c.dx, 0.01f);
            EXPECT_NEAR(after[1] - before[1], c.dy, 0.01f);
        } else { // about the centre of the view
            const Coord still = camera()->worldTo2DScreen(centre);
            EXPECT_NEAR(still[0], W / 2.f, 0.05f);
            EXPECT_NEAR(still[1], H / 2.f, 0.05f);
        }
        // No event loop is run between the key and this check, so the frame has to be drawn while
        // the key event is handled.
        EXPECT_GT(frames, 0);
    }
}

TEST_F(NavigatorTest, HomeAndFFitTheGraphAgain) {
    for (int k : {int(Qt::Key_Home), int(Qt::Key_F)}) {
        SCOPED_TRACE(k);
        drag(QPoint(10, 10), QPoint(390, 290)); // most of the graph off screen
        // Five notches at once near a corner, so that both the position and the zoom are far from
        // the fitted ones.
        wheel(QPointF(5, 5), 600);
        key(k);
        expectAllNodesVisible();
        const Coord c = camera()->worldTo2DScreen(Coord(50, 25, 0));
        EXPECT_NEAR(c[0], W / 2.f, 0.5f);
        EXPECT_NEAR(c[1], H / 2.f, 0.5f);
    }
}

// Far out the graph vanishes into a pixel, far in one element fills the view: the zoom stops
// at 1/32 of the fit, and where a typical element (here the default node size, 1) covers a
// quarter of the view's height; from there it zooms back.
TEST_F(NavigatorTest, ZoomStopsWhereThePictureStopsMeaningAnything) {
    const QPointF at(200, 150);
    for (int i = 0; i < 200; ++i)
        wheel(at, -120);
    EXPECT_FLOAT_EQ(camera()->getZoomFactor(), 1.f / 32.f);
    for (int i = 0; i < 400; ++i)
        wheel(at, 120);
    const float largest = camera()->getSceneRadius() / 2.f;
    EXPECT_FLOAT_EQ(camera()->getZoomFactor(), largest);
    // A typical node there is a quarter of the view high.
    const Coord a = camera()->worldTo2DScreen(Coord(0, 0, 0));
    const Coord b = camera()->worldTo2DScreen(Coord(1, 1, 0));
    EXPECT_NEAR(b[1] - a[1], H / 4.f, 1.f);
    wheel(at, -120);
    EXPECT_LT(camera()->getZoomFactor(), largest);
    for (int i = 0; i < 400; ++i)
        key(Qt::Key_Plus);
    EXPECT_FLOAT_EQ(camera()->getZoomFactor(), largest) << "the keys keep to the same limits";
}

TEST_F(NavigatorTest, ShortcutsWithControlAndOtherKeysPassThrough) {
    // Moves the camera off the fitted position first. Without this, an unwanted fit on Ctrl+F
    // could leave the centre where it was and go unnoticed.
    drag(QPoint(10, 10), QPoint(100, 10));
    const Coord centre = camera()->getCenter();
    key(Qt::Key_F, Qt::ControlModifier);
    key(Qt::Key_A);
    EXPECT_EQ(camera()->getCenter(), centre);
}

TEST_F(NavigatorTest, ResizedWidgetPansByItsNewPixels) {
    // No frame has been drawn at the new size yet: the navigator must not use the old one.
    widget()->resize(200, 100);
    // World units per pixel: the visible extent, twice the scene radius over the zoom factor,
    // spread over the new height of 100 pixels. Using the old height of 300 would give a third of
    // the expected move.
    const float perPixel = 2.f * camera()->getSceneRadius() / camera()->getZoomFactor() / 100.f;
    const Coord before = camera()->getCenter();
    drag(QPoint(50, 50), QPoint(60, 50));
    // Dragging right moves the camera left, so the old centre minus the new one is positive: 10
    // pixels' worth of world units.
    EXPECT_NEAR(before[0] - camera()->getCenter()[0], 10.f * perPixel, 1e-3f);
}

TEST(NavigationInteractorTest, RegisteredOnRequestAsTheHostsNavigator) {
    registerHostInteractors();
    registerHostInteractors(); // a second call must not register (nor complain) again
    PluginLister *lister = PluginLister::instance();
    ASSERT_TRUE(lister->pluginExists("NavigationInteractor"));
    EXPECT_TRUE(lister->messages().empty());

    // The caller owns the object that the lister creates; the cast below only borrows it.
    std::unique_ptr<Plugin> plugin(lister->getPluginObject("NavigationInteractor", nullptr));
    auto *interactor = dynamic_cast<GLInteractorComposite *>(plugin.get());
    ASSERT_NE(interactor, nullptr);
    EXPECT_EQ(interactor->action()->text(), "Navigate");
    EXPECT_FALSE(interactor->action()->icon().isNull());
    EXPECT_EQ(interactor->priority(), 0u);
    for (const char *view : {"Node Link Diagram view", "Scatter Plot 2D view", ""})
        EXPECT_TRUE(interactor->isCompatible(view)) << view;
    EXPECT_EQ(interactor->category(), "Interactor");

    interactor->construct();
    // The repeated call is deliberate: a second navigator would apply each pan and zoom twice.
    interactor->construct();
    const auto components = interactor->components();
    ASSERT_EQ(components.size(), 1u) << "construct() adds the navigator once";
    EXPECT_NE(qobject_cast<MouseNKeysNavigator *>(components[0]), nullptr);
}

namespace {
// Records the reported steps and always answers Continue, so drawing is not cut short.
class CountingProgress : public PluginProgress {
public:
    ProgressState progress(int step, int maxStep) override {
        steps.emplace_back(step, maxStep);
        return ProgressState::Continue;
    }
    void setComment(const std::string &) override {}
    bool isCancelled() const override { return false; }
    std::vector<std::pair<int, int>> steps;
};
} // namespace

TEST(GlMainViewTest, OwnsItsWidgetAndShowsTheGraph) {
    Graph graph;
    graph.addNode();
    auto view = std::make_unique<GlMainView>();
    EXPECT_EQ(view->name(), "Node Link Diagram view");
    // A QPointer turns null when its object is deleted, which is how the end of the test sees the
    // widget go.
    QPointer<GlMainWidget> widget = view->getGlMainWidget();
    ASSERT_FALSE(widget.isNull());
    EXPECT_EQ(view->widget(), widget.data());

    view->setGraph(&graph);
    EXPECT_EQ(widget->getScene()->getGraph(), &graph);
    CountingProgress progress;
    view->draw(&progress);
    // One report at the start and one at completion, out of a single step.
    EXPECT_EQ(progress.steps, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    view->draw(); // without a reporter

    view->setGraph(nullptr);
    EXPECT_EQ(widget->getScene()->getGraph(), nullptr);
    view.reset();
    EXPECT_TRUE(widget.isNull()) << "the view deletes its widget";
}

// A widget with a Qt parent is deleted by that parent, here before the view that created it. The
// view must then report null instead of a stale pointer, and drawing, changing the interactor and
// its own destruction must still work.
TEST(GlMainViewTest, WidgetDeletedByItsParentFirst) {
    auto parent = std::make_unique<QWidget>();
    GlMainView view(parent.get());
    NavigationInteractor navigation;
    navigation.construct();
    view.setCurrentInteractor(&navigation);
    EXPECT_EQ(view.getGlMainWidget()->parentWidget(), parent.get());
    parent.reset();
    EXPECT_EQ(view.getGlMainWidget(), nullptr);
    view.draw(); // must not touch the deleted widget
    // The interactor's target went with the widget, so this uninstall has no widget left to detach
    // from.
    view.setCurrentInteractor(nullptr);
}

// The layout is 1000 units wide and 10 high in a 200 by 600 widget, so the width limits the fit to
// at most 0.2 pixels a unit. A fit kept from the hidden widget's size could leave the nodes
// outside.
TEST(GlMainViewTest, GraphSetWhileHiddenIsFittedAtTheShownSize) {
    Graph graph;
    auto *layout = graph.getProperty<LayoutProperty>(viewprop::Layout);
    layout->setNodeValue(graph.addNode(), Coord(-500, 0, 0));
    layout->setNodeValue(graph.addNode(), Coord(500, 10, 0));
    GlMainView view;
    view.setGraph(&graph);                    // the widget has no real size yet
    view.getGlMainWidget()->resize(200, 600); // taller than the default size
    view.getGlMainWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.getGlMainWidget()));
    Camera *camera = view.getGlMainWidget()->getScene()->getLayer("Main")->getCamera();
    for (const node n : graph.nodes()) {
        const Coord s = camera->worldTo2DScreen(layout->getNodeValue(n));
        // Only x is checked, since the width is the tight side here.
        EXPECT_GE(s[0], 0.f);
        EXPECT_LE(s[0], 200.f);
    }
}

namespace {

// A view of a graph shown at W x H with the navigator; the positions given, default sizes.
struct ShownGraph {
    explicit ShownGraph(const std::vector<Coord> &positions) {
        layout = graph.getProperty<LayoutProperty>(viewprop::Layout);
        auto *size = graph.getProperty<SizeProperty>(viewprop::Size);
        size->setAllNodeValue(Size(1, 1, 1));
        for (const Coord &p : positions)
            nodes.push_back(graph.addNode()), layout->setNodeValue(nodes.back(), p);
        view.getGlMainWidget()->resize(W, H);
        view.getGlMainWidget()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.getGlMainWidget()));
        view.setGraph(&graph);
        navigation.construct();
        EXPECT_TRUE(view.setCurrentInteractor(&navigation));
    }
    Camera *camera() { return view.getGlMainWidget()->getScene()->getLayer("Main")->getCamera(); }
    Coord screenOf(node n) { return camera()->worldTo2DScreen(layout->getNodeValue(n)); }
    bool inView(node n) {
        const Coord s = screenOf(n);
        return s[0] >= 0 && s[0] <= W && s[1] >= 0 && s[1] <= H;
    }

    Graph graph;
    LayoutProperty *layout = nullptr;
    std::vector<node> nodes;
    GlMainView view;
    NavigationInteractor navigation;
};

} // namespace

// A drawing whose few far nodes (small components a layout threw out) would leave the rest
// a scribble in the middle: the first view frames the bulk, Home frames everything.
TEST(FirstView, FramesTheBulkAndHomeFramesEverything) {
    std::vector<Coord> positions;
    for (int i = 0; i < 2000; ++i) // a disk of radius 100
        positions.emplace_back(100.f * std::sqrt(float(i) / 2000.f) * std::cos(float(i) * 2.4f),
                               100.f * std::sqrt(float(i) / 2000.f) * std::sin(float(i) * 2.4f),
                               0.f);
    for (int i = 0; i < 60; ++i) // 3 % of the nodes on a ring 40 times as far out
        positions.emplace_back(4000.f * std::cos(float(i) * 0.1f),
                               4000.f * std::sin(float(i) * 0.1f), 0.f);
    ShownGraph shown(positions);
    // The disk fills most of the view's height, and all of it is in view.
    const Coord top = shown.camera()->worldTo2DScreen(Coord(0, 100, 0)),
                bottom = shown.camera()->worldTo2DScreen(Coord(0, -100, 0));
    EXPECT_GT(top[1] - bottom[1], 0.6f * H);
    EXPECT_LE(top[1], float(H));
    EXPECT_GE(bottom[1], 0.f);
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QCoreApplication::sendEvent(shown.view.getGlMainWidget(), &home);
    for (node n : shown.nodes)
        ASSERT_TRUE(shown.inView(n));
    // An even drawing has no bulk apart from its whole: its first view is the whole.
    ShownGraph even(std::vector<Coord>(positions.begin(), positions.begin() + 2000));
    for (node n : even.nodes)
        ASSERT_TRUE(even.inView(n));
}

// A graph of one node used to show one square filling the view: it is a small square in the
// middle, in the first view and after Home alike.
TEST(FirstView, OneNodeIsASmallSquare) {
    ShownGraph shown({Coord(3, 4, 0)});
    for (int home = 0; home < 2; ++home) {
        SCOPED_TRACE(home ? "after Home" : "first view");
        if (home) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
            QCoreApplication::sendEvent(shown.view.getGlMainWidget(), &key);
        }
        const Coord centre = shown.screenOf(shown.nodes[0]);
        EXPECT_NEAR(centre[0], W / 2.f, 0.5f);
        EXPECT_NEAR(centre[1], H / 2.f, 0.5f);
        const float side = shown.camera()->worldTo2DScreen(Coord(3.5f, 4, 0))[0] -
                           shown.camera()->worldTo2DScreen(Coord(2.5f, 4, 0))[0];
        EXPECT_GT(side, 2.f);
        EXPECT_LT(side, H / 8.f);
    }
}
