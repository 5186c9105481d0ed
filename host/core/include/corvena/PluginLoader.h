#ifndef CORVENA_PLUGINLOADER_H
#define CORVENA_PLUGINLOADER_H

#include <string>
#include <vector>

namespace cvn {

/// What loading plug-in modules did.
struct PluginLoadReport {
    std::vector<std::string> loaded; // module files, in load order
    std::vector<std::string> errors; // one line each, naming the file and the reason
};

/// Loads plug-in modules (shared libraries whose static objects register factories with
/// PluginLister). Folders must be given explicitly: relative folders are resolved against
/// the program's folder, never the current directory, and empty entries are skipped.
class PluginLoader {
public:
    /// The install's plug-in folder next to the program (<prefix>/lib/<triplet>/corvena/plugins),
    /// then the folders of CORVENA_PLUGIN_PATH (colon-separated, absolute entries only).
    static std::vector<std::string> defaultFolders();
    /// Loads every module file (*.so) in each folder, folders in order, files by name.
    static PluginLoadReport loadFolders(const std::vector<std::string> &folders);
    /// Loads one module file; an empty string on success, else the reason.
    static std::string loadModule(const std::string &file);
};

} // namespace cvn

#endif
