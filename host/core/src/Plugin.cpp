/*
 * Keeps the registry of plug-in factories and cuts version fields out of release strings. A
 * registered factory is either added at once or, between beginModule and endModule, held until the
 * loader accepts or refuses the module. Adding one makes a throwaway object to read its
 * description, then files it by name; failures become messages instead of entries. Lookups go from
 * name to a position in entries_ and from there to the factory or its description.
 */
#include <corvena/Plugin.h>
#include <corvena/PluginLister.h>

#include <QtGlobal>

#include <memory>

namespace cvn {

PluginContext::~PluginContext() = default;
Plugin::~Plugin() = default;
FactoryInterface::~FactoryInterface() = default;

namespace {
// For "4.12.1" and index 1, the loop moves start past the first dot to 2 and the next dot is at 4,
// so the result is "12". In the last field find gives npos, and substr cuts the oversized length
// at the end of the string. Too few fields give an empty string.
std::string versionField(const std::string &release, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = release.find('.', start);
        if (start == std::string::npos)
            return "";
        ++start;
    }
    return release.substr(start, release.find('.', start) - start);
}
} // namespace

std::string Plugin::major() const {
    return versionField(release(), 0);
}
std::string Plugin::minor() const {
    return versionField(release(), 1);
}
std::string Plugin::corvenaMajor() const {
    return versionField(corvenaRelease(), 0);
}
std::string Plugin::corvenaMinor() const {
    return versionField(corvenaRelease(), 1);
}

PluginLister *PluginLister::instance() {
    // Built on the first call, so static objects that register before main find it ready whatever
    // their initialisation order.
    static PluginLister lister;
    return &lister;
}

void PluginLister::beginModule(const std::string &file) {
    currentModule_ = file;
    holding_ = true;
    held_.clear();
}

void PluginLister::endModule(bool accept) {
    holding_ = false;
    // Swapping empties held_ even when the module is refused, which drops its factories uncalled.
    std::vector<FactoryInterface *> held;
    held.swap(held_);
    if (accept)
        for (FactoryInterface *f : held)
            add(f);
    // Cleared only after the adds, which read it for the origin of messages and for moduleFile.
    currentModule_.clear();
}

void PluginLister::registerPlugin(FactoryInterface *factory) {
    // A module's static objects register while it loads, before its interface is checked:
    // its factories must not be called yet.
    if (holding_)
        held_.push_back(factory);
    else
        add(factory);
}

void PluginLister::add(FactoryInterface *factory) {
    const std::string origin = currentModule_.empty() ? "the program" : currentModule_;
    if (!factory) {
        messages_.push_back(origin + ": registered a null plug-in factory");
        return;
    }
    // The probe gets a null context and is destroyed on return, so a plug-in's constructor must
    // cope with both.
    std::unique_ptr<Plugin> probe(factory->createPluginObject(nullptr));
    if (!probe) {
        messages_.push_back(origin + ": a plug-in factory made no object; it is ignored");
        return;
    }
    PluginInformation info{probe->name(),  probe->author(),  probe->date(),
                           probe->info(),  probe->release(), probe->corvenaRelease(),
                           probe->group(), currentModule_};
    if (info.name.empty()) {
        messages_.push_back(origin + ": a plug-in has an empty name; it is ignored");
        return;
    }
    if (auto it = byName_.find(info.name); it != byName_.end()) {
        const std::string &first = entries_[it->second].info.moduleFile;
        messages_.push_back(origin + ": plug-in name \"" + info.name + "\" is already taken by " +
                            (first.empty() ? std::string("the program") : first) +
                            "; this one is ignored");
        // A module's problems reach its loader's report, which the programs print; the
        // program's own registrations have no report.
        if (currentModule_.empty())
            qWarning("%s", messages_.back().c_str());
        return;
    }
    // The size before push_back is the new entry's index; the name is copied here before info is
    // moved from.
    byName_.emplace(info.name, entries_.size());
    entries_.push_back({factory, std::move(info)});
}

Plugin *PluginLister::getPluginObject(const std::string &name, PluginContext *context) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr
                               : entries_[it->second].factory->createPluginObject(context);
}

bool PluginLister::pluginExists(const std::string &name) const {
    return byName_.count(name) != 0;
}

std::vector<std::string> PluginLister::availablePlugins() const {
    std::vector<std::string> names;
    for (const auto &e : entries_)
        names.push_back(e.info.name);
    return names;
}

const PluginInformation *PluginLister::pluginInformation(const std::string &name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &entries_[it->second].info;
}

} // namespace cvn
