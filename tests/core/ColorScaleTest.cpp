/*
 * Checks how a colour scale turns a position from 0 to 1 into a colour, either blending
 * neighbouring stops or picking a flat band. A table covers stops, blends, band edges and
 * out-of-range input. Later tests read the stops back, try scales with too few stops to blend,
 * copy scales and sample a dense grey ramp.
 */
#include <corvena/ColorScale.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cvn;

namespace {
const std::vector<Color> five = {{0, 255, 0, 255},
                                 {0, 0, 255, 255},
                                 {255, 255, 0, 255},
                                 {255, 0, 0, 255},
                                 {79, 0, 0, 255}};

struct Case {
    const char *what;
    bool gradient;
    float pos;
    Color expected;
};
} // namespace

TEST(ColorScale, PositionsTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Blending places five stops 0.25 apart, so 0.8125 is a quarter of the way from 0.75 to 1 and
    // red is 255 - 0.25 * (255 - 79) = 211. Bands are 0.2 wide instead: 0.75 falls in band 3, and
    // 1 has to stay in band 4 because there is no sixth colour.
    const Case cases[] = {
        {"first stop", true, 0.f, five[0]},
        {"a middle stop exactly", true, 0.5f, five[2]},
        {"last stop", true, 1.f, five[4]},
        {"halfway between stops 0 and 1", true, 0.125f, {0, 128, 128, 255}},
        {"a quarter between stops 3 and 4", true, 0.8125f, {211, 0, 0, 255}},
        {"below 0 clamps", true, -3.f, five[0]},
        {"above 1 clamps", true, 7.f, five[4]},
        {"NaN reads as 0", true, nan, five[0]},
        {"band 0 start", false, 0.f, five[0]},
        {"band 0 end", false, 0.199f, five[0]},
        {"band 1 start", false, 0.2f, five[1]},
        {"band 3", false, 0.75f, five[3]},
        {"band 4 reaches 1", false, 1.f, five[4]},
        {"band below 0", false, -1.f, five[0]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ColorScale scale(five, c.gradient);
        EXPECT_EQ(scale.getColorAtPos(c.pos), c.expected);
    }
}

TEST(ColorScale, StopsAreEvenlyPlacedAndReadable) {
    ColorScale gradient(five, true);
    std::vector<float> positions;
    for (const auto &s : gradient.getColorMap())
        positions.push_back(s.first);
    EXPECT_EQ(positions, (std::vector<float>{0.f, 0.25f, 0.5f, 0.75f, 1.f}));
    EXPECT_EQ(gradient.colors(), five);
    EXPECT_TRUE(gradient.isGradient());

    ColorScale bands(five, false);
    EXPECT_FALSE(bands.isGradient());
    EXPECT_EQ(bands.getColorMap().begin()->first, 0.f);
    EXPECT_EQ(bands.colors(), five);
}

TEST(ColorScale, DegenerateScalesHaveDefinedColours) {
    ColorScale empty(true);
    EXPECT_EQ(empty.stopCount(), 0u);
    EXPECT_EQ(empty.getColorAtPos(0.5f), Color(0, 0, 0, 255));

    // A single stop leaves no interval to blend over, so both ends must give its colour, alpha
    // included.
    ColorScale one({Color(10, 20, 30, 40)}, true);
    EXPECT_EQ(one.getColorAtPos(0.f), Color(10, 20, 30, 40));
    EXPECT_EQ(one.getColorAtPos(1.f), Color(10, 20, 30, 40));
}

TEST(ColorScale, CopyAndAssignmentAreIndependent) {
    ColorScale a(five, true);
    ColorScale b = a;
    EXPECT_EQ(a, b);
    b.setColorScale({Color(1, 1, 1, 1), Color(2, 2, 2, 2)}, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.colors(), five);
    a = b;
    EXPECT_EQ(a.colors().size(), 2u);
    EXPECT_FALSE(a.isGradient());
}

TEST(ColorScale, GrayRampSampledAt1024Positions) {
    // The sampling a renderer does for its lookup textures: i / 1023 in single precision.
    ColorScale ramp({Color(0, 0, 0, 255), Color(255, 255, 255, 255)}, true);
    for (int i = 0; i < 1024; ++i) {
        const Color c = ramp.getColorAtPos(float(i) / 1023.f);
        // The expected value is worked out in double from the same float position and rounded to
        // nearest: i = 3 gives about 0.748 and so 1.
        ASSERT_EQ(c.getR(), std::lround(255.0 * (float(i) / 1023.f))) << i;
        ASSERT_EQ(c.getA(), 255);
    }
}
