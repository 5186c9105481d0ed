#include <corvena/GlCPULODCalculator.h>
#include <corvena/GlEdge.h>
#include <corvena/GlLODSceneVisitor.h>
#include <corvena/GlLayer.h>
#include <corvena/GlNode.h>

namespace cvn {

void GlLODSceneVisitor::visit(GlLayer *layer) {
    if (calculator_ && layer)
        calculator_->beginNewCamera(layer->getCamera());
}

void GlLODSceneVisitor::visitNode(GlGraphInputData *, node n) {
    if (calculator_ && calculator_->collectsNodes())
        calculator_->addNodeBoundingBox(n, GlNode(n.id).getBoundingBox(inputData_));
}

void GlLODSceneVisitor::visitEdge(GlGraphInputData *, edge e) {
    if (calculator_ && calculator_->collectsEdges())
        calculator_->addEdgeBoundingBox(e, GlEdge(e.id).getBoundingBox(inputData_));
}

} // namespace cvn
