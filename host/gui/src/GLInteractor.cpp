/*
 * Lets an interactor made of components take part in the frames of a GlMainWidget. The composite
 * passes each drawing call on to its GLInteractorComponents, skips its other components and merges
 * the answers. install registers it with the widget, and uninstall takes it out again. A component
 * that overrides nothing draws nothing and covers nothing.
 */
#include <corvena/GLInteractor.h>
#include <corvena/GlMainWidget.h>

namespace cvn {

bool GLInteractorComponent::draw(GlMainWidget *) {
    return false;
}
bool GLInteractorComponent::compute(GlMainWidget *) {
    return false;
}
bool GLInteractorComponent::coversScene(GlMainWidget *) const {
    return false;
}
QRectF GLInteractorComponent::paintOverlay(QPainter &, const QSizeF &, GlMainWidget *) {
    return {};
}

GLInteractorComposite::GLInteractorComposite(const QIcon &icon, const QString &text)
    : InteractorComposite(icon, text) {}

GLInteractorComposite::~GLInteractorComposite() {
    // The base destructor cannot reach this override any more.
    GLInteractorComposite::uninstall();
}

bool GLInteractorComposite::compute(GlMainWidget *widget) {
    bool any = false;
    if (!widget)
        return any;
    // The call stands left of ||, so a component still computes after an earlier one returned
    // true.
    for (InteractorComponent *component : components())
        if (auto *gl = qobject_cast<GLInteractorComponent *>(component))
            any = gl->compute(widget) || any;
    return any;
}

bool GLInteractorComposite::draw(GlMainWidget *widget) {
    bool any = false;
    if (!widget)
        return any;
    // As in compute, no component is skipped because an earlier one drew.
    for (InteractorComponent *component : components())
        if (auto *gl = qobject_cast<GLInteractorComponent *>(component))
            any = gl->draw(widget) || any;
    return any;
}

bool GLInteractorComposite::coversScene(GlMainWidget *widget) const {
    if (!widget)
        return false;
    // This only asks, so the first yes is enough.
    for (InteractorComponent *component : components())
        if (auto *gl = qobject_cast<GLInteractorComponent *>(component))
            if (gl->coversScene(widget))
                return true;
    return false;
}

QRectF GLInteractorComposite::paintOverlay(QPainter &painter, const QSizeF &area,
                                           GlMainWidget *widget) {
    QRectF painted;
    if (!widget)
        return painted;
    // Uniting with an empty result adds nothing, so the rectangle bounds what the components
    // report as painted.
    for (InteractorComponent *component : components())
        if (auto *gl = qobject_cast<GLInteractorComponent *>(component))
            painted = painted.united(gl->paintOverlay(painter, area, widget));
    return painted;
}

void GLInteractorComposite::install(QObject *target) {
    // Leaves the former widget first, so that it does not keep this interactor when the target
    // changes.
    GLInteractorComposite::uninstall();
    InteractorComposite::install(target);
    if (auto *widget = qobject_cast<GlMainWidget *>(target)) {
        glWidget_ = widget;
        widget->installInteractor(this);
    }
}

// Can be called with nothing installed, as install and the destructor may do: glWidget_ is then
// null and the widget step is skipped.
void GLInteractorComposite::uninstall() {
    if (glWidget_)
        glWidget_->removeInteractor(this);
    glWidget_ = nullptr;
    InteractorComposite::uninstall();
}

} // namespace cvn
