// Whole frames made on the CPU (OpenGL in software) against the same frames made by the
// shaders: the view's pixels, on the default graph, at every mapping, radius and filter.
#include "StageFixture.h"

#include "SplattingExtrasWidget.h"

#include <QCheckBox>

#include <functional>

namespace cvn::test {
namespace {

class CpuFrame : public DefaultGraph {
protected:
    void SetUp() override {
        DefaultGraph::SetUp();
        if (HasFatalFailure())
            return;
        extras = std::make_unique<SplattingExtrasWidget>();
        widget->makeCurrent();
        renderer = std::make_unique<GraphSplattingInteractorComponent>(panel.get(), extras.get());
        loadDefaultGraph();
    }
    void TearDown() override {
        qunsetenv("CORVENA_SPLAT_GPU");
        DefaultGraph::TearDown();
        extras.reset();
    }

    struct Made {
        QImage picture;
        FloatImage density;
    };
    /// The view after a full frame made on the CPU or by the shaders, and its density.
    Made made(bool onCpu) {
        if (onCpu)
            qunsetenv("CORVENA_SPLAT_GPU");
        else
            qputenv("CORVENA_SPLAT_GPU", "1");
        EXPECT_TRUE(frame());
        EXPECT_EQ(Access::madeOnCpu(*renderer), onCpu);
        return {readFramebufferBytes(0, 0, w(), h()), Access::densityImage(*renderer)};
    }

    std::unique_ptr<SplattingExtrasWidget> extras;
};

// The diffuse map may take the lookup texel beside the shader's where a value lies on a
// boundary between texels (the shaders' log and pow are not the CPU's), and the blur sums in
// another order: a few pixels a few levels off (an equalised scale's bins can be far apart in
// colour). The normals round within one level, which the light may turn into two. Without
// the blur a pixel whose count differs by one element (the CPU's count of a line's end, see
// CpuDensity.h) can take any colour: those are the only ones far off.
TEST_F(CpuFrame, PicturesAreTheShadersWithinAFewLevels) {
    const struct Case {
        const char *what;
        std::function<void()> set;
    } cases[] = {
        {"relief, the defaults", [] {}},
        {"colour-mapped, log", [&] { panel->bumpmapGB->setChecked(false); }},
        {"colour-mapped, linear",
         [&] {
             panel->bumpmapGB->setChecked(false);
             panel->linearMappingRB->setChecked(true);
         }},
        {"equalised",
         [&] { extras->findChild<QCheckBox *>("equalisedMappingCB")->setChecked(true); }},
        {"radius 20, sigma 8",
         [&] {
             panel->diffuseRadiusSP->setValue(20);
             panel->edgesSplattingSigmaSP->setValue(8.0);
         }},
        {"radius 129: the cascade",
         [&] {
             panel->diffuseRadiusSP->setValue(129);
             panel->edgesSplattingSigmaSP->setValue(40.0);
         }},
        {"no blur", [&] { panel->diffuseSplattingGB->setChecked(false); }},
        {"nodes", [&] { panel->nodeSplattingRB->setChecked(true); }},
        {"Sobel 3x3, specular off, bump scale 4",
         [&] {
             panel->normalMapFilterCB->setCurrentIndex(0);
             panel->specularCB->setChecked(false);
             panel->scaleFactorSP->setValue(4.0);
         }},
    };
    const int filter = panel->normalMapFilterCB->currentIndex();
    auto defaults = [&] {
        panel->bumpmapGB->setChecked(true);
        panel->logMappingRB->setChecked(true);
        extras->findChild<QCheckBox *>("equalisedMappingCB")->setChecked(false);
        panel->diffuseSplattingGB->setChecked(true);
        panel->diffuseRadiusSP->setValue(5);
        panel->edgesSplattingSigmaSP->setValue(3.0);
        panel->edgeSplattingRB->setChecked(true);
        panel->normalMapFilterCB->setCurrentIndex(filter);
        panel->specularCB->setChecked(true);
        panel->scaleFactorSP->setValue(1.0);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        defaults();
        c.set();
        const Made gpu = made(false), cpu = made(true);
        const QImage &a = gpu.picture, &b = cpu.picture;
        ASSERT_EQ(a.size(), b.size());
        const bool blurred = panel->diffuseSplattingGB->isChecked();
        int worst = 0, covered = 0, off = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
                off += d > 2 ? 1 : 0;
                covered += p != a.pixel(0, 0) ? 1 : 0;
                // Rows of the read-back run bottom-up.
                const int row = a.height() - 1 - y;
                if (blurred || gpu.density.at(x, row)[0] == cpu.density.at(x, row)[0])
                    worst = std::max(worst, d);
            }
        EXPECT_GT(covered, a.width() * a.height() / 20) << "a picture to compare";
        EXPECT_LE(off, a.width() * a.height() / 200) << "pixels more than 2 levels off";
        EXPECT_LE(worst, 12) << "the largest difference, of 255, where the counts agree";
        if (HasFailure()) {
            save(a, std::string("cpu-frame-gpu-") + c.what);
            save(b, std::string("cpu-frame-cpu-") + c.what);
            return;
        }
    }
}

} // namespace
} // namespace cvn::test
