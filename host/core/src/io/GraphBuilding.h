#ifndef CORVENA_IO_GRAPHBUILDING_H
#define CORVENA_IO_GRAPHBUILDING_H

// The common builder: a reader's RawGraph into a Graph with its view properties.

#include "ImportInternal.h"

#include <memory>
#include <string>
#include <vector>

namespace cvn::io {

enum class BuildStatus { Ok, Cancelled, Failed };

/// Builds the graph raw describes, laid out when it has no coordinates; error is set when it
/// fails, warnings get what was changed on the way.
BuildStatus buildGraph(RawGraph &raw, const ImportOptions &options, Progress &progress,
                       std::unique_ptr<Graph> &out, std::string &error,
                       std::vector<std::string> &warnings);

} // namespace cvn::io

#endif
