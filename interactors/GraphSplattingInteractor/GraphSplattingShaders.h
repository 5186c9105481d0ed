#ifndef GRAPHSPLATTINGSHADERS_H
#define GRAPHSPLATTINGSHADERS_H

#include <string>

namespace cvn {

// Fixed GLSL 1.20 sources of the splatting stages.
extern const std::string splattingColorMappingFragmentShaderSrc;
extern const std::string reductionMinMaxVertexShaderSrc;
extern const std::string reductionMinMaxFragmentShaderSrc;
extern const std::string colorSplattingFragmentShaderSrc;
extern const std::string bumpmappingVertexShader;
extern const std::string bumpmappingFragmentShader;

/// Derivative filters of the normal map: 2h rows (offsets -h..-1, 1..h) of 2h + 1 columns.
extern const float sobelFilter3x3[6];
extern const float prewittFilter3x3[6];
extern const float sobelFilter5x5[20];
extern const float prewittFilter5x5[20];
extern const float filter9x9[72];

/// The table of a normal filter's name: count entries, half-size half; a name the renderer
/// does not know takes the 9x9 filter.
struct NormalFilterTable {
    const float *table;
    int count, half;
};
NormalFilterTable normalFilterTable(const std::string &name);

/// The separable Gaussian blur for a kernel of 2 radius + 1 taps (loop bounds are literals so
/// the compiler can unroll; the weights come as a uniform array).
std::string generateGaussianBlurFragmentShaderSourceCode(int radius);

/// The normal-map fragment shader for a derivative filter of half-size h (1, 2 or 4).
std::string generateNormalMapCreationFragmentShaderSourceCode(int h);

/// The 9x9 filter in two passes. Its weight sign(a) (9 - |a| - |b|) / 308 is a sum of two
/// separable ones, so the first pass sums the heights along each axis, plain and weighted
/// by the distance, and the second combines eight of those sums a derivative: 34 texture
/// reads a pixel instead of 81, the same texels, the sums in another order.
extern const std::string normalMapSumsFragmentShaderSrc;
extern const std::string normalMapFromSumsFragmentShaderSrc;

} // namespace cvn

#endif
