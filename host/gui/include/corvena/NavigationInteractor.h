#ifndef CORVENA_NAVIGATIONINTERACTOR_H
#define CORVENA_NAVIGATIONINTERACTOR_H

#include <corvena/GLInteractor.h>

namespace cvn {

/// The host's own interactor: navigation only (a MouseNKeysNavigator), for every view.
class NavigationInteractor : public GLInteractorComposite {
    Q_OBJECT
public:
    static constexpr const char *NAME = "NavigationInteractor";

    explicit NavigationInteractor(const PluginContext *context = nullptr);

    bool isCompatible(const std::string &viewName) const override;
    unsigned priority() const override { return 0; }
    /// Adds the navigator; later calls do nothing.
    void construct() override;

    std::string name() const override { return NAME; }
    std::string author() const override { return "Corvena Team"; }
    std::string date() const override { return "22/12/2026"; }
    std::string info() const override { return "Navigate: pan, zoom and fit the view"; }
    std::string release() const override { return "1.0"; }
    std::string corvenaRelease() const override { return "0.1"; }
    std::string group() const override { return "Navigation"; }
};

/// Registers the host's interactors (NavigationInteractor) with PluginLister. Programs call
/// it once at start, before loading plug-ins; later calls do nothing.
void registerHostInteractors();

} // namespace cvn

#endif
