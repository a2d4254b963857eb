/*
 * Downcasts a portable target or view to this back end's own class and hands back its picture, or
 * a shared pointer to the picture's owner. The dynamic casts are what turn an object of another
 * back end into null or an empty pointer.
 */
#include "render/vulkan/pictures/PictureAccess.h"

#include "render/vulkan/pictures/VulkanReadView.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"

namespace orv::vulkan::detail {

Picture* pictureOf(orv::RenderTarget& target) noexcept {
    auto* ours = dynamic_cast<VulkanRenderTarget*>(&target);
    return ours ? ours->picture : nullptr;
}

std::shared_ptr<PictureOwner> sharedPictureOf(orv::RenderTarget& target) noexcept {
    auto* ours = dynamic_cast<VulkanRenderTarget*>(&target);
    if (!ours)
        return {};
    // lock() rather than shared_from_this(): an owner on its way out answers empty, never throws.
    return ours->weak_from_this().lock();
}

std::shared_ptr<PictureOwner> viewedPictureOf(const orv::TextureReadView& view) noexcept {
    const auto* ours = dynamic_cast<const VulkanReadView*>(&view);
    // A view of ours without an owner is answered like a foreign one.
    if (!ours || !ours->owner)
        return {};
    return ours->owner->weak_from_this().lock();
}

} // namespace orv::vulkan::detail
