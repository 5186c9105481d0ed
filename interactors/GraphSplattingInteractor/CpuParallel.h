#ifndef CPUPARALLEL_H
#define CPUPARALLEL_H

// How the CPU passes share their work among the machine's threads: every pass goes through
// this one call.

#include <corvena/ParallelBlocks.h>
#include <corvena/WorkerPool.h>

#include <algorithm>
#include <cstddef>

namespace cvn::cpu {

/// work(first, end) for the blocks [first, end) of perBlock items of [0, n), on all cores.
template <class Work> void parallelBlocks(std::size_t n, std::size_t perBlock, Work &&work) {
    WorkerPool::shared().run(blockCount(n, perBlock), [&](std::size_t b) {
        work(b * perBlock, std::min(n, (b + 1) * perBlock));
    });
}

} // namespace cvn::cpu

#endif
