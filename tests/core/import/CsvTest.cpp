// Tables of edges as spreadsheets, data frames and data-set sites write them, files whose
// name says another format than their content, and XML in UTF-16 and UTF-32: all through
// importGraph, as a user's file goes.
#include <corvena/Property.h>
#include <corvena/io/GraphExport.h>
#include <corvena/io/GraphImport.h>

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using namespace cvn;

namespace {

// Each test gets a fixture object of its own and with it a fresh directory, so file names may
// repeat between tests. Within one test, writing the same name twice replaces the first file.
class UserFiles : public ::testing::Test {
protected:
    // Takes the content as a std::string so that encoded UTF-16 and UTF-32 text, which is full of
    // NUL bytes, arrives whole. Binary mode keeps "\r\n" and lone "\r" as given. The temporary
    // stream is closed at the end of its statement, so the bytes are on disk before the path is
    // returned.
    std::string write(const std::string &name, const std::string &bytes) {
        const std::string path = dir_.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Removes the directory and its files when the fixture is destroyed; paths from write() are
    // good only within their test.
    QTemporaryDir dir_;
};

// Keeps the order of g.nodes(), so comparing the result with a list also checks the order in which
// the import made the nodes. The graph must have the label property, as it is read without a test
// for null.
std::vector<std::string> labels(const Graph &g) {
    std::vector<std::string> out;
    const auto *label = g.findProperty<StringProperty>(viewprop::Label);
    for (node n : g.nodes())
        out.push_back(label->getNodeValue(n));
    return out;
}

// Here i is the position in g.edges(), not an edge id. A missing property gives NaN, which
// compares equal to nothing, so an EXPECT_EQ on the result fails whatever number it expects, 0
// included.
double edgeNumber(const Graph &g, const char *property, unsigned i) {
    const auto *p = g.findProperty<DoubleProperty>(property);
    return p ? p->getEdgeValue(g.edges().at(i)) : std::nan("");
}

// The text for a missing property differs from the "" that an empty cell gives, so a check for ""
// cannot pass merely because the column was not read.
std::string edgeText(const Graph &g, const char *property, unsigned i) {
    const auto *p = g.findProperty<StringProperty>(property);
    return p ? p->getEdgeValue(g.edges().at(i)) : "(no property)";
}

// One table and what must come of it. Nodes are expected in the order their names first appear,
// read row by row: "0,23977" then "1,34526" gives 0, 23977, 1, 34526.
struct Table {
    // The first of these becomes the end of the test's name, so it may hold only letters, digits
    // and underscores and must be unique in the suite. The text ends at its first NUL, so wide
    // encodings cannot be given here.
    const char *what, *file, *text;
    std::vector<std::string> nodes; // labels in order
    unsigned edges;
    // Further checks on edge values; nullptr makes an empty function, which the test skips.
    std::function<void(const Graph &)> check;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside Table. Without it a
// failure would print the struct as raw bytes.
void PrintTo(const Table &t, std::ostream *os) {
    *os << t.what;
}

// UserFiles is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Tables : public UserFiles, public ::testing::WithParamInterface<Table> {};

TEST_P(Tables, OpenAsTheirColumnsSay) {
    const Table &t = GetParam();
    const ImportResult r = importGraph(write(t.file, t.text));
    // Has to stop the test on failure, because the graph is dereferenced below.
    ASSERT_TRUE(r.ok()) << r.error;
    // The streamed part is evaluated only when the expectation fails, which is when there is a
    // first warning to show. The same holds for the other checks of this form.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    EXPECT_EQ(labels(*r.graph), t.nodes);
    EXPECT_EQ(r.graph->numberOfEdges(), t.edges);
    if (t.check)
        t.check(*r.graph);
}

// The function at the end of the list turns each row's name into the test's name, so a single
// table can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(
    Csv, Tables,
    ::testing::Values(
        // Used to split at the blank: "the weight 'Lysa' is not a number".
        Table{"NamesWithBlanksStayWhole",
              "got.csv",
              "Jon Arryn,Lysa,5\nLysa,Robert Baratheon,3\n",
              {"Jon Arryn", "Lysa", "Robert Baratheon"},
              2,
              [](const Graph &g) {
                  // The first row is data and not a header, so its 5 belongs to edge 0.
                  EXPECT_EQ(edgeNumber(g, "weight", 0), 5);
                  EXPECT_EQ(edgeNumber(g, "weight", 1), 3);
              }},
        // Used to be an edge between nodes "id_1" and "id_2".
        Table{"HeaderOfNumberedEnds",
              "musae.csv",
              "id_1,id_2\n0,23977\n1,34526\n",
              {"0", "23977", "1", "34526"},
              2,
              nullptr},
        // Used to give "no edges or nodes found".
        Table{"LinesEndedByCarriageReturnsOnly",
              "cr.csv",
              "Source,Target,Type,id,weight\rA,B,Undirected,0,3\rB,C,Directed,1,4\r",
              {"A", "B", "C"},
              2,
              [](const Graph &g) {
                  // The weight is the fifth column here, after an id. The return that ends the
                  // last row does not start another one, hence two edges.
                  EXPECT_EQ(edgeNumber(g, "weight", 1), 4);
                  // The header says "Type" but the property is found as "type"; the weight
                  // column's name is lowered in the same way in other tables.
                  EXPECT_EQ(edgeText(g, "type", 0), "Undirected");
                  EXPECT_EQ(edgeText(g, "type", 1), "Directed");
              }},
        // Used to take the third column ("Type") as the weight.
        Table{"WeightTakenByItsName",
              "gephi.csv",
              "Source,Target,Type,Id,Label,Weight\nA,B,Undirected,0,first,2.5\n",
              {"A", "B"},
              1,
              [](const Graph &g) {
                  EXPECT_EQ(edgeNumber(g, "weight", 0), 2.5);
                  // The Label column becomes the view's own label property, not an extra text
                  // property beside it.
                  EXPECT_EQ(edgeText(g, viewprop::Label, 0), "first");
              }},
        Table{"SemicolonsWithDecimalCommas",
              "excel.csv",
              "Source;Target;Weight;Note\nA;B;2,5;x, y\nB;C;1;z\n",
              {"A", "B", "C"},
              2,
              [](const Graph &g) {
                  // With semicolons between the fields a comma is free to be the decimal sign:
                  // "2,5" is 2.5.
                  EXPECT_EQ(edgeNumber(g, "weight", 0), 2.5);
                  // Other columns keep their name as written, capital included, and a comma inside
                  // the field does not split it.
                  EXPECT_EQ(edgeText(g, "Note", 0), "x, y");
              }},
        Table{"TabsAndCommonEndNames",
              "pairs.tsv",
              "from\tto\tweight\nNew York\tBoston\t1e-1\n",
              {"New York", "Boston"},
              1,
              [](const Graph &g) { EXPECT_EQ(edgeNumber(g, "weight", 0), 0.1); }},
        Table{"QuotedDelimitersQuotesAndLineBreaks",
              "quotes.csv",
              "source,target,note\n\"Smith, John\",\"Doe \"\"JD\"\"\",\"two\nlines\"\n"
              "  \"Doe \"\"JD\"\"\" , Roe ,\n",
              {"Smith, John", "Doe \"JD\"", "Roe"},
              2,
              [](const Graph &g) { EXPECT_EQ(edgeText(g, "note", 0), "two\nlines"); }},
        Table{"ByteOrderMarkAndCrLf",
              "bom.csv",
              "\xef\xbb\xbfSource,Target\r\nA,B\r\n\r\nB,A\r\n",
              {"A", "B"},
              2,
              nullptr},
        Table{"VertexColumnsAndAnEdgeColour",
              "nodexl.csv",
              "Vertex 1,Vertex 2,Color\nA,B,#ff0000\nB,C,\n",
              {"A", "B", "C"},
              2,
              [](const Graph &g) {
                  const auto *c = g.findProperty<ColorProperty>(viewprop::Color);
                  EXPECT_EQ(c->getEdgeValue(g.edges().at(0)), Color(255, 0, 0));
                  // An empty colour cell leaves the edge with the default colour and draws no
                  // warning.
                  EXPECT_EQ(c->getEdgeValue(g.edges().at(1)), defaultEdgeColor);
              }},
        // A column is numeric when all of it is; text keeps what was written ("007").
        Table{"OtherColumnsNumericOrText",
              "more.csv",
              "node1,node2,year,code\nA,B,1999,007\nB,C,,x1\nC,A,2001.5,\n",
              {"A", "B", "C"},
              3,
              [](const Graph &g) {
                  // The second row has no year, and the column is still numeric: empty cells do
                  // not turn a column into text.
                  EXPECT_EQ(edgeNumber(g, "year", 0), 1999);
                  EXPECT_EQ(edgeNumber(g, "year", 2), 2001.5);
                  // "x1" in the next row makes the whole column text, which is why the zeros of
                  // "007" survive.
                  EXPECT_EQ(edgeText(g, "code", 0), "007");
                  EXPECT_EQ(edgeText(g, "code", 1), "x1");
                  EXPECT_EQ(edgeText(g, "code", 2), "");
              }},
        Table{"DelimiterNamedOnTheFirstLine",
              "sep.csv",
              "sep=;\nSource;Target\nA,1;B,2\n",
              {"A,1", "B,2"},
              1,
              nullptr},
        // A row of words over a column of numbers names the columns.
        Table{"UnknownHeaderOverNumbers",
              "friends.csv",
              "Person,Friend,Strength\nA,B,1\nB,C,2\n",
              {"A", "B", "C"},
              2,
              [](const Graph &g) { EXPECT_EQ(edgeNumber(g, "Strength", 1), 2); }},
        // Without a header the third column is the weight when it is all numbers.
        Table{"WithoutHeaderByPosition",
              "plain.csv",
              "1,2,0.5,red\n2,3,1.5,blue\n",
              {"1", "2", "3"},
              2,
              [](const Graph &g) {
                  EXPECT_EQ(edgeNumber(g, "weight", 1), 1.5);
                  // A column without a name is called by its position, counted from 1 with the two
                  // end columns included.
                  EXPECT_EQ(edgeText(g, "column 4", 1), "blue");
              }},
        // Spreadsheets write rows of empty cells below a table.
        Table{"RowsOfEmptyCellsSkipped",
              "excel-rows.csv",
              "from;to\na;b\n;;\n;\n",
              {"a", "b"},
              1,
              nullptr},
        Table{"LabelOfDigitsStaysText",
              "labels.csv",
              "source,target,label\n1,2,7\n",
              {"1", "2"},
              1,
              [](const Graph &g) { EXPECT_EQ(edgeText(g, viewprop::Label, 0), "7"); }},
        Table{"PreambleCommentsSkipped",
              "site.txt",
              "# Undirected graph\n# Nodes: 3\n0\t1\n1\t2\n",
              {"0", "1", "2"},
              2,
              nullptr},
        // A table under another name is read as one.
        Table{"TableContentUnderATextName",
              "got.txt",
              "Jon Arryn,Lysa,5\n",
              {"Jon Arryn", "Lysa"},
              1,
              [](const Graph &g) { EXPECT_EQ(edgeNumber(g, "weight", 0), 5); }}),
    [](const auto &param) { return std::string(param.param.what); });

// A table that must be refused, with the message expected after the path and ": ".
struct Refused {
    const char *what, *text, *message;
};

void PrintTo(const Refused &t, std::ostream *os) {
    *os << t.what;
}

class RefusedTables : public UserFiles, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedTables, NameTheLineAndTheColumn) {
    const Refused &t = GetParam();
    const std::string path = write("t.csv", t.text);
    const ImportResult r = importGraph(path);
    EXPECT_FALSE(r.ok());
    // Compares the whole message, so any change of wording, line or column number in the importer
    // has to be made in the table below too.
    EXPECT_EQ(r.error, path + ": " + t.message);
}

INSTANTIATE_TEST_SUITE_P(
    Csv, RefusedTables,
    ::testing::Values(
        Refused{"NodeTable", "Id,Label,x,y,Modularity Class\n1,a,0,0,1\n",
                "line 1: the table holds nodes (columns 'Id', 'Label', 'x', 'y', ...), not edges: "
                "a table of edges has a source and a target column (Source,Target,...)"},
        Refused{"WeightNotANumber", "Source,Target,Weight\nA,B,1\nA,C,heavy\n",
                "line 3: column 3 ('Weight'): the weight 'heavy' is not a number"},
        Refused{"RowWithoutTarget", "Source,Target\nA,B\nC\n",
                "line 3: no target (column 2 ('Target')): the row has 1 field"},
        Refused{"EmptyEnd", "Source,Target\nA,B\n,C\n",
                "line 3: column 1 ('Source'): no node name"},
        Refused{"UnclosedQuote", "a,b\nc,\"d\ne,f\n",
                "line 2: a quoted field is not closed (the quote opens on line 2)"},
        Refused{"HeaderOnly", "Source,Target,Weight\n", "the table has a header but no rows"}),
    [](const auto &param) { return std::string(param.param.what); });

// The content decides what a file is; a name that says otherwise gets one warning.
TEST_F(UserFiles, ContentDecidesWhereTheNameSaysAnotherFormat) {
    // This text and the two after it each describe two nodes and one edge, so a single edge count
    // serves all the cases.
    const char *graphml = "<?xml version=\"1.0\"?>\n<graphml><graph><node id=\"a\"/><node "
                          "id=\"b\"/><edge source=\"a\" target=\"b\"/></graph></graphml>\n";
    const char *gml = "graph [ node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 ] ]\n";
    const char *pajek = "*Vertices 2\n1 \"a\"\n2 \"b\"\n*Edges\n1 2\n";
    // A null warning means that the import must give none.
    const struct {
        const char *file, *text, *warning;
    } cases[] = {
        // Used to fail with "line 1: Parse error in GML file".
        {"saved.gml", graphml,
         "the name says .gml (GML) but the content is GraphML; read as GraphML"},
        {"saved.graphml", gml,
         "the name says .graphml (GraphML) but the content is GML; read as GML"},
        {"saved.csv", pajek, "the name says .csv (CSV) but the content is Pajek; read as Pajek"},
        {"saved.gexf", pajek, "the name says .gexf (GEXF) but the content is Pajek; read as Pajek"},
        {"saved.txt", gml, nullptr}, // .txt names no format
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write(c.file, c.text);
        const ImportResult r = importGraph(path);
        // A failure here ends the whole test, so the cases after it are not run; the trace above
        // names the file.
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.graph->numberOfEdges(), 1u);
        if (c.warning) {
            // Exactly one warning is wanted, and the next line reads it, so a wrong count must
            // stop the test first.
            ASSERT_EQ(r.warnings.size(), 1u);
            EXPECT_EQ(r.warnings[0], path + ": " + c.warning);
        } else {
            EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
        }
    }
}

// Code units of text (UTF-8) in enc, with its byte order mark when bom is set.
std::string encoded(const std::string &text, const char *enc, bool bom) {
    // The text must be valid UTF-8: Qt replaces what it cannot decode, so broken input cannot be
    // made through this function.
    const QString s = QString::fromUtf8(text.data(), int(text.size()));
    const std::string e(enc);
    std::string out;
    // Both endings finish in 'E', so the letter before it decides. A name without "LE" at its end
    // is written big-endian.
    const bool little = e.back() == 'E' && e[e.size() - 2] == 'L';
    const auto put = [&](char32_t u, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // For 0xfeff in two bytes the shifts are 0 and 8 in little-endian order, giving ff fe,
            // and 8 and 0 in big-endian order, giving fe ff.
            const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
            out += char((u >> shift) & 0xff);
        }
    };
    // rfind from position 0 matches only at the start, so this tests a prefix. Every other name is
    // written in units of two bytes.
    const bool wide = e.rfind("UTF-32", 0) == 0;
    if (bom)
        put(0xfeff, wide ? 4 : 2);
    // toUcs4 joins surrogate pairs: U+1D11E is one unit of four bytes here, but the two units d834
    // and dd1e in the UTF-16 branch.
    if (wide)
        for (uint u : s.toUcs4())
            put(u, 4);
    else
        for (QChar c : s)
            put(c.unicode(), 2);
    return out;
}

// Used to be refused as "not a graph file (binary content)" at the first NUL byte.
TEST_F(UserFiles, XmlInUtf16AndUtf32IsRead) {
    // The second id has a character of two UTF-8 bytes and one of four, so the UTF-16 form
    // contains a surrogate pair. The keys x and y are expected back as the layout.
    const std::string graphml =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
        "<graphml><key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>"
        "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/><graph>\n"
        "<node id=\"a\"><data key=\"x\">1.5</data><data key=\"y\">2</data></node>\n"
        "<node id=\"Zo\xc3\xab \xf0\x9d\x84\x9e\"><data key=\"x\">3</data><data key=\"y\">4</data>"
        "</node>\n<edge source=\"a\" target=\"Zo\xc3\xab \xf0\x9d\x84\x9e\"/></graph></graphml>\n";
    std::string gexf = "<?xml version=\"1.0\" encoding=\"UTF-32\"?>\n"
                       "<gexf xmlns=\"http://gexf.net/1.3\" version=\"1.3\"><graph>"
                       "<nodes><node id=\"a\" label=\"\xc3\xa9t\xc3\xa9\"/><node id=\"b\"/></nodes>"
                       "<edges><edge source=\"a\" target=\"b\"/></edges></graph></gexf>\n";
    const struct {
        const char *enc;
        bool bom;
        // Chooses the text to match the encoding: the GraphML declares UTF-16 and the GEXF UTF-32,
        // and a declaration that contradicts the bytes is an error, as the next test shows.
        bool isGexf;
    } cases[] = {{"UTF-16LE", true, false},  {"UTF-16BE", true, false}, {"UTF-16LE", false, false},
                 {"UTF-16BE", false, false}, {"UTF-32LE", true, true},  {"UTF-32BE", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.enc) + (c.bom ? " with" : " without") + " a byte order mark");
        const std::string path = write(c.isGexf ? "g.gexf" : "g.graphml",
                                       encoded(c.isGexf ? gexf : graphml, c.enc, c.bom));
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
        const Graph &g = *r.graph;
        // The checks below read the second node, so the count has to be right before they run.
        ASSERT_EQ(g.numberOfNodes(), 2u);
        EXPECT_EQ(g.numberOfEdges(), 1u);
        if (c.isGexf) {
            EXPECT_EQ(labels(g)[0], "\xc3\xa9t\xc3\xa9");
        } else {
            // The file gives no label, so the node's id is its label.
            EXPECT_EQ(labels(g)[1], "Zo\xc3\xab \xf0\x9d\x84\x9e");
            const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
            EXPECT_EQ(layout->getNodeValue(g.nodes().at(0)), Coord(1.5f, 2, 0));
            EXPECT_EQ(layout->getNodeValue(g.nodes().at(1)), Coord(3, 4, 0));
        }
    }
}

TEST_F(UserFiles, BrokenUtf16IsRefusedInPlainWords) {
    // A lone high surrogate (0xd834) before '<graph>'s text.
    std::string bad =
        encoded("<?xml version=\"1.0\"?>\n<graphml><graph><node id=\"", "UTF-16LE", true);
    // The surrogate is appended as raw bytes, low byte first, and is followed by 'a', which cannot
    // complete the pair. The second piece has no byte order mark, since one in mid-file would be a
    // character of the text.
    bad += std::string("\x34\xd8", 2) + encoded("a\"/></graph></graphml>\n", "UTF-16LE", false);
    const std::string badPath = write("bad.graphml", bad);
    const ImportResult broken = importGraph(badPath);
    EXPECT_FALSE(broken.ok());
    // Checks that a byte position is announced but not which one.
    EXPECT_NE(broken.error.find("not valid UTF-16LE at byte"), std::string::npos) << broken.error;

    // The byte order mark and the bytes say UTF-16LE while the declaration names a one-byte
    // encoding. The message is expected to name both, the declared one in lower case.
    const std::string mismatch = write(
        "latin.graphml",
        encoded("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<graphml><graph/></graphml>\n",
                "UTF-16LE", true));
    const ImportResult declared = importGraph(mismatch);
    EXPECT_NE(declared.error.find("written in UTF-16LE but declares the encoding 'iso-8859-1'"),
              std::string::npos)
        << declared.error;

    // The encoding is recognised but not converted for Pajek, unlike XML and tables, so the
    // message must tell the user what to do.
    const std::string pajek =
        write("u16.net", encoded("*Vertices 2\n*Edges\n1 2\n", "UTF-16LE", true));
    EXPECT_EQ(
        importGraph(pajek).error,
        pajek + ": the file is in UTF-16LE; Pajek files are read in UTF-8 only: save it as UTF-8");
}

// Spreadsheets save "Unicode text" as UTF-16 with a byte order mark.
TEST_F(UserFiles, TableInUtf16IsRead) {
    // The .txt name says nothing about the format, so the table has to be recognised after the
    // text is decoded.
    const ImportResult r =
        importGraph(write("unicode.txt", encoded("Source\tTarget\tWeight\r\nZo\xc3\xab\tB\t2\r\n",
                                                 "UTF-16LE", true)));
    ASSERT_TRUE(r.ok()) << r.error;
    // The parentheses around the vector are needed: the preprocessor would take the comma between
    // the braces as the start of another macro argument.
    EXPECT_EQ(labels(*r.graph), (std::vector<std::string>{"Zo\xc3\xab", "B"}));
    EXPECT_EQ(edgeNumber(*r.graph, "weight", 0), 2);
}

// What is saved opens to the same graph and picture: a file laid out once keeps its layout.
TEST_F(UserFiles, SavedGraphOpensTheSame) {
    // The table has no coordinates, so its first import lays it out, and "Ned" and "Cat" form a
    // component of their own. The Pajek file is two-mode with coloured edges, and the GEXF has a
    // half-transparent node and one without a size or colour.
    const struct {
        const char *file, *text;
    } cases[] = {
        {"laid-out.csv",
         "Source,Target,Type,weight,note\nJon Arryn,Lysa,Undirected,5,\"a, \"\"b\"\"\"\n"
         "Lysa,Robert,Directed,2.5,\nRobert,Jon Arryn,Directed,,\x01"
         "ctl\n"
         "Ned,Cat,Undirected,1,\n"},
        {"two-mode.net", "*Vertices 4 2\n1 \"p\" 0.1 0.2 ic Red\n2 \"q\" 0.3 0.4\n3 \"x\" 0.5 "
                         "0.6\n4 \"y\" 0.7 0.8\n*Edges\n1 3 2 c Blue\n2 4\n"},
        {"translucent.gexf",
         "<gexf xmlns=\"http://gexf.net/1.3\" xmlns:viz=\"http://gexf.net/1.3/viz\"><graph>"
         "<nodes><node id=\"a\"><viz:position x=\"1\" y=\"2\" z=\"3\"/><viz:size value=\"4\"/>"
         "<viz:color r=\"10\" g=\"20\" b=\"30\" a=\"0.5\"/></node><node id=\"b\"><viz:position "
         "x=\"-1\" y=\"0.1\"/></node></nodes><edges><edge source=\"a\" target=\"b\"/></edges>"
         "</graph></gexf>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const ImportResult first = importGraph(write(c.file, c.text));
        ASSERT_TRUE(first.ok()) << first.error;
        const Graph &a = *first.graph;
        // All cases save to the same name; each overwrites the last one's file, which has been
        // read by then.
        const std::string saved = dir_.path().toStdString() + "/saved.graphml";
        std::string error;
        ASSERT_TRUE(exportGraphML(a, saved, &error)) << error;
        const ImportResult second = importGraph(saved);
        ASSERT_TRUE(second.ok()) << second.error;
        EXPECT_TRUE(second.warnings.empty()) << second.warnings.front();
        const Graph &b = *second.graph;
        // The loops below index both graphs with the first one's counts, so a difference must stop
        // the test here.
        ASSERT_EQ(b.numberOfNodes(), a.numberOfNodes());
        ASSERT_EQ(b.numberOfEdges(), a.numberOfEdges());
        // The pointer is always null and only carries the property's type, which P recovers; it is
        // never followed. Despite the name, edge values are compared too. A failed ASSERT in here
        // leaves only the lambda, so the remaining properties are still checked.
        const auto sameOnNodes = [&](const char *name, auto *type) {
            using P = std::remove_pointer_t<decltype(type)>;
            const P *pa = a.findProperty<P>(name), *pb = b.findProperty<P>(name);
            ASSERT_TRUE(pa && pb) << name;
            for (unsigned i = 0; i < a.numberOfNodes(); ++i)
                EXPECT_EQ(pa->getNodeValue(a.nodes()[i]), pb->getNodeValue(b.nodes()[i]))
                    << name << " of node " << i;
            for (unsigned i = 0; i < a.numberOfEdges(); ++i)
                EXPECT_EQ(pa->getEdgeValue(a.edges()[i]), pb->getEdgeValue(b.edges()[i]))
                    << name << " of edge " << i;
        };
        sameOnNodes(viewprop::Layout, static_cast<LayoutProperty *>(nullptr));
        sameOnNodes(viewprop::Color, static_cast<ColorProperty *>(nullptr));
        sameOnNodes(viewprop::Size, static_cast<SizeProperty *>(nullptr));
        sameOnNodes(viewprop::Label, static_cast<StringProperty *>(nullptr));
        // Ids are compared as distances from each graph's first node, as the two graphs need not
        // number from the same id. In the table, the edge from Ned to Cat must run from 3 to 4 in
        // both, so a swapped direction fails as well.
        for (unsigned i = 0; i < a.numberOfEdges(); ++i) {
            const auto [s, t] = a.ends(a.edges()[i]);
            const auto [u, v] = b.ends(b.edges()[i]);
            EXPECT_EQ(s.id - a.nodes()[0].id, u.id - b.nodes()[0].id);
            EXPECT_EQ(t.id - a.nodes()[0].id, v.id - b.nodes()[0].id);
        }
        // Covers the attributes that came from the file; view properties are passed over, the four
        // main ones having been compared above.
        for (const std::string &name : a.propertyNames()) {
            if (viewprop::isViewProperty(name))
                continue;
            SCOPED_TRACE(name);
            if (a.findProperty<DoubleProperty>(name))
                sameOnNodes(name.c_str(), static_cast<DoubleProperty *>(nullptr));
            else if (a.findProperty<StringProperty>(name) && name != "note")
                sameOnNodes(name.c_str(), static_cast<StringProperty *>(nullptr));
        }
        // Only the table has this column, so the other two cases skip the block.
        if (a.existProperty("note")) {
            // The quoted cell in the table, with its doubled quotes, stands for this text, and
            // saving has to escape the quotes and bring them back.
            EXPECT_EQ(edgeText(b, "note", 0), "a, \"b\"");
            // A control character, which XML cannot hold, is written as U+FFFD.
            EXPECT_EQ(edgeText(b, "note", 2), "\xef\xbf\xbd"
                                              "ctl");
        }
    }
}

// A table in Latin-1 gives names that are no UTF-8; saved, they are written as U+FFFD, so that
// the file stays XML that opens.
TEST_F(UserFiles, SavedNamesThatAreNoUtf8StayReadable) {
    // The byte e9 would open a sequence of three bytes in UTF-8, but a comma follows it. The
    // import still succeeds, and the single row makes one edge.
    const ImportResult first = importGraph(write("latin1.csv", "Caf\xe9,Bar\n"));
    ASSERT_TRUE(first.ok()) << first.error;
    const std::string saved = dir_.path().toStdString() + "/latin1.graphml";
    ASSERT_TRUE(exportGraphML(*first.graph, saved));
    const ImportResult second = importGraph(saved);
    ASSERT_TRUE(second.ok()) << second.error;
    // The one bad byte becomes one replacement character; the letters before it and the other name
    // are unchanged.
    EXPECT_EQ(labels(*second.graph), (std::vector<std::string>{"Caf\xef\xbf\xbd", "Bar"}));
}

} // namespace
