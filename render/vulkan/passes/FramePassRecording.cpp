// The frame's submission records its render-pass pieces here: the frame lends the pass its
// recorder face, the device's frame services, its descriptor pools and barrier texts, and its
// declaration of the live tracked buffers.

#include "render/vulkan/frames/FrameImpl.h"
#include "render/vulkan/passes/PassFrame.h"
#include "render/vulkan/passes/RenderPassRecording.h"

namespace orv::vulkan::detail {

void recordRenderPass(FrameImpl& frame, VkCommandBuffer commands, RenderPassPiece& piece) {
    PassFrame passFrame{frame, *frame.support, frame.descriptorPools, frame.barrierTexts_,
                        [&frame](VkCommandBuffer c, VkPipelineStageFlags2 stages, VkAccessFlags2 access,
                                 const std::string& label) {
                            frame.declareTrackedBuffers(c, stages, access, label, nullptr);
                        }};
    recordRenderPass(passFrame, commands, piece.description, piece.encode);
}

} // namespace orv::vulkan::detail
