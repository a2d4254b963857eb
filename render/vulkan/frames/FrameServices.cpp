#include "render/vulkan/frames/FrameServices.h"

#include "render/FramePasses.h"
#include "render/vulkan/frames/FrameImpl.h"

// The per-frame door and the kernel wrapper are not in this build yet: until they are, neither is
// made, and every caller takes the empty answer as a refusal.

namespace orv::vulkan::detail {

std::unique_ptr<Frame> makeFrame(FrameSupport& support) {
    return std::make_unique<FrameImpl>(support);
}

void addOutsideWork(Frame& frame, std::function<bool(VkCommandBuffer, FrameRecorder&)> work) {
    if (auto* ours = dynamic_cast<FrameImpl*>(&frame))
        ours->addOutsideWork(std::move(work));
}

void setScreenImage(Frame& frame, const ScreenImage& image) {
    if (auto* ours = dynamic_cast<FrameImpl*>(&frame))
        ours->setScreenImage(image);
}

void markScreenWork(Frame& frame) {
    if (auto* ours = dynamic_cast<FrameImpl*>(&frame))
        ours->markScreenWork();
}

std::unique_ptr<orv::FramePasses> makeFramePasses(VulkanDevice&, Frame&, ComputeDevice*,
                                                  std::vector<orv::RenderTarget*>*) {
    return nullptr;
}

std::shared_ptr<orv::KernelPipeline> makeKernelPipeline(std::shared_ptr<ComputePipeline>) {
    return nullptr;
}

} // namespace orv::vulkan::detail
