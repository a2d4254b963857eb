#pragma once
// A depth and stencil state as this back end keeps it: Vulkan's numbers, ready for the pass
// encoder to set as dynamic state. Immutable after making; shared by the draws that set it.

#include "render/CompareFunction.h"
#include "render/DepthState.h"
#include "render/DepthStencilDescription.h"
#include "render/StencilMode.h"

#include <cstdint>
#include <memory>

namespace orv::vulkan::detail {

// What a pass with (or without) depth and stencil targets sets for one depth state.
struct AppliedDepthState {
    bool depthTest = false;
    bool depthWrite = false;
    uint32_t depthCompare = 7; // VkCompareOp
    bool stencilTest = false;
    uint32_t stencilFail = 0;      // VkStencilOp
    uint32_t stencilPass = 0;
    uint32_t stencilDepthFail = 0;
    uint32_t stencilCompare = 7;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
};

class VulkanDepthState : public orv::DepthState {
public:
    bool depthTest = false;
    bool depthWrite = false;
    uint32_t depthCompare = 3;  // LessEqual
    uint32_t stencilMode = 0;   // orv::StencilMode, Off
    bool describedStencil = false;
    uint32_t stencilCompare = 7; // Always
    uint32_t stencilFail = 0;    // Keep
    uint32_t stencilDepthFail = 0;
    uint32_t stencilPass = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;

    // The device's four makers. They consult no graphics and cannot fail. Any thread.
    static std::shared_ptr<VulkanDepthState> forDepth(bool write, bool test);
    static std::shared_ptr<VulkanDepthState> forStencil(orv::StencilMode mode);
    static std::shared_ptr<VulkanDepthState> forDepthTest(orv::CompareFunction compare, bool write);
    static std::shared_ptr<VulkanDepthState> described(const orv::DepthStencilDescription& desc);

    // The state as a pass sets it, given whether the pass has a depth and a stencil target.
    AppliedDepthState applied(bool hasDepthTarget, bool hasStencilTarget) const;
};

} // namespace orv::vulkan::detail
