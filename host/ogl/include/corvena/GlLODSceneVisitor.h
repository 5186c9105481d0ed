#ifndef CORVENA_GLLODSCENEVISITOR_H
#define CORVENA_GLLODSCENEVISITOR_H

#include <corvena/GlSceneVisitor.h>

#include <cstddef>
#include <vector>

namespace cvn {

class GlCPULODCalculator;

/// Feeds a LOD calculator: a visited layer opens a result for its camera; the nodes and
/// edges visited afterwards are added with bounding boxes from the given input data
/// (not the composite's), as far as the calculator's entity filter keeps them.
class GlLODSceneVisitor : public GlSceneVisitor {
public:
    GlLODSceneVisitor(GlCPULODCalculator *calculator, GlGraphInputData *inputData)
        : calculator_(calculator), inputData_(inputData) {}
    void visit(GlLayer *layer) override;
    /// Reserves the calculator's result for the composite's elements.
    void visit(GlGraphComposite *composite) override;
    using GlSceneVisitor::visit;
    void visitNode(GlGraphInputData *, node n) override;
    void visitEdge(GlGraphInputData *, edge e) override;

private:
    GlCPULODCalculator *calculator_;
    GlGraphInputData *inputData_;
    // The visited composite's edge order, to prefetch the edges a few steps ahead.
    const std::vector<edge> *edgeOrder_ = nullptr;
    std::size_t edgeCursor_ = 0;
};

} // namespace cvn

#endif
