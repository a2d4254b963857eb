#pragma once
// The compute device of this back end: kernels made once per name from the Shaders folder (the
// cache's mutex guards only its map; makings run on the first asker's thread), storage buffers and
// storage targets numbered by one shared counter, and the kernel passes of the frames. Every
// operation may be called from any thread unless it says otherwise.

#include "render/vulkan/compute/ComputeShared.h"
#include "render/vulkan/compute/KernelRules.h"
#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/pipelines/OnceCache.h"

#include <memory>
#include <string_view>

namespace orv::vulkan::detail {

class VulkanComputeDevice final : public ComputeDevice {
public:
    explicit VulkanComputeDevice(std::shared_ptr<ComputeShared> shared);
    ~VulkanComputeDevice() override;

    const ComputeLimits& limits() const { return shared_->limits; }
    const std::shared_ptr<ComputeShared>& shared() const { return shared_; }

    std::shared_ptr<ComputePipeline> kernel(std::string_view name) override;
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void* bytes, uint64_t size) override;
    std::shared_ptr<orv::RenderTarget> createStorageTarget(const orv::TextureDescription& desc) override;
    std::shared_ptr<orv::RenderTarget> createMippedStorageTarget(const orv::TextureDescription& desc,
                                                                 uint32_t mipLevels) override;
    // Adds the pass to the frame as work recorded outside it; the frame's recording thread replays
    // it on a live scope. The thread that builds the frame.
    void addPass(Frame& frame, ComputePassDescription description,
                 std::function<void(ComputeScope&)> replay) override;

    // Makes the kernel anew, bypassing the cache; empty after a reported refusal. On the asking
    // thread; an exception (out of memory) passes to the caller.
    std::shared_ptr<ComputePipeline> compileKernel(std::string_view name);
    // The storage target of `levels` levels (at least 1) behind both target operations.
    std::shared_ptr<orv::RenderTarget> makeStorageTarget(const orv::TextureDescription& desc, uint32_t levels);
    // What the kernel rules read of the device, from its context and limits.
    KernelFacts kernelFacts() const;

private:
    std::shared_ptr<ComputeShared> shared_;
    OnceCache<ComputePipeline> kernels_;
};

} // namespace orv::vulkan::detail
