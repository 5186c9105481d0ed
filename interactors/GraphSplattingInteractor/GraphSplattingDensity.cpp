// The density map: edges or nodes counted per pixel into the float target, and the graph's
// own edge colours drawn widened for the relief's diffuse map.
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "RenderTargets.h"
#include "SplatGl.h"

#include <corvena/BoundingBox.h>
#include <corvena/Camera.h>
#include <corvena/GlCPULODCalculator.h>
#include <corvena/GlEdge.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlLODSceneVisitor.h>
#include <corvena/GlLayer.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlNode.h>
#include <corvena/GlScene.h>
#include <corvena/Property.h>

#include "SplatWeights.h"

#include <optional>

namespace cvn {

namespace {

// How many entries ahead the edge loop starts loading an edge's ends.
constexpr std::size_t edgePrefetchDistance = 16;

// The edge viewport test: passes when a corner of an end node's box projects into the view.
bool edgeEndsTouchViewport(const Graph &graph, edge e, const GlGraphInputData *data, Camera &camera,
                           float w, float h) {
    auto inside = [&](const Coord &corner) {
        const Coord p = camera.worldTo2DScreen(corner);
        // NaN fails every comparison, so it counts as outside.
        return p[0] >= 0.f && p[0] <= w && p[1] >= 0.f && p[1] <= h;
    };
    const auto [source, target] = graph.ends(e);
    const BoundingBox sourceBox = GlNode(source.id).getBoundingBox(data);
    if (inside(sourceBox[0]) || inside(sourceBox[1]))
        return true;
    const BoundingBox targetBox = GlNode(target.id).getBoundingBox(data);
    return inside(targetBox[0]) || inside(targetBox[1]);
}

// The composite's rendering parameters, which the passes change, and the renderer's own input
// data's pointer to them, put back however the density stage ends.
class RenderingParametersGuard {
public:
    RenderingParametersGuard(GlGraphComposite &composite, GlGraphInputData &ownData)
        : composite(composite), ownData(ownData), saved(composite.getRenderingParameters()),
          working(saved) {}
    ~RenderingParametersGuard() {
        composite.setRenderingParameters(saved);
        ownData.setRenderingParameters(composite.getRenderingParametersPointer());
    }
    RenderingParametersGuard(const RenderingParametersGuard &) = delete;
    RenderingParametersGuard &operator=(const RenderingParametersGuard &) = delete;

    GlGraphRenderingParameters &parameters() { return working; }

private:
    GlGraphComposite &composite;
    GlGraphInputData &ownData;
    const GlGraphRenderingParameters saved;
    GlGraphRenderingParameters working;
};

// Puts a property in one slot of an input data for one pass.
class SlotGuard {
public:
    SlotGuard(GlGraphInputData &data, int slot, PropertyInterface *property)
        : data(data), slot(slot), saved(data.getProperty(slot)) {
        data.setProperty(slot, property);
    }
    ~SlotGuard() { data.setProperty(slot, saved); }
    SlotGuard(const SlotGuard &) = delete;
    SlotGuard &operator=(const SlotGuard &) = delete;

private:
    GlGraphInputData &data;
    const int slot;
    PropertyInterface *saved;
};

} // namespace

void GraphSplattingInteractorComponent::generateDensityMap() {
    GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
    RenderingParametersGuard parameters(*composite, *inputData);

    targets->density->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    layerCamera->initGl();
    if (densityRange.clear) {
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Thin edges as lines as wide as a logical pixel: the same count per look at any scale.
    glLineWidth(lookScale);

    GlCPULODCalculator calculator;
    GlLODSceneVisitor visitor(&calculator, inputData.get());
    bool edgesCollected = false;
    // Weighted counts come from the GPU buffers, whose vertices carry the weights.
    const bool weighted = weightProperty() != nullptr;
    if (!panel->edgeSplatting()) {
        drawNodeDensity(parameters.parameters());
    } else if (weighted || (!panel->edgeSplattingRestriction() && !graphColorCondition())) {
        drawEdgeDensityFromBuffers(parameters.parameters());
    } else {
        drawEdgeDensity(calculator, visitor, parameters.parameters());
        edgesCollected = true;
    }
    glDisable(GL_BLEND);
    targets->density->release();

    if (graphColorCondition()) {
        if (!edgesCollected)
            collectEdges(calculator, visitor, parameters.parameters());
        drawEdgeColors(calculator, parameters.parameters());
    }
}

void GraphSplattingInteractorComponent::collectEdges(GlCPULODCalculator &calculator,
                                                     GlLODSceneVisitor &visitor,
                                                     GlGraphRenderingParameters &parameters) {
    GlScene *scene = glWidget->getScene();
    GlGraphComposite *composite = scene->getGlGraphComposite();
    calculator.setEntityFilter(4);
    parameters.setDisplayEdges(true);
    parameters.setDisplayNodes(false);
    composite->setRenderingParameters(parameters);
    inputData->setRenderingParameters(&parameters);

    GlLayer fakeLayer("fakeLayer", layerCamera, false);
    fakeLayer.acceptVisitor(&visitor);
    composite->acceptVisitor(&visitor);
    const auto viewport = scene->getViewport();
    calculator.compute(viewport, viewport);
}

void GraphSplattingInteractorComponent::drawEdgeDensity(GlCPULODCalculator &calculator,
                                                        GlLODSceneVisitor &visitor,
                                                        GlGraphRenderingParameters &parameters) {
    collectEdges(calculator, visitor, parameters);
    const bool restrictEdges = panel->edgeSplattingRestriction();
    const float w = static_cast<float>(width()), h = static_cast<float>(height());
    const GlEdge::Batch batch;
    for (const LayerLODUnit &layer : calculator.getResult())
        for (std::size_t i = 0; i < layer.edgesLODVector.size(); ++i) {
            const ComplexEntityLODUnit &entry = layer.edgesLODVector[i];
            if (i + edgePrefetchDistance < layer.edgesLODVector.size())
                GlEdge(layer.edgesLODVector[i + edgePrefetchDistance].id).prefetch(inputData.get());
            if (restrictEdges &&
                !edgeEndsTouchViewport(*graph, edge(entry.id), inputData.get(), *layerCamera, w, h))
                continue;
            GlEdge(entry.id).draw(entry.lod, inputData.get(), layerCamera);
        }
}

void GraphSplattingInteractorComponent::drawEdgeDensityFromBuffers(
    GlGraphRenderingParameters &parameters) {
    GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
    parameters.setDisplayEdges(true);
    parameters.setDisplayNodes(false);
    composite->setRenderingParameters(parameters);
    inputData->setRenderingParameters(&parameters);
    if (!edgeBuffers || edgeBuffersBinding != bindings) {
        edgeBuffers = std::make_unique<GlEdgeBuffers>();
        edgeBuffersBinding = bindings;
    }
    const float widthOfALine = layerCamera->worldPerPixel() * lookScale;
    // A piece of a picture needs the shapes of the edges up to its end only: the rest are
    // made as later pieces reach them.
    edgeBuffers->update(*inputData, widthOfALine, densityRange.end);
    if (const PropertyInterface *weights = weightProperty()) {
        warnInvalidWeights(*weights, true);
        // The viewport test changes with every frame; the weights carry it (0 outside).
        const bool restrictEdges = panel->edgeSplattingRestriction();
        const float w = static_cast<float>(width()), h = static_cast<float>(height());
        edgeBuffers->setWeights(weightsKey(weights, restrictEdges), [&](edge e) {
            if (restrictEdges &&
                !edgeEndsTouchViewport(*graph, e, inputData.get(), *layerCamera, w, h))
                return 0.f;
            return elementWeight(*weights, e);
        });
    } else {
        edgeBuffers->setWeights(0, {});
    }
    // The count adds one per fragment, in the colour every edge has in the own input data.
    glColor4ubv(inputData->getElementColor()->getEdgeDefaultValue().data());
    edgeBuffers->draw(widthOfALine, densityRange.first, densityRange.end);
}

void GraphSplattingInteractorComponent::drawNodeDensity(GlGraphRenderingParameters &parameters) {
    GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
    parameters.setDisplayNodes(true);
    parameters.setDisplayEdges(false);
    composite->setRenderingParameters(parameters);
    if (!nodeBuffers || nodeBuffersBinding != bindings) {
        nodeBuffers = std::make_unique<GlNodeBuffers>();
        nodeBuffersBinding = bindings;
    }
    nodeBuffers->update(*inputData);
    if (const PropertyInterface *weights = weightProperty()) {
        warnInvalidWeights(*weights, false);
        nodeBuffers->setWeights(weightsKey(weights, false),
                                [&](node n) { return elementWeight(*weights, n); });
    } else {
        nodeBuffers->setWeights(0, {});
    }
    glColor4ubv(inputData->getElementColor()->getNodeDefaultValue().data());
    nodeBuffers->draw(layerCamera->worldPerPixel() * lookScale);
}

void GraphSplattingInteractorComponent::drawEdgeColors(const GlCPULODCalculator &calculator,
                                                       GlGraphRenderingParameters &parameters) {
    GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
    GlGraphInputData *compositeData = composite->getInputData();
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    const bool meanColors = panel->useMeanGraphColorsForDiffuseMap();
    QGLFramebufferObject &target = meanColors ? *targets->density : *targets->graphColor;
    target.bind();
    glDrawBuffer(meanColors ? GL_COLOR_ATTACHMENT3_EXT : GL_COLOR_ATTACHMENT0_EXT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (meanColors) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);

    parameters.setEdgeSizeInterpolate(false);
    parameters.setEdgesMaxSizeToNodesSize(false);
    composite->setRenderingParameters(parameters);

    // Edges widened with the splat, so their colours reach as far as the density does.
    const auto *sizes =
        dynamic_cast<SizeProperty *>(inputData->getProperty(GlGraphInputData::VIEW_SIZE));
    const float radius = static_cast<float>(splattingRadius());
    const float sigma = panel->getSplattingSigma();
    SizeProperty widened(graph, "");
    for (edge e : graph->edges()) {
        const Size s = sizes ? sizes->getEdgeValue(e) : Size(1, 1, 1);
        Size out;
        for (unsigned k = 0; k < 3; ++k)
            out[k] = ((s[k] * (radius / 5.f)) * (sigma / 3.f)) * 20.f;
        widened.setEdgeValue(e, out);
    }
    for (node n : graph->nodes())
        widened.setNodeValue(n, sizes ? sizes->getNodeValue(n) : Size(1, 1, 1));
    const SlotGuard widenedSizes(*compositeData, GlGraphInputData::VIEW_SIZE, &widened);

    // The mean pass divides by the number of widened fragments, not by the density of the
    // thin edges, so the sums must count them: every edge is drawn opaque and the alpha sum
    // is that count, which keeps to the four float channels of the colour-sum texture. The
    // edges' own alpha is dropped: in graph-colour modes the relief takes its alpha from the
    // height, so it would show nowhere.
    std::optional<ColorProperty> opaque;
    std::optional<SlotGuard> opaqueColors;
    if (meanColors) {
        opaque.emplace(graph, "");
        const ColorProperty *own = compositeData->getElementColor();
        for (edge e : graph->edges()) {
            Color c = own->getEdgeValue(e);
            c[3] = 255;
            opaque->setEdgeValue(e, c);
        }
        opaqueColors.emplace(*compositeData, GlGraphInputData::VIEW_COLOR, &*opaque);
    }

    layerCamera->initGl();
    const bool restrictEdges = panel->edgeSplattingRestriction();
    const float w = static_cast<float>(width()), h = static_cast<float>(height());
    {
        const GlEdge::Batch batch; // sent before the size slot is restored
        for (const LayerLODUnit &layer : calculator.getResult())
            for (const ComplexEntityLODUnit &entry : layer.edgesLODVector) {
                if (restrictEdges && !edgeEndsTouchViewport(*graph, edge(entry.id), compositeData,
                                                            *layerCamera, w, h))
                    continue;
                GlEdge(entry.id).draw(entry.lod, compositeData, layerCamera);
            }
    }
    target.release();
}

} // namespace cvn
