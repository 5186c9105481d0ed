/*
 * Keeps a view's graph and its one current interactor, uninstalling an interactor only while that
 * interactor still names this view as its own.
 */
#include <corvena/Interactor.h>
#include <corvena/View.h>

#include <QWidget>

namespace cvn {

View::View(QObject *parent) : QObject(parent) {}

View::~View() {
    if (interactor_ && interactor_->view() == this)
        interactor_->uninstall();
}

void View::setGraph(Graph *graph) {
    graph_ = graph;
    graphChanged(graph);
    emit graphSet(graph);
}

void View::graphChanged(Graph *) {}

bool View::setCurrentInteractor(Interactor *interactor) {
    // Refusal comes before any change, so the previous interactor stays current; null skips the
    // check and clears the current one.
    if (interactor && !interactor->isCompatible(name())) {
        qWarning("View \"%s\": interactor \"%s\" is not compatible, not installed", name().c_str(),
                 interactor->name().c_str());
        return false;
    }
    if (interactor == interactor_)
        return true;
    // An interactor since handed to another view is that view's business now.
    if (interactor_ && interactor_->view() == this)
        interactor_->uninstall();
    interactor_ = interactor;
    if (interactor) {
        if (interactor->view() != this)
            interactor->setView(this);
        // Without a widget the interactor is still recorded and announced, just not installed
        // here.
        if (QWidget *w = widget())
            interactor->install(w);
    }
    emit currentInteractorChanged(interactor);
    return true;
}

} // namespace cvn
