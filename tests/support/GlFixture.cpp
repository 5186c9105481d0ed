/*
 * Sets up a real OpenGL widget for each test and gives tests float images to draw into and read
 * back. SetUp builds a graph, shows the widget, makes its context current and hands the graph to
 * the scene; the node and edge helpers then fill that graph through the camera. Drawing goes to a
 * FloatTarget between bind and release, under an AdditiveState if fragments are to be summed, and
 * comes back as a FloatImage whose row 0 is the bottom one. The target and the additive state both
 * put back the GL state they change, so these calls need the same context to be current
 * throughout.
 */
#include "GlFixture.h"

#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlScene.h>
#include <corvena/OpenGlConfigManager.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <algorithm>

namespace cvn::test {

// Pixels are interleaved RGBA, so c must be 0 to 3: c = 3 visits indices 3, 7, 11 and so on.
// Negative values and NaN count as non-zero.
int FloatImage::countNonZero(int c) const {
    int n = 0;
    for (std::size_t i = std::size_t(c); i < data.size(); i += 4)
        n += data[i] != 0.f;
    return n;
}

QImage FloatImage::toImage(float scale) const {
    QImage img(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba p = at(x, y);
            // Values at or above scale become 255 and negative ones 0; the added 0.5 rounds to
            // nearest, so 0.5 at scale 1 gives 128.
            auto b = [&](float v) { return int(std::clamp(v / scale, 0.f, 1.f) * 255.f + 0.5f); };
            // QImage has its first row at the top, so y is flipped; alpha is forced opaque to keep
            // pixels with zero alpha visible.
            img.setPixelColor(x, height - 1 - y, QColor(b(p[0]), b(p[1]), b(p[2]), 255));
        }
    return img;
}

FloatTarget::FloatTarget(int width, int height) : w_(width), h_(height) {
    GLint prevTex = 0, prevFbo = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_.reset(name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Only level 0 exists, so a mipmapping minification filter, the GL default, would leave the
    // texture incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The null pointer allocates storage without defining its contents; fill or draw before
    // reading.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w_, h_, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &name);
    fbo_.reset(name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_.get(), 0);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prevFbo));
    glBindTexture(GL_TEXTURE_2D, GLuint(prevTex));
}

// Runs before the members are destroyed, so a target still bound gives the earlier framebuffer
// back first.
FloatTarget::~FloatTarget() {
    release();
}

void FloatTarget::bind() {
    // A second bind would otherwise save this target's own state over the caller's, and release
    // could no longer restore it.
    if (bound_)
        return;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFbo_);
    glGetIntegerv(GL_DRAW_BUFFER, &savedDraw_);
    glGetIntegerv(GL_READ_BUFFER, &savedRead_);
    glGetIntegerv(GL_CLAMP_FRAGMENT_COLOR, &savedClampFragment_);
    glGetIntegerv(GL_CLAMP_READ_COLOR, &savedClampRead_);
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // With clamping off, sums above 1 and negative values reach the texture and the read-back
    // unchanged.
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
    glViewport(0, 0, w_, h_);
    bound_ = true;
}

void FloatTarget::release() {
    if (!bound_)
        return;
    // The framebuffer comes first because draw and read buffers belong to whichever framebuffer is
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFbo_));
    glDrawBuffer(GLenum(savedDraw_));
    glReadBuffer(GLenum(savedRead_));
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GLenum(savedClampFragment_));
    glClampColor(GL_CLAMP_READ_COLOR, GLenum(savedClampRead_));
    glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
    bound_ = false;
}

// Clears the framebuffer currently bound, so call bind first. Scissor and colour mask both limit
// glClear, hence they are overridden and then restored.
void FloatTarget::fill(const Rgba &v) {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(v[0], v[1], v[2], v[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

// Reads through the texture, so it works whether or not the target is bound.
FloatImage FloatTarget::read() const {
    return readTexture(texture_.get());
}

FloatImage readFramebuffer(int x, int y, int w, int h) {
    FloatImage img;
    img.width = w;
    img.height = h;
    img.data.assign(std::size_t(4 * w * h), 0.f);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x, y, w, h, GL_RGBA, GL_FLOAT, img.data.data());
    glPopClientAttrib();
    return img;
}

FloatImage readTexture(GLuint texture) {
    FloatImage img;
    GLint prev = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &img.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &img.height);
    img.data.assign(std::size_t(4 * img.width * img.height), 0.f);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, img.data.data());
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, GLuint(prev));
    return img;
}

QImage readFramebufferBytes(int x, int y, int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
    glPopClientAttrib();
    // glReadPixels delivers the bottom row first; mirroring puts the top row first, as QImage
    // expects.
    return img.mirrored();
}

void GlFixture::SetUp() {
    ASSERT_NE(qApp, nullptr) << "no QApplication: link the test with corvena_gl_fixture's main";
    graph = std::make_unique<Graph>();
    layout = graph->getProperty<LayoutProperty>(viewprop::Layout);
    size = graph->getProperty<SizeProperty>(viewprop::Size);
    color = graph->getProperty<ColorProperty>(viewprop::Color);
    widget = std::make_unique<GlMainWidget>();
    widget->resize(widgetSize());
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get(), 5000))
        << "the GL test widget was never exposed: is the X server (Xvfb) running?";
    ASSERT_TRUE(widget->isValid()) << "no OpenGL context could be created on this display";
    ASSERT_EQ(widget->size(), widgetSize()) << "the window manager resized the test widget";
    widget->makeCurrent();
    // GLEW loads its entry points from the current context, so makeCurrent has to come before
    // this.
    ASSERT_TRUE(OpenGlConfigManager::getInst().initGlew()) << "GLEW could not be set up";
    ASSERT_TRUE(OpenGlConfigManager::getInst().floatRenderTargetsSupported())
        << "the context (" << reinterpret_cast<const char *>(glGetString(GL_VERSION))
        << ") has no float render targets";
    GlScene *scene = widget->getScene();
    scene->setGraph(graph.get());
    scene->setViewport(0, 0, width(), height());
    Camera *cam = camera();
    // For a 320 x 240 view the centre is (160, 120, 0) and the radius 120.
    cam->setCenter(Coord(width() / 2.f, height() / 2.f, 0.f));
    cam->setSceneRadius(height() / 2.f);
    cam->setZoomFactor(1.f);
    // Each call returns and clears one error flag, so loop until none is left; TearDown then
    // reports only errors raised after this point.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GlFixture::TearDown() {
    // TearDown also runs after a failed assertion in SetUp, when the widget may be null or have no
    // context.
    if (widget && widget->isValid()) {
        widget->makeCurrent();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "a GL error was left behind";
    }
    // The scene holds a raw pointer to the graph, so the widget goes first.
    widget.reset();
    graph.reset();
}

Camera *GlFixture::camera() const {
    return widget->getScene()->getLayer("Main")->getCamera();
}

// Pixel (10, 20) maps from screen position (10.5, 20.5), off the pixel borders where coverage
// would hinge on rounding.
Coord GlFixture::pixelCentre(int px, int py) const {
    return camera()->screenTo3DWorld(Coord(px + 0.5f, py + 0.5f, 0.5f));
}

// The position is converted once, with the camera as it stands now; moving the camera later shifts
// the node on screen.
node GlFixture::addNodeAt(int px, int py, const Size &s, const Color &c) {
    const node n = graph->addNode();
    layout->setNodeValue(n, pixelCentre(px, py));
    size->setNodeValue(n, s);
    color->setNodeValue(n, c);
    return n;
}

// Bends are stored as given, in layout coordinates; use pixelCentre to place them by pixel.
edge GlFixture::addEdge(node a, node b, const Size &s, const Color &c,
                        const std::vector<Coord> &bends) {
    const edge e = graph->addEdge(a, b);
    size->setEdgeValue(e, s);
    color->setEdgeValue(e, c);
    layout->setEdgeValue(e, bends);
    return e;
}

std::string GlFixture::saveImage(const QImage &image, const std::string &name) {
    const QString dir = QStringLiteral(CORVENA_BINARY_DIR "/test-images");
    QDir().mkpath(dir);
    const QString path = dir + "/" + QString::fromStdString(name) + ".png";
    image.save(path);
    return path.toStdString();
}

AdditiveState::AdditiveState(Camera *camera) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT |
                 GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // A null camera keeps the matrices already loaded.
    if (camera)
        camera->initGl();
    // Smoothing would scale alpha by coverage and so distort the alpha sums.
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glEnable(GL_BLEND);
    // Source and destination are added in all four channels: two fragments of 0.25 leave 0.5.
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    // Fragments at equal depth must pass too, or of several overlapping shapes in one plane only
    // the first would count.
    glDepthFunc(GL_LEQUAL);
}

// The matrix mode is set explicitly for each pop, since code run in between may have changed it;
// glPopAttrib then restores the caller's mode.
AdditiveState::~AdditiveState() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

} // namespace cvn::test
