/*
 * Keeps a graph's geometry in five vertex lists and draws it from one GL buffer. A refill is
 * beginFill followed by addNode and addEdge for the elements; the next draw then uploads the
 * lists. A signature taken at the fill tells later whether the graph, its properties or the
 * rendering parameters have changed. The parts lie in the buffer as edge lines, edge quads, node
 * quads, border quads and border lines, and the tables in upload and draw have to agree on that
 * order.
 */
#include "ElementGeometry.h"

#include <corvena/GlGraphInputData.h>
#include <corvena/GlTools.h>
#include <corvena/GlVertexArrayManager.h>

#include "GlContext.h"

#include <cstddef>

namespace cvn {

namespace {
using Vertex = GlVertexArrayManager::Vertex;

inline void put(std::vector<Vertex> &out, const Coord &p, const Color &c) {
    out.push_back({p[0], p[1], p[2], {c.getR(), c.getG(), c.getB(), c.getA()}});
}
} // namespace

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

void GlVertexArrayManager::activate(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (!active) {
        // Clearing alone would keep the capacity of the vectors allocated; shrink_to_fit asks for
        // that memory back.
        for (auto *v : {&edgeLines_, &edgeQuads_, &nodeQuads_, &borderQuads_, &borderLines_}) {
            v->clear();
            v->shrink_to_fit();
        }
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
    return active_ && !(filledSignature_ == currentSignature());
}

void GlVertexArrayManager::beginFill() {
    if (!active_)
        return;
    for (auto *v : {&edgeLines_, &edgeQuads_, &nodeQuads_, &borderQuads_, &borderLines_})
        v->clear();
    // The signature is taken before the elements arrive, so a property whose version moves on
    // during the fill makes needsRefill true again.
    filledSignature_ = currentSignature();
    uploaded_ = false;
}

void GlVertexArrayManager::addNode(node n) {
    const Graph *g = inputData_ ? inputData_->getGraph() : nullptr;
    if (!active_ || !g || !g->isElement(n))
        return;
    const Coord &p = inputData_->getElementLayout()->getNodeValue(n);
    if (!p.isFinite())
        return;
    const Size &s = inputData_->getElementSize()->getNodeValue(n);
    const Color &c = inputData_->getElementColor()->getNodeValue(n);
    // Each node adds four vertices to nodeQuads_, all in its one colour, as GL_QUADS reads them in
    // groups of four.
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
    if (!active_ || !g || !g->isElement(e))
        return;
    const auto ends = g->ends(e);
    const LayoutProperty &layout = *inputData_->getElementLayout();
    // The path runs from the source's position through the edge's own layout points to the
    // target's position; if it is not finite, the whole edge is left out.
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

void GlVertexArrayManager::upload() {
    QObject *ctx = glcontext::current();
    // The old name means nothing in a context outside its share group, so it is dropped and a new
    // buffer is generated for the current context.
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
    // The counts are kept for draw, which finds the start of each part by adding them up.
    for (int i = 0; i < 5; ++i) {
        counts_[i] = parts[i]->size();
        total += counts_[i];
    }
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.get());
    // The null pointer only reserves room for all five parts; the loop below then copies them in
    // one after another.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total * sizeof(Vertex)), nullptr, GL_STATIC_DRAW);
    std::size_t offset = 0;
    for (const auto *p : parts) {
        if (!p->empty())
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset * sizeof(Vertex)),
                            GLsizeiptr(p->size() * sizeof(Vertex)), p->data());
        offset += p->size();
    }
    // The caller's binding is put back, since with this buffer still bound later client-array
    // pointers would be read as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    uploaded_ = true;
}

void GlVertexArrayManager::draw(bool antialiased) {
    if (!active_ || !glcontext::current())
        return;
    // The lists are kept after an upload, so drawing in a context of another share group can fill
    // a new buffer without a refill from the graph.
    if (!uploaded_ || !glcontext::sameShareGroup(glcontext::current(), bufferContext_.data()))
        upload();
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_LINE_BIT | GL_HINT_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    setLineSmoothing(antialiased);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.get());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound, the pointer argument is a byte offset into it: 0 for the position, and
    // the offset of rgba for the colour of the same interleaved vertex.
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void *>(0));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex),
                   reinterpret_cast<const void *>(offsetof(Vertex, rgba)));
    const GLenum modes[5] = {GL_LINES, GL_QUADS, GL_QUADS, GL_QUADS, GL_LINES};
    // Counts of 2, 4, 8, 0 and 0 put the parts at vertices 0, 2, 6, 14 and 14; the two empty parts
    // issue no call and do not move first.
    GLint first = 0;
    for (int i = 0; i < 5; ++i) {
        if (counts_[i])
            glDrawArrays(modes[i], first, GLsizei(counts_[i]));
        first += GLint(counts_[i]);
    }
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    glPopClientAttrib();
    glPopAttrib();
    // The current colour is undefined after drawing with a colour array.
    glColor4ub(255, 255, 255, 255);
}

} // namespace cvn
