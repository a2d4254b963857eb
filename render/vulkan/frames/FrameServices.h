#pragma once
// What the render device asks of the frame layer: a frame over the device's frame-support face,
// the per-frame door over a frame, and the portable face of a kernel.

#include <memory>
#include <vector>

namespace orv {
class FramePasses;
class KernelPipeline;
class RenderTarget;
} // namespace orv

namespace orv::vulkan {

class ComputeDevice;
class ComputePipeline;
class Frame;
class VulkanDevice;

namespace detail {

class FrameSupport;

// A new frame bound to the device's frame-support face; nothing is made on the graphics yet.
std::unique_ptr<Frame> makeFrame(FrameSupport& support);

// The per-frame door over `frame`; kernel passes only with a compute device. `finalReads` is the
// caller's list of targets the final draw reads. Null when the device is not this back end's.
std::unique_ptr<orv::FramePasses> makeFramePasses(VulkanDevice& device, Frame& frame, ComputeDevice* compute,
                                                  std::vector<orv::RenderTarget*>* finalReads);

// Wraps a compute pipeline as the portable kernel; empty for an empty pointer.
std::shared_ptr<orv::KernelPipeline> makeKernelPipeline(std::shared_ptr<ComputePipeline> pipeline);

} // namespace detail
} // namespace orv::vulkan
