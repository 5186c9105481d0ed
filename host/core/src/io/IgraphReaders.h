#ifndef CORVENA_IO_IGRAPHREADERS_H
#define CORVENA_IO_IGRAPHREADERS_H

#include "IgraphSupport.h"
#include "ImportInternal.h"

namespace cvn::io {

/// A GML graph read by igraph, destroyed with this object.
class IgraphGraph {
public:
    bool read(const std::string &path, ReadError &err, std::vector<std::string> &warnings);
    /// Structure and flat attributes into raw; ids gets the vertices' "id" strings if any.
    /// False with err set when igraph cannot set up the vectors for the attributes.
    bool extract(RawGraph &raw, ReadError &err, std::vector<std::string> &warnings,
                 std::vector<std::string> *ids) const;

private:
    ig::Graph g_; // owns a graph once read() succeeded
};

} // namespace cvn::io

#endif
