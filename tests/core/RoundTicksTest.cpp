// The round ticks' second rounding, the first step not below span / target (the colour bar's
// linear scale; the scatter plot's nearest steps are checked with its axes), and the ranges
// without ticks, against values worked out by hand.
#include <corvena/RoundTicks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using cvn::roundTicks;
using cvn::StepRounding;

namespace {

// Shared by both tests: one call's arguments and the ticks wanted from it, in ascending order
// because they are compared by index.
struct Case {
    const char *what;
    double min, max;
    int target;
    std::vector<double> ticks;
};

TEST(RoundTicks, AtLeastTakesTheFirstRoundStepNotBelowTheRoughOne) {
    // The rough step is (max - min) / target: 2 to 37 with target 4 gives 8.75, so the step is 10
    // and the ticks are its multiples inside the range, 10, 20 and 30, not steps counted from 2.
    const Case cases[] = {
        {"16 -> 20", 0, 64, 4, {0, 20, 40, 60}},
        {"8.75 -> 10", 2, 37, 4, {10, 20, 30}},
        {"exactly 1 -> 1", 0, 4, 4, {0, 1, 2, 3, 4}},
        {"0.2 a few ulps above 2 x 0.1 -> 0.2", 0.1, 0.9, 4, {0.2, 0.4, 0.6, 0.8}},
        {"0.3, mantissa just below 3 -> 0.5", 0, 1.2, 4, {0, 0.5, 1}},
        {"-0.3 / 0.1 just past -3: the lower end kept", -0.3, 0.1, 4, {-0.3, -0.2, -0.1, 0, 0.1}},
        {"one step of the span: its multiples only", 0.5, 1.5, 1, {1}},
        {"1e-7 -> 1e-7", 0, 4e-7, 4, {0, 1e-7, 2e-7, 3e-7, 4e-7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> ticks = roundTicks(c.min, c.max, c.target, StepRounding::AtLeast);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(ticks.size(), c.ticks.size());
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            // Zero must come out exactly, without a rounding residue; the other ticks get a
            // tolerance scaled to the span, 4e-16 for the 1e-7 case.
            if (c.ticks[i] == 0)
                EXPECT_EQ(ticks[i], 0.0) << "tick " << i;
            else
                EXPECT_NEAR(ticks[i], c.ticks[i], (c.max - c.min) * 1e-9) << "tick " << i;
            // No tolerance here: a tick one ulp outside the range fails even if it passed the
            // comparison above.
            EXPECT_GE(ticks[i], c.min);
            EXPECT_LE(ticks[i], c.max);
        }
    }
}

TEST(RoundTicks, NoneWithoutAFinitePositiveSpanOrTarget) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the last case both ends are finite, but their difference, 2e308, overflows to infinity.
    const Case cases[] = {
        {"equal ends", 3, 3, 5, {}},     {"reversed ends", 2, 1, 5, {}},
        {"infinite end", 0, inf, 5, {}}, {"NaN end", nan, 1, 5, {}},
        {"no target", 0, 1, 0, {}},      {"span beyond double", -1e308, 1e308, 5, {}},
    };
    for (const Case &c : cases)
        for (StepRounding r : {StepRounding::Nearest, StepRounding::AtLeast})
            EXPECT_TRUE(roundTicks(c.min, c.max, c.target, r).empty()) << c.what;
}

} // namespace
