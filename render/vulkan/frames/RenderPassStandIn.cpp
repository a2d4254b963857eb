// Until the live encoder is in this build, a render-pass piece is not drawn: the frame says so and
// goes on with its other pieces. The live encoder's own recordRenderPass replaces this file.

#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/FrameImpl.h"

namespace orv::vulkan::detail {

void recordRenderPass(FrameImpl& frame, VkCommandBuffer, RenderPassPiece& piece) {
    const std::string& name = piece.description.name.empty() ? std::string("(unnamed)") : piece.description.name;
    reportError(*frame.context(), "The pass '" + name + "' was not drawn: this build has no live encoder yet.");
}

} // namespace orv::vulkan::detail
