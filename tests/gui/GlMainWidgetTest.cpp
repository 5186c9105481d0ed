#include "GlFixture.h"

#include <corvena/GLInteractor.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlScene.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

namespace cvn::test {
namespace {

class MainWidget : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(120, 90); }
};

// The smallest concrete GL interactor.
class TestInteractor : public GLInteractorComposite {
public:
    TestInteractor() : GLInteractorComposite(QIcon(), "recording") {}
    std::string name() const override { return "TestInteractor"; }
    std::string author() const override { return "tests"; }
    std::string date() const override { return "today"; }
    std::string info() const override { return "records frames"; }
    std::string release() const override { return "1"; }
    std::string corvenaRelease() const override { return "0.1"; }
    bool isCompatible(const std::string &) const override { return true; }
};

// Records the order of the widget's calls into its interactor.
class RecordingComponent : public GLInteractorComponent {
public:
    explicit RecordingComponent(std::vector<std::string> *log) : log_(log) {}
    bool compute(GlMainWidget *w) override {
        log_->push_back("compute");
        viewport = w->getScene()->getViewport();
        return false;
    }
    bool draw(GlMainWidget *) override {
        log_->push_back("draw");
        return true;
    }
    std::array<int, 4> viewport{};

private:
    std::vector<std::string> *log_;
};

TEST_F(MainWidget, FrameRunsSceneThenInteractorComputeAndDraw) {
    std::vector<std::string> log;
    TestInteractor interactor;
    auto *component = new RecordingComponent(&log); // owned by the composite
    interactor.push_back(component);
    widget->installInteractor(&interactor);
    QSignalSpy frames(widget.get(), &GlMainWidget::frameDrawn);
    widget->draw();
    EXPECT_EQ(log, (std::vector<std::string>{"compute", "draw"}));
    EXPECT_EQ(component->viewport, (std::array<int, 4>{0, 0, width(), height()}));
    ASSERT_EQ(frames.count(), 1);
    EXPECT_GE(frames.at(0).at(0).toDouble(), 0.0);
    widget->redraw();
    EXPECT_EQ(log.size(), 4u);
    widget->removeInteractor(&interactor);
    widget->draw();
    EXPECT_EQ(log.size(), 4u);
}

// An interactor that says it covers the scene, drawing nothing visible.
class CoveringComponent : public GLInteractorComponent {
public:
    bool draws = true;
    bool coversScene(GlMainWidget *) const override { return true; }
    bool draw(GlMainWidget *) override { return draws; }
};

// The scene is skipped only when something else fills the frame: a covering interactor
// that cannot draw after all gets the scene under it on screen (a picture of it is refused:
// see below), and frames told not to draw the scene (a headless render waiting for its
// interactor) show the background alone.
TEST_F(MainWidget, SceneIsSkippedOnlyWhenNothingOfItWouldShow) {
    const node a = addNodeAt(30, 30, Size(11, 11, 1), Color(255, 0, 0, 255));
    addEdge(a, addNodeAt(90, 60, Size(11, 11, 1), Color(255, 0, 0, 255)), Size(3, 3, 1),
            Color(0, 0, 0, 255));
    struct Case {
        const char *name;
        bool sceneDrawn, interactorDraws, graphShows;
    } cases[] = {
        {"covering interactor draws", true, true, false},
        {"covering interactor fails", true, false, true},
        {"scene off, interactor fails", false, false, false},
        {"scene off, interactor draws", false, true, false},
    };
    TestInteractor interactor;
    auto *component = new CoveringComponent; // owned by the composite
    interactor.push_back(component);
    widget->installInteractor(&interactor);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        component->draws = c.interactorDraws;
        widget->setSceneDrawn(c.sceneDrawn);
        const QImage img = widget->grabImage(width(), height());
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.pixelColor(30, height() - 1 - 30) == QColor(255, 0, 0), c.graphShows);
        EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
        EXPECT_EQ(widget->interactorDrewLastFrame(), c.interactorDraws);
        EXPECT_EQ(widget->interactorFailedLastFrame(), !c.interactorDraws);
    }
    widget->setSceneDrawn(true);
    widget->removeInteractor(&interactor);
}

// Binds a framebuffer of its own, as an interactor does for its passes, and may cover the
// scene, draw, and leave its framebuffer bound.
class OwnTargetComponent : public GLInteractorComponent {
public:
    bool covers = false, draws = false;
    ~OwnTargetComponent() override { glDeleteFramebuffers(1, &framebuffer); }
    bool coversScene(GlMainWidget *) const override { return covers; }
    bool draw(GlMainWidget *) override {
        if (framebuffer == 0)
            glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return draws;
    }
    GLuint framebuffer = 0;
};

// A picture is refused for what really went wrong: an interactor that promised to cover the
// scene and could not draw (its buffers could not be made at the size) is not taken for one
// that drew into another framebuffer; one that drew nothing and left its framebuffer bound
// leaves the frame where it was, the scene in the picture.
TEST_F(MainWidget, RenderImageTellsAFailedInteractorFromOneThatDrewElsewhere) {
    addNodeAt(30, 30, Size(11, 11, 1), Color(255, 0, 0, 255));
    const struct {
        const char *name;
        bool covers, draws;
        const char *error; // empty: a picture with the scene
    } cases[] = {
        {"could not draw", true, false, "the interactor could not draw a picture of 240 x 180"},
        {"drew into its own framebuffer", false, true, "does not draw into the framebuffer"},
        {"drew nothing, its framebuffer left bound", false, false, ""},
    };
    TestInteractor interactor;
    auto *component = new OwnTargetComponent; // owned by the composite
    interactor.push_back(component);
    widget->installInteractor(&interactor);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        component->covers = c.covers;
        component->draws = c.draws;
        QString error;
        const QImage img = widget->renderImage(widgetSize() * 2, true, &error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << qPrintable(error);
        EXPECT_EQ(img.isNull(), *c.error != 0);
        if (!img.isNull()) {
            EXPECT_EQ(img.pixelColor(60, 2 * height() - 1 - 60), QColor(255, 0, 0));
        }
        EXPECT_EQ(widget->interactorFailedLastFrame(), c.covers && !c.draws);
    }
    widget->removeInteractor(&interactor);
}

// Reads the scene the frame just drew and counts the pixels between white and black.
class GreyCounter : public GLInteractorComponent {
public:
    bool draw(GlMainWidget *w) override {
        const QImage img = readFramebufferBytes(0, 0, w->width(), w->height());
        greys = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int v = qGray(img.pixel(x, y));
                greys += v > 10 && v < 245 ? 1 : 0;
            }
        return false;
    }
    int greys = -1;
};

// While the camera moves, a slow graph's frames draw rough lines; still frames and the one
// after the settle time are smooth, as are frames of a fast graph and exports.
TEST_F(MainWidget, MovingFramesOfASlowGraphDrawRoughLinesUntilTheCameraSettles) {
    addEdge(addNodeAt(10, 10, Size(0.1f, 0.1f, 1), Color(0, 0, 0, 255)),
            addNodeAt(110, 75, Size(0.1f, 0.1f, 1), Color(0, 0, 0, 255)), Size(0.1f, 0.1f, 1),
            Color(0, 0, 0, 255));
    TestInteractor interactor;
    auto *counter = new GreyCounter; // owned by the composite
    interactor.push_back(counter);
    widget->installInteractor(&interactor);
    widget->setProgressiveFrames(true);
    QSignalSpy frames(widget.get(), &GlMainWidget::frameDrawn);

    widget->setMotionFrames(0, 100); // any still frame is slow
    widget->draw();                  // the camera was set after the widget's first frame
    widget->draw();
    const int smooth = counter->greys;
    EXPECT_GT(smooth, 20) << "a smooth line has grey edges";
    EXPECT_FALSE(widget->lastFrameWasQuick()) << "the camera did not move";
    frames.clear();

    camera()->move(3.f, 0.f);
    widget->draw();
    EXPECT_TRUE(widget->lastFrameWasQuick());
    EXPECT_LT(counter->greys, smooth / 4) << "a rough line has (almost) none";
    const QImage exported = widget->renderImage(widgetSize(), true);
    EXPECT_FALSE(exported.isNull());
    EXPECT_EQ(counter->greys, smooth) << "an export is smooth";

    const int before = frames.count();
    EXPECT_TRUE(frames.wait(2000)) << "a smooth frame follows by itself";
    EXPECT_EQ(frames.count(), before + 1);
    EXPECT_FALSE(widget->lastFrameWasQuick());
    EXPECT_EQ(counter->greys, smooth);

    for (int budget : {-1, 1000000}) { // off; above what any frame here takes
        SCOPED_TRACE(budget);
        widget->setMotionFrames(budget, 100);
        camera()->move(-3.f, 0.f);
        widget->draw();
        EXPECT_FALSE(widget->lastFrameWasQuick());
        EXPECT_EQ(counter->greys, smooth);
    }
    widget->removeInteractor(&interactor);
}

TEST_F(MainWidget, WidgetsShareTheFirstContext) {
    GlMainWidget second;
    EXPECT_EQ(GlMainWidget::getFirstQGLWidget(), widget.get());
    EXPECT_TRUE(second.isSharing());
    EXPECT_TRUE(second.format().alpha());
    EXPECT_TRUE(second.format().stencil());
    EXPECT_TRUE(second.format().depth());
    widget->makeCurrent();
}

TEST_F(MainWidget, GrabImageShowsTheScene) {
    const node a = addNodeAt(30, 30, Size(11, 11, 1), Color(255, 0, 0, 255));
    const node b = addNodeAt(90, 60, Size(11, 11, 1), Color(0, 0, 255, 255));
    addEdge(a, b, Size(3, 3, 1), Color(0, 0, 0, 255));
    const QImage img = widget->grabImage(width(), height());
    ASSERT_EQ(img.size(), widgetSize());
    saveImage(img, "mainwidget-grab");
    EXPECT_EQ(img.pixelColor(30, height() - 1 - 30), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(90, height() - 1 - 60), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(widget->grabImage(60, 45).size(), QSize(60, 45));
    EXPECT_TRUE(widget->grabImage(0, 10).isNull());
}

// Clears the frame to a colour with alpha 0, as interactors that fill the view may.
class ClearingComponent : public GLInteractorComponent {
public:
    bool draw(GlMainWidget *) override {
        glClearColor(0.8f, 0.4f, 0.2f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        return true;
    }
};

// The screen ignores alpha, and so do grabs: scaled smoothly, a frame cleared with alpha 0
// keeps its colour rather than going black.
TEST_F(MainWidget, GrabImageIsOpaqueAtAnySize) {
    TestInteractor interactor;
    interactor.push_back(new ClearingComponent); // owned by the composite
    widget->installInteractor(&interactor);
    const QColor background(204, 102, 51);
    for (const QSize size : {widgetSize(), widgetSize() / 2, widgetSize() * 2, QSize(97, 31)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const QImage img = widget->grabImage(size.width(), size.height());
        ASSERT_EQ(img.size(), size);
        const QPoint centre(size.width() / 2, size.height() / 2);
        EXPECT_EQ(img.pixelColor(centre).name(QColor::HexArgb).toStdString(), "#ffcc6633");
        int off = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                off += img.pixelColor(x, y) != background;
        EXPECT_EQ(off, 0) << "pixels other than the background";
    }
    widget->removeInteractor(&interactor);
}

// renderImage at the widget's own size and look is the screen's picture; at 3x with the
// same look a line thinner than a pixel is 3 pixels wide, without it 1 pixel, and the
// widget's next frame is as before.
TEST_F(MainWidget, RenderImageAtTheViewsSizeAndLargerLooks) {
    const node a = addNodeAt(20, 45, Size(5, 5, 1), Color(255, 0, 0, 255));
    const node b = addNodeAt(100, 45, Size(5, 5, 1), Color(255, 0, 0, 255));
    addEdge(a, b, Size(0.25f, 0.25f, 1), Color(0, 0, 0, 255));
    const QImage screen =
        widget->grabImage(width(), height()).convertToFormat(QImage::Format_RGB888);
    QString error;
    const QImage same = widget->renderImage(widgetSize(), true, &error);
    ASSERT_FALSE(same.isNull()) << qPrintable(error);
    EXPECT_EQ(same, screen);

    const auto darkInColumn = [](const QImage &image, int x) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_EQ(darkInColumn(screen, 60), 1);
    const QImage look = widget->renderImage(widgetSize() * 3, true, &error);
    const QImage plain = widget->renderImage(widgetSize() * 3, false, &error);
    ASSERT_EQ(look.size(), widgetSize() * 3) << qPrintable(error);
    ASSERT_EQ(plain.size(), widgetSize() * 3);
    saveImage(look, "mainwidget-render-3x");
    EXPECT_EQ(darkInColumn(look, 180), 3);
    EXPECT_EQ(darkInColumn(plain, 180), 1);
    // The nodes are where the screen has them, three times as far from the corner.
    EXPECT_EQ(look.pixelColor(60, look.height() - 1 - 135), QColor(255, 0, 0));
    EXPECT_EQ(widget->grabImage(width(), height()).convertToFormat(QImage::Format_RGB888), screen);
    EXPECT_TRUE(widget->renderImage(QSize(0, 4), true, &error).isNull());
    EXPECT_TRUE(error.contains("nothing to draw")) << qPrintable(error);
}

// Quick frames as allowed for the screen and, apart, for renderImage() pictures.
TEST_F(MainWidget, ProgressiveFramesOnScreenAndInPicturesAsAllowed) {
    class Asking : public GLInteractorComponent {
    public:
        bool draw(GlMainWidget *w) override {
            allowed = w->progressiveFrames();
            return true;
        }
        bool allowed = false;
    };
    TestInteractor interactor;
    auto *component = new Asking; // owned by the composite
    interactor.push_back(component);
    widget->installInteractor(&interactor);
    const struct Case {
        bool screen, images;
    } cases[] = {{true, false}, {true, true}, {false, true}, {false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << ", images " << c.images);
        widget->setProgressiveFrames(c.screen);
        widget->setProgressiveImages(c.images);
        widget->draw();
        EXPECT_EQ(component->allowed, c.screen);
        ASSERT_FALSE(widget->renderImage(widgetSize() * 2, true).isNull());
        EXPECT_EQ(component->allowed, c.images);
        EXPECT_EQ(widget->progressiveFrames(), c.screen) << "the screen's again afterwards";
    }
    widget->removeInteractor(&interactor);
}

// Paints a red 10 x 6 rectangle 4 logical pixels from the top-left corner, half transparent
// blue beside it, when its draw() drew.
class OverlayComponent : public GLInteractorComponent {
public:
    bool draw(GlMainWidget *) override { return drawing; }
    QRectF paintOverlay(QPainter &painter, const QSizeF &area, GlMainWidget *) override {
        ++paints;
        lastArea = area;
        painter.fillRect(QRectF(4, 4, 10, 6), QColor(255, 0, 0));
        painter.fillRect(QRectF(14, 4, 10, 6), QColor(0, 0, 255, 128));
        return QRectF(4, 4, 20, 6);
    }
    bool drawing = true;
    int paints = 0;
    QSizeF lastArea;
};

// Overlays are off by default; shown, they land top-left on screen, in grabs and in
// exports (scaled with the look), blended over the frame, and only after a frame drawn.
TEST_F(MainWidget, InteractorOverlayIsPaintedOverFramesWhenShown) {
    TestInteractor interactor;
    auto *component = new OverlayComponent; // owned by the composite
    interactor.push_back(component);
    widget->installInteractor(&interactor);
    EXPECT_FALSE(widget->overlaysShown());
    const QImage plain = widget->grabImage(width(), height());
    EXPECT_EQ(component->paints, 0);
    EXPECT_EQ(plain.pixelColor(5, 5), QColor(Qt::white));

    widget->setOverlaysShown(true);
    const QImage shown = widget->grabImage(width(), height());
    saveImage(shown, "mainwidget-overlay");
    EXPECT_EQ(component->lastArea, QSizeF(width(), height()));
    EXPECT_EQ(shown.pixelColor(4, 4), QColor(255, 0, 0)) << "top-left, not flipped";
    EXPECT_EQ(shown.pixelColor(13, 9), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(3, 4), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(4, 10), QColor(Qt::white));
    const QColor blended = shown.pixelColor(18, 6);
    EXPECT_NEAR(blended.red(), 127, 2) << "half the white below shows through";
    EXPECT_EQ(blended.blue(), 255);

    QString error;
    const QImage same = widget->renderImage(widgetSize(), true, &error);
    ASSERT_FALSE(same.isNull()) << qPrintable(error);
    EXPECT_EQ(same, shown.convertToFormat(QImage::Format_RGB888)) << "exports as on screen";
    const QImage look = widget->renderImage(widgetSize() * 2, true, &error);
    ASSERT_FALSE(look.isNull()) << qPrintable(error);
    EXPECT_EQ(component->lastArea, QSizeF(width(), height())) << "logical pixels of the view";
    EXPECT_EQ(look.pixelColor(8, 8), QColor(255, 0, 0));
    EXPECT_EQ(look.pixelColor(27, 19), QColor(255, 0, 0));
    EXPECT_EQ(look.pixelColor(8, 20), QColor(Qt::white));
    const QImage plainLook = widget->renderImage(widgetSize() * 2, false, &error);
    EXPECT_EQ(component->lastArea, QSizeF(2 * width(), 2 * height()));
    EXPECT_EQ(look.pixelColor(8, 15), QColor(255, 0, 0));
    EXPECT_EQ(plainLook.pixelColor(8, 15), QColor(Qt::white)) << "kept at its size in pixels";
    EXPECT_EQ(plainLook.pixelColor(4, 4), QColor(255, 0, 0));

    const int before = component->paints;
    component->drawing = false;
    EXPECT_EQ(widget->grabImage(width(), height()).pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(component->paints, before) << "no overlay over a frame the interactor held back";
    widget->removeInteractor(&interactor);
}

// A zero-sized widget draws nothing: the interactor is not called and GL state stays.
TEST_F(MainWidget, ZeroSizedWidgetDrawsNothing) {
    std::vector<std::string> log;
    TestInteractor interactor;
    interactor.push_back(new RecordingComponent(&log));
    widget->installInteractor(&interactor);
    widget->resize(0, 0);
    QTest::qWait(20);
    widget->makeCurrent();
    glViewport(1, 2, 3, 4);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    widget->draw();
    widget->makeCurrent();
    GLint vp[4];
    GLfloat clear[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<GLint>(vp, vp + 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(clear[2], 0.3f);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(widget->grabImage(10, 10).isNull());
    widget->removeInteractor(&interactor);
}

// Node labels, drawn where they fit, in a picture where a world unit is a device pixel.
class NodeLabels : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(240, 160); }
    void SetUp() override {
        GlFixture::SetUp();
        labels = graph->getProperty<StringProperty>(viewprop::Label);
    }
    node labelled(int px, int py, float side, const std::string &text,
                  const Color &c = Color(40, 160, 60, 255)) {
        const node n = addNodeAt(px, py, Size(side, side, 1), c);
        labels->setNodeValue(n, text);
        return n;
    }
    std::set<unsigned> drawnIds() const {
        std::set<unsigned> ids;
        for (const PlacedLabel &l : widget->drawnNodeLabels())
            ids.insert(l.n.id);
        return ids;
    }
    // The rect in device pixels of a picture at look, a pixel wider each way for rounding.
    static QRect devicePixels(const LabelRect &r, double look) {
        return QRect(QPoint(int(std::floor(r.x0 * look)) - 1, int(std::floor(r.y0 * look)) - 1),
                     QPoint(int(std::ceil(r.x1 * look)), int(std::ceil(r.y1 * look))));
    }
    // Pixels of on that differ from off and lie in none of the areas.
    static int changedOutside(const QImage &on, const QImage &off, const std::vector<QRect> &in) {
        int outside = 0;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x)
                if (on.pixel(x, y) != off.pixel(x, y) &&
                    std::none_of(in.begin(), in.end(),
                                 [&](const QRect &r) { return r.contains(x, y); }))
                    ++outside;
        return outside;
    }
    // Pixels of the text's ink (dark) and of its halo (light) in area.
    static std::pair<int, int> inkAndHalo(const QImage &image, const QRect &area) {
        int ink = 0, halo = 0;
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
                 ++x) {
                const int v = qGray(image.pixel(x, y));
                ink += v < 80;
                halo += v > 200;
            }
        return {ink, halo};
    }
    StringProperty *labels = nullptr;
};

// Off by default and when turned off again, the picture is the one drawn without labels, to
// the byte; on, labels appear where there is room, the larger of two close nodes keeps its
// label, nodes off screen have none, no two overlap and nothing is drawn outside them.
TEST_F(NodeLabels, ShownWhereThereIsRoomAndNowhereElse) {
    const node big = labelled(12, 120, 8, "big");
    const node small = labelled(10, 112, 3, "small"); // under big's label, at the picture's edge
    const node lines = labelled(150, 80, 5, "two\nlines");
    const node alone = labelled(180, 30, 4, "alone");
    const node left = labelled(-40, 80, 9, "gone"), right = labelled(300, 80, 9, "gone too");
    labelled(-3, 60, 2, "just out"); // its label would fit in the picture
    labelled(100, 40, 9, " \n\t");   // nothing to show
    EXPECT_FALSE(widget->nodeLabelsShown());
    QString error;
    const QImage before = widget->renderImage(widgetSize(), true, &error);
    ASSERT_FALSE(before.isNull()) << error.toStdString();
    const QImage beforeScreen = widget->grabImage(width(), height());

    widget->setNodeLabelsShown(true);
    const QImage on = widget->grabImage(width(), height());
    EXPECT_EQ(drawnIds(), (std::set<unsigned>{big.id, lines.id, alone.id}));
    (void)small, (void)left, (void)right;
    std::vector<QRect> areas;
    const std::vector<PlacedLabel> &drawn = widget->drawnNodeLabels();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(drawn[i].text);
        if (drawn[i].n == lines) {
            EXPECT_EQ(drawn[i].text, "two lines");
        }
        areas.push_back(devicePixels(drawn[i].rect, 1.0));
        const auto [ink, halo] = inkAndHalo(on, areas.back());
        EXPECT_GT(ink, 5);
        EXPECT_GT(halo, 5);
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_FALSE(drawn[i].rect.overlaps(drawn[j].rect));
    }
    EXPECT_EQ(changedOutside(on, beforeScreen, areas), 0);
    EXPECT_NE(on, beforeScreen);
    saveImage(on, "node-labels");

    widget->setNodeLabelsShown(false);
    EXPECT_TRUE(widget->drawnNodeLabels().empty());
    EXPECT_EQ(widget->grabImage(width(), height()), beforeScreen);
    const QImage after = widget->renderImage(widgetSize(), true, &error);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after, before);
}

// A node drawn as a box big enough for text holds its label, cut to the box: nothing of the
// label leaves it.
TEST_F(NodeLabels, ABoxLabelStaysInsideItsBox) {
    const node box =
        labelled(120, 80, 1, "a label far longer than the box can hold", Color(50, 90, 200, 255));
    size->setNodeValue(box, Size(100, 40, 1));
    const QImage off = widget->grabImage(width(), height());
    widget->setNodeLabelsShown(true);
    const QImage on = widget->grabImage(width(), height());
    ASSERT_EQ(widget->drawnNodeLabels().size(), 1u);
    const PlacedLabel &label = widget->drawnNodeLabels()[0];
    EXPECT_TRUE(label.inBox);
    EXPECT_TRUE(label.cut);
    // The box covers pixels 70..169 across and, in the image's rows, 160 - 100 .. 160 - 61.
    const QRect boxPixels(QPoint(70, height() - 100), QPoint(169, height() - 61));
    EXPECT_EQ(changedOutside(on, off, {boxPixels}), 0);
    const auto [ink, halo] = inkAndHalo(on, boxPixels);
    EXPECT_GT(ink, 20);
    EXPECT_GT(halo, 20);
}

// Fills the frame with one colour, covering the scene, as the density picture does.
class FillingComponent : public GLInteractorComponent {
public:
    bool coversScene(GlMainWidget *) const override { return true; }
    bool draw(GlMainWidget *) override {
        glClearColor(0.8f, 0.1f, 0.1f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        return true;
    }
};

// Over the interactor's picture the labels read as they do over the graph: dark text on its
// light halo, the picture untouched around them.
TEST_F(NodeLabels, AreDrawnOverTheInteractorsPicture) {
    labelled(60, 80, 4, "over");
    labelled(160, 40, 6, "the picture");
    TestInteractor interactor;
    interactor.push_back(new FillingComponent); // owned by the composite
    widget->installInteractor(&interactor);
    widget->setNodeLabelsShown(true);
    const QImage on = widget->grabImage(width(), height());
    ASSERT_EQ(widget->drawnNodeLabels().size(), 2u);
    std::vector<QRect> areas;
    for (const PlacedLabel &l : widget->drawnNodeLabels()) {
        areas.push_back(devicePixels(l.rect, 1.0));
        const auto [ink, halo] = inkAndHalo(on, areas.back());
        EXPECT_GT(ink, 5) << l.text;
        EXPECT_GT(halo, 5) << l.text;
    }
    QImage fill(on.size(), on.format());
    fill.fill(QColor::fromRgbF(0.8, 0.1, 0.1));
    EXPECT_EQ(changedOutside(on, fill, areas), 0);
    widget->removeInteractor(&interactor);
}

// A picture of the view at twice its size shows the view's labels at twice the size, in the
// same places; on a dark background the halo shows around the text.
TEST_F(NodeLabels, APictureOfTheViewShowsItsLabels) {
    widget->getScene()->setBackgroundColor(Color(40, 40, 48, 255));
    for (int i = 0; i < 8; ++i)
        labelled(10 + 55 * (i % 4), 30 + 50 * (i / 4), 2.f + float(i % 3),
                 "label " + std::to_string(i));
    widget->setNodeLabelsShown(true);
    widget->grabImage(width(), height());
    const std::vector<PlacedLabel> view = widget->drawnNodeLabels();
    ASSERT_EQ(view.size(), 8u);
    QString error;
    const QImage picture = widget->renderImage(widgetSize() * 2, true, &error);
    ASSERT_FALSE(picture.isNull()) << error.toStdString();
    const std::vector<PlacedLabel> drawn = widget->drawnNodeLabels();
    ASSERT_EQ(drawn.size(), view.size());
    std::vector<QRect> areas;
    for (std::size_t i = 0; i < view.size(); ++i) {
        EXPECT_EQ(drawn[i].n, view[i].n);
        EXPECT_FLOAT_EQ(drawn[i].rect.x0, view[i].rect.x0);
        EXPECT_FLOAT_EQ(drawn[i].rect.y0, view[i].rect.y0);
        areas.push_back(devicePixels(drawn[i].rect, 2.0));
        const auto [ink, halo] = inkAndHalo(picture, areas.back());
        EXPECT_GT(ink, 20) << drawn[i].text;
        EXPECT_GT(halo, 20) << drawn[i].text;
    }
    widget->setNodeLabelsShown(false);
    const QImage plain = widget->renderImage(widgetSize() * 2, true, &error);
    ASSERT_EQ(plain.size(), picture.size());
    EXPECT_EQ(changedOutside(picture, plain, areas), 0);
}

} // namespace
} // namespace cvn::test
