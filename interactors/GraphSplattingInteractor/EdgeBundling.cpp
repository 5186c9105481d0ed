/*
 * Pulls a graph's edges together into bundles by letting sample points climb their own density.
 * bundle() maps the edges into a pixel grid and samples them; in each round Field::make() turns
 * the points of all blocks into a blurred density with gradients, and advance() moves, smooths and
 * resamples every block against that finished field. The kernel shrinks from round to round, and
 * the last points are simplified and mapped back to layout coordinates. Edge order is kept from
 * the input to the result, since callers match lines to edges by index. Cancelling yields straight
 * lines, not a half-made result.
 */
#include "EdgeBundling.h"

#include "BlurPlan.h"
#include "CpuBlur.h"

#include <corvena/Graph.h>
#include <corvena/ParallelBlocks.h>
#include <corvena/Property.h>
#include <corvena/WorkerPool.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace cvn::bundling {

namespace {

// Edges per block of work: fixed, so that the result does not depend on the thread count.
constexpr std::size_t edgesPerBlock = 2048;
// No blur program limits the CPU's kernel.
constexpr int noUniformLimit = std::numeric_limits<int>::max() / 4;
// Grids the sample points are splatted into apart, then summed.
constexpr std::size_t splatShares = 16;
// Smoothing passes per round.
constexpr int smoothingPasses = 2;
// The final lines keep the points needed to stay this close to the bundled curve (grid px).
constexpr float simplifyTolerance = 0.25f;
// An edge never gets more points than this, whatever the spacing.
constexpr std::size_t maxPointsPerEdge = 1 << 14;

// Holds either grid pixels or layout coordinates; the type does not tell which, and Frame converts
// between them.
struct Point {
    float x, y;
};

// Layout coordinates to grid pixels and back.
struct Frame {
    float originX = 0.f, originY = 0.f, scale = 1.f; // grid = (layout - origin) * scale
    int width = 0, height = 0;
    Point toGrid(float x, float y) const { return {(x - originX) * scale, (y - originY) * scale}; }
    Point toLayout(Point p) const { return {p.x / scale + originX, p.y / scale + originY}; }
};

// The sample points of the edges of one block, each edge's points contiguous.
struct Block {
    // Edge e of the block owns points[start[e]] up to points[start[e + 1]]. An edge that is not
    // bundled has an empty range, which is how later steps recognise it.
    std::vector<Point> points;
    std::vector<std::uint32_t> start{0}; // per edge of the block, and the total
};

// The NaN test comes first because std::clamp would hand a NaN straight back; infinities go to the
// nearer bound.
float clamped(float v, float lo, float hi, float fallback) {
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

// Also false when both ends coincide: such an edge has no length to sample and no direction to
// move across.
bool finiteEnds(const float *e) {
    return std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2]) &&
           std::isfinite(e[3]) && (e[0] != e[2] || e[1] != e[3]);
}

// Calls work(block, first, end) with the last range cut at n: for n = 5000 and perBlock = 2048,
// block 2 gets 4096 to 5000.
template <class Work>
void parallelFor(WorkerPool &pool, std::size_t n, std::size_t perBlock, Work &&work) {
    pool.run(blockCount(n, perBlock),
             [&](std::size_t b) { work(b, b * perBlock, std::min(n, (b + 1) * perBlock)); });
}

// Appends to out the points at equal steps of about spacing along the polyline p[0..n),
// its ends kept exactly.
void resample(const Point *p, std::size_t n, float spacing, std::vector<Point> &out) {
    // Needs n >= 1 and spacing > 0. The lengths are summed in double so that many short segments
    // do not lose precision.
    double length = 0.0;
    for (std::size_t i = 1; i < n; ++i)
        length += std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
    // Rounding to a whole number of segments keeps the steps equal: length 10 at spacing 4 gives
    // 2.5, rounded to 3 segments of 3.33 and 4 points. The lower bound of 1 keeps the division for
    // step valid.
    const std::size_t segments =
        std::clamp<std::size_t>(std::size_t(std::lround(length / spacing)), 1, maxPointsPerEdge);
    out.push_back(p[0]);
    const double step = length / double(segments);
    std::size_t i = 1;
    double before = 0.0; // arc length at p[i - 1]
    double segment = n > 1 ? std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y) : 0.0;
    for (std::size_t k = 1; k < segments; ++k) {
        const double at = step * double(k);
        // The targets only grow, so i only moves forward and the walk is linear. It stops on the
        // last segment even if rounding puts the target slightly past the end; the clamp of t then
        // lands on the end point.
        while (i + 1 < n && before + segment < at) {
            before += segment;
            ++i;
            segment = std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
        }
        // Repeated points make a segment of length 0, where t = 0 avoids the division.
        const double t = segment > 0.0 ? std::clamp((at - before) / segment, 0.0, 1.0) : 0.0;
        out.push_back({float(p[i - 1].x + t * (p[i].x - p[i - 1].x)),
                       float(p[i - 1].y + t * (p[i].y - p[i - 1].y))});
    }
    out.push_back(p[n - 1]);
}

// The density and its gradient at grid nodes, interleaved for one read per corner.
struct FieldSample {
    float rho, gx, gy, pad;
};

// Density grid rebuilt once a round. make() must have returned before sample() is called; sample()
// changes nothing, so many threads may then read at once. The buffers are kept between rounds.
class Field {
public:
    // blurred_ and samples_ take their size from density_, so density_ must stay declared before
    // them.
    Field(int width, int height)
        : w_(width), h_(height), density_(std::size_t(width) * std::size_t(height)),
          blurred_(density_.size()), samples_(density_.size()) {}

    // Splats every point of the blocks and blurs with a Gaussian of radius and sigma.
    void make(WorkerPool &pool, const std::vector<Block> &blocks, float radius, float sigma) {
        const std::size_t cells = density_.size();
        // One grid per share of the blocks, summed after: no two threads add to one cell, and
        // a fixed number of shares keeps the sums, so the bundles, the same on any machine.
        const std::size_t shares =
            std::max<std::size_t>(1, std::min<std::size_t>(splatShares, blocks.size()));
        partial_.resize(shares);
        pool.run(shares, [&](std::size_t s) {
            std::vector<float> &grid = partial_[s];
            grid.assign(cells, 0.f);
            // Share s takes blocks s, s + shares, s + 2 * shares and so on: with 40 blocks and 16
            // shares, share 3 splats blocks 3, 19 and 35.
            for (std::size_t b = s; b < blocks.size(); b += shares)
                for (const Point &p : blocks[b].points)
                    deposit(grid, p);
        });
        parallelFor(
            pool, std::size_t(h_), 16, [&](std::size_t, std::size_t first, std::size_t end) {
                for (std::size_t c = first * std::size_t(w_); c < end * std::size_t(w_); ++c) {
                    // The grids are added in a fixed order, as float sums change with the order of
                    // their terms.
                    float sum = 0.f;
                    for (const std::vector<float> &grid : partial_)
                        sum += grid[c];
                    density_[c] = sum;
                }
            });
        // Late rounds can shrink the radius below half a pixel, where rounding would give 0; the
        // blur still gets a radius of at least 1 and a sigma of at least 0.3.
        const int r = std::max(1, int(std::lround(radius)));
        const cpu::CpuBlurPlan plan =
            cpu::cpuBlurPlan(planBlur(r, std::max(sigma, 0.3f), w_, h_, noUniformLimit));
        blur_.blur(plan, density_.data(), blurred_.data(), w_, h_);
        // Starts only once the blur is complete, because a row also reads the rows above and below
        // it, which may belong to another block. Neighbour indices are clamped to stay inside the
        // grid at its borders.
        parallelFor(pool, std::size_t(h_), 16,
                    [&](std::size_t, std::size_t first, std::size_t end) {
                        for (std::size_t y = first; y < end; ++y)
                            for (int x = 0; x < w_; ++x) {
                                const float xl = at(std::max(x - 1, 0), int(y)),
                                            xr = at(std::min(x + 1, w_ - 1), int(y));
                                const float yd = at(x, std::max(int(y) - 1, 0)),
                                            yu = at(x, std::min(int(y) + 1, h_ - 1));
                                samples_[y * std::size_t(w_) + std::size_t(x)] = {
                                    at(x, int(y)), 0.5f * (xr - xl), 0.5f * (yu - yd), 0.f};
                            }
                    });
    }

    // The density and gradient at p, bilinear between grid nodes.
    FieldSample sample(Point p) const {
        const float fx = std::clamp(p.x, 0.f, float(w_ - 1)),
                    fy = std::clamp(p.y, 0.f, float(h_ - 1));
        // The cell's lower corner stops one node before the last, so a point on the far border is
        // read with weight 1 from the upper corner: with w_ = 10 and fx = 9, x0 = 8 and tx = 1.
        const int x0 = std::min(int(fx), w_ - 2 < 0 ? 0 : w_ - 2),
                  y0 = std::min(int(fy), h_ - 2 < 0 ? 0 : h_ - 2);
        const int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
        const float tx = fx - float(x0), ty = fy - float(y0);
        const FieldSample &a = cell(x0, y0), &b = cell(x1, y0), &c = cell(x0, y1),
                          &d = cell(x1, y1);
        auto mix = [&](float va, float vb, float vc, float vd) {
            return (va * (1.f - tx) + vb * tx) * (1.f - ty) + (vc * (1.f - tx) + vd * tx) * ty;
        };
        return {mix(a.rho, b.rho, c.rho, d.rho), mix(a.gx, b.gx, c.gx, d.gx),
                mix(a.gy, b.gy, c.gy, d.gy), 0.f};
    }

private:
    // Shares one unit among the four nodes around p, so a point adds the same total wherever it
    // lies. For p = (2.25, 3.5), nodes (2,3) and (2,4) get 0.375 each, and (3,3) and (3,4) get
    // 0.125 each. On the far border x1 equals x0 and its weight is 0.
    void deposit(std::vector<float> &grid, Point p) const {
        const float fx = std::clamp(p.x, 0.f, float(w_ - 1)),
                    fy = std::clamp(p.y, 0.f, float(h_ - 1));
        const int x0 = int(fx), y0 = int(fy);
        const int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
        const float tx = fx - float(x0), ty = fy - float(y0);
        const std::size_t r0 = std::size_t(y0) * std::size_t(w_),
                          r1 = std::size_t(y1) * std::size_t(w_);
        grid[r0 + std::size_t(x0)] += (1.f - tx) * (1.f - ty);
        grid[r0 + std::size_t(x1)] += tx * (1.f - ty);
        grid[r1 + std::size_t(x0)] += (1.f - tx) * ty;
        grid[r1 + std::size_t(x1)] += tx * ty;
    }
    float at(int x, int y) const {
        return blurred_[std::size_t(y) * std::size_t(w_) + std::size_t(x)];
    }
    const FieldSample &cell(int x, int y) const {
        return samples_[std::size_t(y) * std::size_t(w_) + std::size_t(x)];
    }

    int w_, h_;
    std::vector<float> density_, blurred_;
    std::vector<FieldSample> samples_;
    // One full grid per share, so memory grows with splatShares: at a grid of 4096 x 4096 each
    // takes about 64 MiB.
    std::vector<std::vector<float>> partial_;
    cpu::FieldBlur blur_;
};

// One round on the edges of a block: each inner point moves across its edge by step times the
// mean-shift vector sigma^2 grad(rho) / rho (capped at the kernel's radius), the edge is
// smoothed and sampled again at the spacing.
void advance(Block &block, const Field &field, float radius, float sigma, float step,
             float smoothing, float spacing, std::vector<Point> &moved, Block &out) {
    // out still holds points of an earlier round after the caller's swap, so it is emptied first;
    // its storage is reused.
    out.points.clear();
    out.start.assign(1, 0);
    const float sigma2 = sigma * sigma;
    for (std::size_t e = 0; e + 1 < block.start.size(); ++e) {
        const Point *p = block.points.data() + block.start[e];
        const std::size_t n = block.start[e + 1] - block.start[e];
        moved.assign(p, p + n);
        // Only inner points move, so the edge stays attached to its nodes. The test is i + 1 < n
        // because n is unsigned and 0 for an edge that is not bundled, where n - 1 would wrap.
        // Positions are read from p and written to moved, so no point sees a neighbour's new
        // place.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const FieldSample s = field.sample(p[i]);
            // Written as a negation so that NaN is skipped along with zero density, before the
            // division by rho.
            if (!(s.rho > 0.f))
                continue;
            // For a Gaussian kernel this vector leads to the weighted mean of the nearby points.
            // With sigma 4, gx 0.25 and rho 2 it is 16 * 0.25 / 2 = 2 pixels.
            float ux = sigma2 * s.gx / s.rho, uy = sigma2 * s.gy / s.rho;
            // Along the edge a move is undone by the sampling: only the part across it counts.
            float tx = p[i + 1].x - p[i - 1].x, ty = p[i + 1].y - p[i - 1].y;
            const float tl = std::hypot(tx, ty);
            if (tl > 0.f) {
                tx /= tl;
                ty /= tl;
                // Removes the part along the tangent: a move (3, 4) on an edge running along (1,
                // 0) becomes (0, 4). When both neighbours coincide there is no tangent and the
                // move is kept whole.
                const float along = ux * tx + uy * ty;
                ux -= along * tx;
                uy -= along * ty;
            }
            // Thin density can make the quotient large. The cap limits a round's move to step *
            // radius, which distanceBoundPixels() relies on.
            const float ul = std::hypot(ux, uy);
            if (ul > radius) {
                ux *= radius / ul;
                uy *= radius / ul;
            }
            moved[i] = {p[i].x + step * ux, p[i].y + step * uy};
        }
        for (int pass = 0; pass < smoothingPasses && n > 2; ++pass) {
            // Smooths in place from old values: before keeps the previous point as it was, and
            // moved[i + 1] is not yet changed. With smoothing 0.5, a point at y = 4 between
            // neighbours at y = 0 goes to 2.
            Point before = moved[0];
            for (std::size_t i = 1; i + 1 < n; ++i) {
                const Point here = moved[i];
                moved[i] = {
                    (1.f - smoothing) * here.x + smoothing * 0.5f * (before.x + moved[i + 1].x),
                    (1.f - smoothing) * here.y + smoothing * 0.5f * (before.y + moved[i + 1].y)};
                before = here;
            }
        }
        if (n > 2)
            resample(moved.data(), n, spacing, out.points);
        else
            out.points.insert(out.points.end(), moved.begin(), moved.end());
        // Pushed for empty edges too, or the ranges of later edges would shift.
        out.start.push_back(std::uint32_t(out.points.size()));
    }
}

// Clamping t measures to the nearer end when p lies beyond the segment; a segment of length 0
// gives the distance to a.
float distanceToSegment(Point p, Point a, Point b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return float(std::hypot(double(p.x) - (a.x + t * dx), double(p.y) - (a.y + t * dy)));
}

// Marks in keep the points of p[first..last] that the line needs to stay within tolerance.
void simplify(const Point *p, std::size_t first, std::size_t last, float tolerance,
              std::vector<char> &keep) {
    // An explicit stack: a long edge's recursion could be deep.
    std::vector<std::pair<std::size_t, std::size_t>> spans{{first, last}};
    while (!spans.empty()) {
        // Copied by value, since pop_back() destroys the stack's entry.
        const auto [a, b] = spans.back();
        spans.pop_back();
        // A span without inner points leaves worst at -1 and is not split, which ends the loop.
        // The caller marks the first and last points itself.
        float worst = -1.f;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const float d = distanceToSegment(p[i], p[a], p[b]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > tolerance) {
            keep[at] = 1;
            spans.push_back({a, at});
            spans.push_back({at, b});
        }
    }
}

} // namespace

// BundleCache compares its keys with this: a field left out here would let it return bundles made
// with another value of that field. It compares sanitized parameters, so NaN does not make equal
// settings differ.
bool operator==(const Parameters &a, const Parameters &b) {
    return a.kernel == b.kernel && a.shrink == b.shrink && a.iterations == b.iterations &&
           a.smoothing == b.smoothing && a.step == b.step && a.spacing == b.spacing &&
           a.grid == b.grid && a.sigmaPerRadius == b.sigmaPerRadius;
}

Parameters sanitized(Parameters p) {
    const Parameters d;
    // The grid is settled first because the bounds of kernel and spacing depend on it. Capping the
    // kernel at a quarter of it leaves room between the margins in bundle(): grid 16 and kernel 4
    // give margins of 6, so 4 pixels remain.
    p.grid = std::clamp(p.grid, 16, 4096);
    p.kernel = clamped(p.kernel, 1.f, float(p.grid) / 4.f, d.kernel);
    p.shrink = clamped(p.shrink, 0.1f, 1.f, d.shrink);
    p.iterations = std::clamp(p.iterations, 0, 100);
    p.smoothing = clamped(p.smoothing, 0.f, 1.f, d.smoothing);
    p.step = clamped(p.step, 0.f, 1.f, d.step);
    p.spacing = clamped(p.spacing, 0.5f, float(p.grid), d.spacing);
    p.sigmaPerRadius = clamped(p.sigmaPerRadius, 0.05f, 2.f, d.sigmaPerRadius);
    return p;
}

// start counts points, not floats, and has one entry more than there are edges; two points an edge
// give 0, 2, 4 and so on. Values after the last full group of four are dropped.
Polylines Polylines::straight(const std::vector<float> &ends) {
    Polylines lines;
    const std::size_t n = ends.size() / 4;
    lines.start.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        lines.start[i] = 2 * i;
    lines.xy.assign(ends.begin(), ends.begin() + std::ptrdiff_t(4 * n));
    return lines;
}

// Four floats an edge in the order of graph.edges(); BundleCache pairs the resulting lines with
// its own copy of that list by index.
std::vector<float> edgeEnds(const Graph &graph, const LayoutProperty &layout) {
    std::vector<float> ends;
    ends.reserve(4 * graph.edges().size());
    for (edge e : graph.edges()) {
        const auto [s, t] = graph.ends(e);
        const Coord &a = layout.getNodeValue(s), &b = layout.getNodeValue(t);
        ends.insert(ends.end(), {a[0], a[1], b[0], b[1]});
    }
    return ends;
}

// Adds the largest move of each round: kernel 10, shrink 0.5, step 1 and 3 iterations give 10 + 5
// + 2.5 = 17.5. Smoothing and resampling only average points of a line, so they cannot raise its
// greatest distance from the straight segment.
float distanceBoundPixels(const Parameters &parameters) {
    const Parameters p = sanitized(parameters);
    float sum = 0.f, h = p.kernel;
    for (int i = 0; i < p.iterations; ++i, h *= p.shrink)
        sum += p.step * h;
    return sum;
}

Result bundle(const std::vector<float> &ends, const Parameters &parameters,
              const Control &control) {
    const Parameters p = sanitized(parameters);
    WorkerPool &pool = control.pool ? *control.pool : WorkerPool::shared();
    const std::size_t n = ends.size() / 4;
    // Relaxed order is enough, as the flag only asks for a stop and publishes no other data.
    auto cancelled = [&] {
        return control.cancel && control.cancel->load(std::memory_order_relaxed);
    };
    auto straight = [&](bool wasCancelled) {
        Result r;
        r.lines = Polylines::straight(ends);
        r.cancelled = wasCancelled;
        return r;
    };

    // The grid over the finite ends, a margin of the first kernel around them.
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (std::size_t e = 0; e < n; ++e) {
        const float *v = &ends[4 * e];
        if (!finiteEnds(v))
            continue;
        minX = std::min({minX, v[0], v[2]});
        maxX = std::max({maxX, v[0], v[2]});
        minY = std::min({minY, v[1], v[3]});
        maxY = std::max({maxY, v[1], v[3]});
    }
    // With no usable edge the bounds are still infinite and extent is negative infinity; finite
    // but huge coordinates can overflow it to infinity. Both cases return the straight lines
    // below.
    const float extent = std::max(maxX - minX, maxY - minY);
    if (!(extent > 0.f) || !std::isfinite(extent) || p.iterations == 0)
        return straight(false);
    Frame frame;
    const float margin = std::ceil(p.kernel) + 2.f;
    // The longer side fills the grid between the margins: grid 256, kernel 10 and extent 1000 give
    // margin 12 and scale 232 / 1000 = 0.232. The origin is shifted so that minX lands on grid x =
    // 12.
    frame.scale = (float(p.grid) - 2.f * margin) / extent;
    frame.originX = minX - margin / frame.scale;
    frame.originY = minY - margin / frame.scale;
    frame.width = std::max(2, int(std::ceil((maxX - minX) * frame.scale + 2.f * margin)) + 1);
    frame.height = std::max(2, int(std::ceil((maxY - minY) * frame.scale + 2.f * margin)) + 1);

    // The straight edges sampled; an edge that is not bundled keeps its two ends only.
    std::vector<Block> blocks(blockCount(n, edgesPerBlock)), next(blocks.size());
    parallelFor(pool, n, edgesPerBlock, [&](std::size_t b, std::size_t first, std::size_t end) {
        Block &block = blocks[b];
        for (std::size_t e = first; e < end; ++e) {
            const float *v = &ends[4 * e];
            if (finiteEnds(v)) {
                const Point line[2] = {frame.toGrid(v[0], v[1]), frame.toGrid(v[2], v[3])};
                resample(line, 2, p.spacing, block.points);
            }
            block.start.push_back(std::uint32_t(block.points.size()));
        }
    });

    Field field(frame.width, frame.height);
    float h = p.kernel;
    for (int round = 0; round < p.iterations; ++round, h *= p.shrink) {
        if (cancelled())
            return straight(true);
        const float sigma = h * p.sigmaPerRadius;
        field.make(pool, blocks, h, sigma);
        // Block b reads blocks[b] and the shared field and writes only next[b], so the blocks need
        // no locking.
        pool.run(blocks.size(), [&](std::size_t b) {
            if (cancelled())
                return;
            // Scratch kept per thread to save allocations; advance() overwrites it before reading.
            thread_local std::vector<Point> moved;
            advance(blocks[b], field, h, sigma, p.step, p.smoothing, p.spacing, moved, next[b]);
        });
        // Must come before the swap: blocks skipped by a cancel leave stale points in next. This
        // requires that the flag, once set, stays set until bundle() returns.
        if (cancelled())
            return straight(true);
        blocks.swap(next);
        if (control.progress)
            control.progress(float(round + 1) / float(p.iterations));
    }

    // The lines in layout coordinates, with the points their shape needs.
    Result result;
    // The layout length of one grid pixel, which also converts the distance bound.
    result.unit = 1.f / frame.scale;
    result.distanceBound = distanceBoundPixels(p) * result.unit;
    std::vector<std::vector<float>> out(blocks.size());
    std::vector<std::vector<std::size_t>> counts(blocks.size());
    parallelFor(pool, n, edgesPerBlock, [&](std::size_t b, std::size_t first, std::size_t end) {
        const Block &block = blocks[b];
        std::vector<char> keep;
        for (std::size_t e = first; e < end; ++e) {
            const std::size_t i = e - first;
            const float *v = &ends[4 * e];
            const std::size_t from = block.start[i], to = block.start[i + 1];
            std::size_t kept = 0;
            // resample() gives at least two points, so this is the empty range of an edge that was
            // not bundled; its ends pass through unchanged, non-finite values included.
            if (to - from < 2) {
                out[b].insert(out[b].end(), v, v + 4);
                kept = 2;
            } else {
                keep.assign(to - from, 0);
                keep.front() = keep.back() = 1;
                simplify(block.points.data() + from, 0, to - from - 1, simplifyTolerance, keep);
                for (std::size_t k = 0; k < to - from; ++k) {
                    if (!keep[k])
                        continue;
                    // The ends as they were given, to the bit.
                    Point q = frame.toLayout(block.points[from + k]);
                    if (k == 0)
                        q = {v[0], v[1]};
                    else if (k + 1 == to - from)
                        q = {v[2], v[3]};
                    out[b].push_back(q.x);
                    out[b].push_back(q.y);
                    ++kept;
                }
            }
            counts[b].push_back(kept);
        }
    });
    if (cancelled())
        return straight(true);
    std::size_t total = 0;
    for (const auto &o : out)
        total += o.size();
    result.lines.xy.reserve(total);
    result.lines.start.reserve(n + 1);
    for (std::size_t b = 0; b < out.size(); ++b) {
        // Turns counts into running offsets: counts 2 and 5 after a leading 0 give 0, 2, 7. Blocks
        // are joined in index order, which restores the order of the edges.
        for (std::size_t c : counts[b])
            result.lines.start.push_back(result.lines.start.back() + c);
        result.lines.xy.insert(result.lines.xy.end(), out[b].begin(), out[b].end());
        // Swapping with an empty vector frees the block's memory at once, where clear() would keep
        // it.
        std::vector<float>().swap(out[b]);
    }
    return result;
}

// Checking the inner vertices is enough: along a straight piece the distance to a segment is
// greatest at one of its ends.
float distanceFromStraight(const Polylines &lines, std::size_t i) {
    const std::size_t n = lines.points(i);
    if (n < 2)
        return 0.f;
    const Point a{lines.x(i, 0), lines.y(i, 0)}, b{lines.x(i, n - 1), lines.y(i, n - 1)};
    float worst = 0.f;
    for (std::size_t k = 1; k + 1 < n; ++k)
        worst = std::max(worst, distanceToSegment({lines.x(i, k), lines.y(i, k)}, a, b));
    return worst;
}

// Draws the lines scaled to fit width x height and counts the distinct pixels touched. Overlapping
// lines count once, so tighter bundles give a smaller number.
std::size_t inkPixels(const Polylines &lines, int width, int height) {
    if (width <= 0 || height <= 0 || lines.xy.empty())
        return 0;
    float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (std::size_t k = 0; k + 1 < lines.xy.size(); k += 2) {
        const float x = lines.xy[k], y = lines.xy[k + 1];
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (!(minX <= maxX))
        return 0;
    // The tighter side sets one scale for both axes and the other is centred: a 200 x 50 box in
    // 101 x 101 pixels gives extent 2, scale 0.5 and offY 0.5 * (100 - 25) = 37.5.
    const float extent =
        std::max((maxX - minX) / float(width - 1), (maxY - minY) / float(height - 1));
    const float scale = extent > 0.f ? 1.f / extent : 1.f;
    const float offX = 0.5f * (float(width - 1) - (maxX - minX) * scale);
    const float offY = 0.5f * (float(height - 1) - (maxY - minY) * scale);
    // Atomic because lines from different blocks may mark the same pixel; they only ever store 1,
    // so the order does not matter.
    std::vector<std::atomic<unsigned char>> covered(std::size_t(width) * std::size_t(height));
    WorkerPool &pool = WorkerPool::shared();
    parallelFor(pool, lines.size(), edgesPerBlock,
                [&](std::size_t, std::size_t first, std::size_t end) {
                    auto mark = [&](float x, float y) {
                        const long px = std::lround(x), py = std::lround(y);
                        if (px >= 0 && py >= 0 && px < width && py < height)
                            covered[std::size_t(py) * std::size_t(width) + std::size_t(px)].store(
                                1, std::memory_order_relaxed);
                    };
                    for (std::size_t i = first; i < end; ++i)
                        for (std::size_t k = 0; k + 1 < lines.points(i); ++k) {
                            const float x0 = (lines.x(i, k) - minX) * scale + offX,
                                        y0 = (lines.y(i, k) - minY) * scale + offY;
                            const float x1 = (lines.x(i, k + 1) - minX) * scale + offX,
                                        y1 = (lines.y(i, k + 1) - minY) * scale + offY;
                            if (!std::isfinite(x0 + y0 + x1 + y1))
                                continue;
                            // One step per pixel of the longer axis leaves no gaps: (0, 0) to (5,
                            // 2) takes 5 steps and 6 marks. A piece of length 0 takes no steps and
                            // marks one pixel.
                            const int steps =
                                int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
                            for (int s = 0; s <= steps; ++s) {
                                const float t = steps > 0 ? float(s) / float(steps) : 0.f;
                                mark(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
                            }
                        }
                });
    std::size_t ink = 0;
    for (const auto &c : covered)
        ink += c.load(std::memory_order_relaxed);
    return ink;
}

} // namespace cvn::bundling
