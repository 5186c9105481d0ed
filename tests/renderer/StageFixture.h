#ifndef STAGEFIXTURE_H
#define STAGEFIXTURE_H

// Helpers of the tests of the last stages: exact inputs written into textures, whole-image
// comparisons with the model that print the pixels that differ, and pictures for looking.

#include "RendererFixture.h"

#include <corvena/GlObjects.h>
#include <corvena/GlScene.h>
#include <corvena/io/GraphImport.h>

#include <QSet>

#include <algorithm>
#include <cctype>

#include <functional>
#include <sstream>
#include <string>

namespace cvn::test {

/// Makes GlFixture's image writer reachable without a GL fixture.
struct ImageWriter : GlFixture {
    using GlFixture::saveImage;
    void TestBody() override {}
};

/// The relief's light as the panel sets it.
struct PanelLight {
    const char *name;
    Color ambient, diffuse, specular;
    bool useSpecular;
    int exponent;
    bool graphColours; ///< edge splatting with graph colours: alpha from the height
};

class StageFixture : public RendererFixture {
protected:
    /// The view after the relief pass of normal and diffuse maps of the test's own (RGBA
    /// floats, rows bottom-up) over under, with the light set on the panel.
    FloatImage reliefOf(const PanelLight &light, const std::vector<float> &normals,
                        const std::vector<float> &colours, const splatmodel::Rgba4 &under) {
        panel->setButtonBackgroundColor(panel->ambientButton, light.ambient);
        panel->setButtonBackgroundColor(panel->diffuseButton, light.diffuse);
        panel->setButtonBackgroundColor(panel->specularButton, light.specular);
        panel->specularCB->setChecked(light.useSpecular);
        panel->specularExponentSP->setValue(light.exponent);
        (light.graphColours ? panel->graphColorsRB : panel->densityColorMappingRB)
            ->setChecked(true);
        const RenderTargets &t = Access::targets(*renderer);
        writeTexture(t.normalMap.get(), w(), h(), normals);
        // Graph colours take the blurred colours as the diffuse map: both hold the same.
        writeTexture(t.diffuseMapTexture(), w(), h(), colours);
        writeTexture(t.blurredColor.get(), w(), h(), colours);
        paintView(under);
        Access::renderSplatFieldWithBumpMapping(*renderer);
        return viewPixels();
    }

    /// Overwrites a whole texture of the renderer with RGBA floats (rows bottom-up).
    static void writeTexture(GLuint texture, int w, int h, const std::vector<float> &rgba) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    int w() const { return viewSize().width(); }
    int h() const { return viewSize().height(); }

    /// The view's own framebuffer, as the last frame left it.
    FloatImage viewPixels() const {
        widget->makeCurrent();
        return readFramebuffer(0, 0, w(), h());
    }

    /// Fills the view with a colour, standing for the graph image kept in the background.
    void paintView(const splatmodel::Rgba4 &c) const {
        widget->makeCurrent();
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glPopAttrib();
    }

    static splatmodel::Rgba4 unitBackground(const Color &c) {
        return {c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, 0.f};
    }

    static std::string save(const QImage &image, const std::string &name) {
        return ImageWriter::saveImage(image, name);
    }
};

/// The example graph the viewer opens with, on a 320 x 240 view.
class DefaultGraph : public StageFixture {
protected:
    QSize viewSize() const override { return QSize(320, 240); }

    void loadDefaultGraph() {
        ImportResult result = importGraph(CORVENA_SOURCE_DIR "/examples/default.graphml");
        ASSERT_TRUE(result.ok()) << result.error;
        view->setGraph(result.graph.get());
        renderer->setView(view.get());
        Access::allowDrawing(*renderer);
        graph = std::move(result.graph);
        layout = nullptr;
        sizes = nullptr;
        colors = nullptr;
        widget->makeCurrent();
    }

    /// Fails unless the picture has some variety: blank, black or one-colour is a fault.
    static void expectAPicture(const QImage &img, const std::string &path) {
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(img.pixel(x, y) | 0xff000000u);
        EXPECT_GT(colours.size(), 16) << "too few colours for a density picture: " << path;
    }
};

/// Compares an image with what the model expects, channel by channel within tol, on the
/// first `channels` channels. Fails with the first few differing pixels (both values) and
/// the count; returns the number of pixels off.
inline int expectImageNear(const FloatImage &got,
                           const std::function<splatmodel::Rgba4(int, int)> &expected, float tol,
                           int channels = 4, const std::string &what = "") {
    int off = 0;
    std::ostringstream first;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const Rgba g = got.at(x, y);
            const splatmodel::Rgba4 e = expected(x, y);
            bool bad = false;
            for (int k = 0; k < channels; ++k)
                bad = bad || !(std::fabs(g[k] - e[k]) <= tol);
            if (bad && ++off <= 5)
                first << "\n  pixel (" << x << ", " << y << "): got (" << g[0] << ", " << g[1]
                      << ", " << g[2] << ", " << g[3] << "), model (" << e[0] << ", " << e[1]
                      << ", " << e[2] << ", " << e[3] << ")";
        }
    std::string saved;
    if (off > 0) {
        // Both pictures beside the test's name, for looking at what differs.
        FloatImage model{got.width, got.height, std::vector<float>(got.data.size())};
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x) {
                const splatmodel::Rgba4 e = expected(x, y);
                std::copy(e.begin(), e.end(), &model.data[std::size_t(4 * (y * got.width + x))]);
            }
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name() + "-" + what;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
                c = '_';
        saved = "\n  saved " + ImageWriter::saveImage(got.toImage(), name + "-got") + " and " +
                ImageWriter::saveImage(model.toImage(), name + "-expected");
    }
    EXPECT_EQ(off, 0) << what << ": " << off << " of " << got.width * got.height
                      << " pixels differ by more than " << tol << first.str() << saved;
    return off;
}

} // namespace cvn::test

#endif
