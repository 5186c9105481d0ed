#pragma once

// Work over large element counts in fixed blocks shared by the machine's threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace cvn {

// The number of blocks of perBlock elements that n elements make.
inline std::size_t blockCount(std::size_t n, std::size_t perBlock) {
    return (n + perBlock - 1) / perBlock;
}

// work(block, first, end) for each block [first, end) of [0, n) of perBlock elements, on as
// many threads as the machine has (up to 16) when there is more than one block. The blocks do
// not depend on the number of threads, so neither does a result combined block by block. The
// first exception thrown is thrown again once all are done.
template <class Work> void forEachBlock(std::size_t n, std::size_t perBlock, Work &&work) {
    const std::size_t blocks = blockCount(n, perBlock);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto run = [&] {
        for (std::size_t b; (b = next++) < blocks && !failed;) {
            try {
                work(b, b * perBlock, std::min(n, (b + 1) * perBlock));
            } catch (...) {
                if (!failed.exchange(true))
                    failure = std::current_exception();
            }
        }
    };
    const std::size_t threads =
        std::min<std::size_t>({blocks, std::max(1u, std::thread::hardware_concurrency()), 16});
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i)
        helpers.emplace_back(run);
    run();
    for (std::thread &t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace cvn
