#ifndef CORVENA_GLEDGE_H
#define CORVENA_GLEDGE_H

#include <corvena/BoundingBox.h>

namespace cvn {

class Camera;
class GlGraphInputData;

/// Draws one edge in immediate mode, in its colour: straight segments from the source
/// node's centre through the bends to the target's. Width: the edge size's width at the
/// source and height at the target, as the parameters' interpolation and cap rules
/// change them. Wider than one pixel through camera it is a ribbon (mitred at bends), else
/// a 1-pixel line, so thin edges still give an unbroken run of fragments. Changes no GL
/// state but the current colour; relies on the default line width of 1.
class GlEdge {
public:
    explicit GlEdge(unsigned id) : id(id) {}
    /// lod is accepted for the calculator's callers; the drawing does not depend on it.
    /// Without camera the edge is drawn as a ribbon.
    void draw(float lod, const GlGraphInputData *data, Camera *camera) const;
    /// Bounds of the polyline widened by half the larger end width.
    BoundingBox getBoundingBox(const GlGraphInputData *data) const;
    /// A hint that the edge is drawn or measured with data soon: starts loading its ends'
    /// positions and sizes, so that loops over many edges wait less on memory.
    void prefetch(const GlGraphInputData *data) const;

    unsigned id;
};

} // namespace cvn

#endif
