// Tick values and labels of the scatter plot's axes: pure arithmetic, no widgets.
#ifndef CORVENA_SCATTERTICKS_H
#define CORVENA_SCATTERTICKS_H

#include <QString>

#include <vector>

namespace cvn::scatter {

/// Multiples of a round step (1, 2 or 5 times a power of ten, about five of them) that lie in
/// [min, max], ascending; the two ends as given when the range has no finite positive span.
std::vector<double> ticksFor(double min, double max);

/// The text of a tick: six significant digits.
QString tickLabel(double value);

} // namespace cvn::scatter

#endif
