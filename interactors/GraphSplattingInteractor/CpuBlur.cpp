#include "CpuBlur.h"

#include "CpuCascade.h"
#include "CpuParallel.h"
#include "CpuRows.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

namespace cvn::cpu {

namespace {

// Lines (rows or columns) blurred together: the inner loops run across them.
constexpr int lanes = 32;
static_assert(lanes % 4 == 0, "the transposes go by tiles of 4 x 4");
// Blocks from this size carry moments; smaller ones would cost as much as their taps.
constexpr int smallestBlock = 8;
// The largest cubic block, in sigmas: at most one sigma keeps the field within 0.66 / 255
// of the exact one for any density (0.24 / 255 at 0.75 sigma, with up to twice the blocks).
constexpr double cubicBlockInSigmas = 1.0;
// Across a cubic block the weight falls by at most e^4: the cubic then stays within half of
// the weight at each pixel, so it stays positive.
constexpr double largestCubicDrop = 4.0;
// Beyond this many sigmas the weights are below 1.5e-8 of the centre's (where the GPU's
// plan cuts the kernel beyond radius 128): such values map to the first few texels of the
// colour scale, so a block there only needs its sum to keep the field's outline.
constexpr double tailInSigmas = 6.0;
// The largest block of all.
constexpr int largestBlock = 1024;

std::size_t at(int index) {
    return std::size_t(index);
}

int largestPowerOfTwoUpTo(double v, int cap) {
    int b = 1;
    while (b < cap && 2.0 * b <= v)
        b *= 2;
    return b;
}

int log2Of(int powerOfTwo) {
    int l = 0;
    while ((1 << l) < powerOfTwo)
        ++l;
    return l;
}

// The sum one output takes along an axis of n pixels: pixel taps, blocks' sums times a
// weight, blocks' moments times a cubic's coefficients.
struct AxisTable {
    int n = 0;
    bool clampNegative = false;
    std::vector<int> tapStart{0}, tapIndex;
    std::vector<float> tapWeight;
    std::vector<int> sumStart{0}, sumSlot;
    std::vector<float> sumWeight;
    std::vector<int> blockStart{0}, blockSlot;
    std::vector<std::array<float, 4>> blockCoef;
    // Sums of blocks of 2..2^sumLevel pixels: level l's block j is sum slot sumLevelSlot[l]
    // + j. Moments of blocks of 8..2^topLevel pixels: level l's block j is slot
    // levelSlot[l] + j. 0: none.
    int sumLevel = 0, topLevel = 0;
    std::vector<int> sumLevelSlot, levelSlot;
    int sumSlots = 0, slots = 0;

    void endOutput() {
        tapStart.push_back(int(tapIndex.size()));
        sumStart.push_back(int(sumSlot.size()));
        blockStart.push_back(int(blockSlot.size()));
    }
    void tap(int index, double weight) {
        tapIndex.push_back(index);
        tapWeight.push_back(float(weight));
    }
};

// Cubic blocks of m pixels: valid(d) and the coefficients for the block whose first pixel
// is at offset d from the output.
class BlockChoice {
public:
    BlockChoice(int m, int reach, double sigma, double z) : m_(m), reach_(reach) {
        const int count = 2 * reach + 1;
        valid_.assign(at(count), false);
        coef_.assign(at(count), {0.f, 0.f, 0.f, 0.f});
        // The Chebyshev nodes in u, and the inverse of their Vandermonde matrix.
        double u[4], inverse[4][4];
        for (int k = 0; k < 4; ++k)
            u[k] = double(m - 1) / m * std::cos((2 * k + 1) * std::acos(-1.0) / 8.0);
        invertVandermonde(u, inverse);
        const double twoSigma2 = 2.0 * sigma * sigma;
        for (int d = -reach; d + m - 1 <= reach; ++d) {
            const int e = d + m - 1;
            const double far = std::max(double(d) * d, double(e) * e);
            const double near = d <= 0 && e >= 0 ? 0.0 : std::min(double(d) * d, double(e) * e);
            if ((far - near) / twoSigma2 > largestCubicDrop)
                continue;
            const double centre = d + (m - 1) / 2.0;
            double y[4];
            for (int k = 0; k < 4; ++k) {
                const double x = centre + u[k] * m / 2.0;
                y[k] = std::exp(-x * x / twoSigma2) / z;
            }
            std::array<float, 4> &c = coef_[at(d + reach)];
            for (int j = 0; j < 4; ++j) {
                double a = 0.0;
                for (int k = 0; k < 4; ++k)
                    a += inverse[j][k] * y[k];
                c[at(j)] = float(a);
            }
            valid_[at(d + reach)] = true;
        }
    }

    int size() const { return m_; }
    bool valid(int d) const { return d >= -reach_ && d <= reach_ && valid_[at(d + reach_)]; }
    const std::array<float, 4> &coef(int d) const { return coef_[at(d + reach_)]; }

private:
    static void invertVandermonde(const double u[4], double inverse[4][4]) {
        double a[4][8];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                a[r][c] = c < 4 ? std::pow(u[r], c) : (c - 4 == r ? 1.0 : 0.0);
        for (int c = 0; c < 4; ++c) {
            int pivot = c;
            for (int r = c + 1; r < 4; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                    pivot = r;
            std::swap(a[c], a[pivot]);
            for (int r = 0; r < 4; ++r) {
                if (r == c)
                    continue;
                const double f = a[r][c] / a[c][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        // a is now diag(V) | V^-1 scaled row-wise: rows of V^-1 map the node values to the
        // coefficients.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                inverse[r][k] = a[r][k + 4] / a[r][r];
    }

    int m_, reach_;
    std::vector<bool> valid_;
    std::vector<std::array<float, 4>> coef_;
};

AxisTable exactTable(int n, const std::vector<float> &weights, int radius) {
    AxisTable t;
    t.n = n;
    const int R = (int(weights.size()) - 1) / 2;
    for (int o = 0; o < n; ++o) {
        for (int i = -radius; i <= radius; ++i)
            if (const float w = weights[at(i + R)]; w != 0.f)
                t.tap(std::clamp(o + i, 0, n - 1), w);
        t.endOutput();
    }
    return t;
}

AxisTable windowedTable(int n, int radius, double sigma) {
    AxisTable t;
    t.n = n;
    t.clampNegative = true;
    const int reach = std::min(radius, n - 1);
    const double twoSigma2 = 2.0 * sigma * sigma;
    // The exact weights of offsets -radius..radius, and cumulative[i + radius] their sum
    // from -radius to i.
    std::vector<double> weights(at(2 * radius + 1)), cumulative(weights.size());
    double z = 0.0;
    for (int i = -radius; i <= radius; ++i)
        z += weights[at(i + radius)] = std::exp(-double(i) * i / twoSigma2);
    double running = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i)
        cumulative[i] = running += weights[i] /= z;
    auto weight = [&](int i) { return weights[at(i + radius)]; };

    // Cubic blocks up to cubicLimit, and beyond tailInSigmas blocks of any size by their
    // sums.
    const int cubicLimit =
        std::min(largestPowerOfTwoUpTo(cubicBlockInSigmas * sigma, n), largestBlock);
    const double tail = tailInSigmas * sigma;
    const int sumLimit = radius > tail + 1 ? largestPowerOfTwoUpTo(n, largestBlock) : 1;
    std::vector<BlockChoice> choices;
    if (cubicLimit >= smallestBlock) {
        t.topLevel = log2Of(cubicLimit);
        t.levelSlot.assign(at(t.topLevel + 1), 0);
        for (int l = log2Of(smallestBlock); l <= t.topLevel; ++l) {
            t.levelSlot[at(l)] = t.slots;
            t.slots += n >> l;
        }
        for (int m = cubicLimit; m >= smallestBlock; m /= 2)
            choices.emplace_back(m, reach, sigma, z);
    }
    if (sumLimit >= 2) {
        t.sumLevel = log2Of(sumLimit);
        t.sumLevelSlot.assign(at(t.sumLevel + 1), 0);
        for (int l = 1; l <= t.sumLevel; ++l) {
            t.sumLevelSlot[at(l)] = t.sumSlots;
            t.sumSlots += n >> l;
        }
    }
    auto cumulativeAt = [&](int offset) {
        return offset < -radius ? 0.0 : cumulative[at(std::min(offset, radius) + radius)];
    };
    for (int o = 0; o < n; ++o) {
        const int end = std::min(n - 1, o + radius);
        for (int s = std::max(0, o - radius); s <= end;) {
            // The largest aligned block that fits and may stand for its pixels; a sum where
            // both may, being the cheaper.
            // From the largest block aligned at s (its lowest bit) that fits.
            int m = std::max(sumLimit, cubicLimit);
            if (s > 0)
                m = std::min(m, s & -s);
            while (m > 1 && s + m - 1 > end)
                m /= 2;
            for (; m > 1; m /= 2) {
                const int d = s - o, e = d + m - 1;
                if (m <= sumLimit && (d >= tail || e <= -tail)) {
                    t.sumSlot.push_back(t.sumLevelSlot[at(log2Of(m))] + s / m);
                    t.sumWeight.push_back(float((cumulativeAt(e) - cumulativeAt(d - 1)) / m));
                    break;
                }
                if (m >= smallestBlock && m <= cubicLimit) {
                    const BlockChoice &c = choices[at(log2Of(cubicLimit) - log2Of(m))];
                    if (c.valid(d)) {
                        t.blockSlot.push_back(t.levelSlot[at(log2Of(m))] + s / m);
                        t.blockCoef.push_back(c.coef(d));
                        break;
                    }
                }
            }
            if (m <= 1) {
                t.tap(s, weight(s - o));
                m = 1;
            }
            s += m;
        }
        // Beyond the border the border pixel repeats.
        if (o - radius < 0)
            t.tap(0, cumulative[at(-o - 1 + radius)]);
        if (o + radius > n - 1)
            t.tap(n - 1, 1.0 - cumulative[at(n - 1 - o + radius)]);
        t.endOutput();
    }
    // Only the levels blocks use are worked out.
    int sumTop = 0, momentTop = 0;
    for (std::size_t e = 0; e < t.sumSlot.size(); ++e)
        for (int l = t.sumLevel; l > sumTop; --l)
            if (t.sumSlot[e] >= t.sumLevelSlot[at(l)]) {
                sumTop = l;
                break;
            }
    for (std::size_t e = 0; e < t.blockSlot.size(); ++e)
        for (int l = t.topLevel; l > momentTop; --l)
            if (t.blockSlot[e] >= t.levelSlot[at(l)]) {
                momentTop = l;
                break;
            }
    t.sumLevel = sumTop;
    t.topLevel = momentTop;
    return t;
}

// A panel: pixel t of lane l at pixels[t * stride + l].
struct Panel {
    const float *pixels;
    std::size_t stride;
    const float *at(int t) const { return pixels + std::size_t(t) * stride; }
};

// The sums of every block of the table's sum levels, for the lanes of a panel.
void computeSums(const AxisTable &t, Panel panel, float *sums) {
    for (int lv = 1; lv <= t.sumLevel; ++lv) {
        float *to = sums + std::size_t(t.sumLevelSlot[at(lv)]) * lanes;
        const float *from = sums + std::size_t(lv > 1 ? t.sumLevelSlot[at(lv - 1)] : 0) * lanes;
        for (int j = 0; j < t.n >> lv; ++j) {
            const float *a = lv > 1 ? from + std::size_t(2 * j) * lanes : panel.at(2 * j);
            const float *b = lv > 1 ? a + lanes : panel.at(2 * j + 1);
            float *p = to + std::size_t(j) * lanes;
#pragma GCC unroll 32
            for (int l = 0; l < lanes; ++l)
                p[l] = a[l] + b[l];
        }
    }
}

// The moments of every block of the table's moment levels, for the lanes of a panel.
void computeMoments(const AxisTable &t, Panel panel, float *store) {
    if (t.topLevel == 0)
        return;
    const int first = log2Of(smallestBlock);
    float *level = store + std::size_t(t.levelSlot[at(first)]) * 4 * lanes;
    // u^k at the pixels of a block of 8: u = (i - 3.5) / 4.
    float powers[4][smallestBlock];
    for (int i = 0; i < smallestBlock; ++i) {
        const float u = (float(i) - 3.5f) / 4.f;
        powers[0][i] = 1.f;
        powers[1][i] = u;
        powers[2][i] = u * u;
        powers[3][i] = u * u * u;
    }
    for (int j = 0; j < t.n >> first; ++j)
        for (int k = 0; k < 4; ++k) {
            float acc[lanes] = {};
            for (int i = 0; i < smallestBlock; ++i) {
                const float u = powers[k][i];
                const float *p = panel.at(j * smallestBlock + i);
#pragma GCC unroll 32
                for (int l = 0; l < lanes; ++l)
                    acc[l] += u * p[l];
            }
            std::copy(acc, acc + lanes, level + (std::size_t(j) * 4 + at(k)) * lanes);
        }
    // A parent's u is (u' -+ 1) / 2 of its left and right child's.
    for (int lv = first + 1; lv <= t.topLevel; ++lv) {
        const float *child = store + std::size_t(t.levelSlot[at(lv - 1)]) * 4 * lanes;
        float *parent = store + std::size_t(t.levelSlot[at(lv)]) * 4 * lanes;
        for (int j = 0; j < t.n >> lv; ++j) {
            const float *a = child + std::size_t(2 * j) * 4 * lanes;
            const float *b = a + 4 * lanes;
            float *p = parent + std::size_t(j) * 4 * lanes;
            for (int l = 0; l < lanes; ++l) {
                const float a0 = a[l], a1 = a[lanes + l], a2 = a[2 * lanes + l],
                            a3 = a[3 * lanes + l];
                const float b0 = b[l], b1 = b[lanes + l], b2 = b[2 * lanes + l],
                            b3 = b[3 * lanes + l];
                p[l] = a0 + b0;
                p[lanes + l] = 0.5f * ((a1 - a0) + (b1 + b0));
                p[2 * lanes + l] = 0.25f * ((a2 - 2.f * a1 + a0) + (b2 + 2.f * b1 + b0));
                p[3 * lanes + l] =
                    0.125f * ((a3 - 3.f * a2 + 3.f * a1 - a0) + (b3 + 3.f * b2 + 3.f * b1 + b0));
            }
        }
    }
}

// Output o of every lane into out[o * outStride + l].
void applyTable(const AxisTable &t, Panel panel, const float *sums, const float *store, float *out,
                std::size_t outStride) {
    for (int o = 0; o < t.n; ++o) {
        float acc[lanes] = {};
        for (int e = t.tapStart[at(o)]; e < t.tapStart[at(o + 1)]; ++e) {
            const float w = t.tapWeight[at(e)];
            const float *p = panel.at(t.tapIndex[at(e)]);
#pragma GCC unroll 32
            for (int l = 0; l < lanes; ++l)
                acc[l] += w * p[l];
        }
        for (int e = t.sumStart[at(o)]; e < t.sumStart[at(o + 1)]; ++e) {
            const float w = t.sumWeight[at(e)];
            const float *p = sums + std::size_t(t.sumSlot[at(e)]) * lanes;
#pragma GCC unroll 32
            for (int l = 0; l < lanes; ++l)
                acc[l] += w * p[l];
        }
        for (int e = t.blockStart[at(o)]; e < t.blockStart[at(o + 1)]; ++e) {
            const std::array<float, 4> &c = t.blockCoef[at(e)];
            const float *m = store + std::size_t(t.blockSlot[at(e)]) * 4 * lanes;
#pragma GCC unroll 32
            for (int l = 0; l < lanes; ++l)
                acc[l] += c[0] * m[l] + c[1] * m[lanes + l] + c[2] * m[2 * lanes + l] +
                          c[3] * m[3 * lanes + l];
        }
        float *q = out + std::size_t(o) * outStride;
        if (t.clampNegative)
#pragma GCC unroll 32
            for (int l = 0; l < lanes; ++l)
                q[l] = std::max(acc[l], 0.f);
        else
            std::copy(acc, acc + lanes, q);
    }
}

// Scratch of one thread: panels of the axis' length, the blocks' sums and moments.
struct Scratch {
    std::vector<float> in, out, sums, moments;
    explicit Scratch(const AxisTable &t)
        : in(std::size_t(t.n) * lanes), out(in.size()), sums(std::size_t(t.sumSlots) * lanes),
          moments(std::size_t(t.slots) * 4 * lanes) {}
    // The table applied to the panel's lanes.
    void apply(const AxisTable &t, Panel panel, float *to, std::size_t stride) {
        computeSums(t, panel, sums.data());
        computeMoments(t, panel, moments.data());
        applyTable(t, panel, sums.data(), moments.data(), to, stride);
    }
};

// Panels of lanes lines: work(first line, count, scratch) for each.
template <class Work> void forPanels(const AxisTable &t, int lines, Work &&work) {
    const int panels = (lines + lanes - 1) / lanes;
    parallelBlocks(std::size_t(panels), 2, [&](std::size_t first, std::size_t end) {
        Scratch scratch(t);
        for (std::size_t p = first; p < end; ++p) {
            const int line = int(p) * lanes;
            work(line, std::min(lanes, lines - line), scratch);
        }
    });
}

// The lanes x lanes tile at (x0, row 0) of rows (row l at rows[l]) into panel rows x0...
void transposeIn(const float *const *rows, std::size_t x0, float *panel) {
#ifdef __SSE__
    for (int l = 0; l < lanes; l += 4)
        for (int i = 0; i < lanes; i += 4) {
            __m128 r0 = _mm_loadu_ps(rows[l] + x0 + at(i));
            __m128 r1 = _mm_loadu_ps(rows[l + 1] + x0 + at(i));
            __m128 r2 = _mm_loadu_ps(rows[l + 2] + x0 + at(i));
            __m128 r3 = _mm_loadu_ps(rows[l + 3] + x0 + at(i));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float *to = panel + (x0 + at(i)) * lanes + at(l);
            _mm_storeu_ps(to, r0);
            _mm_storeu_ps(to + lanes, r1);
            _mm_storeu_ps(to + 2 * lanes, r2);
            _mm_storeu_ps(to + 3 * lanes, r3);
        }
#else
    for (int l = 0; l < lanes; ++l)
        for (int i = 0; i < lanes; ++i)
            panel[(x0 + at(i)) * lanes + at(l)] = rows[l][x0 + at(i)];
#endif
}

// Along x: rows of density in panels of lanes rows, transposed in and out by tiles of
// lanes x lanes.
void alongX(const AxisTable &t, const float *density, float *between, int w, int h) {
    const std::size_t W = std::size_t(w), whole = W / lanes * lanes;
    forPanels(t, h, [&](int y0, int count, Scratch &scratch) {
        float *panel = scratch.in.data(), *out = scratch.out.data();
        const float *rows[lanes];
        for (int l = 0; l < lanes; ++l)
            rows[l] = density + std::size_t(y0 + std::min(l, count - 1)) * W;
        for (std::size_t x0 = 0; x0 < whole; x0 += lanes)
            transposeIn(rows, x0, panel);
        for (int l = 0; l < lanes; ++l)
            for (std::size_t x = whole; x < W; ++x)
                panel[x * lanes + at(l)] = rows[l][x];
        scratch.apply(t, {panel, lanes}, out, lanes);
        float *to[lanes];
        for (int l = 0; l < lanes; ++l)
            to[l] = between + std::size_t(y0 + std::min(l, count - 1)) * W;
        // The rows beyond a last panel's count repeat its last row: written last, in order.
        for (std::size_t x0 = 0; x0 < whole; x0 += lanes) {
            float tile[lanes * lanes];
            const float *from[lanes];
            for (int i = 0; i < lanes; ++i)
                from[i] = out + (x0 + at(i)) * lanes;
            transposeIn(from, 0, tile);
            for (int l = 0; l < count; ++l)
                std::copy(tile + l * lanes, tile + (l + 1) * lanes, to[l] + x0);
        }
        for (int l = 0; l < count; ++l)
            for (std::size_t x = whole; x < W; ++x)
                to[l][x] = out[x * lanes + at(l)];
    });
}

// Along y: columns of between in panels of lanes columns, read in place (between holds
// lanes floats more than the image, for the last panel's reads); returns the extremes.
Extremes alongY(const AxisTable &t, const float *between, float *field, int w, int h) {
    const std::size_t W = std::size_t(w);
    std::vector<Extremes> found(at((w + lanes - 1) / lanes), Extremes::none());
    forPanels(t, w, [&](int x0, int count, Scratch &scratch) {
        float *out = scratch.out.data();
        const bool whole = count == lanes;
        scratch.apply(t, {between + x0, W}, whole ? field + x0 : out, whole ? W : lanes);
        float lo[lanes], hi[lanes];
        std::fill(lo, lo + lanes, FLT_MAX);
        std::fill(hi, hi + lanes, -FLT_MAX);
        for (int y = 0; y < h; ++y) {
            float *row = field + std::size_t(y) * W + at(x0);
            if (whole) {
#pragma GCC unroll 32
                for (int l = 0; l < lanes; ++l) {
                    lo[l] = std::min(lo[l], row[l]);
                    hi[l] = std::max(hi[l], row[l]);
                }
                continue;
            }
            std::copy(out + std::size_t(y) * lanes, out + std::size_t(y) * lanes + count, row);
            for (int l = 0; l < count; ++l) {
                lo[l] = std::min(lo[l], row[l]);
                hi[l] = std::max(hi[l], row[l]);
            }
        }
        Extremes e = Extremes::none();
        for (int l = 0; l < count; ++l) {
            e.include(lo[l]);
            e.include(hi[l]);
        }
        found[at(x0 / lanes)] = e;
    });
    return Extremes::of(found);
}

// The radius out to the last weight that is not zero.
int nonZeroRadius(const std::vector<float> &weights) {
    const int R = (int(weights.size()) - 1) / 2;
    int r = R;
    while (r > 0 && weights[at(R + r)] == 0.f && weights[at(R - r)] == 0.f)
        --r;
    return r;
}

} // namespace

CpuBlurPlan cpuBlurPlan(const BlurPlan &plan, int tapLimit) {
    CpuBlurPlan p;
    p.plan = plan;
    if (plan.cascade) {
        p.path = BlurPath::Cascade;
        return p;
    }
    p.radius = nonZeroRadius(plan.weights);
    const bool blocksPay = cubicBlockInSigmas * plan.sigma >= smallestBlock ||
                           p.radius > tailInSigmas * plan.sigma + smallestBlock;
    p.path = 2 * p.radius + 1 > tapLimit && blocksPay ? BlurPath::Windowed : BlurPath::Exact;
    return p;
}

WindowedCost windowedCost(int radius, float sigma, int n) {
    const AxisTable t = windowedTable(n, radius, double(sigma));
    WindowedCost c;
    for (int o = 0; o < n; ++o) {
        c.taps = std::max(c.taps, t.tapStart[at(o + 1)] - t.tapStart[at(o)]);
        c.sums = std::max(c.sums, t.sumStart[at(o + 1)] - t.sumStart[at(o)]);
        c.blocks = std::max(c.blocks, t.blockStart[at(o + 1)] - t.blockStart[at(o)]);
    }
    return c;
}

struct FieldBlur::Impl {
    struct Key {
        BlurPath path = BlurPath::Exact;
        int n = 0, radius = 0, planRadius = 0;
        float sigma = 0.f;
        bool operator==(const Key &o) const {
            return path == o.path && n == o.n && radius == o.radius && planRadius == o.planRadius &&
                   sigma == o.sigma;
        }
    };
    struct Cached {
        Key key;
        AxisTable table;
    };
    Cached axes[2];
    std::vector<float> between;

    const AxisTable &table(int axis, const CpuBlurPlan &plan, int n) {
        const Key key{plan.path, n, plan.radius, plan.plan.kernelRadius(), plan.plan.sigma};
        Cached &c = axes[axis];
        if (!(c.key == key) || c.table.n != n) {
            c.key = key;
            c.table = plan.path == BlurPath::Windowed
                          ? windowedTable(n, plan.radius, double(plan.plan.sigma))
                          : exactTable(n, plan.plan.weights, plan.radius);
        }
        return c.table;
    }
};

FieldBlur::FieldBlur() : impl(std::make_unique<Impl>()) {}
FieldBlur::~FieldBlur() = default;

Extremes FieldBlur::blur(const CpuBlurPlan &plan, const float *density, float *field, int width,
                         int height) {
    if (width <= 0 || height <= 0)
        return {};
    if (plan.path == BlurPath::Cascade)
        return cascadeBlur(plan.plan, density, field, width, height);
    const AxisTable &tx = impl->table(0, plan, width);
    const AxisTable &ty = impl->table(1, plan, height);
    impl->between.resize(std::size_t(width) * std::size_t(height) + lanes);
    std::fill(impl->between.end() - lanes, impl->between.end(), 0.f);
    alongX(tx, density, impl->between.data(), width, height);
    return alongY(ty, impl->between.data(), field, width, height);
}

} // namespace cvn::cpu
