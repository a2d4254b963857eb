#include "render/vulkan/frames/FrameServices.h"

#include "render/FramePasses.h"
#include "render/vulkan/frames/Frame.h"

// The frame layer is not in this build yet: until it is, no frame, door or kernel wrapper is
// made, and every caller takes the empty answer as a refusal. The frame layer's own makers replace
// this file.

namespace orv::vulkan::detail {

std::unique_ptr<Frame> makeFrame(FrameSupport&) {
    return nullptr;
}

std::unique_ptr<orv::FramePasses> makeFramePasses(VulkanDevice&, Frame&, ComputeDevice*,
                                                  std::vector<orv::RenderTarget*>*) {
    return nullptr;
}

std::shared_ptr<orv::KernelPipeline> makeKernelPipeline(std::shared_ptr<ComputePipeline>) {
    return nullptr;
}

} // namespace orv::vulkan::detail
