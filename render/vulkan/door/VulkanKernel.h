#pragma once
// The kernel as effects hold it over a compute pipeline of the compute device, and the way back
// from the portable kernel to that pipeline. Any thread.

#include <memory>

namespace orv {
class KernelPipeline;
}

namespace orv::vulkan {
class ComputePipeline;
}

namespace orv::vulkan::detail {

// The compute pipeline behind a kernel this back end made; empty for null or a foreign kernel.
std::shared_ptr<ComputePipeline> computePipelineOf(const orv::KernelPipeline* kernel);

} // namespace orv::vulkan::detail
