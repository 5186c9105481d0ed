// The two splatting interactors and their factories.
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingPanelExtras.h"
#include "SplattingExtrasWidget.h"

#include <corvena/MouseNKeysNavigator.h>
#include <corvena/PluginLister.h>

#include <QIcon>

namespace cvn {

// Two interactors offer the same splatting on two kinds of view. The node-link one is a composite:
// its construct() makes the settings panel, then pushes a navigator and the renderer that reads
// that panel. The scatter-plot one has no panel or renderer of its own; it gets a node-link
// interactor from the plug-in lister by name, keeps it, and forwards its calls there. On both,
// configurationWidget() has a panel to return only after construct() has run.
GraphSplattingInteractor::GraphSplattingInteractor(const PluginContext *)
    : GLInteractorComposite(QIcon(":/i_graph_splatting.png"), "Graph Splatting") {}

GraphSplattingInteractor::~GraphSplattingInteractor() {
    // Null before construct() or once the panel was deleted elsewhere, and then this does nothing.
    // The panel goes before the base class's destructor runs.
    delete panel.data();
}

bool GraphSplattingInteractor::isCompatible(const std::string &viewName) const {
    return viewName == "Node Link Diagram view";
}

QWidget *GraphSplattingInteractor::configurationWidget() const {
    return panel;
}

unsigned int GraphSplattingInteractor::priority() const {
    return 0;
}

void GraphSplattingInteractor::construct() {
    // Owned here, not by a Qt parent: the host shows it in its own dock.
    panel = new GraphSplattingInteractorConfigWidget(nullptr);
    setPanelToolTips(panel);
    addPanelValues(panel);
    linkReliefControls(panel);
    // The reading aids go below the panel's tabs, as a child of the panel: the host shows
    // and deletes the panel, and finds every control under it by name.
    auto *extras = new SplattingExtrasWidget(panel);
    // The extras were already created with the panel as parent, so they are deleted with it; the
    // layout only places them.
    panel->verticalLayout_9->addWidget(extras);
    push_back(new MouseNKeysNavigator());
    push_back(new GraphSplattingInteractorComponent(panel, extras));
}

ScatterPlotSplatting::ScatterPlotSplatting() = default;
ScatterPlotSplatting::~ScatterPlotSplatting() = default;

// Only a successful lookup is kept: after a failure the next forwarded call asks the lister again.
Interactor *ScatterPlotSplatting::getComponent() const {
    if (component)
        return component.get();
    std::unique_ptr<Plugin> made(
        PluginLister::instance()->getPluginObject("GraphSplattingInteractor", nullptr));
    if (auto *interactor = dynamic_cast<Interactor *>(made.get())) {
        // Ownership moves only once the cast has succeeded; a plug-in of another type stays in
        // made and is deleted on return.
        made.release();
        component.reset(interactor);
    }
    return component.get();
}

// Answered here, not forwarded: the node-link interactor would refuse this view's name.
bool ScatterPlotSplatting::isCompatible(const std::string &viewName) const {
    return viewName == "Scatter Plot 2D view";
}

// Without a node-link interactor every forwarded call is a no-op returning null, 0 or false.
QWidget *ScatterPlotSplatting::configurationWidget() const {
    Interactor *c = getComponent();
    return c ? c->configurationWidget() : nullptr;
}
unsigned int ScatterPlotSplatting::priority() const {
    Interactor *c = getComponent();
    return c ? c->priority() : 0;
}
QAction *ScatterPlotSplatting::action() const {
    Interactor *c = getComponent();
    return c ? c->action() : nullptr;
}
View *ScatterPlotSplatting::view() const {
    Interactor *c = getComponent();
    return c ? c->view() : nullptr;
}
QCursor ScatterPlotSplatting::cursor() const {
    Interactor *c = getComponent();
    return c ? c->cursor() : QCursor();
}
void ScatterPlotSplatting::construct() {
    if (Interactor *c = getComponent())
        c->construct();
}
void ScatterPlotSplatting::setView(View *v) {
    if (Interactor *c = getComponent())
        c->setView(v);
}
void ScatterPlotSplatting::install(QObject *target) {
    if (Interactor *c = getComponent())
        c->install(target);
}
void ScatterPlotSplatting::uninstall() {
    if (Interactor *c = getComponent())
        c->uninstall();
}
void ScatterPlotSplatting::undoIsDone() {
    if (Interactor *c = getComponent())
        c->undoIsDone();
}
// Unlike name() or release(), this text comes from the component, so asking for it can trigger the
// lookup.
std::string ScatterPlotSplatting::group() const {
    Interactor *c = getComponent();
    return c ? c->group() : std::string();
}

Plugin *GraphSplattingInteractorFactory::createPluginObject(PluginContext *) {
    return new GraphSplattingInteractor(nullptr);
}

// Creating the object looks nothing up; the first forwarded call does.
Plugin *ScatterPlotSplattingFactory::createPluginObject(PluginContext *) {
    return new ScatterPlotSplatting();
}

} // namespace cvn
