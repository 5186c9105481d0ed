#ifndef CORVENA_ROUNDTICKS_H
#define CORVENA_ROUNDTICKS_H

// Round tick values over a range: the multiples of 1, 2 or 5 times a power of ten, shared by
// the scatter plot's axes and the colour bars of interactors.

#include <vector>

namespace cvn {

/// How the rough step, span / target, becomes 1, 2 or 5 times a power of ten.
enum class StepRounding {
    Nearest, ///< by its mantissa: below 1.5 to 1, below 3 to 2, below 7 to 5, else to 10
    AtLeast, ///< the first of 1, 2, 5, 10 times its power of ten not below it
};

/// The multiples of the round step for (max - min) / target that lie in [min, max],
/// ascending, zero as +0. Quotients within rounding of a whole number or a threshold count as
/// on it: an end such as -0.3 is a tick of step 0.1, and a rough step of 0.3 is 3 x 0.1.
/// Empty when the range has no finite positive span, target is below 1 or the step is no
/// finite positive number.
std::vector<double> roundTicks(double min, double max, int target, StepRounding rounding);

} // namespace cvn

#endif
