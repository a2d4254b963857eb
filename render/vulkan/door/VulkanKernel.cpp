/*
 * Wraps a compute pipeline as the portable kernel that effects hold, and unwraps it again for
 * dispatch. The wrapper shares ownership, so the pipeline lives as long as any kernel over it.
 */
#include "render/vulkan/door/VulkanKernel.h"

#include "render/KernelPipeline.h"
#include "render/vulkan/device/ComputePipeline.h"
#include "render/vulkan/frames/FrameServices.h"

#include <utility>

namespace orv::vulkan {
namespace {

// Both answers describe the one group fixed in the kernel's SPIR-V, the only group a dispatch by
// groups may name.
class VulkanKernel final : public orv::KernelPipeline {
public:
    explicit VulkanKernel(std::shared_ptr<ComputePipeline> pipeline) : pipeline(std::move(pipeline)) {}
    const std::string& name() const override { return pipeline->name(); }
    uint32_t threadExecutionWidth() const override { return pipeline->groupSize().width; }
    uint32_t maxThreadsPerGroup() const override {
        const orv::GridSize group = pipeline->groupSize();
        // A group of 8 by 8 by 1 gives 64 here, while threadExecutionWidth gives 8.
        return group.width * group.height * group.depth;
    }

    std::shared_ptr<ComputePipeline> pipeline;
};

} // namespace

std::shared_ptr<orv::KernelPipeline> detail::makeKernelPipeline(std::shared_ptr<ComputePipeline> pipeline) {
    // The wrapper's methods use the pipeline unchecked, so null has to stop here.
    if (!pipeline)
        return nullptr;
    return std::make_shared<VulkanKernel>(std::move(pipeline));
}

std::shared_ptr<ComputePipeline> detail::computePipelineOf(const orv::KernelPipeline* kernel) {
    // The cast gives null for a null kernel too, so one test covers both cases.
    const auto* ours = dynamic_cast<const VulkanKernel*>(kernel);
    return ours ? ours->pipeline : nullptr;
}

} // namespace orv::vulkan
