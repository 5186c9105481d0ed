// Tick values and labels of the scatter plot's axes.
#include "ScatterTicks.h"

#include <corvena/RoundTicks.h>

namespace cvn::scatter {

std::vector<double> ticksFor(double min, double max) {
    std::vector<double> ticks = roundTicks(min, max, 5, StepRounding::Nearest);
    if (ticks.empty())
        return {min, max};
    return ticks;
}

QString tickLabel(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace cvn::scatter
