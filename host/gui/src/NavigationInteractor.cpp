/*
 * Offers mouse and keyboard navigation as an interactor plugin, and registers its factory with the
 * plugin lister on request.
 */
#include <corvena/MouseNKeysNavigator.h>
#include <corvena/NavigationInteractor.h>
#include <corvena/PluginLister.h>

namespace cvn {

NavigationInteractor::NavigationInteractor(const PluginContext *)
    : GLInteractorComposite(QIcon(":/corvena/gui/icons/32/navigation.png"), "Navigate") {}

bool NavigationInteractor::isCompatible(const std::string &) const {
    return true;
}

void NavigationInteractor::construct() {
    // A repeated call adds no second navigator.
    if (components().empty())
        push_back(new MouseNKeysNavigator);
}

namespace {
class NavigationInteractorFactory : public FactoryInterface {
public:
    Plugin *createPluginObject(PluginContext *context) override {
        return new NavigationInteractor(context);
    }
};
} // namespace

void registerHostInteractors() {
    // A function-local object: registration happens when a program asks, not at load.
    static NavigationInteractorFactory navigation;
    PluginLister *lister = PluginLister::instance();
    // The lister receives a pointer to the static factory, which outlives this call; the name
    // check keeps repeated calls from registering it again.
    if (!lister->pluginExists(NavigationInteractor::NAME))
        lister->registerPlugin(&navigation);
}

} // namespace cvn
