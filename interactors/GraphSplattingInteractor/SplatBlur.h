#ifndef SPLATBLUR_H
#define SPLATBLUR_H

// The separable Gaussian blur of the splat field and of the graph's colours on the GPU, as
// BlurPlan.h plans it.

#include "BlurPlan.h"

#include <GL/glew.h>

#include <memory>

namespace cvn {

class GlShaderProgram;

/// The plan for a kernel of radius and sigma in device pixels over a view of width x height,
/// with this GL's uniform limit.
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
