#ifndef CORVENA_VIEW_H
#define CORVENA_VIEW_H

#include <corvena/Interactor.h>

#include <QObject>
#include <QPointer>

#include <string>

class QWidget;

namespace cvn {

class Graph;
class PluginProgress;

/// One way of showing a graph in a widget, driven by one interactor at a time.
///
/// Owns neither the graph (it must outlive the view or be unset first) nor the interactors.
/// The current interactor is watched: deleting it leaves the view without one.
class View : public QObject {
    Q_OBJECT
public:
    explicit View(QObject *parent = nullptr);
    /// Uninstalls the current interactor.
    ~View() override;

    /// The name interactors test in isCompatible().
    virtual std::string name() const = 0;

    /// Shows graph (null shows nothing); setting the same graph again refreshes the view.
    void setGraph(Graph *graph);
    Graph *graph() const { return graph_; }

    /// Redraws the view; progress, when given, hears of the start and the end.
    virtual void draw(PluginProgress *progress = nullptr) = 0;
    /// The widget the view draws in, the target interactors are installed on.
    virtual QWidget *widget() const = 0;

    /// Uninstalls the current interactor, then gives interactor this view (setView, only when
    /// its view() is another one, so components see each view once) and installs it on
    /// widget(). Null just uninstalls. An interactor not compatible with name() is refused
    /// with a warning and false, the current one staying in place.
    bool setCurrentInteractor(Interactor *interactor);
    Interactor *currentInteractor() const { return interactor_; }

signals:
    void graphSet(cvn::Graph *graph);
    void currentInteractorChanged(cvn::Interactor *interactor);

protected:
    /// Called by setGraph once graph() is the new graph.
    virtual void graphChanged(Graph *graph);

private:
    Graph *graph_ = nullptr;
    QPointer<Interactor> interactor_;
};

} // namespace cvn

#endif
