#pragma once
// The read view of a texture or target: lives inside its owner and names the owner, so a frame can
// keep the owner alive while it reads the picture.

#include "render/TextureReadView.h"
#include "render/vulkan/pictures/Picture.h"

namespace orv::vulkan::detail {

class PictureOwner;

class VulkanReadView final : public orv::TextureReadView {
public:
    VulkanReadView(Picture* picture, PictureOwner* owner) : picture(picture), owner(owner) {}
    ~VulkanReadView() override = default;
    const orv::TextureDescription& description() const override { return picture->description; }

    Picture* picture;     // not owned
    PictureOwner* owner;  // the texture or target that embeds this view
};

} // namespace orv::vulkan::detail
