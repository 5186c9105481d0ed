// The CPU passes after the blur against the CPU model of the GPU passes (SplatModel.h).
#include "CpuPasses.h"
#include "ColorBar.h"
#include "GraphSplattingShaders.h"
#include "SplatModel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using namespace cvn;
using splatmodel::Field;
using splatmodel::Rgba4;

namespace {

// The index counts pixels, not bytes, and all four channels must match, alpha included.
bool isCleared(const std::vector<std::uint8_t> &rgba, std::size_t pixel, cpu::Rgba8 c) {
    const std::uint8_t *p = &rgba[4 * pixel];
    return p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == c.a;
}

// Values from far below to beyond the range, the exact texel boundaries of the scale with
// their neighbouring floats, and zeros.
Field valuesOver(float lo, float hi, bool logMapping) {
    // Negative zero compares equal to 0, so it has to take the cleared colour just like the plain
    // zero before it.
    std::vector<float> v{0.f, lo, hi, -0.f};
    // Steps of 1.3 percent run from a trillionth of the maximum to nearly one and a half times it,
    // so values beyond the range are tried too. With a maximum of 0 they all collapse to 0.
    for (double f = 1e-12; f < 1.5; f *= 1.013)
        v.push_back(float(hi * f));
    // Inverts the scale: the fraction k / 1024 is cubed, then spread over the range linearly or in
    // log1p. For k = 512 the cube is 0.125, which gives 8 on a linear 0 to 64 and 1 on a log scale
    // up to 255, since 256 to the power 1/8 is 2. The step of 7 keeps the field small while still
    // reaching boundaries along the whole scale.
    for (int k = 1; k < cpu::lookupTexels; k += 7) {
        const double x = std::pow(k / 1024.0, 3.0);
        const float d = logMapping ? float(std::expm1(x * std::log1p(double(hi))))
                                   : float(lo + x * (double(hi) - lo));
        v.push_back(d);
        // One float step to either side catches a mapping that puts the boundary on the wrong
        // texel. With a maximum of 0 the upper neighbour is the smallest subnormal, a value that
        // is not zero on a scale of no length.
        v.push_back(std::nextafter(d, 0.f));
        v.push_back(std::nextafter(d, FLT_MAX));
    }
    // A single row, as wide as the list, so a pixel index is also the index of its value.
    Field f(int(v.size()), 1);
    f.v = v;
    return f;
}

// Whether a scale position lies this close to a texel boundary that single precision may
// put it on either side.
bool nearBoundary(float position, float within = 1e-3f) {
    // The tolerance is measured in texels, not in scale units. Position 0.5 lands on 512 exactly
    // and is near; 0.5002 lands on about 512.2 and is not.
    const float t = position * float(cpu::lookupTexels);
    return std::fabs(t - std::round(t)) < within;
}

} // namespace

// Within one texel of the model, and on its texel wherever the position is clear of a
// boundary; zeros take the cleared colour.
TEST(CpuPasses, MappingPicksTheShadersTexel) {
    const struct Case {
        const char *name;
        bool logMapping;
        float lo, hi;
    } cases[] = {
        {"log", true, 0.f, 255.f},
        {"log, small maximum", true, 0.f, 1e-3f},
        {"log, large maximum", true, 0.f, 3e7f},
        {"linear, minimum 0", false, 0.f, 64.f},
        {"linear, minimum above 0 (values below it held)", false, 2.f, 10.f},
        {"linear, equal extremes", false, 3.f, 3.f},
        {"log, equal extremes", true, 3.f, 3.f},
        {"log, maximum 0", true, 0.f, 0.f},
    };
    // Each texel of this table can be read back as its own number, so the test compares indices
    // and a miss by one texel shows as exactly 1.
    const std::vector<std::uint8_t> lookup = splatmodel::numberedTexels();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Field field = valuesOver(c.lo, c.hi, c.logMapping);
        std::vector<std::uint8_t> rgba(4 * field.v.size());
        cpu::mapField(field.v.data(), field.w, field.h, {c.logMapping, c.lo, c.hi}, lookup.data(),
                      cpu::clearedDiffuse, rgba.data());
        for (std::size_t i = 0; i < field.v.size(); ++i) {
            const float d = field.v[i];
            const float position = splatmodel::mappingPosition(d, c.lo, c.hi, c.logMapping);
            // A negative position is how the model marks a pixel that takes no texel, so there is
            // no number to read back and the comparison ends here.
            if (position < 0.f) {
                EXPECT_TRUE(isCleared(rgba, i, cpu::clearedDiffuse)) << "value " << d;
                continue;
            }
            // Position 1 gives 1024, one past the last texel, so the clamp brings the top of the
            // scale back to 1023.
            const int model = std::clamp(int(std::floor(position * 1024.f)), 0, 1023);
            const int got = splatmodel::numberedTexelOf(rgba, i);
            if (nearBoundary(position))
                EXPECT_LE(std::abs(got - model), 1) << "value " << d << ", position " << position;
            else
                EXPECT_EQ(got, model) << "value " << d << ", position " << position;
        }
    }
}

// The same table goes to the mapping and to the expected values, so this checks the choice of bin
// and the lookup, not how the table is built.
TEST(CpuPasses, EqualisedMappingPicksTheTableEntryOfTheShadersBin) {
    Field field(200, 150);
    for (int y = 0; y < field.h; ++y)
        for (int x = 0; x < field.w; ++x)
            field.at(x, y) = x < 20 ? 0.f : float(std::pow(1.07, (x * 7 + y * 3) % 300) - 1.0);
    // Values are powers of 1.07 less 1, so log1p makes them evenly spaced, with exponents up to
    // 299. Zeros fill the first 20 columns and also turn up further right wherever the exponent is
    // 0, as at x = 30, y = 30.
    const float hi = splatmodel::extremes(field).second;
    const std::vector<float> sample = cpu::sampleField(field.v.data(), field.w, field.h, 512);
    ASSERT_EQ(sample, field.v) << "a view smaller than the sample is sampled whole";
    const std::vector<float> table =
        splatscale::equalisationTable(sample.data(), sample.size(), hi);
    const std::vector<std::uint8_t> lookup = splatmodel::numberedTexels();
    std::vector<std::uint8_t> rgba(4 * field.v.size());
    cpu::mapFieldEqualised(field.v.data(), field.w, field.h, hi, table, lookup.data(),
                           cpu::clearedDiffuse, rgba.data());
    const int bins = int(table.size());
    // A table entry is itself a scale position, turned into a texel the same way as in the plain
    // mapping.
    auto texelOfBin = [&](int b) {
        return std::clamp(int(std::floor(table[std::size_t(b)] * 1024.f)), 0, 1023);
    };
    for (std::size_t i = 0; i < field.v.size(); ++i) {
        const float d = field.v[i];
        if (d == 0.f) {
            EXPECT_TRUE(isCleared(rgba, i, cpu::clearedDiffuse));
            continue;
        }
        const int bin = splatscale::equalisationBin(d, hi, bins);
        // The bin position before flooring, in double. Near a whole number float rounding may
        // choose either neighbour, so both are accepted there. The maximum gives exactly the bin
        // count and so takes that tolerant branch.
        const double t = std::log1p(double(d)) / std::log1p(double(hi)) * bins;
        const int got = splatmodel::numberedTexelOf(rgba, i);
        if (std::fabs(t - std::round(t)) < 1e-3)
            EXPECT_TRUE(got == texelOfBin(bin) || got == texelOfBin(std::max(bin - 1, 0)) ||
                        got == texelOfBin(std::min(bin + 1, bins - 1)))
                << "value " << d;
        else
            EXPECT_EQ(got, texelOfBin(bin)) << "value " << d << ", bin " << bin;
    }
}

// The normal map of heights made by the CPU mapping, against the model run on the same
// heights, for every filter, bump scale and a look scale whose taps fall between texels.
TEST(CpuPasses, NormalMapFollowsTheModelAtEveryLookScale) {
    // One lone peak, a flat block with sharp edges, and a slope with a sawtooth every five rows:
    // isolated, zero and steady gradients in one field. The slope reaches 11.5, which is the
    // maximum.
    Field field(64, 48);
    field.at(12, 12) = 9.f;
    for (int y = 28; y < 40; ++y)
        for (int x = 6; x < 20; ++x)
            field.at(x, y) = 4.f;
    for (int y = 4; y < 44; ++y)
        for (int x = 30; x < 60; ++x)
            field.at(x, y) = float(x - 29) * 0.25f + float(y % 5);
    const float hi = splatmodel::extremes(field).second;
    const std::vector<std::uint8_t> ramp = cpu::rampTexels(splatmodel::grayRamp());
    for (const splatmodel::Filter &f : splatmodel::filters()) {
        // The CPU pass gets the table found by name and the model gets its own, so a difference
        // between the two tables shows up as channels that are off. Both use the same half width.
        const NormalFilterTable named = normalFilterTable(f.name);
        const int half = named.half;
        for (float scale : {10.f, 0.5f, -3.f})
            for (float look : {1.f, 1.5f, 2.25f})
                for (const auto &[w, h] : {std::pair(64, 48), std::pair(1, 48), std::pair(48, 1)}) {
                    SCOPED_TRACE(std::string(f.name) + ", bump scale " + std::to_string(scale) +
                                 ", look scale " + std::to_string(look) + ", " + std::to_string(w) +
                                 " x " + std::to_string(h));
                    Field part(w, h);
                    // Thin views are cut from column 40 or row 30, because column 0 and row 0 of
                    // the field are empty and would give only flat normals.
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            part.at(x, y) = field.at(x + (w == 1 ? 40 : 0), y + (h == 1 ? 30 : 0));
                    std::vector<std::uint8_t> heights(4 * part.v.size()), normals(heights.size());
                    // The maximum is that of the whole field, even for a thin view whose own peak
                    // is lower.
                    cpu::mapField(part.v.data(), w, h, {true, 0.f, hi}, ramp.data(),
                                  cpu::clearedHeight, heights.data());
                    cpu::normalMap(heights.data(), w, h, {named.table, half},
                                   cpu::normalFilterStep(look, w), cpu::normalFilterStep(look, h),
                                   scale, normals.data());
                    Field grey(w, h);
                    // The model reads the heights after their rounding to bytes, so that rounding
                    // cannot count as a difference between the two.
                    for (std::size_t i = 0; i < grey.v.size(); ++i)
                        grey.v[i] = float(heights[4 * i]) / 255.f;
                    int off = 0;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const Rgba4 model =
                                splatmodel::normalTexel(grey, x, y, f.table, half, scale, look);
                            // Each comparison adds 0 or 1, so a case reports one count instead of
                            // a failure for every channel.
                            for (int k = 0; k < 4; ++k)
                                off += std::fabs(normals[4 * std::size_t(y * w + x) + k] / 255.f -
                                                 model[k]) > 1.f / 255.f;
                        }
                    EXPECT_EQ(off, 0) << "channels more than 1 / 255 from the model";
                }
    }
}

TEST(CpuPasses, LitReliefFollowsTheModel) {
    const struct Case {
        const char *name;
        Rgba4 ambient, diffuse, specular;
        bool useSpecular;
        float exponent;
        bool heightToAlpha;
    } cases[] = {
        {"defaults",
         {1, 1, 1, 1},
         {0, 0, 0, 1},
         {150 / 255.f, 150 / 255.f, 150 / 255.f, 1},
         true,
         32.f,
         false},
        {"ambient and diffuse, no specular",
         {60 / 255.f, 90 / 255.f, 120 / 255.f, 1},
         {200 / 255.f, 150 / 255.f, 100 / 255.f, 1},
         {0, 0, 0, 1},
         false,
         32.f,
         false},
        {"specular, exponent 1", {0, 0, 0, 1}, {0, 0, 0, 1}, {0.6f, 0.8f, 1, 1}, true, 1.f, false},
        {"specular, exponent 0", {0, 0, 0, 1}, {0, 0, 0, 1}, {0.6f, 0.8f, 1, 1}, true, 0.f, false},
        {"specular, exponent 5000", {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, true, 5000.f, false},
        {"saturating light is clamped", {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, true, 4.f, false},
        {"alpha from the height",
         {0.2f, 0.3f, 0.4f, 1},
         {0.8f, 0.6f, 0.4f, 1},
         {0.5f, 0.5f, 0.5f, 1},
         true,
         8.f,
         true},
    };
    // Every normal byte triple of a coarse grid with a height, against colours of every kind.
    const int w = 4096, h = 4;
    // Every byte below depends only on i modulo 256, so the 16384 pixels repeat 256 combinations.
    // Changing a multiplier changes which normals meet which colours.
    std::vector<std::uint8_t> normals(4 * w * h), diffuse(normals.size()), lit(normals.size());
    for (int i = 0; i < w * h; ++i) {
        // The odd factors 37 and 11 run through all 256 byte values, while the third channel stays
        // within 128 to 255. Pixel 10 gets 114, 110, 178 and height 10.
        normals[4 * i] = std::uint8_t((i * 37) % 256);
        normals[4 * i + 1] = std::uint8_t((i * 11) % 256);
        normals[4 * i + 2] = std::uint8_t(128 + (i * 5) % 128);
        normals[4 * i + 3] = std::uint8_t(i % 256);
        for (int k = 0; k < 4; ++k)
            diffuse[4 * i + k] = std::uint8_t((i * (k + 3) * 13) % 256);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cpu::Lighting light;
        // The CPU lighting takes three channels per colour while the model takes four; the fourth
        // is 1 in every case above.
        for (int k = 0; k < 3; ++k) {
            light.ambient[k] = c.ambient[k];
            light.diffuse[k] = c.diffuse[k];
            light.specular[k] = c.specular[k];
        }
        light.useSpecular = c.useSpecular;
        light.specularExponent = c.exponent;
        light.heightToAlpha = c.heightToAlpha;
        cpu::litRelief(normals.data(), diffuse.data(), w, h, light, lit.data());
        splatmodel::Lighting model;
        model.ambient = c.ambient;
        model.diffuse = c.diffuse;
        model.specular = c.specular;
        model.useSpecular = c.useSpecular;
        model.exponent = c.exponent;
        model.heightToAlpha = c.heightToAlpha;
        int off = 0;
        for (int i = 0; i < w * h; ++i) {
            Rgba4 n, d;
            for (int k = 0; k < 4; ++k) {
                n[k] = normals[4 * i + k] / 255.f;
                d[k] = diffuse[4 * i + k] / 255.f;
            }
            const Rgba4 e = splatmodel::lit(n, d, model);
            // Rounding to the nearest byte costs up to half a step, and the remaining 0.1 allows
            // for float error. If the model gives 127.5 / 255, bytes 127 and 128 both pass and 129
            // fails. Truncating instead of rounding would exceed this bound.
            for (int k = 0; k < 4; ++k)
                off += std::fabs(lit[4 * i + k] / 255.f - e[k]) > 0.6f / 255.f;
        }
        EXPECT_EQ(off, 0) << "channels more than 0.6 / 255 from the model";
    }
}
