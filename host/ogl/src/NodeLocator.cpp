/*
 * Finds the node whose centre is closest to a point, among those within a radius or whose own
 * extent reaches the point. Centres are kept in a uniform grid, in parallel arrays sorted by cell,
 * and a query looks at the cells around the point and at a separate list of large nodes. The pixel
 * form of nearest converts to world units and calls the other, which runs build first whenever the
 * graph, the layout or the sizes differ from those of the last build.
 */
#include <corvena/NodeLocator.h>

#include <corvena/Camera.h>
#include <corvena/GlGraphInputData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cvn {

namespace {
// About two nodes a cell; at most this many cells across a side.
constexpr double nodesPerCell = 2.0;
constexpr int maxCellsPerSide = 4096;
} // namespace

// Positions off the grid count to the edge columns. build files nodes through the same function
// that queries use, so rounding at a cell border falls the same way in both.
int NodeLocator::column(float x) const {
    return std::clamp(int(std::floor((x - minX_) / cell_)), 0, columns_ - 1);
}

int NodeLocator::row(float y) const {
    return std::clamp(int(std::floor((y - minY_) / cell_)), 0, rows_ - 1);
}

// Marks itself built and stores the key before looking at any node, so a graph with no usable
// position is not scanned again on every query.
void NodeLocator::build(const Graph &graph, const LayoutProperty &layout,
                        const SizeProperty *sizes) {
    ++builds_;
    built_ = true;
    key_ = {graph.identity(), graph.structureVersion(),
            layout.version(), sizes ? sizes->version() : 0,
            &layout,          sizes};
    nodes_.clear();
    x_.clear();
    y_.clear();
    half_.clear();
    largestHalf_ = 0;
    large_.clear();
    columns_ = rows_ = 0;
    start_.clear();

    // The positions that can be drawn, with their half sizes.
    std::vector<node> found;
    std::vector<float> xs, ys, halves;
    float loX = std::numeric_limits<float>::max(), loY = loX, hiX = -loX, hiY = -loX;
    for (node n : graph.nodes()) {
        const Coord &p = layout.getNodeValue(n);
        if (!std::isfinite(p.getX()) || !std::isfinite(p.getY()))
            continue;
        float half = 0;
        if (sizes) {
            const Size &s = sizes->getNodeValue(n);
            // Half the longer side, so a node's body is treated as a circle round its centre. A
            // size that is negative or not finite counts as 0, and the node is then found by
            // radius alone.
            half = std::max(s.getW(), s.getH()) / 2.f;
            if (!std::isfinite(half) || half < 0)
                half = 0;
        }
        found.push_back(n);
        xs.push_back(p.getX());
        ys.push_back(p.getY());
        halves.push_back(half);
        largestHalf_ = std::max(largestHalf_, half);
        loX = std::min(loX, p.getX());
        hiX = std::max(hiX, p.getX());
        loY = std::min(loY, p.getY());
        hiY = std::max(hiY, p.getY());
    }
    if (found.empty())
        return;
    const double w = std::max(double(hiX) - loX, 0.0), h = std::max(double(hiY) - loY, 0.0);
    // 200 nodes over 100 by 100 give 100 cells, so a side of 10 and, with the one added below, 11
    // columns.
    const double cells = std::max(1.0, double(found.size()) / nodesPerCell);
    double side = std::sqrt(std::max(w * h, 0.0) / cells);
    if (!(side > 0)) // on a line or a point
        side = std::max(std::max(w, h) / cells, 1e-6);
    // Widens the cells of a long, thin drawing so that neither side needs more than the limit.
    side = std::max({side, w / maxCellsPerSide, h / maxCellsPerSide});
    cell_ = float(side);
    minX_ = loX;
    minY_ = loY;
    // The added cell takes the nodes on the far edge, where w / side may come out whole.
    columns_ = std::clamp(int(w / side) + 1, 1, maxCellsPerSide);
    rows_ = std::clamp(int(h / side) + 1, 1, maxCellsPerSide);

    // Counting sort of the nodes by cell.
    const std::size_t count = found.size();
    std::vector<std::uint32_t> cellOf(count);
    // One entry more than there are cells: after the sums, cell c holds the slots from start_[c]
    // up to start_[c + 1].
    start_.assign(std::size_t(columns_) * std::size_t(rows_) + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        cellOf[i] = std::uint32_t(row(ys[i]) * columns_ + column(xs[i]));
        ++start_[cellOf[i] + 1];
    }
    for (std::size_t c = 1; c < start_.size(); ++c)
        start_[c] += start_[c - 1];
    // Write positions, copied so that start_ keeps the beginnings that queries read.
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    nodes_.resize(count);
    x_.resize(count);
    y_.resize(count);
    half_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t slot = next[cellOf[i]]++;
        nodes_[slot] = found[i];
        x_[slot] = xs[i];
        y_[slot] = ys[i];
        half_[slot] = halves[i];
    }
    // Nodes drawn larger than two cells are looked at one by one, so that one big node does
    // not make every query search a wide block of cells.
    largestHalf_ = 0;
    // largestHalf_ is worked out afresh without the large nodes, so it is at most two cells and
    // bounds how far a query has to search. Large nodes stay in their cells too; meeting one twice
    // changes nothing, as the second distance is not smaller.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (half_[i] > 2.f * cell_)
            large_.push_back(i);
        else
            largestHalf_ = std::max(largestHalf_, half_[i]);
    }
}

// Returns a default node when nothing qualifies. x, y and radius are in world units, and a radius
// of 0 still finds a node whose body covers the point.
node NodeLocator::nearest(const Graph &graph, const LayoutProperty &layout,
                          const SizeProperty *sizes, float x, float y, float radius) {
    const Key now{graph.identity(), graph.structureVersion(),
                  layout.version(), sizes ? sizes->version() : 0,
                  &layout,          sizes};
    if (!built_ || !(now == key_))
        build(graph, layout, sizes);
    // Also turns away a radius that is NaN or negative.
    if (nodes_.empty() || !std::isfinite(x) || !std::isfinite(y) || !(radius >= 0))
        return node();
    // A node may be found by its centre within radius, or by its body within its half size.
    const float reach = std::max(radius, largestHalf_);
    // column and row clamp, so without this a point far away would search the edge cells for
    // nothing. Large nodes are considered even then, as their bodies may reach beyond the grid.
    const bool outside = x + reach < minX_ || y + reach < minY_ ||
                         x - reach > minX_ + cell_ * float(columns_) ||
                         y - reach > minY_ + cell_ * float(rows_);
    const int c0 = column(x - reach), c1 = column(x + reach);
    const int r0 = row(y - reach), r1 = row(y + reach);
    node best;
    float bestDistance = std::numeric_limits<float>::max();
    const auto consider = [&](std::uint32_t i) {
        // With radius 2 and a half size of 5, a point 4 from the centre finds the node and one 6
        // away does not. Among several matches the closest centre wins, whatever the sizes; on a
        // tie the first one met stays.
        const float d = std::hypot(x_[i] - x, y_[i] - y);
        if ((d <= radius || d <= half_[i]) && d < bestDistance) {
            bestDistance = d;
            best = nodes_[i];
        }
    };
    for (std::uint32_t i : large_)
        consider(i);
    for (int r = r0; r <= r1 && !outside; ++r)
        for (int c = c0; c <= c1; ++c) {
            const std::size_t cell = std::size_t(r) * std::size_t(columns_) + std::size_t(c);
            for (std::uint32_t i = start_[cell]; i < start_[cell + 1]; ++i)
                consider(i);
        }
    return best;
}

node NodeLocator::nearest(const GlGraphInputData &input, const Camera &camera, const Coord &pixel,
                          float radius) {
    const Graph *graph = input.getGraph();
    if (!graph)
        return node();
    const Coord world = camera.screenTo3DWorld(Coord(pixel.getX(), pixel.getY(), 0.5f));
    // The radius comes in pixels and is scaled to world units here, so the catch area stays the
    // same on screen at any zoom.
    return nearest(*graph, *input.getElementLayout(), input.getElementSize(), world.getX(),
                   world.getY(), radius * camera.worldPerPixel());
}

} // namespace cvn
