// Tick values and labels of the scatter plot's axes.
#include "ScatterTicks.h"

#include <cmath>

namespace cvn::scatter {

namespace {

double niceStep(double span, int target) {
    const double raw = span / target;
    // Splits raw into a power of ten and a factor f from 1 up to 10: a span of 37 gives raw 7.4,
    // so the step is 10.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    return (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * magnitude;
}

} // namespace

std::vector<double> ticksFor(double min, double max) {
    const double span = max - min;
    if (!(std::isfinite(span) && span > 0))
        return {min, max};
    const double step = niceStep(span, 5);
    if (!(std::isfinite(step) && step > 0))
        return {min, max};
    std::vector<double> ticks;
    // The slack keeps a last tick that summed rounding pushed just past max; the size cap also
    // ends the loop when step is too small to change v.
    for (double v = std::ceil(min / step) * step; v <= max + step * 1e-9 && ticks.size() < 50;
         v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QString tickLabel(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace cvn::scatter
