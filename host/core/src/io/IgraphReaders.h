#ifndef CORVENA_IO_IGRAPHREADERS_H
#define CORVENA_IO_IGRAPHREADERS_H

#include "IgraphSupport.h"
#include "ImportInternal.h"

#include <cstdio>

namespace cvn::io {

/// A GML graph read by igraph, destroyed with this object.
class IgraphGraph {
public:
    /// Reads f, which stays open.
    bool read(std::FILE *f, ReadError &err, std::vector<std::string> &warnings);
    /// Structure and flat attributes into raw (not yet lifted into the view fields: see
    /// liftViewAttributes); ids gets the vertices' "id" strings if any.
    /// False with err set when igraph cannot set up the vectors for the attributes.
    bool extract(RawGraph &raw, ReadError &err, std::vector<std::string> &warnings,
                 std::vector<std::string> *ids) const;

private:
    ig::Graph g_; // owns a graph once read() succeeded
};

} // namespace cvn::io

#endif
