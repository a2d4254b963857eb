#pragma once
// A compute pipeline of the compute device as the door and its kernel object see it: the kernel's
// name and the thread group fixed in its SPIR-V. Held by std::shared_ptr; any thread.

#include "render/GridSize.h"

#include <string>

namespace orv::vulkan {

class ComputePipeline {
public:
    virtual ~ComputePipeline() = default;
    virtual const std::string& name() const = 0;
    virtual orv::GridSize groupSize() const = 0;
};

} // namespace orv::vulkan
