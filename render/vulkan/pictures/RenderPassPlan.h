#pragma once
// The shape of one render pass whose fragment shaders read colour targets in place: one subpass in
// which every target read in place is both a colour and an input attachment, in the GENERAL
// layout, with a by-region dependency of the subpass on itself. Used where the graphics cannot read
// targets in place within dynamic rendering.

#include "render/vulkan/pictures/ReadInPlacePassKey.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <vector>

namespace orv::vulkan::detail {

struct RenderPassPlan {
    std::vector<VkAttachmentDescription> attachments; // colour targets, then resolves, then depth
    std::vector<VkAttachmentReference> colorReferences;
    std::vector<VkAttachmentReference> resolveReferences; // empty unless some target resolves
    std::vector<VkAttachmentReference> inputReferences;   // index j is colour target j
    VkAttachmentReference depthReference{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
    bool hasDepthReference = false;
    VkSubpassDependency dependency{};
};

// The plan for the key. Only colour targets 0 to 31 can be read in place. Any thread.
RenderPassPlan planReadInPlacePass(const ReadInPlacePassKey& key);

} // namespace orv::vulkan::detail
