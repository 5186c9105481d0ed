// Quick frames: a preview moves the last complete field with the camera, a settled camera
// gets the full frame, and a picture drawn in pieces adds up to the single-pass one.
#include "RendererFixture.h"

#include "SplattingExtrasWidget.h"

#include <corvena/io/Generators.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTest>

using namespace cvn;
using namespace cvn::test;
using splatmodel::Field;
using Progressive = GraphSplattingInteractorComponent::Progressive;

namespace {

class Quick : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        widget->setProgressiveFrames(true);
        renderer->setSettleTime(60);
        for (int i = 0; i < 12; ++i)
            addEdge(addNodeAt(6 + 4 * i, 8 + (i * 7) % 30), addNodeAt(50 - 3 * i, 40 - i));
    }
    Camera *camera() const { return widget->getScene()->getLayer("Main")->getCamera(); }
    /// The view's field after a frame drawn complete at the current camera.
    Field fullField() {
        renderer->setPreview(Progressive::Off);
        renderer->setRefinement(Progressive::Off);
        EXPECT_TRUE(frame());
        return redOf(Access::fieldImage(*renderer));
    }
    QImage viewBytes() {
        widget->makeCurrent();
        return readFramebufferBytes(0, 0, 64, 48);
    }
    /// A count no pass makes in the density target: whether a frame ran the density pass
    /// shows.
    void fillDensityWithSentinel() { Access::fillDensity(*renderer, sentinel); }
    bool densityIsSentinel() {
        const FloatImage d = Access::densityImage(*renderer);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                if (d.at(x, y)[0] != sentinel)
                    return false;
        return d.width > 0;
    }
    static constexpr float sentinel = 7.f;
};

/// Base with its renderer bound to the panel and to an extras widget, as in the viewer.
template <class Base> class WithExtras : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        extras = std::make_unique<SplattingExtrasWidget>();
        this->widget->makeCurrent();
        this->renderer =
            std::make_unique<GraphSplattingInteractorComponent>(this->panel.get(), extras.get());
        this->renderer->setView(this->view.get());
        Access::allowDrawing(*this->renderer);
        this->widget->makeCurrent();
    }
    void TearDown() override {
        Base::TearDown();
        extras.reset();
    }
    QComboBox *box(const char *name) { return extras->findChild<QComboBox *>(name); }
    QSpinBox *spin(const char *name) { return extras->findChild<QSpinBox *>(name); }

    std::unique_ptr<SplattingExtrasWidget> extras;
};

TEST_F(Quick, APreviewMovesTheLastFieldWithTheCamera) {
    renderer->setPreview(Progressive::On);
    ASSERT_TRUE(frame());
    const Coord start = camera()->getCenter();
    // Seven pixels right, three up (a world unit is a pixel here).
    camera()->setCenter(start - Coord(7.f, 3.f, 0.f));
    ASSERT_TRUE(frame());
    const Field preview = redOf(Access::targets(*renderer).horizontalBlur.get());
    const Field full = fullField();
    const int margin = 5 + 1; // the blur's reach: the rest saw the same density
    int compared = 0;
    for (int y = 3 + margin; y < 48 - margin; ++y)
        for (int x = 7 + margin; x < 64 - margin; ++x) {
            ASSERT_NEAR(preview.at(x, y), full.at(x, y), 1e-6f) << "at " << x << ", " << y;
            ++compared;
        }
    EXPECT_GT(compared, 600);
    EXPECT_EQ(preview.at(3, 20), 0.f) << "what was outside the last view shows nothing";
}

// The preview shows the complete picture's maps moved: inside, away from what the blur and
// the relief's filter see of the border, the full frame's picture, colour-mapped or lit.
TEST_F(Quick, APreviewShowsTheFullFramesPictureMoved) {
    for (const bool relief : {false, true}) {
        SCOPED_TRACE(relief ? "relief" : "colour mapping");
        panel->bumpmapGB->setChecked(relief);
        renderer->configurationModified();
        pixelCamera();
        renderer->setPreview(Progressive::On);
        ASSERT_TRUE(frame());
        camera()->setCenter(camera()->getCenter() - Coord(7.f, 3.f, 0.f));
        ASSERT_TRUE(frame());
        const QImage preview = viewBytes();
        fullField();
        const QImage full = viewBytes();
        const int margin = 6 + 4 + 1; // the blur's reach, the 9 x 9 filter's, and one more
        int compared = 0, differing = 0;
        for (int y = 3 + margin; y < 48 - margin; ++y)
            for (int x = 7 + margin; x < 64 - margin; ++x, ++compared) {
                const QRgb a = preview.pixel(x, y), b = full.pixel(x, y);
                differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))}) > 1;
            }
        EXPECT_GT(compared, 300);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(Quick, ASettledCameraGetsTheFullFrameAndASettingChangeNeverWaits) {
    renderer->setPreview(Progressive::On);
    ASSERT_TRUE(frame());
    fillDensityWithSentinel();
    camera()->setCenter(camera()->getCenter() + Coord(4.f, 0.f, 0.f));
    ASSERT_TRUE(frame());
    EXPECT_TRUE(densityIsSentinel()) << "a preview runs no density pass";
    ASSERT_TRUE(frame());
    EXPECT_TRUE(densityIsSentinel()) << "nor does the next paint before the camera settles";
    QTest::qWait(150); // the settle time passes
    ASSERT_TRUE(frame());
    EXPECT_FALSE(densityIsSentinel()) << "a settled camera gets the full frame";
    const QImage settled = viewBytes();
    fullField();
    EXPECT_EQ(settled, viewBytes()) << "after settling the picture is a full frame's";

    // A setting changed while moving: the next frame is full, with the setting.
    renderer->setPreview(Progressive::On);
    ASSERT_TRUE(frame());
    camera()->setCenter(camera()->getCenter() + Coord(3.f, 2.f, 0.f));
    panel->linearMappingRB->setChecked(true);
    ASSERT_TRUE(frame());
    const QImage changed = viewBytes();
    fullField();
    EXPECT_EQ(changed, viewBytes());
}

class Refined : public RendererFixture {
protected:
    void SetUp() override {
        RendererFixture::SetUp();
        widget->setProgressiveFrames(true);
        // 130,000 edges in the 64 x 48 view: three pieces of the smallest size.
        ClusteredGraphParams p;
        p.nodes = 5000;
        p.edges = 130000;
        graph = makeClusteredGraph(p);
        view->setGraph(graph.get());
        renderer->setView(view.get());
        Access::allowDrawing(*renderer);
        widget->makeCurrent();
        widget->getScene()->fitGraph();
    }
    /// Frames until the picture is complete; returns how many.
    int frameUntilComplete() {
        int frames = 0;
        do {
            EXPECT_TRUE(frame());
            ++frames;
        } while (renderer->refining() && frames < 20);
        return frames;
    }
    std::vector<float> density() { return Access::densityImage(*renderer).data; }
    std::vector<float> singlePassDensity() {
        renderer->setRefinement(Progressive::Off);
        EXPECT_TRUE(frame());
        renderer->setRefinement(Progressive::On);
        return density();
    }
};

TEST_F(Refined, PiecesAddUpToTheSinglePassDensityBitForBit) {
    renderer->setRefinement(Progressive::On);
    renderer->setFrameBudget(1);
    EXPECT_EQ(frameUntilComplete(), 3);
    const std::vector<float> pieces = density();
    EXPECT_EQ(pieces, singlePassDensity());
}

TEST_F(Refined, ACameraChangeStartsThePictureAgain) {
    renderer->setRefinement(Progressive::On);
    renderer->setFrameBudget(1);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(renderer->refining());
    widget->getScene()->getLayer("Main")->getCamera()->setZoomFactor(1.7f);
    frameUntilComplete();
    const std::vector<float> afterMove = density();
    EXPECT_EQ(afterMove, singlePassDensity()) << "no piece of the earlier camera's survives";
}

using QuickWithExtras = WithExtras<Quick>;
using RefinedWithExtras = WithExtras<Refined>;

// The extras' choices reach the renderer on their own signal and on the panel's, which is
// all a host sends after restoring saved controls silently.
TEST_F(RefinedWithExtras, RefinementAndBudgetComeFromTheExtras) {
    box("refinementModeCB")->setCurrentText("On");
    spin("frameBudgetSP")->setValue(1);
    EXPECT_EQ(frameUntilComplete(), 3);
    spin("frameBudgetSP")->setValue(1000);
    EXPECT_EQ(frameUntilComplete(), 1) << "a budget that holds every edge";
    spin("frameBudgetSP")->setValue(1);
    box("refinementModeCB")->setCurrentText("Off");
    EXPECT_EQ(frameUntilComplete(), 1);
    {
        const QSignalBlocker quiet(extras.get());
        box("refinementModeCB")->setCurrentText("On");
    }
    emit panel->configModified();
    EXPECT_EQ(frameUntilComplete(), 3) << "a restore announced by the panel";
}

TEST_F(QuickWithExtras, PreviewAndSettleTimeComeFromTheExtras) {
    // Whether the frame after a move is a preview, from a complete picture where it starts.
    auto previewAfterMove = [this] {
        EXPECT_TRUE(frame());
        fillDensityWithSentinel();
        camera()->setCenter(camera()->getCenter() + Coord(3.f, 1.f, 0.f));
        EXPECT_TRUE(frame());
        return densityIsSentinel();
    };
    EXPECT_FALSE(previewAfterMove()) << "Auto: a small graph's frames are fast";
    box("previewModeCB")->setCurrentText("On");
    spin("settleTimeSP")->setValue(5000);
    EXPECT_TRUE(previewAfterMove());
    QTest::qWait(100);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(densityIsSentinel()) << "still within the settle time";
    spin("settleTimeSP")->setValue(0);
    EXPECT_TRUE(previewAfterMove());
    QTest::qWait(30);
    ASSERT_TRUE(frame());
    EXPECT_FALSE(densityIsSentinel()) << "no settle time: the full frame at once";
    box("previewModeCB")->setCurrentText("Off");
    EXPECT_FALSE(previewAfterMove());
}

// Extremes and the equalisation table held across frames (the extremes not adjusted to the
// zoom) are made from complete pictures only: the pieces of one give its single-pass picture.
class HeldPieces : public WithExtras<Quick> {};

TEST_F(HeldPieces, HeldExtremesAndTablesComeFromTheCompletePicture) {
    const struct Case {
        const char *name;
        bool equalised;
        // Edges from a to b, count times, in this order: the pieces hold 50,000 each.
        struct Run {
            int ax, ay, bx, by, count, rows;
        };
        std::vector<Run> runs;
    } cases[] = {
        // The first pieces leave pixels at 0; the last one covers the view, so its smallest
        // value is above 0.
        {"linear mapping, the view covered by the last piece",
         false,
         {{20, 20, 30, 20, 100000, 1}, {0, 2, 63, 2, 1, 12}}},
        // The densest pixel is complete after the first piece, so are the extremes; the
        // pieces after it add elsewhere.
        {"equalised mapping, the extremes reached in the first piece",
         true,
         {{20, 20, 24, 20, 50000, 1}, {40, 5, 60, 5, 2000, 40}}},
    };
    panel->linearMappingRB->setChecked(true);
    panel->adjustSplattingToZoomCB->setChecked(false);
    spin("frameBudgetSP")->setValue(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        graph->clear();
        for (const Case::Run &r : c.runs)
            for (int row = 0; row < r.rows; ++row) {
                // Rows of a run lie 4 pixels apart (one apart in the equalised case's band).
                const int dy = c.equalised ? row : 4 * row;
                const node a = addNodeAt(r.ax, r.ay + dy), b = addNodeAt(r.bx, r.by + dy);
                for (int i = 0; i < r.count; ++i)
                    addEdge(a, b);
            }
        extras->findChild<QCheckBox *>("equalisedMappingCB")->setChecked(c.equalised);
        box("refinementModeCB")->setCurrentText("Off");
        renderer->configurationModified();
        ASSERT_TRUE(frame());
        ASSERT_FALSE(renderer->refining());
        const QImage single = viewBytes();

        box("refinementModeCB")->setCurrentText("On");
        renderer->configurationModified();
        int frames = 0;
        do {
            ASSERT_TRUE(frame());
            ++frames;
        } while (renderer->refining() && frames < 20);
        EXPECT_EQ(frames, 3);
        EXPECT_TRUE(viewBytes() == single) << "the pieces end in another picture";
    }
}

} // namespace
