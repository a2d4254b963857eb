#pragma once
// The process-wide shader switch: when it is not zero, every kernel is made with it as the
// specialization constant kShaderSwitchId, so one build of the shaders can carry a second path
// chosen for the whole process. Nothing in the program sets it today. Read by the kernel makings
// on any thread; set it before the first making.

#include <atomic>
#include <cstdint>

namespace orv::vulkan::detail {

inline constexpr uint32_t kShaderSwitchId = 0x7FFF5A17;
inline std::atomic<uint32_t> shaderSwitch{0};

} // namespace orv::vulkan::detail
