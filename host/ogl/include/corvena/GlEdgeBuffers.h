#ifndef CORVENA_GLEDGEBUFFERS_H
#define CORVENA_GLEDGEBUFFERS_H

#include <corvena/CpuDensity.h>
#include <corvena/GlGraphRenderingParameters.h>
#include <corvena/GlObjects.h>
#include <corvena/Graph.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cvn {

class GlGraphInputData;
class PropertyInterface;

/// What the buffers of GlEdgeBuffers and GlNodeBuffers are made from: the graph and its
/// structure, the layout, sizes and (for nodes) border widths with their versions, and the
/// parameters.
struct ShapeSignature {
    const void *graph = nullptr;
    std::uint64_t structure = ~std::uint64_t(0);
    std::array<const PropertyInterface *, 3> properties{};
    std::array<std::uint64_t, 3> versions{};
    GlGraphRenderingParameters parameters;
    bool made = false;
    /// Takes data's signature; false when it is the one already held (nothing to make).
    bool changeTo(const GlGraphInputData &data, bool borders);
};

/// Where GlEdgeBuffers and GlNodeBuffers keep their shapes: in GPU buffers to draw (the
/// default), in CPU arrays to count on the CPU (no GL buffers, no GL calls, so no driver copy
/// of them either), or both.
enum class ShapeStore { Gpu, Cpu, GpuAndCpu };

/// The shapes of every edge of an input data's graph in GPU buffers, in layout coordinates:
/// each edge as its line segments and as its ribbon, ordered by width, so that a frame draws
/// all of them in two calls with the camera's matrices, choosing line or ribbon per edge as
/// GlEdge::draw does at that zoom. The buffers are made again only when the graph, its
/// layout or sizes, or the parameters change; the shapes may be made a part at a time, from
/// the order's start on, each part added to the same buffers.
///
/// The order is not the graph's, so the picture equals GlEdge's only where the drawing does
/// not depend on order (additive blending, as in a density count). The caller sets colour
/// and blending; vertices carry positions only. GL names belong to the context current when
/// they were made, which must be current when this is updated, drawn or destroyed.
///
/// Buffers that would not fit in the memory left (OpenGlConfigManager::memoryLeft), that the
/// GPU has no memory for, or whose CPU-side arrays cannot be had, are not made: failure()
/// says why, nothing is drawn, and they are not tried again until what they are made of
/// (or the allocation cap) changes.
class GlEdgeBuffers {
public:
    /// Makes the buffers for data if anything they are made from changed since the last call.
    void update(const GlGraphInputData &data);
    /// The same with only the kinds of shape draw(widthOfALine) needs: lines for the edges
    /// below the width, ribbons for the others. The other kind is made by the first call that
    /// needs it; a view of a big graph at a distance never needs the ribbons.
    void update(const GlGraphInputData &data, float widthOfALine) {
        update(data, widthOfALine, ~std::size_t(0));
    }
    /// The same for the edges [0, end) of the buffers' order only (and the rest of the block
    /// of edges end falls in): a density drawn in pieces makes the shapes as its pieces
    /// reach them, so that the first piece waits for its own edges and not for all.
    void update(const GlGraphInputData &data, float widthOfALine, std::size_t end);
    /// Draws every edge: those whose wider end is below widthOfALine (world units; 0 for
    /// none) as line segments, the others as ribbons, through the current matrices; shapes
    /// update did not make are left out.
    void draw(float widthOfALine) const { draw(widthOfALine, 0, edgeCount()); }
    /// The edges [first, end) of the buffers' order only: a density drawn in pieces adds up
    /// to the whole, fragment for fragment.
    void draw(float widthOfALine, std::size_t first, std::size_t end) const;
    /// Adds into target's field what draw(widthOfALine, first, end) adds to a float target
    /// under additive blending with glLineWidth(target.lineWidth), the colour's red 1 (or the
    /// weights), through target.transform; needs the shapes on the CPU (setStore).
    void count(float widthOfALine, std::size_t first, std::size_t end,
               const DensityTarget &target) const;
    /// Where the shapes are kept; a change drops them, made again by the next update.
    void setStore(ShapeStore store);
    ShapeStore store() const { return store_; }
    /// Edges with finite positions, the ones drawn.
    std::size_t edgeCount() const { return widths_.size(); }
    /// Gives every vertex of each edge e the colour (w, w, 0, 0), w = weight(e), in place of
    /// the caller's colour: a count weighted per edge. The colours are made again when key
    /// changes or the shapes were made again, and those of shapes made since the last call
    /// are added; key 0 drops them (the caller's colour again).
    void setWeights(std::uint64_t key, const std::function<float(edge)> &weight);
    /// For a context that is gone, and its names with it: forgets them without deleting.
    void abandonGlNames() {
        lines_.abandonGlNames();
        ribbons_.abandonGlNames();
    }
    /// Buffer bytes held on the GPU.
    std::size_t gpuBytes() const;
    /// Why the last update made no buffers to draw from; empty when it did.
    const std::string &failure() const { return failure_; }

private:
    /// One kind of shape (lines or ribbons) of the edges [0, made()) of the order, in a
    /// buffer with room for them, or for all once more than a first part is made.
    struct Shapes {
        std::vector<GLint> start; // first vertex of each edge made, and the total; empty: none
        std::size_t capacity = 0; // vertices the buffer has room for
        std::size_t weighted = 0; // edges whose weights are in weights
        GlBuffer vertices, weights;
        std::vector<float> cpu;        // the vertices (x, y, z), when kept on the CPU
        std::vector<float> cpuWeights; // each edge's weight, when kept on the CPU
        std::size_t made() const { return start.empty() ? 0 : start.size() - 1; }
        void abandonGlNames() {
            vertices.release();
            weights.release();
        }
    };

    void update(const GlGraphInputData &data, bool lines, bool ribbons, float widthOfALine,
                std::size_t end);
    /// The edges drawn and their widths, in the buffers' order.
    void makeOrder(const GlGraphInputData &data);
    /// The lines or the ribbons of those edges, up to the block that end falls in.
    void makeShapes(const GlGraphInputData &data, bool ribbons, std::size_t end);
    /// The weights of the edges of shapes made since they were last weighed.
    void weigh(Shapes &shapes, const std::function<float(edge)> &weight);
    /// Drops every shape: nothing is drawn until what they are made of changes.
    void fail(const std::string &message);
    bool onGpu() const { return store_ != ShapeStore::Cpu; }
    bool onCpu() const { return store_ != ShapeStore::Gpu; }

    ShapeSignature signature_;
    ShapeStore store_ = ShapeStore::Gpu;
    std::string failure_;
    std::size_t failedCap_ = 0;
    std::vector<float> widths_; // wider end of each edge, ascending (NaN last)
    std::vector<edge> order_;   // the edge of each entry
    std::size_t segments_ = 0;  // segments of those edges, one more than their bends each
    Shapes lines_, ribbons_;
    std::uint64_t shapes_ = 0; // counts the times the shapes were made anew
    std::uint64_t weightsKey_ = 0, weightsShapes_ = 0;
    bool weighted_ = false;
};

/// The same for nodes: every node's square, and its border as an outline and as a ring,
/// ordered by border width, so a frame draws thin borders as lines and the others as rings,
/// as GlNode::draw does. Squares come before borders; the caller sets one colour for all.
class GlNodeBuffers {
public:
    void update(const GlGraphInputData &data);
    /// Draws every node's square and border (borders below widthOfALine as outlines).
    void draw(float widthOfALine) const;
    /// As GlEdgeBuffers::count, for what draw(widthOfALine) draws.
    void count(float widthOfALine, const DensityTarget &target) const;
    /// As GlEdgeBuffers::setStore.
    void setStore(ShapeStore store);
    ShapeStore store() const { return store_; }
    std::size_t nodeCount() const { return nodes_; }
    /// As GlEdgeBuffers::setWeights, per node: its square and its border.
    void setWeights(std::uint64_t key, const std::function<float(node)> &weight);
    /// As GlEdgeBuffers::failure.
    const std::string &failure() const { return failure_; }
    void abandonGlNames() {
        squares_.release();
        outlines_.release();
        rings_.release();
        squareWeights_.release();
        outlineWeights_.release();
        ringWeights_.release();
    }

private:
    void make(const GlGraphInputData &data);
    void fail(const std::string &message);
    bool onGpu() const { return store_ != ShapeStore::Cpu; }
    bool onCpu() const { return store_ != ShapeStore::Gpu; }

    ShapeSignature signature_;
    ShapeStore store_ = ShapeStore::Gpu;
    std::string failure_;
    std::size_t failedCap_ = 0;
    std::size_t nodes_ = 0;
    GLint squareVertices_ = 0;
    std::vector<float> borders_;      // border width of each bordered node, ascending
    std::vector<GLint> outlineStart_; // first outline vertex of each, and the total
    std::vector<GLint> ringStart_;    // first ring vertex of each, and the total
    std::vector<node> squareNodes_;   // the node of each square
    std::vector<node> borderNodes_;   // the node of each border
    GlBuffer squares_, outlines_, rings_;
    std::uint64_t shapes_ = 0;
    std::uint64_t weightsKey_ = 0, weightsShapes_ = 0;
    bool weighted_ = false;
    GlBuffer squareWeights_, outlineWeights_, ringWeights_;
    // On the CPU: the vertices (x, y, z) of squares, outlines and rings, the squares' starts,
    // and the weights of each square's and each border's node.
    std::vector<float> squaresCpu_, outlinesCpu_, ringsCpu_;
    std::vector<GLint> squareStart_;
    std::vector<float> squareWeightsCpu_, borderWeightsCpu_;
};

} // namespace cvn

#endif
