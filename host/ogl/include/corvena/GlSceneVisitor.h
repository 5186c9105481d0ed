#ifndef CORVENA_GLSCENEVISITOR_H
#define CORVENA_GLSCENEVISITOR_H

#include <corvena/Graph.h>

namespace cvn {

class GlGraphComposite;
class GlGraphInputData;
class GlLayer;

/// Walks a scene: layers, then the composites in them and their graph elements.
class GlSceneVisitor {
public:
    virtual ~GlSceneVisitor() = default;
    virtual void visit(GlLayer *) {}
    virtual void visit(GlGraphComposite *) {}
    virtual void visitNode(GlGraphInputData *, node) {}
    virtual void visitEdge(GlGraphInputData *, edge) {}
};

} // namespace cvn

#endif
