#include <corvena/GlMainView.h>

// GlMainWidget.h needs the interactor type complete.
#include <corvena/GLInteractor.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/PluginProgress.h>

#include <QEvent>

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
    widget_->getScene()->fitGraph();
}

bool GlMainView::eventFilter(QObject *watched, QEvent *event) {
    // A widget being destroyed still sends events (Hide) but is no GlMainWidget any more:
    // qobject_cast says so, where reading widget_ would downcast a dying object.
    if (!fitPending_ || (event->type() != QEvent::Resize && event->type() != QEvent::Show))
        return View::eventFilter(watched, event);
    auto *widget = qobject_cast<GlMainWidget *>(watched);
    if (widget && widget == widget_ && widget->isVisible() && widget->width() > 0 &&
        widget->height() > 0) {
        fitPending_ = false;
        fitGraph();
    }
    return View::eventFilter(watched, event);
}

} // namespace cvn
