#ifndef SPLATBLUR_H
#define SPLATBLUR_H

// The separable Gaussian blur of the splat field and of the graph's colours.

#include <GL/glew.h>

namespace cvn {

class GlShaderProgram;

/// How the blur runs: passes of passRadius taps at 1 / reduction of the resolution.
struct BlurPlan {
    int passRadius = 1;
    float passSigma = 0.f;
    int reduction = 1;
};

/// The plan for a kernel of radius and sigma in device pixels.
BlurPlan planBlur(int radius, float sigma);

/// What a blur reads and writes: input, blurred through first into second, which must be
/// attachments 1 and 2 of the bound target of width x height.
struct BlurTextures {
    GLuint input = 0, first = 0, second = 0;
    int width = 0, height = 0;
};

/// Blurs textures.input into textures.second as plan says, with program (the blur program
/// generated for plan.passRadius). Texels beyond a reduced level's region read as clearLevel.
void blurField(GlShaderProgram &program, const BlurPlan &plan, const BlurTextures &textures,
               float clearLevel);

} // namespace cvn

#endif
