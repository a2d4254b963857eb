#pragma once
// What the rest of the back end asks of the frame layer: a frame over the device's frame-support
// face, the pieces that the presenter, the door and the compute and structure code add beside
// passes, the per-frame door over a frame, and the portable face of a kernel. Each call is made on
// the thread that builds the frame.

#include "render/vulkan/driver/VulkanCompat.h"

#include <functional>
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

class FrameRecorder;
class FrameSupport;
struct Picture;

// What the presenter hands a frame that draws into a swap-chain image (not owned by the frame).
struct ScreenImage {
    VkSemaphore acquireSemaphore = VK_NULL_HANDLE; // signalled when the image may be drawn into
    VkSemaphore presentSemaphore = VK_NULL_HANDLE; // to be signalled when the frame's work is done
    Picture* screenPicture = nullptr;
};

// A new frame bound to the device's frame-support face; nothing is made on the graphics yet.
std::unique_ptr<Frame> makeFrame(FrameSupport& support);

// Appends a piece of work recorded outside the frame: at its turn in submission it is called with
// the frame's current command buffer and the frame as its recorder (its result is not looked at).
// An empty closure still makes a piece, which records nothing. Nothing for a frame of another kind.
void addOutsideWork(Frame& frame, std::function<bool(VkCommandBuffer, FrameRecorder&)> work);

// From then on submission waits on the acquire semaphore, signals the present semaphore and leaves
// the screen picture ready to be presented. Nothing for a frame of another kind.
void setScreenImage(Frame& frame, const ScreenImage& image);

// The pieces added from now on are the screen work, recorded into a command buffer of their own.
// Nothing for a frame of another kind.
void markScreenWork(Frame& frame);

// The per-frame door over `frame`; kernel passes only with a compute device. `finalReads` is the
// caller's list of targets the final draw reads. Null when the device is not this back end's.
std::unique_ptr<orv::FramePasses> makeFramePasses(VulkanDevice& device, Frame& frame, ComputeDevice* compute,
                                                  std::vector<orv::RenderTarget*>* finalReads);

// Wraps a compute pipeline as the portable kernel; empty for an empty pointer.
std::shared_ptr<orv::KernelPipeline> makeKernelPipeline(std::shared_ptr<ComputePipeline> pipeline);

} // namespace detail
} // namespace orv::vulkan
