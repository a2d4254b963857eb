/*
 * Turns a pass key into the attachment descriptions and references of a render pass with one
 * subpass, without calling Vulkan. Colour targets are appended first, then resolves, then depth,
 * and the later references take their index from the list's size at that moment, so the order of
 * the blocks matters. Colour target i is thereby attachment i, and the input references at the end
 * are copied from the colour ones.
 */
#include "render/vulkan/pictures/RenderPassPlan.h"

namespace orv::vulkan::detail {

namespace {

// Fills a slot whose position must be kept although no attachment stands there.
constexpr VkAttachmentReference kUnused{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};

// The bound is tested first, because shifting a 32-bit mask by 32 or more is undefined.
bool readInPlace(uint32_t mask, size_t index) {
    return index < 32 && ((mask >> index) & 1u) != 0;
}

template <typename T>
T entry(const std::vector<int32_t>& list, size_t index, T missing) {
    return index < list.size() ? static_cast<T>(list[index]) : missing;
}

VkSampleCountFlagBits sampleBits(uint32_t samples) {
    return static_cast<VkSampleCountFlagBits>(samples == 0 ? 1u : samples);
}

} // namespace

RenderPassPlan planReadInPlacePass(const ReadInPlacePassKey& key) {
    RenderPassPlan plan;
    const size_t n = key.colorFormats.size();

    for (size_t i = 0; i < n; ++i) {
        // A target that is drawn into and read in the same subpass needs a layout that allows
        // both, which is GENERAL. With a mask of 2 and two targets, target 0 is ATTACHMENT_OPTIMAL
        // and target 1 is GENERAL.
        const VkImageLayout layout =
            readInPlace(key.inPlaceMask, i) ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        VkAttachmentDescription a{};
        a.format = static_cast<VkFormat>(key.colorFormats[i]);
        a.samples = sampleBits(key.samples);
        a.loadOp = entry(key.colorLoads, i, VK_ATTACHMENT_LOAD_OP_LOAD);
        a.storeOp = entry(key.colorStores, i, VK_ATTACHMENT_STORE_OP_STORE);
        a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // The same layout before, during and after means the pass changes none: the picture must
        // be in it when the pass begins and is still in it at the end.
        a.initialLayout = layout;
        a.finalLayout = layout;
        plan.attachments.push_back(a);
        plan.colorReferences.push_back({static_cast<uint32_t>(i), layout});
    }

    bool anyResolve = false;
    for (size_t i = 0; i < n; ++i)
        anyResolve = anyResolve || (i < key.colorResolves.size() && key.colorResolves[i]);
    // Vulkan takes either no resolve references or one for each colour reference. With three
    // targets of which only target 1 resolves, the list becomes unused, attachment 3, unused.
    if (anyResolve) {
        for (size_t k = 0; k < n; ++k) {
            if (k >= key.colorResolves.size() || !key.colorResolves[k]) {
                plan.resolveReferences.push_back(kUnused);
                continue;
            }
            VkAttachmentDescription a{};
            a.format = static_cast<VkFormat>(key.colorFormats[k]);
            a.samples = VK_SAMPLE_COUNT_1_BIT;
            // The resolve overwrites the target, so its old contents are not loaded.
            a.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            a.initialLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            a.finalLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
            plan.resolveReferences.push_back(
                {static_cast<uint32_t>(plan.attachments.size()), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL});
            plan.attachments.push_back(a);
        }
    }

    if (key.depthFormat != 0) {
        VkAttachmentDescription a{};
        a.format = static_cast<VkFormat>(key.depthFormat);
        a.samples = sampleBits(key.samples);
        // An aspect the key does not have is neither loaded nor stored, whatever operation the key
        // carries for it.
        a.loadOp = key.hasDepth ? static_cast<VkAttachmentLoadOp>(key.depthLoad) : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.storeOp = key.hasDepth ? static_cast<VkAttachmentStoreOp>(key.depthStore) : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.stencilLoadOp =
            key.hasStencil ? static_cast<VkAttachmentLoadOp>(key.stencilLoad) : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        a.stencilStoreOp =
            key.hasStencil ? static_cast<VkAttachmentStoreOp>(key.stencilStore) : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        a.initialLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        a.finalLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        // The index is read before the attachment is appended: after two colour targets and one
        // resolve, depth is attachment 3.
        plan.depthReference = {static_cast<uint32_t>(plan.attachments.size()), VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL};
        plan.hasDepthReference = true;
        plan.attachments.push_back(a);
    }

    // Input attachment index j is colour target j, so the list runs to the highest target read in
    // place and leaves holes for the others.
    for (size_t j = 0; j < n && j < 32 && (key.inPlaceMask >> j) != 0; ++j)
        plan.inputReferences.push_back(readInPlace(key.inPlaceMask, j) ? plan.colorReferences[j] : kUnused);

    // Source and destination are the same subpass. Vulkan demands such a dependency before a
    // barrier may be recorded inside the pass, between a draw that writes a target and one that
    // reads it, and that barrier must keep to the stages and accesses named here.
    VkSubpassDependency& d = plan.dependency;
    d.srcSubpass = 0;
    d.dstSubpass = 0;
    d.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    d.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    d.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    d.dstAccessMask = VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // By region, so a fragment may rely only on what was written at its own place in the target.
    d.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    return plan;
}

} // namespace orv::vulkan::detail
