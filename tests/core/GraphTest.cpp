/*
 * Exercises the graph's structure and the values that properties attach to its nodes and edges.
 * The graph tests delete, add and look up elements, checking that order, degrees and ids stay
 * consistent and that elements it does not hold are refused. The property tests write defaults and
 * single values, then read them back while the graph grows or shrinks. Two of the tests compare
 * against a reference: a graph built edge by edge, and a plain vector of strings.
 */
#include <corvena/Graph.h>
#include <corvena/Property.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace cvn;

namespace {
// Reduces elements to their ids in the order given, so comparing two results checks order as well
// as membership.
std::vector<unsigned> ids(const std::vector<node> &v) {
    std::vector<unsigned> out;
    for (node n : v)
        out.push_back(n.id);
    return out;
}
std::vector<unsigned> ids(const std::vector<edge> &v) {
    std::vector<unsigned> out;
    for (edge e : v)
        out.push_back(e.id);
    return out;
}
} // namespace

TEST(Graph, DeletionKeepsTheOrderOfTheRemainingElements) {
    Graph g;
    node first = g.addNodes(5);
    std::vector<node> n;
    // addNodes returns just the first new node; the other four are rebuilt from the ids that
    // follow it.
    for (unsigned i = 0; i < 5; ++i)
        n.push_back(node(first.id + i));
    edge e01 = g.addEdge(n[0], n[1]);
    edge e12 = g.addEdge(n[1], n[2]);
    edge e22 = g.addEdge(n[2], n[2]); // self-loop
    edge e34 = g.addEdge(n[3], n[4]);
    edge e34b = g.addEdge(n[3], n[4]); // multi-edge

    EXPECT_TRUE(g.delNode(n[2])); // takes e12 and the self-loop with it
    EXPECT_EQ(ids(g.nodes()), (std::vector<unsigned>{n[0].id, n[1].id, n[3].id, n[4].id}));
    EXPECT_EQ(ids(g.edges()), (std::vector<unsigned>{e01.id, e34.id, e34b.id}));
    EXPECT_FALSE(g.isElement(e12));
    EXPECT_FALSE(g.isElement(e22));
    // Of the two edges n[1] had, e12 went with n[2], which leaves e01.
    EXPECT_EQ(g.deg(n[1]), 1u);

    EXPECT_TRUE(g.delEdge(e34));
    EXPECT_EQ(ids(g.edges()), (std::vector<unsigned>{e01.id, e34b.id}));
    EXPECT_EQ(g.numberOfNodes(), 4u);
    EXPECT_EQ(g.numberOfEdges(), 2u);

    // New elements go to the end and get fresh ids.
    node late = g.addNode();
    EXPECT_EQ(g.nodes().back(), late);
    EXPECT_GT(late.id, n[4].id);
}

TEST(Graph, DegreesAndEndsCountSelfLoopsTwice) {
    Graph g;
    node a = g.addNode(), b = g.addNode();
    edge loop = g.addEdge(a, a);
    edge ab = g.addEdge(a, b);
    // The self-loop counts once as outgoing and once as incoming, and ab adds one more: 2 + 1 = 3.
    // The incident list follows the same rule and holds the loop twice, so its size matches the
    // degree.
    EXPECT_EQ(g.deg(a), 3u);
    EXPECT_EQ(g.outdeg(a), 2u);
    EXPECT_EQ(g.indeg(b), 1u);
    EXPECT_EQ(g.incidentEdges(a).size(), 3u);
    EXPECT_EQ(g.ends(ab), std::make_pair(a, b));
    EXPECT_EQ(g.opposite(ab, b), a);
    EXPECT_EQ(g.opposite(loop, a), a);
    EXPECT_FALSE(g.opposite(ab, node(99)).isValid());
}

// Big enough for the threaded path; self-loops, repeats and a hub among random ends.
TEST(Graph, AddingEdgesAtOnceGivesWhatAddingThemOneByOneGives) {
    const unsigned nodes = 5000;
    std::vector<std::pair<node, node>> ends;
    std::uint32_t r = 12345;
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same ends on each
    // run. The shift drops the low bits, which in a generator of this kind repeat with short
    // periods.
    const auto next = [&r] { return (r = r * 1664525u + 1013904223u) >> 8; };
    for (unsigned i = 0; i < 200000; ++i) {
        // s is initialised before t, so its draw comes first. When i is a multiple of 7 the edge
        // is a self-loop; otherwise a multiple of 11 ends at node 0, which makes that node the
        // hub. For example, i = 14 gives a loop, i = 22 an edge to node 0, and i = 77 a loop
        // because 7 is tested first.
        const node s(next() % nodes), t(i % 7 == 0 ? s : node(i % 11 == 0 ? 0 : next() % nodes));
        ends.emplace_back(s, t);
    }
    Graph one, all;
    one.addNodes(nodes);
    all.addNodes(nodes);
    one.addEdge(node(1), node(2)); // existing edges stay first in the lists
    all.addEdge(node(1), node(2));
    for (const auto &[s, t] : ends)
        one.addEdge(s, t);
    const std::uint64_t before = all.structureVersion();
    // The result is the first edge of the set: id 0 went to the edge added beforehand, so the set
    // starts at 1.
    EXPECT_EQ(all.addEdges(ends).id, 1u);
    EXPECT_NE(all.structureVersion(), before);
    EXPECT_EQ(all.numberOfEdges(), one.numberOfEdges());
    EXPECT_EQ(ids(all.edges()), ids(one.edges()));
    for (unsigned i = 0; i < nodes; ++i) {
        const node n(i);
        // Incident lists are compared in order, so a threaded build that held the right edges in
        // another sequence would fail here.
        ASSERT_EQ(ids(all.incidentEdges(n)), ids(one.incidentEdges(n))) << "node " << i;
        ASSERT_EQ(all.indeg(n), one.indeg(n));
        ASSERT_EQ(all.outdeg(n), one.outdeg(n));
    }
    for (edge e : one.edges())
        ASSERT_EQ(all.ends(e), one.ends(e));

    // One foreign end refuses the whole set.
    EXPECT_FALSE(all.addEdges({{node(0), node(1)}, {node(0), node(nodes)}}).isValid());
    // node(nodes) is one past the last id, 4999. The valid pair ahead of it must not be added
    // either, so the count stays where it was.
    EXPECT_EQ(all.numberOfEdges(), one.numberOfEdges());
}

TEST(Graph, ForeignElementsAreRefused) {
    Graph g, other;
    node a = g.addNode();
    other.addNodes(3);
    // The id exists in other, but g has issued only id 0.
    node foreign(2); // an id this graph never issued
    EXPECT_FALSE(g.isElement(foreign));
    EXPECT_FALSE(g.addEdge(a, foreign).isValid());
    EXPECT_FALSE(g.addEdge(node(), a).isValid());
    EXPECT_FALSE(g.delNode(foreign));
    EXPECT_FALSE(g.delEdge(edge(0)));
    EXPECT_FALSE(g.source(edge(0)).isValid());
    EXPECT_EQ(g.deg(foreign), 0u);
    EXPECT_TRUE(g.incidentEdges(foreign).empty());

    g.delNode(a);
    EXPECT_FALSE(g.delNode(a)); // twice
    EXPECT_EQ(g.numberOfNodes(), 0u);

    // The graph is already empty here, so this checks the id counter: restarting it would give b
    // the id of a, and an old handle would then pass for the new node.
    g.clear();
    node b = g.addNode();
    EXPECT_NE(b, a) << "ids issued before clear() must stay foreign";
}

TEST(Property, DefaultsSetAllAndPerElementValues) {
    Graph g;
    node a = g.addNode(), b = g.addNode();
    edge ab = g.addEdge(a, b);
    ColorProperty color(&g, "mine");
    EXPECT_EQ(color.getNodeValue(a), Color(0, 0, 0, 255));

    color.setAllNodeValue(Color(1, 2, 3, 4));
    color.setAllEdgeValue(Color(5, 6, 7, 8));
    EXPECT_TRUE(color.setNodeValue(b, Color(9, 9, 9, 9)));
    EXPECT_EQ(color.getNodeValue(a), Color(1, 2, 3, 4));
    EXPECT_EQ(color.getNodeValue(b), Color(9, 9, 9, 9));
    EXPECT_EQ(color.getEdgeValue(ab), Color(5, 6, 7, 8));

    node c = g.addNode(); // added later: takes the all-value
    EXPECT_EQ(color.getNodeValue(c), Color(1, 2, 3, 4));
    color.setAllNodeValue(Color(0, 255, 0, 255)); // overrides per-element values
    EXPECT_EQ(color.getNodeValue(b), Color(0, 255, 0, 255));

    const auto before = color.version();
    EXPECT_FALSE(color.setNodeValue(node(77), Color()));
    // Reading an unknown node is not an error: it yields the all-value, while the write above
    // reports false.
    EXPECT_EQ(color.getNodeValue(node(77)), Color(0, 255, 0, 255)); // the default
    EXPECT_EQ(color.version(), before) << "a refused write must not look like a change";

    g.delNode(b);
    EXPECT_EQ(color.getNodeValue(b), Color(0, 255, 0, 255));
    EXPECT_FALSE(color.setNodeValue(b, Color()));
}

// Values are kept in a map while few elements have one and move to a vector indexed by id
// past a share of the graph: writes in any order across that switch, nodes added after it and
// a new default read back as a plain per-id model says.
TEST(Property, FewValuesAndManyReadTheSameAcrossTheStorageSwitch) {
    // One write pattern; nodes and written together set what share of the graph gets a value of
    // its own.
    struct Case {
        const char *name;
        unsigned nodes, written, stride; // write ids (i * stride) % nodes for i < written
    };
    // A stride of 9999 over 10000 nodes steps back by one each time: ids 0, 9999, 9998 and so on.
    // A stride of 197 gives 0, 197, 394 up to 9653, with no id repeated in 50 writes.
    const Case cases[] = {
        {"one of many", 100000, 1, 1},
        {"a few, scattered", 10000, 50, 197},
        {"past the switch, backwards", 10000, 5000, 9999},
        {"every one", 3000, 3000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Graph g;
        g.addNodes(c.nodes);
        StringProperty p(&g, "p");
        p.setAllNodeValue("default");
        // Ten spare entries stand for the nodes added after the writes; they hold the default
        // until one is written.
        std::vector<std::string> model(c.nodes + 10, "default");
        for (unsigned i = 0; i < c.written; ++i) {
            const unsigned id = unsigned((std::uint64_t(i) * c.stride) % c.nodes);
            model[id] = std::to_string(i);
            ASSERT_TRUE(p.setNodeValue(node(id), model[id]));
        }
        const node late = g.addNodes(10); // past the ids the vector was sized for
        model[late.id + 3] = "late";
        p.setNodeValue(node(late.id + 3), "late");
        for (unsigned id = 0; id < c.nodes + 10; ++id)
            ASSERT_EQ(p.getNodeValue(node(id)), model[id]) << "node " << id;
        // The new default has to replace values written one by one as well, both for an early id
        // and for one added late.
        p.setAllNodeValue("new");
        EXPECT_EQ(p.getNodeValue(node(0)), "new");
        EXPECT_EQ(p.getNodeValue(node(late.id + 3)), "new");
    }
}

TEST(Property, RegisteredPropertiesBelongToTheGraphAndKeepTheirType) {
    Graph g;
    node a = g.addNode();
    auto *layout = g.getProperty<LayoutProperty>("layout");
    ASSERT_NE(layout, nullptr);
    layout->setNodeValue(a, Coord(1, 2, 3));
    EXPECT_EQ(g.getProperty<LayoutProperty>("layout"), layout);
    EXPECT_EQ(g.findProperty<LayoutProperty>("layout")->getNodeValue(a), Coord(1, 2, 3));
    // The name is taken by a layout, so asking for colours under it gives null instead of
    // replacing the property or returning it as the wrong type.
    EXPECT_EQ(g.getProperty<ColorProperty>("layout"), nullptr) << "name held by another type";
    EXPECT_EQ(g.findProperty<SizeProperty>("nothing"), nullptr);
    EXPECT_FALSE(g.existProperty("nothing"));
    EXPECT_EQ(g.propertyNames(), std::vector<std::string>{"layout"});
    EXPECT_TRUE(g.delProperty("layout"));
    EXPECT_FALSE(g.existProperty("layout"));

    // A property made directly belongs to its maker and is not registered.
    SizeProperty own(&g, "own");
    EXPECT_FALSE(g.existProperty("own"));
}

TEST(Property, EdgeBendsAndSizes) {
    Graph g;
    node a = g.addNode(), b = g.addNode();
    edge e = g.addEdge(a, b);
    LayoutProperty layout(&g);
    // An edge's layout value is a list of bend points, empty until set, whereas a node has a
    // single coordinate.
    EXPECT_TRUE(layout.getEdgeValue(e).empty());
    layout.setEdgeValue(e, {Coord(1, 1), Coord(2, 2)});
    EXPECT_EQ(layout.getEdgeValue(e).size(), 2u);

    SizeProperty size(&g);
    EXPECT_EQ(size.getEdgeValue(e), Size(1, 1, 1));
    size.setEdgeValue(e, Size(2, 3, 0));
    EXPECT_EQ(size.getEdgeValue(e).getH(), 3.f);
}
