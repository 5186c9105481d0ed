#include "ElementGeometry.h"

#include <corvena/GlAllocation.h>
#include <corvena/GlEdgeBuffers.h>
#include <corvena/GlGraphInputData.h>
#include <corvena/OpenGlConfigManager.h>
#include <corvena/ParallelBlocks.h>

#include <GL/glew.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>

namespace cvn {

namespace {

struct Vertex {
    float x, y, z;
};

// The colour of a weighted vertex: the weight where the unweighted count has its 1.
struct Weight {
    float r, g, b, a;
};

static_assert(sizeof(Vertex) == 3 * sizeof(float), "vertices are packed coordinates");

// Adds the coordinates of vertices to an array of them.
void appendCoordinates(std::vector<float> &to, const std::vector<Vertex> &vertices) {
    const float *p = vertices.empty() ? nullptr : &vertices.front().x;
    to.insert(to.end(), p, p + 3 * vertices.size());
}

// A buffer bound as the array buffer, made when empty; the binding as it was afterwards.
class BoundArrayBuffer {
public:
    explicit BoundArrayBuffer(GlBuffer &buffer) {
        if (!buffer) {
            GLuint name = 0;
            glGenBuffers(1, &name);
            buffer.reset(name);
        }
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
    }
    ~BoundArrayBuffer() { glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound_)); }
    BoundArrayBuffer(const BoundArrayBuffer &) = delete;
    BoundArrayBuffer &operator=(const BoundArrayBuffer &) = delete;

private:
    GLint bound_ = 0;
};

// Sends values to buffer; false (and no storage) when the GPU has no room for them.
template <class T> bool upload(GlBuffer &buffer, const std::vector<T> &values) {
    const BoundArrayBuffer bound(buffer);
    return allocateBuffer(GL_ARRAY_BUFFER, values.size() * sizeof(T),
                          values.empty() ? nullptr : values.data(), GL_STATIC_DRAW);
}

// Edges per block of work in the shape passes: fixed, so that the output does not depend on
// how many threads share the blocks.
constexpr std::size_t edgesPerBlock = 1 << 16;

// How many edges ahead the order's pass asks for its ends' entries.
constexpr std::size_t endsPrefetchDistance = 16;

// How many blocks [first, end) falls in, the first starting at first.
std::size_t blocksBetween(std::size_t first, std::size_t end) {
    return end > first ? blockCount(end - first, edgesPerBlock) : 0;
}

// forEachBlock over [from, to), the blocks starting at from.
template <class Work> void forEachBlockFrom(std::size_t from, std::size_t to, Work &&work) {
    forEachBlock(to > from ? to - from : 0, edgesPerBlock,
                 [&](std::size_t b, std::size_t first, std::size_t end) {
                     work(b, from + first, from + end);
                 });
}

// Room for bytes in buffer, its contents undefined; false when the GPU has none.
bool allocate(GlBuffer &buffer, std::size_t bytes) {
    const BoundArrayBuffer bound(buffer);
    return allocateBuffer(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
}

// buffer with room for bytes, its first kept bytes as they were, the rest undefined; false,
// buffer as it was, when the GPU has no room.
bool grow(GlBuffer &buffer, std::size_t kept, std::size_t bytes) {
    GlBuffer grown;
    if (!allocate(grown, bytes))
        return false;
    if (kept > 0) {
        GLint read = 0, write = 0;
        glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &read);
        glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &write);
        glBindBuffer(GL_COPY_READ_BUFFER, buffer.get());
        glBindBuffer(GL_COPY_WRITE_BUFFER, grown.get());
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(kept));
        glBindBuffer(GL_COPY_READ_BUFFER, GLuint(read));
        glBindBuffer(GL_COPY_WRITE_BUFFER, GLuint(write));
    }
    buffer = std::move(grown);
    return true;
}

// Measured on llvmpipe with corvena-render (peak resident memory, 10^5 and 10^6 edges): an
// edge's lines took ~100 bytes with its entry in the order; its vertices (12 bytes each) are
// made on the CPU in blocks and copied by the driver, so both copies are there while sent.
constexpr std::size_t copiesWhileSent = 2;

// Whether bytes of buffers (with their copies while sent) fit in the memory left; else the
// failure that says so, naming what for.
bool fits(std::size_t bytes, const char *what, std::string &failure) {
    const std::uint64_t need = std::uint64_t(bytes) * copiesWhileSent;
    const std::uint64_t left = OpenGlConfigManager::getInst().memoryLeft();
    if (need <= left)
        return true;
    failure = std::string(what) + " would need about " + memoryText(need) +
              " of memory, more than the " + memoryText(left) + " left";
    return false;
}

std::string outOfGpuMemory(const char *what, std::size_t bytes) {
    return std::string(what) + " (" + memoryText(bytes) +
           ") could not be made: the GPU is out of memory";
}

// Sends values to buffer from its element first on.
template <class T>
void uploadAt(GlBuffer &buffer, std::size_t first, const std::vector<T> &values) {
    if (values.empty())
        return;
    const BoundArrayBuffer bound(buffer);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(first * sizeof(T)),
                    GLsizeiptr(values.size() * sizeof(T)), values.data());
}

// Sends the vertices of blocks, in order, to buffer from its vertex first on, freeing each
// block once sent.
template <class Block>
void uploadBlocks(GlBuffer &buffer, std::size_t first, std::vector<Block> &blocks) {
    const BoundArrayBuffer bound(buffer);
    GLintptr offset = GLintptr(first * sizeof(Vertex));
    for (Block &block : blocks) {
        const GLsizeiptr bytes = GLsizeiptr(block.vertices.size() * sizeof(Vertex));
        if (bytes > 0)
            glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, block.vertices.data());
        offset += bytes;
        block = Block{};
    }
}

// Each element's weight on the vertices [start[i], start[i + 1]), for the elements [first,
// end) (all by default): the weights of the vertices from start[first] on.
template <class E>
std::vector<Weight> vertexWeights(const std::vector<E> &elements, const std::vector<GLint> &start,
                                  const std::function<float(E)> &weight, std::size_t first = 0,
                                  std::size_t end = ~std::size_t(0)) {
    end = std::min({end, elements.size(), start.empty() ? 0 : start.size() - 1});
    if (first >= end)
        return {};
    std::vector<Weight> out(std::size_t(start[end] - start[first]));
    for (std::size_t i = first; i < end; ++i) {
        const float w = weight(elements[i]);
        std::fill(out.begin() + (start[i] - start[first]),
                  out.begin() + (start[i + 1] - start[first]), Weight{w, w, 0.f, 0.f});
    }
    return out;
}

void drawRange(const GlBuffer &buffer, GLenum mode, GLint first, GLint end,
               const GlBuffer *weights = nullptr) {
    if (end <= first)
        return;
    if (weights) {
        glBindBuffer(GL_ARRAY_BUFFER, weights->get());
        glColorPointer(4, GL_FLOAT, sizeof(Weight), nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer.get());
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
    glDrawArrays(mode, first, end - first);
}

// How many of the ascending widths are below a line's width: drawn as lines, the rest as
// ribbons or rings (none when there are no lines).
std::size_t belowALine(const std::vector<float> &widths, float widthOfALine) {
    if (!(widthOfALine > 0.f))
        return 0;
    return std::size_t(std::lower_bound(widths.begin(), widths.end(), widthOfALine) -
                       widths.begin());
}

// Vertex arrays (and colour arrays, for weights) on for a draw; the client state and the
// array buffer binding as they were after it.
class ArraysScope {
public:
    explicit ArraysScope(bool colours) {
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound_);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (colours)
            glEnableClientState(GL_COLOR_ARRAY);
    }
    ~ArraysScope() {
        glPopClientAttrib();
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(bound_));
    }
    ArraysScope(const ArraysScope &) = delete;
    ArraysScope &operator=(const ArraysScope &) = delete;

private:
    GLint bound_ = 0;
};

} // namespace

bool ShapeSignature::changeTo(const GlGraphInputData &data, bool borders) {
    ShapeSignature s;
    const Graph *g = data.getGraph();
    s.graph = g;
    s.structure = g ? g->structureVersion() : 0;
    s.properties = {data.getElementLayout(), data.getElementSize(),
                    borders ? data.getElementBorderWidth() : nullptr};
    for (std::size_t i = 0; i < s.properties.size(); ++i)
        s.versions[i] = s.properties[i] ? s.properties[i]->version() : 0;
    s.parameters = data.renderingParameters();
    s.made = true;
    if (made && s.graph == graph && s.structure == structure && s.properties == properties &&
        s.versions == versions && s.parameters == parameters)
        return false;
    *this = s;
    return true;
}

void GlEdgeBuffers::update(const GlGraphInputData &data) {
    update(data, true, true, 0.f, ~std::size_t(0));
}

void GlEdgeBuffers::update(const GlGraphInputData &data, float widthOfALine, std::size_t end) {
    update(data, false, false, widthOfALine, end);
}

void GlEdgeBuffers::update(const GlGraphInputData &data, bool lines, bool ribbons,
                           float widthOfALine, std::size_t end) {
    // A failure stands until what the buffers are made of, or the allocation cap, changes.
    const std::size_t cap = OpenGlConfigManager::getInst().maxAllocationOverride();
    if (!failure_.empty() && failedCap_ != cap)
        signature_ = ShapeSignature{};
    if (signature_.changeTo(data, false)) {
        failure_.clear();
        // The shapes of what was drawn before go, made again when a draw needs them.
        lines_ = Shapes{};
        ribbons_ = Shapes{};
        ++shapes_;
        try {
            makeOrder(data);
        } catch (const std::bad_alloc &) {
            fail("not enough memory for the order of the edges' shapes");
        }
    }
    if (!failure_.empty())
        return;
    end = std::min(end, widths_.size());
    std::size_t linesEnd = end;
    if (!lines && !ribbons) {
        const std::size_t thin = belowALine(widths_, widthOfALine);
        linesEnd = std::min(thin, end);
        lines = linesEnd > 0;
        ribbons = thin < end;
    }
    try {
        if (lines)
            makeShapes(data, false, linesEnd);
        if (ribbons && failure_.empty())
            makeShapes(data, true, end);
    } catch (const std::bad_alloc &) {
        fail("not enough memory for the edges' shapes");
    }
}

void GlEdgeBuffers::fail(const std::string &message) {
    failure_ = message;
    failedCap_ = OpenGlConfigManager::getInst().maxAllocationOverride();
    // Nothing is drawn from what was made before it either: a part of the edges is no
    // picture of them.
    lines_ = Shapes{};
    ribbons_ = Shapes{};
    widths_.clear();
    order_.clear();
}

void GlEdgeBuffers::makeOrder(const GlGraphInputData &data) {
    widths_.clear();
    order_.clear();
    segments_ = 0;
    const Graph *g = data.getGraph();
    if (!g)
        return;
    const LayoutProperty &layout = *data.getElementLayout();
    const SizeProperty &size = *data.getElementSize();
    const GlGraphRenderingParameters &parameters = data.renderingParameters();
    // What an edge reads of its ends, gathered node by node first: one small entry per end in
    // place of positions and sizes scattered over memory, which took most of this pass.
    struct End {
        float side = 0.f; // the smaller side of its size
        bool finite = false;
    };
    std::vector<End> ends(g->nodeIdBound());
    forEachBlock(ends.size(), edgesPerBlock, [&](std::size_t, std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const node n(static_cast<unsigned>(i));
            if (g->isElement(n))
                ends[i] = {geometry::minSide(size.getNodeValue(n)),
                           layout.getNodeValue(n).isFinite()};
        }
    });
    // The edges with finite positions, in the graph's order, each written in its own place
    // and those left out (rarely any) closed up after.
    const std::vector<edge> &edges = g->edges();
    widths_.resize(edges.size());
    order_.resize(edges.size());
    std::vector<std::size_t> kept(blockCount(edges.size(), edgesPerBlock)), segments(kept.size());
    forEachBlock(edges.size(), edgesPerBlock,
                 [&](std::size_t block, std::size_t first, std::size_t end) {
                     // Counted here, not beside other blocks' counts.
                     std::size_t blockKept = 0, blockSegments = 0;
                     for (std::size_t i = first; i < end; ++i) {
                         // The ends' entries, scattered over memory, are asked for early.
                         if (i + endsPrefetchDistance < end) {
                             const auto ahead = g->ends(edges[i + endsPrefetchDistance]);
                             __builtin_prefetch(&ends[ahead.first.id]);
                             __builtin_prefetch(&ends[ahead.second.id]);
                         }
                         const edge e = edges[i];
                         const auto [source, target] = g->ends(e);
                         const End &s = ends[source.id], &t = ends[target.id];
                         const std::vector<Coord> &bends = layout.getEdgeValue(e);
                         if (!s.finite || !t.finite ||
                             !std::all_of(bends.begin(), bends.end(),
                                          [](const Coord &c) { return c.isFinite(); })) {
                             order_[i] = edge();
                             continue;
                         }
                         float ws, wt;
                         geometry::edgeWidths(parameters, size, e, s.side, t.side, ws, wt);
                         // A NaN width is never below a line's width: a ribbon, as GlEdge draws it.
                         float w = std::max(ws, wt);
                         if (std::isnan(w))
                             w = std::numeric_limits<float>::infinity();
                         widths_[i] = w;
                         order_[i] = e;
                         ++blockKept;
                         blockSegments += bends.size() + 1;
                     }
                     kept[block] = blockKept;
                     segments[block] = blockSegments;
                 });
    std::vector<End>().swap(ends);
    segments_ = std::accumulate(segments.begin(), segments.end(), std::size_t(0));
    const std::size_t total = std::accumulate(kept.begin(), kept.end(), std::size_t(0));
    if (total < edges.size()) {
        std::size_t to = 0;
        for (std::size_t i = 0; i < edges.size(); ++i)
            if (order_[i].isValid()) {
                widths_[to] = widths_[i];
                order_[to++] = order_[i];
            }
        widths_.resize(total);
        order_.resize(total);
        widths_.shrink_to_fit();
        order_.shrink_to_fit();
    }
    // Edges of one width, the usual case, are in order already.
    if (std::is_sorted(widths_.begin(), widths_.end()))
        return;
    struct Entry {
        float width;
        edge e;
    };
    std::vector<Entry> entries(total);
    for (std::size_t i = 0; i < total; ++i)
        entries[i] = {widths_[i], order_[i]};
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.width < b.width; });
    for (std::size_t i = 0; i < total; ++i) {
        widths_[i] = entries[i].width;
        order_[i] = entries[i].e;
    }
}

void GlEdgeBuffers::makeShapes(const GlGraphInputData &data, bool ribbons, std::size_t end) {
    Shapes &shapes = ribbons ? ribbons_ : lines_;
    if (shapes.start.empty()) {
        shapes.start.assign(1, 0);
        shapes.start.reserve(order_.size() + 1);
    }
    // Whole blocks, so that what is made does not depend on where pieces end.
    const std::size_t from = shapes.made();
    end = std::min(order_.size(), from + blocksBetween(from, end) * edgesPerBlock);
    if (end <= from)
        return;
    const Graph &g = *data.getGraph();
    const LayoutProperty &layout = *data.getElementLayout();
    // The vertices of each block of edges made apart, then sent in order.
    struct Block {
        std::vector<Vertex> vertices;
        std::vector<GLint> ends; // past each edge's last vertex, within the block
    };
    std::vector<Block> blocks(blocksBetween(from, end));
    forEachBlockFrom(from, end, [&](std::size_t b, std::size_t first, std::size_t last) {
        Block &block = blocks[b];
        block.vertices.reserve((last - first) * (ribbons ? 4 : 2));
        block.ends.reserve(last - first);
        auto add = [&block](const Coord &p) { block.vertices.push_back({p[0], p[1], p[2]}); };
        for (std::size_t i = first; i < last; ++i) {
            const edge e = order_[i];
            const auto ends = g.ends(e);
            const geometry::Polyline line(layout.getNodeValue(ends.first), layout.getEdgeValue(e),
                                          layout.getNodeValue(ends.second));
            if (ribbons) {
                float ws, wt;
                geometry::edgeWidths(data, e, ends.first, ends.second, ws, wt);
                geometry::ribbon(
                    line, ws, wt,
                    [&](const Coord &p, const Coord &q, const Coord &r, const Coord &t) {
                        for (const Coord *c : {&p, &q, &r, &t})
                            add(*c);
                    });
            } else {
                geometry::polylineSegments(line, [&](const Coord &p, const Coord &q) {
                    add(p);
                    add(q);
                });
            }
            block.ends.push_back(GLint(block.vertices.size()));
        }
    });
    const std::size_t first = std::size_t(shapes.start.back());
    std::size_t total = first;
    for (const Block &block : blocks) {
        for (GLint e : block.ends)
            shapes.start.push_back(GLint(total) + e);
        total += block.vertices.size();
    }
    const bool firstPart = onGpu() ? !shapes.vertices : shapes.cpu.empty();
    if (firstPart || total > shapes.capacity) {
        // Made at once, or a first part: room for what was made, no more, for llvmpipe
        // clears new room (all of 10^7 edges' lines took as long as drawing a piece). Past
        // the first part, room for all: the first part is the only one ever copied.
        const std::size_t all = segments_ * (ribbons ? 4 : 2);
        const std::size_t room = firstPart || end == order_.size() ? total : all;
        // At most one line or quad a segment.
        assert(total <= room);
        const char *what = ribbons ? "the edges' ribbons" : "the edges' lines";
        std::string failure;
        if (!fits(room * sizeof(Vertex), what, failure))
            return fail(failure);
        if (onGpu() && !grow(shapes.vertices, first * sizeof(Vertex), room * sizeof(Vertex)))
            return fail(outOfGpuMemory(what, room * sizeof(Vertex)));
        if (onCpu())
            shapes.cpu.reserve(room * 3);
        shapes.capacity = room;
        shapes.weighted = 0; // weighed again, into room as large
    }
    if (onCpu())
        for (Block &block : blocks) {
            appendCoordinates(shapes.cpu, block.vertices);
            if (!onGpu())
                block = Block{};
        }
    if (onGpu())
        uploadBlocks(shapes.vertices, first, blocks);
}

void GlEdgeBuffers::draw(float widthOfALine, std::size_t first, std::size_t end) const {
    end = std::min(end, widths_.size());
    if (first >= end || !onGpu())
        return;
    // Edges [0, thin) are below a line's width, as GlEdge decides per edge.
    const std::size_t thin = belowALine(widths_, widthOfALine);
    if (!failure_.empty())
        return;
    const ArraysScope arrays(weighted_);
    // Of each kind, only the edges made (see update), and weighed when weights are on.
    auto drawShapes = [this](const Shapes &shapes, GLenum mode, std::size_t from, std::size_t to) {
        to = std::min(to, weighted_ ? shapes.weighted : shapes.made());
        if (from < to)
            drawRange(shapes.vertices, mode, shapes.start[from], shapes.start[to],
                      weighted_ ? &shapes.weights : nullptr);
    };
    drawShapes(lines_, GL_LINES, first, std::min(thin, end));
    drawShapes(ribbons_, GL_QUADS, std::max(thin, first), end);
}

void GlEdgeBuffers::count(float widthOfALine, std::size_t first, std::size_t end,
                          const DensityTarget &target) const {
    end = std::min(end, widths_.size());
    if (first >= end || !onCpu() || !failure_.empty())
        return;
    const std::size_t thin = belowALine(widths_, widthOfALine);
    std::vector<ShapeRun> runs;
    // As draw: of each kind, only the edges made, and weighed when weights are on.
    auto add = [&](const Shapes &shapes, bool quads, std::size_t from, std::size_t to) {
        to = std::min(to, weighted_ ? shapes.weighted : shapes.made());
        if (from < to)
            runs.push_back({shapes.cpu.data(), shapes.start.data(), from, to,
                            weighted_ ? shapes.cpuWeights.data() : nullptr, quads});
    };
    add(lines_, false, first, std::min(thin, end));
    add(ribbons_, true, std::max(thin, first), end);
    countShapes(runs, target);
}

void GlEdgeBuffers::setStore(ShapeStore store) {
    if (store == store_)
        return;
    store_ = store;
    signature_ = ShapeSignature{};
    lines_ = Shapes{};
    ribbons_ = Shapes{};
}

void GlEdgeBuffers::setWeights(std::uint64_t key, const std::function<float(edge)> &weight) {
    weighted_ = key != 0;
    if (!weighted_ || !failure_.empty())
        return;
    if (key != weightsKey_ || weightsShapes_ != shapes_) {
        weightsKey_ = key;
        weightsShapes_ = shapes_;
        lines_.weighted = ribbons_.weighted = 0;
    }
    try {
        weigh(lines_, weight);
        weigh(ribbons_, weight);
    } catch (const std::bad_alloc &) {
        fail("not enough memory for the edges' weights");
    }
}

void GlEdgeBuffers::weigh(Shapes &shapes, const std::function<float(edge)> &weight) {
    const std::size_t made = shapes.made();
    if (shapes.weighted >= made)
        return;
    if (onCpu()) {
        shapes.cpuWeights.resize(made);
        for (std::size_t i = shapes.weighted; i < made; ++i)
            shapes.cpuWeights[i] = weight(order_[i]);
    }
    if (!onGpu()) {
        shapes.weighted = made;
        return;
    }
    if (shapes.weighted == 0) {
        std::string failure;
        if (!fits(shapes.capacity * sizeof(Weight), "the edges' weights", failure))
            return fail(failure);
        if (!allocate(shapes.weights, shapes.capacity * sizeof(Weight)))
            return fail(outOfGpuMemory("the edges' weights", shapes.capacity * sizeof(Weight)));
    }
    uploadAt(shapes.weights, std::size_t(shapes.start[shapes.weighted]),
             vertexWeights(order_, shapes.start, weight, shapes.weighted, made));
    shapes.weighted = made;
}

void GlNodeBuffers::update(const GlGraphInputData &data) {
    const std::size_t cap = OpenGlConfigManager::getInst().maxAllocationOverride();
    if (!failure_.empty() && failedCap_ != cap)
        signature_ = ShapeSignature{};
    if (!signature_.changeTo(data, true))
        return;
    ++shapes_;
    failure_.clear();
    try {
        make(data);
    } catch (const std::bad_alloc &) {
        fail("not enough memory for the nodes' shapes");
    }
}

void GlNodeBuffers::fail(const std::string &message) {
    failure_ = message;
    failedCap_ = OpenGlConfigManager::getInst().maxAllocationOverride();
    nodes_ = 0;
    squareVertices_ = 0;
    borders_.clear();
    outlineStart_.assign(1, 0);
    ringStart_.assign(1, 0);
    squareNodes_.clear();
    borderNodes_.clear();
    for (std::vector<float> *v :
         {&squaresCpu_, &outlinesCpu_, &ringsCpu_, &squareWeightsCpu_, &borderWeightsCpu_})
        v->clear();
    squareStart_.clear();
    for (GlBuffer *b :
         {&squares_, &outlines_, &rings_, &squareWeights_, &outlineWeights_, &ringWeights_})
        b->reset();
}

void GlNodeBuffers::make(const GlGraphInputData &data) {
    const Graph *g = data.getGraph();

    struct Bordered {
        float width;
        node n;
    };
    std::vector<Vertex> squares;
    std::vector<Bordered> bordered;
    nodes_ = 0;
    squareNodes_.clear();
    borderNodes_.clear();
    const LayoutProperty &layout = *data.getElementLayout();
    const SizeProperty &size = *data.getElementSize();
    auto add = [](std::vector<Vertex> &to) {
        return [&to](const Coord &a, const Coord &b, const Coord &c, const Coord &d) {
            for (const Coord *p : {&a, &b, &c, &d})
                to.push_back({(*p)[0], (*p)[1], (*p)[2]});
        };
    };
    if (g) {
        // Squares, and weights as large again as their vertices, at most.
        const std::size_t bytes =
            std::size_t(4) * g->numberOfNodes() * (sizeof(Vertex) + sizeof(Weight));
        std::string failure;
        if (!fits(bytes, "the nodes' shapes", failure))
            return fail(failure);
        squares.reserve(std::size_t(4) * g->numberOfNodes());
        for (node n : g->nodes()) {
            const Coord &p = layout.getNodeValue(n);
            if (!p.isFinite())
                continue;
            ++nodes_;
            squareNodes_.push_back(n);
            geometry::square(p, size.getNodeValue(n), add(squares));
            const float border = geometry::borderWidth(data, n);
            if (border > 0.f)
                bordered.push_back({border, n});
        }
    }
    std::stable_sort(bordered.begin(), bordered.end(),
                     [](const Bordered &a, const Bordered &b) { return a.width < b.width; });
    std::vector<Vertex> outlines, rings;
    borders_.clear();
    outlineStart_.assign(1, 0);
    ringStart_.assign(1, 0);
    for (const Bordered &b : bordered) {
        const Coord &p = layout.getNodeValue(b.n);
        const Size &sz = size.getNodeValue(b.n);
        geometry::outline(p, sz, [&outlines](const Coord &a, const Coord &c) {
            outlines.push_back({a[0], a[1], a[2]});
            outlines.push_back({c[0], c[1], c[2]});
        });
        geometry::borderRing(p, sz, b.width, add(rings));
        borders_.push_back(b.width);
        borderNodes_.push_back(b.n);
        outlineStart_.push_back(GLint(outlines.size()));
        ringStart_.push_back(GLint(rings.size()));
    }
    squareVertices_ = GLint(squares.size());
    if (onCpu()) {
        squaresCpu_.clear();
        outlinesCpu_.clear();
        ringsCpu_.clear();
        appendCoordinates(squaresCpu_, squares);
        appendCoordinates(outlinesCpu_, outlines);
        appendCoordinates(ringsCpu_, rings);
        squareStart_.resize(squareNodes_.size() + 1);
        for (std::size_t i = 0; i < squareStart_.size(); ++i)
            squareStart_[i] = GLint(4 * i);
    }
    const std::size_t bytes = (squares.size() + outlines.size() + rings.size()) * sizeof(Vertex);
    if (onGpu() &&
        (!upload(squares_, squares) || !upload(outlines_, outlines) || !upload(rings_, rings)))
        fail(outOfGpuMemory("the nodes' shapes", bytes));
}

void GlNodeBuffers::draw(float widthOfALine) const {
    if (nodes_ == 0 || !failure_.empty() || !onGpu())
        return;
    const std::size_t thin = belowALine(borders_, widthOfALine);
    const ArraysScope arrays(weighted_);
    drawRange(squares_, GL_QUADS, 0, squareVertices_, weighted_ ? &squareWeights_ : nullptr);
    drawRange(outlines_, GL_LINES, 0, outlineStart_[thin], weighted_ ? &outlineWeights_ : nullptr);
    drawRange(rings_, GL_QUADS, ringStart_[thin], ringStart_.back(),
              weighted_ ? &ringWeights_ : nullptr);
}

void GlNodeBuffers::setWeights(std::uint64_t key, const std::function<float(node)> &weight) {
    weighted_ = key != 0;
    if (!weighted_ || !failure_.empty() || (key == weightsKey_ && weightsShapes_ == shapes_))
        return;
    weightsKey_ = key;
    weightsShapes_ = shapes_;
    try {
        if (onCpu()) {
            squareWeightsCpu_.resize(squareNodes_.size());
            std::transform(squareNodes_.begin(), squareNodes_.end(), squareWeightsCpu_.begin(),
                           weight);
            borderWeightsCpu_.resize(borderNodes_.size());
            std::transform(borderNodes_.begin(), borderNodes_.end(), borderWeightsCpu_.begin(),
                           weight);
        }
        if (!onGpu())
            return;
        std::vector<GLint> squareStart(squareNodes_.size() + 1);
        for (std::size_t i = 0; i < squareStart.size(); ++i)
            squareStart[i] = GLint(4 * i);
        const std::size_t bytes =
            std::size_t(squareStart.back() + outlineStart_.back() + ringStart_.back()) *
            sizeof(Weight);
        if (!upload(squareWeights_, vertexWeights(squareNodes_, squareStart, weight)) ||
            !upload(outlineWeights_, vertexWeights(borderNodes_, outlineStart_, weight)) ||
            !upload(ringWeights_, vertexWeights(borderNodes_, ringStart_, weight)))
            fail(outOfGpuMemory("the nodes' weights", bytes));
    } catch (const std::bad_alloc &) {
        fail("not enough memory for the nodes' weights");
    }
}

void GlNodeBuffers::count(float widthOfALine, const DensityTarget &target) const {
    if (nodes_ == 0 || !failure_.empty() || !onCpu())
        return;
    const std::size_t thin = belowALine(borders_, widthOfALine);
    const float *squareWeights = weighted_ ? squareWeightsCpu_.data() : nullptr;
    const float *borderWeights = weighted_ ? borderWeightsCpu_.data() : nullptr;
    countShapes(
        {{squaresCpu_.data(), squareStart_.data(), 0, squareNodes_.size(), squareWeights, true},
         {outlinesCpu_.data(), outlineStart_.data(), 0, thin, borderWeights, false},
         {ringsCpu_.data(), ringStart_.data(), thin, borders_.size(), borderWeights, true}},
        target);
}

void GlNodeBuffers::setStore(ShapeStore store) {
    if (store == store_)
        return;
    store_ = store;
    signature_ = ShapeSignature{};
}

std::size_t GlEdgeBuffers::gpuBytes() const {
    if (!onGpu())
        return 0;
    std::size_t vertices = 0;
    for (const Shapes *shapes : {&lines_, &ribbons_})
        if (!shapes->start.empty())
            vertices += shapes->capacity;
    return vertices * sizeof(Vertex);
}

} // namespace cvn
