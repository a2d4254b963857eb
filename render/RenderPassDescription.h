#pragma once
// How a scene or the application describes one render pass: its colour targets with their load
// and store actions and clear colours, its depth and stencil targets, the targets its draws sample
// and the storage buffers its draws write. Plain records that the caller fills and keeps; the
// per-frame door copies what it needs when the pass begins. Any thread may fill one; nothing here
// has behaviour beyond how an action byte is read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class Buffer;
class RenderTarget;

// What a pass does with a target's contents before it draws.
enum class LoadAction : uint8_t {
    load = 0, // keep the target's contents
    clear = 1,
    dontCare = 2,
};

// What a pass does with what it drew.
enum class StoreAction : uint8_t {
    store = 0, // keep it
    dontCare = 1,
};

// A load byte outside the three known values keeps the contents, as load does.
constexpr LoadAction actingLoad(LoadAction action) {
    return action == LoadAction::clear || action == LoadAction::dontCare ? action : LoadAction::load;
}

// Only store keeps what was drawn; any other byte lets it go.
constexpr StoreAction actingStore(StoreAction action) {
    return action == StoreAction::store ? StoreAction::store : StoreAction::dontCare;
}

// One colour target of a pass; its index is its place in the pass's list.
struct ColorAttachment {
    RenderTarget* target = nullptr;
    LoadAction load = LoadAction::load;
    StoreAction store = StoreAction::store;
    std::array<double, 4> clearColor{}; // red, green, blue, alpha; used when `load` is clear
    RenderTarget* resolveTarget = nullptr; // the many-sample target is resolved into it at the end
    bool readInPlace = false;              // fragments read the target at their own pixel while drawing
};

struct RenderPassDescription {
    std::string name; // the pass's label in messages and piece names
    std::vector<ColorAttachment> colorAttachments;
    RenderTarget* depthTarget = nullptr;
    LoadAction depthLoad = LoadAction::clear;
    StoreAction depthStore = StoreAction::dontCare;
    double depthClear = 1.0;
    RenderTarget* stencilTarget = nullptr;
    LoadAction stencilLoad = LoadAction::clear;
    StoreAction stencilStore = StoreAction::dontCare;
    uint32_t stencilClear = 0;
    std::vector<RenderTarget*> reads;           // every target the pass's draws sample
    std::vector<const Buffer*> buffersWritten;  // every storage buffer the pass's draws write
};

} // namespace orv
