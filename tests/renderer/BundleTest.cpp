// The edges' bundles in the density: drawn once ready, straight until then and after they
// are turned off, made again for a new layout and not for a camera move, and never written
// into the user's layout.
#include "RendererFixture.h"
#include "SplattingExtrasWidget.h"

#include <corvena/GlGraphComposite.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>

namespace {

using namespace cvn;
using namespace cvn::test;
using splatmodel::Field;

class Bundles : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        if (HasFatalFailure())
            return;
        extras = std::make_unique<SplattingExtrasWidget>();
        bindRenderer(extras.get());
        // Three parallel edges 2 pixels apart: 17 pixels of the bundler's grid (512 pixels
        // over the 55 pixels the edges span, and the margin), within its first kernel.
        for (int y : {12, 14, 16})
            addEdge(addNodeAt(4, y), addNodeAt(59, y));
    }
    void TearDown() override {
        RendererFixture::TearDown();
        extras.reset();
    }
    void bundle(bool on) { extras->findChild<QGroupBox *>("bundleGB")->setChecked(on); }
    /// Lets the bundler finish and its bundles be taken (bounded, so that the test ends).
    void waitForBundles() {
        QElapsedTimer t;
        t.start();
        while (renderer->bundling() && t.elapsed() < 20000)
            QTest::qWait(5);
        ASSERT_FALSE(renderer->bundling()) << "the bundler did not end";
    }
    Field density() {
        EXPECT_TRUE(frame());
        return redOf(Access::densityImage(*renderer));
    }
    const LayoutProperty *drawnLayout() const {
        return Access::inputData(*renderer)->getElementLayout();
    }
    /// The counts of the column x = 32, bottom up.
    static std::vector<float> middleColumn(const Field &f) {
        std::vector<float> column;
        for (int y = 0; y < f.h; ++y)
            column.push_back(f.at(32, y));
        return column;
    }
    bool userLayoutHasNoBends() const {
        for (edge e : graph->edges())
            if (!layout->getEdgeValue(e).empty())
                return false;
        return true;
    }

    std::unique_ptr<SplattingExtrasWidget> extras;
};

TEST_F(Bundles, TheDensityFollowsTheBundlesOnceReadyAndTheStraightEdgesUntilThen) {
    const std::vector<float> straight = middleColumn(density());
    ASSERT_EQ(straight[12], 1.f);
    ASSERT_EQ(straight[14], 1.f);
    bundle(true);
    // Until the bundles are ready the picture is the straight one.
    EXPECT_EQ(middleColumn(density()), straight);
    EXPECT_TRUE(renderer->bundling());
    waitForBundles();
    const std::vector<float> bundled = middleColumn(density());
    EXPECT_EQ(bundled[12], 0.f) << "the outer edges left their rows";
    EXPECT_EQ(bundled[16], 0.f);
    float total = 0.f, peak = 0.f;
    for (float v : bundled) {
        total += v;
        peak = std::max(peak, v);
    }
    EXPECT_EQ(total, 3.f) << "every edge crosses the column once";
    EXPECT_EQ(peak, 3.f) << "in one bundle";
    EXPECT_NE(drawnLayout(), layout);
    EXPECT_TRUE(userLayoutHasNoBends());

    // Turned off: the straight edges again, through the user's layout.
    bundle(false);
    EXPECT_EQ(middleColumn(density()), straight);
    EXPECT_EQ(drawnLayout(), layout);
}

TEST_F(Bundles, ACameraMoveKeepsTheBundlesAndANewLayoutMakesThemAgain) {
    bundle(true);
    density();
    waitForBundles();
    density();
    const LayoutProperty *made = drawnLayout();
    ASSERT_NE(made, layout);
    Camera *camera = widget->getScene()->getLayer("Main")->getCamera();
    camera->setCenter(camera->getCenter() + Coord(3.f, 2.f, 0.f));
    camera->setZoomFactor(1.5f);
    density();
    EXPECT_FALSE(renderer->bundling()) << "a camera move started the bundler";
    EXPECT_EQ(drawnLayout(), made);

    // A node moved: straight edges of the new layout until its bundles are ready.
    layout->setNodeValue(node(0), Coord(4.5f, 30.5f, 0.f));
    density();
    EXPECT_TRUE(renderer->bundling());
    EXPECT_EQ(drawnLayout(), layout);
    waitForBundles();
    density();
    EXPECT_NE(drawnLayout(), layout);
    EXPECT_TRUE(userLayoutHasNoBends());
}

// Regression: bundles a cancelled run would have made must never show up afterwards.
TEST_F(Bundles, ACancelledRunLeavesTheStraightEdges) {
    const std::vector<float> straight = middleColumn(density());
    bundle(true);
    density(); // starts the bundler
    bundle(false);
    EXPECT_EQ(middleColumn(density()), straight);
    EXPECT_FALSE(renderer->bundling());
    QTest::qWait(200); // a finished run's call, had it been queued, would come now
    EXPECT_EQ(middleColumn(density()), straight);
    EXPECT_EQ(drawnLayout(), layout);
}

// The node-link drawing reads the bundles only when asked, and its own layout again once
// they are turned off or the renderer is uninstalled.
TEST_F(Bundles, TheNodeLinkDrawingShowsThemOnlyWhenAsked) {
    GlGraphInputData &viewData = *widget->getScene()->getGlGraphComposite()->getInputData();
    ASSERT_EQ(viewData.getElementLayout(), layout);
    bundle(true);
    density();
    waitForBundles();
    density();
    EXPECT_EQ(viewData.getElementLayout(), layout) << "not asked";
    auto *nodeLink = extras->findChild<QCheckBox *>("bundleNodeLinkCB");
    nodeLink->setChecked(true);
    density();
    EXPECT_EQ(viewData.getElementLayout(), drawnLayout());
    EXPECT_NE(viewData.getElementLayout(), layout);
    nodeLink->setChecked(false);
    density();
    EXPECT_EQ(viewData.getElementLayout(), layout);

    nodeLink->setChecked(true);
    density();
    ASSERT_NE(viewData.getElementLayout(), layout);
    renderer->clear(); // uninstalled
    EXPECT_EQ(viewData.getElementLayout(), layout);
    EXPECT_TRUE(userLayoutHasNoBends());
}

} // namespace
