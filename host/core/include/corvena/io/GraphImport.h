#ifndef CORVENA_IO_GRAPHIMPORT_H
#define CORVENA_IO_GRAPHIMPORT_H

#include <corvena/Graph.h>
#include <corvena/Property.h>
#include <corvena/io/ViewDefaults.h> // the defaults importGraph applies

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cvn {

/// What stat() or open() said about a graph file's path (an errno value), in the words of
/// someone who typed the path: "cannot open the file: the path runs in a loop of symbolic
/// links", "... permission denied (for the file or a folder on its path)" and the like.
std::string openFileError(int code);

/// Half of the machine's physical memory, or half of the address space the process may
/// have (ulimit -v) when that is less (0 when neither can be found out).
std::uint64_t defaultImportMemoryBudget();

/// The memory a graph of this size needs at its peak, in bytes: the graph with its view
/// properties, the layout's working memory when the file has no coordinates, and the arrays
/// the views draw it from (with the GL driver's copies), so that a graph that is read can
/// be drawn too.
std::uint64_t importMemoryEstimate(std::uint64_t nodes, std::uint64_t edges, bool layout);

/// How a graph without coordinates is laid out, and how the caller follows the import.
struct ImportOptions {
    enum class Layout {
        Auto, ///< by communities: a multilevel layout of our own on all cores (layoutGraph)
        FruchtermanReingold, ///< igraph's Fruchterman-Reingold, always the grid variant
        DrL                  ///< igraph's DrL: slower on small graphs
    };
    Layout layout = Layout::Auto;
    /// Called with the done fraction in [0, 1] of the current stage and its name ("reading",
    /// "communities", "layout", "building"). Returning false cancels the import. May be empty.
    std::function<bool(double fraction, const std::string &stage)> progress;
    /// Seed of the layout's random start, so that a file always gets the same picture.
    unsigned layoutSeed = 1;
    /// Bytes the import may use. A file whose graph would need more (estimated from its node
    /// and edge counts before the graph is built; see importMemoryEstimate) is refused with an
    /// error saying how much it would need. 0: no limit.
    std::uint64_t memoryBudget = defaultImportMemoryBudget();
    /// In a file of several networks (a Pajek project), the one to read, from 1; 0: the
    /// first. A number past the file's networks is an error.
    unsigned network = 0;
};

struct ImportResult {
    std::unique_ptr<Graph> graph; ///< null unless ok()
    std::string error;            ///< names the file, and the line where known
    /// Each starts with the file; the line follows if known. Of the messages of one kind (the
    /// same words, other names, values or numbers) the first three different ones are given,
    /// the last ending "(... and N more like it)". Names and values are cut at 40 characters.
    std::vector<std::string> warnings;
    bool cancelled = false;
    /// A file of several networks: their names (empty for an unnamed one) in file order, and
    /// the number of the one read, from 1. Empty and 0 for other files.
    std::vector<std::string> networks;
    unsigned network = 0;
    bool ok() const { return graph != nullptr && error.empty() && !cancelled; }
};

/// Reads a graph file: GraphML (Gephi's flat x/y/size/r/g/b keys, a beside r, g and b as the
/// alpha, yEd's node geometry, fill, border, label and edge paths, yFiles for HTML's node
/// geometry), GEXF (viz:position,
/// viz:size, viz:color, viz:thickness), GML (flat attributes and graphics [x y w h fill
/// outline width Line [point [x y]]]), Pajek (below), tables of edges (CSV, below) and edge
/// lists (below). The content decides: a file that starts as GraphML or GEXF (XML with that
/// root), Pajek (a line "*Vertices" or "*Network") or GML ("graph [") is read as that whatever
/// its name, with one warning when its extension (.graphml, .gexf, .gml, .net / .pajek /
/// .paj, .csv / .tsv, .edges / .edgelist / .el) names another format; other XML is refused.
/// Other text is read as its extension says (.graphml, .gexf, .gml, .net: that format's
/// reader, which names what is wrong), else (.csv, .tsv, .edges, .edgelist, .el, .txt, .dat,
/// none) as a table when one delimiter splits its first rows alike and it has neither an edge
/// list's sections nor comment lines among its rows, else as an edge list. Files in UTF-16
/// or UTF-32 (with a byte order mark, or XML starting "<?" without one) are read as such when
/// GraphML, GEXF or tables; other formats in them are refused with a message saying so.
///
/// Pajek: "*Vertices N" (two-mode: "*Vertices N M", the first M vertices get "type" 0, the
/// others 1), then "*Arcs" / "*Edges" lines "S T [WEIGHT] [KEY VALUE...]", "*Arcslist" /
/// "*Edgeslist" lines "S T1 T2 ...", or "*Matrix" rows (M rows of N-M columns when two-mode;
/// a non-zero entry is an edge of that weight). Vertex lines "ID [LABEL] [X Y [Z]] [KEY VALUE
/// ...]": ic (fill) and bc (border) take Pajek's colour names or #RRGGBB; shape words are kept
/// as "shape"; every other pair becomes an attribute. Edge keys: c (colour), w (width, a
/// multiple of the default), l (label). Text before the first '*' line, lines starting with
/// '%' and blank lines are skipped; other sections (*Description, *Partition, *Vector...)
/// are skipped with one warning each. Pajek's frame has y growing downwards: y is negated,
/// so that a drawing (a map) is not upside down. Vertices of a two-mode network without a
/// colour of their own are drawn in defaultNodeColor (first mode) and secondModeNodeColor.
/// A project of several networks ("*Network NAME" before each) is read one network at a
/// time: options.network (the first by default), with one warning naming the networks and
/// the one read, and their names in ImportResult::networks.
///
/// Tables of edges (CSV, TSV): one delimiter for the file, the one of comma, semicolon and
/// tab that splits the first rows alike (or named by a first line "sep=;"); fields quoted
/// as RFC 4180 has it ("a, b", "say ""hi""", line breaks inside quotes), blanks around
/// unquoted fields dropped; LF, CRLF or CR line ends; a UTF-8 byte order mark; lines starting
/// with '#' or '%' before the first row skipped; blank rows and rows of empty cells skipped.
/// The first row is a header when it names a source and a target column (any case, blanks,
/// '_', '-' and '.' ignored: source, src, from, sourcenode, sourceid, fromnode, fromid, node1,
/// vertex1, id1, v1, n1; target, tgt, dst, dest, destination, to, targetnode, targetid,
/// tonode, toid, node2, vertex2, id2, v2, n2), when it is words above a column of numbers, or
/// when its first field is id, name or node; the source and the target are then the named
/// columns, else the first two. A column named weight is the edge weight ("weight", numbers
/// only: another value is an error naming the line and the column); type, label, color and
/// width keep those lower-case names (label: the edge label, color: #RRGGBB edge colours,
/// width: edge widths); every other column is an edge property under its header name (an
/// empty one "column N", a repeated one "NAME (2)"), numeric where every value is a number,
/// else text as written. With ';' as the delimiter "2,5" is the number 2.5. Without a header
/// the columns are source, target, weight (when all numbers, else "column 3") and "column
/// N". Fields past the header's columns are ignored (one warning). A header of node columns
/// (an id beside label, x, y, size, color, ...) without source and target is refused: the
/// table holds nodes, not edges. A row without a source or target, an empty node name, a
/// quote never closed, or a row longer than 64 MB is an error naming the line.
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
/// the file has them), "color", "size", "borderColor", "label", "borderWidth" when a GraphML or
/// GML file has a numeric node attribute of that name (as exportGraphML writes it; values
/// missing, negative or not finite 0), plus every other numeric
/// attribute as a DoubleProperty (booleans as 0/1, missing values 0) and every text attribute
/// as a StringProperty under its own name; an attribute whose name is taken by a view
/// property or by a property of another type is stored as "file_NAME" (a warning).
/// Coordinates are taken as written, except Pajek's (y negated, above) and yEd's Geometry and
/// yFiles for HTML's RectD (the node's top-left corner, y pointing down): their centres are
/// taken with y negated, as are yEd's edge points, so that a diagram looks as it does in yEd.
/// GraphML, GEXF, GML and edge lists keep their y, which grows upwards. A file with yFiles
/// keys whose node geometry is not understood is laid out (a warning). Edges keep the written
/// order of their ends.
/// Defaults where the file has none:
/// node colour by community (below), edge colour defaultEdgeColor, border defaultBorderColor,
/// node size spacedNodeSize(), edge width a tenth of the median node size.
/// A file without node colours, or laid out (Auto), gets communities by modularity (Louvain's
/// levels, igraph's Leiden on the top level; seeded by layoutSeed): the numeric node property
/// "community" (0 the largest; not when the file has an attribute of that name). Without node
/// colours in the file, each node takes its community's colour (the largest communities a
/// qualitative palette's, past it the palette colour least found beside them, those of less
/// than 1/200 of the nodes grey) and so do the edges inside a community when the file has no
/// edge colours.
///
/// A file without any finite node coordinate, whose coordinates are all one point (a
/// warning), or with more than half of its nodes, three or more, at one point (placeholders
/// for no position, as Pajek writes (0, 0): a warning counting them) is laid out
/// (options.layout). Nodes whose
/// coordinates are missing or not finite while others have them are placed at the centre of
/// robustBounds() of the others (one warning). Coordinates past 1e18, which single-precision
/// drawing cannot show, are centred on the origin and scaled by a power of ten to an extent of
/// at most 10^4, sizes and bends with them (one warning). In a numeric attribute "inf" is kept
/// and "nan" left out, the element keeping the default (one warning for the attribute). A
/// missing, empty, unreadable, binary, non-regular or
/// malformed file, an edge naming an unknown node (GraphML, GEXF, Pajek), a Pajek file announcing
/// more than 2^24 vertices, a graph without nodes, a graph needing more than
/// options.memoryBudget or running out of memory gives an error and no graph. So do, as no
/// real graph file has them, a GraphML or GEXF file declaring XML entities or holding a tag or a
/// kept text (a <data> or <default> value) longer than 64 MB or a name longer than 4 KiB (in
/// GML: a key or unquoted value), a file in another encoding than UTF-8 with more than 1,000
/// attributes on an element (Qt's reader is slow at them), and an edge list with a NUL byte;
/// other text (whitespace between elements, comments) is skipped however long. Files are read
/// in pieces: memory follows the graph, not the file, and attributes cost the values given.
/// GraphML keys: for node, edge or all; attr.type boolean (true/false/1/0), int, long, float,
/// double or string; a key without a known type, an undeclared key, a value that is no number,
/// a repeated node id (one node), hyperedges and graphs after the first are skipped with a
/// warning. Thread-safe: imports are serialised (igraph keeps global state).
ImportResult importGraph(const std::string &path, const ImportOptions &options = {});

/// Gives every node of g a position, replacing "layout": each connected component is laid out
/// on its own (in components of 10,000 nodes or more the leaves are placed around their
/// neighbour, the rest laid out), scaled to a median nearest-neighbour distance of 1, and the
/// components are packed largest first into a strip about 1.6 times as wide as high (y up), the
/// isolated nodes last in a square grid of spacing 1. Auto: the communities of a component of
/// 100 nodes or more apart, each laid out by a multilevel spring-electrical layout (matching,
/// a Barnes-Hut tree) on its own, side by side on the cores, placed as disks by a layout of the
/// graph of communities; deterministic for layoutSeed. FR or DrL: igraph's, on one thread (DrL
/// only for 10 nodes or more). importGraph lays out files without coordinates the same way. Returns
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
