/*
 * Draws a graph edge as lines when it is thinner than a line on screen, else as a ribbon of quads.
 * Without an open Batch, draw sends its vertices at once in immediate mode. With one, it appends
 * them to a queue kept per thread, which goes out when the primitive mode changes, when it grows
 * large or when the Batch ends. Edges drawn inside a Batch may therefore reach GL only when it is
 * destroyed.
 */
#include "ElementGeometry.h"

#include <corvena/Camera.h>
#include <corvena/GlEdge.h>

#include <GL/glew.h>

#include <vector>

namespace cvn {

namespace {
inline void vertex(const Coord &c) {
    glVertex3f(c[0], c[1], c[2]);
}

// The queue of an open GlEdge::Batch; kept for the thread's life so frames reuse it.
struct EdgeQueue {
    bool open = false;
    GLint arrayBuffer = 0; // bound before the batch, bound again after it
    GLenum mode = GL_LINES;
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> colors;    // r, g, b, a per vertex, as glColor4ubv converts them
    Color last;                   // current colour after a flush, as immediate mode leaves it

    void flush() {
        if (positions.empty())
            return;
        // With no array buffer bound these are addresses in client memory. glDrawArrays reads them
        // before it returns, so both vectors can be cleared below.
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glColorPointer(4, GL_FLOAT, 0, colors.data());
        glDrawArrays(mode, 0, static_cast<GLsizei>(positions.size() / 3));
        // Drawing from a colour array leaves the current colour undefined, so it is set here.
        glColor4ubv(last.data());
        positions.clear();
        colors.clear();
    }
    // Starts a run of mode, sending the previous run when it had another mode.
    void begin(GLenum m, const Color &c) {
        // Bounded runs stay in cache; the vertex count is a multiple of 4 and of 2.
        if (m != mode || positions.size() >= 3 * 65536)
            flush();
        // Changed only after the flush, which still needs the mode and last colour of the vertices
        // already queued.
        mode = m;
        last = c;
    }
    // Takes its colour from last, so begin must come first. The size limit is checked only there,
    // so an edge's vertices are never split between two draws.
    void add(const Coord &p) {
        positions.insert(positions.end(), {p[0], p[1], p[2]});
        colors.insert(colors.end(),
                      {last[0] / 255.f, last[1] / 255.f, last[2] / 255.f, last[3] / 255.f});
    }
};

EdgeQueue &edgeQueue() {
    thread_local EdgeQueue queue;
    return queue;
}
} // namespace

// A Batch made while another is open on this thread stays inactive: the outer one keeps the queue
// and restores the GL state.
GlEdge::Batch::Batch() : active_(!edgeQueue().open) {
    if (!active_)
        return;
    EdgeQueue &q = edgeQueue();
    q.open = true;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &q.arrayBuffer);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // While a buffer is bound, the pointers given in flush would be taken as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

GlEdge::Batch::~Batch() {
    if (!active_)
        return;
    EdgeQueue &q = edgeQueue();
    // Sent before the state is restored, since flush relies on the enabled arrays and on no array
    // buffer being bound.
    q.flush();
    q.open = false;
    glPopClientAttrib();
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(q.arrayBuffer));
}

void GlEdge::draw(float, const GlGraphInputData *data, Camera *camera) const {
    if (!data)
        return;
    const Graph *g = data->getGraph();
    const edge e(id);
    if (!g || !g->isElement(e))
        return;
    const auto ends = g->ends(e);
    const LayoutProperty &layout = *data->getElementLayout();
    const geometry::Polyline line(layout.getNodeValue(ends.first), layout.getEdgeValue(e),
                                  layout.getNodeValue(ends.second));
    if (!line.isFinite())
        return;
    float ws, wt;
    geometry::edgeWidths(*data, e, ends.first, ends.second, ws, wt);
    // The wider end decides: with 0.5 here, ends of 0.2 and 0.4 make a line, 0.2 and 0.6 a ribbon.
    // At zero or below, the edge is always a ribbon.
    const float perPixel = geometry::lineWorldWidth(camera);
    const Color &c = data->getElementColor()->getEdgeValue(e);
    // Below one line width a ribbon would leave gaps; a line gives a fragment per step.
    const bool thin = perPixel > 0.f && std::max(ws, wt) < perPixel;
    if (EdgeQueue &q = edgeQueue(); q.open) {
        q.begin(thin ? GL_LINES : GL_QUADS, c);
        if (thin)
            geometry::polylineSegments(line, [&q](const Coord &a, const Coord &b) {
                q.add(a);
                q.add(b);
            });
        else
            geometry::ribbon(line, ws, wt,
                             [&q](const Coord &a, const Coord &b, const Coord &cc, const Coord &d) {
                                 q.add(a);
                                 q.add(b);
                                 q.add(cc);
                                 q.add(d);
                             });
        return;
    }
    if (thin) {
        glBegin(GL_LINES);
        glColor4ubv(c.data());
        geometry::polylineSegments(line, [](const Coord &a, const Coord &b) {
            vertex(a);
            vertex(b);
        });
        glEnd();
        return;
    }
    glBegin(GL_QUADS);
    glColor4ubv(c.data());
    geometry::ribbon(line, ws, wt,
                     [](const Coord &a, const Coord &b, const Coord &cc, const Coord &d) {
                         vertex(a);
                         vertex(b);
                         vertex(cc);
                         vertex(d);
                     });
    glEnd();
}

// Asks early for the end positions and sizes that draw reads. It is only a hint to the cache and
// changes no result, so it can be left out or called for an edge that is never drawn.
void GlEdge::prefetch(const GlGraphInputData *data) const {
    const Graph *g = data ? data->getGraph() : nullptr;
    if (!g || !g->isElement(edge(id)))
        return;
    const auto ends = g->ends(edge(id));
    const LayoutProperty &layout = *data->getElementLayout();
    const SizeProperty &size = *data->getElementSize();
    __builtin_prefetch(&layout.getNodeValue(ends.first));
    __builtin_prefetch(&layout.getNodeValue(ends.second));
    __builtin_prefetch(&size.getNodeValue(ends.first));
    __builtin_prefetch(&size.getNodeValue(ends.second));
}

// The box stays as constructed when there is no data, no graph or no such edge.
BoundingBox GlEdge::getBoundingBox(const GlGraphInputData *data) const {
    BoundingBox box;
    if (!data || !data->getGraph() || !data->getGraph()->isElement(edge(id)))
        return box;
    const Graph *g = data->getGraph();
    const edge e(id);
    const auto ends = g->ends(e);
    const LayoutProperty &layout = *data->getElementLayout();
    const geometry::Polyline line(layout.getNodeValue(ends.first), layout.getEdgeValue(e),
                                  layout.getNodeValue(ends.second));
    float ws, wt;
    geometry::edgeWidths(*data, e, ends.first, ends.second, ws, wt);
    // Half the wider end's width is added around each point, in x and y only: widths 2 and 6 give
    // 3, so a point at x 10 covers 7 to 13.
    const float h = std::max(ws, wt) / 2.f;
    for (std::size_t i = 0; i < line.size(); ++i) {
        box.expand(line[i] - Coord(h, h, 0.f));
        box.expand(line[i] + Coord(h, h, 0.f));
    }
    return box;
}

} // namespace cvn
