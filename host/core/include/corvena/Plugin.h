#ifndef CORVENA_PLUGIN_H
#define CORVENA_PLUGIN_H

#include <string>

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
