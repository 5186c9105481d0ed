#ifndef CORVENA_GLCPULODCALCULATOR_H
#define CORVENA_GLCPULODCALCULATOR_H

#include <corvena/BoundingBox.h>
#include <corvena/Graph.h>

#include <array>
#include <vector>

namespace cvn {

class Camera;

struct ComplexEntityLODUnit {
    unsigned id;
    BoundingBox boundingBox;
    float lod;
};

struct LayerLODUnit {
    Camera *camera = nullptr;
    std::vector<ComplexEntityLODUnit> nodesLODVector;
    std::vector<ComplexEntityLODUnit> edgesLODVector;
};

/// Collects the bounding boxes of graph elements per camera and computes their level of
/// detail: the larger side of the box projected to the viewport, in pixels, or -1 when the
/// projected box misses the rendering viewport.
class GlCPULODCalculator {
public:
    enum EntityFilter { Nodes = 2, Edges = 4, NodesAndEdges = 6 };

    virtual ~GlCPULODCalculator() = default;

    /// Which entries are kept: 2 nodes, 4 edges, 6 both (the default); other bits ignored.
    virtual void setEntityFilter(int filter) { filter_ = filter; }
    int getEntityFilter() const { return filter_; }
    bool collectsNodes() const { return (filter_ & Nodes) != 0; }
    bool collectsEdges() const { return (filter_ & Edges) != 0; }

    /// Opens the result that later entries go to. Entries added before any camera, or
    /// while the open camera is null, are dropped.
    virtual void beginNewCamera(Camera *camera);
    virtual void addNodeBoundingBox(node n, const BoundingBox &box);
    virtual void addEdgeBoundingBox(edge e, const BoundingBox &box);
    /// Room in the open result for that many more entries (as far as the filter keeps
    /// them), so that collecting a large graph does not grow the vectors step by step.
    void reserve(std::size_t nodes, std::size_t edges);

    /// Fills in every entry's lod: boxes projected through their camera onto viewport and
    /// tested against renderingViewport ({x, y, width, height}).
    virtual void compute(const std::array<int, 4> &viewport,
                         const std::array<int, 4> &renderingViewport);

    const std::vector<LayerLODUnit> &getResult() const { return result_; }
    void clear() { result_.clear(); }

private:
    int filter_ = NodesAndEdges;
    std::vector<LayerLODUnit> result_;
};

} // namespace cvn

#endif
