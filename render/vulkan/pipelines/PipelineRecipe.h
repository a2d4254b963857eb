#pragma once
// One pipeline or kernel request written down, so that it can be made again later.

#include "render/PipelineDescription.h"

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

struct PipelineRecipe {
    uint8_t kind = 0;     // 0 a render pipeline, 1 a kernel
    std::string label;    // the device's recipe label when it was written
    std::string vertex;   // the vertex function, or the kernel's name
    std::string fragment; // empty for a kernel and a depth-only pipeline
    orv::PipelineDescription description; // the defaults for a kernel
};

} // namespace orv::vulkan::detail
