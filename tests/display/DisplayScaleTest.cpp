// The splat on a scaled display (QT_SCALE_FACTOR, set per ctest entry): the picture covers
// the whole view and, box-filtered down to the view's logical size, matches the picture at
// scale 1 (which the entry at scale 1 writes for the others).
#include "GraphSplattingInteractor.h"

#include <GlFixture.h>

#include <corvena/GlMainView.h>
#include <corvena/GlMainWidget.h>
#include <corvena/GlScene.h>
#include <corvena/io/Generators.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace cvn;

namespace {

constexpr int logicalW = 200, logicalH = 150;

const QString referencePath = QStringLiteral(CORVENA_BINARY_DIR "/test-images/display-scale-1.png");

// Mean of the source pixels under each target pixel, weighted by the area they cover.
QImage boxDownsample(const QImage &src, int w, int h) {
    QImage out(w, h, QImage::Format_RGB32);
    const double sx = double(src.width()) / w, sy = double(src.height()) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0}, weight = 0;
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            for (int v = int(y0); v < int(std::ceil(y1)); ++v)
                for (int u = int(x0); u < int(std::ceil(x1)); ++u) {
                    const double wx = std::min(x1, u + 1.0) - std::max(x0, double(u));
                    const double wy = std::min(y1, v + 1.0) - std::max(y0, double(v));
                    const QRgb p = src.pixel(u, v);
                    sum[0] += wx * wy * qRed(p);
                    sum[1] += wx * wy * qGreen(p);
                    sum[2] += wx * wy * qBlue(p);
                    weight += wx * wy;
                }
            out.setPixel(x, y,
                         qRgb(int(std::lround(sum[0] / weight)), int(std::lround(sum[1] / weight)),
                              int(std::lround(sum[2] / weight))));
        }
    return out;
}

} // namespace

TEST(DisplayScale, TheSplatCoversTheViewAndLooksAsAtScaleOne) {
    const char *factorText = std::getenv("QT_SCALE_FACTOR");
    const double factor = factorText ? std::atof(factorText) : 1.0;
    ClusteredGraphParams params;
    params.nodes = 300;
    params.edges = 900;
    const std::unique_ptr<Graph> graph = makeClusteredGraph(params);

    GlMainView view;
    view.setGraph(graph.get());
    GlMainWidget *gl = view.getGlMainWidget();
    gl->resize(logicalW, logicalH);
    gl->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gl, 5000));
    ASSERT_NEAR(gl->devicePixelRatioF(), factor, 1e-6) << "the display scale did not apply";
    GraphSplattingInteractor splatting(nullptr);
    splatting.construct();
    ASSERT_TRUE(view.setCurrentInteractor(&splatting));
    bool drew = false;
    for (int i = 0; i < 100 && !drew; ++i) {
        gl->draw(true);
        drew = gl->interactorDrewLastFrame();
        if (!drew)
            QTest::qWait(25);
    }
    ASSERT_TRUE(drew) << "the splat never drew";

    const auto viewport = gl->getScene()->getViewport();
    const QImage picture =
        gl->grabImage(viewport[2], viewport[3]).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.width(), int(logicalW * factor));
    ASSERT_EQ(picture.height(), int(logicalH * factor));
    // Covering the view: no black anywhere (the background is white), and the splat reaches
    // every quarter of it, as the fitted graph does.
    int black = 0, drawn[2][2] = {{0, 0}, {0, 0}};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            black += qRed(p) + qGreen(p) + qBlue(p) < 30 ? 1 : 0;
            if (p != qRgb(255, 255, 255))
                ++drawn[2 * y / picture.height()][2 * x / picture.width()];
        }
    EXPECT_EQ(black, 0) << "black pixels at scale " << factor;
    for (const auto &row : drawn)
        for (int count : row)
            EXPECT_GT(count, picture.width() * picture.height() / 40)
                << "a quarter of the view without the splat at scale " << factor;

    const QImage small = boxDownsample(picture, logicalW, logicalH);
    QDir().mkpath(QStringLiteral(CORVENA_BINARY_DIR "/test-images"));
    small.save(QStringLiteral(CORVENA_BINARY_DIR "/test-images/display-scale-%1.png").arg(factor));
    if (factor == 1.0)
        return; // the reference of the other entries
    const QImage reference(referencePath);
    ASSERT_FALSE(reference.isNull()) << "no picture at scale 1 in " << referencePath.toStdString();
    // Stated tolerance, in levels of 255 on the worst channel: a mean difference of at most 6
    // and at most 3 % of the pixels more than 40 off, as the splat's edges and the relief's
    // shading fall on other pixel boundaries. At a fractional scale thin edges are lines of a
    // whole number of device pixels (1.5 rounds to 2), so they count a third more there: a
    // mean of at most 14 and 6 % of the pixels.
    const bool whole = factor == std::floor(factor);
    const double meanLimit = whole ? 6.0 : 14.0;
    const int farLimit = logicalW * logicalH * (whole ? 3 : 6) / 100;
    double total = 0;
    int far = 0;
    for (int y = 0; y < logicalH; ++y)
        for (int x = 0; x < logicalW; ++x) {
            const QRgb a = small.pixel(x, y), b = reference.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            total += d;
            far += d > 40 ? 1 : 0;
        }
    const double mean = total / (logicalW * logicalH);
    EXPECT_LE(mean, meanLimit) << "mean difference from scale 1, at scale " << factor;
    EXPECT_LE(far, farLimit) << "pixels far from scale 1, at scale " << factor;
}
