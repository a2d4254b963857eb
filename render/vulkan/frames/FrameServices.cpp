#include "render/vulkan/frames/FrameServices.h"

#include "render/vulkan/frames/FrameImpl.h"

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

} // namespace orv::vulkan::detail
