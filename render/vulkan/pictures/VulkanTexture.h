#pragma once
// An uploaded picture of this back end: owns one picture and holds its read view as a member, so
// texture, view and the shared pointer's count are one allocation. Released on any thread; the
// picture is destroyed with the last owner.

#include "render/Texture.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureOwner.h"
#include "render/vulkan/pictures/VulkanReadView.h"

#include <memory>

namespace orv::vulkan::detail {

class VulkanTexture final : public orv::Texture, public PictureOwner {
public:
    explicit VulkanTexture(std::unique_ptr<Picture> picture);
    ~VulkanTexture() override;
    VulkanTexture(const VulkanTexture&) = delete;
    VulkanTexture& operator=(const VulkanTexture&) = delete;

    const orv::TextureDescription& size() const override { return picture->description; }
    const orv::TextureReadView& readView() const override { return read; }

    Picture* const picture; // owned
    VulkanReadView read;
};

// Takes the picture over and wraps it as a texture in one allocation with its view and the shared
// pointer's count; the weak self is set. Any thread.
std::shared_ptr<orv::Texture> makeVulkanTexture(std::unique_ptr<Picture> picture);

} // namespace orv::vulkan::detail
