/*
 * Casts the public device to this back end's own class to reach its shader library, so a device of
 * another kind is refused before any library is touched.
 */
#include "render/vulkan/shaders/BuiltinShaders.h"

#include "render/vulkan/device/VulkanDeviceImpl.h"

namespace orv::vulkan {

bool addBuiltinShader(VulkanDevice& device, std::string_view name, std::span<const std::byte> bytes,
                      std::string& error) {
    auto* impl = dynamic_cast<detail::VulkanDeviceImpl*>(&device);
    if (impl == nullptr) {
        error = "the device was not made by this Vulkan backend";
        return false;
    }
    return impl->shaderLibrary().addBuiltin(name, bytes, error);
}

} // namespace orv::vulkan
