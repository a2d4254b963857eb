#pragma once
// A render target of this back end (also a volume or a storage target): owns one picture and holds
// its read and target views as members, so target, views and the shared pointer's count are one
// allocation. Released on any thread; the picture is destroyed with the last owner.

#include "render/RenderTarget.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureOwner.h"
#include "render/vulkan/pictures/VulkanReadView.h"
#include "render/vulkan/pictures/VulkanTargetView.h"

#include <memory>

namespace orv::vulkan::detail {

class VulkanRenderTarget final : public orv::RenderTarget, public PictureOwner {
public:
    explicit VulkanRenderTarget(std::unique_ptr<Picture> picture);
    ~VulkanRenderTarget() override;
    VulkanRenderTarget(const VulkanRenderTarget&) = delete;
    VulkanRenderTarget& operator=(const VulkanRenderTarget&) = delete;

    const orv::TextureDescription& size() const override { return picture->description; }
    const orv::TextureReadView& readView() const override { return read; }
    orv::TextureTargetView& targetView() override { return drawn; }

    Picture* const picture; // owned
    VulkanReadView read;
    VulkanTargetView drawn;
};

// Takes the picture over and wraps it as a target in one allocation with its views and the shared
// pointer's count; the weak self is set. Any thread.
std::shared_ptr<orv::RenderTarget> makeVulkanRenderTarget(std::unique_ptr<Picture> picture);

} // namespace orv::vulkan::detail
