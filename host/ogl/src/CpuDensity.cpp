// The rules below were found by drawing single lines and quads through GL (llvmpipe) into a
// float target and reading them back; tests/ogl/CpuDensityTest.cpp keeps the cases.
#include <corvena/Camera.h>
#include <corvena/CpuDensity.h>
#include <corvena/WorkerPool.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

namespace cvn {

namespace {

using i64 = std::int64_t;

// Vertices are snapped to 1/256 of a pixel before rasterising.
constexpr int subpixelBits = 8;
constexpr i64 one = i64(1) << subpixelBits, halfPixel = one / 2;
// Rows of the field binned together and counted by one task: few enough that the busiest
// bands of a clustered picture still spread over the threads, enough that most short lines of
// a large graph lie in one band (at 8 rows a tenth met two, each walked in both).
constexpr int bandRows = 16;
// Elements set up per task, and per pass over the bands (bounding the memory of a count).
constexpr std::size_t elementsPerBlock = 4096, blocksPerPass = 256;
// Quads and lines reaching further than this from the view are cut to it first, keeping the
// fixed-point arithmetic within 64 bits; nearer ones are rasterised as they are, as GL does.
constexpr float guard = float(1 << 20);
// Lines walked directly (see walk) keep their corners within this many pixels and the field's
// sides within as many, so that a walk's products stay below 2^52.
constexpr float walkLimit = float(1 << 16);
constexpr int walkSide = 1 << 16;

i64 floorDiv(i64 a, i64 b) {
    const i64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// floor(a / 256) and ceil(a / 256) as shifts (arithmetic on signed values, as every compiler
// this builds with does them).
i64 floorPixel(i64 a) {
    return a >> subpixelBits;
}

i64 ceilPixel(i64 a) {
    return -floorPixel(-a);
}

// floor(n / d) for d > 0 and |n|, d below 2^52, through a double division: the quotient of
// two such integers rounds to neither neighbouring integer, so truncating it and stepping
// down when it overshoots is exact, at a fraction of a 64-bit integer division's time.
i64 floorDivSmall(i64 n, i64 d) {
    const i64 t = i64(double(n) / double(d));
    return t * d > n ? t - 1 : t;
}

// std::floor, inline (without SSE4.1 the library's is a long sequence), but for -0, which
// window coordinates never are: floats of magnitude 2^23 and up, infinities and NaN are
// their own floor.
float floorOf(float v) {
    if (!(v > -8388608.f && v < 8388608.f))
        return v;
    const float t = float(std::int32_t(v));
    return t > v ? t - 1.f : t;
}

// To the nearest 1/256, ties to even, for |v| below 2^40. Adding and taking away 1.5 * 2^52
// rounds a double of magnitude below 2^51 to an integer in the current (nearest) mode, as
// nearbyint does, but inline: nearbyint is a library call that saves and restores the
// floating-point state.
i64 snapNear(float v) {
    const double rounder = 6755399441055744.0;
    return i64((double(v) * double(one) + rounder) - rounder);
}

i64 snap(float v) {
    return std::fabs(v) < 1099511627776.f ? snapNear(v)
                                          : i64(std::nearbyint(double(v) * double(one)));
}

struct Point {
    float x, y;
};

// Rows [lo, hi) whose centres lie in [ylo, yhi] (fixed point).
std::pair<i64, i64> rowSpan(i64 ylo, i64 yhi) {
    return {ceilPixel(ylo - halfPixel), floorPixel(yhi - halfPixel) + 1};
}

// Those of span within [0, height).
std::pair<int, int> rowsWithin(std::pair<i64, i64> span, int height) {
    return {int(std::max<i64>(0, span.first)), int(std::min<i64>(height, span.second))};
}

std::pair<int, int> rowsBetween(i64 ylo, i64 yhi, int height) {
    return rowsWithin(rowSpan(ylo, yhi), height);
}

// A convex polygon in fixed point, counter-clockwise.
struct Polygon {
    std::int32_t x[4], y[4];
};

// A line whose snapped parallelogram is k whole pixels across at every step along its major
// axis u: from u0 (fixed point) over du > 0, its lower edge from v0 over dv across it.
struct Walk {
    std::int32_t u0, v0, du, dv;
};

enum class Kind : std::uint8_t { Polygon, WalkX, WalkY };

// What the bands keep of a primitive: 24 bytes, copied into each band it meets so that a
// band's count reads its pieces in one sweep; a polygon's vertices are kept once, apart.
struct Piece {
    union {
        Walk walk;
        std::uint32_t polygon; // its index among its block's polygons
    };
    float weight;
    Kind kind;
    std::uint8_t size; // a walk's pixels across, a polygon's vertices
    // An x-major walk whose rows all lie in one band of the field: walked there without
    // finding the steps that meet the band (two divisions, for most lines of a large graph).
    bool inOneBand;
};

// Steps q = floor(num / den) as num grows by step, with the remainder r instead of a
// division.
struct Stepper {
    i64 q, r, dq, dr, den;
    // Without a branch: whether the remainder carries is as good as random.
    i64 next() {
        r += dr;
        const i64 carry = r >= den ? 1 : 0;
        r -= carry ? den : 0;
        q += dq + carry;
        return carry;
    }
};

Stepper stepper(i64 num, i64 step, i64 den) {
    const i64 q = floorDiv(num, den), dq = floorDiv(step, den);
    return {q, num - q * den, dq, step - dq * den, den};
}

// The same for a walk, whose quotients are small (see floorDivSmall) and whose minor
// coordinate moves by at most a pixel a step, nearly always.
Stepper smallStepper(i64 num, i64 step, i64 den) {
    const i64 q = floorDivSmall(num, den);
    const i64 dq = step >= 0 ? (step < den ? 0 : floorDivSmall(step, den))
                             : (step >= -den ? -1 : floorDivSmall(step, den));
    return {q, num - q * den, dq, step - dq * den, den};
}

// The pixels of p in rows [lo, hi) whose centres are inside, a pixel centre on an edge
// counting for the polygon on its left or bottom (GL's top-left rule in a target whose rows
// go up); span(row, x0, x1) for each run [x0, x1) within [0, width). A centre (X, Y) is inside
// an edge from (x, y) by (dx, dy) when dy * (X - x) < dx * (Y - y) + bias: along a row that
// bounds X by a floor of a quotient whose numerator grows by a constant per row.
template <class Span>
void rasterise(const Polygon &p, int n, int lo, int hi, int width, Span &&span) {
    i64 ylo = p.y[0], yhi = p.y[0];
    for (int i = 1; i < n; ++i) {
        ylo = std::min<i64>(ylo, p.y[i]);
        yhi = std::max<i64>(yhi, p.y[i]);
    }
    const auto rows = rowsBetween(ylo, yhi, hi);
    lo = std::max(lo, rows.first);
    hi = rows.second;
    // Level edges bound the rows.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if (p.y[j] != p.y[i])
            continue;
        if (p.x[j] == p.x[i])
            return; // a repeated vertex: no centre is strictly inside its edge
        const int edgeRow = int(ceilPixel(i64(p.y[i]) - halfPixel));
        if (p.x[j] > p.x[i])
            lo = std::max(lo, edgeRow); // bottom, counts
        else
            hi = std::min(hi, edgeRow); // top, does not
    }
    if (lo >= hi)
        return;
    // Sloped edges: rising ones bound the run on the right, falling ones on the left.
    Stepper bounds[4] = {};
    bool right[4];
    int m = 0;
    const i64 y0 = i64(lo) * one + halfPixel;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const i64 dx = i64(p.x[j]) - p.x[i], dy = i64(p.y[j]) - p.y[i];
        if (dy == 0)
            continue;
        const i64 k = dx * (y0 - p.y[i]) + (dy < 0 ? 1 : 0);
        right[m] = dy > 0;
        bounds[m++] = dy > 0 ? stepper(dy * (p.x[i] - halfPixel) + k - 1, one * dx, one * dy)
                             : stepper((p.x[i] + halfPixel) * -dy - k, -one * dx, -one * dy);
    }
    for (int r = lo; r < hi; ++r) {
        i64 a = 0, b = width - 1;
        for (int i = 0; i < m; ++i) {
            if (right[i])
                b = std::min(b, bounds[i].q);
            else
                a = std::max(a, bounds[i].q);
            bounds[i].next();
        }
        if (a <= b)
            span(r, int(a), int(b) + 1);
    }
}

// Adds a walked line's weight to its pixels in rows [lo, hi) of field. Step i along the major
// axis (the pixel centres in [u0, u0 + du)) covers k pixels across from f(i) + 1, where
// f(i) = floor((a + s * i) / den): the parallelogram's edges, with the tie on its lower edge
// counting unless the line is x-major and rising (that edge is then on its right). Walks keep
// within walkLimit, so every quotient here has a numerator below 2^52.
void walk(const Piece &piece, int lo, int hi, int width, float *field) {
    const Walk &w = piece.walk;
    const bool xMajor = piece.kind == Kind::WalkX;
    const i64 du = w.du, dv = w.dv, den = one * du, s = one * dv, k = piece.size;
    const i64 a = du * w.v0 + dv * (halfPixel - w.u0) - halfPixel * du - (xMajor && dv > 0 ? 0 : 1);
    i64 i0 = ceilPixel(w.u0 - halfPixel), i1 = ceilPixel(w.u0 + du - halfPixel);
    if (xMajor) {
        i0 = std::max<i64>(i0, 0);
        i1 = std::min<i64>(i1, width);
        // The steps whose rows [f + 1, f + k] meet [lo, hi): f in [lo - k, hi - 2].
        if (piece.inOneBand) {
            // all of them
        } else if (s > 0) {
            i0 = std::max(i0, -floorDivSmall(a - (lo - k) * den, s));
            i1 = std::min(i1, -floorDivSmall(a - (hi - 1) * den, s));
        } else if (s < 0) {
            i0 = std::max(i0, floorDivSmall(a - (hi - 1) * den, -s) + 1);
            i1 = std::min(i1, floorDivSmall(a - (lo - k) * den, -s) + 1);
        } else if (const i64 f = floorDivSmall(a, den); f < lo - k || f > hi - 2) {
            return;
        }
    } else {
        i0 = std::max<i64>(i0, lo);
        i1 = std::min<i64>(i1, hi);
    }
    if (i0 >= i1)
        return;
    Stepper f = smallStepper(a + s * i0, s, den);
    const float weight = piece.weight;
    const std::size_t stride = std::size_t(width);
    if (k == 1) {
        // One pixel a step: follow its index, moving across by the quotient's steps.
        const i64 across = xMajor ? width : 1, along = xMajor ? 1 : width;
        i64 at = xMajor ? (f.q + 1) * width + i0 : i0 * width + f.q + 1;
        const i64 step = along + f.dq * across;
        if (xMajor) {
            for (i64 i = i0; i < i1; ++i) {
                field[at] += weight;
                at += step + f.next() * across;
            }
        } else {
            for (i64 i = i0; i < i1; ++i) {
                // Columns can be a pixel outside the field where a snapped corner is.
                if (std::size_t(f.q + 1) < stride)
                    field[at] += weight;
                at += step + f.next() * across;
            }
        }
    } else if (xMajor) {
        for (i64 i = i0; i < i1; ++i, f.next())
            for (i64 r = std::max<i64>(f.q + 1, lo); r < std::min<i64>(f.q + 1 + k, hi); ++r)
                field[std::size_t(r) * stride + std::size_t(i)] += weight;
    } else {
        for (i64 i = i0; i < i1; ++i, f.next()) {
            float *row = field + std::size_t(i) * stride;
            for (i64 c = std::max<i64>(f.q + 1, 0); c < std::min<i64>(f.q + 1 + k, width); ++c)
                row[c] += weight;
        }
    }
}

// A polygon in window coordinates into q and p: snapped, counter-clockwise, with its rows;
// false when it covers nothing (no area, or no row of the field).
bool makePolygon(const Point *v, int n, float weight, int height, Polygon &q, Piece &p,
                 std::pair<int, int> &rows) {
    p.kind = Kind::Polygon;
    p.size = std::uint8_t(n);
    p.inOneBand = false;
    p.weight = weight;
    i64 area = 0;
    for (int i = 0; i < n; ++i) {
        q.x[i] = std::int32_t(snap(v[i].x));
        q.y[i] = std::int32_t(snap(v[i].y));
    }
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        area += i64(q.x[i]) * q.y[j] - i64(q.x[j]) * q.y[i];
    }
    if (area == 0)
        return false;
    if (area < 0) {
        std::reverse(q.x, q.x + n);
        std::reverse(q.y, q.y + n);
    }
    const auto [ylo, yhi] = std::minmax_element(q.y, q.y + n);
    rows = rowsBetween(*ylo, *yhi, height);
    return rows.first < rows.second;
}

// Clips a line in clip coordinates (w = 1) to the view's sides, as GL clips lines before
// the diamond rule sees their ends; false when nothing is left.
bool clipLine(Point &a, Point &b) {
    if (std::fabs(a.x) <= 1.f && std::fabs(a.y) <= 1.f && std::fabs(b.x) <= 1.f &&
        std::fabs(b.y) <= 1.f)
        return true; // inside every side: nothing to cut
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

// The parallelogram GL rasterises for a non-smooth line, along its major axis u and across
// it v: from us to ue, its lower edge from vs - half to ve - half, its upper one 2 * half
// above.
struct LineQuad {
    float us, ue, vs, ve, half;
    bool xMajor;

    // Whether every corner is nearer than limit (and a number).
    bool within(float limit) const {
        const auto near = [limit](float v) { return std::fabs(v) < limit; };
        return near(us) && near(ue) && near(vs - half) && near(vs + half) && near(ve - half) &&
               near(ve + half);
    }

    void corners(Point out[4]) const {
        const Point c[4] = {{us, vs - half}, {ue, ve - half}, {ue, ve + half}, {us, vs + half}};
        for (int i = 0; i < 4; ++i)
            out[i] = xMajor ? c[i] : Point{c[i].y, c[i].x};
    }
};

// Half a line's width as GL rasterises it: rounded to whole pixels, at least one.
float halfWidth(float width) {
    return std::max(1.f, floorOf(width + 0.5f)) / 2.f;
}

// The parallelogram of a line between window points a and b, half (see halfWidth) on either
// side: the line's pixels along its major axis by the diamond-exit rule as llvmpipe applies it.
bool lineParallelogram(Point a, Point b, float half, LineQuad &out) {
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
    const float p0 = floorOf(a.x), p1 = floorOf(b.x);
    const float du0 = a.x - p0 - 0.5f, du1 = b.x - p1 - 0.5f;
    float dv0 = a.y - floorOf(a.y) - 0.5f, dv1 = b.y - floorOf(b.y) - 0.5f;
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
    out.us = us;
    out.ue = ue;
    out.vs = a.y + (us - a.x) * slope;
    out.ve = a.y + (ue - a.x) * slope;
    out.half = half;
    out.xMajor = xMajor;
    return true;
}

// A line's parallelogram, its corners within walkLimit, as a walk when its snapped edges are
// whole pixels apart across it at both ends (all but lines whose ends snap unevenly, near the
// field's origin); false when it is not. A walk covers exactly the pixels the parallelogram
// does.
bool walkOf(const LineQuad &q, float weight, int height, Piece &p, std::pair<int, int> &rows) {
    const int k = int(2.f * q.half);
    const i64 u0 = snapNear(q.us), u1 = snapNear(q.ue), b0 = snapNear(q.vs - q.half),
              t0 = snapNear(q.vs + q.half), b1 = snapNear(q.ve - q.half),
              t1 = snapNear(q.ve + q.half);
    if (k > 0xff || t0 - b0 != k * one || t1 - b1 != k * one)
        return false;
    const auto span = q.xMajor ? rowSpan(std::min(b0, b1), std::max(t0, t1))
                               : rowSpan(std::min(u0, u1), std::max(u0, u1));
    rows = rowsWithin(span, height);
    if (u0 == u1)
        rows = {0, 0}; // no area
    p.walk = u0 < u1 ? Walk{std::int32_t(u0), std::int32_t(b0), std::int32_t(u1 - u0),
                            std::int32_t(b1 - b0)}
                     : Walk{std::int32_t(u1), std::int32_t(b1), std::int32_t(u0 - u1),
                            std::int32_t(b0 - b1)};
    p.weight = weight;
    p.kind = q.xMajor ? Kind::WalkX : Kind::WalkY;
    p.size = std::uint8_t(k);
    p.inOneBand = q.xMajor && span.first >= 0 && span.second <= height &&
                  span.first / bandRows == (span.second - 1) / bandRows;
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

bool beyondGuard(const Point *v, int n) {
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(v[i].x) < guard && std::fabs(v[i].y) < guard))
            return true;
    return false;
}

// Set up elements into pieces: add(piece, polygon, rows) for each, in the order GL rasterises
// them, with the polygon's vertices for a polygon's piece (else null).
class Setup {
public:
    explicit Setup(const DensityTarget &target)
        : t_(target.transform), half_(halfWidth(target.lineWidth)),
          walks_(t_.width <= walkSide && t_.height <= walkSide) {}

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
        LineQuad q;
        if (!lineParallelogram(window(ca), window(cb), half_, q))
            return;
        Piece p;
        std::pair<int, int> rows;
        if (!walks_ || !q.within(walkLimit) || !walkOf(q, weight, t_.height, p, rows)) {
            Point corners[4];
            q.corners(corners);
            polygon(corners, 4, weight, !q.within(guard), add);
        } else if (rows.first < rows.second) {
            add(p, nullptr, rows);
        }
    }

    // GL_QUADS as the triangles (0, 1, 2) and (0, 2, 3).
    template <class Add> void quad(const float *v, float weight, Add &&add) const {
        Point w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = window(clip(v + 3 * i));
        const bool far = beyondGuard(w, 4);
        for (const auto &tri : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            const Point t[3] = {w[tri[0]], w[tri[1]], w[tri[2]]};
            polygon(t, 3, weight, far, add);
        }
    }

private:
    // A polygon as it is, or when far, cut to the guard box as a fan of triangles.
    template <class Add>
    void polygon(const Point *v, int n, float weight, bool far, Add &&add) const {
        Piece p;
        Polygon q;
        std::pair<int, int> rows;
        if (!far) {
            if (makePolygon(v, n, weight, t_.height, q, p, rows))
                add(p, &q, rows);
            return;
        }
        Point poly[12], tmp[12];
        std::copy(v, v + n, poly);
        n = clipAgainst(poly, n, tmp, 0, -guard / 2, false);
        n = clipAgainst(tmp, n, poly, 0, guard / 2, true);
        n = clipAgainst(poly, n, tmp, 1, -guard / 2, false);
        n = clipAgainst(tmp, n, poly, 1, guard / 2, true);
        for (int i = 1; i + 1 < n; ++i) {
            const Point t[3] = {poly[0], poly[i], poly[i + 1]};
            if (makePolygon(t, 3, weight, t_.height, q, p, rows))
                add(p, &q, rows);
        }
    }

    const WindowTransform &t_;
    float half_; // of the lines' width
    bool walks_;
};

// One block of elements' pieces, band by band, each band's in element order.
struct Block {
    std::vector<Piece> pieces;
    std::vector<std::uint32_t> bandStart; // bands + 1
    std::vector<Polygon> polygons;
};

// A piece before binning, with the bands it meets.
struct Staged {
    Piece piece;
    int firstBand, lastBand;
};

// Calls f with the program's T, kept from call to call so that work done every frame at a
// steady size allocates nothing, or with a T of its own while another call holds that.
template <class T, class F> void withScratch(F &&f) {
    static std::mutex busy;
    static T shared;
    std::unique_lock<std::mutex> lock(busy, std::try_to_lock);
    if (lock.owns_lock()) {
        f(shared);
    } else {
        T own;
        f(own);
    }
}

// What a count keeps for the next.
struct Scratch {
    std::vector<Block> blocks;
    std::vector<std::size_t> work;
    std::vector<std::uint32_t> order;
};

void countRun(const ShapeRun &run, const DensityTarget &target, Scratch &s) {
    const WindowTransform &t = target.transform;
    const Setup setup(target);
    const int bands = (t.height + bandRows - 1) / bandRows;
    WorkerPool &pool = WorkerPool::shared();
    const std::size_t elements = run.end - run.first;
    const std::size_t allBlocks = (elements + elementsPerBlock - 1) / elementsPerBlock;
    for (std::size_t from = 0; from < allBlocks; from += blocksPerPass) {
        const std::size_t passBlocks = std::min(blocksPerPass, allBlocks - from);
        if (s.blocks.size() < passBlocks)
            s.blocks.resize(passBlocks);
        // Set up and bin: each block's pieces by band, in element order.
        pool.run(passBlocks, [&](std::size_t b) {
            // The thread's own, reached once: each reach of a thread_local costs a call here.
            static thread_local std::vector<Staged> stagedOfThread;
            static thread_local std::vector<std::uint32_t> atOfThread;
            std::vector<Staged> &staged = stagedOfThread;
            std::vector<std::uint32_t> &at = atOfThread;
            staged.clear();
            Block &block = s.blocks[b];
            block.bandStart.assign(std::size_t(bands) + 1, 0);
            block.polygons.clear();
            auto add = [&](Piece p, const Polygon *polygon, std::pair<int, int> rows) {
                if (polygon) {
                    p.polygon = std::uint32_t(block.polygons.size());
                    block.polygons.push_back(*polygon);
                }
                const int first = rows.first / bandRows, last = (rows.second - 1) / bandRows;
                staged.push_back({p, first, last});
                for (int band = first; band <= last; ++band)
                    ++block.bandStart[std::size_t(band) + 1];
            };
            const std::size_t first = run.first + (from + b) * elementsPerBlock;
            const std::size_t end = std::min(run.end, first + elementsPerBlock);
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
            for (int band = 0; band < bands; ++band)
                block.bandStart[std::size_t(band) + 1] += block.bandStart[std::size_t(band)];
            block.pieces.resize(block.bandStart.back());
            at.assign(block.bandStart.begin(), block.bandStart.end() - 1);
            for (const Staged &st : staged)
                for (int band = st.firstBand; band <= st.lastBand; ++band)
                    block.pieces[at[std::size_t(band)]++] = st.piece;
        });
        // The busiest bands first, so that the last ones taken are short.
        s.work.assign(std::size_t(bands), 0);
        for (std::size_t b = 0; b < passBlocks; ++b)
            for (std::size_t band = 0; band < std::size_t(bands); ++band)
                s.work[band] += s.blocks[b].bandStart[band + 1] - s.blocks[b].bandStart[band];
        s.order.resize(std::size_t(bands));
        for (std::size_t band = 0; band < s.order.size(); ++band)
            s.order[band] = std::uint32_t(band);
        // (std::sort, unlike stable_sort, takes no buffer: ties go by band.)
        std::sort(s.order.begin(), s.order.end(), [&](std::uint32_t x, std::uint32_t y) {
            return s.work[x] != s.work[y] ? s.work[x] > s.work[y] : x < y;
        });
        // Count: each band by one thread, so no two add to the same pixel.
        float *field = target.field->data();
        pool.run(std::size_t(bands), [&](std::size_t task) {
            const std::size_t band = s.order[task];
            const int lo = int(band) * bandRows, hi = std::min(t.height, lo + bandRows);
            for (std::size_t b = 0; b < passBlocks; ++b) {
                const Block &block = s.blocks[b];
                for (std::uint32_t i = block.bandStart[band]; i < block.bandStart[band + 1]; ++i) {
                    const Piece &p = block.pieces[i];
                    if (p.kind != Kind::Polygon) {
                        walk(p, lo, hi, t.width, field);
                        continue;
                    }
                    rasterise(block.polygons[p.polygon], p.size, lo, hi, t.width,
                              [&](int row, int x0, int x1) {
                                  float *px = field + std::size_t(row) * std::size_t(t.width);
                                  for (int x = x0; x < x1; ++x)
                                      px[x] += p.weight;
                              });
                }
            }
        });
    }
}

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
    target.field->resize(std::size_t(t.width) * std::size_t(t.height), 0.f);
    withScratch<Scratch>([&](Scratch &s) {
        for (const ShapeRun &run : runs)
            if (run.xyz && run.start && run.first < run.end)
                countRun(run, target, s);
    });
}

void replaceTexels(GLuint texture, int width, int height, GLenum format, GLenum type,
                   const void *pixels) {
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
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpack));
    glPopClientAttrib();
}

namespace {

bool fieldFits(int width, int height, const std::vector<float> &field) {
    return width > 0 && height > 0 && field.size() >= std::size_t(width) * std::size_t(height);
}

} // namespace

void uploadDensityField(GLuint texture, int width, int height, const std::vector<float> &field) {
    if (!fieldFits(width, height, field))
        return;
    withScratch<std::vector<float>>([&](std::vector<float> &rgba) {
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        rgba.resize(4 * pixels);
        // In pieces of 64 rows: the copy is bound by memory, a few threads' worth.
        const std::size_t piece = 64 * std::size_t(width);
        WorkerPool::shared().run((pixels + piece - 1) / piece, [&](std::size_t p) {
            for (std::size_t i = p * piece; i < std::min(pixels, (p + 1) * piece); ++i) {
                rgba[4 * i] = rgba[4 * i + 1] = field[i];
                rgba[4 * i + 2] = rgba[4 * i + 3] = 0.f;
            }
        });
        replaceTexels(texture, width, height, GL_RGBA, GL_FLOAT, rgba.data());
    });
}

void uploadDensityRed(GLuint texture, int width, int height, const std::vector<float> &field) {
    if (!fieldFits(width, height, field))
        return;
    replaceTexels(texture, width, height, GL_RED, GL_FLOAT, field.data());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_ZERO, GL_ZERO};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

} // namespace cvn
