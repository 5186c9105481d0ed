// The frame sequence: start-up gating, settings application, the render target set, the GL
// objects it owns and the GL state it leaves.
#include "RendererFixture.h"
#include "WarningCapture.h"

#include <corvena/ColorScale.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/OpenGlConfigManager.h>

#include <QSignalSpy>

using namespace cvn;
using namespace cvn::test;

namespace {

// The starting values are ones these queries do not return: -1 is no name, depth or mode, and 2 is
// neither GL_TRUE nor GL_FALSE. A query that wrote nothing can therefore be told from a real
// answer. A field added here must also be read in take() and compared in operator==, or a change
// to it goes unnoticed.
struct GlSnapshot {
    GLint program = -1, framebuffer = -1, projectionDepth = -1, modelviewDepth = -1,
          attribDepth = -1, matrixMode = -1;
    GLboolean blend = 2, depth = 2;
    // Reads whichever context is current at the call, so the widget to be checked has to be made
    // current first.
    static GlSnapshot take() {
        GlSnapshot s;
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attribDepth);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        s.blend = glIsEnabled(GL_BLEND);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        return s;
    }
    bool operator==(const GlSnapshot &o) const {
        return program == o.program && framebuffer == o.framebuffer &&
               projectionDepth == o.projectionDepth && modelviewDepth == o.modelviewDepth &&
               attribDepth == o.attribDepth && matrixMode == o.matrixMode && blend == o.blend &&
               depth == o.depth;
    }
};

// Reads level 0 as four bytes for each of 1024 texels. GL writes the whole level, so the texture
// may be at most 1024 texels wide. The active unit's 1D binding is 0 afterwards, whatever it was
// before.
std::vector<unsigned char> read1D(GLuint texture) {
    std::vector<unsigned char> texels(4 * 1024);
    glBindTexture(GL_TEXTURE_1D, texture);
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_1D, 0);
    return texels;
}

} // namespace

using FrameSequence = RendererFixture;

// Two renderers on two views show that the hold belongs to one renderer. The fixture's is put back
// into waiting by setView() while the local one goes on drawing. The second half counts timer
// events and frames to show that several requests made while waiting share one timer.
TEST_F(FrameSequence, DrawingIsHeldBackUntilOneStartUpTimerFires) {
    // Another renderer, drawing on its own view all along.
    auto otherView = std::make_unique<GlMainView>();
    otherView->setGraph(graph.get());
    GlMainWidget *otherWidget = otherView->getGlMainWidget();
    otherWidget->resize(32, 32);
    otherWidget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(otherWidget, 5000));
    GraphSplattingInteractorConfigWidget otherPanel;
    GraphSplattingInteractorComponent other(&otherPanel);
    other.setView(otherView.get());
    // Lifts the start-up hold on the second renderer now, so that its later draw() can succeed
    // without waiting for a timer of its own.
    Access::allowDrawing(other);

    // A new view puts this renderer back into waiting, and no other.
    renderer->setView(view.get());
    // The other widget was set up in between, and the snapshot reads the current context, so this
    // widget's is chosen explicitly.
    widget->makeCurrent();
    const GlSnapshot before = GlSnapshot::take();
    EXPECT_FALSE(frame());
    EXPECT_TRUE(GlSnapshot::take() == before) << "a held-back draw must not touch GL state";
    otherWidget->makeCurrent();
    EXPECT_TRUE(other.draw(otherWidget)) << "another view's renderer keeps drawing";

    // Frames while waiting start one timer, which fires once and draws one frame.
    struct TimerCounter : QObject {
        int count = 0;
        // Sees the timer events sent to the renderer itself. Returning false passes each one on,
        // so the renderer still handles its timer and draws while being counted.
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Timer)
                ++count;
            return false;
        }
    } counter;
    renderer->installEventFilter(&counter);
    // Three requests during the wait: if each started its own timer, the count below would reach 3
    // instead of 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(renderer->compute(widget));
    QSignalSpy frames(widget, &GlMainWidget::frameDrawn);
    QTest::qWait(800);
    EXPECT_EQ(counter.count, 1) << "one start-up timer per renderer";
    EXPECT_EQ(frames.count(), 1) << "one frame when it fires";
    // A timer that kept repeating with a period of up to 750 ms would fire at least twice in the
    // 1500 ms waited in all, so the count would no longer be 1.
    QTest::qWait(700);
    EXPECT_EQ(counter.count, 1) << "the start-up timer fires once and stops";
    EXPECT_FALSE(renderer->compute(widget)) << "compute never reports work";
    EXPECT_TRUE(frame());
    renderer->removeEventFilter(&counter);
}

// The anti-aliasing flag sits in a singleton shared with the host, so the renderer has to hand it
// back on every way out tried here: clear(), a new view and destruction. Each way is preceded by a
// drawn frame, because drawing is what switches the flag off.
TEST_F(FrameSequence, TheHostsAntiAliasingComesBackWhenTheSplatIsNotDrawing) {
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    config.setAntiAliasing(true);
    ASSERT_TRUE(frame());
    EXPECT_FALSE(config.getAntialiasing()) << "off while the splat draws";
    renderer->clear(); // uninstalled, as when the user switches interactors
    EXPECT_TRUE(config.getAntialiasing());

    ASSERT_TRUE(frame());
    renderer->setView(view.get()); // a new view: drawing held back
    EXPECT_TRUE(config.getAntialiasing());
    EXPECT_FALSE(frame());
    EXPECT_TRUE(config.getAntialiasing()) << "a held-back frame leaves the host's setting";

    Access::allowDrawing(*renderer);
    // With false as the host's value, a renderer that simply switched the flag on in clear() would
    // fail here, while one that puts back the value it found passes.
    config.setAntiAliasing(false); // the user's own choice is what comes back
    ASSERT_TRUE(frame());
    renderer->clear();
    EXPECT_FALSE(config.getAntialiasing());
    // Back to true before the last round, since with false the value put back could not be told
    // from the one used while drawing.
    config.setAntiAliasing(true);
    ASSERT_TRUE(frame());
    renderer.reset();
    EXPECT_TRUE(config.getAntialiasing()) << "a renderer that goes puts it back";
}

// Program pointers and the texture name serve as identities: the same value after a frame means
// the object was kept. This separates settings that are passed to an existing program from those
// that need a new one.
TEST_F(FrameSequence, FirstFrameAppliesTheSettingsAndLaterOnesOnlyWhenChanged) {
    ASSERT_TRUE(frame());
    // The colour-scale texture is the panel's scale sampled at i / 1023.
    const std::vector<unsigned char> lut = read1D(Access::colorScaleTexture(*renderer));
    const ColorScale &scale = panel->currentColorScale();
    // Steps of 73 give fifteen samples spread over the table, from texel 0 to texel 1022 (14 x
    // 73).
    for (int i = 0; i < 1024; i += 73) {
        // Dividing by 1023 rather than 1024 puts texel 0 at position 0 and texel 1023 at position
        // 1; texel 73, for instance, is at about 0.071.
        const Color c = scale.getColorAtPos(float(i) / 1023.f);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(lut[4 * i + k], c[k]) << "texel " << i << " channel " << k;
    }
    // The two ends are enough to fix the direction and range of the ramp: opaque black first,
    // opaque white last.
    const std::vector<unsigned char> ramp = read1D(Access::grayRampTexture(*renderer));
    EXPECT_EQ(std::vector<unsigned char>(ramp.begin(), ramp.begin() + 4),
              (std::vector<unsigned char>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<unsigned char>(ramp.end() - 4, ramp.end()),
              (std::vector<unsigned char>{255, 255, 255, 255}));
    EXPECT_EQ(Access::lastRadius(*renderer), 5);

    GlShaderProgram *blur = Access::blurProgram(*renderer);
    GlShaderProgram *mapping = Access::colorMappingProgram(*renderer);
    const GLuint lutName = Access::colorScaleTexture(*renderer);

    // Sigma alone: no new program.
    panel->edgesSplattingSigmaSP->setValue(7.0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::blurProgram(*renderer), blur);

    // A radius change rebuilds the blur program and nothing else.
    panel->diffuseRadiusSP->setValue(3);
    ASSERT_TRUE(frame());
    EXPECT_NE(Access::blurProgram(*renderer), blur);
    EXPECT_EQ(Access::lastRadius(*renderer), 3);
    EXPECT_EQ(Access::colorMappingProgram(*renderer), mapping);
    EXPECT_EQ(Access::colorScaleTexture(*renderer), lutName) << "refilled in place";
}

TEST_F(FrameSequence, RenderTargetsMatchTheViewAndAreRebuiltOnlyOnResize) {
    ASSERT_TRUE(frame());
    // What one target must look like. The colour attachments are counted from slot 0 without gaps,
    // and each has the same size and internal format.
    struct Expect {
        QGLFramebufferObject *fbo;
        int w, h, attachments;
        GLint format;
        bool depth;
    };
    const int w = viewSize().width(), h = viewSize().height();
    // The reduction target is a square sized by a power of two, not by the view: for a view of 64
    // x 48 the larger side, 64, is already such a power, which gives 64 x 64.
    const Expect targets[] = {
        {Access::targets(*renderer).density.get(), w, h, 4, GL_RGBA32F, false},
        {Access::targets(*renderer).color.get(), w, h, 3, GL_RGBA8, false},
        {Access::targets(*renderer).reduction.get(), 64, 64, 2, GL_RGBA32F, false},
        {Access::targets(*renderer).graphColor.get(), w, h, 3, GL_RGBA8, true},
    };
    for (const Expect &t : targets) {
        ASSERT_NE(t.fbo, nullptr);
        t.fbo->bind();
        // Four slots are looked at for every target, the largest number any of them uses, so that
        // a surplus attachment on a smaller one is found as well as a missing one.
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE("attachment " + std::to_string(a));
            GLint type = GL_NONE, name = 0;
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + a,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (a >= t.attachments) {
                EXPECT_EQ(type, GL_NONE);
                continue;
            }
            // An assertion rather than an expectation, because the object name read next is bound
            // as a texture, which makes sense for a texture attachment alone.
            ASSERT_EQ(type, GL_TEXTURE);
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + a,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            GLint tw = 0, th = 0, format = 0;
            glBindTexture(GL_TEXTURE_2D, name);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            EXPECT_EQ(tw, t.w);
            EXPECT_EQ(th, t.h);
            EXPECT_EQ(format, t.format);
        }
        GLint depthType = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
        // Whether depth is held in a texture or a renderbuffer does not matter here; its presence
        // has to match the table.
        EXPECT_EQ(depthType != GL_NONE, t.depth);
        t.fbo->release();
    }

    // The generation number tells a kept set from a rebuilt one without comparing addresses, which
    // a new allocation could reuse.
    const unsigned generation = Access::generation(*renderer);
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::generation(*renderer), generation) << "same size: the set is kept";
    widget->resize(viewSize().width() + 1, viewSize().height());
    // Lets the pending resize reach the widget before the frame is asked for.
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::generation(*renderer), generation + 1) << "one pixel wider: rebuilt";
    EXPECT_EQ(Access::targets(*renderer).density.get()->width(), viewSize().width() + 1);
}

// Needs no GL context. The cases lie around the steps: 1024 stays 1024, 1025 goes to 2048, and
// 1025 x 10 shows that the larger side decides. A side of 1 gives 1, the power with exponent 0.
TEST(ReductionSize, SmallestPowerOfTwoNotBelowTheLargerSide) {
    const struct {
        int w, h, s;
    } cases[] = {{800, 600, 1024},   {1024, 768, 1024}, {1025, 768, 2048}, {1025, 10, 2048},
                 {1920, 1080, 2048}, {1, 1, 1},         {2, 1, 2},         {3, 3, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(RenderTargets::reductionSize(c.w, c.h), c.s) << c.w << " x " << c.h;
}

TEST_F(FrameSequence, ViewIsClearedToTheBackgroundUnlessTheGraphImageIsKept) {
    // The alpha of 255 differs from the 0 expected after the clear, so the test shows that the
    // background's alpha is not carried into the view.
    widget->getScene()->setBackgroundColor(Color(10, 20, 30, 255));
    ASSERT_TRUE(frame());
    const FloatImage cleared = readFramebuffer(0, 0, 4, 4);
    EXPECT_NEAR(cleared.at(1, 1)[0], 10 / 255.f, 1e-3);
    EXPECT_NEAR(cleared.at(1, 1)[2], 30 / 255.f, 1e-3);
    EXPECT_EQ(cleared.at(1, 1)[3], 0.f) << "alpha 0";

    panel->keepGraphImageCB->setChecked(true);
    // Paints the view by hand with a colour unlike the background. Had the frame cleared it, green
    // would read 20/255, about 0.08, and not 0.5.
    glClearColor(0.25f, 0.5f, 0.75f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(frame());
    const FloatImage kept = readFramebuffer(0, 0, 4, 4);
    // The tolerance is wider than above because 0.5 has no exact 8-bit value: 127/255 and 128/255
    // are both about 0.002 away.
    EXPECT_NEAR(kept.at(1, 1)[1], 0.5f, 1e-2) << "nothing is cleared when the image is kept";
}

TEST_F(FrameSequence, SettingsChangeRedrawsAndAppliesAtTheNextFrame) {
    ASSERT_TRUE(frame());
    // Created after the first frame, so that frame is not counted. The next one has to come from
    // the event loop in answer to the click, as the test does not call frame() again.
    QSignalSpy frames(widget, &GlMainWidget::frameDrawn);
    panel->linearMappingRB->click();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, 2000);
}

TEST_F(FrameSequence, AViewWithoutWidgetOrNoViewDrawsNothing) {
    renderer->setView(nullptr);
    EXPECT_FALSE(frame());
    // A settings change after losing the view asks nobody to redraw.
    panel->linearMappingRB->click();
    renderer->setView(view.get());
    // setView() starts the start-up wait again, and without this the frame below would be held
    // back and return false.
    Access::allowDrawing(*renderer);
    EXPECT_TRUE(frame()) << "a new view builds anew";
}

TEST_F(FrameSequence, ABurstOfSettingsChangesGivesOneFrame) {
    ASSERT_TRUE(frame());
    QCoreApplication::processEvents(); // paints pending from showing the widget
    for (const bool keepImage : {false, true}) {
        // Changing this box may ask for a redraw of its own, so the events are run before the spy
        // exists and the count covers the radius changes alone.
        panel->keepGraphImageCB->setChecked(keepImage);
        QCoreApplication::processEvents();
        QSignalSpy frames(widget, &GlMainWidget::frameDrawn);
        // A spin box signals only when its value really changes. It holds 5 at this point in both
        // rounds, so 6 to 15 makes ten signals.
        for (int radius = 6; radius <= 15; ++radius)
            panel->diffuseRadiusSP->setValue(radius); // one configModified() each
        EXPECT_EQ(frames.count(), 0) << "no frame drawn inside the signal";
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > 0, 5000);
        // Further turns of the event loop give a second queued frame the chance to show up before
        // the exact count is taken.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(frames.count(), 1) << "ten changes, one frame (keep image " << keepImage << ")";
        // Puts the starting radius back for the next round, and leaves 5 as the last setting for
        // the check after the loop.
        panel->diffuseRadiusSP->setValue(5);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(frame());
    EXPECT_EQ(Access::lastRadius(*renderer), 5) << "the last setting is applied";
}

TEST_F(FrameSequence, GreyRampOfAViewWhoseWidgetWentFirstIsDeleted) {
    // Another view whose widget goes before the renderer is given a new view.
    auto other = std::make_unique<GlMainView>();
    other->setGraph(graph.get());
    other->getGlMainWidget()->resize(32, 32);
    other->getGlMainWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other->getGlMainWidget(), 5000));
    renderer->setView(other.get());
    const GLuint oldRamp = Access::grayRampTexture(*renderer);
    // glIsTexture() is false for name 0, so without a real name the final check would pass while
    // proving nothing.
    ASSERT_NE(oldRamp, 0u);
    // The view goes while the renderer is still set to it; the setView() that follows has to cope
    // with letting go of a view that no longer exists.
    other.reset();
    renderer->setView(view.get());
    renderer.reset();
    // glIsTexture() answers for the current context and those sharing objects with it, and with
    // the renderer gone a context must be made current by the test.
    widget->makeCurrent();
    EXPECT_FALSE(glIsTexture(oldRamp)) << "the first view's grey ramp outlived the renderer";
}

namespace {

// One entry of the GL state a frame must leave as it found it.
struct StateQuery {
    const char *name;
    std::function<std::vector<double>()> read;
};

// The count must cover all that GL writes for this name, such as 4 for the viewport, since a
// smaller one would let it write past the vector. An entry still at -12345 was not written.
std::vector<double> integers(GLenum what, int count = 1) {
    std::vector<GLint> v(std::size_t(count), -12345);
    glGetIntegerv(what, v.data());
    return {v.begin(), v.end()};
}
std::vector<double> floats(GLenum what, int count) {
    std::vector<GLfloat> v(std::size_t(count), -12345.f);
    glGetFloatv(what, v.data());
    return {v.begin(), v.end()};
}
std::vector<double> enabled(GLenum what) {
    return {double(glIsEnabled(what))};
}
// Texture bindings and enables belong to a unit, so the unit is selected for the reading and the
// former one put back; otherwise the query itself would change the active unit that another entry
// compares. The result is the binding followed by the 2D enable, also when the binding asked for
// is 1D.
std::vector<double> onUnit(GLenum unit, GLenum what) {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(unit);
    std::vector<double> v = integers(what);
    v.push_back(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GLenum(active));
    return v;
}

// The list is built once and keeps its order, which lets a test match the readings before and
// after a frame by index.
const std::vector<StateQuery> &frameStateQueries() {
    static const std::vector<StateQuery> queries = {
        {"program", [] { return integers(GL_CURRENT_PROGRAM); }},
        {"draw framebuffer", [] { return integers(GL_DRAW_FRAMEBUFFER_BINDING); }},
        {"read framebuffer", [] { return integers(GL_READ_FRAMEBUFFER_BINDING); }},
        {"draw buffer", [] { return integers(GL_DRAW_BUFFER); }},
        {"read buffer", [] { return integers(GL_READ_BUFFER); }},
        {"viewport", [] { return integers(GL_VIEWPORT, 4); }},
        {"matrix mode", [] { return integers(GL_MATRIX_MODE); }},
        {"projection stack depth", [] { return integers(GL_PROJECTION_STACK_DEPTH); }},
        {"modelview stack depth", [] { return integers(GL_MODELVIEW_STACK_DEPTH); }},
        {"attribute stack depth", [] { return integers(GL_ATTRIB_STACK_DEPTH); }},
        {"projection matrix", [] { return floats(GL_PROJECTION_MATRIX, 16); }},
        {"modelview matrix", [] { return floats(GL_MODELVIEW_MATRIX, 16); }},
        {"blend", [] { return enabled(GL_BLEND); }},
        {"blend functions",
         [] {
             auto v = integers(GL_BLEND_SRC_RGB);
             v.push_back(integers(GL_BLEND_DST_RGB)[0]);
             return v;
         }},
        {"depth test", [] { return enabled(GL_DEPTH_TEST); }},
        {"depth function", [] { return integers(GL_DEPTH_FUNC); }},
        {"stencil test", [] { return enabled(GL_STENCIL_TEST); }},
        {"cull face", [] { return enabled(GL_CULL_FACE); }},
        {"line smoothing", [] { return enabled(GL_LINE_SMOOTH); }},
        {"clear colour", [] { return floats(GL_COLOR_CLEAR_VALUE, 4); }},
        {"current colour", [] { return floats(GL_CURRENT_COLOR, 4); }},
        {"active texture unit", [] { return integers(GL_ACTIVE_TEXTURE); }},
        {"client active texture unit", [] { return integers(GL_CLIENT_ACTIVE_TEXTURE); }},
        {"unit 0 texture", [] { return onUnit(GL_TEXTURE0, GL_TEXTURE_BINDING_2D); }},
        {"unit 1 texture", [] { return onUnit(GL_TEXTURE1, GL_TEXTURE_BINDING_2D); }},
        {"unit 1 lookup texture", [] { return onUnit(GL_TEXTURE1, GL_TEXTURE_BINDING_1D); }},
        {"array buffer", [] { return integers(GL_ARRAY_BUFFER_BINDING); }},
        {"element buffer", [] { return integers(GL_ELEMENT_ARRAY_BUFFER_BINDING); }},
        {"vertex array", [] { return enabled(GL_VERTEX_ARRAY); }},
        {"colour clamping",
         [] {
             auto v = integers(GL_CLAMP_FRAGMENT_COLOR_ARB);
             v.push_back(integers(GL_CLAMP_READ_COLOR_ARB)[0]);
             return v;
         }},
    };
    return queries;
}

} // namespace

TEST_F(FrameSequence, ACompleteFrameLeavesTheGlStateAsItFoundIt) {
    // Not the defaults, so that a pass which resets instead of restoring shows. The host's
    // anti-aliasing flag is not GL state and is left out here.
    widget->makeCurrent();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    glColor4f(0.5f, 0.25f, 0.75f, 1.f);
    // Neither the origin nor the size is the view's, so a pass that sets the viewport to the full
    // view and leaves it there is caught.
    glViewport(1, 2, 30, 20);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 7, 0, 5, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3.f, 4.f, 0.f);
    addEdge(addNodeAt(5, 5), addNodeAt(50, 40));
    // Relief with graph colours runs every pass and program.
    panel->graphColorsRB->setChecked(true);
    // Both ways of showing the maps are run. The readings are taken afresh in each round, after
    // the box is set, so the second frame is judged against its own starting state.
    for (const bool bump : {true, false}) {
        SCOPED_TRACE(bump ? "relief" : "colour mapping");
        panel->bumpmapGB->setChecked(bump);
        std::vector<std::vector<double>> before;
        for (const StateQuery &q : frameStateQueries())
            before.push_back(q.read());
        ASSERT_TRUE(frame());
        for (std::size_t i = 0; i < frameStateQueries().size(); ++i)
            EXPECT_EQ(frameStateQueries()[i].read(), before[i]) << frameStateQueries()[i].name;
    }
}

// Follows a radius that is too large through the whole exchange: the frame uses the limit, the box
// is corrected to it, and the warning and the tooltip give the same reason.
TEST_F(FrameSequence, ARadiusAboveTheClampShowsTheOneInUseAndWhy) {
    const int limit = GraphSplattingInteractorComponent::maximumRadius();
    const WarningCapture warnings;
    panel->diffuseRadiusSP->setValue(limit + 50);
    ASSERT_TRUE(frame());
    // The box is checked after pending events have run, so a correction that is queued during the
    // frame counts too.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->diffuseRadiusSP->value(), limit) << "the box shows the radius in use";
    const std::string why = panel->diffuseRadiusSP->toolTip().toStdString();
    ASSERT_EQ(warnings.messages().size(), 1u);
    const std::string &warning = warnings.messages()[0];
    EXPECT_NE(warning.find(std::to_string(limit + 50) + " asked"), std::string::npos) << warning;
    EXPECT_NE(warning.find(why), std::string::npos) << "the warning and the tooltip agree";
    // Also gives the search above its meaning: an empty tooltip would be found in any warning, but
    // it fails here.
    EXPECT_NE(why.find("largest picture side"), std::string::npos) << why;
    EXPECT_EQ(warning.find("GPU allows"), std::string::npos) << warning;
    // The box now holds the limit itself, so this frame has nothing to reduce and must not warn
    // again.
    ASSERT_TRUE(frame());
    EXPECT_EQ(warnings.messages().size(), 1u) << "one warning";
}

TEST_F(FrameSequence, APaintWithNothingChangedShowsTheLastMapsAgain) {
    addEdge(addNodeAt(5, 5), addNodeAt(50, 40));
    // Overwrites the density target with 7 so that a later density pass gives itself away. Pixel
    // (0, 0) is enough to look at: the edge starts at (5, 5), and a pass made again must still
    // replace the value there.
    auto sentinel = [&] { Access::fillDensity(*renderer, 7.f); };
    auto densityIsSentinel = [&] { return Access::densityImage(*renderer).at(0, 0)[0] == 7.f; };
    ASSERT_TRUE(frame());
    const QImage full = readFramebufferBytes(0, 0, 64, 48);
    sentinel();
    ASSERT_TRUE(frame());
    EXPECT_TRUE(densityIsSentinel()) << "an unchanged frame runs no density pass";
    EXPECT_EQ(readFramebufferBytes(0, 0, 64, 48), full) << "and shows the same picture";

    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"camera", [&] { widget->getScene()->getLayer("Main")->getCamera()->setZoomFactor(1.5f); }},
        {"graph", [&] { addNodeAt(30, 30); }},
        {"layout", [&] { layout->setNodeValue(graph->nodes().front(), Coord(9.5f, 9.5f, 0.f)); }},
        {"a control set by code", [&] { panel->linearMappingRB->setChecked(true); }},
        {"an explicit redraw", [&] { widget->redraw(); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        // Brings the maps up to date with the change from the round before, so that what follows
        // the sentinel is caused by this round's change alone.
        ASSERT_TRUE(frame());
        sentinel();
        c.change();
        widget->makeCurrent();
        ASSERT_TRUE(frame());
        EXPECT_FALSE(densityIsSentinel()) << "the maps are made again";
    }
}

// Whatever the density passes read is part of what a repaint compares: a node's border
// width, which node splatting counts where borders are shown, changed with no other change.
TEST_F(FrameSequence, ARepaintAfterABorderWidthChangeCountsTheNewBorder) {
    panel->nodeSplattingRB->setChecked(true);
    widget->getScene()->getGlGraphComposite()->getRenderingParametersPointer()->setViewNodeBorders(
        true);
    auto *borders = graph->getProperty<DoubleProperty>(viewprop::BorderWidth);
    // Four units wide and centred at 20, the square spans 18 to 22, which leaves pixel 17 outside.
    // A border of 2 widens the span to 16 to 24 and takes that pixel in.
    const node n = addNodeAt(20, 20, Size(4, 4, 1));
    borders->setNodeValue(n, 0.0);
    auto density = [&](int x, int y) { return Access::densityImage(*renderer).at(x, y)[0]; };
    ASSERT_TRUE(frame());
    ASSERT_EQ(density(20, 20), 1.f) << "the node's square";
    ASSERT_EQ(density(17, 20), 0.f) << "no border yet";
    borders->setNodeValue(n, 2.0);
    ASSERT_TRUE(frame());
    EXPECT_EQ(density(17, 20), 1.f) << "the border's ring, two pixels beyond the square";
    // The centre stays at 1, so the border adds its ring without counting the square a second
    // time.
    EXPECT_EQ(density(20, 20), 1.f);
}

// The warning is tied to the binding of a graph, so the view is set again to start from a fresh
// one. Two frames then give one message, and neither switching to node splatting nor adding an
// edge brings another.
TEST_F(FrameSequence, AGraphWithoutEdgesSaysWhyTheEdgeSplatIsEmpty) {
    addNodeAt(10, 10);
    renderer->setView(view.get()); // binds the graph anew
    Access::allowDrawing(*renderer);
    const WarningCapture warnings;
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    ASSERT_EQ(warnings.messages().size(), 1u) << "once per graph";
    EXPECT_NE(warnings.messages()[0].find("no edges"), std::string::npos);
    panel->nodeSplattingRB->setChecked(true);
    addEdge(addNodeAt(20, 20), addNodeAt(30, 30));
    ASSERT_TRUE(frame());
    EXPECT_EQ(warnings.messages().size(), 1u);
}
