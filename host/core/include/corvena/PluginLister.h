#ifndef CORVENA_PLUGINLISTER_H
#define CORVENA_PLUGINLISTER_H

#include <corvena/Plugin.h>

#include <map>
#include <string>
#include <vector>

namespace cvn {

/// Metadata of one registered plug-in, read once when its factory registered.
struct PluginInformation {
    std::string name, author, date, info, release, corvenaRelease, group;
    /// The module file the factory came from; empty for factories linked into the program.
    std::string moduleFile;
};

/// The process-wide registry of plug-in factories, in order of registration.
///
/// registerPlugin makes one object of the factory to read its name and metadata, then
/// deletes it. A factory whose name is empty or already taken, or which makes no object, is
/// refused with a message (see messages()); the first registration keeps the name.
class PluginLister {
public:
    static PluginLister *instance();

    void registerPlugin(FactoryInterface *factory);
    /// A new object from the factory registered as name, owned by the caller; null when
    /// no factory has that name.
    Plugin *getPluginObject(const std::string &name, PluginContext *context) const;

    bool pluginExists(const std::string &name) const;
    /// Registered names in order of registration.
    std::vector<std::string> availablePlugins() const;
    const PluginInformation *pluginInformation(const std::string &name) const;

    /// Problems met while registering (refused names), oldest first. Those of modules are
    /// also in PluginLoader::loadFolders' report; the program's own are also warned about.
    const std::vector<std::string> &messages() const { return messages_; }

    /// Called by the module loader around a module's load. Registrations in between are held
    /// back, untouched, until endModule: only a module the loader accepts (its interface
    /// version checked) gets its factories called. Registrations name the module's file.
    void beginModule(const std::string &file);
    /// Registers the held-back factories when accept is true, else drops them.
    void endModule(bool accept);

private:
    PluginLister() = default;
    struct Entry {
        FactoryInterface *factory;
        PluginInformation info;
    };
    std::vector<Entry> entries_;
    std::map<std::string, size_t> byName_;
    std::vector<std::string> messages_;
    void add(FactoryInterface *factory);
    std::string currentModule_;
    bool holding_ = false;
    std::vector<FactoryInterface *> held_;
};

} // namespace cvn

#endif
