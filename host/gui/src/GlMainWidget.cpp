#include <corvena/GlMainWidget.h>

#include <corvena/Camera.h>
#include <corvena/GLInteractor.h>
#include <corvena/GlAllocation.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlScene.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/StageClock.h>
#include <corvena/View.h>

#include "NodeLabelPainter.h"
#include "PixelDrawing.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPicture>
#include <QSize>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace cvn {

namespace {
// Widgets alive, in creation order; the first one is the context every other shares.
std::vector<GlMainWidget *> &liveWidgets() {
    static std::vector<GlMainWidget *> widgets;
    return widgets;
}
// A framebuffer with an RGBA8 colour and a depth/stencil renderbuffer, bound while it lives;
// the framebuffer bound before comes back when it goes.
class ExportTarget {
public:
    // Needs a current context. The previous binding is read first because the constructor leaves
    // its own framebuffer bound.
    ExportTarget(int w, int h) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
        // Clears errors left by earlier calls, so that the check at the end reports only this
        // allocation.
        while (glGetError() != GL_NO_ERROR) {
        }
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers_[0]);
        // Depth and stencil share one packed renderbuffer, attached at both points.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[1]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffers_[1]);
        // Out of memory shows as an error, not always as an incomplete framebuffer.
        complete_ = glGetError() == GL_NO_ERROR &&
                    glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~ExportTarget() {
        // Goes back to the former framebuffer before the bound one is deleted.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous_));
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    // A copy would delete the same GL names twice.
    ExportTarget(const ExportTarget &) = delete;
    ExportTarget &operator=(const ExportTarget &) = delete;

    bool complete() const { return complete_; }
    GLuint name() const { return framebuffer_; }

private:
    GLint previous_ = 0;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    bool complete_ = false;
};

// The frame in buffer of the framebuffer bound for reading, top row first. The screen shows
// the colour channels as drawn and ignores alpha (frames may clear it to 0); so does the
// picture, which is opaque and so keeps its colours when scaled.
QImage readFrame(const QSize &size, GLenum buffer) {
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull())
        return image; // no memory for it
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4); // QImage rows are 4-byte aligned
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(buffer);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGB, GL_UNSIGNED_BYTE, image.bits());
    glPopAttrib();
    glPopClientAttrib();
    // GL rows run bottom-up; turned in place, without a second picture-sized copy.
    return std::move(image).mirrored();
}

} // namespace

QGLFormat GlMainWidget::glFormat() {
    QGLFormat f;
    f.setDoubleBuffer(true);
    f.setAlpha(true);
    f.setDepth(true);
    f.setStencil(true);
    // drawOverlay uses the matrix stacks and glBegin, which a core profile does not have.
    f.setProfile(QGLFormat::CompatibilityProfile);
    return f;
}

QGLWidget *GlMainWidget::getFirstQGLWidget() {
    return liveWidgets().empty() ? nullptr : liveWidgets().front();
}

GlMainWidget::GlMainWidget(QWidget *parent, View *view)
    : QGLWidget(glFormat(), parent, getFirstQGLWidget()), scene_(std::make_unique<GlScene>()),
      view_(view) {
    // Added after the base class was built, so the first widget finds the list empty and shares
    // with none.
    liveWidgets().push_back(this);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Each quick frame restarts the timer, so it fires once the movement has paused. The repaint
    // then finds the camera unmoved and draws in full; if a full frame has come in between, none
    // is asked for.
    settleTimer_ = new QTimer(this);
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(150);
    connect(settleTimer_, &QTimer::timeout, this, [this] {
        if (lastFrameQuick_)
            update();
    });
}

// A negative budget turns quick frames off. The second value is the pause before the full frame,
// with negative values taken as 0.
void GlMainWidget::setMotionFrames(int budgetMilliseconds, int settleMilliseconds) {
    motionBudgetMs_ = budgetMilliseconds;
    settleTimer_->setInterval(std::max(settleMilliseconds, 0));
}

// Tells whether this frame may drop antialiasing, and remembers the camera for the next call. Call
// it once a frame: a second call would find no movement.
bool GlMainWidget::quickFrameDue(const QSize &pixels) {
    const GlLayer *main = scene_->getLayer("Main");
    const Camera *camera = main ? main->getCamera() : nullptr;
    if (!camera)
        return false;
    const Coord &c = camera->getCenter();
    // The size is part of the comparison, so resizing counts as movement too.
    const std::array<float, 7> now{c[0],
                                   c[1],
                                   c[2],
                                   camera->getZoomFactor(),
                                   camera->getSceneRadius(),
                                   float(pixels.width()),
                                   float(pixels.height())};
    // The first call has nothing to compare with and counts as still.
    const bool moved = haveLastCamera_ && now != lastCamera_;
    lastCamera_ = now;
    haveLastCamera_ = true;
    // With a budget of 40 ms, a last full frame of 60 ms makes moving frames quick and one of 30
    // ms does not. Antialiasing must be on, because renderFrame switches it back on after a quick
    // frame.
    return moved && motionBudgetMs_ >= 0 && lastStillFrameMs_ > motionBudgetMs_ &&
           progressiveFrames() && OpenGlConfigManager::getInst().getAntialiasing();
}

GlMainWidget::~GlMainWidget() {
    auto &w = liveWidgets();
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
    // GL objects of the scene are released with the context current.
    if (isValid()) {
        makeCurrent();
    } else { // no context: the names went with it
        overlayTexture_.release();
        if (nodeLabels_)
            nodeLabels_->forgetGl();
    }
    overlayTexture_.reset();
    nodeLabels_.reset();
    scene_.reset();
}

View *GlMainWidget::getView() const {
    return view_.data();
}

GLInteractorComposite *GlMainWidget::getInteractor() const {
    return interactor_.data();
}

void GlMainWidget::installInteractor(GLInteractorComposite *interactor) {
    interactor_ = interactor;
}

void GlMainWidget::removeInteractor(GLInteractorComposite *interactor) {
    // Only the current interactor is removed, so one that uninstalls late does not push out its
    // successor.
    if (interactor && interactor_ == interactor)
        interactor_ = nullptr;
}

void GlMainWidget::setOverlaysShown(bool shown) {
    if (overlaysShown_ == shown)
        return;
    overlaysShown_ = shown;
    update();
}

void GlMainWidget::setNodeLabelsShown(bool shown) {
    if (nodeLabelsShown_ == shown)
        return;
    nodeLabelsShown_ = shown;
    update();
}

const std::vector<PlacedLabel> &GlMainWidget::drawnNodeLabels() const {
    static const std::vector<PlacedLabel> none;
    return nodeLabels_ && nodeLabelsShown_ ? nodeLabels_->placed() : none;
}

void GlMainWidget::drawNodeLabels(const QSize &pixels) {
    GlGraphComposite *composite = scene_->getGlGraphComposite();
    GlLayer *main = scene_->getLayer("Main");
    if (!composite || !main || !main->getCamera())
        return;
    if (!nodeLabels_)
        nodeLabels_ = std::make_unique<NodeLabelPainter>();
    timedStage(stageClock_, "label placement", [&] {
        nodeLabels_->place(*composite->getInputData(), *main->getCamera(), textLook());
    });
    timedStage(stageClock_, "labels", [&] { nodeLabels_->draw(pixels, textLook()); });
}

double GlMainWidget::textLook() const {
    // A picture smaller than the view keeps its text readable.
    constexpr double smallestLook = 0.75;
    return std::max(lookScale(), smallestLook);
}

void GlMainWidget::initializeGL() {
    OpenGlConfigManager::getInst().initGlew();
}

void GlMainWidget::resizeGL(int, int) {
    // The viewport follows the widget at every frame (paintGL); nothing to keep here.
}

QSize GlMainWidget::devicePixelSize() const {
    const qreal ratio = devicePixelRatioF();
    // Fractions are cut off: 101 units at a ratio of 1.5 give 151 pixels.
    return QSize(int(width() * ratio), int(height() * ratio));
}

bool GlMainWidget::renderFrame(const QSize &pixels) {
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return false;
    if (!OpenGlConfigManager::getInst().initGlew())
        return false;
    OpenGlConfigManager::getInst().beginFrame();
    scene_->setViewport(0, 0, pixels.width(), pixels.height());
    scene_->setLookScale(float(lookScale()));
    GLInteractorComposite *i = interactor_.data();
    // The graph's own picture costs as much as the graph; skip it when nothing of it shows.
    const bool covers = i && i->coversScene(this);
    const bool sceneSkipped = !sceneDrawn_ || covers;
    sceneDrewLastFrame_ = !sceneSkipped;
    timedStage(stageClock_, "scene", [&] {
        if (sceneSkipped) {
            quickLines_ = false; // nothing of the lines shows
            // An interactor that covers the scene writes every pixel, its own clear included:
            // a clear here too cost a tenth of a small graph's frame on software GL.
            if (!covers)
                scene_->clearBackground();
        } else if (quickLines_) {
            OpenGlConfigManager &config = OpenGlConfigManager::getInst();
            config.setAntiAliasing(false);
            scene_->draw();
            config.setAntiAliasing(true);
        } else {
            scene_->draw();
        }
    });
    interactorDrew_ = false;
    interactorFailed_ = false;
    if (i) {
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        i->compute(this);
        interactorDrew_ = i->draw(this);
        if (!interactorDrew_) {
            // Nothing of it is in the frame, so what it bound on the way (targets it failed
            // to make) is not where the frame goes.
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
            // It promised to cover the scene but could not draw after all (no targets).
            interactorFailed_ = covers;
        }
        if (interactorFailed_ && sceneDrawn_) {
            scene_->draw();
            sceneDrewLastFrame_ = true;
        } else if (interactorFailed_) {
            scene_->clearBackground();
        }
    }
    if (nodeLabelsShown_)
        drawNodeLabels(pixels);
    if (i && interactorDrew_ && overlaysShown_)
        timedStage(stageClock_, "bar", [&] { drawOverlay(*i, pixels); });
    scene_->drawOverlays();
    return true;
}

QImage GlMainWidget::overlayImage(GLInteractorComposite &interactor, const QSize &pixels,
                                  QRect *area) {
    const double look = textLook();
    // Recorded first, then played into an image of just the painted area: filling and
    // sending a picture-sized image every frame cost a tenth of a large graph's frame.
    QPicture recording;
    QRectF painted;
    {
        QPainter recorder(&recording);
        painted = interactor.paintOverlay(
            recorder, QSizeF(pixels.width() / look, pixels.height() / look), this);
    }
    *area = QRectF(painted.x() * look, painted.y() * look, painted.width() * look,
                   painted.height() * look)
                .toAlignedRect()
                .intersected(QRect(QPoint(0, 0), pixels));
    if (area->isEmpty())
        return QImage();
    QImage part(area->size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    QPainter painter(&part);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(-area->x(), -area->y());
    painter.scale(look, look);
    recording.play(&painter);
    return part;
}

void GlMainWidget::drawOverlay(GLInteractorComposite &interactor, const QSize &pixels) {
    // Painted by the raster engine into an image, then blended as a texture: the same
    // picture on screen and in exports, and no Qt paint engine on this context's state.
    QRect area;
    const QImage part = overlayImage(interactor, pixels, &area);
    if (part.isNull())
        return;

    if (!overlayTexture_) {
        GLuint name = 0;
        glGenTextures(1, &name);
        overlayTexture_.reset(name);
    }
    const PixelDrawing state(pixels);
    glBindTexture(GL_TEXTURE_2D, overlayTexture_.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool made =
        allocateTexture2D(GL_TEXTURE_2D, GL_RGBA8, part.width(), part.height(), GL_BGRA,
                          GL_UNSIGNED_BYTE, part.constBits(), std::size_t(part.sizeInBytes()));
    if (!made)
        OpenGlConfigManager::getInst().reportDrawingFailure(
            "the overlay's texture (" + std::to_string(part.width()) + " x " +
            std::to_string(part.height()) +
            " pixels) could not be made: the GPU is out of "
            "memory");
    // GL rows run bottom-up: the image's top row goes to the top of its area.
    const float x0 = float(area.left()), x1 = float(area.left() + area.width());
    const float y1 = float(pixels.height() - area.top()), y0 = y1 - float(area.height());
    std::vector<TexturedQuad> quad{{x0, y0, x1, y1, 0.f, 0.f, 1.f, 1.f}};
    if (made)
        drawTexturedQuads(quad);
}

void GlMainWidget::paintGL() {
    QElapsedTimer timer;
    timer.start();
    const QSize pixels = devicePixelSize();
    // Set before renderFrame, which reads it, and cleared right after, so that images taken by
    // grabImage and renderImage keep antialiasing.
    quickLines_ = quickFrameDue(pixels);
    const bool drawn = renderFrame(pixels);
    // renderFrame() clears it when the scene was not drawn.
    const bool quick = std::exchange(quickLines_, false);
    if (!drawn)
        return;
    // Waits for the GPU, so that the time covers the drawing itself and not just the issuing of
    // commands.
    glFinish();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    lastFrameQuick_ = quick;
    // Only full frames that drew the scene renew lastStillFrameMs_. The shorter time of a quick
    // frame could fall under the budget and make the next moving frame slow again.
    if (quick)
        settleTimer_->start();
    else if (sceneDrewLastFrame_)
        lastStillFrameMs_ = ms;
    emit frameDrawn(ms);
}

// Paints at once, before returning. With graphChanged the vertex arrays are invalidated first, so
// that this frame no longer uses the old ones.
void GlMainWidget::draw(bool graphChanged) {
    if (graphChanged)
        if (GlGraphComposite *c = scene_->getGlGraphComposite())
            c->getInputData()->getGlVertexArrayManager()->invalidate();
    ++redrawRequests_;
    updateGL();
}

void GlMainWidget::redraw() {
    ++redrawRequests_;
    updateGL();
}

// The deferred form of draw: several calls before the next paint cost one frame, and
// redrawRequests_ does not count them.
void GlMainWidget::scheduleRedraw(bool graphChanged) {
    if (graphChanged)
        if (GlGraphComposite *c = scene_->getGlGraphComposite())
            c->getInputData()->getGlVertexArrayManager()->invalidate();
    update(); // Qt merges pending update requests into one paint event
}

QImage GlMainWidget::grabImage(int width, int height) {
    if (width <= 0 || height <= 0 || !isValid())
        return QImage();
    makeCurrent();
    if (!renderFrame(devicePixelSize()))
        return QImage();
    const int w = scene_->getViewport()[2], h = scene_->getViewport()[3];
    QImage image = readFrame(QSize(w, h), doubleBuffer() ? GL_BACK : GL_FRONT);
    if (w != width || h != height)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The frame was drawn into the back buffer; show it too rather than leave it stale.
    swapBuffers();
    return image;
}

// The longest side a picture may have, the smallest of the texture, renderbuffer and viewport
// limits, or 0 without a usable context. Leaves the context current.
int GlMainWidget::maxImageSide() {
    if (!isValid())
        return 0;
    makeCurrent();
    OpenGlConfigManager &gl = OpenGlConfigManager::getInst();
    if (!gl.initGlew())
        return 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::min(
        {gl.maxTextureSize(), gl.maxRenderbufferSize(), int(viewport[0]), int(viewport[1])});
}

QImage GlMainWidget::renderImage(const QSize &size, bool sameLook, QString *error) {
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QImage();
    };
    const QString pixels = QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
    if (size.width() <= 0 || size.height() <= 0)
        return fail(tr("nothing to draw at %1").arg(pixels));
    if (!isValid())
        return fail(tr("the view has no OpenGL context"));
    if (width() <= 0 || height() <= 0)
        return fail(tr("the view is not shown (it has no size)"));
    const int limit = maxImageSide();
    if (limit <= 0 || !glGenFramebuffers || !glRenderbufferStorage)
        return fail(tr("this OpenGL cannot draw pictures off screen (no framebuffer objects)"));
    if (size.width() > limit || size.height() > limit)
        return fail(tr("%1 is above this GPU's largest picture of %2 x %2").arg(pixels).arg(limit));

    const auto read = [&size](GLuint framebuffer, GLenum buffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        return readFrame(size, buffer);
    };
    GLint viewport[4], screenFramebuffer = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFramebuffer);
    const std::array<int, 4> sceneViewport = scene_->getViewport();
    const float sceneLook = scene_->getLookScale();
    const double look = sameLook ? double(size.height()) / double(height()) : 1.0;
    QImage image;
    bool drewElsewhere = false, refused = false, interactorFailed = false, unread = false;
    std::string partMissing;
    {
        const ExportTarget target(size.width(), size.height());
        if (target.complete()) {
            exportLook_ = look;
            exportSameLook_ = sameLook;
            renderFrame(size);
            exportLook_ = 0;
            partMissing = OpenGlConfigManager::getInst().frameFailure();
            interactorFailed = interactorFailed_;
            GLint bound = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            drewElsewhere = GLuint(bound) != target.name();
            if (!drewElsewhere && !interactorFailed) {
                image = read(target.name(), GL_COLOR_ATTACHMENT0);
                unread = image.isNull();
            }
        } else {
            refused = true;
        }
    }
    // An interactor that ends its frame on the window's framebuffer can still be taken at
    // the window's own size and look: drawn there as on screen, and shown too.
    if (drewElsewhere && size == devicePixelSize() && look == devicePixelRatioF()) {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(screenFramebuffer));
        if (renderFrame(size)) {
            partMissing = OpenGlConfigManager::getInst().frameFailure();
            image = read(GLuint(screenFramebuffer), doubleBuffer() ? GL_BACK : GL_FRONT);
            unread = image.isNull();
            drewElsewhere = false;
            swapBuffers();
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(screenFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    scene_->setViewport(sceneViewport[0], sceneViewport[1], sceneViewport[2], sceneViewport[3]);
    scene_->setLookScale(sceneLook);
    if (refused)
        return fail(
            tr("the OpenGL driver cannot make a picture of %1 (out of memory?)").arg(pixels));
    // A picture that lacks a part of the frame is not the picture asked for.
    if (!partMissing.empty())
        return fail(QString::fromStdString(partMissing));
    if (interactorFailed)
        return fail(tr("the interactor could not draw a picture of %1 (too little memory for "
                       "its buffers at this size?)")
                        .arg(pixels));
    if (unread)
        return fail(tr("there is not enough memory to read back a picture of %1 (%2 MB)")
                        .arg(pixels)
                        .arg((qint64(size.width()) * 3 + 3) / 4 * 4 * size.height() >> 20));
    if (drewElsewhere)
        return fail(tr("the interactor does not draw into the framebuffer it is given, so the "
                       "picture can only be taken at the view's size"));
    return image;
}

} // namespace cvn
