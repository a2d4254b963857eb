#pragma once
// The compute device as the render device sees it: the slots it forwards kernels, buffers that
// kernels write, and kernel-written targets to. Made after the render device and attached to it;
// never owned by it. Every slot may be called from any thread.

#include "render/ComputePassDescription.h"
#include "render/TextureDescription.h"

#include <functional>

#include <cstdint>
#include <memory>
#include <string_view>

namespace orv {
class Buffer;
class RenderTarget;
} // namespace orv

namespace orv::vulkan {

class ComputePipeline;
class ComputeScope;
class Frame;

class ComputeDevice {
public:
    virtual ~ComputeDevice() = default;
    // The kernel of that name, made once per name even when several threads ask at once; empty
    // when it cannot be made (the compute device reports why).
    virtual std::shared_ptr<ComputePipeline> kernel(std::string_view name) = 0;
    // A buffer kernels and draws write, first holding `bytes` (zero when null); empty for size 0,
    // on a lost device, or above the graphics' largest storage-buffer range (reported).
    virtual std::shared_ptr<orv::Buffer> createStorageBuffer(const void* bytes, uint64_t size) = 0;
    // A stored one-level target that kernels write as a storage image.
    virtual std::shared_ptr<orv::RenderTarget> createStorageTarget(const orv::TextureDescription& desc) = 0;
    // The same with mip levels (0 the whole chain), the levels made later from the first.
    virtual std::shared_ptr<orv::RenderTarget> createMippedStorageTarget(const orv::TextureDescription& desc,
                                                                         uint32_t mipLevels) = 0;
    // Adds a kernel pass to the frame, as work recorded outside it: when the frame records, a live
    // scope for the pass is made on the frame's command buffer and handed to `replay`. Keeps the
    // described targets alive for the frame. Reports nothing. The thread that builds the frame.
    virtual void addPass(Frame& frame, ComputePassDescription description,
                         std::function<void(ComputeScope&)> replay) = 0;
};

} // namespace orv::vulkan
