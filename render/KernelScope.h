#pragma once
// The encoder of one kernel pass, handed out by the per-frame door (`FramePasses::beginKernelPass`):
// the kernel, the buffers, bytes and pictures bound to it, and the dispatches over a grid.
//
// A pass sets its kernel first, then its bindings, then dispatches, changing bindings between
// dispatches as needed; whatever is set stays set for the following dispatches of the pass.
// Buffer indexes (0 to 31) and texture indexes (0 to 63) are two separate ranges. The kernel's
// thread group is fixed by the kernel: a dispatch by groups names exactly that group (the kernel's
// `threadExecutionWidth` by `maxThreadsPerGroup / threadExecutionWidth` for a flat group), and a
// dispatch by threads may name any. Destroying the scope ends the pass. No operation reports
// failure to its caller: a call that cannot be carried out is dropped and reported in words. One
// thread, from the scope's making to its end; no lock.

#include "render/GridSize.h"

#include <cstdint>
#include <memory>

namespace orv {

class Buffer;
class KernelPipeline;
class RayStructure;
class RenderTarget;
class TextureReadView;
class TracedScene;

class KernelScope {
public:
    virtual ~KernelScope() = default;

    // The kernel the following dispatches run.
    virtual void setPipeline(const std::shared_ptr<KernelPipeline>& kernel) = 0;
    // The whole buffer at the buffer index.
    virtual void setBuffer(const std::shared_ptr<Buffer>& buffer, uint32_t index) = 0;
    // The buffer from the byte offset (a multiple of the storage-buffer alignment) at the index.
    virtual void setBufferAt(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint32_t index) = 0;
    // 1 to 4,096 bytes, copied at once, at the buffer index; a larger block goes in a buffer.
    virtual void setBytes(const void* bytes, uint64_t length, uint32_t index) = 0;
    // A picture read at the texture index.
    virtual void setTexture(const TextureReadView& view, uint32_t index) = 0;
    // A target written at the texture index.
    virtual void setWritableTexture(RenderTarget& target, uint32_t index) = 0;
    // One mip level of a target, read.
    virtual void setTextureLevel(const RenderTarget& target, uint32_t level, uint32_t index) = 0;
    // One mip level of a target, written.
    virtual void setWritableTextureLevel(RenderTarget& target, uint32_t level, uint32_t index) = 0;
    // The kernel over `threads`, rounded up to whole groups of the kernel's own; `group` is not
    // read. A kernel that asks for the grid's size gets it, to pass over the threads beyond it.
    virtual void dispatchThreads(GridSize threads, GridSize group) = 0;
    // `groups` groups; `group` must be the kernel's own group.
    virtual void dispatchThreadgroups(GridSize groups, GridSize group) = 0;
    // As `dispatchThreadgroups`, the three 32-bit group counts read from the buffer at the offset
    // when the dispatch runs.
    virtual void dispatchThreadgroupsIndirect(const std::shared_ptr<Buffer>& buffer, uint64_t offset,
                                              GridSize group) = 0;
    // A ray structure the kernel traces, at the buffer index.
    virtual void setRayStructure(const std::shared_ptr<RayStructure>& structure, uint32_t index) = 0;
    // A traced scene as three buffers: its top level, instance records and mesh records.
    virtual void setTracedScene(const std::shared_ptr<TracedScene>& scene, uint32_t topLevel, uint32_t instances,
                                uint32_t meshes) = 0;
};

} // namespace orv
