/*
 * Feeds the bounding boxes of a scene's nodes and edges to a level-of-detail calculator. A layer
 * starts a new camera, a composite reserves room and resets the edge cursor, and the element
 * visits then add boxes. Without a calculator nothing is collected.
 */
#include <corvena/GlCPULODCalculator.h>
#include <corvena/GlEdge.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlLODSceneVisitor.h>
#include <corvena/GlLayer.h>
#include <corvena/GlNode.h>

namespace cvn {

void GlLODSceneVisitor::visit(GlLayer *layer) {
    if (calculator_ && layer)
        calculator_->beginNewCamera(layer->getCamera());
}

void GlLODSceneVisitor::visit(GlGraphComposite *composite) {
    const Graph *g = composite ? composite->getGraph() : nullptr;
    if (calculator_ && g)
        calculator_->reserve(g->numberOfNodes(), g->numberOfEdges());
    edgeOrder_ = g ? &g->edges() : nullptr;
    edgeCursor_ = 0;
}

void GlLODSceneVisitor::visitNode(GlGraphInputData *, node n) {
    if (calculator_ && calculator_->collectsNodes())
        calculator_->addNodeBoundingBox(n, GlNode(n.id).getBoundingBox(inputData_));
}

void GlLODSceneVisitor::visitEdge(GlGraphInputData *, edge e) {
    if (!calculator_ || !calculator_->collectsEdges())
        return;
    // The ends are scattered in memory; visits in the composite's order can look ahead.
    constexpr std::size_t ahead = 16;
    // The cursor moves only when the visited edge is the one expected next, so visits in another
    // order merely lose the prefetch. With the cursor at 0, the edge at index 16 is prefetched.
    if (edgeOrder_ && edgeCursor_ < edgeOrder_->size() && (*edgeOrder_)[edgeCursor_] == e) {
        if (edgeCursor_ + ahead < edgeOrder_->size())
            GlEdge((*edgeOrder_)[edgeCursor_ + ahead].id).prefetch(inputData_);
        ++edgeCursor_;
    }
    calculator_->addEdgeBoundingBox(e, GlEdge(e.id).getBoundingBox(inputData_));
}

} // namespace cvn
