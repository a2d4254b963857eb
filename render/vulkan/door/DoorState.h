#pragma once
// What the per-frame door shares with the scopes it hands out, and the makers of those scopes. The
// scopes report through the door's context, hand their pass to the door's frame (a kernel pass
// through the door's compute device) and clear `scopeOpen` when they are released. Only the door's
// own files use this; everything here runs on the thread that builds the frame.

#include "render/ComputePassDescription.h"
#include "render/KernelScope.h"
#include "render/PassScope.h"
#include "render/vulkan/frames/PassDescription.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {
class FramePasses;
class RenderTarget;
} // namespace orv

namespace orv::vulkan {
class ComputeDevice;
class Frame;
} // namespace orv::vulkan

namespace orv::vulkan::detail {

struct VulkanContext;

struct DoorState {
    VulkanContext* context = nullptr; // where refusals are reported
    Frame* frame = nullptr;
    ComputeDevice* compute = nullptr; // null: no kernel passes
    bool scopeOpen = false;           // a scope this door handed out is still held
};

// A byte block copied once at a call and shared by every copy of the closure that replays it. An
// empty block stands for a null pointer or a length of 0 and replays as null and 0.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(const void* bytes, uint64_t length);
    const void* data() const { return bytes_.get(); }
    uint64_t size() const { return length_; }

private:
    std::shared_ptr<const uint8_t[]> bytes_; // one allocation: the count and the bytes together
    uint64_t length_ = 0;
};

// The recording render-pass scope over the converted description; sets nothing on the door itself.
std::unique_ptr<orv::PassScope> makeRecordedPassScope(DoorState& door, PassDescription description);

// The recording kernel-pass scope; sets nothing on the door itself.
std::unique_ptr<orv::KernelScope> makeRecordedKernelScope(DoorState& door, ComputePassDescription description);

// The door over a frame, reporting through `context`: what `makeFramePasses` makes once it has the
// device's context, and what tests make over frames of their own.
std::unique_ptr<orv::FramePasses> makeDoor(VulkanContext& context, Frame& frame, ComputeDevice* compute,
                                           std::vector<orv::RenderTarget*>* finalReads);

} // namespace orv::vulkan::detail
