/*
 * Passes a graph traversal on to the input data's vertex array manager: visiting the composite
 * calls beginFill, and each visited node or edge is added; without input data nothing happens.
 */
#include <corvena/GlGraphInputData.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/GlVertexArrayVisitor.h>

namespace cvn {

void GlVertexArrayVisitor::visit(GlGraphComposite *) {
    if (inputData_)
        inputData_->getGlVertexArrayManager()->beginFill();
}

void GlVertexArrayVisitor::visitNode(GlGraphInputData *, node n) {
    if (inputData_)
        inputData_->getGlVertexArrayManager()->addNode(n);
}

void GlVertexArrayVisitor::visitEdge(GlGraphInputData *, edge e) {
    if (inputData_)
        inputData_->getGlVertexArrayManager()->addEdge(e);
}

} // namespace cvn
