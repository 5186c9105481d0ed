#ifndef CORVENA_GLGRAPHCOMPOSITE_H
#define CORVENA_GLGRAPHCOMPOSITE_H

#include <corvena/BoundingBox.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlGraphRenderingParameters.h>

#include <memory>

namespace cvn {

class Camera;
class GlSceneVisitor;

/// The drawing of one graph in a scene: its rendering parameters, its input data (view
/// properties) and its own picture of the whole graph through vertex arrays.
/// The graph is not owned.
class GlGraphComposite {
public:
    explicit GlGraphComposite(Graph *graph);
    ~GlGraphComposite();
    GlGraphComposite(const GlGraphComposite &) = delete;
    GlGraphComposite &operator=(const GlGraphComposite &) = delete;

    Graph *getGraph() const { return graph_; }
    GlGraphInputData *getInputData() const { return inputData_.get(); }

    GlGraphRenderingParameters getRenderingParameters() const { return parameters_; }
    void setRenderingParameters(const GlGraphRenderingParameters &p) { parameters_ = p; }
    /// The composite's own parameter object, the one its input data points at.
    GlGraphRenderingParameters *getRenderingParametersPointer() { return &parameters_; }

    /// visit(this), then visitNode for every node and visitEdge for every edge that the
    /// parameters display, in the graph's order.
    void acceptVisitor(GlSceneVisitor *visitor);

    /// Draws the graph through camera (set up by the caller): edges, then nodes. Through
    /// the vertex arrays, refilled when stale, unless they are deactivated; smooth lines
    /// when both OpenGlConfigManager's and the parameters' anti-aliasing flags are on.
    void draw(Camera *camera);

    /// Bounds of every node square and edge polyline; invalid for an empty graph. Kept until
    /// the graph, its layout or sizes, or the parameters change: a fit of a big graph
    /// (shown, resized, Home) costs no pass over its elements.
    BoundingBox getBoundingBox() const;
    /// Where most of the drawing is: on each axis the 5th to the 95th percentile of the node
    /// positions (of up to 65,536 nodes sampled evenly), grown by a quarter of that range and
    /// half a typical element on each side (an even disk or a Gaussian blob stays inside), when
    /// the whole drawing is more than twice as wide or high (a few far nodes would leave the
    /// rest a scribble in the middle); else, and for fewer than 100 nodes, getBoundingBox().
    BoundingBox getBulkBoundingBox() const;
    /// The median of the elements' smaller sides (node squares and edge widths, up to 4,096 of
    /// them sampled evenly), in world units; 0 for an empty graph. Kept as the bounds are.
    float typicalElementSize() const;

private:
    Graph *graph_;
    GlGraphRenderingParameters parameters_;
    std::unique_ptr<GlGraphInputData> inputData_;
    mutable ShapeSignature boxSignature_;
    mutable BoundingBox box_;
    mutable ShapeSignature sizeSignature_;
    mutable float typicalSize_ = 0.f;
};

} // namespace cvn

#endif
