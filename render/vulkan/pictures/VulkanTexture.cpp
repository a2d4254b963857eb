/*
 * Wraps a picture as a shared texture whose destructor destroys it.
 */
#include "render/vulkan/pictures/VulkanTexture.h"

namespace orv::vulkan::detail {

VulkanTexture::VulkanTexture(std::unique_ptr<Picture> owned) : picture(owned.release()), read(picture, this) {}

VulkanTexture::~VulkanTexture() {
    destroyPicture(*picture);
    delete picture;
}

std::shared_ptr<orv::Texture> makeVulkanTexture(std::unique_ptr<Picture> picture) {
    // Null gives an empty pointer here, because the destructor dereferences the picture unchecked.
    if (!picture)
        return {};
    return std::make_shared<VulkanTexture>(std::move(picture));
}

} // namespace orv::vulkan::detail
