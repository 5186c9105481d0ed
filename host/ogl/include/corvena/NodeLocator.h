#ifndef CORVENA_NODELOCATOR_H
#define CORVENA_NODELOCATOR_H

#include <corvena/Graph.h>
#include <corvena/Property.h>
#include <corvena/Vector.h>

#include <cstdint>
#include <vector>

namespace cvn {

class Camera;
class GlGraphInputData;

/// The node nearest to a point of a drawing, for a readout under the pointer: the node
/// positions sit in a uniform grid of about two nodes a cell, made once per graph structure,
/// layout and sizes (their versions) and queried in the few cells around the point, so a
/// query costs the same on 10^6 nodes as on 100.
class NodeLocator {
public:
    /// The node of input's graph nearest to the window pixel (device pixels, x right, y up
    /// from the viewport's bottom, as Camera::worldTo2DScreen gives) through camera: the one
    /// whose centre is within radius pixels of it, or under it (within half its drawn size),
    /// the nearest centre first. Invalid when there is none.
    node nearest(const GlGraphInputData &input, const Camera &camera, const Coord &pixel,
                 float radius);
    /// The same in world units: the node whose centre is nearest to (x, y) within radius of
    /// it or within half its size (sizes may be null: points).
    node nearest(const Graph &graph, const LayoutProperty &layout, const SizeProperty *sizes,
                 float x, float y, float radius);
    /// How many times the grid was made (it is kept while nothing it depends on changed).
    std::uint64_t builds() const { return builds_; }

private:
    struct Key {
        std::uint64_t graph = 0, structure = 0, layout = 0, sizes = 0;
        const void *layoutProperty = nullptr, *sizeProperty = nullptr;
        bool operator==(const Key &o) const {
            return graph == o.graph && structure == o.structure && layout == o.layout &&
                   sizes == o.sizes && layoutProperty == o.layoutProperty &&
                   sizeProperty == o.sizeProperty;
        }
    };
    void build(const Graph &graph, const LayoutProperty &layout, const SizeProperty *sizes);
    int column(float x) const;
    int row(float y) const;

    Key key_;
    bool built_ = false;
    std::uint64_t builds_ = 0;
    float minX_ = 0, minY_ = 0, cell_ = 1;
    int columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> start_; // first slot of each cell, and the end
    std::vector<node> nodes_;          // by slot
    std::vector<float> x_, y_, half_;  // by slot
    std::vector<std::uint32_t> large_; // slots of nodes larger than two cells
    float largestHalf_ = 0;            // of the others
};

} // namespace cvn

#endif
