/*
 * Turns a picture into a shared render target and destroys it with that target.
 */
#include "render/vulkan/pictures/VulkanRenderTarget.h"

namespace orv::vulkan::detail {

// `picture` is declared before both views, so it is already set when they copy it.
VulkanRenderTarget::VulkanRenderTarget(std::unique_ptr<Picture> owned)
    : picture(owned.release()), read(picture, this), drawn(picture) {}

VulkanRenderTarget::~VulkanRenderTarget() {
    destroyPicture(*picture);
    delete picture;
}

std::shared_ptr<orv::RenderTarget> makeVulkanRenderTarget(std::unique_ptr<Picture> picture) {
    if (!picture)
        return {};
    // make_shared sets the weak self of the enable_shared_from_this base.
    return std::make_shared<VulkanRenderTarget>(std::move(picture));
}

} // namespace orv::vulkan::detail
