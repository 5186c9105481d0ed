#ifndef CORVENA_PLUGIN_H
#define CORVENA_PLUGIN_H

#include <string>

/// The version of what host and plug-in modules share: the classes of this header and the
/// interfaces the host hands out. Raised whenever a change would shift what a module built
/// before sees (a virtual function added, a member moved).
#define CORVENA_PLUGIN_ABI_VERSION 1
/// The symbol through which a module says which version it was built against.
#define CORVENA_PLUGIN_ABI_SYMBOL "corvenaPluginAbiVersion"
/// Each plug-in module has this once at file scope; the host registers nothing from a module
/// without it, or from one built against another version.
#define CORVENA_PLUGIN_MODULE                                                                      \
    extern "C" __attribute__((visibility("default"), used)) const int corvenaPluginAbiVersion =    \
        CORVENA_PLUGIN_ABI_VERSION

namespace cvn {

/// Whatever a host hands to a factory when it makes a plug-in object; plug-ins may ignore it.
class PluginContext {
public:
    virtual ~PluginContext();
};

/// Metadata every plug-in object carries.
class Plugin {
public:
    virtual ~Plugin();
    virtual std::string name() const = 0;
    virtual std::string author() const = 0;
    virtual std::string date() const = 0;
    virtual std::string info() const = 0;
    virtual std::string release() const = 0;
    /// The host release the plug-in was written for.
    virtual std::string corvenaRelease() const = 0;
    virtual std::string group() const { return ""; }
    /// Numbers taken from release() and corvenaRelease(): the part before the first dot, and
    /// the part after it up to the next dot.
    virtual std::string major() const;
    virtual std::string minor() const;
    virtual std::string corvenaMajor() const;
    virtual std::string corvenaMinor() const;
    virtual int id() const { return 0; }
};

/// Makes plug-in objects of one kind; one instance per kind is registered with PluginLister.
class FactoryInterface {
public:
    virtual ~FactoryInterface();
    /// A new object owned by the caller.
    virtual Plugin *createPluginObject(PluginContext *context) = 0;
};

} // namespace cvn

#endif
