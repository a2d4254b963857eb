#pragma once
// The two records the context keeps about the pipeline cache: which card and driver it belongs to,
// and what became of the cache kept from an earlier run.

#include <cstdint>
#include <string>

namespace orv::vulkan {

struct KeptPipelines {
    bool used = false;      // Vulkan took the kept data into the context's pipeline cache
    uint64_t keptValue = 0; // the header's value when used
    uint64_t bytes = 0;     // the size of Vulkan's part handed to the driver when used
    std::string notice;     // empty, or why the kept pipelines were set aside
};

namespace detail {

// Taken from the chosen card's properties when the context is made.
struct PipelineCacheIdentity {
    uint32_t vendorID = 0;
    uint32_t deviceID = 0;
    uint32_t driverVersion = 0;
    uint8_t cacheUUID[16] = {};
};

} // namespace detail
} // namespace orv::vulkan
