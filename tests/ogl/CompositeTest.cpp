// The composite's own picture through vertex arrays, drawn into the widget's framebuffer
// by the scene (white background) and read back as bytes.
#include "GlFixture.h"

#include <corvena/GlGraphComposite.h>
#include <corvena/GlScene.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/OpenGlConfigManager.h>

#include "AllocationCap.h"
#include "WarningCapture.h"

#include <QColor>

#include <functional>
#include <utility>

namespace cvn::test {
namespace {

// Two opaque squares and a thin diagonal edge, each in its own colour, so a pixel's colour tells
// which element it shows. blended() lists the same three colours, so a change to them in SetUp has
// to be made there too.
class Composite : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(64, 64); }
    void SetUp() override {
        GlFixture::SetUp();
        a = addNodeAt(10, 10, Size(5, 5, 1), Color(200, 0, 0, 255));
        b = addNodeAt(50, 40, Size(5, 5, 1), Color(0, 0, 200, 255));
        e = addEdge(a, b, Size(0.2f, 0.2f, 1), Color(0, 120, 0, 255));
    }
    void TearDown() override {
        // The setting lives in a singleton that outlasts the test, so a test that switched it off
        // would otherwise change the pictures of those run after it.
        OpenGlConfigManager::getInst().setAntiAliasing(true);
        GlFixture::TearDown();
    }
    GlGraphComposite *composite() const { return widget->getScene()->getGlGraphComposite(); }

    /// Draws the scene into the back buffer and reads it (top row first).
    QImage drawScene(const std::string &name) {
        widget->makeCurrent();
        widget->getScene()->draw();
        glFinish();
        glReadBuffer(GL_BACK);
        QImage img = readFramebufferBytes(0, 0, width(), height());
        saveImage(img, "composite-" + name);
        return img;
    }
    static QColor px(const QImage &img, int x, int y) {
        // Graph y grows upwards while image rows run downwards: in a picture 64 high, y = 10 is
        // row 53.
        return img.pixelColor(x, img.height() - 1 - y);
    }
    /// Pixels neither white nor one of the graph's colours.
    static int blended(const QImage &img) {
        int n = 0;
        const QColor pure[] = {Qt::white, QColor(200, 0, 0), QColor(0, 0, 200), QColor(0, 120, 0)};
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // rgb() leaves out alpha, so a pixel counts as pure whatever alpha the framebuffer
                // holds.
                n += std::none_of(std::begin(pure), std::end(pure),
                                  [&](const QColor &p) { return p.rgb() == c.rgb(); });
            }
        return n;
    }
    node a, b;
    edge e;
};

TEST_F(Composite, ShowsNodesAndEdgesWhereTheyAre) {
    OpenGlConfigManager::getInst().setAntiAliasing(false);
    const QImage img = drawScene("plain");
    EXPECT_EQ(px(img, 10, 10), QColor(200, 0, 0));
    // A 5 x 5 square around pixel 10 covers 8 to 12, so this is its corner pixel and checks the
    // size as well as the place.
    EXPECT_EQ(px(img, 12, 12), QColor(200, 0, 0));
    EXPECT_EQ(px(img, 50, 40), QColor(0, 0, 200));
    EXPECT_EQ(px(img, 30, 60), QColor(Qt::white));
    int green = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            green += px(img, x, y) == QColor(0, 120, 0);
    // The line crosses 40 columns with about one pixel in each. The node squares can hide two or
    // three at either end, which leaves about 35.
    EXPECT_GE(green, 30) << "the edge from (10,10) to (50,40) shows";
    EXPECT_EQ(blended(img), 0) << "no smoothing without anti-aliasing";
}

TEST_F(Composite, AntialiasingFlagSmoothsLines) {
    OpenGlConfigManager::getInst().setAntiAliasing(true);
    EXPECT_GT(blended(drawScene("smooth")), 10) << "a smoothed diagonal line has partial pixels";
    GlGraphRenderingParameters p = composite()->getRenderingParameters();
    // The global switch is still on here, so this shows that the composite's own parameter can
    // turn smoothing off by itself. The parameters are edited in a copy and take effect through
    // setRenderingParameters.
    p.setAntialiasing(false);
    composite()->setRenderingParameters(p);
    EXPECT_EQ(blended(drawScene("smooth-off-by-parameters")), 0);
}

// The arrays follow the graph: a colour change, a new node and a parameter change all show
// at the next draw without an explicit refresh.
TEST_F(Composite, ArraysRefreshWhenGraphOrPropertiesChange) {
    OpenGlConfigManager::getInst().setAntiAliasing(false);
    drawScene("before");
    GlVertexArrayManager *arrays = composite()->getInputData()->getGlVertexArrayManager();
    // The first draw has filled the arrays. The property change below has to mark them stale at
    // once, while the refill itself waits for the next draw.
    EXPECT_FALSE(arrays->needsRefill());
    color->setNodeValue(a, Color(255, 200, 0, 255));
    EXPECT_TRUE(arrays->needsRefill());
    addNodeAt(30, 55, Size(3, 3, 1), Color(0, 0, 0, 255));
    QImage img = drawScene("after");
    EXPECT_EQ(px(img, 10, 10), QColor(255, 200, 0));
    EXPECT_EQ(px(img, 30, 55), QColor(0, 0, 0));
    GlGraphRenderingParameters p = composite()->getRenderingParameters();
    p.setDisplayNodes(false);
    composite()->setRenderingParameters(p);
    img = drawScene("nodes-hidden");
    // At x = 30 the edge passes near y = 25, so nothing but the new node covers (30, 55), and
    // hiding nodes must bring back the background.
    EXPECT_EQ(px(img, 30, 55), QColor(Qt::white));
}

// Deactivated arrays: the same picture through the element drawers.
TEST_F(Composite, DeactivatedArraysDrawElementByElement) {
    OpenGlConfigManager::getInst().setAntiAliasing(false);
    const QImage withArrays = drawScene("arrays");
    composite()->getInputData()->getGlVertexArrayManager()->activate(false);
    const QImage direct = drawScene("direct");
    // Without these two checks, a pair of blank pictures would pass the comparison below.
    EXPECT_EQ(px(direct, 10, 10), QColor(200, 0, 0));
    EXPECT_EQ(px(direct, 50, 40), QColor(0, 0, 200));
    int differing = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            differing += withArrays.pixel(x, y) != direct.pixel(x, y);
    EXPECT_LE(differing, 4) << "both paths draw the same shapes";
}

bool allWhite(const QImage &img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() != QColor(Qt::white).rgb())
                return false;
    return true;
}

// glBufferData's GL_OUT_OF_MEMORY went unseen, and the full counts were drawn from a buffer
// without storage: a crash inside the driver for a graph of 16.7 million nodes. Now nothing
// is drawn from it, and every frame fails with one message, given once as a warning.
TEST_F(Composite, ArraysTheGpuHasNoRoomForDrawNothingAndFailTheFrameOnce) {
    OpenGlConfigManager::getInst().setAntiAliasing(false);
    const WarningCapture warnings;
    {
        const AllocationCap cap(16);
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            QString error;
            EXPECT_TRUE(widget->renderImage(QSize(64, 64), false, &error).isNull());
            EXPECT_TRUE(error.contains("vertex arrays")) << qPrintable(error);
            EXPECT_TRUE(error.contains("out of memory")) << qPrintable(error);
        }
        EXPECT_TRUE(allWhite(drawScene("no-room"))) << "nothing is drawn from the buffer";
        EXPECT_FALSE(OpenGlConfigManager::getInst().frameFailure().empty());
    }
    ASSERT_EQ(warnings.messages().size(), 1u);
    EXPECT_NE(warnings.messages()[0].find("2 nodes, 1 edges"), std::string::npos)
        << warnings.messages()[0];
    // With room again the same arrays are made and drawn.
    const QImage img = drawScene("room-again");
    EXPECT_EQ(px(img, 10, 10), QColor(200, 0, 0));
    QString error;
    EXPECT_FALSE(widget->renderImage(QSize(64, 64), false, &error).isNull()) << qPrintable(error);
}

// Arrays that would need more memory than is left are not filled: the graph is drawn
// element by element, the same picture, with one warning.
TEST_F(Composite, ArraysThatDoNotFitInMemoryLeaveTheGraphToTheElementDrawers) {
    OpenGlConfigManager::getInst().setAntiAliasing(false);
    const QImage withArrays = drawScene("fitting");
    const WarningCapture warnings;
    OpenGlConfigManager::getInst().setMemoryLeftOverride(1);
    composite()->getInputData()->getGlVertexArrayManager()->invalidate();
    const QImage direct = drawScene("not-fitting");
    drawScene("not-fitting-again");
    OpenGlConfigManager::getInst().setMemoryLeftOverride(0);
    int differing = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            differing += withArrays.pixel(x, y) != direct.pixel(x, y);
    EXPECT_LE(differing, 4);
    EXPECT_TRUE(OpenGlConfigManager::getInst().frameFailure().empty());
    ASSERT_EQ(warnings.messages().size(), 1u);
    EXPECT_NE(warnings.messages()[0].find("element by element"), std::string::npos)
        << warnings.messages()[0];
}

// A drawing in pieces asks the progress observer between them; told to stop, it stops and
// the frame fails, without a warning (the one who stopped it tells).
TEST_F(Composite, ADrawingToldToStopFailsTheFrame) {
    // 20,000 vertices, more than a piece, of nodes on one point: a drawing drawn in pieces.
    for (int i = 0; i < 5000; ++i)
        addNodeAt(32, 32, Size(40, 40, 1), Color(0, 0, 0, 255));
    std::vector<std::string> stages;
    OpenGlConfigManager::getInst().setProgress([&](double, const std::string &stage) {
        stages.push_back(stage);
        return false;
    });
    const WarningCapture warnings;
    QString error;
    const QImage img = widget->renderImage(QSize(64, 64), false, &error);
    OpenGlConfigManager::getInst().setProgress({});
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(error.contains("stopped")) << qPrintable(error);
    EXPECT_EQ(stages, std::vector<std::string>{"drawing"});
    EXPECT_TRUE(warnings.messages().empty());
    EXPECT_FALSE(widget->renderImage(QSize(64, 64), false, &error).isNull()) << qPrintable(error);
}

// The bounds are kept between fits, and follow every change they depend on: after each, as
// a composite made afresh finds them, and other than before.
TEST_F(Composite, BoundsFollowWhatTheyAreMadeOf) {
    const auto corners = [](const BoundingBox &box) { return std::make_pair(box[0], box[1]); };
    const struct {
        const char *what;
        // The changes run in order on the same graph and pile up, so each is compared with the
        // bounds left by the one before it.
        std::function<void()> change;
    } changes[] = {
        {"layout", [&] { layout->setNodeValue(b, layout->getNodeValue(b) + Coord(30, 0, 0)); }},
        {"size", [&] { size->setNodeValue(a, Size(9, 9, 1)); }},
        {"structure", [&] { addNodeAt(-20, 10, Size(2, 2, 1)); }},
        {"an edge's bend", [&] { layout->setEdgeValue(e, {pixelCentre(30, 90)}); }},
        {"parameters",
         [&] {
             size->setEdgeValue(e, Size(40, 40, 1));
             // Makes the composite take in the new edge size now. Otherwise the size change would
             // still be pending, and the recalculation it causes would hide a parameter change
             // that failed to drop the kept bounds.
             composite()->getBoundingBox();
             GlGraphRenderingParameters p = composite()->getRenderingParameters();
             p.setEdgeSizeInterpolate(!p.isEdgeSizeInterpolate());
             composite()->setRenderingParameters(p);
         }},
    };
    auto before = corners(composite()->getBoundingBox());
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        // A new composite has no kept bounds, so it serves as the reference. It needs the same
        // parameters, or the last case would compare bounds made under different settings.
        GlGraphComposite fresh(graph.get());
        fresh.setRenderingParameters(composite()->getRenderingParameters());
        const auto now = corners(composite()->getBoundingBox());
        EXPECT_EQ(now, corners(fresh.getBoundingBox()));
        // Shows that the change really moved the bounds; if it had not, stale bounds would pass
        // the comparison above.
        EXPECT_NE(now, before);
        before = now;
    }
}

TEST_F(Composite, FitGraphShowsEveryNode) {
    // The nodes are now nearly 5000 units apart in x, so fitting them into 64 pixels takes a zoom
    // of about 0.013 as well as a new centre. The check covers the node centres, not their whole
    // squares.
    layout->setNodeValue(b, Coord(5000, -3000, 0));
    widget->getScene()->fitGraph();
    for (node n : {a, b}) {
        const Coord s = camera()->worldTo2DScreen(layout->getNodeValue(n));
        EXPECT_TRUE(s[0] > 0 && s[0] < width() && s[1] > 0 && s[1] < height()) << s;
    }
}

} // namespace
} // namespace cvn::test
