/*
 * Draws a single node in immediate mode and computes its box, looking up its values by id in the
 * input data. The fill is a quad made from position and size, and the border is either a ring of
 * quads or a line outline. With no graph, or an id that is not in it, nothing is drawn and the box
 * comes back unexpanded.
 */
#include "ElementGeometry.h"

#include <corvena/Camera.h>
#include <corvena/GlNode.h>

#include <GL/glew.h>

namespace cvn {

namespace {
inline void vertex(const Coord &c) {
    glVertex3f(c[0], c[1], c[2]);
}
} // namespace

void GlNode::draw(float, const GlGraphInputData *data, Camera *camera) const {
    if (!data || !data->getGraph())
        return;
    const node n(id);
    if (!data->getGraph()->isElement(n))
        return;
    const Coord &p = data->getElementLayout()->getNodeValue(n);
    if (!p.isFinite())
        return;
    const Size &s = data->getElementSize()->getNodeValue(n);
    glBegin(GL_QUADS);
    glColor4ubv(data->getElementColor()->getNodeValue(n).data());
    geometry::square(p, s, [](const Coord &a, const Coord &b, const Coord &c, const Coord &d) {
        vertex(a);
        vertex(b);
        vertex(c);
        vertex(d);
    });
    glEnd();

    const float border = geometry::borderWidth(*data, n);
    if (border <= 0.f)
        return;
    const float perPixel = geometry::lineWorldWidth(camera);
    // A ring narrower than a pixel can miss the pixel centres and vanish, while lines stay
    // visible. With perPixel at 0.5, a border of 0.2 is drawn as lines and one of 0.8 as a ring; a
    // perPixel of 0 or less keeps the ring.
    const bool thin = perPixel > 0.f && border < perPixel;
    glBegin(thin ? GL_LINES : GL_QUADS);
    glColor4ubv(data->getElementBorderColor()->getNodeValue(n).data());
    if (thin)
        geometry::outline(p, s, [](const Coord &a, const Coord &b) {
            vertex(a);
            vertex(b);
        });
    else
        geometry::borderRing(p, s, border,
                             [](const Coord &a, const Coord &b, const Coord &c, const Coord &d) {
                                 vertex(a);
                                 vertex(b);
                                 vertex(c);
                                 vertex(d);
                             });
    glEnd();
}

BoundingBox GlNode::getBoundingBox(const GlGraphInputData *data) const {
    BoundingBox box;
    if (!data || !data->getGraph() || !data->getGraph()->isElement(node(id)))
        return box;
    const node n(id);
    const Coord &p = data->getElementLayout()->getNodeValue(n);
    const Size &s = data->getElementSize()->getNodeValue(n);
    // The position is the centre of the node: a width of 4 at x = 10 spans 8 to 12.
    const Coord half(geometry::sane(s.getW()) / 2.f, geometry::sane(s.getH()) / 2.f,
                     geometry::sane(s.getD()) / 2.f);
    box.expand(p - half);
    box.expand(p + half);
    return box;
}

} // namespace cvn
