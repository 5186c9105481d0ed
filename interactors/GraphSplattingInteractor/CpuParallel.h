#ifndef CPUPARALLEL_H
#define CPUPARALLEL_H

// How the CPU passes share their work among the machine's threads: every pass goes through
// this one call.

#include <corvena/ParallelBlocks.h>

#include <cstddef>

namespace cvn::cpu {

/// work(first, end) for the blocks [first, end) of perBlock items of [0, n), on all cores.
template <class Work> void parallelBlocks(std::size_t n, std::size_t perBlock, Work &&work) {
    forEachBlock(n, perBlock,
                 [&](std::size_t, std::size_t first, std::size_t end) { work(first, end); });
}

} // namespace cvn::cpu

#endif
