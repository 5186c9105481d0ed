// Pixels of the colour-scale preview, rendered into an image.
#include "ColorScaleWidget.h"

#include <corvena/Color.h>
#include <corvena/ColorScale.h>

#include <QColor>
#include <QImage>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using cvn::Color;

namespace {

// Pixels the widget leaves alone keep this colour.
const QColor untouched(255, 0, 255, 255);

// Evenly spaced stops for these five colours fall at quarters of the strip, and the Band tables
// pick from the list by index, so reordering it changes both the gradient and the band
// expectations.
const std::vector<Color> defaultColors = {Color(0, 255, 0, 255), Color(0, 0, 255, 255),
                                          Color(255, 255, 0, 255), Color(255, 0, 0, 255),
                                          Color(79, 0, 0, 255)};

// Longer than the 5-pixel strips it is used with, so the whole-pixel share of a band is 5 / 8 = 0.
const std::vector<Color> eightColors = {
    Color(10, 0, 0, 255), Color(20, 0, 0, 255), Color(30, 0, 0, 255), Color(40, 0, 0, 255),
    Color(50, 0, 0, 255), Color(60, 0, 0, 255), Color(70, 0, 0, 255), Color(80, 0, 0, 255)};

// The image has the widget's size, so pixel (x, y) of the result is point (x, y) of the widget.
// The scale may be null; otherwise it has to live only until this function returns, because the
// widget is local.
QImage renderStrip(cvn::ColorScale *scale, QSize size, const QColor &background = untouched) {
    ColorScaleWidget widget(nullptr);
    widget.setColorScale(scale);
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    // No background flag: only what paintEvent draws reaches the image.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

QColor toQColor(const Color &c) {
    return QColor(c.getR(), c.getG(), c.getB(), c.getA());
}

std::string describe(const QColor &c) {
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue()) + "," + std::to_string(c.alpha()) + ")";
}

::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance) {
    // Takes the largest difference over the four channels, alpha included. (0,252,3,255) against
    // (0,255,0,255) gives d = 3, which passes at tolerance 3 and fails at 2.
    const int d = std::max(
        {std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
         std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << describe(actual) << ", expected " << describe(expected);
}

// What a linear gradient with the colours evenly spaced from `from` to `to` gives at
// coordinate c, sampled at the pixel centre as the raster engine does.
QColor gradientAt(const std::vector<Color> &colors, double c, double from, double to) {
    // Needs at least two colours; expectedPixel deals with none and one beforehand. For the
    // default colours at c = 74 in 0 to 299, t = 74.5 / 299 = 0.249, scaled = 0.997, k = 0 and f =
    // 0.997, which gives (0,1,254).
    const int n = static_cast<int>(colors.size());
    // The last pixel's centre lies past the end, 299.5 against 299, and would be extrapolated
    // without the clamp.
    const double t = std::clamp((c + 0.5 - from) / (to - from), 0.0, 1.0);
    const double scaled = t * (n - 1);
    // At t = 1 floor gives n - 1, and colors[k + 1] would run off the end. Held at n - 2, f
    // becomes 1 and the mix yields the last colour itself.
    const int k = std::min(static_cast<int>(std::floor(scaled)), n - 2);
    const double f = scaled - k;
    const auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    const Color &a = colors[k];
    const Color &b = colors[k + 1];
    return QColor(mix(a.getR(), b.getR()), mix(a.getG(), b.getG()), mix(a.getB(), b.getB()),
                  mix(a.getA(), b.getA()));
}

// Both ends are inclusive, and color is an index into the colours of the same PreviewCase.
struct Band {
    int first, last;
    unsigned color;
};

// The direction is given by hand and not worked out from size, so a square case fixes which way
// the picture must run.
struct PreviewCase {
    const char *name;
    std::vector<Color> colors;
    bool gradient;
    QSize size;
    bool alongY; // the picture runs from top to bottom
    // Bands of a non-gradient scale, written out by hand; empty when nothing is painted.
    std::vector<Band> bands;
};

// Expected colour of pixel (x, y); nullopt where the widget must not paint.
std::optional<QColor> expectedPixel(const PreviewCase &c, int x, int y) {
    const int along = c.alongY ? y : x;
    if (c.gradient) {
        if (c.colors.empty())
            return std::nullopt;
        if (c.colors.size() == 1)
            return toQColor(c.colors[0]);
        const int length = c.alongY ? c.size.height() : c.size.width();
        return gradientAt(c.colors, along, 0.0, length - 1);
    }
    for (const Band &band : c.bands)
        if (along >= band.first && along <= band.last)
            return toQColor(c.colors[band.color]);
    return std::nullopt;
}

// 302 / 5 = 60 pixels for each band with 2 left over, which the last one takes, so it spans 62
// pixels.
const std::vector<Band> fiveBands302 = {
    {0, 59, 0}, {60, 119, 1}, {120, 179, 2}, {180, 239, 3}, {240, 301, 4}};

const PreviewCase previewCases[] = {
    {"default scale in 300x30", defaultColors, true, {300, 30}, false, {}},
    {"default scale tall 30x300", defaultColors, true, {30, 300}, true, {}},
    {"default scale square 40x40 runs top to bottom", defaultColors, true, {40, 40}, true, {}},
    {"five bands 302 wide", defaultColors, false, {302, 30}, false, fiveBands302},
    {"five bands 302 tall", defaultColors, false, {30, 302}, true, fiveBands302},
    {"five bands square 40x40 runs top to bottom",
     defaultColors,
     false,
     {40, 40},
     true,
     {{0, 7, 0}, {8, 15, 1}, {16, 23, 2}, {24, 31, 3}, {32, 39, 4}}},
    {"five bands in 7 pixels, last takes the rest",
     defaultColors,
     false,
     {7, 3},
     false,
     {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 6, 4}}},
    {"eight bands in 5 pixels wide paint nothing", eightColors, false, {5, 3}, false, {}},
    {"eight bands in 5 pixels tall paint nothing", eightColors, false, {3, 5}, true, {}},
    {"no bands paint nothing", {}, false, {50, 20}, false, {}},
    {"one-colour gradient fills the strip", {Color(12, 34, 56, 255)}, true, {50, 20}, false, {}},
    {"gradient without colours paints nothing", {}, true, {50, 20}, false, {}},
};

TEST(ColorScaleWidgetPaint, MatchesExpectedPixels) {
    for (const PreviewCase &c : previewCases) {
        SCOPED_TRACE(c.name);
        cvn::ColorScale scale(c.colors, c.gradient);
        const QImage image = renderStrip(&scale, c.size);
        ASSERT_EQ(image.size(), c.size);
        // The count restarts for each case and both loops stop at five, so a wholly wrong picture
        // reports a few pixels rather than thousands.
        int failures = 0;
        for (int y = 0; y < c.size.height() && failures < 5; ++y)
            for (int x = 0; x < c.size.width() && failures < 5; ++x) {
                // Where nothing may be painted the fill colour is expected, so one comparison
                // catches both missing and stray painting.
                const QColor expected = expectedPixel(c, x, y).value_or(untouched);
                // Gradients are compared within a couple of levels of rounding.
                const auto result = near(image.pixelColor(x, y), expected, c.gradient ? 3 : 0);
                if (!result) {
                    ++failures;
                    ADD_FAILURE() << "pixel (" << x << "," << y << "): " << result.message();
                }
            }
    }
}

TEST(ColorScaleWidgetPaint, DefaultGradientEndsAndStops) {
    cvn::ColorScale scale(defaultColors, true);
    const QImage image = renderStrip(&scale, {300, 30});
    EXPECT_TRUE(near(image.pixelColor(0, 15), QColor(0, 255, 0), 3));
    EXPECT_TRUE(near(image.pixelColor(299, 15), QColor(79, 0, 0), 3));
    // The stops sit at 0.25, 0.5 and 0.75 of the segment from x = 0 to x = 299.
    EXPECT_TRUE(near(image.pixelColor(74, 15), QColor(0, 0, 255), 5));
    // Pixel 149 is centred on 149.5, exactly the middle stop. Pixels 74 and 224 are centred a
    // quarter pixel off theirs (74.75 and 224.25), which is under one level at about 3.4 levels
    // per pixel.
    EXPECT_TRUE(near(image.pixelColor(149, 15), QColor(255, 255, 0), 5));
    EXPECT_TRUE(near(image.pixelColor(224, 15), QColor(255, 0, 0), 5));
}

TEST(ColorScaleWidgetPaint, TranslucentBandKeepsItsAlpha) {
    cvn::ColorScale scale({Color(200, 100, 50, 128), Color(0, 0, 255, 255)}, false);
    // On a transparent background, source-over blending leaves the band's own colour and alpha; an
    // opaque one would bring alpha to 255. Each band is 10 pixels wide, so x = 3 and x = 15 fall
    // in different bands.
    const QImage image = renderStrip(&scale, {20, 4}, QColor(0, 0, 0, 0));
    EXPECT_TRUE(near(image.pixelColor(3, 2), QColor(200, 100, 50, 128), 2));
    EXPECT_TRUE(near(image.pixelColor(15, 2), QColor(0, 0, 255, 255), 0));
}

TEST(ColorScaleWidgetPaint, WithoutScalePaintsNothing) {
    const QImage image = renderStrip(nullptr, {40, 10});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), untouched) << x << "," << y;
}

TEST(ColorScaleWidgetPaint, ReadsTheScaleAfreshOnEachPaint) {
    cvn::ColorScale scale(defaultColors, true);
    ColorScaleWidget widget(nullptr);
    widget.setColorScale(&scale);
    widget.resize(30, 10);
    // The scale changes after the widget received it, and no call tells the widget so. Both the
    // getter and the next paint must show the two new colours, in bands of 15 pixels each.
    scale.setColorScale({Color(1, 2, 3, 255), Color(4, 5, 6, 255)}, false);
    EXPECT_EQ(widget.getColorScale(),
              (std::vector<Color>{Color(1, 2, 3, 255), Color(4, 5, 6, 255)}));
    QImage image(30, 10, QImage::Format_ARGB32);
    image.fill(untouched);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(0, 5), QColor(1, 2, 3));
    EXPECT_EQ(image.pixelColor(29, 5), QColor(4, 5, 6));
}

} // namespace
