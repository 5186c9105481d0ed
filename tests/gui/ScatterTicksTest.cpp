// Tick values and labels of the scatter plot's axes, against values worked out by hand.
#include "ScatterTicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using cvn::scatter::tickLabel;
using cvn::scatter::ticksFor;

namespace {

struct TickCase {
    const char *what;
    double min, max;
    std::vector<double> ticks;
};

// Steps by hand: span / 5, rounded to 1, 2, 5 or 10 times its power of ten (below 1.5, 3, 7).
const TickCase tickCases[] = {
    {"unit range: 0.2 -> step 0.2", 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
    {"tiny range: 2e-13 -> step 2e-13", 0, 1e-12, {0, 2e-13, 4e-13, 6e-13, 8e-13, 1e-12}},
    {"tiny span far from zero: 2e-10 -> step 2e-10",
     1,
     1 + 1e-9,
     {1, 1 + 2e-10, 1 + 4e-10, 1 + 6e-10, 1 + 8e-10, 1 + 1e-9}},
    {"tiny range around zero: 4e-7 -> step 5e-7", -1e-6, 1e-6, {-1e-6, -5e-7, 0, 5e-7, 1e-6}},
    {"negative range: 1.6 -> step 2", -10, -2, {-10, -8, -6, -4, -2}},
    {"ends off the grid, across zero: 4 -> step 5", -7, 13, {-5, 0, 5, 10}},
    {"ends off the grid: 0.2 -> step 0.2", 0.5, 1.5, {0.6, 0.8, 1, 1.2, 1.4}},
    {"summed steps miss zero by 6e-17: 0.28 -> step 0.2",
     -0.7,
     0.7,
     {-0.6, -0.4, -0.2, 0, 0.2, 0.4, 0.6}},
    {"summed steps pass the upper end by 9e-16: 0.2 -> step 0.2", 2, 3, {2, 2.2, 2.4, 2.6, 2.8, 3}},
    {"0.12 -> step 0.1", 0.1, 0.7, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}},
    {"8 -> step 10", 0, 40, {0, 10, 20, 30, 40}},
    {"huge range: 2e299 -> step 2e299", 0, 1e300, {0, 2e299, 4e299, 6e299, 8e299, 1e300}},
    {"span beyond double: the ends", -1e308, 1e308, {-1e308, 1e308}},
    {"infinite end: the ends", 0, INFINITY, {0, INFINITY}},
    {"equal ends: the ends", 3, 3, {3, 3}},
};

// Far below a step, far above the rounding of the summed steps; zero is snapped exactly.
void expectTicks(const TickCase &c) {
    SCOPED_TRACE(c.what);
    const std::vector<double> ticks = ticksFor(c.min, c.max);
    EXPECT_EQ(ticks.size(), c.ticks.size());
    if (ticks.size() != c.ticks.size())
        return;
    const double span = c.max - c.min;
    const double tolerance = std::isfinite(span) ? span * 1e-5 : 0.0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        if (c.ticks[i] == 0 || !std::isfinite(c.ticks[i]) || tolerance == 0)
            EXPECT_EQ(ticks[i], c.ticks[i]) << "tick " << i;
        else
            EXPECT_NEAR(ticks[i], c.ticks[i], tolerance) << "tick " << i;
    }
}

TEST(ScatterTicks, RoundStepsWithinTheRange) {
    for (const TickCase &c : tickCases)
        expectTicks(c);
}

// The labels hide the rounding of the summed steps and show the snapped zero as "0".
TEST(ScatterTicks, LabelsReadAsTheRoundValues) {
    const auto labels = [](double min, double max) {
        std::vector<std::string> out;
        for (double t : ticksFor(min, max))
            out.push_back(tickLabel(t).toStdString());
        return out;
    };
    EXPECT_EQ(labels(0, 1), (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
    EXPECT_EQ(labels(-0.7, 0.7),
              (std::vector<std::string>{"-0.6", "-0.4", "-0.2", "0", "0.2", "0.4", "0.6"}));
    EXPECT_EQ(labels(-1e-6, 1e-6),
              (std::vector<std::string>{"-1e-06", "-5e-07", "0", "5e-07", "1e-06"}));
    EXPECT_EQ(labels(0, 1e300),
              (std::vector<std::string>{"0", "2e+299", "4e+299", "6e+299", "8e+299", "1e+300"}));
    EXPECT_EQ(labels(2e5, 8e5), (std::vector<std::string>{"200000", "300000", "400000", "500000",
                                                          "600000", "700000", "800000"}));
}

// Quotients a few ulps off what they stand for: the lower end is on the grid though min / step
// rounds to just past a whole number towards max; and span / 5 of exactly 3 times a power of
// ten, whose mantissa rounds to just below 3, gets step 5.
TEST(ScatterTicks, RoundingKeepsTheGridWorkedByHand) {
    const TickCase cases[] = {
        {"-0.3 / 0.1 -> -2.9999999999999996", -0.3, 0.3, {-0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3}},
        {"0.3 / 0.1 -> 2.9999999999999996, step 0.5 due", -1, 0.5, {-1, -0.5, 0, 0.5}},
    };
    for (const TickCase &c : cases)
        expectTicks(c);
}

} // namespace
