#ifndef CORVENA_IO_GRAPHEXPORT_H
#define CORVENA_IO_GRAPHEXPORT_H

#include <corvena/Graph.h>

#include <string>

namespace cvn {

/// Writes g as GraphML with Gephi's flat node keys (x, y, size, r, g, b, label) from the view
/// properties and a node key borderWidth when the graph has that view property, plus the
/// graph's other DoubleProperty and StringProperty values, so that importGraph
/// reads back the same drawing. Returns false and sets error when the file cannot be written.
bool exportGraphML(const Graph &g, const std::string &path, std::string *error = nullptr);

} // namespace cvn

#endif
