// What the density plug-in relies on: parameters copied and restored, a re-pointable
// parameters pointer, numbered property slots shared with the graph's view properties,
// and a size slot that can be swapped for a while and put back.
#include "GlFixture.h"

#include <corvena/GlEdge.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlNode.h>
#include <corvena/GlScene.h>

namespace cvn::test {
namespace {

class InputData : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(40, 40); }
    GlGraphComposite *composite() const { return widget->getScene()->getGlGraphComposite(); }

    int fragmentsOfEdge(const GlGraphInputData *data, edge e, int channel = 0) {
        FloatTarget target(width(), height());
        target.bind();
        target.fill({0, 0, 0, 0});
        {
            AdditiveState state(camera());
            GlEdge(e.id).draw(0.f, data, camera());
        }
        const int n = target.read().countNonZero(channel);
        target.release();
        return n;
    }
};

TEST_F(InputData, NewInputDataTakesTheGraphsViewProperties) {
    GlGraphRenderingParameters params;
    GlGraphInputData data(graph.get(), &params);
    GlGraphInputData *comp = composite()->getInputData();
    for (int slot : {0, 1, 2, 3, 12}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_NE(data.getProperty(slot), nullptr);
        EXPECT_EQ(data.getProperty(slot), comp->getProperty(slot));
    }
    EXPECT_EQ(data.getProperty(GlGraphInputData::VIEW_SIZE), size);
    EXPECT_EQ(data.getProperty(GlGraphInputData::VIEW_COLOR), color);
    EXPECT_EQ(data.getProperty(GlGraphInputData::VIEW_BORDERCOLOR),
              graph->findProperty(viewprop::BorderColor));
    EXPECT_FALSE(data.setProperty(-1, size));
    EXPECT_FALSE(data.setProperty(GlGraphInputData::NB_PROPERTY_SLOTS, size));
}

// The edge colour pass: a widened size property in the composite's size slot, then the
// original put back; drawing follows each step.
TEST_F(InputData, SizeSlotSwapChangesDrawingAndRestores) {
    const node a = addNodeAt(5, 20, Size(1, 1, 1)), b = addNodeAt(35, 20, Size(1, 1, 1));
    const edge e = addEdge(a, b, Size(0.2f, 0.2f, 1));
    GlGraphComposite *comp = composite();
    GlGraphRenderingParameters saved = comp->getRenderingParameters();
    GlGraphRenderingParameters working = saved;
    working.setEdgeSizeInterpolate(false);
    working.setEdgesMaxSizeToNodesSize(false);
    comp->setRenderingParameters(working);
    GlGraphInputData *data = comp->getInputData();
    PropertyInterface *original = data->getProperty(GlGraphInputData::VIEW_SIZE);
    EXPECT_EQ(fragmentsOfEdge(data, e), 30);

    SizeProperty widened(graph.get(), "");
    widened.setEdgeValue(e, size->getEdgeValue(e) * 20.f); // 4 pixels wide
    widened.setNodeValue(a, size->getNodeValue(a));
    widened.setNodeValue(b, size->getNodeValue(b));
    data->setProperty(GlGraphInputData::VIEW_SIZE, &widened);
    EXPECT_EQ(fragmentsOfEdge(data, e), 30 * 4);

    data->setProperty(GlGraphInputData::VIEW_SIZE, original);
    comp->setRenderingParameters(saved);
    EXPECT_EQ(fragmentsOfEdge(data, e), 30);
    EXPECT_EQ(comp->getRenderingParameters(), saved);
    EXPECT_EQ(data->parameters, comp->getRenderingParametersPointer());
}

// The private input data follows whatever parameters it points at, and the composite's
// own object stays the same across setRenderingParameters.
TEST_F(InputData, ParametersPointerIsFollowed) {
    const node a = addNodeAt(5, 20, Size(16, 16, 1)), b = addNodeAt(35, 20, Size(16, 16, 1));
    const edge e = addEdge(a, b, Size(0.2f, 0.2f, 1));
    GlGraphComposite *comp = composite();
    GlGraphRenderingParameters *own = comp->getRenderingParametersPointer();
    GlGraphInputData privateData(graph.get(), own);
    EXPECT_EQ(fragmentsOfEdge(&privateData, e), 30);

    GlGraphRenderingParameters working = comp->getRenderingParameters();
    working.setEdgeSizeInterpolate(true); // an eighth of 16: 2 pixels wide
    privateData.parameters = &working;
    EXPECT_EQ(fragmentsOfEdge(&privateData, e), 60);

    comp->setRenderingParameters(working);
    EXPECT_EQ(comp->getRenderingParametersPointer(), own);
    privateData.setRenderingParameters(comp->getRenderingParametersPointer());
    EXPECT_EQ(fragmentsOfEdge(&privateData, e), 60);
    privateData.parameters = nullptr; // defaults: no interpolation
    EXPECT_EQ(fragmentsOfEdge(&privateData, e), 30);
}

// A slot holding a property of the wrong type, or nothing, reads as defaults.
TEST_F(InputData, WrongOrEmptySlotsReadAsDefaults) {
    const node a = addNodeAt(5, 20), b = addNodeAt(35, 20);
    const edge e = addEdge(a, b, Size(0.2f, 0.2f, 1), Color(255, 255, 0, 0));
    GlGraphRenderingParameters params;
    GlGraphInputData data(graph.get(), &params);
    data.setProperty(GlGraphInputData::VIEW_COLOR, size); // not a colour
    data.setProperty(GlGraphInputData::VIEW_SIZE, nullptr);
    ASSERT_NE(data.getElementColor(), nullptr);
    EXPECT_EQ(data.getElementColor()->getEdgeValue(e), Color(0, 0, 0, 255));
    EXPECT_EQ(data.getElementSize()->getEdgeValue(e), Size(1, 1, 1));
    EXPECT_EQ(fragmentsOfEdge(&data, e, 3), 30); // black, opaque
}

} // namespace
} // namespace cvn::test
