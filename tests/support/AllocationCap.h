#ifndef CORVENA_TEST_ALLOCATIONCAP_H
#define CORVENA_TEST_ALLOCATIONCAP_H

#include <corvena/OpenGlConfigManager.h>

#include <cstddef>

namespace cvn::test {

/// Buffers and textures above `bytes` refused for one scope, as a driver out of memory
/// refuses them (llvmpipe rarely does).
struct AllocationCap {
    explicit AllocationCap(std::size_t bytes) {
        OpenGlConfigManager::getInst().setMaxAllocationOverride(bytes);
    }
    ~AllocationCap() { OpenGlConfigManager::getInst().setMaxAllocationOverride(0); }
    AllocationCap(const AllocationCap &) = delete;
    AllocationCap &operator=(const AllocationCap &) = delete;
};

} // namespace cvn::test

#endif
