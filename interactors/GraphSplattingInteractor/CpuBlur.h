#ifndef CPUBLUR_H
#define CPUBLUR_H

// The splat field's blur on the CPU, on all cores, with no GL: a W x H single-channel float
// density (rows contiguous, row 0 at the bottom as in GL), borders repeated as the GPU's
// clamped nearest reads repeat them, into a field of the same size, its extremes found on
// the way.
//
// It runs BlurPlan.h's plan. The cascade is the GPU's, formula for formula. An exact kernel
// of a few taps stays exact (the GPU's weights, summed in the GPU's order). A longer one runs
// windowed, at a cost that does not grow with the radius: along each axis the window
// [x - r, x + r] is split greedily into aligned blocks, whose sums and moments
// M_n = sum D(t) u^n (n = 0..3, u the offset from the block's centre over half its size) are
// found once per line. A block of 8 to b pixels (b the largest power of two up to sigma)
// adds sum a_n M_n, a_n the coefficients of the cubic through the weights at its 4 Chebyshev
// nodes, where the weight falls by at most e^4 across it; beyond 6 sigma, where weights are
// below 1.5e-8 of the centre's, a block of any size adds its sum times its mean weight. What
// no block fits takes exact taps, so the kernel's cut-off stays exact to the pixel, and what
// lies beyond the view's border adds the border pixel times the exact sum of its weights.
// Every weight is positive, so the field is zero exactly where the exact one is. Against the
// exact truncated kernel the field is within 0.66 / 255 of its peak for every non-negative
// density (the block-moment operator's linear-programming bound at b = sigma); measured on
// single pixels, piles, edges, lines and checkerboards it is within 0.33 / 255.

#include "BlurPlan.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <vector>

namespace cvn::cpu {

/// The smallest and largest value of a field.
struct Extremes {
    float min = 0.f, max = 0.f;

    /// Extremes of nothing yet: any value included replaces both.
    static Extremes none() { return {FLT_MAX, -FLT_MAX}; }
    void include(float v) {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    /// The extremes of parts found apart.
    static Extremes of(const std::vector<Extremes> &parts) {
        Extremes all = none();
        for (const Extremes &e : parts) {
            all.include(e.min);
            all.include(e.max);
        }
        return all;
    }
};

enum class BlurPath { Exact, Cascade, Windowed };

/// How the CPU runs a plan.
struct CpuBlurPlan {
    BlurPath path = BlurPath::Exact;
    /// The GPU's plan: the exact kernel's weights, or the cascade's reduced kernel.
    BlurPlan plan;
    /// Exact and windowed: the taps -radius..radius, out to the kernel's last weight that is
    /// not zero in single precision.
    int radius = 0;
};

/// Exact kernels of up to this many taps stay exact.
constexpr int exactTapLimit = 23;

/// The CPU's way of running the GPU's plan: the cascade as planned, an exact kernel exact up
/// to exactTapLimit taps and windowed beyond.
CpuBlurPlan cpuBlurPlan(const BlurPlan &plan, int tapLimit = exactTapLimit);

/// What the windowed blur sums per output pixel along one axis of n pixels, at most: pixels,
/// blocks' sums and blocks' moments (four each).
struct WindowedCost {
    int taps = 0, sums = 0, blocks = 0;
};
WindowedCost windowedCost(int radius, float sigma, int n);

/// Blurs fields; keeps the tables of the last plan and view size, and its scratch.
class FieldBlur {
public:
    FieldBlur();
    ~FieldBlur();
    FieldBlur(const FieldBlur &) = delete;
    FieldBlur &operator=(const FieldBlur &) = delete;

    /// Blurs density into field (both width x height; they must not overlap) and returns
    /// the field's extremes.
    Extremes blur(const CpuBlurPlan &plan, const float *density, float *field, int width,
                  int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace cvn::cpu

#endif
