// The Pajek reader: files as Pajek, network libraries and other tools write them, and the
// errors for broken ones (the line, the offending word, plain words).
#include <corvena/Property.h>
#include <corvena/io/GraphImport.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace cvn;

namespace {

// GoogleTest builds a new fixture for each test, so a test starts with an empty directory, and
// QTemporaryDir removes it with its files when the fixture goes.
class PajekFiles : public ::testing::Test {
protected:
    // Goes through a real file because importGraph takes a path. The default name also has to
    // appear in the error messages of the refused files; SniffedWithoutExtension passes a name
    // without an extension instead. A second call with the same name overwrites the first file.
    ImportResult import(const std::string &text, const char *name = "g.net") {
        const std::string path = dir_.path().toStdString() + "/" + name;
        // Binary mode keeps the \r\n of a case as written on every platform. The stream is a
        // temporary, so it is flushed and closed at the end of this statement, before importGraph
        // opens the file.
        std::ofstream(path, std::ios::binary) << text;
        return importGraph(path);
    }
    QTemporaryDir dir_;
};

// Pajek numbers vertices from 1 and this index starts at 0, so vertex k of a file is nth(g, k -
// 1).
node nth(const Graph &g, unsigned i) {
    return g.nodes().at(i);
}
// The checks count on edges in the order of the file, across sections and, in a matrix, row by
// row.
edge nthEdge(const Graph &g, unsigned i) {
    return g.edges().at(i);
}
bool hasWarning(const ImportResult &r, const std::string &part) {
    for (const std::string &w : r.warnings)
        if (w.find(part) != std::string::npos)
            return true;
    return false;
}

// One file that must open. Its check runs after the node and edge counts are compared and tests
// what counts cannot show: directions, weights, colours, warnings.
struct Accepted {
    const char *what;
    const char *text;
    unsigned nodes, edges;
    std::function<void(const ImportResult &)> check;
};

TEST_F(PajekFiles, FilesInCirculationOpen) {
    const Accepted cases[] = {
        {"extra fields after the coordinates, Pajek's keywords",
         "*Vertices 3\n"
         "1 \"a\" 0.1 0.2 0.5 old_id 7 ic Red bc Black\n"
         "2 \"b c\" 0.3 0.4 0.5 old_id 8 x_fact 2 shape box ic NoSuchColour\n"
         "3 solo 0.5 0.6\n"
         "*Edges\n1 2 2.5 c Blue w 3 l \"road\"\n2 3\n",
         3, 2,
         [](const ImportResult &r) {
             const Graph &g = *r.graph;
             auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
             // The y coordinate changes its sign: 0.4 in the file becomes -0.4, while x and z are
             // kept.
             EXPECT_EQ(layout->getNodeValue(nth(g, 1)), Coord(0.3f, -0.4f, 0.5f));
             auto *color = g.findProperty<ColorProperty>(viewprop::Color);
             EXPECT_EQ(color->getNodeValue(nth(g, 0)), Color(255, 0, 0));
             // An unknown colour name leaves the default colour and costs a warning, not the whole
             // file.
             EXPECT_EQ(color->getNodeValue(nth(g, 1)), defaultNodeColor);
             EXPECT_EQ(
                 g.findProperty<ColorProperty>(viewprop::BorderColor)->getNodeValue(nth(g, 0)),
                 Color(0, 0, 0));
             EXPECT_EQ(color->getEdgeValue(nthEdge(g, 0)), Color(0, 0, 255));
             EXPECT_EQ(color->getEdgeValue(nthEdge(g, 1)), defaultEdgeColor);
             auto *size = g.findProperty<SizeProperty>(viewprop::Size);
             // w multiplies the default width.
             EXPECT_FLOAT_EQ(size->getEdgeValue(nthEdge(g, 0)).getW(),
                             3 * size->getEdgeValue(nthEdge(g, 1)).getW());
             auto *label = g.findProperty<StringProperty>(viewprop::Label);
             // Quotes let a label keep its space; a single word such as solo needs none.
             EXPECT_EQ(label->getNodeValue(nth(g, 1)), "b c");
             EXPECT_EQ(label->getNodeValue(nth(g, 2)), "solo");
             EXPECT_EQ(label->getEdgeValue(nthEdge(g, 0)), "road");
             // Fields such as old_id become properties of the same name: a number makes a
             // DoubleProperty, the word box a StringProperty.
             EXPECT_DOUBLE_EQ(g.findProperty<DoubleProperty>("old_id")->getNodeValue(nth(g, 1)), 8);
             EXPECT_DOUBLE_EQ(g.findProperty<DoubleProperty>("x_fact")->getNodeValue(nth(g, 1)), 2);
             EXPECT_EQ(g.findProperty<StringProperty>("shape")->getNodeValue(nth(g, 1)), "box");
             auto *weight = g.findProperty<DoubleProperty>("weight");
             EXPECT_DOUBLE_EQ(weight->getEdgeValue(nthEdge(g, 0)), 2.5);
             // The third number of an edge line is its weight, apart from the width that w sets; a
             // line without one gets 1.
             EXPECT_DOUBLE_EQ(weight->getEdgeValue(nthEdge(g, 1)), 1.0);
             EXPECT_TRUE(hasWarning(r, "line 3: unknown colour 'NoSuchColour'"));
         }},
        {"text, comments and CRLF blank lines before and between sections",
         "Made by some tool\r\n% a comment\r\n\r\n*Network \"my net\"\r\n*Description\r\n"
         "about this network\r\n*Vertices 4\r\n\r\n1 \"a\"\r\n  \r\n*Arcs :1 \"knows\"\r\n"
         "1 2\r\n% skip me\r\n2 1\r\n*Edges\r\n3 4\r\n",
         4, 3,
         [](const ImportResult &r) {
             // The arcs are 1 2 and 2 1 with a comment between them, so the second one starts at
             // vertex 2.
             EXPECT_EQ(r.graph->source(nthEdge(*r.graph, 1)), nth(*r.graph, 1));
             EXPECT_TRUE(hasWarning(r, "line 1: text before the first '*' line"));
             EXPECT_TRUE(hasWarning(r, "line 5: section '*Description' skipped"));
             EXPECT_FALSE(hasWarning(r, "Network"));
         }},
        {"partitions and vectors with their own vertex counts are skipped",
         "*Vertices 2\n*Edges\n1 2\n*Partition part\n*Vertices 2\n1\n2\n*Vector v\n"
         "*Vertices 2\n0.5\n0.7\n",
         2, 1,
         [](const ImportResult &r) {
             // The *Vertices line under *Partition belongs to the skipped section, so it neither
             // counts as a second vertex section nor changes the network's 2 vertices.
             EXPECT_TRUE(hasWarning(r, "line 4: section '*Partition' skipped"));
             EXPECT_TRUE(hasWarning(r, "line 8: section '*Vector' skipped"));
         }},
        {"arcs and edges lists", "*Vertices 4\n*Arcslist\n1 2 3 4\n*Edgeslist\n2 3\n", 4, 4,
         [](const ImportResult &r) {
             // The first number of a list line is the source of the rest: 1 2 3 4 gives 1-2, 1-3
             // and 1-4, so the edge at index 2 ends at vertex 4.
             EXPECT_EQ(r.graph->target(nthEdge(*r.graph, 2)), nth(*r.graph, 3));
             EXPECT_EQ(r.graph->source(nthEdge(*r.graph, 3)), nth(*r.graph, 1));
         }},
        {"a one-mode matrix with weights", "*Vertices 3\n*Matrix\n0 2 0\n0 0 1\n1 0 0\n", 3, 3,
         [](const ImportResult &r) {
             const Graph &g = *r.graph;
             // Row 1 is 0 2 0, whose second column gives an edge from vertex 1 to vertex 2 with
             // weight 2. Zeros make no edge, which leaves three edges for nine entries.
             EXPECT_EQ(g.source(nthEdge(g, 0)), nth(g, 0));
             EXPECT_EQ(g.target(nthEdge(g, 0)), nth(g, 1));
             EXPECT_DOUBLE_EQ(g.findProperty<DoubleProperty>("weight")->getEdgeValue(nthEdge(g, 0)),
                              2);
         }},
        {"a two-mode network and its rectangular matrix",
         "*Vertices 5 2\n1 \"p\"\n3 \"x\"\n*Matrix\n1 0 1\n0 1 0\n", 5, 3,
         [](const ImportResult &r) {
             // The header 5 2 puts 2 vertices in the first mode and 3 in the second, so the matrix
             // has 2 rows and 3 columns, and column c is vertex 2 + c. Row 1 0 1 gives 1-3 and
             // 1-5; row 0 1 0 gives 2-4.
             const Graph &g = *r.graph;
             EXPECT_EQ(g.target(nthEdge(g, 1)), nth(g, 4));
             EXPECT_EQ(g.source(nthEdge(g, 2)), nth(g, 1));
             EXPECT_EQ(g.target(nthEdge(g, 2)), nth(g, 3));
             auto *type = g.findProperty<DoubleProperty>("type");
             // ASSERT returns from this lambda alone, before the null pointer is used; the loop
             // over the cases goes on.
             ASSERT_NE(type, nullptr);
             EXPECT_DOUBLE_EQ(type->getNodeValue(nth(g, 1)), 0);
             EXPECT_DOUBLE_EQ(type->getNodeValue(nth(g, 2)), 1);
         }},
        {"the first of several networks, which the warning names",
         "*Network one\n*Vertices 2\n*Edges\n1 2\n*Network two\n*Vertices 9\n", 2, 1,
         [](const ImportResult &r) {
             EXPECT_TRUE(hasWarning(r, "the file holds 2 networks (1 'one', 2 'two'); network 1 "
                                       "'one' is read"));
             EXPECT_EQ(r.networks, (std::vector<std::string>{"one", "two"}));
             EXPECT_EQ(r.network, 1u);
         }},
        // Used to come out upside down: Pajek's (0, 0) is the top left corner.
        {"y grows downwards in Pajek's frame",
         "*Vertices 2\n1 \"top\" 0.5 0.1\n2 \"bottom\" 0.5 0.9\n", 2, 0,
         [](const ImportResult &r) {
             auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
             // The top vertex keeps the larger y, -0.1 against -0.9. Without a third coordinate z
             // is 0.
             EXPECT_EQ(layout->getNodeValue(nth(*r.graph, 0)), Coord(0.5f, -0.1f, 0));
             EXPECT_EQ(layout->getNodeValue(nth(*r.graph, 1)), Coord(0.5f, -0.9f, 0));
         }},
        // Used to draw both sides alike.
        {"the two sides of a two-mode network in two colours",
         "*Vertices 4 2\n1 \"p\"\n2 \"q\" ic Red\n3 \"x\"\n*Edges\n1 3\n2 4\n", 4, 2,
         [](const ImportResult &r) {
             auto *color = r.graph->findProperty<ColorProperty>(viewprop::Color);
             EXPECT_EQ(color->getNodeValue(nth(*r.graph, 0)), defaultNodeColor);
             // A colour given in the file goes before the colour of the vertex's side.
             EXPECT_EQ(color->getNodeValue(nth(*r.graph, 1)), Color(255, 0, 0));
             EXPECT_EQ(color->getNodeValue(nth(*r.graph, 2)), secondModeNodeColor);
             // Vertex 4 has no line of its own; its side follows from the header 4 2.
             EXPECT_EQ(color->getNodeValue(nth(*r.graph, 3)), secondModeNodeColor);
         }},
    };
    for (const Accepted &c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult r = import(c.text);
        // A failed read has no graph, so the test must stop here before the lines below use it.
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.graph->numberOfNodes(), c.nodes);
        EXPECT_EQ(r.graph->numberOfEdges(), c.edges);
        c.check(r);
    }
}

struct Refused {
    const char *what;
    std::string text;
    // Counts from 1; 0 means that the error belongs to no single line, and the loop then skips the
    // line check.
    long line;
    const char *message; // part of the error, quoting the offending word
};

TEST_F(PajekFiles, BrokenFilesNameTheLineAndTheWord) {
    // The keyword takes 9 bytes and the spaces 250, so the count starts at offset 259. Reading the
    // first 255 bytes alone would find no count and give another error.
    const std::string padded = "*Vertices" + std::string(250, ' ') + "99999999\n";
    // Here the keyword itself starts at offset 300. The count is one more than the limit in the
    // message, so a limit off by one shows.
    const std::string indented = std::string(300, ' ') + "*Vertices 16777217\n";
    // The number must be judged by its value, not its length: the digits that matter follow 300
    // zeros.
    const std::string zeros = "*Vertices " + std::string(300, '0') + "16777217\n";
    const Refused cases[] = {
        {"a signed count", "*Vertices +5\n", 1, "'+5' is not a number of vertices"},
        {"a count in words", "% x\n*Vertices many\n", 2, "'many' is not a number of vertices"},
        {"leading zeros hide nothing", "*Vertices 000000000000000000000016777217\n", 1,
         "more than 16777216 vertices"},
        {"form feed and vertical tab separate", "*Vertices\f\v16777217\n", 1,
         "more than 16777216 vertices"},
        {"a count past the first 255 bytes", padded, 1, "more than 16777216 vertices"},
        {"a keyword past the first 255 bytes", indented, 1, "more than 16777216 vertices"},
        {"300 leading zeros", zeros, 1, "more than 16777216 vertices"},
        {"a first mode larger than the network", "*Vertices 3 4\n", 1, "first mode has 4"},
        {"no count", "*Vertices\n", 1, "without the number of vertices"},
        {"edges before vertices", "*Edges\n1 2\n", 1, "'*Edges' before the '*Vertices' line"},
        {"a vertex that is not a number", "*Vertices 3\n*Edges\n1 x\n", 3,
         "'x' is not a vertex number"},
        {"a vertex out of range", "*Vertices 3\n*Edges\n1 2\n1 4\n", 4,
         "vertex '4' does not exist (the file declares 3 vertices)"},
        {"vertex zero", "*Vertices 3\n0 \"a\"\n", 2, "vertex '0' does not exist"},
        {"an edge with one end", "*Vertices 3\n*Edges\n1\n", 3, "needs two vertex numbers"},
        {"a weight that is not a number", "*Vertices 3\n*Edges\n1 2 -x\n", 3,
         "'-x' is not a weight"},
        {"a matrix entry that is not a number", "*Vertices 2\n*Matrix\n0 a\n", 3,
         "'a' is not a number"},
        {"a matrix with too many rows", "*Vertices 1\n*Matrix\n0\n1\n", 4, "more than 1 rows"},
        {"two vertex sections", "*Vertices 1\n*Vertices 2\n", 2, "a second '*Vertices' line"},
        {"no vertex section", "*Description\nnothing\n", 0, "no '*Vertices' line"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult r = import(c.text);
        ASSERT_FALSE(r.ok());
        // A refused file gives no graph at all, not the part read before the bad line.
        EXPECT_EQ(r.graph, nullptr);
        EXPECT_NE(r.error.find("g.net"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        if (c.line > 0) {
            EXPECT_NE(r.error.find(": line " + std::to_string(c.line) + ": "), std::string::npos)
                << r.error;
        }
        for (const char *jargon : {"ALNUM", "syntax error", "unexpected", "Parse error"})
            EXPECT_EQ(r.error.find(jargon), std::string::npos) << r.error;
    }
}

// A project's networks: the one asked for is read, and each is numbered the same whether
// the first has a *Network line or not.
TEST_F(PajekFiles, ProjectNetworkChosenByNumber) {
    // The networks have 2, 3 and 4 vertices, so the node count tells which one was read. The
    // partition between the first two has a *Vertices line but does not count as a network.
    const std::string project = "*Network roads\n*Vertices 2\n*Edges\n1 2\n"
                                "*Partition kinds\n*Vertices 2\n1\n2\n"
                                "*Network \"rail lines\"\n*Vertices 3\n*Edges\n1 2\n2 3\n"
                                "*Network air\n*Vertices 4\n*Arcs\n1 4\n";
    // The first network has no *Network line. It is still number 1, with an empty name, so the
    // second keeps number 2.
    const std::string unnamedFirst = "*Vertices 2\n*Edges\n1 2\n*Network second\n*Vertices 5\n";
    const struct {
        const std::string &text;
        // Number 0 stands for no choice and reads the first network.
        unsigned network, nodes, edges;
        const char *warning;
    } cases[] = {
        {project, 0, 2, 1,
         "the file holds 3 networks (1 'roads', 2 'rail lines', 3 'air'); "
         "network 1 'roads' is read"},
        {project, 2, 3, 2, "network 2 'rail lines' is read"},
        {project, 3, 4, 1, "network 3 'air' is read"},
        {unnamedFirst, 2, 5, 0, "the file holds 2 networks (1 '', 2 'second'); network 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.network);
        const std::string path = dir_.path().toStdString() + "/p.paj";
        std::ofstream(path, std::ios::binary) << c.text;
        ImportOptions options;
        options.network = c.network;
        const ImportResult r = importGraph(path, options);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.graph->numberOfNodes(), c.nodes);
        EXPECT_EQ(r.graph->numberOfEdges(), c.edges);
        EXPECT_TRUE(hasWarning(r, c.warning));
        // The result gives the network really read, so 0 comes back as 1 and the other numbers
        // unchanged.
        EXPECT_EQ(r.network, std::max(1u, c.network));
    }
    ImportOptions past;
    // One more than the project holds. The message is compared whole and has no line number, as
    // the request is wrong and not a line of the file.
    past.network = 4;
    const std::string path = dir_.path().toStdString() + "/p.paj";
    std::ofstream(path, std::ios::binary) << project;
    EXPECT_EQ(importGraph(path, past).error,
              path + ": there is no network 4: the file holds 3 networks");
}

// Text before the first section does not hide the format from the sniffer.
TEST_F(PajekFiles, SniffedWithoutExtension) {
    // The lower-case keywords show that their case does not matter either.
    const ImportResult r = import("% from a tool\n\n*vertices 3\n*edges\n1 3\n", "graph");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.graph->numberOfNodes(), 3u);
    EXPECT_EQ(r.graph->numberOfEdges(), 1u);
}

} // namespace
