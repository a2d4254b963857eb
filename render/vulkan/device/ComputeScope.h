#pragma once
// The live kernel-pass scope the compute device makes on a frame's command buffer when the frame
// records a kernel pass; the door's recorded kernel calls are replayed onto it. It dispatches with
// the kernel's fixed group, so no operation takes one. Refusals are reported once per text per pass
// ("Compute pass '<name>': ..."). Used on the recording thread only; no lock.

#include "render/GridSize.h"

#include <cstdint>
#include <memory>

namespace orv {
class Buffer;
class RenderTarget;
class TextureReadView;
} // namespace orv

namespace orv::vulkan {

class ComputePipeline;

class ComputeScope {
public:
    virtual ~ComputeScope() = default;
    // An empty pointer leaves the scope without a kernel, silently.
    virtual void setPipeline(const std::shared_ptr<ComputePipeline>& pipeline) = 0;
    virtual void setBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t index) = 0;
    virtual void setBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t index) = 0;
    virtual void setBytes(const void* bytes, uint64_t length, uint32_t index) = 0;
    virtual void setTexture(const orv::TextureReadView& view, uint32_t index) = 0;
    virtual void setWritableTexture(orv::RenderTarget& target, uint32_t index) = 0;
    virtual void setTextureLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index) = 0;
    virtual void setWritableTextureLevel(orv::RenderTarget& target, uint32_t level, uint32_t index) = 0;
    virtual void dispatchThreads(orv::GridSize threads) = 0;
    virtual void dispatchThreadgroups(orv::GridSize groups) = 0;
    virtual void dispatchThreadgroupsIndirect(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset) = 0;
};

} // namespace orv::vulkan
