// A plug-in module for the loader tests: registers the factories named by
// TEST_PLUGIN_NAMES (a comma-separated list fixed at build time), in that order.
#include <corvena/Plugin.h>
#include <corvena/PluginLister.h>

#include <memory>
#include <sstream>
#include <vector>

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
    cvn::Plugin *createPluginObject(cvn::PluginContext *) override { return new NamedPlugin(name_); }

private:
    std::string name_;
};

struct Registrar {
    std::vector<std::unique_ptr<NamedFactory>> factories;
    Registrar() {
        std::stringstream names(TEST_PLUGIN_NAMES);
        std::string n;
        while (std::getline(names, n, ',')) {
            factories.push_back(std::make_unique<NamedFactory>(n));
            cvn::PluginLister::instance()->registerPlugin(factories.back().get());
        }
    }
} registrar;
} // namespace
