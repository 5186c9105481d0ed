#ifndef SPLATPASSES_H
#define SPLATPASSES_H

// GPU passes inside the splat renderer's stages, each with its inputs and outputs named.

#include <GL/glew.h>

#include <utility>

namespace cvn {

class GlShaderProgram;
struct RenderTargets;

/// The field's smallest value (of red) and largest (of green), by halving the field's copy
/// in the reduction target with program until one texel is left, read back.
std::pair<float, float> reduceExtremes(GlShaderProgram &program, RenderTargets &targets,
                                       GLuint field);

} // namespace cvn

#endif
