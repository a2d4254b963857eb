#pragma once
// One resource a kernel declares and the binding plan accepted, as the compute scope reads it to
// test a dispatch's bindings. Plain data, made once with the kernel and never changed.

#include <cstdint>
#include <string>

namespace orv::vulkan {

struct KernelBinding {
    uint32_t binding = 0; // SPIR-V binding number in set 0
    uint8_t range = 0;    // 0 buffer, 1 texture, 2 sampler
    uint8_t kind = 0;     // BindingKind
    bool written = false;
    std::string name;     // may be empty
    bool readsByCoordinates = false;
    bool samples = false;
    bool volume = false;
    uint32_t count = 1;
};

} // namespace orv::vulkan
