#include "ElementGeometry.h"

#include <corvena/Camera.h>
#include <corvena/GlEdge.h>

#include <GL/glew.h>

namespace cvn {

namespace {
inline void vertex(const Coord &c) {
    glVertex3f(c[0], c[1], c[2]);
}
} // namespace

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
    const float perPixel = camera ? camera->worldPerPixel() : 0.f;
    const Color &c = data->getElementColor()->getEdgeValue(e);
    // Below one pixel a ribbon would leave gaps; a 1-pixel line gives a fragment per step.
    if (perPixel > 0.f && std::max(ws, wt) < perPixel) {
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
    const float h = std::max(ws, wt) / 2.f;
    for (std::size_t i = 0; i < line.size(); ++i) {
        box.expand(line[i] - Coord(h, h, 0.f));
        box.expand(line[i] + Coord(h, h, 0.f));
    }
    return box;
}

} // namespace cvn
