#pragma once
// One row of a render pipeline's binding table: a binding number of set 0, the part of the fixed
// table (VulkanBindings.h) it lies in, what the pipeline's functions declare there and how they
// use it. The render-pass encoder reads the table when it binds a draw's resources. Immutable once
// the pipeline is made; any thread may read it.

#include "render/vulkan/shaders/SpirvModule.h"

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

enum class BindingRange : uint8_t {
    VertexBuffers = 0,
    FragmentBuffers = 1,
    VertexTextures = 2,
    FragmentTextures = 3,
    Samplers = 4,
    TargetsReadInPlace = 5,
    TessellationFactors = 6,
    None = 7, // not placed yet
};

struct PipelineBinding {
    uint32_t binding = 0;
    BindingRange range = BindingRange::None;
    BindingKind kind = BindingKind::Unbound;
    uint32_t stages = 0;  // Vulkan stage bits of every function that declares it
    std::string name;     // as the first function that names it gives it
    uint32_t count = 1;   // elements, at least 1
    bool compared = false;               // read with a depth comparison
    bool readByPixelCoordinates = false; // read through sampler binding 168 or 169
    bool readThroughSampler = false;     // read through any other sampler
    bool written = false;
};

} // namespace orv::vulkan::detail
