#ifndef SPLATBLUR_H
#define SPLATBLUR_H

// The separable Gaussian blur of the splat field and of the graph's colours.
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

#include <GL/glew.h>

#include <memory>
#include <vector>

namespace cvn {

class GlShaderProgram;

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

    int kernelRadius() const { return (int(weights.size()) - 1) / 2; }
};

/// The plan for a kernel of radius and sigma in device pixels over a view of width x height.
BlurPlan planBlur(int radius, float sigma, int width, int height);

/// The radius of the blur program whose weights fit this GL's fragment uniforms.
int blurUniformRadiusLimit();

/// What a blur reads and writes: input, blurred through first into second, which must be
/// attachments 1 and 2 of the bound target of width x height.
struct BlurTextures {
    GLuint input = 0, first = 0, second = 0;
    int width = 0, height = 0;
};

/// The programs of the cascade's own passes, made when first needed.
struct CascadePrograms {
    std::unique_ptr<GlShaderProgram> halving4, halving6, upsampling;
};

/// Blurs textures.input into textures.second as plan says, with blur (the blur program
/// generated for plan.programRadius) and the cascade's programs.
void blurField(GlShaderProgram &blur, CascadePrograms &cascade, const BlurPlan &plan,
               const BlurTextures &textures);

} // namespace cvn

#endif
