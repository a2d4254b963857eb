#pragma once
// A made kernel: its name, the group fixed in its module, its Vulkan objects and the table of the
// resources it declares, which the compute scope reads to test and bind a dispatch. Made by the
// compute device's kernel maker, shared by the kernel cache, the scenes and the frames that
// dispatch it; immutable once made, so any thread may read it.

#include "render/vulkan/compute/KernelBinding.h"
#include "render/vulkan/device/ComputePipeline.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct VulkanContext;

class VulkanComputePipeline final : public ComputePipeline {
public:
    VulkanComputePipeline(VulkanContext* context, std::string name, orv::GridSize group);
    // Destroys what was made, pipeline first. Once no frame uses it.
    ~VulkanComputePipeline() override;
    VulkanComputePipeline(const VulkanComputePipeline&) = delete;
    VulkanComputePipeline& operator=(const VulkanComputePipeline&) = delete;

    const std::string& name() const override { return name_; }
    orv::GridSize groupSize() const override { return group_; }

    VulkanContext* context = nullptr; // not owned
    VkShaderModule module = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::vector<KernelBinding> bindings; // in the module's order of resources
    bool usesPushConstants = false;      // the grid block
    bool readsWithoutFormat = false;
    bool writesWithoutFormat = false;

private:
    std::string name_;
    orv::GridSize group_;
};

} // namespace orv::vulkan::detail
