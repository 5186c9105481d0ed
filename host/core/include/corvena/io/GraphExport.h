#ifndef CORVENA_IO_GRAPHEXPORT_H
#define CORVENA_IO_GRAPHEXPORT_H

#include <corvena/Graph.h>

#include <ostream>
#include <string>

namespace cvn {

/// Writes g as GraphML with Gephi's flat node keys (x, y, z when some node has a depth, size,
/// r, g, b, label) from the view properties, a (alpha) when some colour is not opaque, a node
/// key borderWidth when the graph has that view property, edge keys width, r, g, b, a and
/// label, plus the graph's other DoubleProperty and StringProperty values on nodes and
/// edges, so that importGraph reads back the same drawing and data. Each key has the
/// property's default, and an element's value is written where it is not that default.
/// Not written: border colours, node heights other than the width, edge bends. A property
/// named like a view field the reader takes (x, size, color, id, ...) is written as
/// "file_NAME". Text XML cannot hold (control characters, bytes that are no UTF-8) is
/// written as U+FFFD. Returns false and sets error when the file cannot be written.
bool exportGraphML(const Graph &g, const std::string &path, std::string *error = nullptr);
/// The same into out; false when out failed.
bool exportGraphML(const Graph &g, std::ostream &out);

} // namespace cvn

#endif
