#ifndef CORVENA_GLNODE_H
#define CORVENA_GLNODE_H

#include <corvena/BoundingBox.h>

namespace cvn {

class Camera;
class GlGraphInputData;

/// Draws one node in immediate mode: a filled square of its size at its position in its
/// colour, and its border (ring of its border width outside the square, in the border
/// colour; a 1-pixel outline when thinner than a pixel) when the parameters show borders
/// and the width is > 0. Changes no GL state but the current colour. Nodes not in the
/// input data's graph, or at non-finite positions, draw nothing.
class GlNode {
public:
    explicit GlNode(unsigned id) : id(id) {}
    /// lod is accepted for the calculator's callers; the drawing does not depend on it.
    void draw(float lod, const GlGraphInputData *data, Camera *camera) const;
    BoundingBox getBoundingBox(const GlGraphInputData *data) const;

    unsigned id;
};

} // namespace cvn

#endif
