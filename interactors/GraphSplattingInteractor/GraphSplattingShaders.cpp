/*
 * Supplies the GLSL 1.20 sources of a splat renderer, some fixed, others generated because the
 * kernel size sets their loop bounds and array lengths. The stages pass textures on: a blur sums
 * weighted texels along one axis a pass, a reduction halves a min/max texture, and a colour
 * mapping scales field values by two extremes. The lighting reads a normal map derived from
 * picture brightness, which comes from one pass with a weight table or, for the 9x9 filter, from
 * two passes without one. Uniform names, array lengths and table order must agree with the code
 * that sets them.
 */
#include "GraphSplattingShaders.h"

#include "GraphSplattingFilterNames.h"

#include <sstream>

namespace cvn {

// Field value through log or linear normalisation and a cube root into a 1-D lookup.
// Equal extremes in linear mode would divide 0 by 0: every texel then holds the maximum,
// so it gets the last colour.
const std::string splattingColorMappingFragmentShaderSrc = R"(#version 120
uniform sampler2D densityMap;
uniform sampler1D colorScale;
uniform float min;
uniform float max;
uniform bool logMapping;
void main(void) {
   float d = texture2D(densityMap, gl_TexCoord[0].st).r;
   if (d == 0.0) {
      discard;
   }
   float x;
   if (logMapping) {
      x = log(d + 1.0) / log(max + 1.0);
   } else if (max > min) {
      x = (d - min) / (max - min);
   } else {
      x = 1.0;
   }
   gl_FragColor = texture1D(colorScale, pow(x, 1.0 / 3.0));
}
)";

// With step as one texel's width, the coordinates make output texel i start at the centre of input
// texel 2i, and the fragment shader adds the other three of the 2x2 block. For step 1/8 and i = 1,
// 0.1875 becomes 0.125 * 2 + 0.0625 = 0.3125, the centre of texel 2. Plain doubling would land on
// texel borders.
const std::string reductionMinMaxVertexShaderSrc = R"(#version 120
uniform float step;
void main(void) {
   gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
   gl_TexCoord[0] = (gl_MultiTexCoord0 - step / 2.0) * 2.0 + step / 2.0;
}
)";

// The sampler is not called "input": GLSL 1.20 reserves that word and Mesa refuses it.
const std::string reductionMinMaxFragmentShaderSrc = R"(#version 120
uniform sampler2D inputTexture;
uniform float step;
void main(void) {
   vec2 t = gl_TexCoord[0].st;
   vec4 a = texture2D(inputTexture, t);
   vec4 b = texture2D(inputTexture, t + vec2(step, 0.0));
   vec4 c = texture2D(inputTexture, t + vec2(0.0, step));
   vec4 d = texture2D(inputTexture, t + vec2(step, step));
   float minimum = min(min(a.r, b.r), min(c.r, d.r));
   float maximum = max(max(a.g, b.g), max(c.g, d.g));
   gl_FragColor = vec4(minimum, maximum, 0.0, 0.0);
}
)";

// The sums of the widened edges' colours over their count, which the alpha sum holds (they
// are drawn opaque); where none fell the texel is left as cleared.
const std::string colorSplattingFragmentShaderSrc = R"(#version 120
uniform sampler2D colorSumTexture;
void main(void) {
   vec4 sum = texture2D(colorSumTexture, gl_TexCoord[0].st);
   if (sum.a == 0.0) {
      discard;
   }
   gl_FragColor = vec4(sum.rgb / sum.a, 1.0);
}
)";

// Tangent and binormal arrive in texture coordinates 3 and 4. The dot products turn both
// directions into that tangent frame, where the normal map's vectors live. The half vector is a
// plain sum, so it bisects the angle only if dirToEye and dirToLight have equal length.
const std::string bumpmappingVertexShader = R"(#version 120
uniform vec3 dirToEye;
uniform vec3 dirToLight;
varying vec3 tbnDirToLight;
varying vec3 tbnHalfVector;
varying vec3 tbnDirToEye;
void main(void) {
   gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
   gl_TexCoord[0] = gl_MultiTexCoord0;
   vec3 tangent = gl_NormalMatrix * gl_MultiTexCoord3.xyz;
   vec3 binormal = gl_NormalMatrix * gl_MultiTexCoord4.xyz;
   vec3 normal = gl_NormalMatrix * gl_Normal;
   tbnDirToEye = vec3(dot(dirToEye, tangent), dot(dirToEye, binormal), dot(dirToEye, normal));
   tbnDirToLight = vec3(dot(dirToLight, tangent), dot(dirToLight, binormal), dot(dirToLight, normal));
   tbnHalfVector = tbnDirToEye + tbnDirToLight;
}
)";

// Texels store a normal component n as (n + 1) / 2, so 0.5 decodes to 0, and the alpha channel
// carries the height. Interpolation changes vector lengths, hence the renewed normalising. A
// normal turned away from the light gets no diffuse part. The output alpha is the diffuse map's,
// or the height when heightToAlpha is set.
const std::string bumpmappingFragmentShader = R"(#version 120
uniform sampler2D normalMap;
uniform sampler2D diffuseMap;
uniform vec4 lightAmbientColor;
uniform vec4 lightDiffuseColor;
uniform vec4 lightSpecularColor;
uniform bool enableSpecular;
uniform float specularExponent;
uniform bool heightToAlpha;
varying vec3 tbnDirToLight;
varying vec3 tbnHalfVector;
varying vec3 tbnDirToEye;
void main(void) {
   vec3 h = normalize(tbnHalfVector);
   vec3 l = normalize(tbnDirToLight);
   vec4 diffuseColor = texture2D(diffuseMap, gl_TexCoord[0].st);
   vec4 normalTexel = texture2D(normalMap, gl_TexCoord[0].st);
   vec3 n = normalize(normalTexel.rgb * 2.0 - 1.0);
   vec4 ambient = lightAmbientColor * diffuseColor;
   vec4 diffuse = lightDiffuseColor * diffuseColor * max(dot(n, l), 0.0);
   float height = normalTexel.a;
   vec4 specular = vec4(0.0);
   if (enableSpecular) {
      // Not 0: pow(0, 0) is undefined in GLSL (NaN on llvmpipe); x^0 is 1 everywhere.
      specular = lightSpecularColor * pow(max(dot(n, h), 1e-30), specularExponent);
   }
   float alpha = diffuseColor.a;
   if (heightToAlpha) {
      alpha = mix(0.0, 1.0, height);
   }
   gl_FragColor = vec4(clamp(ambient.rgb + diffuse.rgb + specular.rgb, 0.0, 1.0), alpha);
}
)";

// Filter tables for the normal map: 2h rows (offsets -h..-1, 1..h) of 2h + 1 columns.
const float sobelFilter3x3[6] = {-1, -2, -1, 1, 2, 1};
// The row of offset 0 is left out because its weights would be zero. Entry k must be the negative
// of entry count - 1 - k, as here 0 and 5: the generated shader reads the table backwards to flip
// the sign for the second derivative.
const float prewittFilter3x3[6] = {-1, -1, -1, 1, 1, 1};
// Across a row the weights run 1, 4, 6, 4, 1; the rows of offsets -2, -1, 1, 2 scale them by -1,
// -2, 2, 1.
const float sobelFilter5x5[20] = {-1, -4, -6, -4, -1, -2, -8, -12, -8, -2,
                                  2,  8,  12, 8,  2,  1,  4,  6,   4,  1};
// Flat across each row; the inner offsets -1 and 1 count twice as much as the outer ones.
const float prewittFilter5x5[20] = {-1, -1, -1, -1, -1, -2, -2, -2, -2, -2,
                                    2,  2,  2,  2,  2,  1,  1,  1,  1,  1};
// sign(a) (9 - |a| - |b|) / 308, to six significant digits.
const float filter9x9[72] = {
    -0.00324675f, -0.00649351f, -0.00974026f, -0.012987f,   -0.0162338f,  -0.012987f,
    -0.00974026f, -0.00649351f, -0.00324675f, -0.00649351f, -0.00974026f, -0.012987f,
    -0.0162338f,  -0.0194805f,  -0.0162338f,  -0.012987f,   -0.00974026f, -0.00649351f,
    -0.00974026f, -0.012987f,   -0.0162338f,  -0.0194805f,  -0.0227273f,  -0.0194805f,
    -0.0162338f,  -0.012987f,   -0.00974026f, -0.012987f,   -0.0162338f,  -0.0194805f,
    -0.0227273f,  -0.025974f,   -0.0227273f,  -0.0194805f,  -0.0162338f,  -0.012987f,
    0.012987f,    0.0162338f,   0.0194805f,   0.0227273f,   0.025974f,    0.0227273f,
    0.0194805f,   0.0162338f,   0.012987f,    0.00974026f,  0.012987f,    0.0162338f,
    0.0194805f,   0.0227273f,   0.0194805f,   0.0162338f,   0.012987f,    0.00974026f,
    0.00649351f,  0.00974026f,  0.012987f,    0.0162338f,   0.0194805f,   0.0162338f,
    0.012987f,    0.00974026f,  0.00649351f,  0.00324675f,  0.00649351f,  0.00974026f,
    0.012987f,    0.0162338f,   0.012987f,    0.00974026f,  0.00649351f,  0.00324675f,
};

// The result points into the static tables, so nobody frees it. Its half must also be the h the
// shader was generated with, since count = 2h(2h + 1) is the length of that shader's filter array.
NormalFilterTable normalFilterTable(const std::string &name) {
    if (name == SOBEL_3X3)
        return {sobelFilter3x3, 6, 1};
    if (name == PREWITT_3X3)
        return {prewittFilter3x3, 6, 1};
    if (name == SOBEL_5X5)
        return {sobelFilter5x5, 20, 2};
    if (name == PREWITT_5X5)
        return {prewittFilter5x5, 20, 2};
    // These weights are already divided by 308, the sum of their absolute values before division,
    // while the other tables hold whole numbers. One scaleFactor therefore acts differently:
    // heights rising by 1 a texel give about 2.2 here and 8 with the 3x3 Sobel.
    return {filter9x9, 72, 4};
}

// The radius is baked into the text, so a new radius needs a new program. The weighted sum is not
// divided by the weights' total: a kernel that should keep the field's level must sum to 1. Radius
// 2 gives 5 taps, with gaussianKernel[0] at offset -2.
std::string generateGaussianBlurFragmentShaderSourceCode(int radius) {
    std::ostringstream s;
    // Wholly zero texels add nothing and are skipped, but idx advances outside the test: moved
    // inside, later taps would take the wrong weights.
    s << "#version 120\n"
      << "uniform float gaussianKernel[" << 2 * radius + 1 << "];\n"
      << "uniform bool horizontalPass;\n"
      << "uniform sampler2D densityMap;\n"
      << "uniform float stepW;\n"
      << "uniform float stepH;\n"
      << "void main(void) {\n"
      << "   vec4 sum = vec4(0.0);\n"
      << "   int idx = 0;\n"
      << "   for (int i = " << -radius << " ; i <= " << radius << " ; ++i) {\n"
      << "      vec2 neighborTexel = vec2(0.0);\n"
      << "      if (horizontalPass) {\n"
      << "         neighborTexel = gl_TexCoord[0].st + vec2(stepW * float(i), 0.0);\n"
      << "      } else {\n"
      << "         neighborTexel = gl_TexCoord[0].st + vec2(0.0, stepH * float(i));\n"
      << "      }\n"
      << "      vec4 d = texture2D(densityMap, neighborTexel);\n"
      << "      if (d != vec4(0.0)) {\n"
      << "         sum += d * gaussianKernel[idx];\n"
      << "      }\n"
      << "      ++idx;\n"
      << "   }\n"
      << "   gl_FragColor = sum;\n"
      << "}\n";
    return s.str();
}

// The two filtered differences give the slope in s and t; negated, scaled and joined with z = 1
// they form the normal, stored as (n + 1) / 2 with the height in alpha. A flat area gives (0.5,
// 0.5, 1). With h = 1, the 3x3 Sobel table, heights rising by 1 a texel in s and scaleFactor
// 0.125, sum.x is 8, so x becomes -1 and is stored as about 0.146.
std::string generateNormalMapCreationFragmentShaderSourceCode(int h) {
    // For h = 2 that is 4 * 5 = 20 weights, against 25 heights in the neighbourhood.
    const int count = 2 * h * (2 * h + 1);
    const int side = 2 * h + 1;
    // Both derivatives read the same (2h + 1)^2 neighbourhood: each height is fetched once
    // into hgt[(a + h) * side + (b + h)], the texel at (a, -b) steps, then both sums run in
    // their own order over the stored heights, so the result is the same as fetching twice.
    std::ostringstream s;
    // The centre of hgt is never filled, which holds only because both summing loops skip i == 0.
    // In the second loop i is the step b, which moves by -i in t, so the weights are taken from
    // the table's end: this negates them and makes sum.y the slope towards growing t.
    s << "#version 120\n"
      << "uniform sampler2D splatTexture;\n"
      << "uniform float stepWidth;\n"
      << "uniform float stepHeight;\n"
      << "uniform float scaleFactor;\n"
      << "uniform float filter[" << count << "];\n"
      << "float computeAverageRGB(vec3 color) {\n"
      << "   return 0.3 * color.r + 0.59 * color.g + 0.11 * color.b;\n"
      << "}\n"
      << "void main(void) {\n"
      << "   vec3 sum = vec3(0.0);\n"
      << "   vec3 texelColor = vec3(0.0);\n"
      << "   float height = 0.0;\n"
      << "   float hgt[" << side * side << "];\n"
      << "   for (int a = " << -h << " ; a <= " << h << " ; ++a) {\n"
      << "      for (int b = " << -h << " ; b <= " << h << " ; ++b) {\n"
      << "         if (a == 0 && b == 0) continue;\n"
      << "         vec2 d = vec2(stepWidth * float(a), -stepHeight * float(b));\n"
      << "         texelColor = texture2D(splatTexture, gl_TexCoord[0].st + d).rgb;\n"
      << "         hgt[(a + " << h << ") * " << side << " + b + " << h
      << "] = computeAverageRGB(texelColor);\n"
      << "      }\n"
      << "   }\n"
      << "   int idx = 0;\n"
      << "   for (int i = " << -h << " ; i <= " << h << " ; ++i) {\n"
      << "      if (i == 0) continue;\n"
      << "      for (int j = " << -h << " ; j <= " << h << " ; ++j) {\n"
      << "         sum.x += hgt[(i + " << h << ") * " << side << " + j + " << h
      << "] * filter[idx];\n"
      << "         idx += 1;\n"
      << "      }\n"
      << "   }\n"
      << "   idx = 0;\n"
      << "   for (int i = " << -h << " ; i <= " << h << " ; ++i) {\n"
      << "      if (i == 0) continue;\n"
      << "      for (int j = " << -h << " ; j <= " << h << " ; ++j) {\n"
      << "         sum.y += hgt[(j + " << h << ") * " << side << " + i + " << h << "] * filter["
      << count - 1 << " - idx];\n"
      << "         idx += 1;\n"
      << "      }\n"
      << "   }\n"
      << "   texelColor = texture2D(splatTexture, gl_TexCoord[0].st).rgb;\n"
      << "   height = computeAverageRGB(texelColor);\n"
      << "   sum = sum * (-scaleFactor);\n"
      << "   sum.z = 1.0;\n"
      << "   sum = normalize(sum);\n"
      << "   gl_FragColor = vec4((sum + 1.0) * 0.5, height);\n"
      << "}\n";
    return s.str();
}

namespace {
// What both passes of the two-pass 9x9 filter declare.
const char *const normalMapPassHead = R"(#version 120
uniform sampler2D splatTexture;
uniform float stepWidth;
uniform float stepHeight;
float computeAverageRGB(vec3 color) {
   return 0.3 * color.r + 0.59 * color.g + 0.11 * color.b;
}
)";
} // namespace

// The target must hold floats above 1: for heights up to 1 the plain sums reach 9 and the
// distance-weighted ones 20. The leading std::string is needed because two character pointers
// cannot be added.
const std::string normalMapSumsFragmentShaderSrc = std::string(normalMapPassHead) + R"(
// Along t, for the derivative in s: sum and distance-weighted sum; along s, for the one in t.
void main(void) {
   vec4 sums = vec4(0.0);
   for (int k = -4 ; k <= 4 ; ++k) {
      float along = computeAverageRGB(texture2D(splatTexture, gl_TexCoord[0].st + vec2(0.0, -stepHeight * float(k))).rgb);
      float across = computeAverageRGB(texture2D(splatTexture, gl_TexCoord[0].st + vec2(stepWidth * float(k), 0.0)).rgb);
      float distance = abs(float(k));
      sums += vec4(along, distance * along, across, distance * across);
   }
   gl_FragColor = sums;
}
)";

// At distance a the weight 9 - a - |b| splits into w = 9 - a times the plain sum, less the
// distance-weighted sum: for a = 1, b = 2 it is 8 - 2 = 6. Here above means growing t, which gives
// sum.y the sign the one-pass shader has. The division by 308 comes last and keeps scaleFactor's
// meaning equal to that with filter9x9.
const std::string normalMapFromSumsFragmentShaderSrc = std::string(normalMapPassHead) + R"(
uniform sampler2D sums;
uniform float scaleFactor;
void main(void) {
   vec3 sum = vec3(0.0);
   for (int a = 1 ; a <= 4 ; ++a) {
      float w = 9.0 - float(a);
      vec4 right = texture2D(sums, gl_TexCoord[0].st + vec2(stepWidth * float(a), 0.0));
      vec4 left = texture2D(sums, gl_TexCoord[0].st + vec2(stepWidth * float(-a), 0.0));
      vec4 below = texture2D(sums, gl_TexCoord[0].st + vec2(0.0, -stepHeight * float(a)));
      vec4 above = texture2D(sums, gl_TexCoord[0].st + vec2(0.0, -stepHeight * float(-a)));
      sum.x += w * (right.x - left.x) - (right.y - left.y);
      sum.y += w * (above.z - below.z) - (above.w - below.w);
   }
   sum.xy = sum.xy / 308.0;
   float height = computeAverageRGB(texture2D(splatTexture, gl_TexCoord[0].st).rgb);
   sum = sum * (-scaleFactor);
   sum.z = 1.0;
   sum = normalize(sum);
   gl_FragColor = vec4((sum + 1.0) * 0.5, height);
}
)";

} // namespace cvn
