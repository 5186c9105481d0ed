#ifndef CORVENA_PLUGINPROGRESS_H
#define CORVENA_PLUGINPROGRESS_H

#include <string>

namespace cvn {

enum class ProgressState { Continue, Cancel };

/// Progress of a long operation (import, layout, a slow redraw), reported to whoever watches.
class PluginProgress {
public:
    virtual ~PluginProgress() = default;
    /// Reports step out of maxStep; the answer says whether to go on.
    virtual ProgressState progress(int step, int maxStep) = 0;
    virtual void setComment(const std::string &comment) = 0;
    virtual bool isCancelled() const = 0;
};

} // namespace cvn

#endif
