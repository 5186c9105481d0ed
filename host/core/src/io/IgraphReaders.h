#ifndef CORVENA_IO_IGRAPHREADERS_H
#define CORVENA_IO_IGRAPHREADERS_H

#include "ImportInternal.h"

#include <igraph.h>

namespace cvn::io {

/// A graph read by igraph, destroyed with this object.
class IgraphGraph {
public:
    enum class Kind { GraphML, Gml, Pajek };
    IgraphGraph() = default;
    ~IgraphGraph();
    IgraphGraph(const IgraphGraph &) = delete;
    IgraphGraph &operator=(const IgraphGraph &) = delete;

    bool read(const std::string &path, Kind kind, ReadError &err,
              std::vector<std::string> &warnings);
    /// Structure and flat attributes into raw; ids gets the vertices' "id" strings if any.
    void extract(RawGraph &raw, std::vector<std::string> &warnings,
                 std::vector<std::string> *ids) const;

private:
    igraph_t g_{};
    bool ok_ = false;
};

} // namespace cvn::io

#endif
