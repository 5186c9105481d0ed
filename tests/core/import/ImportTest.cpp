#include <corvena/Property.h>
#include <corvena/io/Generators.h>
#include <corvena/io/GraphExport.h>
#include <corvena/io/GraphImport.h>

#include "Communities.h"
#include "ImportInternal.h"
#include "ImportMessages.h"
#include "QtFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cvn;

namespace {

std::string example(const std::string &name) {
    return std::string(CORVENA_SOURCE_DIR) + "/examples/" + name;
}

// importGraph(path), with how much this process's peak resident memory grew meanwhile.
ImportResult importWithPeak(const std::string &path, long &grownKb) {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const long before = u.ru_maxrss;
    ImportResult r = importGraph(path);
    ::getrusage(RUSAGE_SELF, &u);
    grownKb = u.ru_maxrss - before;
    return r;
}

node nth(const Graph &g, unsigned i) {
    return g.nodes().at(i);
}
edge nthEdge(const Graph &g, unsigned i) {
    return g.edges().at(i);
}

struct Expect {
    const char *file;
    unsigned nodes, edges;
    unsigned probe; // node checked below
    float x, y, w;  // its position and size
    Color color;
    const char *label;
};

void PrintTo(const Expect &c, std::ostream *os) {
    *os << c.file;
}

class ExampleImport : public ::testing::TestWithParam<Expect> {};

TEST_P(ExampleImport, CountsPositionsColoursSizes) {
    const Expect &e = GetParam();
    ImportResult r = importGraph(example(e.file));
    ASSERT_TRUE(r.ok()) << r.error;
    const Graph &g = *r.graph;
    EXPECT_EQ(g.numberOfNodes(), e.nodes);
    EXPECT_EQ(g.numberOfEdges(), e.edges);
    auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    auto *color = g.findProperty<ColorProperty>(viewprop::Color);
    auto *size = g.findProperty<SizeProperty>(viewprop::Size);
    auto *label = g.findProperty<StringProperty>(viewprop::Label);
    ASSERT_TRUE(layout && color && size && label);
    ASSERT_NE(g.findProperty<ColorProperty>(viewprop::BorderColor), nullptr);
    const node n = nth(g, e.probe);
    EXPECT_FLOAT_EQ(layout->getNodeValue(n).getX(), e.x);
    EXPECT_FLOAT_EQ(layout->getNodeValue(n).getY(), e.y);
    EXPECT_FLOAT_EQ(size->getNodeValue(n).getW(), e.w);
    EXPECT_EQ(color->getNodeValue(n), e.color);
    EXPECT_EQ(label->getNodeValue(n), e.label);
    for (edge ed : g.edges()) {
        const Size s = size->getEdgeValue(ed);
        EXPECT_GT(s.getW(), 0.f);
        EXPECT_TRUE(std::isfinite(s.getW()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExampleImport,
    ::testing::Values(
        Expect{"gephi.graphml", 4, 5, 1, 35.0f, -80.75f, 6.5f, Color(49, 130, 189), "Mill"},
        // yEd gives the top-left corner with y down: centre = (300 + 40/2, -(150 + 40/2)).
        Expect{"yed.graphml", 3, 2, 1, 320.0f, -170.0f, 40.0f, Color(0x33, 0x66, 0xFF), "Decide"},
        Expect{"sample.gexf", 3, 3, 0, -50.0f, 25.5f, 10.0f, Color(239, 59, 44, 204), "Ada"},
        Expect{"sample.gml", 4, 4, 2, -30.0f, 45.0f, 12.0f, Color(0x4D, 0xAF, 0x4A), "gamma"},
        // No sizes in the file: 0.35 times the median edge length. No colours either: the
        // colour of the node's community, here the largest one's.
        Expect{"sample.net", 5, 8, 1, 0.9f, -0.5f, float(0.35 * std::sqrt(0.32f)),
               io::communityPalette()[0], "east"},
        Expect{"sample.edges", 6, 6, 5, 250.0f, 250.0f, 3.5f, io::communityPalette()[0], "far"}),
    [](const auto &param) {
        std::string s = param.param.file;
        for (char &c : s)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return s;
    });

TEST(ImportDetails, EdgeGraphicsAndBends) {
    ImportResult yed = importGraph(example("yed.graphml"));
    ASSERT_TRUE(yed.ok()) << yed.error;
    const Graph &g = *yed.graph;
    auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    auto *color = g.findProperty<ColorProperty>(viewprop::Color);
    auto *size = g.findProperty<SizeProperty>(viewprop::Size);
    auto *border = g.findProperty<ColorProperty>(viewprop::BorderColor);
    ASSERT_EQ(layout->getEdgeValue(nthEdge(g, 0)).size(), 1u);
    EXPECT_EQ(layout->getEdgeValue(nthEdge(g, 0))[0], Coord(200, -120, 0));
    EXPECT_EQ(color->getEdgeValue(nthEdge(g, 1)), Color(255, 0, 0));
    EXPECT_FLOAT_EQ(size->getEdgeValue(nthEdge(g, 1)).getW(), 3.0f);
    EXPECT_EQ(border->getNodeValue(nth(g, 1)), Color(0x99, 0x33, 0x00));
    // #RRGGBBAA keeps its alpha.
    EXPECT_EQ(color->getNodeValue(nth(g, 2)), Color(0x33, 0xCC, 0x66, 0x80));
    EXPECT_FLOAT_EQ(size->getNodeValue(nth(g, 0)).getH(), 30.0f);

    ImportResult gml = importGraph(example("sample.gml"));
    ASSERT_TRUE(gml.ok()) << gml.error;
    const Graph &h = *gml.graph;
    auto *hl = h.findProperty<LayoutProperty>(viewprop::Layout);
    // The Line's end points sit on the node centres and are dropped; the middle one stays.
    ASSERT_EQ(hl->getEdgeValue(nthEdge(h, 0)).size(), 1u);
    EXPECT_EQ(hl->getEdgeValue(nthEdge(h, 0))[0], Coord(35, -30, 0));
    EXPECT_EQ(h.findProperty<ColorProperty>(viewprop::Color)->getEdgeValue(nthEdge(h, 2)),
              Color(0xFF, 0x7F, 0x00));
    EXPECT_FLOAT_EQ(
        h.findProperty<SizeProperty>(viewprop::Size)->getEdgeValue(nthEdge(h, 0)).getW(), 1.5f);
    // Node 7 has a position but no size: it takes the median of the given sizes.
    EXPECT_FLOAT_EQ(h.findProperty<SizeProperty>(viewprop::Size)->getNodeValue(nth(h, 3)).getW(),
                    8.0f);
}

TEST(ImportDetails, AttributesBecomeProperties) {
    ImportResult gephi = importGraph(example("gephi.graphml"));
    ASSERT_TRUE(gephi.ok()) << gephi.error;
    auto *pop = gephi.graph->findProperty<DoubleProperty>("population");
    auto *region = gephi.graph->findProperty<StringProperty>("region");
    auto *weight = gephi.graph->findProperty<DoubleProperty>("weight");
    ASSERT_TRUE(pop && region && weight);
    EXPECT_DOUBLE_EQ(pop->getNodeValue(nth(*gephi.graph, 0)), 1520.5);
    EXPECT_EQ(region->getNodeValue(nth(*gephi.graph, 3)), "east");
    EXPECT_DOUBLE_EQ(weight->getEdgeValue(nthEdge(*gephi.graph, 3)), 4.0);
    // The flat view keys are consumed, not copied.
    EXPECT_FALSE(gephi.graph->existProperty("x"));
    EXPECT_FALSE(gephi.graph->existProperty("r"));

    ImportResult gexf = importGraph(example("sample.gexf"));
    ASSERT_TRUE(gexf.ok()) << gexf.error;
    const Graph &g = *gexf.graph;
    EXPECT_DOUBLE_EQ(g.findProperty<DoubleProperty>("age")->getNodeValue(nth(g, 1)), 41);
    EXPECT_EQ(g.findProperty<StringProperty>("team")->getNodeValue(nth(g, 2)), "blue");
    // Brendan has no rank: the declared default 1.0 applies.
    EXPECT_DOUBLE_EQ(g.findProperty<DoubleProperty>("rank")->getNodeValue(nth(g, 1)), 1.0);
    EXPECT_DOUBLE_EQ(g.findProperty<DoubleProperty>("weight")->getEdgeValue(nthEdge(g, 0)), 2.0);
    EXPECT_FLOAT_EQ(
        g.findProperty<SizeProperty>(viewprop::Size)->getEdgeValue(nthEdge(g, 0)).getW(), 3.0f);

    // Undirected files keep their edges' written order of ends.
    for (const char *file : {"gephi.graphml", "sample.gml", "sample.net"}) {
        ImportResult u = importGraph(example(file));
        ASSERT_TRUE(u.ok()) << u.error;
        EXPECT_EQ(u.graph->source(nthEdge(*u.graph, 0)), nth(*u.graph, 0)) << file;
        EXPECT_EQ(u.graph->target(nthEdge(*u.graph, 0)), nth(*u.graph, 1)) << file;
    }
    ImportResult gephiLoop = importGraph(example("gephi.graphml"));
    // "n2 -> n0" is written with the larger end first.
    EXPECT_EQ(gephiLoop.graph->source(nthEdge(*gephiLoop.graph, 2)), nth(*gephiLoop.graph, 2));

    ImportResult el = importGraph(example("sample.edges"));
    ASSERT_TRUE(el.ok()) << el.error;
    EXPECT_DOUBLE_EQ(
        el.graph->findProperty<DoubleProperty>("weight")->getEdgeValue(nthEdge(*el.graph, 5)), 3.0);
}

struct Broken {
    const char *file;
    const char *needle; // part of the message
    long line;          // 0: no line expected
};

void PrintTo(const Broken &c, std::ostream *os) {
    *os << (*c.file ? c.file : "directory");
}

class MalformedImport : public ::testing::TestWithParam<Broken> {};

TEST_P(MalformedImport, FailsWithFileAndLine) {
    const Broken &b = GetParam();
    const std::string path = example(std::string("malformed/") + b.file);
    ImportResult r = importGraph(path);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.graph, nullptr);
    EXPECT_FALSE(r.cancelled);
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(b.needle), std::string::npos) << r.error;
    if (b.line > 0) {
        EXPECT_NE(r.error.find("line " + std::to_string(b.line) + ":"), std::string::npos)
            << r.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedImport,
    ::testing::Values(Broken{"truncated.graphml", "end of document", 0},
                      Broken{"syntax.gml", "syntax error", 5},
                      Broken{"unclosed.gml", "end of file", 4},
                      Broken{"range.net", "vertex '9'", 7}, Broken{"binary.graphml", "binary", 0},
                      Broken{"empty.net", "empty", 0},
                      Broken{"missing-node.gexf", "unknown node 'zz'", 10},
                      Broken{"bad-weight.edges", "'heavy' is not a number", 4},
                      Broken{"bad-edge.graphml", "undeclared node 'nowhere'", 7},
                      Broken{"no-such-file.graphml", "cannot open", 0}, Broken{"", "directory", 0}),
    [](const auto &param) {
        std::string s = *param.param.file ? param.param.file : "directory";
        for (char &c : s)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return s;
    });

class TempFiles : public ::testing::Test {
protected:
    std::string write(const std::string &name, const std::string &text) {
        const std::string path = dir_.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(TempFiles, MissingAndNonFiniteCoordinatesGoToTheCentre) {
    const std::string path = write("partial.edges", "[nodes]\na 0 0\nb 10 0\nc nan 5\n"
                                                    "[edges]\na b\nb c\nc d\n");
    ImportResult r = importGraph(path);
    ASSERT_TRUE(r.ok()) << r.error;
    auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
    EXPECT_EQ(layout->getNodeValue(nth(*r.graph, 2)), Coord(5, 0, 0));
    EXPECT_EQ(layout->getNodeValue(nth(*r.graph, 3)), Coord(5, 0, 0));
    ASSERT_FALSE(r.warnings.empty());
}

// Coordinates near +-3.4e38 were kept as they were and drew a blank picture (squared distances
// overflow floats past 1.8e19): past 1e18 the drawing is centred on the origin and scaled by a
// power of ten, its sizes with it, with one warning. Nearer ones stay as they are.
TEST_F(TempFiles, HugeFiniteCoordinatesAreScaledIntoTheDrawableRange) {
    const std::string keys = "<graphml><key id=\"x\" for=\"node\" attr.name=\"x\" "
                             "attr.type=\"double\"/><key id=\"y\" for=\"node\" attr.name=\"y\" "
                             "attr.type=\"double\"/><graph>";
    const auto graphml = [&](const char *far, const char *near) {
        std::string t = keys;
        const std::string at[4][2] = {
            {far, "0"}, {std::string("-") + far, "0"}, {"0", far}, {"0", std::string("-") + near}};
        for (int i = 0; i < 4; ++i)
            t += "<node id=\"n" + std::to_string(i) + "\"><data key=\"x\">" + at[i][0] +
                 "</data><data key=\"y\">" + at[i][1] + "</data></node>";
        return t + "<edge source=\"n0\" target=\"n1\"/><edge source=\"n2\" target=\"n3\"/>"
                   "</graph></graphml>";
    };
    const struct {
        const char *file;
        std::string text;
        std::vector<Coord> at;
        float size; // of node 0, when the file gives one
        const char *warning;
    } cases[] = {
        // Centred on (0, 1.2e38), the extent of 6.8e38 scaled to 6,800.
        {"far.graphml",
         graphml("3.4e38", "1e38"),
         {{3400, -1200, 0}, {-3400, -1200, 0}, {0, 2200, 0}, {0, -2200, 0}},
         0,
         "coordinates up to 3.4e+38 were scaled by 1e-35 (about the drawing's centre) to draw"},
        {"far.gexf",
         "<gexf xmlns:viz=\"v\"><graph><nodes><node id=\"a\"><viz:position x=\"-2e30\" "
         "y=\"0\"/><viz:size "
         "value=\"1e29\"/></node><node id=\"b\"><viz:position x=\"2e30\" y=\"1e30\" "
         "z=\"1e30\"/></node></nodes><edges><edge source=\"a\" target=\"b\"/></edges>"
         "</graph></gexf>",
         {{-2000, -500, -500}, {2000, 500, 500}},
         100,
         "coordinates up to 2e+30 were scaled by 1e-27 (about the drawing's centre) to draw"},
        {"far.edges",
         "[nodes]\na -1e20 0 2e18\nb 1e20 0\nc 0 1e20\n[edges]\na b\n",
         {{-1000, -500, 0}, {1000, -500, 0}, {0, 500, 0}},
         20,
         "coordinates up to 1e+20 were scaled by 1e-17 (about the drawing's centre) to draw"},
        {"near.graphml",
         graphml("1e17", "1e16"),
         {{1e17f, 0, 0}, {-1e17f, 0, 0}, {0, 1e17f, 0}, {0, -1e16f, 0}},
         0,
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write(c.file, c.text);
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
        const auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
        for (unsigned i = 0; i < c.at.size(); ++i) {
            const Coord p = layout->getNodeValue(nth(*r.graph, i));
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(p[axis], c.at[i][axis], 1e-4 * std::abs(c.at[i][axis]) + 1e-3)
                    << "node " << i << " axis " << axis;
        }
        if (c.size > 0) {
            const auto *size = r.graph->findProperty<SizeProperty>(viewprop::Size);
            EXPECT_NEAR(size->getNodeValue(nth(*r.graph, 0)).getW(), c.size, 1e-4 * c.size);
        }
        if (!c.warning) {
            EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
            continue;
        }
        ASSERT_EQ(r.warnings.size(), 1u) << r.warnings.back();
        EXPECT_EQ(r.warnings[0], path + ": " + c.warning);
    }
}

// Coordinates that name fewer than two points cannot be drawn: the graph is laid out as one
// without coordinates, with one warning naming the file.
TEST_F(TempFiles, AllPositionsAtOnePointAreLaidOut) {
    struct Case {
        const char *file, *text;
    } cases[] = {
        {"zero.net", "*Vertices 4\n1 \"a\" 0 0 0\n2 \"b\" 0 0 0\n3 \"c\" 0 0 0\n"
                     "4 \"d\" 0 0 0\n*Edges\n1 2\n2 3\n3 4\n4 1\n"},
        {"same.edges", "[nodes]\na 5 5\nb 5 5\nc 5 5\n[edges]\na b\nb c\n"},
        {"one-given.edges", "[nodes]\na 2 3\nb nan 0\n[edges]\na b\nb c\n"},
        {"one.net", "*Vertices 1\n1 \"only\" 3 4 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write(c.file, c.text);
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
        int warned = 0;
        for (const std::string &w : r.warnings)
            if (w.find("same coordinates") != std::string::npos) {
                ++warned;
                EXPECT_EQ(w.rfind(path + ": ", 0), 0u) << w;
            }
        EXPECT_EQ(warned, 1);
        auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
        std::set<std::pair<float, float>> seen;
        for (node n : r.graph->nodes())
            seen.emplace(layout->getNodeValue(n).getX(), layout->getNodeValue(n).getY());
        EXPECT_EQ(seen.size(), r.graph->numberOfNodes());
    }
    // Two distinct points are a drawing: kept as written, no warning.
    const ImportResult two = importGraph(write("two.edges", "[nodes]\na 0 0\nb 0 0\nc 1 0\n"));
    ASSERT_TRUE(two.ok()) << two.error;
    EXPECT_TRUE(two.warnings.empty());
    EXPECT_EQ(
        two.graph->findProperty<LayoutProperty>(viewprop::Layout)->getNodeValue(nth(*two.graph, 2)),
        Coord(1, 0, 0));
}

// yFiles for HTML keeps node geometry in RectD elements (top-left corner, y down); geometry in
// a form not understood is said to be lost rather than silently replaced by a layout.
TEST_F(TempFiles, YFilesForHtmlGeometry) {
    const char *head = "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
                       "xmlns:y=\"http://www.yworks.com/xml/yfiles-common/3.0\">"
                       "<key id=\"d1\" for=\"node\" attr.name=\"NodeGeometry\" "
                       "y:attr.uri=\"http://www.yworks.com/xml/yfiles-common/2.0/NodeGeometry\"/>"
                       "<graph id=\"G\" edgedefault=\"directed\">";
    const std::string rect = std::string(head) +
                             "<node id=\"a\"><data key=\"d1\"><y:RectD X=\"10\" Y=\"20\" "
                             "Width=\"30\" Height=\"40\"/></data></node>"
                             "<node id=\"b\"><data key=\"d1\"><y:RectD X=\"100\" Y=\"200\" "
                             "Width=\"30\" Height=\"40\"/></data></node>"
                             "<edge source=\"a\" target=\"b\"/></graph></graphml>";
    const ImportResult r = importGraph(write("html.graphml", rect));
    ASSERT_TRUE(r.ok()) << r.error;
    auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
    EXPECT_EQ(layout->getNodeValue(nth(*r.graph, 0)), Coord(25, -40, 0));
    EXPECT_EQ(layout->getNodeValue(nth(*r.graph, 1)), Coord(115, -220, 0));
    EXPECT_FLOAT_EQ(
        r.graph->findProperty<SizeProperty>(viewprop::Size)->getNodeValue(nth(*r.graph, 0)).getH(),
        40.f);
    for (const std::string &w : r.warnings)
        EXPECT_EQ(w.find("attr.type"), std::string::npos) << w;

    const std::string other = std::string(head) +
                              "<node id=\"a\"><data key=\"d1\"><y:Box Left=\"1\"/></data></node>"
                              "<node id=\"b\"/><edge source=\"a\" target=\"b\"/></graph></graphml>";
    const ImportResult lost = importGraph(write("other.graphml", other));
    ASSERT_TRUE(lost.ok()) << lost.error;
    bool said = false;
    for (const std::string &w : lost.warnings)
        said = said || w.find("geometry was not understood") != std::string::npos;
    EXPECT_TRUE(said);
}

// One big component, many small ones and isolated nodes: laid out apart and packed, the big
// one fills at least half the width or height of a 1280x800 view fitted to the whole graph,
// and no other node falls inside its box.
TEST_F(TempFiles, ComponentsArePackedLargestFirst) {
    const unsigned big = 300, smalls = 80, isolated = 30;
    std::string edges;
    for (unsigned i = 1; i < big; ++i) // a ring with chords
        edges += std::to_string(i) + " " + std::to_string(i + 1) + "\n" + std::to_string(i) + " " +
                 std::to_string(1 + (i * 37) % big) + "\n";
    unsigned next = big + 1;
    for (unsigned c = 0; c < smalls; ++c) {
        const unsigned k = 2 + c % 3;
        for (unsigned j = 1; j < k; ++j)
            edges += std::to_string(next) + " " + std::to_string(next + j) + "\n";
        next += k;
    }
    const unsigned n = next - 1 + isolated;
    const ImportResult r =
        importGraph(write("parts.net", "*Vertices " + std::to_string(n) + "\n*Edges\n" + edges));
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.graph->numberOfNodes(), n);
    auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    float blo[2] = {INFINITY, INFINITY}, bhi[2] = {-INFINITY, -INFINITY};
    for (unsigned i = 0; i < n; ++i) {
        const Coord c = layout->getNodeValue(nth(*r.graph, i));
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
            if (i < big) {
                blo[k] = std::min(blo[k], c[k]);
                bhi[k] = std::max(bhi[k], c[k]);
            }
        }
    }
    const float scale = std::min(1280 / (hi[0] - lo[0]), 800 / (hi[1] - lo[1]));
    EXPECT_TRUE((bhi[0] - blo[0]) * scale >= 640 || (bhi[1] - blo[1]) * scale >= 400)
        << "the big component spans " << (bhi[0] - blo[0]) * scale << " x "
        << (bhi[1] - blo[1]) * scale << " px";
    for (unsigned i = big; i < n; ++i) {
        const Coord c = layout->getNodeValue(nth(*r.graph, i));
        EXPECT_FALSE(c[0] >= blo[0] && c[0] <= bhi[0] && c[1] >= blo[1] && c[1] <= bhi[1])
            << "node " << i << " inside the big component";
    }
    // The isolated nodes form a grid: few distinct rows and columns.
    std::set<float> xs, ys;
    for (unsigned i = n - isolated; i < n; ++i) {
        xs.insert(layout->getNodeValue(nth(*r.graph, i))[0]);
        ys.insert(layout->getNodeValue(nth(*r.graph, i))[1]);
    }
    EXPECT_LE(xs.size() * ys.size(), 2u * isolated);
}

// Without sizes in the file, nodes are at most half their nearest-neighbour distance wide:
// long edges over a dense drawing must not make the nodes cover each other.
TEST_F(TempFiles, DefaultNodeSizeFollowsTheSpacing) {
    std::string text = "[nodes]\n";
    for (int i = 0; i < 36; ++i)
        text += "n" + std::to_string(i) + " " + std::to_string(i % 6) + " " +
                std::to_string(i / 6) + "\n";
    text += "[edges]\n";
    for (int i = 0; i < 18; ++i) // every edge spans the grid
        text += "n" + std::to_string(i) + " n" + std::to_string(35 - i) + "\n";
    const ImportResult r = importGraph(write("dense.edges", text));
    ASSERT_TRUE(r.ok()) << r.error;
    auto *size = r.graph->findProperty<SizeProperty>(viewprop::Size);
    EXPECT_FLOAT_EQ(size->getNodeValue(nth(*r.graph, 7)).getW(), 0.5f);
    EXPECT_FLOAT_EQ(size->getEdgeValue(nthEdge(*r.graph, 0)).getW(), 0.05f);
}

// A crowd of nodes at one point (which made the spacing search scan the crowd once for
// every sample taken from it) counts as one position: the spacing is the distance to the
// nearest other position. (A row of as many nodes one apart keeps the crowd from being most
// of the nodes, which would be laid out as placeholders.)
TEST_F(TempFiles, CoincidentNodesCountAsOnePositionInTheSpacing) {
    std::string text = "[nodes]\np 1 0\nq 20 0\n";
    const int crowd = 20000;
    for (int i = 0; i < crowd; ++i)
        text += "c" + std::to_string(i) + " 0 0\nr" + std::to_string(i) + " " +
                std::to_string(100 + i) + " 50\n";
    text += "[edges]\np q\n";
    for (int i = 0; i < crowd; ++i) // edges of length 20: their default size is far larger
        text += "c" + std::to_string(i) + " q\n";
    const ImportResult r = importGraph(write("crowd.edges", text));
    ASSERT_TRUE(r.ok()) << r.error;
    auto *size = r.graph->findProperty<SizeProperty>(viewprop::Size);
    EXPECT_FLOAT_EQ(size->getNodeValue(nth(*r.graph, 5)).getW(), 0.5f);
}

// Every message starts with the file, and names the line where the reader knows it, igraph's
// own warnings included.
TEST_F(TempFiles, MessagesNameTheFileAndLine) {
    struct Case {
        const char *file, *text, *message;
        long line;
    } cases[] = {
        {"amp.gml",
         "graph [\n node [ id 1 label \"a\" ]\n node [ id 2 label \"Smith & Co\" ]\n"
         "edge [ source 1 target 2 ]\n]\n",
         "stray &", 3},
        {"extra.edges", "a b 1\nb c 2 surplus\n", "ignored", 2},
        {"colour.net", "*Vertices 2\n1 \"a\" ic Nonesuch\n*Edges\n1 2\n", "Nonesuch", 2},
        {"section.net", "*Vertices 2\n*Edges\n1 2\n*Vector v\n", "'*Vector' skipped", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write(c.file, c.text);
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
        bool found = false;
        for (const std::string &w : r.warnings) {
            EXPECT_EQ(w.rfind(path + ": ", 0), 0u) << w;
            if (w.find(c.message) != std::string::npos) {
                found = true;
                EXPECT_EQ(w.rfind(path + ": line " + std::to_string(c.line) + ": ", 0), 0u) << w;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(TempFiles, EdgeListSeparatorsQuotesHeadersAndLineEnds) {
    ImportResult r = importGraph(write("mixed.csv", "\xef\xbb\xbfSource;Target;Weight\r\n"
                                                    "\"New York\";Boston;2,5\r\n"
                                                    "Boston\tAlbany 1e-1\r\n"
                                                    "% comment\r\n\r\n"
                                                    "007,7\r\n"));
    ASSERT_TRUE(r.ok()) << r.error;
    const Graph &g = *r.graph;
    ASSERT_EQ(g.numberOfNodes(), 5u); // "007" and "7" are different names
    EXPECT_EQ(g.numberOfEdges(), 3u);
    auto *label = g.findProperty<StringProperty>(viewprop::Label);
    EXPECT_EQ(label->getNodeValue(nth(g, 0)), "New York");
    EXPECT_EQ(label->getNodeValue(nth(g, 3)), "007");
    auto *w = g.findProperty<DoubleProperty>("weight");
    // "2,5" splits into the weight 2 and an ignored field 5 (a warning).
    EXPECT_DOUBLE_EQ(w->getEdgeValue(nthEdge(g, 0)), 2.0);
    EXPECT_DOUBLE_EQ(w->getEdgeValue(nthEdge(g, 1)), 0.1);
    EXPECT_FALSE(r.warnings.empty());
}

TEST(Layout, LayoutGraphPlacesEveryNode) {
    auto g = makeGridGraph(10, 10);
    auto *layout = g->getProperty<LayoutProperty>(viewprop::Layout);
    layout->setAllNodeValue(Coord());
    std::string error;
    ASSERT_TRUE(layoutGraph(*g, ImportOptions{}, &error)) << error;
    std::set<std::pair<float, float>> seen;
    for (node n : g->nodes()) {
        EXPECT_TRUE(layout->getNodeValue(n).isFinite());
        seen.emplace(layout->getNodeValue(n).getX(), layout->getNodeValue(n).getY());
    }
    EXPECT_EQ(seen.size(), 100u);
    ImportOptions cancel;
    cancel.progress = [](double, const std::string &) { return false; };
    EXPECT_FALSE(layoutGraph(*g, cancel, &error));
    EXPECT_EQ(error, "cancelled");
}

// The star's import for the test below: 0 when every node has a finite point of its own and the
// layout reported its end.
int importStar(const std::string &path, unsigned leaves) {
    ImportOptions options;
    double layoutDone = 0;
    options.progress = [&](double f, const std::string &stage) {
        if (stage == "layout")
            layoutDone = f;
        return true;
    };
    const ImportResult r = importGraph(path, options);
    if (!r.ok() || r.graph->numberOfNodes() != leaves + 1 || layoutDone != 1)
        return 1;
    const auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
    std::set<std::pair<float, float>> seen;
    for (node n : r.graph->nodes()) {
        const Coord p = layout->getNodeValue(n);
        if (!p.isFinite())
            return 2;
        seen.emplace(p.getX(), p.getY());
    }
    return seen.size() == leaves + 1 ? 0 : 3;
}

// A star of 10^6 leaves without coordinates took FR's 500 iterations minutes: the leaves of a
// large component are placed around their neighbour instead, each on its own point, and only
// the rest is laid out. A near-star (a tenth of its leaves also joined to another leaf) has
// leaves of two neighbours, which the multilevel layout places in time linear in the edges. In
// a child that an alarm ends after a minute; each takes seconds.
TEST(Layout, StarOfAMillionLeavesIsLaidOutInSeconds) {
    QTemporaryDir tmp;
    const unsigned leaves = 1000000;
    for (const unsigned joined : {0u, 100000u}) {
        SCOPED_TRACE(joined);
        const std::string path = tmp.filePath("star.edges").toStdString();
        {
            std::ofstream out(path);
            for (unsigned i = 1; i <= leaves; ++i)
                out << "0 " << i << '\n';
            for (unsigned i = 1; i <= joined; ++i)
                out << i << ' ' << (i * 7919u) % leaves + 1 << '\n';
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                ::alarm(60);
                const int status = importStar(path, leaves);
                tmp.remove(); // the child wrote its own copy and skips destructors
                std::_Exit(status);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(TempFiles, FormatIsSniffedWithoutExtension) {
    ImportResult r = importGraph(write("graph", "graph [ node [ id 1 ] node [ id 2 ] "
                                                "edge [ source 1 target 2 ] ]"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.graph->numberOfEdges(), 1u);
    ImportResult none = importGraph(write("nothing.graphml", "<graphml><graph/></graphml>"));
    EXPECT_NE(none.error.find("no nodes"), std::string::npos) << none.error;
}

// Cutting a valid file anywhere must give a graph or a clean error, never a crash or abort.
TEST_F(TempFiles, TruncatedExamplesFailCleanly) {
    for (const char *file : {"gephi.graphml", "yed.graphml", "sample.gexf", "sample.gml",
                             "sample.net", "sample.edges", "sample.csv"}) {
        std::ifstream in(example(file), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::string name = std::string("cut_") + file;
        for (size_t cut = 1; cut < text.size(); cut += 1 + text.size() / 40) {
            const std::string path = write(name, text.substr(0, cut));
            ImportResult r = importGraph(path);
            if (r.ok())
                continue;
            EXPECT_EQ(r.graph, nullptr);
            EXPECT_EQ(r.error.rfind(path, 0), 0u) << file << " cut at " << cut << ": " << r.error;
        }
    }
    EXPECT_NE(importGraph("/dev/null").error.find("not a regular file"), std::string::npos);
}

TEST(ImportLocale, DecimalCommaLocaleReadsTheSameNumbers) {
    // The locale may be absent from the machine; build it next to the test when localedef can.
    QTemporaryDir locales;
    const char *name = "de_DE.UTF-8";
    if (!std::setlocale(LC_NUMERIC, name)) {
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + locales.path().toStdString() +
                                "/" + name + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", locales.path().toStdString().c_str(), 1);
            std::setlocale(LC_NUMERIC, name);
        }
    }
    if (!std::setlocale(LC_NUMERIC, nullptr) ||
        std::string(std::setlocale(LC_NUMERIC, nullptr)) != name) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "locale " << name << " is not available";
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_EQ(std::string(buf), "1,5"); // the locale is really in effect
    for (const char *file :
         {"gephi.graphml", "sample.gml", "sample.net", "sample.gexf", "sample.edges"}) {
        std::setlocale(LC_NUMERIC, name);
        ImportResult comma = importGraph(example(file));
        std::setlocale(LC_NUMERIC, "C");
        ImportResult plain = importGraph(example(file));
        ASSERT_TRUE(comma.ok() && plain.ok()) << file << comma.error;
        auto *a = comma.graph->findProperty<LayoutProperty>(viewprop::Layout);
        auto *b = plain.graph->findProperty<LayoutProperty>(viewprop::Layout);
        for (unsigned i = 0; i < plain.graph->numberOfNodes(); ++i)
            EXPECT_EQ(a->getNodeValue(nth(*comma.graph, i)), b->getNodeValue(nth(*plain.graph, i)))
                << file << " node " << i;
    }
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

struct LayoutCase {
    const char *name;
    ImportOptions::Layout layout;
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << c.name;
}

class LayoutChoice : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutChoice, CoordinateLessFileGetsFiniteDistinctPositions) {
    ImportOptions o;
    o.layout = GetParam().layout;
    double last = -1;
    bool monotone = true;
    o.progress = [&](double f, const std::string &stage) {
        if (stage == "layout") {
            monotone = monotone && f >= last && f <= 1.0;
            last = f;
        }
        return true;
    };
    ImportResult r = importGraph(example("nocoords.txt"), o);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.graph->numberOfNodes(), 7u);
    EXPECT_EQ(r.graph->numberOfEdges(), 9u);
    auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
    std::set<std::pair<float, float>> seen;
    for (node n : r.graph->nodes()) {
        const Coord c = layout->getNodeValue(n);
        EXPECT_TRUE(c.isFinite());
        seen.emplace(c.getX(), c.getY());
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_TRUE(monotone);
    EXPECT_GT(last, 0.9);
    auto *size = r.graph->findProperty<SizeProperty>(viewprop::Size);
    EXPECT_GT(size->getNodeValue(nth(*r.graph, 0)).getW(), 0.f);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, LayoutChoice,
                         ::testing::Values(LayoutCase{"Auto", ImportOptions::Layout::Auto},
                                           LayoutCase{"FruchtermanReingold",
                                                      ImportOptions::Layout::FruchtermanReingold},
                                           LayoutCase{"DrL", ImportOptions::Layout::DrL}),
                         [](const auto &p) { return std::string(p.param.name); });

class Cancel : public ::testing::TestWithParam<const char *> {};

TEST_P(Cancel, ProgressCallbackCancelsWithoutGraph) {
    const std::string stage = GetParam();
    for (auto algo : {ImportOptions::Layout::Auto, ImportOptions::Layout::DrL}) {
        ImportOptions o;
        o.layout = algo;
        int calls = 0;
        o.progress = [&](double f, const std::string &s) {
            ++calls;
            return !(s == stage && f > 0.3);
        };
        ImportResult r = importGraph(example("nocoords.txt"), o);
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.graph, nullptr);
        EXPECT_TRUE(r.error.empty()) << r.error;
        EXPECT_GT(calls, 0);
    }
    // igraph must work normally after an interrupted run, errors included: stale cleanup
    // entries left by the interrupted layout would be freed by the next error.
    ImportResult again = importGraph(example("nocoords.txt"));
    EXPECT_TRUE(again.ok()) << again.error;
    ImportResult broken = importGraph(example("malformed/syntax.gml"));
    EXPECT_NE(broken.error.find("syntax error"), std::string::npos) << broken.error;
}

INSTANTIATE_TEST_SUITE_P(Stages, Cancel, ::testing::Values("communities", "layout", "building"),
                         [](const auto &p) { return std::string(p.param); });

// An interrupted Fruchterman-Reingold run used to leave its vectors (and the grid variant's
// grid) behind: a few dozen bytes per node and cancel. Repeated cancels must not grow the heap.
TEST(Layout, CancelledFruchtermanReingoldLeaksNothing) {
    struct Case {
        const char *name;
        unsigned nodes;
        ImportOptions::Layout layout;
    };
    for (const Case &c : {Case{"plain", 900, ImportOptions::Layout::Auto},
                          Case{"grid", 20000, ImportOptions::Layout::FruchtermanReingold}}) {
        SCOPED_TRACE(c.name);
        ClusteredGraphParams params;
        params.nodes = c.nodes;
        params.edges = 2 * c.nodes;
        auto g = makeClusteredGraph(params);
        ImportOptions o;
        o.layout = c.layout;
        int reports = 0;
        o.progress = [&](double, const std::string &) { return ++reports < 3; };
        const auto cancelOnce = [&] {
            reports = 0;
            std::string error;
            EXPECT_FALSE(layoutGraph(*g, o, &error));
            EXPECT_EQ(error, "cancelled");
        };
        // Warm up: malloc's per-thread caches (7 chunks per size) count as in use.
        for (int i = 0; i < 8; ++i)
            cancelOnce();
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 5; ++i)
            cancelOnce();
        const long grown = long(mallinfo2().uordblks) - long(before);
        EXPECT_LT(grown, long(c.nodes)) << grown << " bytes kept by 5 cancels";
    }
}

// A million nested <graph> elements used to give a million identical lines: one line, with
// the count of the others, for every kind of repeated warning.
TEST(ImportWarnings, RepeatedWarningIsCollapsedWithItsCount) {
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("nested.gexf").toStdString();
    {
        std::ofstream out(path);
        out << "<gexf><graph>";
        for (int i = 0; i < 100000; ++i)
            out << "<graph>\n";
        out << "<nodes><node id=\"a\"/></nodes>";
        for (int i = 0; i < 100000; ++i)
            out << "</graph>";
        out << "</graph></gexf>\n";
    }
    const ImportResult r = importGraph(path);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0],
              path + ": nested graphs are read as one graph (... and 99,999 more like it)");
}

// 300,000 values of as many undeclared keys gave 300,000 lines: the first few of a kind are
// shown, then the count of the others, whatever their names and lines.
TEST(ImportWarnings, DistinctWarningsOfOneKindAreCollapsed) {
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("keys.graphml").toStdString();
    {
        std::ofstream out(path);
        out << "<graphml><graph><node id=\"a\">\n";
        for (int i = 0; i < 1000; ++i)
            out << "<data key=\"k" << i << "\"/>\n";
        out << "</node><node id=\"a\"/></graph></graphml>\n";
    }
    const ImportResult r = importGraph(path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.warnings,
              (std::vector<std::string>{
                  path + ": line 2: value of the undeclared key 'k0' ignored",
                  path + ": line 3: value of the undeclared key 'k1' ignored",
                  path + ": line 4: value of the undeclared key 'k2' ignored (... and 997 more "
                         "like it)",
                  path + ": line 1002: node id 'a' is used twice; read as one node"}));
}

// What makes two messages of one kind: the same words, whatever the names, values and numbers.
TEST(ImportWarnings, MessagesOfOneKindDifferInNamesAndNumbersOnly) {
    const struct {
        const char *a, *b;
        bool oneKind;
    } cases[] = {
        {"line 2: key 'k1' ignored", "line 30: key 'other name' ignored", true},
        {"value 'x' of 'w' is not a number", "value 'it's' of 'v' is not a number", true},
        {"3 node(s) placed", "12 node(s) placed", true},
        {"the file's yFiles node geometry was not understood",
         "the file's keys were not understood", false},
        {"key 'k' ignored", "key 'k' declared twice", false},
        {"value of 'a' ignored", "value of \"a\" ignored", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(io::messageKind(c.a) == io::messageKind(c.b), c.oneKind) << c.a << " | " << c.b;
}

// A 70 MB name was written whole into its message: names and values are cut to 40 characters.
TEST_F(TempFiles, LongNamesAndValuesAreCutInMessages) {
    const std::string longName(100000, 'n');
    const struct {
        const char *file;
        std::string text;
    } cases[] = {
        {"id.graphml", "<graphml><graph><node id=\"" + longName + "\"/><node id=\"" + longName +
                           "\"/></graph></graphml>"},
        {"edge.graphml", "<graphml><graph><node id=\"a\"/><edge source=\"a\" target=\"" + longName +
                             "\"/></graph></graphml>"},
        {"root.gexf", "<" + longName.substr(0, 4000) + "/>"},
        {"value.gexf", "<gexf><graph><attributes class=\"node\"><attribute id=\"0\" "
                       "type=\"double\"/></attributes><nodes><node id=\"a\"><attvalues>"
                       "<attvalue for=\"0\" value=\"" +
                           longName + "\"/></attvalues></node></nodes></graph></gexf>"},
        {"weight.edges", "a b " + longName + "\n"},
        {"vertex.net", "*Vertices 2\n*Edges\n1 " + longName + "\n"},
        {"section.net", "*Vertices 2\n*" + longName + "\n"},
        {"id.gml", "graph [ node [ id 1" + longName + ".5 ] ]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const ImportResult r = importGraph(write(c.file, c.text));
        std::vector<std::string> messages = r.warnings;
        if (!r.ok())
            messages.push_back(r.error);
        ASSERT_FALSE(messages.empty());
        for (const std::string &m : messages) {
            EXPECT_LT(m.size(), 300u) << m.substr(0, 300);
            if (m.find("nnnn") != std::string::npos) {
                EXPECT_NE(m.find("nnn..."), std::string::npos) << m;
            }
        }
    }
}

// "*Vertices 16777216" in a few bytes used to cost 4 GB before anything could say no: an
// import beyond the memory budget is refused after reading, before the graph is built.
TEST(ImportMemoryBudget, DeclaredCountBeyondTheBudgetIsRefusedEarly) {
    QTemporaryDir tmp;
    struct Case {
        const char *file, *text;
        std::uint64_t budget;
        const char *need;
    };
    const Case cases[] = {
        {"declared.net", "*Vertices 16777216\n", 256u << 20, "16,777,216 nodes, 0 edges"},
        {"declared-with-edges.net", "*Vertices 1000000\n*Edges\n1 2\n", 64u << 20,
         "1,000,000 nodes, 1 edges"},
        {"few.edges", "a b\nb c\n", 500, "3 nodes, 2 edges"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = tmp.filePath(c.file).toStdString();
        std::ofstream(path) << c.text;
        ImportOptions o;
        o.memoryBudget = c.budget;
        std::set<std::string> stages;
        o.progress = [&](double, const std::string &stage) {
            stages.insert(stage);
            return true;
        };
        const ImportResult r = importGraph(path, o);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.graph, nullptr);
        EXPECT_EQ(r.error.rfind(path + ": the graph (" + c.need + ") would need about ", 0), 0u)
            << r.error;
        EXPECT_NE(r.error.find("of memory, more than the"), std::string::npos) << r.error;
        EXPECT_EQ(stages, std::set<std::string>{"reading"});
        // Without a limit, or one it fits, the same file is read.
        o.memoryBudget = c.budget < 1000 ? 0 : importMemoryEstimate(1000000, 1, true);
        if (c.budget < (64u << 20)) {
            EXPECT_TRUE(importGraph(path, o).ok());
        }
    }
    EXPECT_GT(ImportOptions().memoryBudget, 0u); // half the machine's memory
}

// File names that are not UTF-8 used to be "not found" by the XML readers, which took the
// name through a QString.
TEST(ImportMessages, FileNamesThatAreNotUtf8AreOpened) {
    QTemporaryDir tmp;
    for (const char *file :
         {"default.graphml", "sample.gexf", "sample.gml", "sample.net", "sample.edges"}) {
        SCOPED_TRACE(file);
        const std::string name = tmp.path().toStdString() + "/\xff\xfe-latin1-\xe9-" + file;
        {
            std::ifstream in(example(file), std::ios::binary);
            std::ofstream out(name, std::ios::binary);
            out << in.rdbuf();
        }
        const ImportResult r = importGraph(name);
        EXPECT_TRUE(r.ok()) << r.error;
        ::unlink(name.c_str()); // QTemporaryDir cannot remove a name it cannot decode
    }
}

// A symlink loop, an unreadable folder and igraph's GML limits used to say "no such file",
// "unexpected ERROR" or "Non-integer node id": each says what is wrong.
TEST(ImportMessages, FailuresSayWhatIsWrongInPlainWords) {
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    ASSERT_EQ(::symlink((dir + "/b.gml").c_str(), (dir + "/a.gml").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/a.gml").c_str(), (dir + "/b.gml").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/closed").c_str(), 0700), 0);
    std::ofstream(dir + "/closed/g.gml") << "graph [ node [ id 1 ] ]\n";
    ASSERT_EQ(::chmod((dir + "/closed").c_str(), 0), 0);
    const std::string corpus = std::string(CORVENA_SOURCE_DIR) + "/tests/core/import/corpus/gml/";
    struct Case {
        std::string path;
        const char *message;
    };
    const Case cases[] = {
        {dir + "/missing.gml", ": cannot open the file: no such file"},
        {dir + "/a.gml", ": cannot open the file: the path runs in a loop of symbolic links"},
        {dir + "/closed/g.gml", ": cannot open the file: permission denied"},
        {dir + "/plain-file/x.gml", ": cannot open the file: a part of the path is not a folder"},
        {corpus + "lists-nested-32-deep.gml",
         ": line 2: lists are nested more than 31 deep, which cannot be read"},
        {corpus + "node-id-past-32-bits.gml",
         ": line 3: node id 2147483648 is out of range (-2147483648 to 2147483647)"},
    };
    std::ofstream(dir + "/plain-file");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        if (c.path.find("/closed/") != std::string::npos && ::geteuid() == 0)
            continue; // permissions do not bind root
        const ImportResult r = importGraph(c.path);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error.rfind(c.path + c.message, 0), 0u) << r.error;
    }
    ::chmod((dir + "/closed").c_str(), 0700); // so that the folder can be removed
}

// The edge-list reader used to hold the whole file: a 2 GB file with a hole (a sparse file)
// cost 2 GB before its first NUL byte was seen. It reads a line at a time now.
TEST(ImportStreaming, EdgeListWithAGigabyteHoleIsRefusedInLittleMemory) {
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("holes.edges").toStdString();
    {
        std::ofstream out(path);
        for (int i = 0; i < 2000; ++i) // past the 4 KiB the binary check looks at
            out << i << ' ' << i + 1 << '\n';
    }
    ASSERT_EQ(::truncate(path.c_str(), 1l << 30), 0); // the rest a hole, no disk used
    long grownKb = 0;
    const ImportResult r = importWithPeak(path, grownKb);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, path + ": line 2001: not a graph file (binary content: a NUL byte)");
    EXPECT_LT(grownKb, 128l << 10) << "KiB more at the peak";
}

// Qt's XML reader holds the characters between two tags whole, as UTF-16: 1 GB of whitespace
// used to end in "std::bad_alloc" at 2 GB, and then was refused past 64 MB. Such a run is
// skipped as it streams by now; the lines after it keep their numbers.
TEST(ImportStreaming, XmlWithHundredsOfMegabytesOfWhitespaceIsReadInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine: the peak is "
                    "measured in the plain build";
#endif
    QTemporaryDir tmp;
    std::string blank(1 << 20, ' ');
    blank.back() = '\n';
    for (const char *file : {"blank.graphml", "blank.gexf"}) {
        SCOPED_TRACE(file);
        const std::string path = tmp.filePath(file).toStdString();
        const bool gexf = std::string(file).find("gexf") != std::string::npos;
        {
            std::ofstream out(path);
            out << (gexf ? "<gexf><graph><nodes><node id=\"a\"/>\n"
                         : "<graphml><graph edgedefault=\"undirected\"><node id=\"a\"/>\n");
            for (int i = 0; i < 200; ++i)
                out << blank;
            // Line 202: a value that draws a warning with its line.
            out << (gexf ? "<node id=\"b\"><attvalue for=\"nothing\" value=\"1\"/></node>"
                           "</nodes></graph></gexf>\n"
                         : "<node id=\"b\"><data key=\"nothing\">1</data></node></graph>"
                           "</graphml>\n");
        }
        long grownKb = 0;
        const ImportResult r = importWithPeak(path, grownKb);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.graph->numberOfNodes(), 2u);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0].rfind(path + ": line 202: ", 0), 0u) << r.warnings[0];
        EXPECT_LT(grownKb, 64l << 10) << "KiB more at the peak";
    }
}

// What XmlInput hands the XML reader of a file, with the names of the elements whose text is
// kept and a lowered limit for one token.
struct Filtered {
    std::vector<std::string> elements; // "name@line" of each start element, the file's lines
    std::vector<std::string> texts;    // the text of each kept element
    std::string error;                 // the reader's or the limit's
    qint64 readerBytes = 0;            // what the reader got
};

Filtered filterXml(const std::string &text, qint64 limit,
                   long maxAttributes = io::kMaxQtXmlAttributes) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("in.xml");
    std::ofstream(path.toStdString(), std::ios::binary) << text;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    io::XmlInput input(file, {"data"}, limit, maxAttributes);
    QXmlStreamReader xml(&input);
    Filtered out;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        out.elements.push_back(xml.name().toString().toStdString() + "@" +
                               std::to_string(input.line(xml.lineNumber())));
        if (xml.name() == QLatin1String("data"))
            out.texts.push_back(xml.readElementText().toStdString());
    }
    out.readerBytes = xml.characterOffset();
    if (input.refused())
        out.error = input.refusedMessage();
    else if (xml.hasError())
        out.error = xml.errorString().toStdString();
    return out;
}

// Text outside the kept elements, comments and CDATA there are cut as they stream by: the
// reader sees little of them, still parses what is left, and the lines after them are right.
TEST(XmlInput, IgnoredTextCommentsAndCdataStreamByWithTheirLines) {
    const std::string lines(5000, '\n');
    struct Case {
        const char *name;
        std::string filler; // between <a> and the second <b>
    };
    const Case cases[] = {
        {"whitespace", lines + std::string(1 << 20, ' ')},
        {"text", std::string(1 << 20, 'x') + lines},
        {"references",
         [] {
             std::string s;
             for (int i = 0; i < 100000; ++i)
                 s += "&amp;&#233;\n";
             return s;
         }()},
        {"multibyte",
         [] {
             std::string s;
             for (int i = 0; i < 200000; ++i)
                 s += i % 1000 ? "\xc3\xa9\xe2\x82\xac" : "\n";
             return s;
         }()},
        {"comment", "<!--" + std::string(1 << 20, '-').replace(0, 2, "x ") + lines + " -->"},
        {"cdata", "<![CDATA[" + std::string(1 << 20, '<') + lines + "]]>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "<r>\n<a>" + c.filler + "</a>\n<b/><data>kept</data>\n</r>\n";
        const long after = long(std::count(text.begin(), text.end(), '\n')) - 1; // <b>'s line
        const Filtered f = filterXml(text, 1000);
        EXPECT_EQ(f.error, "");
        EXPECT_EQ(f.elements, (std::vector<std::string>{"r@1", "a@2", "b@" + std::to_string(after),
                                                        "data@" + std::to_string(after)}));
        EXPECT_EQ(f.texts, std::vector<std::string>{"kept"});
        EXPECT_LT(f.readerBytes, 16 << 10) << "of " << text.size();
    }
}

// A step of the input can give more than one byte (a comment's end), which overran a reader's
// buffer that had room for one: what does not fit waits for the next read.
TEST(XmlInput, GivesTheSameInPiecesOfAnySize) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("in.xml");
    std::ofstream(path.toStdString(), std::ios::binary)
        << "<r><!--" << std::string(10000, 'c') << "\n\n-->" << std::string(5000, ' ')
        << "\n\n<data><![CDATA[x]]></data><!---->" << std::string(5000, 't') << "</r>\n";
    std::vector<QByteArray> outs;
    for (qint64 piece : {1, 2, 3, 7, 65536}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        io::XmlInput input(file, {"data"});
        QByteArray all;
        for (QByteArray got; !(got = input.read(piece)).isEmpty();)
            all += got;
        outs.push_back(all);
    }
    for (const QByteArray &o : outs)
        EXPECT_EQ(o, outs.back()) << o.size() << " bytes, not " << outs.back().size();
    EXPECT_TRUE(outs.back().contains("<data><![CDATA[x]]></data><!---->ttt"));
    EXPECT_TRUE(outs.back().endsWith("</r>\n"));
}

// Text that the readers keep, and tags, pass whole up to the limit; past it the input ends with
// one message instead of holding the run.
TEST(XmlInput, KeptTextAndTagsPastTheLimitAreRefused) {
    struct Case {
        const char *name;
        std::string text;
        bool refused;
    };
    const std::string under(900, 'v'), over(1100, 'v');
    const Case cases[] = {
        {"text under", "<r><data>" + under + "</data></r>", false},
        {"text over", "<r><data>" + over + "</data></r>", true},
        {"cdata over", "<r><data><![CDATA[" + over + "]]></data></r>", true},
        {"nested text over", "<r><data><label>" + over + "</label></data></r>", true},
        {"attribute over", "<r><node id=\"" + over + "\"/></r>", true},
        {"comment in kept text", "<r><data>a<!--" + over + "-->b</data></r>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Filtered f = filterXml(c.text, 1000);
        EXPECT_EQ(f.error, c.refused ? "more than 1000 bytes in one tag or element text: not a "
                                       "graph file this reader can hold"
                                     : "");
        if (!c.refused) {
            EXPECT_EQ(f.texts.size(), 1u);
        }
    }
    EXPECT_EQ(filterXml("<r><data>" + under + "</data></r>", 1000).texts,
              std::vector<std::string>{under});
    EXPECT_EQ(filterXml("<r><data>a<!--" + over + "-->b</data></r>", 1000).texts,
              std::vector<std::string>{"ab"});
}

// Qt's reader compares each attribute of an element with all before it: 100,000 on one element
// took it half a minute, 10^6 hours. Past the bound (3 here) the input ends with one message, in
// UTF-8 and in UTF-16's code units alike; quotes outside start tags count for nothing.
TEST(XmlInput, ElementsWithTooManyAttributesAreRefused) {
    const struct {
        const char *name;
        std::string text;
        bool refused;
    } cases[] = {
        {"three attributes", "<r a=\"1\" b='2' c=\"3\"/>", false},
        {"four attributes", "<r a=\"1\" b='2' c=\"3\" d=\"4\"/>", true},
        {"a namespace declaration counts", "<r xmlns:p=\"u\" b=\"2\" c=\"3\" p:d=\"4\"/>", true},
        {"quotes in values", "<r a='\"' b=\"'\" c='\"\"\"\"'/>", false},
        {"three on each of many elements",
         "<r a='1' b='2' c='3'><s a='1' b='2' c='3'/><s a='1' b='2' c='3'></s></r>", false},
        {"quotes in text, comments, CDATA, instructions and the declaration",
         "<?xml version=\"1.0\" standalone=\"no\"?><?pi \"1\" \"2\" \"3\" "
         "\"4\"?><r a='1'><!-- \"1\" > \"2\" \"3\" \"4\" --><data><![CDATA[\"1\" > \"2\" "
         "\"3\" \"4\"]]></data>\"1\" \"2\" \"3\" \"4\"</r>",
         false},
    };
    const std::string refused =
        "more than 3 attributes on one element: not a graph file this reader can hold";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromStdString(c.text);
        for (const char *codec : {"UTF-8", "UTF-16LE", "UTF-16BE"}) {
            SCOPED_TRACE(codec);
            // UTF-16 comes with its byte order mark.
            const QByteArray bytes = QTextCodec::codecForName(codec)->fromUnicode(text);
            EXPECT_EQ(bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"),
                      std::string(codec) != "UTF-8");
            const Filtered f = filterXml(bytes.toStdString(), 1000, 3);
            EXPECT_EQ(f.error, c.refused ? refused : "");
        }
    }
}

// The GML reader's graphics pass used to read the file a second time into one string (twice,
// through a string stream): it reads a character at a time now.
TEST(ImportStreaming, GmlWithAHundredMegabytesOfWhitespaceIsReadInLittleMemory) {
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("blank.gml").toStdString();
    {
        std::ofstream out(path);
        out << "graph [\n  node [ id 1 graphics [ x 0 y 0 ] ]\n";
        const std::string blank(1 << 20, ' ');
        for (int i = 0; i < 128; ++i)
            out << blank;
        out << "\n  node [ id 2 graphics [ x 1 y 2 ] ]\n  edge [ source 1 target 2 ]\n]\n";
    }
    long grownKb = 0;
    const ImportResult r = importWithPeak(path, grownKb);
    ASSERT_TRUE(r.ok()) << r.error;
    const auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
    EXPECT_EQ(layout->getNodeValue(nth(*r.graph, 1)), Coord(1, 2, 0));
    EXPECT_LT(grownKb, 64l << 10) << "KiB more at the peak";
}

// Declared keys used to cost 16 bytes per key and node (igraph's table and the copy of it):
// 5,000 keys on 20,000 nodes without a value took 1.5 GB. Keys without values cost nothing
// per node now, and keys with values, defaults or comments around them read as before.
TEST(ImportAttributes, DeclaredKeysWithoutValuesCostNothingPerNode) {
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("keys.graphml").toStdString();
    const int keys = 2000, nodes = 5000;
    {
        std::ofstream out(path);
        out << "<graphml>\n<!-- <key id=\"k0\" for=\"node\" attr.name=\"c\"/> -->\n";
        for (int k = 0; k < keys; ++k)
            out << "<key id=\"k" << k << "\" for=\"node\" attr.name=\"a" << k << "\" attr.type=\""
                << (k % 2 ? "double" : "string") << "\">" << (k == 7 ? "<desc>a > b</desc>" : "")
                << "</key>\n";
        out << "<key id=\"d\" for=\"node\" attr.name=\"withDefault\" attr.type=\"double\">"
               "<default>2.5</default></key>\n"
               "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
               "<graph edgedefault=\"undirected\">\n";
        for (int n = 0; n < nodes; ++n)
            out << "<node id=\"n" << n << "\">"
                << (n == 3 ? "<data key=\"k5\">7</data><data key=\"k6\">seven</data>" : "")
                << "</node>\n";
        out << "<edge source=\"n0\" target=\"n1\"><data key=\"w\">4</data></edge>\n"
               "</graph></graphml>\n";
    }
    long grownKb = 0;
    const ImportResult r = importWithPeak(path, grownKb);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_LT(grownKb, 64l << 10) << "KiB more at the peak";
    const Graph &g = *r.graph;
    EXPECT_EQ(g.numberOfNodes(), unsigned(nodes));
    // Every key is a property; values where the file has them, else the default.
    const auto *number = g.findProperty<DoubleProperty>("a1");
    const auto *text = g.findProperty<StringProperty>("a2");
    ASSERT_TRUE(number && text);
    EXPECT_EQ(number->getNodeValue(nth(g, 3)), 0.0);
    EXPECT_EQ(text->getNodeValue(nth(g, 3)), "");
    EXPECT_TRUE(g.findProperty<DoubleProperty>("a1999") && g.findProperty<StringProperty>("a0"));
    const auto *givenNumber = g.findProperty<DoubleProperty>("a5");
    const auto *givenText = g.findProperty<StringProperty>("a6");
    ASSERT_TRUE(givenNumber && givenText);
    EXPECT_EQ(givenNumber->getNodeValue(nth(g, 3)), 7.0);
    EXPECT_EQ(givenNumber->getNodeValue(nth(g, 4)), 0.0);
    EXPECT_EQ(givenText->getNodeValue(nth(g, 3)), "seven");
    EXPECT_EQ(givenText->getNodeValue(nth(g, 4)), "");
    const auto *withDefault = g.findProperty<DoubleProperty>("withDefault");
    ASSERT_NE(withDefault, nullptr);
    EXPECT_EQ(withDefault->getNodeValue(nth(g, 4000)), 2.5);
    const auto *weight = g.findProperty<DoubleProperty>("weight");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->getEdgeValue(nthEdge(g, 0)), 4.0);
}

// Keys with a default or a value on one node used to cost a value per key and node: 5,000 keys
// on 20,000 nodes took 4.7 GB in GraphML (igraph's table), 3.9 GB in GEXF (the defaults
// written out for every node) and 1.6 GB in GML (igraph's table again, without defaults). The
// values given and one default per key are kept now.
TEST(ImportAttributes, KeysWithDefaultsOrOneValueCostNothingPerNode) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine: the peak is "
                    "measured in the plain build";
#endif
    const int keys = 2000, nodes = 5000;
    // Key k is text when even, else numeric, with the default "k" (GML has none); node n < keys
    // has a value of key n, "v<2n>" (no number on the numeric keys of GraphML and GEXF: a
    // warning each, three shown and the others counted), or 2n on GML's numeric keys.
    struct Format {
        const char *file;
        std::function<void(std::ostream &)> write;
        const char *unsetText;
        double unsetNumber, givenNumber;
        size_t warnings;
    };
    const auto xml = [](bool gexf) {
        return [gexf](std::ostream &out) {
            out << (gexf ? "<gexf><graph><attributes class=\"node\">\n" : "<graphml>\n");
            for (int k = 0; k < keys; ++k)
                out << (gexf ? "<attribute id=\"k" : "<key id=\"k") << k
                    << (gexf ? "\" title=\"a" : "\" for=\"node\" attr.name=\"a") << k
                    << (gexf ? "\" type=\"" : "\" attr.type=\"") << (k % 2 ? "double" : "string")
                    << "\"><default>" << k
                    << (gexf ? "</default></attribute>\n" : "</default></key>\n");
            out << (gexf ? "</attributes><nodes>\n" : "<graph edgedefault=\"undirected\">\n");
            for (int n = 0; n < nodes; ++n) {
                out << "<node id=\"n" << n << "\">";
                if (n < keys)
                    out << (gexf ? "<attvalue for=\"k" : "<data key=\"k") << n
                        << (gexf ? "\" value=\"v" : "\">v") << n * 2 << (gexf ? "\"/>" : "</data>");
                out << "</node>\n";
            }
            out << (gexf ? "</nodes></graph></gexf>\n" : "</graph></graphml>\n");
        };
    };
    const Format formats[] = {
        {"keys.graphml", xml(false), "2", 3.0, 3.0, size_t(keys / 2)},
        {"keys.gexf", xml(true), "2", 3.0, 3.0, size_t(keys / 2)},
        {"keys.gml",
         [](std::ostream &out) {
             out << "graph [\n";
             for (int n = 0; n < nodes; ++n) {
                 out << "node [ id " << n;
                 if (n < keys)
                     out << " a" << n << (n % 2 ? " " : " \"v") << n * 2 << (n % 2 ? "" : "\"");
                 out << " ]\n";
             }
             out << "]\n";
         },
         "", 0.0, 6.0, 0},
    };
    QTemporaryDir tmp;
    for (const Format &f : formats) {
        SCOPED_TRACE(f.file);
        const std::string path = tmp.filePath(f.file).toStdString();
        {
            std::ofstream out(path);
            f.write(out);
        }
        long grownKb = 0;
        const ImportResult r = importWithPeak(path, grownKb);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_LT(grownKb, 64l << 10) << "KiB more at the peak";
        const Graph &g = *r.graph;
        const auto *text = g.findProperty<StringProperty>("a2");
        const auto *number = g.findProperty<DoubleProperty>("a3");
        ASSERT_TRUE(text && number);
        EXPECT_EQ(text->getNodeValue(nth(g, 2)), "v4");
        EXPECT_EQ(text->getNodeValue(nth(g, 4999)), f.unsetText);
        EXPECT_EQ(number->getNodeValue(nth(g, 3)), f.givenNumber);
        EXPECT_EQ(number->getNodeValue(nth(g, 4999)), f.unsetNumber);
        if (f.warnings == 0) {
            EXPECT_EQ(r.warnings.size(), 0u);
            continue;
        }
        ASSERT_EQ(r.warnings.size(), 3u);
        EXPECT_NE(
            r.warnings.back().find("(... and " + std::to_string(f.warnings - 3) + " more like it)"),
            std::string::npos)
            << r.warnings.back();
    }
}

// The flat attributes that igraph is not shown still count for its lines, and read as it read
// them: one that is sometimes text is text, entities are decoded and the first odd '&' is
// named with its line.
TEST_F(TempFiles, GmlAttributesBesideIgraphKeepLinesAndValues) {
    const std::string ok =
        write("ok.gml", "graph [\n  directed 0 title \"t\"\n  node [ id 1 label \"one\ntwo\"\n"
                        "# a comment\n    w 2.5 mixed 3 graphics [ x 1 y 2 ] ]\n"
                        "  node [ id 2 mixed \"text\" w -1e3 tag [ a 1 ] note \"x &y\" ]\n"
                        "  edge [ source 1 target 2 weight 4 label \"e &amp; f\" ]\n]\n");
    const ImportResult r = importGraph(ok);
    ASSERT_TRUE(r.ok()) << r.error;
    const Graph &g = *r.graph;
    const auto *label = g.findProperty<StringProperty>(viewprop::Label);
    EXPECT_EQ(label->getNodeValue(nth(g, 0)), "one\ntwo");
    EXPECT_EQ(label->getEdgeValue(nthEdge(g, 0)), "e & f");
    const auto *mixed = g.findProperty<StringProperty>("mixed");
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->getNodeValue(nth(g, 0)), "3");
    EXPECT_EQ(mixed->getNodeValue(nth(g, 1)), "text");
    EXPECT_EQ(g.findProperty<DoubleProperty>("w")->getNodeValue(nth(g, 1)), -1000.0);
    EXPECT_EQ(g.findProperty<DoubleProperty>("weight")->getEdgeValue(nthEdge(g, 0)), 4.0);
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(),
                        ok + ": line 7: Unterminated entity or stray & character found, will be "
                             "returned verbatim."),
              r.warnings.end());

    // igraph's errors after attributes that span lines name the file's line.
    const std::string broken =
        write("broken.gml", "graph [\n  node [ id 1 label \"a\nb\nc\" ]\n  node [ id 2 w 1 ]\n"
                            "  edge [ source 1 target 2 weight ]\n]\n");
    const ImportResult b = importGraph(broken);
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(b.error.rfind(broken + ": line 6: ", 0), 0u) << b.error;
}

// igraph used to read GraphML's keys: "all" keys and keys without attr.type were dropped, one
// value that was no number failed the whole file ("Parse error"), and undirected edges came
// out with their ends swapped. The reader's own rules, each with its warning and line.
// "nan" in a numeric attribute was dropped without a word (its element got the default);
// it is still left out, with one warning for the attribute in every format. "inf" is a value
// and kept. View fields (here size) ignore both, with one warning too.
TEST_F(TempFiles, NanValuesAreLeftOutWithOneWarningAndInfinitiesKept) {
    const std::string left = "attribute 'weight': 2 values 'nan' left out; their elements keep "
                             "the attribute's default";
    const struct {
        const char *file;
        std::string text;
        std::vector<std::string> warnings;
    } cases[] = {
        {"w.graphml",
         "<graphml><key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>"
         "<key id=\"s\" for=\"node\" attr.name=\"size\" attr.type=\"double\"/><graph>"
         "<node id=\"a\"><data key=\"s\">nan</data></node><node id=\"b\"><data key=\"s\">"
         "inf</data></node><edge source=\"a\" target=\"b\"><data key=\"w\">nan</data></edge>"
         "<edge source=\"a\" target=\"b\"><data key=\"w\">inf</data></edge><edge source=\"a\" "
         "target=\"b\"><data key=\"w\">NaN</data></edge></graph></graphml>",
         {"attribute 'size': 2 values that are not a finite number ignored", left}},
        {"w.gexf",
         "<gexf><graph><nodes><node id=\"a\"/><node id=\"b\"/></nodes><edges><edge "
         "source=\"a\" target=\"b\" weight=\"nan\"/><edge source=\"a\" target=\"b\" "
         "weight=\"inf\"/><edge source=\"a\" target=\"b\" weight=\"nan\"/></edges></graph>"
         "</gexf>",
         {left}},
        {"w.edges", "a b nan\na b inf\na b nan\n", {left}},
        {"w.net", "*Vertices 2\n*Edges\n1 2 nan\n1 2 inf\n1 2 nan\n", {left}},
        {"w.gml",
         "graph [ node [ id 1 ] node [ id 2 ] edge [ source 1 target 2 weight nan ] edge [ "
         "source 1 target 2 weight inf ] edge [ source 1 target 2 weight nan ] ]",
         {left}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = write(c.file, c.text);
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
        std::vector<std::string> expected;
        for (const std::string &w : c.warnings)
            expected.push_back(path + ": " + w);
        EXPECT_EQ(r.warnings, expected);
        const auto *weight = r.graph->findProperty<DoubleProperty>("weight");
        ASSERT_NE(weight, nullptr);
        const auto &edges = r.graph->edges();
        ASSERT_EQ(edges.size(), 3u);
        EXPECT_EQ(weight->getEdgeValue(edges[0]), 0.0);
        EXPECT_EQ(weight->getEdgeValue(edges[1]), INFINITY);
        EXPECT_EQ(weight->getEdgeValue(edges[2]), 0.0);
    }
}

TEST(ImportAttributes, GraphMLKeysForAllUndeclaredAndOddValues) {
    const std::string path =
        std::string(CORVENA_SOURCE_DIR) +
        "/tests/core/import/corpus/graphml/keys-for-all-undeclared-and-odd-values.graphml";
    const ImportResult r = importGraph(path);
    ASSERT_TRUE(r.ok()) << r.error;
    const Graph &g = *r.graph;
    ASSERT_EQ(g.numberOfNodes(), 3u); // "a" twice is one node; the second graph is not read
    ASSERT_EQ(g.numberOfEdges(), 2u);
    EXPECT_EQ(g.source(nthEdge(g, 0)), nth(g, 1));
    EXPECT_EQ(g.target(nthEdge(g, 0)), nth(g, 0));
    const auto *label = g.findProperty<StringProperty>(viewprop::Label);
    EXPECT_EQ(label->getNodeValue(nth(g, 2)), "b::c");
    const auto *tag = g.findProperty<StringProperty>("tag");
    const auto *weight = g.findProperty<DoubleProperty>("weight");
    const auto *flag = g.findProperty<DoubleProperty>("flag");
    const auto *unnamed = g.findProperty<DoubleProperty>("unnamed");
    ASSERT_TRUE(tag && weight && flag && unnamed);
    EXPECT_FALSE(g.existProperty("untyped") || g.existProperty("title"));
    const std::vector<std::string> tags{tag->getNodeValue(nth(g, 0)), tag->getNodeValue(nth(g, 2)),
                                        tag->getEdgeValue(nthEdge(g, 0)),
                                        tag->getEdgeValue(nthEdge(g, 1))};
    EXPECT_EQ(tags, (std::vector<std::string>{"none", "inner", "edge tag", "none"}));
    EXPECT_EQ(weight->getNodeValue(nth(g, 0)), 1.5); // "abc": the default
    EXPECT_EQ(weight->getNodeValue(nth(g, 1)), 2.0);
    EXPECT_EQ(flag->getNodeValue(nth(g, 0)), 1.0);
    EXPECT_EQ(flag->getNodeValue(nth(g, 1)), 0.0);
    EXPECT_EQ(unnamed->getEdgeValue(nthEdge(g, 0)), 7.0);
    const std::vector<std::string> expected{
        "line 7: key 'u' has no attr.type; its values are ignored",
        "line 11: value 'abc' of 'weight' is not a number; ignored",
        "line 11: value of the undeclared key 'zz' ignored",
        "line 15: node id 'a' is used twice; read as one node",
        "line 18: hyperedges are not read",
        "line 20: only the first graph of the file is read",
        "graph attribute 'title' ignored",
    };
    std::vector<std::string> got;
    for (const std::string &w : r.warnings)
        got.push_back(w.substr(path.size() + 2));
    EXPECT_EQ(got, expected);
}

// A declared count buys nodes, each costing what the import needs for it at its peak: ~240
// bytes a bare node once, ~100 now. Measured from a reset high-water mark of this process.
TEST(ImportMemoryBudget, BareNodeCostsAboutAHundredBytesAtThePeak) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine: the peak is "
                    "measured in the plain build";
#endif
    const auto status = [](const char *key) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key, 0) == 0)
                return std::stol(line.substr(std::strlen(key)));
        return -1l;
    };
    if (!(std::ofstream("/proc/self/clear_refs") << "5"))
        GTEST_SKIP() << "the peak cannot be reset here";
    QTemporaryDir tmp;
    const std::string path = tmp.filePath("bare.net").toStdString();
    const unsigned nodes = 2000000;
    std::ofstream(path) << "*Vertices " << nodes << "\n*Edges\n1 2\n";
    const long before = status("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    {
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
    }
    const double perNode = double(status("VmHWM:") - before) * 1024.0 / nodes;
    EXPECT_LT(perNode, 140.0);
    EXPECT_GT(importMemoryEstimate(1, 0, true), std::uint64_t(perNode)); // the estimate covers it
}

// Nodes at one point far from the others each searched the whole spacing grid (a fuzzer's
// timeout, see corpus/net/many-nodes-at-one-point-far-from-the-others.net): the search is
// made once per point, with the same result.
TEST(Spacing, CoincidentNodesFarFromTheOthersGetTheirNearestOtherPoint) {
    std::vector<Coord> pts(5000, Coord(0, 0, 0));
    pts.push_back(Coord(1000, 0, 0));
    pts.push_back(Coord(0, 3000, 0));
    EXPECT_FLOAT_EQ(io::medianNearestNeighbour(pts), 1000.f);
    pts.assign(3, Coord(5, 5, 0)); // one point only: no spacing
    EXPECT_EQ(io::medianNearestNeighbour(pts), 0.f);
}

// Points on a line make a grid one cell high and 4096 wide, whose every ring was walked
// whole: two nodes took 90 ms (seconds in the fuzzers' build, corpus/edges/
// two-nodes-on-a-line.edges). Only the cells on the grid are searched now, with the same
// nearest points, along either axis and with the ends anywhere on the line.
TEST(Spacing, PointsOnALineGetTheirNearestOtherPoint) {
    struct Case {
        const char *name;
        std::vector<Coord> pts;
        float median;
    };
    const Case cases[] = {
        {"two, horizontal", {Coord(5, 0, 0), Coord(10, 0, 0)}, 5.f},
        {"two, vertical", {Coord(0, -3, 0), Coord(0, 9, 0)}, 12.f},
        {"uneven", {Coord(0, 1, 0), Coord(1, 1, 0), Coord(100, 1, 0), Coord(1000, 1, 0)}, 99.f},
        {"one far off a line",
         {Coord(0, 0, 0), Coord(1, 0, 0), Coord(2, 0, 0), Coord(1, 50, 0)},
         1.f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(io::medianNearestNeighbour(c.pts), c.median) << c.name;
}

TEST(RobustBounds, IgnoresFarOutliersAndNonFinite) {
    auto g = makeGridGraph(20, 20);
    auto *layout = g->getProperty<LayoutProperty>(viewprop::Layout);
    const Bounds plain = robustBounds(*g, *layout);
    ASSERT_TRUE(plain.valid);
    // Every node of an even drawing stays inside.
    EXPECT_LE(plain.min.getX(), 0.f);
    EXPECT_GE(plain.max.getX(), 19.f);
    const node far = g->addNode();
    layout->setNodeValue(far, Coord(1e6f, -1e6f, 0));
    const node bad = g->addNode();
    layout->setNodeValue(bad, Coord(NAN, INFINITY, 0));
    const Bounds b = robustBounds(*g, *layout);
    ASSERT_TRUE(b.valid);
    EXPECT_LT(b.max.getX(), 25.f);
    EXPECT_GT(b.min.getY(), -5.f);
    Graph empty;
    EXPECT_FALSE(robustBounds(empty, *empty.getProperty<LayoutProperty>("layout")).valid);
}

TEST(Generators, DeterministicWithRequestedCounts) {
    ClusteredGraphParams p;
    p.nodes = 2000;
    p.edges = 6000;
    p.clusters = 4;
    p.seed = 7;
    auto a = makeClusteredGraph(p), b = makeClusteredGraph(p);
    EXPECT_EQ(a->numberOfNodes(), 2000u);
    EXPECT_EQ(a->numberOfEdges(), 6000u);
    auto *la = a->findProperty<LayoutProperty>(viewprop::Layout);
    auto *lb = b->findProperty<LayoutProperty>(viewprop::Layout);
    for (unsigned i = 0; i < 2000; i += 97)
        EXPECT_EQ(la->getNodeValue(nth(*a, i)), lb->getNodeValue(nth(*b, i)));
    for (unsigned i = 0; i < 6000; i += 101) {
        EXPECT_EQ(a->ends(nthEdge(*a, i)).first.id, b->ends(nthEdge(*b, i)).first.id);
        EXPECT_EQ(a->ends(nthEdge(*a, i)).second.id, b->ends(nthEdge(*b, i)).second.id);
        EXPECT_NE(a->source(nthEdge(*a, i)), a->target(nthEdge(*a, i)));
    }
    p.seed = 8;
    auto c = makeClusteredGraph(p);
    EXPECT_NE(la->getNodeValue(nth(*a, 0)),
              c->findProperty<LayoutProperty>(viewprop::Layout)->getNodeValue(nth(*c, 0)));
    EXPECT_TRUE(a->existProperty(viewprop::Color) && a->existProperty(viewprop::Size) &&
                a->existProperty(viewprop::BorderColor) && a->existProperty(viewprop::Label));

    // Most edges are short: the median edge is far below the square's width.
    std::vector<float> len;
    for (edge e : a->edges())
        len.push_back((la->getNodeValue(a->source(e)) - la->getNodeValue(a->target(e))).norm());
    std::nth_element(len.begin(), len.begin() + len.size() / 2, len.end());
    EXPECT_LT(len[len.size() / 2], 50.f);

    auto grid = makeGridGraph(4, 3);
    EXPECT_EQ(grid->numberOfNodes(), 12u);
    EXPECT_EQ(grid->numberOfEdges(), 3u * 3 + 4u * 2);
    EXPECT_EQ(makeGridGraph(0, 5)->numberOfNodes(), 0u);
    ClusteredGraphParams tiny;
    tiny.nodes = 0;
    tiny.edges = 10;
    EXPECT_EQ(makeClusteredGraph(tiny)->numberOfEdges(), 0u);
}

TEST_F(TempFiles, GraphMLExportReadsBack) {
    ClusteredGraphParams p;
    p.nodes = 300;
    p.edges = 900;
    auto g = makeClusteredGraph(p);
    const std::string path = dir_.path().toStdString() + "/out.graphml";
    std::string error;
    ASSERT_TRUE(exportGraphML(*g, path, &error)) << error;
    ImportResult r = importGraph(path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.graph->numberOfNodes(), 300u);
    EXPECT_EQ(r.graph->numberOfEdges(), 900u);
    auto *a = g->findProperty<LayoutProperty>(viewprop::Layout);
    auto *b = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
    auto *ca = g->findProperty<ColorProperty>(viewprop::Color);
    auto *cb = r.graph->findProperty<ColorProperty>(viewprop::Color);
    for (unsigned i = 0; i < 300; i += 7) {
        EXPECT_EQ(a->getNodeValue(nth(*g, i)), b->getNodeValue(nth(*r.graph, i)));
        EXPECT_EQ(ca->getNodeValue(nth(*g, i)), cb->getNodeValue(nth(*r.graph, i)));
    }
    EXPECT_DOUBLE_EQ(
        r.graph->findProperty<DoubleProperty>("cluster")->getNodeValue(nth(*r.graph, 5)),
        g->findProperty<DoubleProperty>("cluster")->getNodeValue(nth(*g, 5)));
    EXPECT_FALSE(exportGraphML(*g, dir_.path().toStdString() + "/no/such/dir.graphml", &error));
}

// The border width is drawn too: it comes back as the view's, not as a file attribute renamed
// beside it (with a warning) while the read graph draws no borders.
TEST_F(TempFiles, GraphMLExportKeepsTheBorderWidth) {
    ClusteredGraphParams p;
    p.nodes = 20;
    p.edges = 30;
    auto g = makeClusteredGraph(p);
    auto *written = g->getProperty<DoubleProperty>(viewprop::BorderWidth);
    written->setAllNodeValue(0.5);
    written->setNodeValue(nth(*g, 3), 2.25);
    const std::string path = dir_.path().toStdString() + "/borders.graphml";
    std::string error;
    ASSERT_TRUE(exportGraphML(*g, path, &error)) << error;
    ImportResult r = importGraph(path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    EXPECT_FALSE(r.graph->existProperty(std::string("file_") + viewprop::BorderWidth));
    const auto *read = r.graph->findProperty<DoubleProperty>(viewprop::BorderWidth);
    ASSERT_NE(read, nullptr);
    for (unsigned i = 0; i < p.nodes; ++i)
        EXPECT_EQ(read->getNodeValue(nth(*r.graph, i)), i == 3 ? 2.25 : 0.5) << "node " << i;
}

TEST(ImportDefaultGraph, IsLargeClusteredAndPositioned) {
    ImportResult r = importGraph(example("default.graphml"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GE(r.graph->numberOfEdges(), 2000u);
    const Bounds b =
        robustBounds(*r.graph, *r.graph->findProperty<LayoutProperty>(viewprop::Layout));
    EXPECT_TRUE(b.valid);
}

} // namespace

// igraph 0.10.2 leaks two small vectors whenever its FR layout is interrupted (a cancel).
// libigraph has no frame pointers, so the fast unwinder stops at the allocation; our own
// igraph vectors are all owned by RAII wrappers.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:igraph_vector_init\n";
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
