/*
 * Owns a kernel's Vulkan objects and destroys them in the reverse order of their dependence,
 * through a context that must outlive the kernel.
 */
#include "render/vulkan/compute/VulkanComputePipeline.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

namespace orv::vulkan::detail {

VulkanComputePipeline::VulkanComputePipeline(VulkanContext* owner, std::string name, orv::GridSize group)
    : context(owner), name_(std::move(name)), group_(group) {}

VulkanComputePipeline::~VulkanComputePipeline() {
    const VkDevice device = context->device;
    // Each handle is tested on its own, so a kernel whose making stopped halfway destroys just
    // what it has.
    if (pipeline != VK_NULL_HANDLE)
        vk.DestroyPipeline(device, pipeline, nullptr);
    if (layout != VK_NULL_HANDLE)
        vk.DestroyPipelineLayout(device, layout, nullptr);
    if (setLayout != VK_NULL_HANDLE)
        vk.DestroyDescriptorSetLayout(device, setLayout, nullptr);
    if (module != VK_NULL_HANDLE)
        vk.DestroyShaderModule(device, module, nullptr);
}

} // namespace orv::vulkan::detail
