// The CPU passes (CpuBlur.h, CpuPasses.h) against the GPU passes they stand for, read back,
// on inputs of the test's own.
#include "StageFixture.h"

#include "ColorBar.h"
#include "CpuBlur.h"
#include "CpuPasses.h"
#include "GraphSplattingShaders.h"

#include <QCheckBox>

using namespace cvn;
using namespace cvn::test;
using splatmodel::Field;
using splatmodel::Rgba4;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An RGBA8 texture as its bytes.
Bytes bytesOf(const FloatImage &img) {
    // A byte k is read back as k / 255, and the product with 255 may land just below k. Rounding
    // recovers k where truncation could give k - 1.
    Bytes out(img.data.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint8_t(std::lround(img.data[i] * 255.f));
    return out;
}

// An index outside the lookup counts as no match, so callers may ask for the neighbours k - 1 and
// k + 1 at either end of the table without checking first.
bool sameTexel(const Bytes &image, std::size_t pixel, const Bytes &lookup, int texel) {
    if (texel < 0 || texel >= cpu::lookupTexels)
        return false;
    return std::equal(&image[4 * pixel], &image[4 * pixel] + 4, &lookup[4 * std::size_t(texel)]);
}

bool isCleared(const Bytes &image, std::size_t pixel, cpu::Rgba8 c) {
    const std::uint8_t *p = &image[4 * pixel];
    return p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == c.a;
}

// Sets up a renderer that knows the extras panel, and supplies the inputs that the tests give to
// both the GPU and the CPU passes.
class CpuAgainstGpu : public StageFixture {
protected:
    // Width and height differ, so a pass that mixed up the two would not go unnoticed.
    QSize viewSize() const override { return QSize(256, 192); }

    void SetUp() override {
        StageFixture::SetUp();
        if (HasFatalFailure())
            return;
        // With the extras, for the equalised mapping.
        extras = std::make_unique<SplattingExtrasWidget>();
        // Takes the place of any renderer the base class set up, so the view and the permission to
        // draw have to be given to this one.
        renderer = std::make_unique<GraphSplattingInteractorComponent>(panel.get(), extras.get());
        renderer->setView(view.get());
        Access::allowDrawing(*renderer);
        widget->makeCurrent();
    }
    void TearDown() override {
        StageFixture::TearDown();
        // The renderer was given a plain pointer to the extras, so they are released only after
        // the base class has torn down.
        extras.reset();
    }

    /// Single pixels, a pile of 1000 beside 1s, a line and a block on the border.
    Field density() const {
        // The twelve pixels step by 53 and 41 and wrap at the borders, for instance to (20, 18)
        // for i = 5, which spreads them over the view without a regular grid.
        Field f(w(), h());
        for (int i = 0; i < 12; ++i)
            f.at((11 + 53 * i) % w(), (5 + 41 * i) % h()) = 1.f;
        f.at(w() / 3, h() / 2) = 1000.f;
        f.at(w() / 3 + 1, h() / 2) = 1.f;
        // Line and block are added rather than set, so where they cross, in the last 20 columns of
        // row 48, the count is 1 + 2 = 3.
        for (int x = 0; x < w(); ++x)
            f.at(x, h() / 4) += 1.f;
        for (int y = 0; y < h() / 3; ++y)
            for (int x = w() - 20; x < w(); ++x)
                f.at(x, y) += 2.f;
        return f;
    }

    /// Values from 1e-9 of the maximum to the maximum over the view, a column of zeros.
    Field sweep(float max) const {
        Field f(w(), h());
        // The values rise by a constant factor from pixel to pixel, one decade for each ninth of
        // the view, so small densities are tested as densely as large ones. Starting at x = 1
        // leaves column 0 empty.
        for (int y = 0; y < h(); ++y)
            for (int x = 1; x < w(); ++x)
                f.at(x, y) = max * float(std::pow(1e-9, 1.0 - double(y * w() + x) / (w() * h())));
        return f;
    }

    std::unique_ptr<SplattingExtrasWidget> extras;
};

} // namespace

// The exact path gives the GPU's field to rounding, the cascade its own formulas to rounding;
// the windowed path stands for the GPU's exact kernel within its bound.
TEST_F(CpuAgainstGpu, BlurGivesTheGpusFieldOnEveryPath) {
    // Blurs the same input on both sides and compares the fields and their extremes, for each way
    // the CPU has of doing it.
    ASSERT_TRUE(frame());
    // The radius alone does not decide the path: 512 is exact with sigma 3 but a cascade with
    // sigma 64, and 129 is windowed with sigma 40 but a cascade with sigma 16. The windowed bound
    // is about two thirds of one 8-bit level of the peak.
    const struct Case {
        int radius;
        float sigma;
        cpu::BlurPath path;
        float tolerance; // of the field's peak
    } cases[] = {
        {5, 3.f, cpu::BlurPath::Exact, 1e-6f},
        {512, 3.f, cpu::BlurPath::Exact, 1e-6f},
        {20, 10.f, cpu::BlurPath::Windowed, 0.66f / 255.f},
        {64, 40.f, cpu::BlurPath::Windowed, 0.66f / 255.f},
        {129, 40.f, cpu::BlurPath::Windowed, 0.66f / 255.f},
        {129, 16.f, cpu::BlurPath::Cascade, 1e-6f},
        {512, 64.f, cpu::BlurPath::Cascade, 1e-6f},
    };
    const Field input = density();
    const GlTexture tex = uploadField(input);
    // One object serves all the cases, so anything kept from an earlier radius or sigma that
    // spoilt a later blur would show.
    cpu::FieldBlur blur;
    for (const Case &c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius) + ", sigma " + std::to_string(c.sigma));
        panel->diffuseRadiusSP->setValue(c.radius);
        panel->edgesSplattingSigmaSP->setValue(c.sigma);
        ASSERT_TRUE(frame()); // makes the blur program of the radius
        const GLuint fieldTexture = Access::computeSplatField(*renderer, tex.get());
        const Field gpu = redOf(fieldTexture);
        const auto [gpuMin, gpuMax] = Access::reduce(*renderer, fieldTexture);
        // The CPU's plan is made from the renderer's own, so both sides work from the same radius
        // and sigma. The path is asserted because each tolerance holds for one path only.
        const cpu::CpuBlurPlan plan = cpu::cpuBlurPlan(Access::blurPlan(*renderer));
        ASSERT_EQ(plan.path, c.path);
        Field got(w(), h());
        // The blur returns the extremes along with the field; they are held below against those of
        // the GPU's reduction.
        const cpu::Extremes e = blur.blur(plan, input.v.data(), got.v.data(), w(), h());
        double error = 0.0;
        for (std::size_t i = 0; i < got.v.size(); ++i)
            error = std::max(error, std::fabs(double(got.v[i]) - gpu.v[i]));
        // The error is measured against the peak, not against each value: with a peak of 200 the
        // windowed path may be off by about 0.52 anywhere in the field.
        EXPECT_LE(error, c.tolerance * gpuMax) << "of the peak " << gpuMax;
        EXPECT_NEAR(e.max, gpuMax, c.tolerance * gpuMax);
        EXPECT_NEAR(e.min, gpuMin, c.tolerance * gpuMax);
    }
}

// The GPU's single-precision log and pow may put a value on the neighbouring texel where
// its position lies on a boundary; elsewhere both take the same texel.
TEST_F(CpuAgainstGpu, DiffuseMapAndHeightsTakeTheGpusTexel) {
    // Maps one sweep of densities through the colour scale and through the grey ramp, and finds
    // for each pixel the texel that the CPU chose. The CPU must match that texel, the GPU that
    // texel or, on a boundary, one beside it.
    ASSERT_TRUE(frame());
    const float max = 250.f;
    const Field field = sweep(max);
    const GlTexture tex = uploadField(field);
    const Bytes colours = cpu::rampTexels(panel->currentColorScale());
    const Bytes grey = cpu::rampTexels(splatmodel::grayRamp());
    // Mapping the field through this lookup yields texels from which the chosen index can be read
    // again, which colours could not give where neighbouring texels are alike.
    const Bytes numbered = splatmodel::numberedTexels();
    for (bool logMapping : {true, false}) {
        SCOPED_TRACE(logMapping ? "log" : "linear");
        (logMapping ? panel->logMappingRB : panel->linearMappingRB)->setChecked(true);
        // The linear mapping gets a minimum above zero, 0.00025 here, so that the minimum has an
        // effect. The first third of the sweep lies below it.
        const float lo = logMapping ? 0.f : max * 1e-6f;
        Access::generateDiffuseMap(*renderer, tex.get(), {lo, max});
        // The heights compared below are read from the target after this call, so it has to run
        // for each mapping, not only the diffuse map's pass.
        Access::generateNormalMap(*renderer, tex.get(), {lo, max});
        const struct Map {
            const char *name;
            Bytes gpu;
            const Bytes &lookup;
            cpu::Rgba8 cleared;
        } maps[] = {
            {"diffuse map", bytesOf(readTexture(Access::targets(*renderer).diffuseMapTexture())),
             colours, cpu::clearedDiffuse},
            {"heights", bytesOf(readTexture(Access::targets(*renderer).heights.get())), grey,
             cpu::clearedHeight},
        };
        const cpu::Mapping mapping{logMapping, lo, max};
        Bytes texels(4 * field.v.size());
        cpu::mapField(field.v.data(), w(), h(), mapping, numbered.data(), cpu::clearedDiffuse,
                      texels.data());
        for (const Map &m : maps) {
            SCOPED_TRACE(m.name);
            Bytes cpuMap(m.gpu.size());
            cpu::mapField(field.v.data(), w(), h(), mapping, m.lookup.data(), m.cleared,
                          cpuMap.data());
            int wrong = 0;
            for (std::size_t i = 0; i < field.v.size(); ++i) {
                // Zero density takes no texel at all: both images must hold the clear colour,
                // which differs between the two maps.
                if (field.v[i] == 0.f) {
                    wrong += !isCleared(m.gpu, i, m.cleared) || !isCleared(cpuMap, i, m.cleared);
                    continue;
                }
                const int k = splatmodel::numberedTexelOf(texels, i);
                const float position = splatmodel::mappingPosition(field.v[i], lo, max, logMapping);
                // This is the position in units of texels, so a whole number is a boundary:
                // position 0.5 gives 512, where texels 511 and 512 meet.
                const float t = position * 1024.f;
                const bool onBoundary = std::fabs(t - std::round(t)) < 2e-3f;
                const bool near = sameTexel(m.gpu, i, m.lookup, k) ||
                                  (onBoundary && (sameTexel(m.gpu, i, m.lookup, k - 1) ||
                                                  sameTexel(m.gpu, i, m.lookup, k + 1)));
                // The CPU gets no leeway on a boundary, because the index k came from the same CPU
                // mapping.
                wrong += !near || !sameTexel(cpuMap, i, m.lookup, k);
            }
            EXPECT_EQ(wrong, 0) << "pixels off the GPU's texel";
        }
    }
}

// The table is made of the same sample as the GPU's; the bins are the shader's.
TEST_F(CpuAgainstGpu, EqualisedMappingTakesTheGpusTableAndBins) {
    extras->findChild<QCheckBox *>("equalisedMappingCB")->setChecked(true);
    ASSERT_TRUE(frame());
    const float max = 40.f;
    const Field field = sweep(max);
    const GlTexture tex = uploadField(field);
    // The table has to be renewed for this field before the diffuse map is made, or the map would
    // use the one left by the frame.
    Access::updateEqualisation(*renderer, tex.get(), {0.f, max});
    Access::generateDiffuseMap(*renderer, tex.get(), {0.f, max});
    const Bytes gpu = bytesOf(readTexture(Access::targets(*renderer).diffuseMapTexture()));
    const std::vector<float> sample =
        cpu::sampleField(field.v.data(), w(), h(), splatscale::equalisationSampleSide);
    const std::vector<float> table =
        splatscale::equalisationTable(sample.data(), sample.size(), max);
    // The tables are compared for exact equality, which needs the same sample values on both
    // sides. The bins checked below are then looked up in a table that both share.
    ASSERT_EQ(table, Access::equalisation(*renderer));
    const Bytes colours = cpu::rampTexels(panel->currentColorScale());
    Bytes got(gpu.size());
    cpu::mapFieldEqualised(field.v.data(), w(), h(), max, table, colours.data(),
                           cpu::clearedDiffuse, got.data());
    const int bins = int(table.size());
    // Turns a bin into the lookup texel of its position. Both clamps matter at the ends: bins -1
    // and bins can be asked for as neighbours, and position 1 would give texel 1024, one past the
    // last.
    auto texelOfBin = [&](int b) {
        return std::clamp(int(std::floor(table[std::size_t(std::clamp(b, 0, bins - 1))] * 1024.f)),
                          0, 1023);
    };
    int wrong = 0;
    for (std::size_t i = 0; i < field.v.size(); ++i) {
        const float d = field.v[i];
        if (d == 0.f) {
            wrong +=
                !isCleared(gpu, i, cpu::clearedDiffuse) || !isCleared(got, i, cpu::clearedDiffuse);
            continue;
        }
        // The bins are equally wide in log(1 + d), and t is the bin before rounding down. With a
        // maximum of 40, a density of about 5.4 falls in the middle, since 6.4 is the square root
        // of 41.
        const double t = std::log1p(double(d)) / std::log1p(double(max)) * bins;
        const int b = splatscale::equalisationBin(d, max, bins);
        const bool onBoundary = std::fabs(t - std::round(t)) < 1e-3;
        // Both images get the same leeway here, unlike in the test of the plain mappings.
        auto near = [&](const Bytes &image) {
            return sameTexel(image, i, colours, texelOfBin(b)) ||
                   (onBoundary && (sameTexel(image, i, colours, texelOfBin(b - 1)) ||
                                   sameTexel(image, i, colours, texelOfBin(b + 1))));
        };
        wrong += !near(gpu) || !near(got);
    }
    EXPECT_EQ(wrong, 0) << "pixels off the bin's colour";
}

// From the GPU's own heights, for every filter, at a look scale whose taps fall between
// texels too.
TEST_F(CpuAgainstGpu, NormalMapIsTheGpusToRounding) {
    ASSERT_TRUE(frame());
    Field field = density();
    for (float &v : field.v)
        v = v > 0.f ? v : 0.f;
    // Adds a patch of saw teeth, rising by 0.5 a column over 17 columns and by 1 a row over 7
    // rows, so the filters meet gentle slopes as well as sudden drops.
    for (int y = 40; y < 120; ++y)
        for (int x = 100; x < 200; ++x)
            field.at(x, y) += float((x - 100) % 17) * 0.5f + float(y % 7);
    const float hi = splatmodel::extremes(field).second;
    const GlTexture tex = uploadField(field);
    for (const splatmodel::Filter &f : splatmodel::filters())
        for (float look : {1.f, 1.5f})
            for (float scale : {1.f, 10.f}) {
                const char *name = f.name;
                SCOPED_TRACE(std::string(name) + ", look scale " + std::to_string(look) +
                             ", bump scale " + std::to_string(scale));
                panel->normalMapFilterCB->setCurrentIndex(panel->normalMapFilterCB->findText(name));
                // A name that the box does not have would give index -1 and an empty text, and the
                // wrong filter would be compared without this check.
                ASSERT_EQ(panel->normalMapFilterCB->currentText().toStdString(), name);
                panel->scaleFactorSP->setValue(scale);
                Access::generateDiffuseMap(*renderer, tex.get(), {0.f, hi});
                Access::generateNormalMap(*renderer, tex.get(), {0.f, hi}, look);
                // Taking the GPU's heights as the CPU's input keeps a height that is one lookup
                // texel off from being counted as an error of the normals.
                const Bytes heights =
                    bytesOf(readTexture(Access::targets(*renderer).heights.get()));
                const Bytes gpu = bytesOf(readTexture(Access::targets(*renderer).normalMap.get()));
                const NormalFilterTable table = normalFilterTable(name);
                Bytes got(gpu.size());
                // The step between taps is worked out for each axis from its own size, as the view
                // is not square.
                cpu::normalMap(heights.data(), w(), h(), {table.table, table.half},
                               cpu::normalFilterStep(look, w()), cpu::normalFilterStep(look, h()),
                               scale, got.data());
                int worst = 0;
                for (std::size_t i = 0; i < got.size(); ++i)
                    worst = std::max(worst, std::abs(int(got[i]) - int(gpu[i])));
                // One level is allowed because both sides round to 8 bits, and a value near the
                // middle between two levels may go either way.
                EXPECT_LE(worst, 1) << "levels between the CPU's and the GPU's normal map";
            }
}

// The relief's fragment over the view, from the same maps, against the GPU's blended output.
TEST_F(CpuAgainstGpu, LitReliefIsTheGpusToRounding) {
    // Each case brings out one part of the light: the defaults, no specular, an exponent of 1,
    // sums beyond full brightness, and alpha taken from the height.
    const PanelLight cases[] = {
        {"defaults", Color(255, 255, 255), Color(0, 0, 0), Color(150, 150, 150), true, 32, false},
        {"ambient and diffuse", Color(60, 90, 120), Color(200, 150, 100), Color(150, 150, 150),
         false, 32, false},
        {"specular, exponent 1", Color(0, 0, 0), Color(0, 0, 0), Color(150, 200, 250), true, 1,
         false},
        {"saturating", Color(255, 255, 255), Color(255, 255, 255), Color(255, 255, 255), true, 4,
         false},
        {"alpha from the height", Color(60, 90, 120), Color(200, 150, 100), Color(150, 150, 150),
         true, 8, true},
    };
    ASSERT_TRUE(frame());
    std::vector<float> normals(4 * std::size_t(w() * h())), colours(normals.size());
    Bytes normalBytes(normals.size()), colourBytes(normals.size());
    // Fills both maps with patterns whose step differs by channel, so swapped channels would show.
    // The normal's third channel stays within 128 to 255, while the others use the whole range.
    // The GPU gets the bytes divided by 255, hence the same values as the CPU.
    for (std::size_t i = 0; i < normals.size() / 4; ++i)
        for (int k = 0; k < 4; ++k) {
            const int n = k == 2 ? 128 + int(i * 5 % 128) : int((i * (37 + 26 * k)) % 256);
            normalBytes[4 * i + k] = std::uint8_t(n);
            colourBytes[4 * i + k] = std::uint8_t((i * (k + 3) * 13) % 256);
            normals[4 * i + k] = float(n) / 255.f;
            colours[4 * i + k] = float(colourBytes[4 * i + k]) / 255.f;
        }
    const Rgba4 under{0.1f, 0.2f, 0.3f, 1.f};
    for (const PanelLight &c : cases) {
        SCOPED_TRACE(c.name);
        const FloatImage shown = reliefOf(c, normals, colours, under);
        // Read after the relief is drawn, so that the CPU lights with the settings the renderer
        // holds for this case, not with those of the case before.
        const OutputSettings s = Access::settings(*renderer).output;
        cpu::Lighting light;
        for (int k = 0; k < 3; ++k) {
            light.ambient[k] = s.ambient[k] / 255.f;
            light.diffuse[k] = s.diffuse[k] / 255.f;
            light.specular[k] = s.specular[k] / 255.f;
        }
        light.useSpecular = s.useSpecular;
        light.specularExponent = s.specularExponent;
        light.heightToAlpha = s.heightToAlpha;
        // Shows that the case's choice of graph colours reached the renderer; without it the alpha
        // case would test nothing new.
        ASSERT_EQ(light.heightToAlpha, c.graphColours);
        Bytes lit(normalBytes.size());
        cpu::litRelief(normalBytes.data(), colourBytes.data(), w(), h(), light, lit.data());
        expectImageNear(
            shown,
            [&](int x, int y) {
                // The CPU pass gives the fragment before blending, while the view holds it
                // blended, so the model lays it over the same colour first.
                Rgba4 src;
                for (int k = 0; k < 4; ++k)
                    src[k] = lit[4 * std::size_t(y * w() + x) + k] / 255.f;
                return splatmodel::over(src, under);
            },
            rgba8Tol, 3, "view");
    }
}
