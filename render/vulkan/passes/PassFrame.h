#pragma once
// What a render pass takes of its frame while the frame records it: the recorder face (uploads,
// declared uses, keep-alive, completion callbacks), the device's frame services (descriptor pools,
// the wireframe switch, the placeholder picture), and the two lists of the frame that the pass adds
// to: the descriptor pools it took, which the frame gives back when it completes, and the barrier
// texts; and the frame's declaration of the device's live tracked buffers. The frame fills one for
// each render-pass piece on the submitting thread.

#include "render/vulkan/driver/VulkanCompat.h"

#include <functional>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

class FrameRecorder;
class FrameSupport;

struct PassFrame {
    FrameRecorder& recorder;
    FrameSupport& support;
    std::vector<VkDescriptorPool>& descriptorPools;
    std::vector<std::string>& barrierTexts;
    // Declares one use of every live tracked buffer with these stages and access (draws' reads
    // taken as each buffer's own) under the label.
    std::function<void(VkCommandBuffer, VkPipelineStageFlags2, VkAccessFlags2, const std::string&)>
        declareTrackedBuffers;
};

} // namespace orv::vulkan::detail
