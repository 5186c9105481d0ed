#ifndef CORVENA_GLVERTEXARRAYVISITOR_H
#define CORVENA_GLVERTEXARRAYVISITOR_H

#include <corvena/GlSceneVisitor.h>

namespace cvn {

/// Accepted by a graph composite, refills the vertex arrays of the given input data with
/// the elements the composite visits.
class GlVertexArrayVisitor : public GlSceneVisitor {
public:
    explicit GlVertexArrayVisitor(GlGraphInputData *inputData) : inputData_(inputData) {}
    void visit(GlGraphComposite *composite) override;
    using GlSceneVisitor::visit;
    void visitNode(GlGraphInputData *, node n) override;
    void visitEdge(GlGraphInputData *, edge e) override;

private:
    GlGraphInputData *inputData_;
};

} // namespace cvn

#endif
