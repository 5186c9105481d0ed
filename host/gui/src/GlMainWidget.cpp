#include <corvena/GlMainWidget.h>

#include <corvena/GLInteractor.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlScene.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/View.h>

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace cvn {

namespace {
// Widgets alive, in creation order; the first one is the context every other shares.
std::vector<GlMainWidget *> &liveWidgets() {
    static std::vector<GlMainWidget *> widgets;
    return widgets;
}
} // namespace

QGLFormat GlMainWidget::glFormat() {
    QGLFormat f;
    f.setDoubleBuffer(true);
    f.setAlpha(true);
    f.setDepth(true);
    f.setStencil(true);
    f.setProfile(QGLFormat::CompatibilityProfile);
    return f;
}

QGLWidget *GlMainWidget::getFirstQGLWidget() {
    return liveWidgets().empty() ? nullptr : liveWidgets().front();
}

GlMainWidget::GlMainWidget(QWidget *parent, View *view)
    : QGLWidget(glFormat(), parent, getFirstQGLWidget()), scene_(std::make_unique<GlScene>()),
      view_(view) {
    liveWidgets().push_back(this);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

GlMainWidget::~GlMainWidget() {
    auto &w = liveWidgets();
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
    // GL objects of the scene are released with the context current.
    if (isValid())
        makeCurrent();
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
    if (interactor && interactor_ == interactor)
        interactor_ = nullptr;
}

void GlMainWidget::initializeGL() {
    OpenGlConfigManager::getInst().initGlew();
}

void GlMainWidget::resizeGL(int, int) {
    // The viewport follows the widget at every frame (paintGL); nothing to keep here.
}

bool GlMainWidget::renderFrame() {
    const qreal ratio = devicePixelRatioF();
    const int w = int(width() * ratio), h = int(height() * ratio);
    if (w <= 0 || h <= 0)
        return false;
    if (!OpenGlConfigManager::getInst().initGlew())
        return false;
    scene_->setViewport(0, 0, w, h);
    GLInteractorComposite *i = interactor_.data();
    // The graph's own picture costs as much as the graph; skip it when nothing of it shows.
    if (i && i->coversScene(this))
        scene_->clearBackground();
    else
        scene_->draw();
    interactorDrew_ = false;
    if (i) {
        i->compute(this);
        interactorDrew_ = i->draw(this);
    }
    return true;
}

void GlMainWidget::paintGL() {
    QElapsedTimer timer;
    timer.start();
    if (!renderFrame())
        return;
    glFinish();
    emit frameDrawn(double(timer.nsecsElapsed()) / 1e6);
}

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
    if (!renderFrame())
        return QImage();
    const int w = scene_->getViewport()[2], h = scene_->getViewport()[3];
    QImage image(w, h, QImage::Format_RGBA8888);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(doubleBuffer() ? GL_BACK : GL_FRONT);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glPopAttrib();
    glPopClientAttrib();
    image = image.mirrored(); // GL rows run bottom-up
    if (w != width || h != height)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The frame was drawn into the back buffer; show it too rather than leave it stale.
    swapBuffers();
    return image;
}

} // namespace cvn
