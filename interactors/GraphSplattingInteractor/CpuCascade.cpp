#include "CpuCascade.h"

#include "CpuParallel.h"
#include "CpuRows.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace cvn::cpu {

namespace {

std::size_t at(int index) {
    return std::size_t(index);
}

// Values on X in [x0, x0 + w), Y in [y0, y0 + h), its own or a view of an image's.
struct Grid {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<float> own;
    const float *image = nullptr;

    Grid() = default;
    Grid(int firstX, int firstY, int width, int height)
        : x0(firstX), y0(firstY), w(width), h(height),
          own(std::size_t(width) * std::size_t(height)) {}
    static Grid view(const float *image, int width, int height) {
        Grid g;
        g.w = width;
        g.h = height;
        g.image = image;
        return g;
    }
    float *row(int Y) { return own.data() + std::size_t(Y - y0) * std::size_t(w); }
    const float *row(int Y) const {
        return (image ? image : own.data()) + std::size_t(Y - y0) * std::size_t(w);
    }
    int clampX(int X) const { return std::clamp(X, x0, x0 + w - 1); }
    int clampY(int Y) const { return std::clamp(Y, y0, y0 + h - 1); }
};

// Bands of output rows per pass: about two per core.
constexpr int bands = 32;

// Rows [first, end) of a pass that reads rows of an intermediate grid made by another pass:
// each band of rows makes the intermediate rows it reads itself (neighbouring bands make a
// few of them twice), so both run in one parallel call. reads(Y) gives the first and last
// intermediate row output row Y reads, make(lo, hi) the grid of rows lo..hi, use(Y, grid)
// output row Y.
template <class Reads, class Make, class Use>
void banded(int first, int end, Reads &&reads, Make &&make, Use &&use) {
    const int n = std::max(end - first, 0);
    const std::size_t per = std::size_t(std::max(1, (n + bands - 1) / bands));
    parallelBlocks(std::size_t(n), per, [&](std::size_t a, std::size_t b) {
        const int y0 = first + int(a), y1 = first + int(b) - 1;
        const Grid mid = make(reads(y0).first, reads(y1).second);
        for (int Y = y0; Y <= y1; ++Y)
            use(Y, mid);
    });
}

// dst(X, Y) = sum_b f_b (sum_a f_a src(2X - L/2 + 1 + a, 2Y - L/2 + 1 + b)), indices clamped
// to the source's region, over dst's whole region.
void halve(const Grid &src, Grid &dst, const float *f, int L) {
    std::vector<int> from(std::size_t(dst.w) * at(L));
    for (int X = dst.x0; X < dst.x0 + dst.w; ++X)
        for (int a = 0; a < L; ++a)
            from[at(X - dst.x0) * at(L) + at(a)] = src.clampX(2 * X - L / 2 + 1 + a) - src.x0;
    banded(
        dst.y0, dst.y0 + dst.h,
        [&](int Y) {
            return std::pair(src.clampY(2 * Y - L / 2 + 1), src.clampY(2 * Y - L / 2 + L));
        },
        [&](int lo, int hi) {
            Grid across(dst.x0, lo, dst.w, hi - lo + 1);
            for (int Y = lo; Y <= hi; ++Y) {
                const float *in = src.row(Y);
                float *out = across.row(Y);
                for (int i = 0; i < dst.w; ++i) {
                    float s = 0.f;
                    for (int a = 0; a < L; ++a)
                        s += f[a] * in[from[at(i) * at(L) + at(a)]];
                    out[i] = s;
                }
            }
            return across;
        },
        [&](int Y, const Grid &across) {
            float *out = dst.row(Y);
            std::fill(out, out + dst.w, 0.f);
            for (int b = 0; b < L; ++b)
                addScaled(out, across.row(src.clampY(2 * Y - L / 2 + 1 + b)), f[b],
                          std::size_t(dst.w));
        });
}

// The cubic B-spline's taps for pixel p of a level reduced by h, as the shader computes them.
struct UpTaps {
    int first;
    float w[4];
};
UpTaps upTaps(int p, int h) {
    const float u = (float(p) + 0.5f) / float(h) - 0.5f;
    const float x0 = std::floor(u), t = u - x0;
    UpTaps taps{int(x0) - 1, {}};
    taps.w[0] = (1.f - t) * (1.f - t) * (1.f - t) / 6.f;
    taps.w[1] = (3.f * t * t * t - 6.f * t * t + 4.f) / 6.f;
    taps.w[2] = (-3.f * t * t * t + 3.f * t * t + 3.f * t + 1.f) / 6.f;
    taps.w[3] = t * t * t / 6.f;
    return taps;
}

} // namespace

Extremes cascadeBlur(const BlurPlan &plan, const float *density, float *field, int w, int h) {
    using cascade::levelMargin;
    using cascade::levelTexels;
    const int k = plan.halvings, K = plan.kernelRadius(), reduction = 1 << k;
    Grid level = Grid::view(density, w, h);
    for (int l = 1; l <= k; ++l) {
        const bool six = cascade::sixTaps(l, k);
        float f[6];
        for (int a = 0; a < (six ? 6 : 4); ++a)
            f[a] = float(six ? cascade::binomial6[at(a)] : cascade::binomial4[at(a)]);
        const int m = l == k ? K + levelMargin : levelMargin;
        const int nx = levelTexels(w, l), ny = levelTexels(h, l);
        Grid next(-m, -m, nx + 2 * m, ny + 2 * m);
        halve(level, next, f, six ? 6 : 4);
        level = std::move(next);
    }
    // The reduced Gaussian on the texels within levelMargin of the data, which read inside
    // the level's region: along x for the rows along y reads, then along y.
    const int nx = levelTexels(w, k), ny = levelTexels(h, k);
    const float *weights = plan.weights.data();
    Grid reduced(-levelMargin, -levelMargin, nx + 2 * levelMargin, ny + 2 * levelMargin);
    banded(
        reduced.y0, reduced.y0 + reduced.h, [&](int Y) { return std::pair(Y - K, Y + K); },
        [&](int lo, int hi) {
            Grid across(reduced.x0, lo, reduced.w, hi - lo + 1);
            for (int Y = lo; Y <= hi; ++Y) {
                const float *in = std::as_const(level).row(Y) + (across.x0 - level.x0);
                float *out = across.row(Y);
                std::fill(out, out + across.w, 0.f);
                for (int j = -K; j <= K; ++j)
                    addScaled(out, in + j, weights[j + K], std::size_t(across.w));
            }
            return across;
        },
        [&](int Y, const Grid &across) {
            float *out = reduced.row(Y);
            std::fill(out, out + reduced.w, 0.f);
            for (int j = -K; j <= K; ++j)
                addScaled(out, across.row(Y + j), weights[j + K], std::size_t(reduced.w));
        });
    // Back up: along x for the rows the B-spline along y reads, then along y.
    std::vector<UpTaps> xs(at(w));
    for (int x = 0; x < w; ++x)
        xs[at(x)] = upTaps(x, reduction);
    std::vector<Extremes> found(at(h), Extremes::none());
    banded(
        0, h,
        [&](int y) {
            const int first = upTaps(y, reduction).first;
            return std::pair(reduced.clampY(first), reduced.clampY(first + 3));
        },
        [&](int lo, int hi) {
            Grid wide(0, lo, w, hi - lo + 1);
            for (int Y = lo; Y <= hi; ++Y) {
                const float *in = reduced.row(Y);
                float *out = wide.row(Y);
                for (int x = 0; x < w; ++x) {
                    const UpTaps &u = xs[at(x)];
                    float s = 0.f;
                    for (int a = 0; a < 4; ++a)
                        s += u.w[a] * in[reduced.clampX(u.first + a) - reduced.x0];
                    out[x] = s;
                }
            }
            return wide;
        },
        [&](int y, const Grid &wide) {
            const UpTaps u = upTaps(y, reduction);
            float *out = field + std::size_t(y) * std::size_t(w);
            std::fill(out, out + w, 0.f);
            for (int a = 0; a < 4; ++a)
                addScaled(out, wide.row(reduced.clampY(u.first + a)), u.w[a], std::size_t(w));
            Extremes e = Extremes::none();
            for (int x = 0; x < w; ++x)
                e.include(out[x]);
            found[at(y)] = e;
        });
    return Extremes::of(found);
}

} // namespace cvn::cpu
