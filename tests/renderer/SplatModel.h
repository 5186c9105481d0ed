#ifndef SPLATMODEL_H
#define SPLATMODEL_H

// A CPU model of the splat pipeline: the same formulas as the GPU passes, in plain loops,
// so that read-backs can be compared with what they should be.

#include "GraphSplattingFilterNames.h"

#include <corvena/Color.h>
#include <corvena/ColorScale.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace splatmodel {

/// A W x H single-channel float image, row 0 at the bottom as in GL.
struct Field {
    int w = 0, h = 0;
    std::vector<float> v;
    Field() = default;
    Field(int width, int height, float fill = 0.f)
        : w(width), h(height), v(size_t(width) * height, fill) {}
    float &at(int x, int y) { return v[size_t(y) * w + x]; }
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
    // Nearest sampling with clamped coordinates, as the textures are set up.
    float clamped(int x, int y) const {
        return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
    }
    double total() const {
        double s = 0;
        for (float f : v)
            s += f;
        return s;
    }
};

inline std::vector<float> gaussianWeights(int radius, float sigma) {
    std::vector<float> k(2 * radius + 1, 0.f);
    const float d = (sigma + sigma) * sigma;
    if (!(d > 0.f)) {
        k[radius] = 1.f;
        return k;
    }
    float sum = 0.f;
    for (int i = -radius; i <= radius; ++i) {
        k[i + radius] = std::exp(float(-(i * i)) / d);
        sum += k[i + radius];
    }
    for (float &x : k)
        x /= sum;
    return k;
}

/// Separable blur with edge-clamped sampling, in float like the shader.
inline Field blur(const Field &in, int radius, float sigma) {
    const std::vector<float> k = gaussianWeights(radius, sigma);
    Field tmp(in.w, in.h), out(in.w, in.h);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            float s = 0.f;
            for (int i = -radius; i <= radius; ++i)
                s += in.clamped(x + i, y) * k[i + radius];
            tmp.at(x, y) = s;
        }
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) {
            float s = 0.f;
            for (int i = -radius; i <= radius; ++i)
                s += tmp.clamped(x, y + i) * k[i + radius];
            out.at(x, y) = s;
        }
    return out;
}

inline std::pair<float, float> extremes(const Field &f) {
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (float x : f.v) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return {lo, hi};
}

/// Position in the colour-scale lookup of a field value; negative for a discarded texel.
inline float mappingPosition(float d, float lo, float hi, bool logMapping) {
    if (d == 0.f)
        return -1.f;
    float x;
    if (logMapping)
        x = std::log(d + 1.f) / std::log(hi + 1.f);
    else
        x = hi > lo ? (d - lo) / (hi - lo) : 1.f;
    return std::pow(x, 1.f / 3.f);
}

/// A nearest-filtered, edge-clamped 1-D lookup of 1024 texels sampled from the scale.
inline cvn::Color lookup(const cvn::ColorScale &scale, float pos) {
    int texel = int(std::floor(pos * 1024.f));
    texel = std::clamp(texel, 0, 1023);
    return scale.getColorAtPos(float(texel) / 1023.f);
}

} // namespace splatmodel

namespace splatmodel {

/// RGBA in [0, 1].
using Rgba4 = std::array<float, 4>;

/// Colour bytes as the [0, 1] floats an RGBA8 texture returns.
inline Rgba4 unit(const cvn::Color &c) {
    return {c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, c[3] / 255.f};
}

/// A diffuse-map texel: the colour-scale lookup, or transparent white where discarded.
inline Rgba4 mappedColor(const cvn::ColorScale &scale, float d, float lo, float hi,
                         bool logMapping) {
    const float pos = mappingPosition(d, lo, hi, logMapping);
    return pos < 0.f ? Rgba4{1.f, 1.f, 1.f, 0.f} : unit(lookup(scale, pos));
}

/// The grey ramp the height pass looks up: opaque black to opaque white.
inline cvn::ColorScale grayRamp() {
    cvn::ColorScale ramp(true);
    ramp.setColorScale({cvn::Color(0, 0, 0, 255), cvn::Color(255, 255, 255, 255)}, true);
    return ramp;
}

/// A height-texture texel: the ramp lookup, transparent black where discarded.
inline Rgba4 heightTexel(const cvn::ColorScale &ramp, float d, float lo, float hi,
                         bool logMapping) {
    const float pos = mappingPosition(d, lo, hi, logMapping);
    return pos < 0.f ? Rgba4{0.f, 0.f, 0.f, 0.f} : unit(lookup(ramp, pos));
}

/// How much the edge colour pass widens an edge: 20 at radius 5 and sigma 3.
inline float wideningFactor(int radius, float sigma) {
    return ((float(radius) / 5.f) * (sigma / 3.f)) * 20.f;
}

/// Whether a horizontal ribbon of this width along the centre line of centreRow covers a
/// row: its pixel centre lies inside (the tests keep centres off the border).
inline bool ribbonCovers(int centreRow, float width, int row) {
    const float c = float(centreRow) + 0.5f, y = float(row) + 0.5f;
    return y > c - 0.5f * width && y < c + 0.5f * width;
}

/// A colour-sum texel where widened edges of these colours fall: the sums of red, green and
/// blue, and in alpha their count, whatever their own alpha (they are drawn opaque).
inline Rgba4 colorSum(const std::vector<Rgba4> &colours) {
    Rgba4 sum{0.f, 0.f, 0.f, 0.f};
    for (const Rgba4 &c : colours) {
        for (int k = 0; k < 3; ++k)
            sum[k] += c[k];
        sum[3] += 1.f;
    }
    return sum;
}

/// Mean colour of the colour-splatting pass: the sums over the count in alpha, opaque;
/// transparent black (the clear) where no edge fell.
inline Rgba4 meanColor(const Rgba4 &sum) {
    if (sum[3] == 0.f)
        return {0.f, 0.f, 0.f, 0.f};
    return {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], 1.f};
}

/// The normal pass at texel (x, y) of a height image (grey in the field): the shader's two
/// loops over a table of 2h rows of 2h + 1 columns, steps lookScale / max(size - 1, 1),
/// nearest sampling with clamped coordinates. Returns the encoded normal and the height in
/// alpha.
inline Rgba4 normalTexel(const Field &height, int x, int y, const std::vector<float> &table, int h,
                         float scale, float lookScale = 1.f) {
    const float sw = lookScale / float(std::max(height.w - 1, 1));
    const float sh = lookScale / float(std::max(height.h - 1, 1));
    const float s0 = (x + 0.5f) / float(height.w), t0 = (y + 0.5f) / float(height.h);
    auto sample = [&](float s, float t) {
        const int tx = int(std::floor(std::clamp(s, 0.f, 1.f) * float(height.w)));
        const int ty = int(std::floor(std::clamp(t, 0.f, 1.f) * float(height.h)));
        return height.clamped(tx, ty);
    };
    const int count = int(table.size());
    float sx = 0.f, sy = 0.f;
    int idx = 0;
    for (int i = -h; i <= h; ++i) {
        if (i == 0)
            continue;
        for (int j = -h; j <= h; ++j, ++idx) {
            sx += sample(s0 + sw * float(i), t0 - sh * float(j)) * table[idx];
            sy += sample(s0 + sw * float(j), t0 - sh * float(i)) * table[count - 1 - idx];
        }
    }
    float n[3] = {sx * -scale, sy * -scale, 1.f};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {(n[0] / len + 1.f) * 0.5f, (n[1] / len + 1.f) * 0.5f, (n[2] / len + 1.f) * 0.5f,
            height.at(x, y)};
}

/// A normal-map filter as defined: its name, half-size h and table of rows a = -h..-1, 1..h,
/// columns b = -h..h.
struct Filter {
    const char *name;
    int h;
    std::vector<float> table;
};

/// Every filter the panel offers.
inline const std::vector<Filter> &filters() {
    auto table9x9 = [] {
        std::vector<float> t;
        for (int a = -4; a <= 4; ++a) {
            if (a == 0)
                continue;
            for (int b = -4; b <= 4; ++b)
                t.push_back(float((a > 0 ? 1 : -1) * (9 - std::abs(a) - std::abs(b)) / 308.0));
        }
        return t;
    };
    static const std::vector<Filter> all = {
        {cvn::SOBEL_3X3, 1, {-1, -2, -1, 1, 2, 1}},
        {cvn::PREWITT_3X3, 1, {-1, -1, -1, 1, 1, 1}},
        {cvn::SOBEL_5X5, 2, {-1, -4, -6, -4, -1, -2, -8, -12, -8, -2,
                             2,  8,  12, 8,  2,  1,  4,  6,   4,  1}},
        {cvn::PREWITT_5X5, 2, {-1, -1, -1, -1, -1, -2, -2, -2, -2, -2,
                               2,  2,  2,  2,  2,  1,  1,  1,  1,  1}},
        {cvn::FILTER_9X9, 4, table9x9()},
    };
    return all;
}

/// A 1-D lookup of RGBA8 texels whose texel i holds i in red and green, so that a pixel
/// mapped through it tells its texel.
inline std::vector<std::uint8_t> numberedTexels(int texels = 1024) {
    std::vector<std::uint8_t> t(4 * std::size_t(texels));
    for (int i = 0; i < texels; ++i) {
        t[4 * std::size_t(i)] = std::uint8_t(i & 255);
        t[4 * std::size_t(i) + 1] = std::uint8_t(i >> 8);
        t[4 * std::size_t(i) + 2] = 7;
        t[4 * std::size_t(i) + 3] = 200;
    }
    return t;
}

/// The texel of pixel i mapped through numberedTexels.
inline int numberedTexelOf(const std::vector<std::uint8_t> &rgba, std::size_t i) {
    return rgba[4 * i] + 256 * rgba[4 * i + 1];
}

/// Settings of the relief lighting, colours in [0, 1].
struct Lighting {
    Rgba4 ambient{1.f, 1.f, 1.f, 1.f}, diffuse{0.f, 0.f, 0.f, 1.f},
        specular{150 / 255.f, 150 / 255.f, 150 / 255.f, 1.f};
    bool useSpecular = true;
    float exponent = 32.f;
    bool heightToAlpha = false;
};

/// The bump-mapping fragment: light and eye along +z, so n.l = n.h = n.z.
inline Rgba4 lit(const Rgba4 &normalTexel, const Rgba4 &diffuseTexel, const Lighting &l) {
    float n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = normalTexel[k] * 2.f - 1.f;
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float nz = std::max(n[2] / len, 0.f);
    const float specularTerm = l.useSpecular ? std::pow(nz, l.exponent) : 0.f;
    Rgba4 out;
    for (int k = 0; k < 3; ++k)
        out[k] = std::clamp(l.ambient[k] * diffuseTexel[k] + l.diffuse[k] * diffuseTexel[k] * nz +
                                l.specular[k] * specularTerm,
                            0.f, 1.f);
    out[3] = l.heightToAlpha ? normalTexel[3] : diffuseTexel[3];
    return out;
}

/// Source-alpha blending of a colour over what the view holds (red, green, blue).
inline Rgba4 over(const Rgba4 &src, const Rgba4 &dst) {
    Rgba4 out = dst;
    for (int k = 0; k < 3; ++k)
        out[k] = src[k] * src[3] + dst[k] * (1.f - src[3]);
    return out;
}

} // namespace splatmodel

#endif
