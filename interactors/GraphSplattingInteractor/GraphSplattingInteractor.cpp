// The plug-in module's entry: registers both factories with the host when it is loaded.
#include "GraphSplattingInteractor.h"

#include <corvena/PluginLister.h>

CORVENA_PLUGIN_MODULE;
namespace cvn {

namespace {
GraphSplattingInteractorFactory GraphSplattingInteractorFactoryInitializer;
ScatterPlotSplattingFactory ScatterPlotSplattingFactoryInitializer;

// Registration at load, node-link first.
struct Registration {
    Registration() {
        PluginLister::instance()->registerPlugin(&GraphSplattingInteractorFactoryInitializer);
        PluginLister::instance()->registerPlugin(&ScatterPlotSplattingFactoryInitializer);
    }
} registration;
} // namespace

} // namespace cvn
