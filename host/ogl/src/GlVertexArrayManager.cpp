#include "ElementGeometry.h"

#include <corvena/GlAllocation.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/GlTools.h>
#include <corvena/GlVertexArrayManager.h>
#include <corvena/OpenGlConfigManager.h>

#include "GlContext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

namespace cvn {

namespace {
using Vertex = GlVertexArrayManager::Vertex;

inline void put(std::vector<Vertex> &out, const Coord &p, const Color &c) {
    out.push_back({p[0], p[1], p[2], {c.getR(), c.getG(), c.getB(), c.getA()}});
}

// Vertices of each shape.
constexpr std::uint64_t nodeVertices = 4, borderVertices = 16 + 8, edgeVertices = 2 + 4;
// Measured with corvena-render on llvmpipe (peak resident memory less the import's, 10^5 and
// 10^6 elements, 640 x 480 pixels). A node (4 vertices) takes ~130 bytes spread over the view.
// All at one point, each covering much of it, it took ~820 in one draw call: the driver keeps
// every visible primitive's setup for every tile it covers until the scene is rasterised.
// Drawn in pieces of drawPiece vertices with a flush after each, ~260 (10^6 nodes: 995 MB
// peak in one call, 439 MB in pieces; 2^16 vertices a piece still took 972 MB). An edge (6
// vertices) takes ~210. So: the arrays on the CPU and the driver's copy (16 bytes a vertex
// each) while they are sent, and the driver's share of a primitive in the piece being drawn.
constexpr std::uint64_t bytesPerVertex = 2 * sizeof(Vertex), driverBytesPerPrimitive = 64;
// Vertices per draw call of a heavy drawing: a multiple of every shape's vertices.
constexpr std::size_t drawPiece = std::size_t(1) << 14;
// Pieces cost an ordinary big graph half its frame rate on llvmpipe (10^6 edges: 0.9 s a
// frame whole, 1.7 s in pieces), so only drawings whose node squares overlap this many
// times over the extent of the graph are heavy enough to need them (a graph placed at one
// point overlaps as many times as it has nodes).
constexpr double heavyOverlap = 1000.0;
// Elements filled between two progress reports.
constexpr std::size_t progressStep = std::size_t(1) << 16;
} // namespace

std::uint64_t GlVertexArrayManager::memoryNeed(std::uint64_t nodes, std::uint64_t borderedNodes,
                                               std::uint64_t edges) {
    const std::uint64_t vertices =
        nodes * nodeVertices + borderedNodes * borderVertices + edges * edgeVertices;
    return vertices * bytesPerVertex + (nodes + borderedNodes + edges) * driverBytesPerPrimitive;
}

GlVertexArrayManager::GlVertexArrayManager(GlGraphInputData *inputData) : inputData_(inputData) {}

GlVertexArrayManager::~GlVertexArrayManager() {
    releaseBuffer();
}

void GlVertexArrayManager::releaseBuffer() {
    // A buffer can only be deleted in its own share group; elsewhere its name belongs to
    // another object, and a destroyed context has freed it already.
    if (!glcontext::sameShareGroup(glcontext::current(), bufferContext_.data()))
        buffer_.release();
    // After a release the wrapper is empty, so this deletes the buffer only within its own share
    // group.
    buffer_.reset();
    bufferContext_.clear();
    uploaded_ = false;
}

void GlVertexArrayManager::dropArrays() {
    for (auto *v : {&edgeLines_, &edgeQuads_, &nodeQuads_, &borderQuads_, &borderLines_})
        std::vector<Vertex>().swap(*v);
}

void GlVertexArrayManager::activate(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (!active) {
        dropArrays();
        releaseBuffer();
        invalidate();
    }
}

GlVertexArrayManager::Signature GlVertexArrayManager::currentSignature() const {
    Signature s;
    const Graph *g = inputData_ ? inputData_->getGraph() : nullptr;
    if (!g)
        return s;
    s.valid = true;
    s.structure = g->structureVersion();
    const PropertyInterface *props[5] = {
        inputData_->getElementLayout(), inputData_->getElementColor(), inputData_->getElementSize(),
        inputData_->getElementBorderColor(), inputData_->getElementBorderWidth()};
    // Address and version are both recorded: a property swapped for another with the same version
    // number would look unchanged by version alone.
    for (int i = 0; i < 5; ++i) {
        s.properties[i] = props[i];
        s.versions[i] = props[i]->version();
    }
    s.parameters = inputData_->renderingParameters();
    return s;
}

bool GlVertexArrayManager::needsRefill() const {
    if (!active_)
        return false;
    if (!(filledSignature_ == currentSignature()) || stopped_)
        return true;
    // A failure stands until what it was made of changes, or the allocation cap does.
    if (!failure_.empty() && failedCap_ != OpenGlConfigManager::getInst().maxAllocationOverride())
        return true;
    // The arrays left the CPU once sent: another share group's buffer is filled anew.
    QObject *ctx = glcontext::current();
    return uploaded_ && ctx && !glcontext::sameShareGroup(ctx, bufferContext_.data());
}

void GlVertexArrayManager::beginFill() {
    if (!active_)
        return;
    dropArrays();
    releaseBuffer();
    filledSignature_ = currentSignature();
    failure_.clear();
    overBudget_ = stopped_ = false;
    fillCount_ = 0;
    nodeArea_ = 0.0;
    nodesFilled_ = 0;
    const Graph *g = inputData_->getGraph();
    if (!g)
        return;
    const GlGraphRenderingParameters &p = inputData_->renderingParameters();
    const std::uint64_t nodes = p.isDisplayNodes() ? g->numberOfNodes() : 0;
    const std::uint64_t edges = p.isDisplayEdges() ? g->numberOfEdges() : 0;
    toFill_ = std::size_t(nodes + edges);
    // Before anything is filled: a pass over the border widths costs little beside it.
    std::uint64_t bordered = 0;
    if (nodes > 0 && p.isViewNodeBorders())
        for (node n : g->nodes())
            bordered += geometry::borderWidth(*inputData_, n) > 0.f ? 1 : 0;
    const std::uint64_t need = memoryNeed(nodes, bordered, edges);
    if (need > OpenGlConfigManager::getInst().memoryLeft()) {
        overBudget_ = true;
        if (!std::exchange(budgetWarned_, true))
            qWarning("corvena: the vertex arrays of the graph (%s) would need about %s of memory, "
                     "more than the %s left: it is drawn element by element (slower)",
                     graphSize().c_str(), memoryText(need).c_str(),
                     memoryText(OpenGlConfigManager::getInst().memoryLeft()).c_str());
    }
}

std::string GlVertexArrayManager::graphSize() const {
    const Graph *g = inputData_ ? inputData_->getGraph() : nullptr;
    return std::to_string(g ? g->numberOfNodes() : 0) + " nodes, " +
           std::to_string(g ? g->numberOfEdges() : 0) + " edges";
}

void GlVertexArrayManager::failFill(const std::string &message) {
    dropArrays();
    failure_ = message;
    failedCap_ = OpenGlConfigManager::getInst().maxAllocationOverride();
}

bool GlVertexArrayManager::filled() {
    if (++fillCount_ % progressStep != 0)
        return true;
    if (OpenGlConfigManager::getInst().progress(double(fillCount_) /
                                                    double(std::max<std::size_t>(toFill_, 1)),
                                                "building vertex arrays"))
        return true;
    dropArrays();
    stopped_ = true;
    return false;
}

void GlVertexArrayManager::addNode(node n) {
    const Graph *g = inputData_ ? inputData_->getGraph() : nullptr;
    if (!active_ || !g || !g->isElement(n) || overBudget_ || stopped_ || !failure_.empty())
        return;
    if (!filled())
        return;
    try {
        addNodeShapes(n);
    } catch (const std::bad_alloc &) {
        failFill("not enough memory for the vertex arrays of the graph (" + graphSize() +
                 "): the graph is not drawn");
    }
}

void GlVertexArrayManager::addNodeShapes(node n) {
    const Coord &p = inputData_->getElementLayout()->getNodeValue(n);
    if (!p.isFinite())
        return;
    const Size &s = inputData_->getElementSize()->getNodeValue(n);
    const Color &c = inputData_->getElementColor()->getNodeValue(n);
    nodeArea_ += std::fabs(double(s.getW()) * double(s.getH()));
    for (int axis = 0; axis < 2; ++axis) {
        low_[axis] = nodesFilled_ == 0 ? p[axis] : std::min(low_[axis], p[axis]);
        high_[axis] = nodesFilled_ == 0 ? p[axis] : std::max(high_[axis], p[axis]);
    }
    ++nodesFilled_;
    geometry::square(p, s, [&](const Coord &a, const Coord &b, const Coord &cc, const Coord &d) {
        for (const Coord *v : {&a, &b, &cc, &d})
            put(nodeQuads_, *v, c);
    });
    const float border = geometry::borderWidth(*inputData_, n);
    if (border <= 0.f)
        return;
    const Color &bc = inputData_->getElementBorderColor()->getNodeValue(n);
    // Both shapes: the ring where it is wider than a pixel, the outline where it is not.
    geometry::borderRing(p, s, border,
                         [&](const Coord &a, const Coord &b, const Coord &cc, const Coord &d) {
                             for (const Coord *v : {&a, &b, &cc, &d})
                                 put(borderQuads_, *v, bc);
                         });
    geometry::outline(p, s, [&](const Coord &a, const Coord &b) {
        put(borderLines_, a, bc);
        put(borderLines_, b, bc);
    });
}

void GlVertexArrayManager::addEdge(edge e) {
    const Graph *g = inputData_ ? inputData_->getGraph() : nullptr;
    if (!active_ || !g || !g->isElement(e) || overBudget_ || stopped_ || !failure_.empty())
        return;
    if (!filled())
        return;
    try {
        addEdgeShapes(*g, e);
    } catch (const std::bad_alloc &) {
        failFill("not enough memory for the vertex arrays of the graph (" + graphSize() +
                 "): the graph is not drawn");
    }
}

void GlVertexArrayManager::addEdgeShapes(const Graph &graph, edge e) {
    const Graph *g = &graph;
    const auto ends = g->ends(e);
    const LayoutProperty &layout = *inputData_->getElementLayout();
    const geometry::Polyline line(layout.getNodeValue(ends.first), layout.getEdgeValue(e),
                                  layout.getNodeValue(ends.second));
    if (!line.isFinite())
        return;
    float ws, wt;
    geometry::edgeWidths(*inputData_, e, ends.first, ends.second, ws, wt);
    const Color &c = inputData_->getElementColor()->getEdgeValue(e);
    // Lines under the ribbons keep edges thinner than a pixel visible at any zoom,
    // without refilling on every zoom change.
    geometry::polylineSegments(line, [&](const Coord &a, const Coord &b) {
        put(edgeLines_, a, c);
        put(edgeLines_, b, c);
    });
    geometry::ribbon(line, ws, wt,
                     [&](const Coord &a, const Coord &b, const Coord &cc, const Coord &d) {
                         for (const Coord *v : {&a, &b, &cc, &d})
                             put(edgeQuads_, *v, c);
                     });
}

bool GlVertexArrayManager::upload() {
    QObject *ctx = glcontext::current();
    if (buffer_ && !glcontext::sameShareGroup(ctx, bufferContext_.data()))
        releaseBuffer();
    if (!buffer_) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        buffer_.reset(name);
        bufferContext_ = ctx;
    }
    const std::vector<Vertex> *parts[5] = {&edgeLines_, &edgeQuads_, &nodeQuads_, &borderQuads_,
                                           &borderLines_};
    std::size_t total = 0;
    for (int i = 0; i < 5; ++i) {
        counts_[i] = parts[i]->size();
        total += counts_[i];
    }
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.get());
    const bool made =
        allocateBuffer(GL_ARRAY_BUFFER, total * sizeof(Vertex), nullptr, GL_STATIC_DRAW);
    if (made) {
        std::size_t offset = 0;
        for (const auto *p : parts) {
            if (!p->empty())
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset * sizeof(Vertex)),
                                GLsizeiptr(p->size() * sizeof(Vertex)), p->data());
            offset += p->size();
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    // Sent or not, the CPU's copy goes: the buffer is what is drawn from.
    dropArrays();
    if (!made) {
        releaseBuffer();
        counts_ = {};
        failFill("the vertex arrays of the graph (" + graphSize() + ", " +
                 memoryText(total * sizeof(Vertex)) +
                 ") could not be made: the GPU is out of memory; the graph is not drawn");
        return false;
    }
    uploaded_ = true;
    return true;
}

bool GlVertexArrayManager::heavy() const {
    if (nodesFilled_ == 0 || !(nodeArea_ > 0.0))
        return false;
    // The extent the view is fitted to: the centres' box, no thinner than a mean node.
    const double side = std::sqrt(nodeArea_ / double(nodesFilled_));
    const double extent = std::max(double(high_[0]) - double(low_[0]), side) *
                          std::max(double(high_[1]) - double(low_[1]), side);
    return nodeArea_ / extent > heavyOverlap;
}

GlVertexArrayManager::Drawn GlVertexArrayManager::draw(bool antialiased) {
    if (!active_ || overBudget_)
        return Drawn::NotFilled;
    if (!glcontext::current())
        return Drawn::Whole; // nothing to draw into
    OpenGlConfigManager &config = OpenGlConfigManager::getInst();
    if (!failure_.empty()) {
        config.reportDrawingFailure(failure_);
        return Drawn::Failed;
    }
    if (stopped_) {
        config.reportDrawingStopped();
        return Drawn::Failed;
    }
    if (!uploaded_ && !upload()) {
        config.reportDrawingFailure(failure_);
        return Drawn::Failed;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_HINT_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    setLineSmoothing(antialiased);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.get());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void *>(0));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex),
                   reinterpret_cast<const void *>(offsetof(Vertex, rgba)));
    const GLenum modes[5] = {GL_LINES, GL_QUADS, GL_QUADS, GL_QUADS, GL_LINES};
    std::size_t total = 0;
    for (std::size_t c : counts_)
        total += c;
    // A big graph in pieces, flushed one by one: the driver's work stays that of a piece,
    // and the drawing can be followed and stopped.
    const bool inPieces = heavy() && total > drawPiece;
    bool stopped = false;
    std::size_t first = 0, done = 0;
    for (int i = 0; i < 5 && !stopped; ++i) {
        for (std::size_t from = 0; from < counts_[i] && !stopped; from += drawPiece) {
            const std::size_t n = std::min(drawPiece, counts_[i] - from);
            glDrawArrays(modes[i], GLint(first + from), GLsizei(n));
            done += n;
            if (inPieces) {
                config.observed() ? glFinish() : glFlush();
                stopped = !config.progress(double(done) / double(total), "drawing");
            }
        }
        first += counts_[i];
    }
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    glPopClientAttrib();
    glPopAttrib();
    // The current colour is undefined after drawing with a colour array.
    glColor4ub(255, 255, 255, 255);
    if (stopped) {
        config.reportDrawingStopped();
        return Drawn::Failed;
    }
    return Drawn::Whole;
}

} // namespace cvn
