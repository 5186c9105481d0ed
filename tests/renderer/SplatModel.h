#ifndef SPLATMODEL_H
#define SPLATMODEL_H

// A CPU model of the splat pipeline: the same formulas as the GPU passes, in plain loops,
// so that read-backs can be compared with what they should be.

#include <corvena/Color.h>
#include <corvena/ColorScale.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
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

#endif
