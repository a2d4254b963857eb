#pragma once
// The Vulkan frame's description of one render pass, owned by the frame's render-pass piece from
// the moment it is added until the pass is begun. The per-frame door builds it from a scene's
// portable description (narrowing the clear colours to 32-bit floats), and the presenter builds
// one for its output pass. Plain records; filled on the thread that builds the frame.

#include "render/RenderPassDescription.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {
class Buffer;
class RenderTarget;
} // namespace orv

namespace orv::vulkan {

struct PassColorTarget {
    orv::RenderTarget* target = nullptr;
    orv::LoadAction load = orv::LoadAction::load;
    orv::StoreAction store = orv::StoreAction::store;
    std::array<float, 4> clearColor{}; // red, green, blue, alpha
    bool readInPlace = false;           // fragments read the target at their own pixel while drawing
    orv::RenderTarget* resolveTarget = nullptr;
};

struct PassDescription {
    std::string name; // in refusals, barrier texts, piece names and debug labels
    std::vector<PassColorTarget> colorAttachments;
    orv::RenderTarget* depthTarget = nullptr;
    orv::LoadAction depthLoad = orv::LoadAction::clear;
    orv::StoreAction depthStore = orv::StoreAction::dontCare;
    float depthClear = 1.0f;
    uint32_t depthClearStencil = 0; // the stencil value of the depth attachment's clear
    orv::RenderTarget* stencilTarget = nullptr;
    orv::LoadAction stencilLoad = orv::LoadAction::clear;
    orv::StoreAction stencilStore = orv::StoreAction::dontCare;
    float stencilClearDepth = 1.0f; // the depth value of the stencil attachment's clear
    uint32_t stencilClear = 0;
    std::vector<orv::RenderTarget*> reads;          // every target the pass's draws sample
    std::vector<const orv::Buffer*> buffersWritten; // every storage buffer the pass's draws write
};

} // namespace orv::vulkan
