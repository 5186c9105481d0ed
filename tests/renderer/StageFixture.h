#ifndef STAGEFIXTURE_H
#define STAGEFIXTURE_H

// Helpers of the tests of the last stages: exact inputs written into textures, whole-image
// comparisons with the model that print the pixels that differ, and pictures for looking.

#include "RendererFixture.h"

#include <corvena/GlObjects.h>
#include <corvena/GlScene.h>
#include <corvena/io/GraphImport.h>

#include <QSet>

#include <functional>
#include <sstream>
#include <string>

namespace cvn::test {

/// Makes GlFixture's image writer reachable without a GL fixture.
struct ImageWriter : GlFixture {
    using GlFixture::saveImage;
    void TestBody() override {}
};

class StageFixture : public RendererFixture {
protected:
    /// A float field texture as the density pass leaves it: the value in red and green.
    static GlTexture uploadField(const splatmodel::Field &f) {
        std::vector<float> texels(4 * f.v.size(), 0.f);
        for (std::size_t i = 0; i < f.v.size(); ++i)
            texels[4 * i] = texels[4 * i + 1] = f.v[i];
        GLuint name = 0;
        glGenTextures(1, &name);
        GlTexture tex(name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, f.w, f.h, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return tex;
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
    EXPECT_EQ(off, 0) << what << ": " << off << " of " << got.width * got.height
                      << " pixels differ by more than " << tol << first.str();
    return off;
}

} // namespace cvn::test

#endif
