#pragma once
// The target view of a render target: lives inside the target.

#include "render/TextureTargetView.h"
#include "render/vulkan/pictures/Picture.h"

namespace orv::vulkan::detail {

class VulkanTargetView final : public orv::TextureTargetView {
public:
    explicit VulkanTargetView(Picture* picture) : picture(picture) {}
    ~VulkanTargetView() override = default;
    const orv::TextureDescription& description() const override { return picture->description; }

    Picture* picture; // not owned
};

} // namespace orv::vulkan::detail
