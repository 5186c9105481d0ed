#ifndef CPUROWS_H
#define CPUROWS_H

// The row loop the CPU passes share, written so that -O2 vectorises it: GCC's cheapest cost
// model, the -O2 default, takes only loops whose count is a multiple of the vector width.

#include <cstddef>

namespace cvn::cpu {

/// to[i] += f * from[i] for i < n; to and from must not overlap.
inline void addScaled(float *__restrict to, const float *__restrict from, float f, std::size_t n) {
    constexpr std::size_t chunk = 16;
    std::size_t i = 0;
    for (; i + chunk <= n; i += chunk)
        for (std::size_t k = 0; k < chunk; ++k)
            to[i + k] += f * from[i + k];
    for (; i < n; ++i)
        to[i] += f * from[i];
}

} // namespace cvn::cpu

#endif
