#ifndef CORVENA_IO_GRAPHIMPORT_H
#define CORVENA_IO_GRAPHIMPORT_H

#include <corvena/Graph.h>
#include <corvena/Property.h>
#include <corvena/io/ViewDefaults.h> // the defaults importGraph applies

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cvn {

/// How a graph without coordinates is laid out, and how the caller follows the import.
struct ImportOptions {
    enum class Layout {
        Auto,                ///< Fruchterman-Reingold, its grid variant above 1000 nodes
        FruchtermanReingold, ///< Fruchterman-Reingold, always the grid variant
        DrL                  ///< DrL: slower on small graphs, separates clusters better
    };
    Layout layout = Layout::Auto;
    /// Called with the done fraction in [0, 1] of the current stage and its name ("reading",
    /// "layout", "building"). Returning false cancels the import. May be empty.
    std::function<bool(double fraction, const std::string &stage)> progress;
    /// Seed of the layout's random start, so that a file always gets the same picture.
    unsigned layoutSeed = 1;
};

struct ImportResult {
    std::unique_ptr<Graph> graph; ///< null unless ok()
    std::string error;            ///< names the file, and the line where known
    std::vector<std::string> warnings;
    bool cancelled = false;
    bool ok() const { return graph != nullptr && error.empty() && !cancelled; }
};

/// Reads a graph file. The format is chosen by extension, else by sniffing the content:
///   .graphml (Gephi's flat x/y/size/r/g/b keys, yEd's node geometry, fill, border, label and
///   edge paths), .gexf (viz:position, viz:size, viz:color, viz:thickness), .gml (flat
///   attributes and graphics [x y w h fill outline width Line [point [x y]]]), .net / .pajek
///   (coordinates when present), and edge lists (.edges .edgelist .el .csv .tsv .txt .dat).
///
/// Edge lists: one edge per line, "SOURCE TARGET [WEIGHT]", fields separated by spaces, tabs,
/// commas or semicolons; double quotes around a field are dropped. Blank lines and lines
/// starting with '#' or '%' are skipped. An optional node table comes first: a line "[nodes]"
/// followed by "NAME X Y [SIZE [COLOR]]" lines (COLOR as #RRGGBB or #RRGGBBAA), then a line
/// "[edges]" before the edges. The first line of a section is a header, and skipped, when its
/// first field is one of source, from, src, id, name, node (any case). Nodes come in table
/// order, then in order of first mention. Fields after the weight are ignored (a warning).
///
/// The graph gets the properties named in viewprop: "layout" (positions; edge bends where
/// the file has them), "color", "size", "borderColor", "label", plus every other numeric
/// attribute as a DoubleProperty (booleans as 0/1, missing values 0) and every text attribute
/// as a StringProperty under its own name; an attribute whose name is taken by a view
/// property or by a property of another type is stored as "file_NAME" (a warning).
/// Coordinates are taken as written (no axis is flipped). An undirected Pajek edge runs from
/// its lower-numbered end (igraph does not keep the order written).
/// Defaults where the file has none:
/// node colour defaultNodeColor, edge colour defaultEdgeColor, border defaultBorderColor,
/// node size defaultNodeSize(), edge width a tenth of the median node size.
///
/// A file without any finite node coordinate is laid out (options.layout). Nodes whose
/// coordinates are missing or not finite while others have them are placed at the centre of
/// robustBounds() of the others (one warning). A missing, empty, unreadable, binary, non-regular or
/// malformed file, an edge naming an unknown node (GraphML, GEXF), a Pajek file announcing more
/// than 2^24 vertices or a graph without nodes gives an error and no graph. Thread-safe: imports
/// are serialised (igraph keeps global state).
ImportResult importGraph(const std::string &path, const ImportOptions &options = {});

/// Gives every node of g a position (FR or DrL as in options), replacing "layout". Returns
/// false when cancelled through options.progress or when the layout fails (error set).
bool layoutGraph(Graph &g, const ImportOptions &options, std::string *error = nullptr);

struct Bounds {
    Coord min, max;
    bool valid = false; ///< false when no node has a finite position
    Coord center() const { return (min + max) * 0.5f; }
};

/// Bounds of the node positions without the outliers: per axis the 1st to the 99th
/// percentile, widened by 5 % of that range on each side so that the outer nodes of an even
/// drawing stay inside; with fewer than 100 nodes the plain extent. Non-finite coordinates
/// are ignored.
Bounds robustBounds(const Graph &g, const LayoutProperty &layout);

/// The version of the graph library the readers are built on, for an About box.
std::string graphLibraryVersion();

} // namespace cvn

#endif
