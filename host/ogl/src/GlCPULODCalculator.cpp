/*
 * Collects bounding boxes per camera, then gives each box its size on screen. beginNewCamera opens
 * a unit at the back of result_; the add and reserve methods work on that last unit and do nothing
 * without a camera. compute then fills in each entry's lod, which is -1 until then.
 */
#include <corvena/Camera.h>
#include <corvena/GlCPULODCalculator.h>

#include <algorithm>

namespace cvn {

void GlCPULODCalculator::beginNewCamera(Camera *camera) {
    result_.emplace_back();
    result_.back().camera = camera;
}

void GlCPULODCalculator::addNodeBoundingBox(node n, const BoundingBox &box) {
    if (collectsNodes() && !result_.empty() && result_.back().camera)
        result_.back().nodesLODVector.push_back({n.id, box, -1.f});
}

void GlCPULODCalculator::addEdgeBoundingBox(edge e, const BoundingBox &box) {
    if (collectsEdges() && !result_.empty() && result_.back().camera)
        result_.back().edgesLODVector.push_back({e.id, box, -1.f});
}

void GlCPULODCalculator::reserve(std::size_t nodes, std::size_t edges) {
    if (result_.empty() || !result_.back().camera)
        return;
    LayerLODUnit &unit = result_.back();
    if (collectsNodes())
        unit.nodesLODVector.reserve(unit.nodesLODVector.size() + nodes);
    if (collectsEdges())
        unit.edgesLODVector.reserve(unit.edgesLODVector.size() + edges);
}

namespace {
float projectedLod(const Camera &camera, const BoundingBox &box, const std::array<int, 4> &vp,
                   const std::array<int, 4> &rvp) {
    // -1 stands both for an invalid box and for one outside the rendering viewport.
    if (!box.isValid())
        return -1.f;
    const Coord a = camera.worldTo2DScreen(box[0], vp);
    const Coord b = camera.worldTo2DScreen(box[1], vp);
    // Projection can swap the corners' order: (10, 50) and (40, 30) give x 10 to 40, y 30 to 50,
    // so a lod of 30.
    const float x0 = std::min(a[0], b[0]), x1 = std::max(a[0], b[0]);
    const float y0 = std::min(a[1], b[1]), y1 = std::max(a[1], b[1]);
    // Strict comparisons, so a box that just touches the viewport's border still counts as inside.
    if (x1 < rvp[0] || y1 < rvp[1] || x0 > rvp[0] + rvp[2] || y0 > rvp[1] + rvp[3])
        return -1.f;
    return std::max(x1 - x0, y1 - y0);
}
} // namespace

void GlCPULODCalculator::compute(const std::array<int, 4> &viewport,
                                 const std::array<int, 4> &renderingViewport) {
    for (LayerLODUnit &unit : result_) {
        if (!unit.camera)
            continue;
        for (auto *v : {&unit.nodesLODVector, &unit.edgesLODVector})
            for (ComplexEntityLODUnit &entry : *v)
                entry.lod =
                    projectedLod(*unit.camera, entry.boundingBox, viewport, renderingViewport);
    }
}

} // namespace cvn
