// Shapes of nodes, borders and edges in world coordinates, shared by the immediate-mode
// drawers and the vertex arrays so that both draw the same picture.
#ifndef CORVENA_ELEMENTGEOMETRY_H
#define CORVENA_ELEMENTGEOMETRY_H

#include <corvena/Camera.h>
#include <corvena/GlGraphInputData.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace cvn::geometry {

inline float minSide(const Size &s) {
    return std::min(s.getW(), s.getH());
}

inline float sane(float w) {
    return std::isfinite(w) && w > 0.f ? w : 0.f;
}

/// Widths at source and target under the parameters' interpolation and cap rules, from the
/// smaller sides of the ends' sizes (read only where the rules need them).
inline void edgeWidths(const GlGraphRenderingParameters &p, const SizeProperty &size, edge e,
                       float sourceSide, float targetSide, float &ws, float &wt) {
    if (p.isEdgeSizeInterpolate()) {
        ws = sourceSide / 8.f;
        wt = targetSide / 8.f;
    } else {
        const Size &es = size.getEdgeValue(e);
        ws = es.getW();
        wt = es.getH();
    }
    if (p.getEdgesMaxSizeToNodesSize()) {
        ws = std::min(ws, sourceSide);
        wt = std::min(wt, targetSide);
    }
    ws = sane(ws);
    wt = sane(wt);
}

/// The same, reading the ends' sizes.
inline void edgeWidths(const GlGraphInputData &d, edge e, node src, node tgt, float &ws,
                       float &wt) {
    const SizeProperty &size = *d.getElementSize();
    const GlGraphRenderingParameters &p = d.renderingParameters();
    const bool sides = p.isEdgeSizeInterpolate() || p.getEdgesMaxSizeToNodesSize();
    edgeWidths(p, size, e, sides ? minSide(size.getNodeValue(src)) : 0.f,
               sides ? minSide(size.getNodeValue(tgt)) : 0.f, ws, wt);
}

/// The points of an edge: source centre, bends, target centre.
class Polyline {
public:
    Polyline(const Coord &a, const std::vector<Coord> &bends, const Coord &b)
        : a_(a), b_(b), bends_(bends), n_(bends.size() + 2) {}
    std::size_t size() const { return n_; }
    const Coord &operator[](std::size_t i) const {
        return i == 0 ? a_ : i + 1 == n_ ? b_ : bends_[i - 1];
    }
    bool isFinite() const {
        if (!a_.isFinite() || !b_.isFinite())
            return false;
        for (const Coord &c : bends_)
            if (!c.isFinite())
                return false;
        return true;
    }

private:
    const Coord &a_, &b_;
    const std::vector<Coord> &bends_;
    std::size_t n_;
};

inline float planarLength(const Coord &a, const Coord &b) {
    return std::hypot(b[0] - a[0], b[1] - a[1]);
}

/// Calls line(p, q) for every segment of non-zero length.
template <class Line> void polylineSegments(const Polyline &pl, Line &&line) {
    std::size_t prev = 0;
    for (std::size_t i = 1; i < pl.size(); ++i) {
        if (planarLength(pl[prev], pl[i]) <= 0.f)
            continue;
        line(pl[prev], pl[i]);
        prev = i;
    }
}

/// Calls quad(v0, v1, v2, v3) (counter-clockwise) for each segment of the ribbon of
/// width ws at the start and wt at the end, linear in arc length, mitred at bends (miter
/// limited to 4 half widths). Zero-length polylines give nothing.
template <class Quad> void ribbon(const Polyline &pl, float ws, float wt, Quad &&quad) {
    const std::size_t n = pl.size();
    if (n == 2) { // the common case, without the bookkeeping below
        const Coord &a = pl[0], &b = pl[1];
        const float len = planarLength(a, b);
        if (len <= 0.f)
            return;
        const float nx = -(b[1] - a[1]) / len, ny = (b[0] - a[0]) / len;
        const float ha = ws / 2.f, hb = wt / 2.f;
        quad(Coord(a[0] - nx * ha, a[1] - ny * ha, a[2]),
             Coord(b[0] - nx * hb, b[1] - ny * hb, b[2]),
             Coord(b[0] + nx * hb, b[1] + ny * hb, b[2]),
             Coord(a[0] + nx * ha, a[1] + ny * ha, a[2]));
        return;
    }
    float total = 0.f;
    for (std::size_t i = 1; i < n; ++i)
        total += planarLength(pl[i - 1], pl[i]);
    if (!(total > 0.f))
        return;
    auto nextDistinct = [&](std::size_t i) {
        for (std::size_t j = i + 1; j < n; ++j)
            if (planarLength(pl[i], pl[j]) > 0.f)
                return j;
        return n;
    };
    auto unitNormal = [&](std::size_t i, std::size_t j, float &nx, float &ny) {
        const float len = planarLength(pl[i], pl[j]);
        nx = -(pl[j][1] - pl[i][1]) / len;
        ny = (pl[j][0] - pl[i][0]) / len;
    };
    std::size_t prev = 0, cur = nextDistinct(0);
    float nx, ny;
    unitNormal(prev, cur, nx, ny);
    Coord left(pl[0][0] + nx * ws / 2.f, pl[0][1] + ny * ws / 2.f, pl[0][2]);
    Coord right(pl[0][0] - nx * ws / 2.f, pl[0][1] - ny * ws / 2.f, pl[0][2]);
    float along = 0.f;
    while (cur < n) {
        along += planarLength(pl[prev], pl[cur]);
        const float half = (ws + (wt - ws) * std::min(along / total, 1.f)) / 2.f;
        const std::size_t next = nextDistinct(cur);
        float ox = nx * half, oy = ny * half, mx = nx, my = ny;
        if (next < n) {
            unitNormal(cur, next, mx, my);
            float sx = nx + mx, sy = ny + my;
            const float sl = std::hypot(sx, sy);
            if (sl > 1e-6f) {
                sx /= sl;
                sy /= sl;
                const float cosHalf = std::max(sx * nx + sy * ny, 0.25f);
                ox = sx * half / cosHalf;
                oy = sy * half / cosHalf;
            }
        }
        const Coord &p = pl[cur];
        const Coord left1(p[0] + ox, p[1] + oy, p[2]), right1(p[0] - ox, p[1] - oy, p[2]);
        quad(right, right1, left1, left);
        left = left1;
        right = right1;
        nx = mx;
        ny = my;
        prev = cur;
        cur = next;
    }
}

/// Calls quad for the square of size s centred on p.
template <class Quad> void square(const Coord &p, const Size &s, Quad &&quad) {
    const float hx = sane(s.getW()) / 2.f, hy = sane(s.getH()) / 2.f;
    quad(Coord(p[0] - hx, p[1] - hy, p[2]), Coord(p[0] + hx, p[1] - hy, p[2]),
         Coord(p[0] + hx, p[1] + hy, p[2]), Coord(p[0] - hx, p[1] + hy, p[2]));
}

/// The ring of width b just outside the square, as four quads that do not overlap.
template <class Quad> void borderRing(const Coord &p, const Size &s, float b, Quad &&quad) {
    const float hx = sane(s.getW()) / 2.f, hy = sane(s.getH()) / 2.f;
    const float x0 = p[0] - hx, x1 = p[0] + hx, y0 = p[1] - hy, y1 = p[1] + hy;
    const float z = p[2];
    auto box = [&](float l, float bo, float r, float t) {
        quad(Coord(l, bo, z), Coord(r, bo, z), Coord(r, t, z), Coord(l, t, z));
    };
    box(x0 - b, y0 - b, x1 + b, y0);
    box(x0 - b, y1, x1 + b, y1 + b);
    box(x0 - b, y0, x0, y1);
    box(x1, y0, x1 + b, y1);
}

/// The outline of the square as four segments.
template <class Line> void outline(const Coord &p, const Size &s, Line &&line) {
    square(p, s, [&](const Coord &a, const Coord &b, const Coord &c, const Coord &d) {
        line(a, b);
        line(b, c);
        line(c, d);
        line(d, a);
    });
}

inline float borderWidth(const GlGraphInputData &d, node n) {
    if (!d.renderingParameters().isViewNodeBorders())
        return 0.f;
    return sane(static_cast<float>(d.getElementBorderWidth()->getNodeValue(n)));
}

/// World width of a line as the scene draws it (lookScale pixels); 0 without a camera.
/// Elements thinner than this are drawn as lines.
inline float lineWorldWidth(const Camera *camera) {
    if (!camera)
        return 0.f;
    const GlScene *scene = camera->getScene();
    return camera->worldPerPixel() * (scene ? scene->getLookScale() : 1.f);
}

} // namespace cvn::geometry

#endif
