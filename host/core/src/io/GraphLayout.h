#ifndef CORVENA_IO_GRAPHLAYOUT_H
#define CORVENA_IO_GRAPHLAYOUT_H

// Positions for a graph without coordinates: by communities (our multilevel layout), or by
// igraph's FR or DrL.

#include "Communities.h"
#include "ImportInternal.h"

#include <string>
#include <utility>
#include <vector>

namespace cvn::io {

enum class LayoutStatus { Ok, Cancelled, Failed };

/// Lays out n nodes joined by edges (indices below n) into out, reporting the "layout" stage;
/// error is set when it fails. The Auto layout places the communities apart: those given, else
/// those findCommunities finds (reporting its "communities" stage first).
LayoutStatus runLayout(unsigned n, const std::vector<std::pair<unsigned, unsigned>> &edges,
                       const ImportOptions &options, Progress &progress, std::vector<Coord> &out,
                       std::string &error, const Communities *communities = nullptr);

} // namespace cvn::io

#endif
