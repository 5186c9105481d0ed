// A module that registers the scatter-plot splatting factory alone, so a process can have
// the forwarding interactor without any node-link interactor to forward to.
#include "GraphSplattingInteractor.h"

#include <corvena/PluginLister.h>

CORVENA_PLUGIN_MODULE;

namespace {
cvn::ScatterPlotSplattingFactory factory;
struct Registration {
    Registration() { cvn::PluginLister::instance()->registerPlugin(&factory); }
} registration;
} // namespace
