/*
 * Turns the engine's depth and stencil settings into the Vulkan numbers a pass sets. Four makers
 * fill a state over its field defaults, and applied() later combines it with the targets a pass
 * has. Stencil settings come by two routes, a fixed mode or a full description, and
 * describedStencil tells applied() which to follow.
 */
#include "render/vulkan/device/VulkanDepthState.h"

namespace orv::vulkan::detail {

namespace {

constexpr uint32_t kCompareAlways = 7;
constexpr uint32_t kCompareNotEqual = 5;
constexpr uint32_t kStencilKeep = 0;
constexpr uint32_t kStencilReplace = 2;

// Relies on orv::CompareFunction counting as VkCompareOp does, 0 to 7: 5 passes through as
// not-equal, while 9 would give `otherwise`.
uint32_t compareOr(orv::CompareFunction compare, uint32_t otherwise) {
    const auto value = static_cast<uint32_t>(compare);
    return value <= kCompareAlways ? value : otherwise;
}

uint32_t stencilOpOrKeep(uint8_t op) {
    return op <= 7 ? op : kStencilKeep;
}

} // namespace

std::shared_ptr<VulkanDepthState> VulkanDepthState::forDepth(bool write, bool test) {
    auto state = std::make_shared<VulkanDepthState>();
    state->depthTest = test;
    state->depthWrite = write;
    return state;
}

std::shared_ptr<VulkanDepthState> VulkanDepthState::forStencil(orv::StencilMode mode) {
    auto state = std::make_shared<VulkanDepthState>();
    state->stencilMode = static_cast<uint32_t>(mode);
    return state;
}

std::shared_ptr<VulkanDepthState> VulkanDepthState::forDepthTest(orv::CompareFunction compare, bool write) {
    auto state = std::make_shared<VulkanDepthState>();
    state->depthTest = true;
    state->depthWrite = write;
    // An out-of-range comparison keeps the field's default, 3 (less or equal), where described()
    // falls back to 7 (always).
    state->depthCompare = compareOr(compare, state->depthCompare);
    return state;
}

std::shared_ptr<VulkanDepthState> VulkanDepthState::described(const orv::DepthStencilDescription& desc) {
    auto state = std::make_shared<VulkanDepthState>();
    state->depthTest = true;
    state->depthCompare = compareOr(desc.depthCompare, kCompareAlways);
    state->depthWrite = desc.depthWrite;
    state->describedStencil = true;
    state->stencilCompare = compareOr(desc.stencilCompare, kCompareAlways);
    state->stencilFail = stencilOpOrKeep(desc.stencilFail);
    state->stencilDepthFail = stencilOpOrKeep(desc.stencilDepthFail);
    state->stencilPass = stencilOpOrKeep(desc.stencilPass);
    state->readMask = desc.readMask;
    state->writeMask = desc.writeMask;
    return state;
}

AppliedDepthState VulkanDepthState::applied(bool hasDepthTarget, bool hasStencilTarget) const {
    AppliedDepthState out;
    // Vulkan writes no depth while the depth test is off, so the test is on whenever there is a
    // depth target, and a state without a test compares with Always. A state from forDepth(true,
    // false) thus still writes depth.
    out.depthTest = hasDepthTarget;
    out.depthCompare = depthTest ? depthCompare : kCompareAlways;
    out.depthWrite = hasDepthTarget && depthWrite;

    if (describedStencil) {
        out.stencilTest = hasStencilTarget;
        out.stencilFail = stencilFail;
        out.stencilPass = stencilPass;
        out.stencilDepthFail = stencilDepthFail;
        out.stencilCompare = stencilCompare;
        out.readMask = readMask;
        out.writeMask = writeMask;
        return out;
    }
    out.stencilTest = hasStencilTarget && stencilMode != static_cast<uint32_t>(orv::StencilMode::Off);
    if (stencilMode == static_cast<uint32_t>(orv::StencilMode::Mark)) {
        out.stencilFail = kStencilKeep;
        out.stencilPass = kStencilReplace;
        out.stencilDepthFail = kStencilReplace;
        out.stencilCompare = kCompareAlways;
        out.writeMask = 255;
    } else if (stencilMode == static_cast<uint32_t>(orv::StencilMode::Outside)) {
        // Passes where the stored stencil differs from the reference. With the operations left at
        // Keep and a write mask of 0, the stencil stays as it was.
        out.stencilCompare = kCompareNotEqual;
        out.writeMask = 0;
    }
    out.readMask = 255;
    return out;
}

} // namespace orv::vulkan::detail
