#ifndef CPUPASSES_H
#define CPUPASSES_H

// The full-view passes after the blur on the CPU, on all cores, with no GL: the diffuse map,
// the heights, the normal map and the lit relief, each as its shader computes it, into the
// RGBA8 pictures the GPU's targets hold. Images are W x H, rows contiguous, row 0 at the
// bottom as in GL; RGBA8 images take 4 bytes a pixel.
//
// The mappings take a field value to its lookup texel through the value's position on the
// scale (log or linear normalisation, then pow(x, 1/3), or the equalisation table's bin),
// found from the thresholds between texels, worked out in double precision from the
// shader's formula on its single-precision operands (d + 1 for the logarithm). Where the
// GPU's own log and pow land a value on a texel boundary it may take the texel beside: the
// diffuse map and the heights are within one lookup texel of the GPU's. The normal map and
// the relief round as the GPU stores RGBA8 (nearest), from the same texels; against the GPU
// they are within 1.5 / 255 a channel.

#include <cstdint>
#include <vector>

namespace cvn {

class ColorScale;

namespace cpu {

/// Texels of the 1-D lookups of the colour scale and of the grey ramp.
constexpr int lookupTexels = 1024;

/// The lookup texels of a colour scale, RGBA8, sampled at i / 1023.
std::vector<std::uint8_t> rampTexels(const ColorScale &scale);

/// An RGBA8 colour.
struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

/// The colour-mapping shader's normalisation.
struct Mapping {
    bool logarithmic = true;
    float min = 0.f, max = 0.f;
};

/// The lookup texel the colour-mapping shader reads for a field value that is not zero.
int mappedTexel(float value, const Mapping &mapping);

/// The equalised mapping's bin of a value that is not zero, as its shader finds it among
/// bins uniform in log(value + 1) / log(max + 1).
int equalisedBin(float value, float fieldMax, int bins);

/// Maps field into rgba through the lookup's texels (lookupTexels RGBA8 colours); texels
/// where the field is 0 take cleared (the shader discards them).
void mapField(const float *field, int width, int height, const Mapping &mapping,
              const std::uint8_t *lookup, Rgba8 cleared, std::uint8_t *rgba);

/// The same through the equalisation table (bins colour positions).
void mapFieldEqualised(const float *field, int width, int height, float fieldMax,
                       const std::vector<float> &equalisation, const std::uint8_t *lookup,
                       Rgba8 cleared, std::uint8_t *rgba);

/// What the diffuse map and the heights leave where the field is 0.
constexpr Rgba8 clearedDiffuse{255, 255, 255, 0};
constexpr Rgba8 clearedHeight{0, 0, 0, 0};

/// The field's values under the centres of min(width, side) x min(height, side) points
/// spread over it, nearest, as the equalisation samples it.
std::vector<float> sampleField(const float *field, int width, int height, int side);

/// A derivative filter of the normal map: 2 half rows (offsets -half..-1, 1..half) of
/// 2 half + 1 columns, as GraphSplattingShaders.h has them.
struct NormalFilter {
    const float *table = nullptr;
    int half = 1;
};

/// The texture-coordinate step between the filter's taps along a side of n pixels: the
/// filter spans the same logical pixels at any look scale (one device pixel at scale 1).
inline float normalFilterStep(float lookScale, int n) {
    return lookScale / float(n > 1 ? n - 1 : 1);
}

/// The normal map of the heights (RGBA8, their grey read as the shader averages it): the
/// filter's taps stepW and stepH apart in texture coordinates, read nearest with clamped
/// coordinates, the derivatives scaled by -scale; the encoded normal in RGB and the height
/// in alpha.
void normalMap(const std::uint8_t *heights, int width, int height, const NormalFilter &filter,
               float stepW, float stepH, float scale, std::uint8_t *normals);

/// The relief shader's light, colours in [0, 1]; light and eye along +z.
struct Lighting {
    float ambient[3] = {1.f, 1.f, 1.f}, diffuse[3] = {0.f, 0.f, 0.f}, specular[3] = {0.f, 0.f, 0.f};
    bool useSpecular = false;
    float specularExponent = 1.f;
    bool heightToAlpha = false; ///< the output's alpha is the height, not the diffuse map's
};

/// The lit relief of an RGBA8 normal map (as normalMap makes it) and diffuse map: the
/// colour the bump-mapping shader outputs before blending, RGBA8.
void litRelief(const std::uint8_t *normals, const std::uint8_t *diffuse, int width, int height,
               const Lighting &light, std::uint8_t *rgba);

} // namespace cpu
} // namespace cvn

#endif
