#pragma once
// Beginning and ending one render pass of a frame: the pass's targets are checked (a pass that
// cannot be drawn is reported with its name and dropped whole), the uses of its pictures and of the
// device's tracked buffers are declared so that the frame places the barriers, rendering is begun
// (dynamic rendering, or a classic render pass with a framebuffer when a target is read in place
// on graphics without local read), the live encoder is made with the pass's starting state and
// handed to the pass's closure, and the pass is ended. Called by the frame's submission for each
// render-pass piece, on the submitting thread.

#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/frames/PassDescription.h"
#include "render/vulkan/frames/PassInfo.h"
#include "render/vulkan/passes/PassFrame.h"

#include <cstdint>
#include <functional>

namespace orv {
class EncodeScope;
}

namespace orv::vulkan::detail {

// Records the pass into `commands`; records nothing when the pass is refused. An empty closure
// is not called.
void recordRenderPass(PassFrame& frame, VkCommandBuffer commands, const PassDescription& description,
                      const std::function<void(orv::EncodeScope&)>& encode);

// Begins the classic render pass of a pass that reads a target in place, with a framebuffer that
// lives until the frame completes; sets the pass's classic render pass. False when the render pass
// or the framebuffer could not be made (reported).
bool beginSubpassRead(PassFrame& frame, VkCommandBuffer commands, const PassDescription& description,
                      PassInfo& info);

// Before draw `drawNumber` of a pass that reads targets in place: one by-region barrier of every
// target read in place after the draws before, with one barrier text a target.
void localReadBarrier(PassFrame& frame, VkCommandBuffer commands, const PassInfo& info, uint32_t drawNumber);

} // namespace orv::vulkan::detail
