#include <corvena/RoundTicks.h>

#include <cmath>

namespace cvn {

namespace {

double roundStep(double rough, StepRounding rounding) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double f = rough / magnitude;
    if (rounding == StepRounding::Nearest)
        return (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= rough)
            return m * magnitude;
    return 10.0 * magnitude;
}

} // namespace

std::vector<double> roundTicks(double min, double max, int target, StepRounding rounding) {
    const double span = max - min;
    if (!(std::isfinite(span) && span > 0) || target < 1)
        return {};
    const double step = roundStep(span / target, rounding);
    if (!(std::isfinite(step) && step > 0))
        return {};
    std::vector<double> ticks;
    for (double v = std::ceil(min / step) * step; v <= max + step * 1e-9 && ticks.size() < 50;
         v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

} // namespace cvn
