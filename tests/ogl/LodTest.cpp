/*
 * Checks which nodes and edges a level-of-detail pass collects, and with what boxes and projected
 * sizes. The fixture builds a small graph with one node far off screen; collect then sends a
 * visitor through a layer and the composite, and the calculator turns the boxes it was handed into
 * one result per camera. The layer goes first because it supplies the camera that later entries
 * are filed under. Tests vary the entity filter, the visitor's input data and the composite's
 * display switches, and the last one drives the calculator directly, with no widget.
 */
#include "GlFixture.h"

#include <corvena/GlCPULODCalculator.h>
#include <corvena/GlEdge.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLODSceneVisitor.h>
#include <corvena/GlLayer.h>
#include <corvena/GlNode.h>
#include <corvena/GlScene.h>

namespace cvn::test {
namespace {

class LodVisit : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(100, 80); }
    void SetUp() override {
        // The base set-up has to run first: the graph and its properties are used right after it.
        GlFixture::SetUp();
        inside = addNodeAt(20, 20, Size(5, 5, 1));
        other = addNodeAt(60, 40, Size(3, 3, 1));
        outside = graph->addNode();
        // Far outside the 100 x 80 viewport, yet still part of the graph, so it is collected and
        // only its lod tells it apart.
        layout->setNodeValue(outside, Coord(-500, -500, 0));
        size->setNodeValue(outside, Size(4, 4, 1));
        e1 = addEdge(inside, other, Size(1, 1, 1));
        e2 = addEdge(other, outside, Size(1, 1, 1));
    }
    // The plug-in's sequence: a fake layer on the layer camera, then the composite.
    const LayerLODUnit &collect(GlCPULODCalculator &calc, GlGraphInputData *data) {
        GlLODSceneVisitor visitor(&calc, data);
        GlLayer fake("fakeLayer", camera(), false);
        fake.acceptVisitor(&visitor);
        widget->getScene()->getGlGraphComposite()->acceptVisitor(&visitor);
        calc.compute(widget->getScene()->getViewport(), widget->getScene()->getViewport());
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions return void and this
        // function returns a value.
        EXPECT_EQ(calc.getResult().size(), 1u);
        // The reference points into the calculator's result, so calc has to outlive its use; the
        // visitor and the layer can go.
        return calc.getResult().back();
    }
    node inside, other, outside;
    edge e1, e2;
};

// The filter is a set of bits: 2 asks for nodes, 4 for edges, and 6 = 2 + 4 for both. The two
// counts are what the fixture's graph then yields, off-screen elements included.
struct FilterCase {
    const char *name;
    int filter;
    std::size_t nodes, edges;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of FilterCase;
// a failure then shows the case's name instead of raw bytes.
void PrintTo(const FilterCase &c, std::ostream *os) {
    *os << c.name;
}

class LodFilter : public LodVisit, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LodFilter, CollectsWhatTheFilterAsks) {
    GlCPULODCalculator calc;
    calc.setEntityFilter(GetParam().filter);
    const LayerLODUnit &unit =
        collect(calc, widget->getScene()->getGlGraphComposite()->getInputData());
    EXPECT_EQ(unit.camera, camera());
    EXPECT_EQ(unit.nodesLODVector.size(), GetParam().nodes);
    EXPECT_EQ(unit.edgesLODVector.size(), GetParam().edges);
}

INSTANTIATE_TEST_SUITE_P(Filters, LodFilter,
                         ::testing::Values(FilterCase{"Nodes", 2, 3, 0},
                                           FilterCase{"Edges", 4, 0, 2},
                                           FilterCase{"Both", 6, 3, 2}),
                         [](const auto &tpi) { return std::string(tpi.param.name); });

TEST_F(LodVisit, EntriesCarryIdsBoxesAndProjectedSizes) {
    GlCPULODCalculator calc;
    calc.setEntityFilter(2);
    GlGraphInputData *data = widget->getScene()->getGlGraphComposite()->getInputData();
    const LayerLODUnit &unit = collect(calc, data);
    ASSERT_EQ(unit.nodesLODVector.size(), 3u);
    // Entries are expected in the order the nodes were created in SetUp, so reordering the
    // additions there breaks this test.
    const node order[] = {inside, other, outside};
    for (std::size_t i = 0; i < 3; ++i) {
        const ComplexEntityLODUnit &entry = unit.nodesLODVector[i];
        EXPECT_EQ(entry.id, order[i].id);
        // Computed from the same input data the visitor was given, which is why the corners can be
        // compared exactly.
        const BoundingBox box = GlNode(entry.id).getBoundingBox(data);
        EXPECT_EQ(entry.boundingBox[0], box[0]);
        EXPECT_EQ(entry.boundingBox[1], box[1]);
    }
    // One world unit is one pixel here: the lod is the node's side in pixels.
    EXPECT_NEAR(unit.nodesLODVector[0].lod, 5.f, 1e-3);
    EXPECT_NEAR(unit.nodesLODVector[1].lod, 3.f, 1e-3);
    // A negative lod marks an entry outside the viewport; such an entry stays in the vector, so
    // code that reads it has to test the sign.
    EXPECT_LT(unit.nodesLODVector[2].lod, 0.f) << "a node outside the viewport";
}

// The boxes come from the visitor's input data, not from the composite's.
TEST_F(LodVisit, BoxesComeFromTheVisitorsInputData) {
    GlGraphRenderingParameters params;
    GlGraphInputData privateData(graph.get(), &params);
    // Only the private data's size slot refers to this property. The graph still says 5 for the
    // first node, so a lod of 11 can only come from the visitor's data.
    SizeProperty bigger(graph.get());
    bigger.setAllNodeValue(Size(11, 11, 1));
    privateData.setProperty(GlGraphInputData::VIEW_SIZE, &bigger);
    GlCPULODCalculator calc;
    calc.setEntityFilter(2);
    const LayerLODUnit &unit = collect(calc, &privateData);
    EXPECT_NEAR(unit.nodesLODVector[0].lod, 11.f, 1e-3);
}

// Hidden nodes are not visited, so the plug-in's parameter switch decides what it gets.
TEST_F(LodVisit, CompositeVisitsOnlyDisplayedElements) {
    GlGraphComposite *composite = widget->getScene()->getGlGraphComposite();
    GlGraphRenderingParameters p = composite->getRenderingParameters();
    p.setDisplayNodes(false);
    p.setDisplayEdges(true);
    composite->setRenderingParameters(p);
    GlCPULODCalculator calc; // both kinds wanted
    const LayerLODUnit &unit = collect(calc, composite->getInputData());
    EXPECT_TRUE(unit.nodesLODVector.empty());
    // Hiding the nodes does not take their edges away: both remain, the one leading off screen
    // too.
    ASSERT_EQ(unit.edgesLODVector.size(), 2u);
    EXPECT_EQ(unit.edgesLODVector[0].id, e1.id);
    EXPECT_GT(unit.edgesLODVector[0].lod, 0.f);
}

TEST(LodCalculator, EntriesWithoutCameraAreDropped) {
    GlCPULODCalculator calc;
    // Added before any camera was begun, so there is no unit to hold it; the single result counted
    // below belongs to the null camera.
    calc.addNodeBoundingBox(node(0), BoundingBox(Coord(0, 0, 0), Coord(1, 1, 0)));
    calc.beginNewCamera(nullptr);
    calc.addEdgeBoundingBox(edge(0), BoundingBox(Coord(0, 0, 0), Coord(1, 1, 0)));
    calc.compute({0, 0, 10, 10}, {0, 0, 10, 10});
    ASSERT_EQ(calc.getResult().size(), 1u);
    EXPECT_TRUE(calc.getResult()[0].edgesLODVector.empty());
}

} // namespace
} // namespace cvn::test
