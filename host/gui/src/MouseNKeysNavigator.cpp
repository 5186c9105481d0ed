#include <corvena/MouseNKeysNavigator.h>

#include <corvena/Camera.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace cvn {

namespace {

// The "Main" camera, with the scene's viewport brought to the widget's current pixel size
// (as the widget's next frame will set it), so that pixel distances are right even before
// that frame.
Camera *mainCamera(GlMainWidget *widget) {
    // A missing scene, layer or camera gives null, and the viewport is then left alone.
    GlScene *scene = widget->getScene();
    GlLayer *layer = scene ? scene->getLayer("Main") : nullptr;
    Camera *camera = layer ? layer->getCamera() : nullptr;
    if (!camera)
        return nullptr;
    // A widget of 400 by 300 logical pixels at ratio 1.5 gets a viewport of 600 by 450.
    const qreal ratio = widget->devicePixelRatioF();
    scene->setViewport(0, 0, int(widget->width() * ratio), int(widget->height() * ratio));
    return camera;
}

// Zooms camera by factor about a window point, within the zooms where the density of the
// graph still means something: relative to the fit, not below 1/32 (the graph keeps a shape
// of some pixels; further out it vanishes), and not beyond where a typical element (node or
// edge width) fills a quarter of the view's height (the picture is one flat plate there).
// Outside them already, it may still zoom back towards them.
void zoomWithin(GlMainWidget *widget, Camera *camera, float factor, float x, float y) {
    constexpr float smallestZoom = 1.f / 32.f;
    float largestZoom = 65536.f;
    const GlGraphComposite *composite = widget->getScene()->getGlGraphComposite();
    if (const float typical = composite ? composite->typicalElementSize() : 0.f; typical > 0.f)
        largestZoom = std::max(1.f, camera->getSceneRadius() / (2.f * typical));
    const float zoom = camera->getZoomFactor(), wanted = zoom * factor;
    if ((factor > 1.f && wanted > largestZoom) || (factor < 1.f && wanted < smallestZoom)) {
        const float limited = std::clamp(wanted, smallestZoom, largestZoom);
        if ((factor > 1.f && limited <= zoom) || (factor < 1.f && limited >= zoom))
            return;
        factor = limited / zoom;
    }
    camera->zoomAt(factor, x, y);
}

// Widget coordinates (logical, y down) to window pixels (y up).
QPointF toWindow(GlMainWidget *widget, const QPointF &p) {
    // In a widget 300 high at ratio 2, the point (10, 20) becomes (20, 560).
    const qreal ratio = widget->devicePixelRatioF();
    return QPointF(p.x() * ratio, (widget->height() - p.y()) * ratio);
}

} // namespace

bool MouseNKeysNavigator::eventFilter(QObject *watched, QEvent *event) {
    auto *widget = qobject_cast<GlMainWidget *>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return mouseEvent(widget, static_cast<QMouseEvent *>(event));
    case QEvent::Wheel:
        return wheelEvent(widget, static_cast<QWheelEvent *>(event));
    case QEvent::KeyPress:
        return keyEvent(widget, static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

bool MouseNKeysNavigator::mouseEvent(GlMainWidget *widget, QMouseEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Other buttons are passed on, so they neither start a drag nor get swallowed.
        if (event->button() != Qt::LeftButton)
            return false;
        dragging_ = true;
        last_ = event->pos();
        return true;
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::LeftButton || !dragging_)
            return false;
        dragging_ = false;
        return true;
    default: // move
        // A move without the left button held ends the drag, which covers a release that did not
        // arrive here. Otherwise the picture would stick to the pointer.
        if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
            dragging_ = false;
            return false;
        }
        // The step is measured from the previous move, not from the press, so last_ has to advance
        // with each one.
        const QPoint delta = event->pos() - last_;
        last_ = event->pos();
        if (Camera *camera = mainCamera(widget)) {
            // At ratio 2, a drag of 5 right and 3 down becomes move(10, -6).
            const qreal ratio = widget->devicePixelRatioF();
            // Widget y grows downwards, the camera's upwards.
            camera->move(float(delta.x() * ratio), float(-delta.y() * ratio));
            widget->draw(false);
        }
        return true;
    }
}

bool MouseNKeysNavigator::wheelEvent(GlMainWidget *widget, QWheelEvent *event) {
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    Camera *camera = mainCamera(widget);
    if (!camera)
        return false;
    const QPointF at = toWindow(widget, event->position());
    zoomWithin(widget, camera, std::pow(WHEEL_ZOOM, float(delta) / 120.f), float(at.x()),
               float(at.y()));
    widget->draw(false);
    return true;
}

bool MouseNKeysNavigator::keyEvent(GlMainWidget *widget, QKeyEvent *event) {
    const int key = event->key();
    if (key == Qt::Key_Home || key == Qt::Key_F) {
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false; // leave shortcuts such as Ctrl+F to the window
        if (!mainCamera(widget))
            return false;
        widget->getScene()->fitGraph();
        widget->draw(false);
        return true;
    }
    Camera *camera = nullptr;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on most layouts
    case Qt::Key_Minus:
        camera = mainCamera(widget);
        break;
    default:
        return false;
    }
    if (!camera)
        return false;
    const auto &vp = widget->getScene()->getViewport();
    const float stepX = KEY_PAN * float(vp[2]), stepY = KEY_PAN * float(vp[3]);
    switch (key) {
    case Qt::Key_Left: // look left: the picture moves right
        camera->move(stepX, 0.f);
        break;
    case Qt::Key_Right:
        camera->move(-stepX, 0.f);
        break;
    case Qt::Key_Up:
        camera->move(0.f, -stepY);
        break;
    case Qt::Key_Down:
        camera->move(0.f, stepY);
        break;
    case Qt::Key_Minus:
        zoomWithin(widget, camera, 1.f / KEY_ZOOM, float(vp[0]) + float(vp[2]) / 2.f,
                   float(vp[1]) + float(vp[3]) / 2.f);
        break;
    default: // plus
        zoomWithin(widget, camera, KEY_ZOOM, float(vp[0]) + float(vp[2]) / 2.f,
                   float(vp[1]) + float(vp[3]) / 2.f);
        break;
    }
    widget->draw(false);
    return true;
}

} // namespace cvn
