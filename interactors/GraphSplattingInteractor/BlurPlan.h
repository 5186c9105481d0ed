#ifndef BLURPLAN_H
#define BLURPLAN_H

// How the splat field's blur runs, without GL: the GPU passes (SplatBlur.cpp) and the CPU
// blur (CpuBlur.cpp) run the same plan.
//
// Up to radius 128 the blur is the exact truncated Gaussian, one tap per pixel of the
// kernel. Beyond it, where the kernel reaches 4.2 sigma or more and sigma is 4 pixels or
// more, it runs as a cascade whose cost does not grow with the radius: the field is halved
// k times with binomial filters ([1 3 3 1] / 8, the last two halvings [1 5 10 10 5 1] / 32),
// blurred at 1 / 2^k of the resolution with a Gaussian of the variance the halvings and the
// upsampling leave (its fourth cumulant corrected), and brought back with a cubic B-spline.
// Every weight is non-negative and the border repeats as in the exact blur. Against the
// exact truncated kernel the cascade is within 0.41 / 255 of the field's peak for every
// non-negative density (single pixels at any phase, piles, edges, lines, the view's
// border), and the measured worst case is 0.2 / 255; the cut at 6 sigma adds below 3e-7.
// Elsewhere (a kernel cut off before 4.2 sigma, or sigma below 4) the blur stays exact, the
// kernel cut at 6 sigma beyond radius 128, in several passes where it outgrows the uniforms.

#include <array>
#include <vector>

namespace cvn {

/// Single-precision Gaussian weights for offsets -radius..radius, normalised to sum 1.
/// Sigma 0 is the limit of the Gaussian: all weight at the centre.
std::vector<float> gaussianKernel(int radius, float sigma);

/// How the blur runs.
struct BlurPlan {
    bool cascade = false;
    /// The radius the blur program is built for: the exact passes' (each pass of a kernel
    /// too large for the uniforms covers this much of it), or the reduced pass's.
    int programRadius = 1;
    /// Exact: the 2R + 1 weights of the kernel. Cascade: the reduced kernel's 2K + 1.
    std::vector<float> weights;
    /// Cascade: the halvings, 1 / 2^halvings of the resolution.
    int halvings = 0;
    /// The kernel's sigma in pixels.
    float sigma = 0.f;

    int kernelRadius() const { return (int(weights.size()) - 1) / 2; }
};

/// The plan for a kernel of radius and sigma in pixels over a view of width x height, for
/// blur programs whose weights fit uniformRadiusLimit taps on each side.
BlurPlan planBlur(int radius, float sigma, int width, int height, int uniformRadiusLimit);

namespace cascade {

/// Texels of margin around every reduced level but the last: reads clamped to the region
/// then give the level of the infinitely border-extended field. The last level keeps the
/// reduced kernel's radius more.
constexpr int levelMargin = 3;

/// The data texels of level l along a side of n pixels.
int levelTexels(int n, int l);

/// Halving l (1-based) of k: the last two use the six-tap filter, whose moments agree at
/// every phase up to the fourth.
bool sixTaps(int l, int k);

/// The halvings' binomial filters.
extern const std::array<double, 4> binomial4;
extern const std::array<double, 6> binomial6;

} // namespace cascade

} // namespace cvn

#endif
