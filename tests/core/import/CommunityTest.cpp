// Communities and the layout by communities of files without colours or coordinates.

#include "Communities.h"
#include "CommunityLayout.h"
#include "ForceLayout.h"
#include "PartitionMeasures.h"

#include <corvena/Property.h>
#include <corvena/io/GraphImport.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace cvn;

namespace {

std::string example(const std::string &name) {
    return std::string(CORVENA_SOURCE_DIR) + "/examples/" + name;
}

struct Planted {
    unsigned blocks, perBlock, edges;
    double inside;
};

// A planted partition as an edge list: node i (named i) in block i / perBlock; each edge
// inside one block with probability `inside`, else between any two nodes.
std::string writePlanted(const QTemporaryDir &dir, const Planted &p) {
    const std::string path = dir.filePath("planted.edges").toStdString();
    std::ofstream out(path);
    const unsigned n = p.blocks * p.perBlock;
    std::uint64_t s = 12345;
    const auto next = [&s](unsigned below) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return unsigned((s >> 33) % below);
    };
    for (unsigned k = 0; k < p.edges;) {
        const unsigned a = next(n);
        const bool in = next(1000) < unsigned(p.inside * 1000);
        const unsigned b = in ? a / p.perBlock * p.perBlock + next(p.perBlock) : next(n);
        if (a == b)
            continue;
        out << a << ' ' << b << '\n';
        ++k;
    }
    return path;
}

struct Read {
    std::vector<unsigned> block, community;
    std::vector<Coord> pos;
    std::vector<Color> color;
};

Read readPlanted(const ImportResult &r, unsigned perBlock) {
    Read out;
    const Graph &g = *r.graph;
    const auto *label = g.findProperty<StringProperty>(viewprop::Label);
    const auto *community = g.findProperty<DoubleProperty>(io::kCommunityProperty);
    const auto *layout = g.findProperty<LayoutProperty>(viewprop::Layout);
    const auto *color = g.findProperty<ColorProperty>(viewprop::Color);
    if (!label || !community || !layout || !color)
        return out;
    for (node n : g.nodes()) {
        out.block.push_back(unsigned(std::stoul(label->getNodeValue(n))) / perBlock);
        out.community.push_back(unsigned(community->getNodeValue(n)));
        out.pos.push_back(layout->getNodeValue(n));
        out.color.push_back(color->getNodeValue(n));
    }
    return out;
}

// A file of planted blocks without coordinates or colours opens with the blocks found as
// communities, in the palette's colours, and drawn apart.
TEST(Communities, PlantedBlocksAreFoundColouredAndLaidOutApart) {
    const Planted cases[] = {
        {8, 500, 21800, 0.92}, // 5.45 edges a node, as the benchmark's
        {3, 800, 12000, 0.85},
        {12, 150, 6000, 0.9},
    };
    for (const Planted &p : cases) {
        SCOPED_TRACE(std::to_string(p.blocks) + " blocks of " + std::to_string(p.perBlock));
        QTemporaryDir dir;
        const ImportResult r = importGraph(writePlanted(dir, p));
        ASSERT_TRUE(r.ok()) << r.error;
        const Read read = readPlanted(r, p.perBlock);
        // An edge list names the nodes with edges only.
        ASSERT_GE(read.block.size(), p.blocks * p.perBlock * 99 / 100);
        EXPECT_GE(io::normalisedMutualInformation(read.block, read.community), 0.8);
        EXPECT_GE(io::blockSeparation(read.pos, read.block), 1.5);
        // The palette's colours by community size, each community its own.
        std::map<unsigned, std::set<std::tuple<int, int, int>>> colours;
        for (size_t i = 0; i < read.color.size(); ++i)
            colours[read.community[i]].insert(
                {read.color[i].getR(), read.color[i].getG(), read.color[i].getB()});
        for (const auto &[c, set] : colours) {
            ASSERT_EQ(set.size(), 1u) << "community " << c;
            if (c < io::communityPalette().size()) {
                const Color want = io::communityPalette()[c];
                EXPECT_EQ(*set.begin(),
                          std::make_tuple(int(want.getR()), int(want.getG()), int(want.getB())))
                    << "community " << c;
            }
        }
        // Edges inside a community are drawn in its colour, the others in the default.
        const Graph &g = *r.graph;
        const auto *color = g.findProperty<ColorProperty>(viewprop::Color);
        const auto *community = g.findProperty<DoubleProperty>(io::kCommunityProperty);
        unsigned inside = 0, between = 0;
        for (edge e : g.edges()) {
            const auto [s, t] = g.ends(e);
            const Color c = color->getEdgeValue(e);
            if (community->getNodeValue(s) == community->getNodeValue(t)) {
                const Color n = color->getNodeValue(s);
                inside += c.getR() == n.getR() && c.getG() == n.getG() && c.getB() == n.getB();
            } else {
                between += c == defaultEdgeColor;
            }
        }
        EXPECT_GT(inside, g.numberOfEdges() / 2);
        EXPECT_GT(between, 0u);
    }
}

// The same file opens to the same picture: communities and positions alike.
TEST(Communities, SameFileSameCommunitiesAndPositions) {
    QTemporaryDir dir;
    const std::string path = writePlanted(dir, {4, 300, 5000, 0.9});
    const ImportResult a = importGraph(path), b = importGraph(path);
    ASSERT_TRUE(a.ok() && b.ok());
    const Read ra = readPlanted(a, 300), rb = readPlanted(b, 300);
    EXPECT_EQ(ra.community, rb.community);
    ASSERT_EQ(ra.pos.size(), rb.pos.size());
    for (size_t i = 0; i < ra.pos.size(); ++i)
        ASSERT_EQ(ra.pos[i], rb.pos[i]) << "node " << i;
}

// A file's own colours always win, and a file with its own drawing and colours gets no
// communities at all: it is drawn as it always was.
TEST(Communities, TheFilesOwnColoursAndDrawingWin) {
    for (const char *file :
         {"default.graphml", "gephi.graphml", "yed.graphml", "sample.gexf", "sample.gml"}) {
        const ImportResult r = importGraph(example(file));
        ASSERT_TRUE(r.ok()) << file << ": " << r.error;
        EXPECT_FALSE(r.graph->existProperty(io::kCommunityProperty)) << file;
    }
    QTemporaryDir dir;
    const std::string path = dir.filePath("colours.graphml").toStdString();
    {
        std::ofstream out(path);
        out << "<graphml><key id=\"c\" for=\"node\" attr.name=\"color\" attr.type=\"string\"/>"
               "<graph edgedefault=\"undirected\">";
        for (int i = 0; i < 300; ++i)
            out << "<node id=\"n" << i << "\"><data key=\"c\">#102030</data></node>";
        for (int i = 0; i < 300; ++i)
            out << "<edge source=\"n" << i << "\" target=\"n" << (i * 7 + 1) % 300 << "\"/>"
                << "<edge source=\"n" << i << "\" target=\"n" << (i + 1) % 300 << "\"/>";
        out << "</graph></graphml>";
    }
    const ImportResult r = importGraph(path);
    ASSERT_TRUE(r.ok()) << r.error;
    const auto *color = r.graph->findProperty<ColorProperty>(viewprop::Color);
    for (node n : r.graph->nodes())
        ASSERT_EQ(color->getNodeValue(n), Color(0x10, 0x20, 0x30));
    // Laid out by its communities, which it keeps as a property.
    EXPECT_TRUE(r.graph->existProperty(io::kCommunityProperty));
}

// Graphs without any structure to find get a defined picture: every node its own finite
// point, each a community, no crash.
TEST(Communities, DegenerateGraphsGetFinitePointsAndCommunities) {
    struct Case {
        const char *name;
        std::string text;
        unsigned nodes;
    };
    std::string isolated = "*Vertices 100000\n";
    std::string twoStars, clique;
    for (int i = 1; i <= 2000; ++i)
        twoStars += (i % 2 ? "a " : "b ") + std::to_string(i) + "\n";
    for (int i = 0; i < 30; ++i)
        for (int j = i + 1; j < 30; ++j)
            clique += std::to_string(i) + " " + std::to_string(j) + "\n";
    const Case cases[] = {
        {"one.net", "*Vertices 1\n", 1},
        {"two.edges", "a b\n", 2},
        {"loops.edges", "a a\nb b\nc c\n", 3},
        {"multi.edges", "a b\na b\na b\nb c\nb c\n", 3},
        {"loop-in-triangle.edges", "a b\nb c\nc a\na a\n", 3},
        {"isolated.net", isolated, 100000},
        {"two-stars.edges", twoStars, 2002},
        {"clique.edges", clique, 30},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(c.name).toStdString();
        std::ofstream(path) << c.text;
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.graph->numberOfNodes(), c.nodes);
        const auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
        const auto *community = r.graph->findProperty<DoubleProperty>(io::kCommunityProperty);
        ASSERT_NE(community, nullptr);
        std::set<std::pair<float, float>> points;
        for (node n : r.graph->nodes()) {
            const Coord p = layout->getNodeValue(n);
            ASSERT_TRUE(p.isFinite());
            points.emplace(p.getX(), p.getY());
            const double k = community->getNodeValue(n);
            ASSERT_TRUE(k >= 0 && k < c.nodes) << k;
        }
        EXPECT_EQ(points.size(), c.nodes);
    }
}

// The layout of a graph is the same whether its forces are summed on one core or on all.
TEST(ForceLayout, SamePositionsOnOneCoreAndOnAll) {
    std::vector<std::pair<unsigned, unsigned>> edges;
    const unsigned side = 120; // a grid of 14,400 nodes: blocks of the force pass on all cores
    for (unsigned r = 0; r < side; ++r)
        for (unsigned c = 0; c < side; ++c) {
            if (c + 1 < side)
                edges.emplace_back(r * side + c, r * side + c + 1);
            if (r + 1 < side)
                edges.emplace_back(r * side + c, (r + 1) * side + c);
        }
    const io::WeightedGraph g = io::WeightedGraph::fromEdges(side * side, edges);
    ImportOptions options;
    io::Progress progress(options);
    std::vector<io::Point> one, all;
    io::LayoutWork work(progress, 2 * io::forceLayoutCost(g.size(), g.to.size()));
    ASSERT_TRUE(io::forceLayout(g, 7, false, work, one));
    ASSERT_TRUE(io::forceLayout(g, 7, true, work, all));
    ASSERT_EQ(one.size(), all.size());
    for (size_t i = 0; i < one.size(); ++i) {
        ASSERT_TRUE(std::isfinite(one[i].x) && std::isfinite(one[i].y));
        ASSERT_EQ(one[i].x, all[i].x) << "node " << i;
        ASSERT_EQ(one[i].y, all[i].y) << "node " << i;
    }
}

// Disks pushed apart leave a gap between any two, however they started.
TEST(ForceLayout, SeparatedDisksDoNotOverlap) {
    struct Case {
        const char *name;
        std::vector<io::Point> at;
        std::vector<float> radius;
    };
    Case cases[] = {
        {"two on one point", {{0, 0}, {0, 0}}, {1, 2}},
        {"a row", {}, {}},
        {"a large one over small ones", {{0, 0}}, {50}},
    };
    for (int i = 0; i < 20; ++i) {
        cases[1].at.push_back({float(i) * 0.5f, 0});
        cases[1].radius.push_back(1);
        cases[2].at.push_back({float(i % 5), float(i / 5)});
        cases[2].radius.push_back(0.5f + float(i % 3));
    }
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> mass;
        for (float r : c.radius)
            mass.push_back(r * r);
        io::separateDisks(c.at, c.radius, mass, 1.1f);
        for (size_t i = 0; i < c.at.size(); ++i)
            for (size_t j = i + 1; j < c.at.size(); ++j) {
                const float d = std::hypot(c.at[i].x - c.at[j].x, c.at[i].y - c.at[j].y);
                EXPECT_GE(d, 1.1f * (c.radius[i] + c.radius[j]) * 0.999f) << i << ", " << j;
            }
    }
}

} // namespace

namespace {

// Pajek writes (0, 0) for the vertices it has not placed: most nodes at one point beside a
// few placed ones is no drawing. Such a file is laid out, with one warning counting them; a
// drawing where only some nodes share a point is kept as it is.
TEST(Placeholders, MostNodesOnOnePointAreLaidOut) {
    struct Case {
        const char *name;
        unsigned atOrigin, placed;
        bool laidOut;
    };
    const Case cases[] = {
        {"most at the origin", 300, 20, true},
        {"half at the origin", 160, 160, false},
        {"a few at the origin", 10, 310, false},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned n = c.atOrigin + c.placed;
        const std::string path = dir.filePath("placeholders.net").toStdString();
        {
            std::ofstream out(path);
            out << "*Vertices " << n << "\n";
            for (unsigned i = 0; i < n; ++i)
                out << i + 1 << " \"v" << i << "\" "
                    << (i < c.atOrigin ? 0.0 : 0.1 + 0.8 * (i % 17) / 17.0) << ' '
                    << (i < c.atOrigin ? 0.0 : 0.1 + 0.8 * (i % 13) / 13.0 + 0.001 * i) << "\n";
            out << "*Edges\n";
            for (unsigned i = 1; i < n; ++i)
                out << i << ' ' << i + 1 << '\n';
        }
        const ImportResult r = importGraph(path);
        ASSERT_TRUE(r.ok()) << r.error;
        const auto *layout = r.graph->findProperty<LayoutProperty>(viewprop::Layout);
        unsigned atOrigin = 0;
        std::set<std::pair<float, float>> points;
        for (node v : r.graph->nodes()) {
            const Coord p = layout->getNodeValue(v);
            atOrigin += p.getX() == 0 && p.getY() == 0;
            points.emplace(p.getX(), p.getY());
        }
        const auto said =
            std::count_if(r.warnings.begin(), r.warnings.end(), [&](const std::string &w) {
                return w.find(std::to_string(c.atOrigin) + " of " + std::to_string(n) +
                              " nodes are at one point") != std::string::npos;
            });
        if (c.laidOut) {
            EXPECT_EQ(said, 1);
            EXPECT_EQ(points.size(), n);
        } else {
            EXPECT_EQ(said, 0);
            EXPECT_EQ(atOrigin, c.atOrigin);
        }
    }
}

} // namespace
