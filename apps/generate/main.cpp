// corvena-generate: a clustered random graph (makeClusteredGraph) written in the format of the
// output file's extension.

#include <corvena/Property.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphExport.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Printed with fputs and not through a printf format, so the % in "92 % of the edges" stands for
// itself. The ranges, extensions and exit statuses given here are written out by hand from what
// parse and main do, and have to be changed together with them.
const char *const kUsage =
    "usage: corvena-generate --nodes N --edges M --clusters K [--seed S] [--no-coordinates]\n"
    "                        [--planted] -o FILE\n"
    "\n"
    "Writes a clustered random graph of exactly N nodes and M edges around K cluster centres\n"
    "(the same graph for the same arguments) in the format of FILE's extension.\n"
    "\n"
    "  --nodes N           the number of nodes, 1 to 4294967295\n"
    "  --edges M           the number of edges, 0 to 4294967295 (no self-loops)\n"
    "  --clusters K        the number of cluster centres, 1 to N\n"
    "  --seed S            the seed of the random numbers (default 1)\n"
    "  --no-coordinates    leave positions, sizes and colours out, so that a reader lays the\n"
    "                      graph out itself (an edge list then holds only the edges: isolated\n"
    "                      nodes are lost)\n"
    "  --planted           a planted partition instead: K blocks of N / K nodes (node i,\n"
    "                      named i, in block i / (N / K); the GraphML keeps it as \"block\"),\n"
    "                      92 % of the edges inside a block, the others anywhere; no\n"
    "                      coordinates\n"
    "  -o, --output FILE   the file to write\n"
    "  -h, --help          show this text\n"
    "  --version           show the program's version\n"
    "\n"
    "Formats:\n"
    "  .graphml                            GraphML (x, y, size, r, g, b, label keys)\n"
    "  .gml                                GML (graphics [ x y w h fill ])\n"
    "  .net .pajek .paj                    Pajek (*Vertices with coordinates, *Edges)\n"
    "  .edges .edgelist .el .txt .dat      edge list, space separated ([nodes] table first)\n"
    "  .csv / .tsv                         edge list, comma / tab separated\n"
    "\n"
    "Exit status:\n"
    "  0  the file was written\n"
    "  2  bad arguments\n"
    "  3  the file cannot be written\n";

// EdgeList covers the space, comma and tab separated files alike; Args::separator tells them
// apart. GraphML goes through cvn::exportGraphML, the other three through writeText.
enum class Format { GraphML, Gml, Pajek, EdgeList };

// Filled by parse, then read by main and writeText. format and separator have no option of their
// own: parse derives them from the extension of output once all arguments are read.
struct Args {
    cvn::ClusteredGraphParams params;
    bool coordinates = true;
    // When set, params.clusters is taken as the number of blocks, and parse has cleared
    // coordinates too.
    bool planted = false;
    std::string output;
    Format format = Format::GraphML;
    char separator = ' ';
};

// Returns the status for bad arguments, so that parse can report and leave in a single return
// statement.
int usageError(const std::string &message) {
    std::fprintf(stderr, "corvena-generate: %s\n%s", message.c_str(),
                 "Try 'corvena-generate --help'.\n");
    return 2;
}

// Takes digits and nothing else: from_chars skips no leading space, accepts no plus sign and, for
// an unsigned type, no minus; p != end refuses trailing text such as "12k". A number beyond 64
// bits sets ec, and a smaller one above max is refused here, so parse can cast the result to
// unsigned without losing bits.
std::optional<unsigned long long> parseCount(const char *s, unsigned long long max) {
    unsigned long long v = 0;
    const char *end = s + std::strlen(s);
    auto [p, ec] = std::from_chars(s, end, v);
    if (ec != std::errc() || p != end || *s == '\0' || v > max)
        return std::nullopt;
    return v;
}

// The lower-case text after the last dot of the file name: "out/Graph.CSV" gives "csv". A dot
// before the last slash belongs to a folder, so "run.v2/graph" gives an empty string, which parse
// refuses as an unknown format.
std::string extensionOf(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which a plain char holding a
    // non-ASCII byte can be; hence the cast to unsigned char.
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// 0 when parsed, else the exit status.
int parse(int argc, char **argv, Args &a) {
    // Kept apart from the values because 0 is a valid number of edges and cannot mean "not given".
    bool haveNodes = false, haveEdges = false, haveClusters = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Answered as soon as it is met, before the check for missing options. The -1 tells main
        // to stop with status 0, while 0 from this function means carry on.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        }
        if (arg == "--version") {
            std::printf("corvena-generate %s\n", CORVENA_VERSION);
            return -1;
        }
        // A planted partition is written without coordinates, so --planted implies
        // --no-coordinates. The || keeps planted set when --no-coordinates comes after it.
        if (arg == "--no-coordinates" || arg == "--planted") {
            a.coordinates = false;
            a.planted = a.planted || arg == "--planted";
            continue;
        }
        // Tested before looking for a value, so that a mistyped last argument is called unknown
        // and not short of a value. A joined form such as --nodes=5 matches no name here and is
        // unknown as well.
        const bool takesValue = arg == "--nodes" || arg == "--edges" || arg == "--clusters" ||
                                arg == "--seed" || arg == "-o" || arg == "--output";
        if (!takesValue)
            return usageError("unknown argument '" + arg + "'");
        if (i + 1 >= argc)
            return usageError(arg + " needs a value");
        // The next argument is taken whatever it looks like: in "-o --seed", the output file is
        // named "--seed". The ++i keeps the loop from reading the value again as an option.
        const char *value = argv[++i];
        if (arg == "-o" || arg == "--output") {
            a.output = value;
            continue;
        }
        // Node and edge ids are 32-bit; the clusters must fit the nodes.
        const unsigned long long max = arg == "--seed" ? ~0ull : 0xffffffffull;
        const auto v = parseCount(value, max);
        if (!v)
            return usageError(arg + " takes a whole number from 0 to " + std::to_string(max) +
                              ", not '" + value + "'");
        if (arg == "--nodes") {
            a.params.nodes = unsigned(*v);
            haveNodes = true;
        } else if (arg == "--edges") {
            a.params.edges = unsigned(*v);
            haveEdges = true;
        } else if (arg == "--clusters") {
            a.params.clusters = unsigned(*v);
            haveClusters = true;
        } else {
            a.params.seed = *v;
        }
    }
    // The seed is left out of this check, as it has a default. An empty name given to -o counts as
    // no output.
    if (!haveNodes || !haveEdges || !haveClusters || a.output.empty())
        return usageError("--nodes, --edges, --clusters and -o are all needed");
    // Checked before the clusters, whose upper limit is the number of nodes: with 0 nodes no
    // number of clusters would fit. These checks wait until the loop is over because the options
    // may come in any order.
    if (a.params.nodes == 0)
        return usageError("--nodes must be at least 1");
    if (a.params.clusters == 0 || a.params.clusters > a.params.nodes)
        return usageError("--clusters must be from 1 to the number of nodes");
    if (a.params.nodes == 1 && a.params.edges > 0)
        return usageError("a single node cannot have edges (no self-loops)");
    const std::string ext = extensionOf(a.output);
    if (ext == "graphml")
        a.format = Format::GraphML;
    else if (ext == "gml")
        a.format = Format::Gml;
    else if (ext == "net" || ext == "pajek" || ext == "paj")
        a.format = Format::Pajek;
    else if (ext == "edges" || ext == "edgelist" || ext == "el" || ext == "txt" || ext == "dat")
        a.format = Format::EdgeList;
    else if (ext == "csv" || ext == "tsv") {
        a.format = Format::EdgeList;
        // The space separated extensions keep the default separator of Args.
        a.separator = ext == "csv" ? ',' : '\t';
    } else
        return usageError("cannot tell the format from '" + a.output +
                          "' (use .graphml, .gml, .net, .edges, .csv or .tsv)");
    return 0;
}

// The shortest decimal text that reads back as the same double, with a point whatever the locale:
// 0.1 gives "0.1". Such text takes at most 24 characters, so it fits the buffer; should to_chars
// fail all the same, the result is empty.
std::string num(double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? p : buf);
}

// For example red 255, green 128, blue 0 gives "#ff8000". The buffer holds the # sign, six digits
// and the closing zero, which is enough for components up to 255.
std::string hex(const cvn::Color &c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.getR(), c.getG(), c.getB());
    return buf;
}

// The text formats: GML, Pajek and edge lists.
bool writeText(const cvn::Graph &g, const Args &a, std::string &error) {
    // Opening empties a file that is already there. Binary mode keeps each '\n' a single byte on
    // every platform.
    std::ofstream out(a.output, std::ios::binary);
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    const auto *layout = g.findProperty<cvn::LayoutProperty>(cvn::viewprop::Layout);
    const auto *size = g.findProperty<cvn::SizeProperty>(cvn::viewprop::Size);
    const auto *color = g.findProperty<cvn::ColorProperty>(cvn::viewprop::Color);
    // All three properties are needed, as the formats mix position, size and colour in one record.
    // If one is absent, the graph is written as with --no-coordinates.
    const bool coords = a.coordinates && layout && size && color;
    const auto &nodes = g.nodes();
    // Node numbers in the file: 1-based in Pajek and GML, names 0.. in edge lists.
    std::vector<unsigned> number(g.nodeIdBound(), 0);
    // Edges give their ends as nodes with ids, which need not match the position in nodes. With
    // ids 4 and 7, number[4] is 0 and number[7] is 1, and edges below are written with these
    // positions.
    for (unsigned i = 0; i < nodes.size(); ++i)
        number[nodes[i].id] = i;
    const char sep = a.separator;
    switch (a.format) {
    case Format::Gml:
        out << "graph [\n  directed 0\n";
        for (unsigned i = 0; i < nodes.size(); ++i) {
            // The same i + 1 as the edges' number[...] + 1; the two must stay in step or edges
            // would name other nodes.
            out << "  node [ id " << i + 1;
            if (coords) {
                const cvn::Coord c = layout->getNodeValue(nodes[i]);
                const cvn::Size s = size->getNodeValue(nodes[i]);
                out << " graphics [ x " << num(c.getX()) << " y " << num(c.getY()) << " w "
                    << num(s.getW()) << " h " << num(s.getH()) << " fill \""
                    << hex(color->getNodeValue(nodes[i])) << "\" ]";
            }
            out << " ]\n";
        }
        for (cvn::edge e : g.edges()) {
            const auto [s, t] = g.ends(e);
            out << "  edge [ source " << number[s.id] + 1 << " target " << number[t.id] + 1
                << " ]\n";
        }
        out << "]\n";
        break;
    case Format::Pajek:
        out << "*Vertices " << nodes.size() << "\n";
        for (unsigned i = 0; i < nodes.size(); ++i) {
            // The first node is written as 1 "0": the vertex number counts from 1, while the label
            // keeps the number from 0 that edge lists use.
            out << i + 1 << " \"" << i << "\"";
            if (coords) {
                const cvn::Coord c = layout->getNodeValue(nodes[i]);
                out << ' ' << num(c.getX()) << ' ' << num(c.getY()) << " 0 ic "
                    << hex(color->getNodeValue(nodes[i]));
            }
            out << '\n';
        }
        out << "*Edges\n";
        for (cvn::edge e : g.edges()) {
            const auto [s, t] = g.ends(e);
            out << number[s.id] + 1 << ' ' << number[t.id] + 1 << '\n';
        }
        break;
    case Format::EdgeList:
        // The section headings appear only when there is a node table. Without it the file is
        // plain pairs of numbers, one edge a line.
        if (coords) {
            out << "[nodes]\n";
            for (unsigned i = 0; i < nodes.size(); ++i) {
                const cvn::Coord c = layout->getNodeValue(nodes[i]);
                // One size column, which takes the width; the height is not written.
                out << i << sep << num(c.getX()) << sep << num(c.getY()) << sep
                    << num(size->getNodeValue(nodes[i]).getW()) << sep
                    << hex(color->getNodeValue(nodes[i])) << '\n';
            }
            out << "[edges]\n";
        }
        for (cvn::edge e : g.edges()) {
            const auto [s, t] = g.ends(e);
            out << number[s.id] << sep << number[t.id] << '\n';
        }
        break;
    case Format::GraphML:
        // main sends this format to exportGraphML; the case is here to make the switch complete.
        break;
    }
    // Pushes the buffered text out now, so that a write error such as a full disk shows in the
    // test below and not unnoticed in the destructor.
    out.flush();
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    Args a;
    if (const int rc = parse(argc, argv, a); rc != 0)
        return rc < 0 ? 0 : rc;
    std::unique_ptr<cvn::Graph> g;
    if (a.planted) {
        cvn::PlantedPartitionParams p;
        p.blocks = a.params.clusters;
        // Whole division: 10 nodes in 3 clusters asks for 3 blocks of 3 nodes, so 9 in all.
        p.nodesPerBlock = a.params.nodes / a.params.clusters;
        p.edges = a.params.edges;
        p.seed = a.params.seed;
        g = cvn::makePlantedPartition(p);
    } else {
        g = cvn::makeClusteredGraph(a.params);
    }
    std::string error;
    bool ok;
    if (a.format == Format::GraphML) {
        // exportGraphML is not told about a.coordinates, so the properties are taken off the graph
        // before it is written. writeText gets the arguments and leaves them out by itself.
        if (!a.coordinates)
            for (const char *p : {cvn::viewprop::Layout, cvn::viewprop::Size, cvn::viewprop::Color,
                                  cvn::viewprop::BorderColor})
                g->delProperty(p);
        ok = cvn::exportGraphML(*g, a.output, &error);
    } else {
        ok = writeText(*g, a, error);
    }
    if (!ok) {
        std::fprintf(stderr, "corvena-generate: cannot write '%s': %s\n", a.output.c_str(),
                     error.c_str());
        return 3;
    }
    // Nodes and edges are counted on the graph and not copied from the arguments, so the line
    // shows what a planted partition with a remainder really holds.
    std::printf("%s: %u nodes, %u edges, %u clusters\n", a.output.c_str(), g->numberOfNodes(),
                g->numberOfEdges(), a.params.clusters);
    return 0;
}
