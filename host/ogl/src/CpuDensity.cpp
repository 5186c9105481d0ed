// The rules below were found by drawing single lines and quads through GL (llvmpipe) into a
// float target and reading them back; tests/ogl/CpuDensityTest.cpp keeps the cases.
#include <corvena/Camera.h>
#include <corvena/CpuDensity.h>
#include <corvena/WorkerPool.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cvn {

namespace {

using i64 = std::int64_t;

// Vertices are snapped to 1/256 of a pixel before rasterising.
constexpr int subpixelBits = 8;
constexpr i64 one = i64(1) << subpixelBits, halfPixel = one / 2;
// Rows of the field a worker counts at once: each band is one task.
constexpr int bandRows = 16;
// Elements set up per task, and per pass over the bands (bounding the memory of a count).
constexpr std::size_t elementsPerBlock = 4096, blocksPerPass = 256;
// Quads reaching further than this from the view are cut to it first, keeping the fixed-point
// arithmetic within 64 bits; nearer ones are rasterised as they are, as GL does.
constexpr float guard = float(1 << 20);

i64 floorDiv(i64 a, i64 b) {
    const i64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

i64 ceilDiv(i64 a, i64 b) {
    return -floorDiv(-a, b);
}

i64 snap(float v) {
    return i64(std::nearbyint(double(v) * double(one)));
}

struct Point {
    float x, y;
};

// A convex polygon (a triangle, or a line's parallelogram) in fixed point, with the rows of
// the field it may cover and what it adds.
struct Prim {
    std::int32_t x[4], y[4];
    std::int32_t rowLo, rowHi; // [rowLo, rowHi)
    float weight;
    std::uint8_t n;
};

// The pixels of p in rows [lo, hi) whose centres are inside, a pixel centre on an edge
// counting for the polygon on its left or bottom (GL's top-left rule in a target whose rows
// go up); span(row, x0, x1) for each run [x0, x1) within [0, width).
template <class Span> void rasterise(const Prim &p, int lo, int hi, int width, Span &&span) {
    lo = std::max(lo, int(p.rowLo));
    hi = std::min(hi, int(p.rowHi));
    struct Edge {
        i64 x, y, dx, dy, bias;
    } edges[4];
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        const i64 dx = i64(p.x[j]) - p.x[i], dy = i64(p.y[j]) - p.y[i];
        edges[i] = {p.x[i], p.y[i], dx, dy, (dy < 0 || (dy == 0 && dx > 0)) ? 1 : 0};
    }
    for (int r = lo; r < hi; ++r) {
        const i64 y = i64(r) * one + halfPixel;
        i64 a = 0, b = width - 1;
        for (int i = 0; i < p.n && a <= b; ++i) {
            const Edge &e = edges[i];
            // Inside when dy * (X - x) < dx * (Y - y) + bias, X the centre's x.
            const i64 k = e.dx * (y - e.y) + e.bias;
            if (e.dy == 0) {
                if (k <= 0)
                    b = -1;
            } else if (e.dy > 0) {
                b = std::min(b, floorDiv(e.x + floorDiv(k - 1, e.dy) - halfPixel, one));
            } else {
                a = std::max(a, ceilDiv(e.x + floorDiv(-k, -e.dy) + 1 - halfPixel, one));
            }
        }
        if (a <= b)
            span(r, int(a), int(b) + 1);
    }
}

// A polygon in window coordinates into p: snapped, counter-clockwise, with its rows; false
// when it covers nothing (no area, or no row of the field).
bool makePrim(const Point *v, int n, float weight, int height, Prim &p) {
    p.n = std::uint8_t(n);
    p.weight = weight;
    i64 area = 0;
    for (int i = 0; i < n; ++i) {
        p.x[i] = std::int32_t(snap(v[i].x));
        p.y[i] = std::int32_t(snap(v[i].y));
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        area += i64(p.x[i]) * p.y[j] - i64(p.x[j]) * p.y[i];
    }
    if (area == 0)
        return false;
    if (area < 0) {
        std::reverse(p.x, p.x + n);
        std::reverse(p.y, p.y + n);
    }
    const auto [ylo, yhi] = std::minmax_element(p.y, p.y + n);
    p.rowLo = std::int32_t(std::max<i64>(0, ceilDiv(*ylo - halfPixel, one)));
    p.rowHi = std::int32_t(std::min<i64>(height, floorDiv(*yhi - halfPixel, one) + 1));
    return p.rowLo < p.rowHi;
}

// Clips a line in clip coordinates (w = 1) to the view's sides, as GL clips lines before
// the diamond rule sees their ends; false when nothing is left.
bool clipLine(Point &a, Point &b) {
    for (int plane = 0; plane < 4; ++plane) {
        const auto distance = [plane](const Point &p) {
            const float c = plane < 2 ? p.x : p.y;
            return plane % 2 == 0 ? 1.f - c : 1.f + c;
        };
        const float da = distance(a), db = distance(b);
        if (da < 0.f && db < 0.f)
            return false;
        if (da < 0.f) {
            const float t = da / (da - db);
            a = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        } else if (db < 0.f) {
            const float t = db / (db - da);
            b = {b.x + t * (a.x - b.x), b.y + t * (a.y - b.y)};
        }
    }
    return true;
}

// The parallelogram GL rasterises for a non-smooth line between window points a and b of a
// width (rounded to whole pixels, at least one): the line's pixels along its major axis by
// the diamond-exit rule as llvmpipe applies it, its minor extent width / 2 on either side.
bool lineParallelogram(Point a, Point b, float width, Point out[4]) {
    float dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0.f && dy == 0.f)
        return false;
    // x-major when |dx| >= |dy| (45 degrees too); y-major lines are the same with the axes
    // swapped, but for a few ties below.
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    if (!xMajor) {
        std::swap(a.x, a.y);
        std::swap(b.x, b.y);
        std::swap(dx, dy);
    }
    const float p0 = std::floor(a.x), p1 = std::floor(b.x);
    const float du0 = a.x - p0 - 0.5f, du1 = b.x - p1 - 0.5f;
    float dv0 = a.y - std::floor(a.y) - 0.5f, dv1 = b.y - std::floor(b.y) - 0.5f;
    // An end on a pixel boundary across the line belongs to the pixel the line moves into.
    if (dv0 == -0.5f && dy < 0.f)
        dv0 = 0.5f;
    if (dv1 == -0.5f && dy < 0.f)
        dv1 = 0.5f;
    const bool in0 = std::fabs(du0) + std::fabs(dv0) < 0.5f;
    const bool in1 = std::fabs(du1) + std::fabs(dv1) < 0.5f;
    const bool forward = dx > 0.f;
    // Whether the first and last pixels along the major axis are drawn: the start's if it is
    // inside its diamond or before the pixel's centre, the end's if it is past the centre
    // and outside the diamond.
    const bool bottomCorner = du0 == 0.f && dv0 == -0.5f && dy > 0.f;
    bool drawStart = forward ? (du0 <= 0.f || in0) : (du0 > 0.f || in0 || bottomCorner);
    bool drawEnd = forward ? (du1 > 0.f && !in1) : (du1 < 0.f && !in1);
    if (!xMajor && !forward && du0 == 0.f)
        drawStart = !in0;
    if (!xMajor && !forward && du1 == 0.f)
        drawEnd = !in1;
    // A 45-degree line ending on the left corner of a diamond, coming up along its edge.
    if (!forward && du1 == -0.5f && dv1 == 0.f && std::fabs(dx) == std::fabs(dy) && dy > 0.f)
        drawEnd = false;
    // Whether the parallelogram as it stands covers them; where it does not agree, its end
    // moves to the pixel's boundary (along the line).
    bool coversStart = forward ? du0 < 0.f : du0 > 0.f;
    const bool coversEnd = forward ? du1 > 0.f : du1 <= 0.f;
    if (!xMajor && forward && du0 == 0.f && dv0 == 0.5f)
        coversStart = true;
    float us = a.x, ue = b.x;
    if (drawStart != coversStart)
        us = drawStart == forward ? p0 : p0 + 1.f;
    if (drawEnd != coversEnd)
        ue = drawEnd == forward ? p1 + 1.f : p1;
    // Moved past each other: a line within one pixel that draws nothing.
    if ((ue - us) * dx <= 0.f)
        return false;
    const float slope = dy / dx;
    const float vs = a.y + (us - a.x) * slope, ve = a.y + (ue - a.x) * slope;
    const float half = std::max(1.f, std::floor(width + 0.5f)) / 2.f;
    const Point corners[4] = {{us, vs - half}, {ue, ve - half}, {ue, ve + half}, {us, vs + half}};
    for (int i = 0; i < 4; ++i)
        out[i] = xMajor ? corners[i] : Point{corners[i].y, corners[i].x};
    return true;
}

// Sutherland-Hodgman against one side of the guard box; returns the new vertex count.
int clipAgainst(const Point *in, int n, Point *out, int axis, float bound, bool below) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Point &p = in[i], &q = in[(i + 1) % n];
        const float pc = axis == 0 ? p.x : p.y, qc = axis == 0 ? q.x : q.y;
        const bool pIn = below ? pc <= bound : pc >= bound;
        const bool qIn = below ? qc <= bound : qc >= bound;
        if (pIn)
            out[m++] = p;
        if (pIn != qIn) {
            const float t = (bound - pc) / (qc - pc);
            out[m++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
    }
    return m;
}

class Setup {
public:
    explicit Setup(const DensityTarget &target)
        : t_(target.transform), lineWidth_(target.lineWidth) {}

    Point clip(const float *v) const {
        return {v[0] * t_.scale[0] + t_.offset[0], v[1] * t_.scale[1] + t_.offset[1]};
    }
    Point window(const Point &c) const {
        return {c.x * t_.half[0] + t_.centre[0], c.y * t_.half[1] + t_.centre[1]};
    }

    template <class Add> void line(const float *a, const float *b, float weight, Add &&add) const {
        Point ca = clip(a), cb = clip(b);
        if (!clipLine(ca, cb))
            return;
        Point corners[4];
        Prim p;
        if (lineParallelogram(window(ca), window(cb), lineWidth_, corners) &&
            makePrim(corners, 4, weight, t_.height, p))
            add(p);
    }

    // GL_QUADS as the triangles (0, 1, 2) and (0, 2, 3).
    template <class Add> void quad(const float *v, float weight, Add &&add) const {
        Point w[4];
        bool far = false;
        for (int i = 0; i < 4; ++i) {
            w[i] = window(clip(v + 3 * i));
            far |= !(std::fabs(w[i].x) < guard && std::fabs(w[i].y) < guard);
        }
        for (const auto &tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            Point poly[9] = {w[tri[0]], w[tri[1]], w[tri[2]]}, tmp[9];
            int n = 3;
            if (far) {
                n = clipAgainst(poly, n, tmp, 0, -guard / 2, false);
                n = clipAgainst(tmp, n, poly, 0, guard / 2, true);
                n = clipAgainst(poly, n, tmp, 1, -guard / 2, false);
                n = clipAgainst(tmp, n, poly, 1, guard / 2, true);
            }
            // A cut triangle is a fan of triangles again.
            for (int i = 1; i + 1 < n; ++i) {
                const Point t[3] = {poly[0], poly[i], poly[i + 1]};
                Prim p;
                if (makePrim(t, 3, weight, t_.height, p))
                    add(p);
            }
        }
    }

private:
    const WindowTransform &t_;
    float lineWidth_;
};

// What one block of elements gives: its primitives and how many touch each band.
struct Block {
    std::vector<Prim> prims;
    std::vector<std::uint32_t> perBand;
};

} // namespace

WindowTransform WindowTransform::of(const Camera &camera) {
    WindowTransform t;
    const auto vp = camera.getViewport();
    if (vp[2] <= 0 || vp[3] <= 0)
        return t;
    const Camera::Ortho o = camera.ortho(vp);
    // glOrtho's matrix in floats from its arguments made floats.
    const float l = float(o.left), r = float(o.right), b = float(o.bottom), tp = float(o.top),
                n = float(o.nearZ), f = float(o.farZ);
    t.scale = {2.f / (r - l), 2.f / (tp - b), -2.f / (f - n)};
    t.offset = {-(r + l) / (r - l), -(tp + b) / (tp - b), -(f + n) / (f - n)};
    t.half = {float(vp[2]) / 2.f, float(vp[3]) / 2.f};
    t.centre = {float(vp[0]) + t.half[0], float(vp[1]) + t.half[1]};
    // The field is the viewport's pixels: its origin is the viewport's corner.
    t.centre[0] -= float(vp[0]);
    t.centre[1] -= float(vp[1]);
    t.width = vp[2];
    t.height = vp[3];
    return t;
}

void countShapes(const std::vector<ShapeRun> &runs, const DensityTarget &target) {
    const WindowTransform &t = target.transform;
    if (!target.field || t.width <= 0 || t.height <= 0)
        return;
    std::vector<float> &field = *target.field;
    field.resize(std::size_t(t.width) * std::size_t(t.height), 0.f);
    const Setup setup(target);
    const int bands = (t.height + bandRows - 1) / bandRows;
    WorkerPool &pool = WorkerPool::shared();
    std::vector<Block> blocks;
    std::vector<const Prim *> refs;
    std::vector<std::size_t> bandStart(std::size_t(bands) + 1);
    for (const ShapeRun &run : runs) {
        if (!run.xyz || !run.start || run.first >= run.end)
            continue;
        const std::size_t elements = run.end - run.first;
        const std::size_t allBlocks = (elements + elementsPerBlock - 1) / elementsPerBlock;
        for (std::size_t from = 0; from < allBlocks; from += blocksPerPass) {
            const std::size_t passBlocks = std::min(blocksPerPass, allBlocks - from);
            blocks.resize(passBlocks);
            // Set up: each block's primitives in element order.
            pool.run(passBlocks, [&](std::size_t b) {
                Block &block = blocks[b];
                block.prims.clear();
                block.perBand.assign(std::size_t(bands), 0);
                const std::size_t first = run.first + (from + b) * elementsPerBlock;
                const std::size_t end = std::min(run.end, first + elementsPerBlock);
                auto add = [&block](const Prim &p) {
                    block.prims.push_back(p);
                    for (int band = p.rowLo / bandRows; band <= (p.rowHi - 1) / bandRows; ++band)
                        ++block.perBand[std::size_t(band)];
                };
                for (std::size_t e = first; e < end; ++e) {
                    const float w = run.weights ? run.weights[e] : 1.f;
                    if (w == 0.f)
                        continue; // adds nothing
                    const float *v = run.xyz + 3 * std::size_t(run.start[e]);
                    const int count = run.start[e + 1] - run.start[e];
                    if (run.quads)
                        for (int q = 0; q + 4 <= count; q += 4)
                            setup.quad(v + 3 * q, w, add);
                    else
                        for (int l = 0; l + 2 <= count; l += 2)
                            setup.line(v + 3 * l, v + 3 * (l + 1), w, add);
                }
            });
            // Each band's primitives, in element order.
            std::fill(bandStart.begin(), bandStart.end(), 0);
            for (const Block &block : blocks)
                for (int band = 0; band < bands; ++band)
                    bandStart[std::size_t(band) + 1] += block.perBand[std::size_t(band)];
            for (int band = 0; band < bands; ++band)
                bandStart[std::size_t(band) + 1] += bandStart[std::size_t(band)];
            refs.resize(bandStart.back());
            {
                std::vector<std::size_t> at(bandStart.begin(), bandStart.end() - 1);
                for (Block &block : blocks)
                    for (int band = 0; band < bands; ++band) {
                        const std::size_t n = block.perBand[std::size_t(band)];
                        block.perBand[std::size_t(band)] = std::uint32_t(at[std::size_t(band)]);
                        at[std::size_t(band)] += n;
                    }
            }
            pool.run(passBlocks, [&](std::size_t b) {
                Block &block = blocks[b];
                for (const Prim &p : block.prims)
                    for (int band = p.rowLo / bandRows; band <= (p.rowHi - 1) / bandRows; ++band)
                        refs[block.perBand[std::size_t(band)]++] = &p;
            });
            // Count: each band by one thread, so no two add to the same pixel.
            pool.run(std::size_t(bands), [&](std::size_t band) {
                const int lo = int(band) * bandRows, hi = std::min(t.height, lo + bandRows);
                for (std::size_t i = bandStart[band]; i < bandStart[band + 1]; ++i) {
                    const Prim &p = *refs[i];
                    rasterise(p, lo, hi, t.width, [&](int row, int x0, int x1) {
                        float *px = field.data() + std::size_t(row) * std::size_t(t.width);
                        for (int x = x0; x < x1; ++x)
                            px[x] += p.weight;
                    });
                }
            });
        }
    }
}

void uploadDensityField(GLuint texture, int width, int height, const std::vector<float> &field) {
    if (width <= 0 || height <= 0 || field.size() < std::size_t(width) * std::size_t(height))
        return;
    std::vector<float> rgba(std::size_t(width) * std::size_t(height) * 4);
    const std::size_t rows = std::size_t(height);
    WorkerPool::shared().run((rows + bandRows - 1) / bandRows, [&](std::size_t band) {
        const std::size_t lo = band * bandRows, hi = std::min(rows, lo + bandRows);
        for (std::size_t i = lo * std::size_t(width); i < hi * std::size_t(width); ++i) {
            rgba[4 * i] = rgba[4 * i + 1] = field[i];
            rgba[4 * i + 2] = rgba[4 * i + 3] = 0.f;
        }
    });
    GLint bound = 0, unpack = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpack));
    glPopClientAttrib();
}

} // namespace cvn
