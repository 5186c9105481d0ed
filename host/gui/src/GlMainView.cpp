#include <corvena/GlMainView.h>

// GlMainWidget.h needs the interactor type complete.
#include <corvena/Camera.h>
#include <corvena/GLInteractor.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/PluginProgress.h>

#include <QEvent>

#include <cmath>

namespace cvn {

GlMainView::GlMainView(QWidget *parentWidget, QObject *parent)
    : View(parent), widget_(new GlMainWidget(parentWidget, this)) {
    // Key navigation needs the keyboard focus; a click gives it.
    widget_->setFocusPolicy(Qt::StrongFocus);
    widget_->installEventFilter(this);
}

GlMainView::~GlMainView() {
    setCurrentInteractor(nullptr);
    delete widget_.data();
}

QWidget *GlMainView::widget() const {
    return widget_.data();
}
GlMainWidget *GlMainView::getGlMainWidget() const {
    return widget_.data();
}

void GlMainView::draw(PluginProgress *progress) {
    if (progress)
        progress->progress(0, 1);
    // The vertex arrays refill by themselves when the graph, a view property or the
    // parameters changed; forcing it would rebuild them for every redraw of a large graph.
    if (widget_)
        widget_->draw(false);
    if (progress)
        progress->progress(1, 1);
}

void GlMainView::graphChanged(Graph *graph) {
    if (!widget_)
        return;
    widget_->getScene()->setGraph(graph);
    if (graph) {
        fitGraph();
        fitPending_ = !widget_->isVisible();
    }
    widget_->draw(true);
}

void GlMainView::fitGraph() {
    // The fit depends on the aspect ratio: use the size the next frame will have.
    const qreal ratio = widget_->devicePixelRatioF();
    widget_->getScene()->setViewport(0, 0, int(widget_->width() * ratio),
                                     int(widget_->height() * ratio));
    widget_->getScene()->fitGraphBulk();
}

BoundingBox GlMainView::fitBox() const {
    GlGraphComposite *c = widget_ ? widget_->getScene()->getGlGraphComposite() : nullptr;
    return c ? c->getBulkBoundingBox() : BoundingBox();
}

void GlMainView::fitCamera(Camera &camera, const BoundingBox &box) const {
    camera.fitTo(box);
}

namespace {
bool nearlyEqual(float a, float b) {
    return std::abs(a - b) <= 1e-5f * std::max(std::abs(a), std::abs(b));
}
bool sameFraming(const Camera &a, const Camera &b) {
    for (int i = 0; i < 3; ++i)
        if (!nearlyEqual(a.getCenter()[i], b.getCenter()[i]))
            return false;
    return nearlyEqual(a.getZoomFactor(), b.getZoomFactor()) &&
           nearlyEqual(a.getSceneRadius(), b.getSceneRadius());
}
} // namespace

void GlMainView::keepViewThroughResize() {
    GlScene *scene = widget_->getScene();
    GlLayer *main = scene->getLayer("Main");
    Camera *camera = main ? main->getCamera() : nullptr;
    // The scene's viewport still has the size of the last frame (or of the last fit).
    const std::array<int, 4> before = scene->getViewport();
    const qreal ratio = widget_->devicePixelRatioF();
    const int w = int(widget_->width() * ratio), h = int(widget_->height() * ratio);
    if (!camera || before[2] <= 0 || before[3] <= 0 || (before[2] == w && before[3] == h))
        return;
    // Framed whole at the previous size (nobody panned or zoomed since): a fit there gives
    // the camera as it is.
    const BoundingBox box = fitBox();
    Camera fitted(*camera);
    fitCamera(fitted, box);
    const bool wasFitted = box.isValid() && sameFraming(fitted, *camera);
    scene->setViewport(0, 0, w, h);
    if (wasFitted)
        fitCamera(*camera, box);
    else // the half-height follows the height: the same world units per pixel
        camera->setZoomFactor(camera->getZoomFactor() * float(before[3]) / float(h));
}

bool GlMainView::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Resize && type != QEvent::Show)
        return View::eventFilter(watched, event);
    // A widget being destroyed still sends events (Hide) but is no GlMainWidget any more:
    // qobject_cast says so, where reading widget_ would downcast a dying object.
    auto *widget = qobject_cast<GlMainWidget *>(watched);
    if (widget && widget == widget_ && widget->isVisible() && widget->width() > 0 &&
        widget->height() > 0) {
        if (fitPending_) {
            fitPending_ = false;
            fitGraph();
        } else if (type == QEvent::Resize) {
            keepViewThroughResize();
        }
    }
    return View::eventFilter(watched, event);
}

} // namespace cvn
