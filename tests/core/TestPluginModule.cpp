// A plug-in module for the loader tests: registers the factories named by
// TEST_PLUGIN_NAMES (a comma-separated list fixed at build time), in that order. It says
// which plug-in interface it was built for, unless TEST_PLUGIN_NO_ABI is defined or
// TEST_PLUGIN_OTHER_ABI asks for another version than the host's.
#include <corvena/Plugin.h>
#include <corvena/PluginLister.h>

#include <QtGlobal>

#include <memory>
#include <sstream>
#include <vector>

#if defined(TEST_PLUGIN_OTHER_ABI)
extern "C" __attribute__((visibility("default"), used)) const int corvenaPluginAbiVersion =
    CORVENA_PLUGIN_ABI_VERSION + 1;
#elif !defined(TEST_PLUGIN_NO_ABI)
CORVENA_PLUGIN_MODULE;
#endif

namespace {
class NamedPlugin : public cvn::Plugin {
public:
    explicit NamedPlugin(std::string n) : name_(std::move(n)) {}
    std::string name() const override { return name_; }
    std::string author() const override { return "tests"; }
    std::string date() const override { return "2026"; }
    std::string info() const override { return "test plug-in"; }
    std::string release() const override { return "2.7.1"; }
    std::string corvenaRelease() const override { return "4.0"; }
    std::string group() const override { return "Tests"; }

private:
    std::string name_;
};

class NamedFactory : public cvn::FactoryInterface {
public:
    explicit NamedFactory(std::string n) : name_(std::move(n)) {}
    cvn::Plugin *createPluginObject(cvn::PluginContext *) override {
        return new NamedPlugin(name_);
    }

private:
    std::string name_;
};

struct Registrar {
    std::vector<std::unique_ptr<NamedFactory>> factories;
    Registrar() {
        qInfo("static objects of the test module registering \"%s\"", TEST_PLUGIN_NAMES);
        std::stringstream names(TEST_PLUGIN_NAMES);
        std::string n;
        while (std::getline(names, n, ',')) {
            factories.push_back(std::make_unique<NamedFactory>(n));
            cvn::PluginLister::instance()->registerPlugin(factories.back().get());
        }
    }
} registrar;
} // namespace
