#include <corvena/RoundTicks.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cvn {

namespace {

// A decimal such as 0.3 is not exact in binary, so a quotient of two of them lands a few ulps
// off the whole number or threshold it stands for; anything this close counts as on it.
constexpr double nearlyRelative = 1e-9;

// q, or the whole number it misses by rounding alone: a billionth of a step, or a few ulps of
// q where those are larger (q far from zero).
double snapped(double q) {
    const double whole = std::round(q);
    const double slack =
        nearlyRelative + 4 * std::numeric_limits<double>::epsilon() * std::abs(whole);
    return std::abs(q - whole) <= slack ? whole : q;
}

double roundStep(double rough, StepRounding rounding) {
    if (!(std::isfinite(rough) && rough > 0))
        return 0.0;
    // Mantissa and step one rounding each: below 1 through the exact 10^-k (up to 1e22)
    // rather than the inexact 10^k; beyond 1e-308 only 10^k itself is a double.
    const int k = int(std::floor(std::log10(rough)));
    const double tens = std::pow(10.0, std::abs(k));
    const bool divide = k < 0 && std::isfinite(tens);
    const double power = k < 0 && !divide ? std::pow(10.0, k) : tens;
    const double mantissa = divide ? rough * power : rough / power;
    if (!std::isfinite(mantissa))
        return 0.0;
    const auto scaled = [&](double m) { return divide ? m / power : m * power; };
    // A mantissa within rounding of a threshold is on it. (Where log10 rounds across a power
    // of ten the mantissa is just below 1 or just at 10, and either gives the same step.)
    struct Choice {
        double m, nearestBelow;
    };
    for (const Choice &c : {Choice{1.0, 1.5}, Choice{2.0, 3.0}, Choice{5.0, 7.0}}) {
        const bool fits = rounding == StepRounding::Nearest
                              ? mantissa < c.nearestBelow * (1.0 - nearlyRelative)
                              : mantissa <= c.m * (1.0 + nearlyRelative);
        if (fits)
            return scaled(c.m);
    }
    return scaled(10.0);
}

} // namespace

std::vector<double> roundTicks(double min, double max, int target, StepRounding rounding) {
    const double span = max - min;
    if (!(std::isfinite(span) && span > 0) || target < 1)
        return {};
    const double step = roundStep(span / target, rounding);
    if (!(std::isfinite(step) && step > 0))
        return {};
    // Each tick a whole multiple of the step, not a sum of steps whose roundings add up.
    const double first = std::ceil(snapped(min / step)), last = std::floor(snapped(max / step));
    if (!(first <= last))
        return {};
    std::vector<double> ticks;
    for (double i = 0; i <= last - first; ++i) {
        double v = std::clamp((first + i) * step, min, max); // an end missed by rounding
        if (v == 0)
            v = 0.0; // not -0, which reads "-0"
        if (ticks.empty() || v > ticks.back())
            ticks.push_back(v);
    }
    return ticks;
}

} // namespace cvn
