#include "Views.h"

#include <corvena/GlMainWidget.h>
#include <corvena/ScatterPlot2DView.h>

namespace cvn::app {

std::unique_ptr<GlMainView> makeView(ViewKind kind, QWidget *parentWidget) {
    if (kind == ViewKind::ScatterPlot)
        return std::make_unique<ScatterPlot2DView>(parentWidget);
    return std::make_unique<GlMainView>(parentWidget);
}

QWidget *displayWidget(GlMainView *view) {
    if (auto *scatter = qobject_cast<ScatterPlot2DView *>(view))
        return scatter->frameWidget();
    return view->widget();
}

bool attachInteractor(GlMainView *view, Interactor *interactor) {
    GlMainWidget *gl = view->getGlMainWidget();
    if (gl && gl->isValid())
        gl->makeCurrent();
    view->setCurrentInteractor(nullptr);
    if (!interactor)
        return true;
    if (!interactor->isCompatible(view->name()))
        return false;
    // An interactor reads the graph when it is given a view; the view's graph may have
    // changed since it last was, so it is given the view again.
    interactor->setView(view);
    if (!view->setCurrentInteractor(interactor))
        return false;
    // Its first frame, without waiting for an input event: an interactor that holds its
    // drawing back starts counting there, and nothing else may repaint a view that already
    // drew its new graph (File > Open) before the interactor was given it again.
    if (gl)
        gl->scheduleRedraw();
    return true;
}

} // namespace cvn::app
