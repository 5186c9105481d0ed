/*
 * Draws one graph and measures it for fitting a view. A draw first tries the vertex arrays,
 * refilling them by sending a visitor over the graph, and falls back to drawing element by element
 * when the arrays are off or not filled. The full bounding box and the typical element size are
 * cached, each behind its own signature that tells when the input data has changed. The bulk box
 * builds on both and leaves out far outliers.
 */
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

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace cvn {

namespace {

// The union of the elements' boxes, as Gl of each draws it. A fit of a large graph waits for
// this: parallel blocks, combined in their order (a union does not depend on it anyway).
template <class Gl, class Element>
BoundingBox boundsOf(const std::vector<Element> &elements, const GlGraphInputData *data) {
    constexpr std::size_t perBlock = 1 << 15;
    // One box per block: a block writes only to its own entry, so the parallel bodies need no
    // lock.
    std::vector<BoundingBox> boxes(blockCount(elements.size(), perBlock));
    forEachBlock(elements.size(), perBlock, [&](std::size_t b, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
            boxes[b].expand(Gl(elements[i].id).getBoundingBox(data));
    });
    BoundingBox box;
    for (const BoundingBox &b : boxes)
        box.expand(b);
    return box;
}

} // namespace

GlGraphComposite::GlGraphComposite(Graph *graph)
    : graph_(graph), inputData_(std::make_unique<GlGraphInputData>(graph, &parameters_)) {}

GlGraphComposite::~GlGraphComposite() = default;

void GlGraphComposite::acceptVisitor(GlSceneVisitor *visitor) {
    if (!visitor)
        return;
    // The visitor is told of the composite even when there is no graph; only the walk over the
    // elements needs one.
    visitor->visit(this);
    if (!graph_)
        return;
    GlGraphInputData *data = inputData_.get();
    // Hidden kinds are not visited, so they never enter the vertex arrays. The rendering
    // parameters are part of the arrays' signature, so showing them again causes a refill.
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
        // The refill has to come before the draw below, which sends what was filled. A fill that
        // was stopped also counts as needing one, so the next frame tries again.
        if (arrays->needsRefill()) {
            GlVertexArrayVisitor fill(inputData_.get());
            acceptVisitor(&fill);
        }
        // Arrays that failed draw nothing (the frame fails); those that would not fit in
        // memory leave the graph to the element drawers.
        if (arrays->draw(smooth) != GlVertexArrayManager::Drawn::NotFilled)
            return;
    }
    // Keeps the smoothing state from leaking to the caller. The loops below leave by break, not
    // return, so that the matching pop is always reached.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_HINT_BIT);
    setLineSmoothing(smooth);
    const GlGraphInputData *data = inputData_.get();
    const std::size_t total = (parameters_.isDisplayEdges() ? graph_->numberOfEdges() : 0) +
                              (parameters_.isDisplayNodes() ? graph_->numberOfNodes() : 0);
    // A big graph is followed, and may be stopped, every so many elements.
    constexpr std::size_t step = std::size_t(1) << 16;
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    std::size_t done = 0;
    // Called before each element. With 200000 elements it reports at 65536, 131072 and 196608;
    // with 65536 or fewer it never does.
    const auto goOn = [&] {
        if (++done % step != 0 || total <= step)
            return true;
        // GL queues commands, so waiting here makes the reported share match what has really been
        // drawn.
        if (config.observed())
            glFinish();
        if (config.progress(double(done) / double(total), "drawing"))
            return true;
        config.reportDrawingStopped();
        return false;
    };
    // Carries a stop during the edges over to the nodes, which are then skipped too.
    bool going = true;
    if (parameters_.isDisplayEdges())
        for (edge e : graph_->edges()) {
            if (!(going = goOn()))
                break;
            GlEdge(e.id).draw(0.f, data, camera);
        }
    if (parameters_.isDisplayNodes() && going)
        for (node n : graph_->nodes()) {
            if (!goOn())
                break;
            GlNode(n.id).draw(0.f, data, camera);
        }
    glPopAttrib();
}

BoundingBox GlGraphComposite::getBulkBoundingBox() const {
    const BoundingBox whole = getBoundingBox();
    if (!graph_ || graph_->numberOfNodes() < 100 || !whole.isValid())
        return whole;
    const LayoutProperty &layout = *inputData_->getElementLayout();
    const auto &nodes = graph_->nodes();
    // Takes every step-th node: 1000000 nodes give a step of 15 and about 66667 samples.
    const std::size_t step = std::max<std::size_t>(1, nodes.size() / 65536);
    std::array<std::vector<float>, 3> axes;
    for (std::size_t i = 0; i < nodes.size(); i += step) {
        const Coord &c = layout.getNodeValue(nodes[i]);
        // A NaN has no place in an ordering, and nth_element below relies on one.
        if (c.isFinite())
            for (unsigned k = 0; k < 3; ++k)
                axes[k].push_back(c[k]);
    }
    if (axes[0].size() < 100)
        return whole;
    // The samples are centres; half a typical element leaves room for the shapes around them.
    const float pad = 0.5f * typicalElementSize();
    BoundingBox bulk;
    Coord lo, hi;
    for (unsigned k = 0; k < 3; ++k) {
        std::vector<float> &a = axes[k];
        // The 5th and 95th percentiles: far components are often more than 1 % of the nodes.
        const std::size_t i5 = a.size() / 20, i95 = a.size() - 1 - a.size() / 20;
        // Reorders this axis alone. The axes no longer match node by node afterwards, which does
        // not matter as each is measured separately.
        std::nth_element(a.begin(), a.begin() + std::ptrdiff_t(i5), a.end());
        lo[k] = a[i5];
        std::nth_element(a.begin(), a.begin() + std::ptrdiff_t(i95), a.end());
        hi[k] = a[i95];
        // With percentiles at 0 and 100 and a pad of 1, grow is 26, giving -26 to 126 before the
        // clamp to the whole box.
        const float grow = 0.25f * (hi[k] - lo[k]) + pad;
        lo[k] = std::max(lo[k] - grow, whole[0][k]);
        hi[k] = std::min(hi[k] + grow, whole[1][k]);
    }
    bulk.expand(lo);
    bulk.expand(hi);
    // The bulk is used only if it at least halves one side: a whole width of 1000 against a bulk
    // of 150 passes, as 1000 > 300. A flat bulk falls back to the whole box.
    const bool shrunk = whole.width() > 2 * bulk.width() || whole.height() > 2 * bulk.height();
    return shrunk && bulk.width() > 0 && bulk.height() > 0 ? bulk : whole;
}

// The median of the shorter sides of displayed elements, from a sample. It is 0 without a graph or
// a usable size, which callers must expect.
float GlGraphComposite::typicalElementSize() const {
    if (!graph_)
        return 0.f;
    if (!sizeSignature_.changeTo(*inputData_, false))
        return typicalSize_;
    constexpr std::size_t samples = 4096;
    const SizeProperty &sizes = *inputData_->getElementSize();
    std::vector<float> sides;
    sides.reserve(2 * samples);
    const auto sample = [&](const auto &elements, auto sizeOf) {
        // Up to 8191 elements are all taken; 10000 give a step of 2 and 5000 samples.
        const std::size_t n = elements.size(), step = std::max<std::size_t>(1, n / samples);
        for (std::size_t i = 0; i < n; i += step) {
            const Size s = sizeOf(elements[i]);
            // Sizes may be negative, so the absolute value counts. Zero and non-finite sides are
            // left out.
            const float side = std::min(std::fabs(s.getW()), std::fabs(s.getH()));
            if (std::isfinite(side) && side > 0.f)
                sides.push_back(side);
        }
    };
    if (parameters_.isDisplayNodes())
        sample(graph_->nodes(), [&](node n) { return sizes.getNodeValue(n); });
    if (parameters_.isDisplayEdges())
        sample(graph_->edges(), [&](edge e) { return sizes.getEdgeValue(e); });
    typicalSize_ = 0.f;
    if (!sides.empty()) {
        std::nth_element(sides.begin(), sides.begin() + std::ptrdiff_t(sides.size() / 2),
                         sides.end());
        // For an even count this is the upper of the two middle values: the third smallest of
        // four.
        typicalSize_ = sides[sides.size() / 2];
    }
    return typicalSize_;
}

BoundingBox GlGraphComposite::getBoundingBox() const {
    if (!graph_)
        return BoundingBox();
    if (!boxSignature_.changeTo(*inputData_, false))
        return box_;
    const GlGraphInputData *data = inputData_.get();
    // Nodes and edges both count here, without asking whether they are displayed.
    BoundingBox box = boundsOf<GlNode>(graph_->nodes(), data);
    box.expand(boundsOf<GlEdge>(graph_->edges(), data));
    box_ = box;
    return box;
}

} // namespace cvn
