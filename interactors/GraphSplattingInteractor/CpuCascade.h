#ifndef CPUCASCADE_H
#define CPUCASCADE_H

// The cascade of BlurPlan.h on the CPU, formula for formula as SplatBlur.cpp's passes: the
// halvings over each level's region with its margins, reads clamped to the region, the
// reduced kernel, the cubic B-spline back up.

#include "CpuBlur.h"

namespace cvn::cpu {

/// Blurs density into field (width x height) as the cascade plan says; the field's extremes.
Extremes cascadeBlur(const BlurPlan &plan, const float *density, float *field, int width,
                     int height);

} // namespace cvn::cpu

#endif
