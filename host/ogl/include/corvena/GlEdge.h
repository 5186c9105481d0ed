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

    /// While one is alive on a thread, draw() on that thread queues its vertices and
    /// colours and sends them in large vertex-array draws (in order; a run of lines and a
    /// run of quads never share one), the same fragments as immediate mode for much less
    /// per-edge cost. Between draws the caller makes no other GL calls; the destructor
    /// sends what is left and restores the client arrays. A batch inside another is inert.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        bool active_;
    };
};

} // namespace cvn

#endif
