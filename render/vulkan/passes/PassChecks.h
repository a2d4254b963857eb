#pragma once
// What a render pass must satisfy before it is begun, and what beginning it declares: its targets
// checked against each other and against the graphics, the per-pass state the encoder reads, the
// uses of its pictures from which the frame places barriers, and the clear values of its targets.
// No graphics calls: the frame's render-pass recording runs these on the submitting thread, and
// the tests run them over pictures that have no image.

#include "render/PixelFormat.h"
#include "render/RenderPassDescription.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/frames/PassDescription.h"
#include "render/vulkan/frames/PassInfo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv {
class RenderTarget;
}

namespace orv::vulkan::detail {

struct Picture;

// A target's picture; null for a target another back end made.
using PictureLookup = std::function<Picture*(orv::RenderTarget&)>;

// What the checks ask of the graphics.
struct PassFacts {
    std::string graphicsName;
    uint32_t maxColorAttachments = 8;
    bool localRead = false; // dynamic rendering reads targets in place
};

// Checks the description's targets and reads and fills `info` from them; the reason the pass cannot
// be drawn, or empty. `info` is only meaningful when the reason is empty.
std::string checkPass(const PassDescription& description, const PassFacts& facts, const PictureLookup& lookup,
                      PassInfo& info);

// "The pass '<name>' was not drawn: <reason>.  This is a fault in the program."
std::string passNotDrawn(const std::string& passName, const std::string& reason);

// Whether a load action lets the target's old contents go: only clear and don't-care do; any other
// byte keeps them, as load does.
bool loadDiscards(orv::LoadAction action);
VkAttachmentLoadOp loadOperation(orv::LoadAction action);
VkAttachmentStoreOp storeOperation(orv::StoreAction action);

// The uses of the pass's pictures, in the order the frame declares them: sampled pictures, each
// colour target with its resolve target after it, then depth and stencil.
std::vector<PictureUse> passPictureUses(const PassDescription& description, const PassInfo& info);

// A colour target's clear value: the floats as they are, or for an integer format each channel
// clamped to 0 .. 4,294,967,295 and made an unsigned integer.
VkClearColorValue clearColorOf(orv::PixelFormat format, const std::array<float, 4>& colour);

} // namespace orv::vulkan::detail
