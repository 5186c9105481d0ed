#include <corvena/Camera.h>
#include <corvena/GlEdge.h>
#include <corvena/GlGraphComposite.h>
#include <corvena/GlNode.h>
#include <corvena/GlSceneVisitor.h>
#include <corvena/GlTools.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/GlVertexArrayVisitor.h>
#include <corvena/OpenGlConfigManager.h>

#include <corvena/ParallelBlocks.h>

#include <GL/glew.h>

namespace cvn {

GlGraphComposite::GlGraphComposite(Graph *graph)
    : graph_(graph), inputData_(std::make_unique<GlGraphInputData>(graph, &parameters_)) {}

GlGraphComposite::~GlGraphComposite() = default;

void GlGraphComposite::acceptVisitor(GlSceneVisitor *visitor) {
    if (!visitor)
        return;
    visitor->visit(this);
    if (!graph_)
        return;
    GlGraphInputData *data = inputData_.get();
    if (parameters_.isDisplayNodes())
        for (node n : graph_->nodes())
            visitor->visitNode(data, n);
    if (parameters_.isDisplayEdges())
        for (edge e : graph_->edges())
            visitor->visitEdge(data, e);
}

void GlGraphComposite::draw(Camera *camera) {
    if (!camera || !graph_)
        return;
    const bool smooth =
        OpenGlConfigManager::getInst().getAntialiasing() && parameters_.isAntialiasing();
    GlVertexArrayManager *arrays = inputData_->getGlVertexArrayManager();
    if (arrays->isActivated()) {
        if (arrays->needsRefill()) {
            GlVertexArrayVisitor fill(inputData_.get());
            acceptVisitor(&fill);
        }
        arrays->draw(smooth);
        return;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_HINT_BIT);
    setLineSmoothing(smooth);
    const GlGraphInputData *data = inputData_.get();
    if (parameters_.isDisplayEdges())
        for (edge e : graph_->edges())
            GlEdge(e.id).draw(0.f, data, camera);
    if (parameters_.isDisplayNodes())
        for (node n : graph_->nodes())
            GlNode(n.id).draw(0.f, data, camera);
    glPopAttrib();
}

BoundingBox GlGraphComposite::getBoundingBox() const {
    if (!graph_)
        return BoundingBox();
    if (!boxSignature_.changeTo(*inputData_, false))
        return box_;
    // A fit of a large graph waits for this: the elements' boxes in parallel blocks.
    const std::vector<node> &nodes = graph_->nodes();
    const std::vector<edge> &edges = graph_->edges();
    constexpr std::size_t perBlock = 1 << 15;
    const std::size_t nodeBlocks = (nodes.size() + perBlock - 1) / perBlock;
    std::vector<BoundingBox> boxes(nodeBlocks + (edges.size() + perBlock - 1) / perBlock);
    const GlGraphInputData *data = inputData_.get();
    forEachBlock(nodes.size(), perBlock, [&](std::size_t b, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
            boxes[b].expand(GlNode(nodes[i].id).getBoundingBox(data));
    });
    forEachBlock(edges.size(), perBlock, [&](std::size_t b, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
            boxes[nodeBlocks + b].expand(GlEdge(edges[i].id).getBoundingBox(data));
    });
    BoundingBox box;
    for (const BoundingBox &b : boxes)
        box.expand(b);
    box_ = box;
    return box;
}

} // namespace cvn
