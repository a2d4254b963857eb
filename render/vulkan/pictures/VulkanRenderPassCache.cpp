// The context's render passes for passes that read a target in place without local read: made on
// first request, kept for the context's life, with one compatible pass per shape so that one
// pipeline serves every load and store choice.

#include "render/vulkan/pictures/RenderPassPlan.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

namespace orv::vulkan::detail {

namespace {

// The key with every load and store that Vulkan's compatibility ignores made alike.
ReadInPlacePassKey compatibilityForm(const ReadInPlacePassKey& key) {
    ReadInPlacePassKey form = key;
    // One entry per colour target: a target without an entry loads and stores, which is as
    // compatible as any other choice.
    form.colorLoads.assign(key.colorFormats.size(), VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    form.colorStores.assign(key.colorFormats.size(), VK_ATTACHMENT_STORE_OP_DONT_CARE);
    form.depthLoad = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    form.depthStore = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    form.stencilLoad = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    form.stencilStore = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    return form;
}

} // namespace

bool VulkanContext::readInPlacePass(const ReadInPlacePassKey& key, VkRenderPass& pass, VkRenderPass& compatiblePass) {
    std::lock_guard lock(renderPassMutex);
    pass = VK_NULL_HANDLE;
    compatiblePass = VK_NULL_HANDLE;

    if (auto found = readInPlacePasses.find(key); found != readInPlacePasses.end()) {
        pass = found->second;
    } else {
        const RenderPassPlan plan = planReadInPlacePass(key);
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = static_cast<uint32_t>(plan.colorReferences.size());
        subpass.pColorAttachments = plan.colorReferences.data();
        subpass.inputAttachmentCount = static_cast<uint32_t>(plan.inputReferences.size());
        subpass.pInputAttachments = plan.inputReferences.empty() ? nullptr : plan.inputReferences.data();
        subpass.pResolveAttachments = plan.resolveReferences.empty() ? nullptr : plan.resolveReferences.data();
        subpass.pDepthStencilAttachment = plan.hasDepthReference ? &plan.depthReference : nullptr;

        VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
        info.attachmentCount = static_cast<uint32_t>(plan.attachments.size());
        info.pAttachments = plan.attachments.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        info.dependencyCount = 1;
        info.pDependencies = &plan.dependency;

        VkRenderPass made = VK_NULL_HANDLE;
        if (!checkResult(vk.CreateRenderPass(device, &info, nullptr, &made),
                         "Making the render pass that reads a target in place without local read"))
            return false;
        nameObject(VK_OBJECT_TYPE_RENDER_PASS, reinterpret_cast<uint64_t>(made),
                   "a render pass reading in place by its subpass");
        readInPlacePasses.emplace(key, made);
        pass = made;
    }

    // The first pass of a shape stays its compatible pass for good.
    compatiblePass = compatiblePasses.emplace(compatibilityForm(key), pass).first->second;
    return true;
}

} // namespace orv::vulkan::detail
