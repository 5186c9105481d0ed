#ifndef EDGEBUNDLING_H
#define EDGEBUNDLING_H

// Edges bundled by the density of their own sample points, with no GL and no Qt: each edge
// is sampled at a spacing, the points are splatted into a density on a small grid over the
// layout and blurred with the splat's Gaussian (the CPU blur of the splat field), every
// inner point moves up the density's gradient across its edge, the edges are smoothed and
// sampled again, and the kernel shrinks for the next round. Endpoints never move.
//
// The grid's longer side has Parameters::grid pixels (512 by default) over the layout's
// extent and a margin; kernel, spacing and the distance bound are in its pixels.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace cvn {
class Graph;
class LayoutProperty;
class WorkerPool;
} // namespace cvn

namespace cvn::bundling {

struct Parameters {
    float kernel = 24.f;    ///< the first round's kernel radius, grid pixels
    float shrink = 0.9f;    ///< the kernel's factor from one round to the next
    int iterations = 15;    ///< rounds
    float smoothing = 0.5f; ///< weight of the neighbours' mean in each smoothing pass, 0..1
    float step = 1.f;       ///< share of the mean-shift move taken per round, 0..1
    float spacing = 2.f;    ///< between sample points, grid pixels
    int grid = 512;         ///< pixels of the grid's longer side
    /// The Gaussian's sigma over its radius: the panel's default 3 / 5.
    float sigmaPerRadius = 0.6f;

    friend bool operator==(const Parameters &a, const Parameters &b);
    friend bool operator!=(const Parameters &a, const Parameters &b) { return !(a == b); }
};

/// Parameters brought into their ranges: kernel 1..grid / 4, shrink 0.1..1, iterations
/// 0..100, smoothing and step 0..1, spacing 0.5..grid, grid 16..4096; NaN takes the default.
Parameters sanitized(Parameters p);

/// Polylines in layout coordinates: line i has the points [start[i], start[i + 1]) of xy
/// (x, y pairs), its first and last the edge's ends.
struct Polylines {
    std::vector<std::size_t> start{0};
    std::vector<float> xy;

    std::size_t size() const { return start.size() - 1; }
    std::size_t points(std::size_t i) const { return start[i + 1] - start[i]; }
    float x(std::size_t i, std::size_t k) const { return xy[2 * (start[i] + k)]; }
    float y(std::size_t i, std::size_t k) const { return xy[2 * (start[i] + k) + 1]; }
    /// Each edge of ends (x0, y0, x1, y1 per edge) as its two ends.
    static Polylines straight(const std::vector<float> &ends);
};

struct Control {
    /// Checked between rounds and between blocks of edges; when set the run stops soon.
    const std::atomic<bool> *cancel = nullptr;
    /// Called on the running thread with the share done, 0..1, after each round.
    std::function<void(float)> progress;
    /// Where the rounds run; null: the program's shared pool.
    WorkerPool *pool = nullptr;
};

struct Result {
    Polylines lines;
    bool cancelled = false; ///< lines are then the straight edges
    /// Layout units per grid pixel (0 when nothing was bundled).
    float unit = 0.f;
    /// How far any point may lie from its edge's straight segment, layout units.
    float distanceBound = 0.f;
};

/// Bundles the edges of ends (x0, y0, x1, y1 per edge, layout coordinates). Edges with a
/// non-finite or coincident end, and edges no longer than the spacing, stay straight and
/// count in no density. Working memory: about 3 x 8 bytes per sample point and 4 grids.
Result bundle(const std::vector<float> &ends, const Parameters &parameters,
              const Control &control = {});

/// The ends of graph's edges (x0, y0, x1, y1 each, in the order of graph.edges()) where
/// layout places their nodes: what bundle() takes.
std::vector<float> edgeEnds(const Graph &graph, const LayoutProperty &layout);

/// The bound of Result::distanceBound in grid pixels: no round moves a point by more than
/// step x its kernel across its edge, and smoothing and sampling only take means of points.
float distanceBoundPixels(const Parameters &parameters);

/// Pixels of a width x height picture that at least one line crosses, the lines' extent
/// fitted into it with its aspect kept (as a camera centred on the graph shows it): a
/// one-pixel pen, each pixel a segment passes counted once.
std::size_t inkPixels(const Polylines &lines, int width, int height);

/// The largest distance of a point of line i from the segment between its ends.
float distanceFromStraight(const Polylines &lines, std::size_t i);

} // namespace cvn::bundling

#endif
