// The CPU blur against the exact truncated Gaussian on the inputs that are worst for each of
// its paths, and its exact path against the model of the GPU's.
#include "CpuBlur.h"
#include "SplatModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace cvn;
using splatmodel::Field;

namespace {

// The exact truncated Gaussian of radius r in double, rows then columns, borders repeated.
std::vector<double> exactBlur(const Field &in, int r, double sigma) {
    std::vector<double> w(std::size_t(2 * r + 1));
    double z = 0.0;
    for (int i = -r; i <= r; ++i)
        z += w[std::size_t(i + r)] = std::exp(-double(i) * i / (2.0 * sigma * sigma));
    for (double &x : w)
        x /= z;
    const int W = in.w, H = in.h;
    std::vector<double> across(in.v.size()), out(in.v.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double s = 0.0;
            for (int i = -r; i <= r; ++i)
                s += w[std::size_t(i + r)] * in.clamped(x + i, y);
            across[std::size_t(y) * W + x] = s;
        }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double s = 0.0;
            for (int i = -r; i <= r; ++i)
                s += w[std::size_t(i + r)] *
                     across[std::size_t(std::clamp(y + i, 0, H - 1)) * W + x];
            out[std::size_t(y) * W + x] = s;
        }
    return out;
}

struct Input {
    std::string name;
    Field field;
};

// Single lit pixels at many phases of the blocks, a pile of 1000 beside 1s, a half-plane on
// three borders, one-pixel lines (one on the border), a one-pixel checkerboard.
std::vector<Input> worstInputs(int w, int h) {
    // Positions clamped into the view, so that thin views take the same inputs.
    auto at = [&](Field &f, int x, int y) -> float & {
        return f.at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
    };
    std::vector<Input> inputs;
    Field single(w, h);
    for (int i = 0; i < 9; ++i)
        at(single, (7 + 37 * i) % w, (3 + 29 * i) % h) = 1.f;
    at(single, 0, 0) = 1.f;
    at(single, w - 1, h / 2) = 1.f;
    inputs.push_back({"single pixels", single});
    Field pile(w, h);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            at(pile, w / 3 + dx, h / 2 + dy) = 1.f;
    at(pile, w / 3, h / 2) = 1000.f;
    at(pile, 2 * w / 3, h / 3) = 1000.f;
    at(pile, 2 * w / 3 + 1, h / 3) = 1.f;
    inputs.push_back({"pile of 1000 beside 1s", pile});
    Field half(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            half.at(x, y) = 1.f;
    inputs.push_back({"half-plane on the border", half});
    Field lines(w, h);
    for (int x = 0; x < w; ++x) {
        lines.at(x, h / 2) = 1.f;
        lines.at(x, 0) = 1.f;
    }
    for (int y = 0; y < h; ++y)
        lines.at(w / 4, y) = 1.f;
    inputs.push_back({"one-pixel lines", lines});
    Field checker(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            checker.at(x, y) = float((x + y) % 2);
    inputs.push_back({"checkerboard", checker});
    return inputs;
}

// Whether a lit pixel lies within Chebyshev distance r of each pixel.
std::vector<bool> support(const Field &in, int r) {
    const int W = in.w, H = in.h;
    std::vector<bool> rows(in.v.size()), out(in.v.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int i = std::max(0, x - r); i <= std::min(W - 1, x + r) && !rows[y * W + x]; ++i)
                rows[std::size_t(y) * W + x] = in.at(i, y) != 0.f;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int i = std::max(0, y - r); i <= std::min(H - 1, y + r) && !out[y * W + x]; ++i)
                out[std::size_t(y) * W + x] = rows[std::size_t(i) * W + x];
    return out;
}

const char *pathName(cpu::BlurPath p) {
    return p == cpu::BlurPath::Exact     ? "exact"
           : p == cpu::BlurPath::Cascade ? "cascade"
                                         : "windowed";
}

} // namespace

// The bound each path keeps, of the exact field's peak: float rounding for the exact path,
// the cascade's 0.41 / 255, the windowed path's 0.66 / 255 (both bounds hold for every
// non-negative density).
TEST(CpuBlur, EveryPathStaysWithinItsBoundOfTheExactTruncatedGaussian) {
    const struct Case {
        int radius;
        float sigma;
        cpu::BlurPath path;
        int w, h;
    } cases[] = {
        {5, 3.f, cpu::BlurPath::Exact, 96, 64},
        {20, 3.f, cpu::BlurPath::Exact, 128, 96},
        {20, 10.f, cpu::BlurPath::Windowed, 128, 96},
        {20, 8.f, cpu::BlurPath::Windowed, 128, 96},
        {64, 8.f, cpu::BlurPath::Windowed, 200, 120},
        {64, 16.f, cpu::BlurPath::Windowed, 200, 120},
        {64, 32.f, cpu::BlurPath::Windowed, 200, 120},
        {64, 40.f, cpu::BlurPath::Windowed, 200, 120},
        {128, 3.f, cpu::BlurPath::Windowed, 200, 120},
        {128, 16.f, cpu::BlurPath::Windowed, 256, 160},
        {128, 40.f, cpu::BlurPath::Windowed, 256, 160},
        {129, 16.f, cpu::BlurPath::Cascade, 256, 160},
        {129, 40.f, cpu::BlurPath::Windowed, 256, 160},
        {512, 3.f, cpu::BlurPath::Exact, 256, 160},
        {512, 64.f, cpu::BlurPath::Cascade, 256, 160},
        {512, 128.f, cpu::BlurPath::Windowed, 256, 160},
        {512, 300.f, cpu::BlurPath::Windowed, 256, 160},
    };
    cpu::FieldBlur blur;
    for (const Case &c : cases) {
        const std::string what = "radius " + std::to_string(c.radius) + ", sigma " +
                                 std::to_string(c.sigma) + ", " + pathName(c.path);
        SCOPED_TRACE(what);
        const cpu::CpuBlurPlan plan =
            cpu::cpuBlurPlan(planBlur(c.radius, c.sigma, c.w, c.h, 1 << 20));
        ASSERT_EQ(plan.path, c.path) << "the path taken";
        const float bound = c.path == cpu::BlurPath::Exact     ? 1e-5f
                            : c.path == cpu::BlurPath::Cascade ? 0.41f / 255.f
                                                               : 0.66f / 255.f;
        std::string worst;
        for (const Input &input : worstInputs(c.w, c.h)) {
            SCOPED_TRACE(input.name);
            Field got(c.w, c.h);
            const cpu::Extremes e = blur.blur(plan, input.field.v.data(), got.v.data(), c.w, c.h);
            const std::vector<double> exact = exactBlur(input.field, c.radius, c.sigma);
            double peak = 0.0, error = 0.0;
            for (double v : exact)
                peak = std::max(peak, v);
            for (std::size_t i = 0; i < exact.size(); ++i)
                error = std::max(error, std::fabs(double(got.v[i]) - exact[i]));
            EXPECT_LE(error / peak, bound);
            const auto [lo, hi] = splatmodel::extremes(got);
            EXPECT_EQ(e.min, lo);
            EXPECT_EQ(e.max, hi);
            EXPECT_GE(lo, 0.f) << "a negative field has no colour";
            // A kernel cut off before 4.2 sigma keeps its edge: zero exactly where no lit
            // pixel is within the radius.
            if (c.path == cpu::BlurPath::Windowed && c.radius < 4.2f * c.sigma) {
                const std::vector<bool> lit = support(input.field, c.radius);
                int wrong = 0;
                for (std::size_t i = 0; i < lit.size(); ++i)
                    wrong += lit[i] != (got.v[i] > 0.f);
                EXPECT_EQ(wrong, 0) << "pixels whose support differs";
            }
            char line[96];
            std::snprintf(line, sizeof line, " %.3f", 255.0 * error / peak);
            worst += line;
        }
        std::printf("%-40s field error x 255 per input:%s\n", what.c_str(), worst.c_str());
    }
}

// A single lit pixel at every phase of the largest block (and of the cascade's reduction),
// in the middle and at the border: a column of them, so that the field is the blur along x.
TEST(CpuBlur, ASinglePixelAtEveryPhaseStaysWithinTheBound) {
    const struct Case {
        int radius;
        float sigma;
        cpu::BlurPath path;
    } cases[] = {
        {20, 8.f, cpu::BlurPath::Windowed},    {64, 16.f, cpu::BlurPath::Windowed},
        {129, 40.f, cpu::BlurPath::Windowed},  {128, 3.f, cpu::BlurPath::Windowed},
        {512, 300.f, cpu::BlurPath::Windowed}, {129, 16.f, cpu::BlurPath::Cascade},
        {512, 64.f, cpu::BlurPath::Cascade},
    };
    const int w = 700, phases = 256;
    cpu::FieldBlur blur;
    for (const Case &c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + ", sigma " + std::to_string(c.sigma));
        // The cascade's levels with their margins need some height.
        const int h = c.path == cpu::BlurPath::Cascade ? 64 : 1;
        const cpu::CpuBlurPlan plan = cpu::cpuBlurPlan(planBlur(c.radius, c.sigma, w, h, 1 << 20));
        ASSERT_EQ(plan.path, c.path);
        const float bound = c.path == cpu::BlurPath::Cascade ? 0.41f / 255.f : 0.66f / 255.f;
        double worst = 0.0;
        for (int at : {0, (w - phases) / 2 / phases * phases})
            for (int p = 0; p < phases; ++p) {
                Field in(w, h);
                for (int y = 0; y < h; ++y)
                    in.at(at + p, y) = 1.f;
                Field got(w, h);
                blur.blur(plan, in.v.data(), got.v.data(), w, h);
                Field line(w, 1);
                line.at(at + p, 0) = 1.f;
                const std::vector<double> exact = exactBlur(line, c.radius, c.sigma);
                const double peak = *std::max_element(exact.begin(), exact.end());
                for (int y = 0; y < h; y += std::max(h - 1, 1))
                    for (int x = 0; x < w; ++x)
                        worst =
                            std::max(worst, std::fabs(got.at(x, y) - exact[std::size_t(x)]) / peak);
            }
        EXPECT_LE(worst, bound);
        std::printf("radius %d, sigma %g: worst single pixel x 255: %.3f\n", c.radius,
                    double(c.sigma), 255.0 * worst);
    }
}

// The exact path is the GPU's formula: its weights, clamped reads, summed in its order.
TEST(CpuBlur, TheExactPathIsTheModelOfTheGpuPasses) {
    const struct Case {
        int radius;
        float sigma;
        int w, h;
    } cases[] = {{5, 3.f, 64, 48}, {1, 0.f, 64, 48}, {11, 2.f, 1, 40}, {9, 4.f, 40, 1}};
    cpu::FieldBlur blur;
    for (const Case &c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + ", sigma " + std::to_string(c.sigma) +
                     ", " + std::to_string(c.w) + " x " + std::to_string(c.h));
        const cpu::CpuBlurPlan plan = cpu::cpuBlurPlan(planBlur(c.radius, c.sigma, c.w, c.h, 64));
        ASSERT_EQ(plan.path, cpu::BlurPath::Exact);
        for (const Input &input : worstInputs(c.w, c.h)) {
            SCOPED_TRACE(input.name);
            Field got(c.w, c.h);
            blur.blur(plan, input.field.v.data(), got.v.data(), c.w, c.h);
            const Field model = splatmodel::blur(input.field, c.radius, c.sigma);
            const float peak = splatmodel::extremes(model).second;
            for (std::size_t i = 0; i < got.v.size(); ++i)
                ASSERT_NEAR(got.v[i], model.v[i], 1e-6f * peak) << "pixel " << i;
        }
    }
}
