// The density map: edges or nodes counted per pixel into the float target, and the graph's
// own edge colours drawn widened for the relief's diffuse map.
#include "FramePlanner.h"
#include "FrameSettings.h"
#include "GraphSplattingInteractor.h"
#include "RendererState.h"
#include "SplatGl.h"
#include "SplatWeights.h"

#include <corvena/BoundingBox.h>
#include <corvena/Camera.h>
#include <corvena/CpuDensity.h>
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

#include <array>
#include <optional>

namespace cvn {

namespace {

// How many entries ahead the edge loop starts loading an edge's ends.
constexpr std::size_t edgePrefetchDistance = 16;

// What every pass of the density stage draws with: the composite and the renderer's own
// input data on its graph, the layer camera, and the view's size in pixels.
struct DensityPass {
    GlGraphComposite &composite;
    GlGraphInputData &own;
    Camera &camera;
    Graph &graph;
    std::array<int, 4> viewport;
    float width, height;
    float lookScale;
    bool restrictToViewport;
    /// Where the count goes when it is made on the CPU; null: drawn through OpenGL.
    const DensityTarget *cpu;
    /// The edges' bundles the own input data draws, null when none.
    LayoutProperty *bundles;
};

// A numeric property each element counts with, and the key of its colours in the buffers;
// weighed too where the viewport test leaves edges out (0 outside).
struct Weights {
    const PropertyInterface *property = nullptr;
    std::uint64_t key = 0;
    bool weighed() const { return key != 0; }
};

// The edge viewport test: passes when a corner of an end node's box projects into the view.
bool edgeEndsTouchViewport(const DensityPass &pass, edge e, const GlGraphInputData *data) {
    auto inside = [&](const Coord &corner) {
        const Coord p = pass.camera.worldTo2DScreen(corner);
        // NaN fails every comparison, so it counts as outside.
        return p[0] >= 0.f && p[0] <= pass.width && p[1] >= 0.f && p[1] <= pass.height;
    };
    const auto [source, target] = pass.graph.ends(e);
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

// Shows edges only, on the composite and through the own input data.
void showEdgesOnly(const DensityPass &pass, GlGraphRenderingParameters &parameters) {
    parameters.setDisplayEdges(true);
    parameters.setDisplayNodes(false);
    pass.composite.setRenderingParameters(parameters);
    pass.own.setRenderingParameters(&parameters);
}

// The edges the LOD calculator finds in the view, one entry each.
void collectEdges(const DensityPass &pass, GlCPULODCalculator &calculator,
                  GlLODSceneVisitor &visitor, GlGraphRenderingParameters &parameters) {
    calculator.setEntityFilter(4);
    showEdgesOnly(pass, parameters);
    GlLayer fakeLayer("fakeLayer", &pass.camera, false);
    fakeLayer.acceptVisitor(&visitor);
    pass.composite.acceptVisitor(&visitor);
    calculator.compute(pass.viewport, pass.viewport);
}

// The count of the collected edges, drawn one by one (the viewport test needs them so).
void countEdges(const DensityPass &pass, const GlCPULODCalculator &calculator) {
    const GlEdge::Batch batch;
    for (const LayerLODUnit &layer : calculator.getResult())
        for (std::size_t i = 0; i < layer.edgesLODVector.size(); ++i) {
            const ComplexEntityLODUnit &entry = layer.edgesLODVector[i];
            if (i + edgePrefetchDistance < layer.edgesLODVector.size())
                GlEdge(layer.edgesLODVector[i + edgePrefetchDistance].id).prefetch(&pass.own);
            if (pass.restrictToViewport && !edgeEndsTouchViewport(pass, edge(entry.id), &pass.own))
                continue;
            GlEdge(entry.id).draw(entry.lod, &pass.own, &pass.camera);
        }
}

// The same count from the edges' shapes kept in buffers: edges [range) of their order.
void countEdgesFromBuffers(const DensityPass &pass, GlGraphRenderingParameters &parameters,
                           GlEdgeBuffers &buffers, const PieceRange &range,
                           const Weights &weights) {
    showEdgesOnly(pass, parameters);
    buffers.setStore(pass.cpu ? ShapeStore::Cpu : ShapeStore::Gpu);
    const float widthOfALine = pass.camera.worldPerPixel() * pass.lookScale;
    // A piece of a picture needs the shapes of the edges up to its end only: the rest are
    // made as later pieces reach them.
    buffers.update(pass.own, widthOfALine, range.end);
    if (weights.weighed()) {
        // The viewport test changes with every frame; the weights carry it (0 outside).
        buffers.setWeights(weights.key, [&](edge e) {
            if (pass.restrictToViewport && !edgeEndsTouchViewport(pass, e, &pass.own))
                return 0.f;
            return weights.property ? elementWeight(*weights.property, e) : 1.f;
        });
    } else {
        buffers.setWeights(0, {});
    }
    if (pass.cpu) {
        buffers.count(widthOfALine, range.first, range.end, *pass.cpu);
        return;
    }
    // The count adds one per fragment, in the colour every edge has in the own input data.
    glColor4ubv(pass.own.getElementColor()->getEdgeDefaultValue().data());
    buffers.draw(widthOfALine, range.first, range.end);
}

void countNodes(const DensityPass &pass, GlGraphRenderingParameters &parameters,
                GlNodeBuffers &buffers, const Weights &weights) {
    parameters.setDisplayNodes(true);
    parameters.setDisplayEdges(false);
    pass.composite.setRenderingParameters(parameters);
    buffers.setStore(pass.cpu ? ShapeStore::Cpu : ShapeStore::Gpu);
    buffers.update(pass.own);
    if (weights.property)
        buffers.setWeights(weights.key,
                           [&](node n) { return elementWeight(*weights.property, n); });
    else
        buffers.setWeights(0, {});
    const float widthOfALine = pass.camera.worldPerPixel() * pass.lookScale;
    if (pass.cpu) {
        buffers.count(widthOfALine, *pass.cpu);
        return;
    }
    glColor4ubv(pass.own.getElementColor()->getNodeDefaultValue().data());
    buffers.draw(widthOfALine);
}

// The collected edges in their own colours, widened with the splat, into the colour sums
// (mean colours) or depth-tested into the graph colour texture.
void accumulateEdgeColours(const DensityPass &pass, const GlCPULODCalculator &calculator,
                           GlGraphRenderingParameters &parameters, const MapSettings &settings,
                           RenderTargets &targets) {
    GlGraphInputData *compositeData = pass.composite.getInputData();
    Graph &graph = pass.graph;
    const ScopedGlAttribs savedAttribs(GL_ALL_ATTRIB_BITS);
    const bool meanColors = settings.meanGraphColors;
    QGLFramebufferObject &target = meanColors ? *targets.density : *targets.graphColor;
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
    pass.composite.setRenderingParameters(parameters);

    // Edges widened with the splat, so their colours reach as far as the density does.
    const auto *sizes =
        dynamic_cast<SizeProperty *>(pass.own.getProperty(GlGraphInputData::VIEW_SIZE));
    const float radius = static_cast<float>(settings.radius);
    const float sigma = settings.sigma;
    SizeProperty widened(&graph, "");
    for (edge e : graph.edges()) {
        const Size s = sizes ? sizes->getEdgeValue(e) : Size(1, 1, 1);
        Size out;
        for (unsigned k = 0; k < 3; ++k)
            out[k] = ((s[k] * (radius / 5.f)) * (sigma / 3.f)) * 20.f;
        widened.setEdgeValue(e, out);
    }
    for (node n : graph.nodes())
        widened.setNodeValue(n, sizes ? sizes->getNodeValue(n) : Size(1, 1, 1));
    const SlotGuard widenedSizes(*compositeData, GlGraphInputData::VIEW_SIZE, &widened);
    // The colours along the shapes the count drew.
    std::optional<SlotGuard> bundled;
    if (pass.bundles)
        bundled.emplace(*compositeData, GlGraphInputData::VIEW_LAYOUT, pass.bundles);

    // The mean pass divides by the number of widened fragments, not by the density of the
    // thin edges, so the sums must count them: every edge is drawn opaque and the alpha sum
    // is that count, which keeps to the four float channels of the colour-sum texture. The
    // edges' own alpha is dropped: in graph-colour modes the relief takes its alpha from the
    // height, so it would show nowhere.
    std::optional<ColorProperty> opaque;
    std::optional<SlotGuard> opaqueColors;
    if (meanColors) {
        opaque.emplace(&graph, "");
        const ColorProperty *own = compositeData->getElementColor();
        for (edge e : graph.edges()) {
            Color c = own->getEdgeValue(e);
            c[3] = 255;
            opaque->setEdgeValue(e, c);
        }
        opaqueColors.emplace(*compositeData, GlGraphInputData::VIEW_COLOR, &*opaque);
    }

    pass.camera.initGl();
    {
        const GlEdge::Batch batch; // sent before the size slot is restored
        for (const LayerLODUnit &layer : calculator.getResult())
            for (const ComplexEntityLODUnit &entry : layer.edgesLODVector) {
                if (pass.restrictToViewport &&
                    !edgeEndsTouchViewport(pass, edge(entry.id), compositeData))
                    continue;
                GlEdge(entry.id).draw(entry.lod, compositeData, &pass.camera);
            }
    }
    target.release();
}

} // namespace

GLuint GraphSplattingInteractorComponent::generateDensityMap(const MapSettings &settings,
                                                             const PieceRange &range) {
    ViewBinding &b = *bound;
    RenderTargets &t = *gpu->targets;
    GlGraphComposite &composite = *b.widget->getScene()->getGlGraphComposite();
    RenderingParametersGuard parameters(composite, *b.inputData);
    // The elements' own colours for the relief are drawn one by one through OpenGL; every
    // other count may be made on the CPU.
    const bool cpu = settings.onCpu();
    std::vector<float> &field = gpu->cpu.density;
    const DensityTarget cpuTarget{WindowTransform::of(*b.layerCamera), settings.lookScale, &field};
    const DensityPass pass{composite,
                           *b.inputData,
                           *b.layerCamera,
                           *b.graph,
                           b.widget->getScene()->getViewport(),
                           float(width()),
                           float(height()),
                           settings.lookScale,
                           settings.restrictToViewport,
                           cpu ? &cpuTarget : nullptr,
                           const_cast<LayoutProperty *>(aids->bundlesInstalled)};

    // Weighted counts come from the buffers, whose vertices carry the weights.
    Weights weights;
    weights.property = weightProperty(settings.weightName);
    if (weights.property) {
        warnInvalidWeights(*weights.property, settings.edgeSplatting);
        weights.key =
            weightsKey(weights.property, settings.edgeSplatting && settings.restrictToViewport);
    } else if (cpu && settings.edgeSplatting && settings.restrictToViewport) {
        weights.key = ++aids->weightsGeneration; // the viewport test, anew every frame
    }

    if (cpu) {
        // The field and the maps are made from the count in memory (CpuFrame.h).
        gpu->cpu.prepareDensity(width(), height(), range.clear);
        if (!settings.edgeSplatting)
            countNodes(pass, parameters.parameters(), b.nodes(), weights);
        else
            countEdgesFromBuffers(pass, parameters.parameters(), b.edges(), range, weights);
        return 0;
    }

    t.density->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    b.layerCamera->initGl();
    if (range.clear) {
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
    glLineWidth(settings.lookScale);

    GlCPULODCalculator calculator;
    GlLODSceneVisitor visitor(&calculator, b.inputData.get());
    bool edgesCollected = false;
    if (!settings.edgeSplatting) {
        countNodes(pass, parameters.parameters(), b.nodes(), weights);
    } else if (weights.property ||
               (!settings.restrictToViewport && !settings.graphColorCondition())) {
        countEdgesFromBuffers(pass, parameters.parameters(), b.edges(), range, weights);
    } else {
        collectEdges(pass, calculator, visitor, parameters.parameters());
        countEdges(pass, calculator);
        edgesCollected = true;
    }
    glDisable(GL_BLEND);
    t.density->release();

    if (settings.graphColorCondition()) {
        if (!edgesCollected)
            collectEdges(pass, calculator, visitor, parameters.parameters());
        accumulateEdgeColours(pass, calculator, parameters.parameters(), settings, t);
    }
    return t.densityTexture();
}

} // namespace cvn
