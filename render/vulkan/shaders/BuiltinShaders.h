#pragma once
// Registers a shader function the program carries compiled in (the presenter's output pass) in a
// device's shader library, so that pipelines find it by name like a function read from a file.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orv::vulkan {

class VulkanDevice;

// True when the device's library now holds `bytes` under `name`; false with a sentence in `error`
// for a device of another back end or a module the library refuses. Any thread.
bool addBuiltinShader(VulkanDevice& device, std::string_view name, std::span<const std::byte> bytes,
                      std::string& error);

} // namespace orv::vulkan
