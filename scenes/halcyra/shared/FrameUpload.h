#pragma once
// Uploading a scene's per-frame list into one of a per-frame buffer's slots for the frame being
// encoded, and giving the slot back once that frame's graphics work is done. The worms, seabed and
// diatoms scenes fill their lists this way inside `encode`, on the main thread; the closure that
// gives the slot back runs wherever the door runs its finished work and touches only the buffer.

#include <cstddef>
#include <memory>
#include <vector>

namespace orv {
class DynamicBuffer;
class FramePasses;
} // namespace orv

namespace zq {

// Writes `size` bytes into the buffer's next slot (waiting while every slot is in use) and asks
// the door to release that slot when the frame is done; the closure holds the buffer, so it lives
// at least that long. False, with no slot taken and nothing asked of the door, for a missing
// buffer, no bytes, more bytes than a slot holds, or an update the buffer refused.
bool fillForFrame(orv::FramePasses& door, const std::shared_ptr<orv::DynamicBuffer>& buffer, const void* bytes,
                  size_t size);

// The same for a list of records.
template <typename T>
bool fillForFrame(orv::FramePasses& door, const std::shared_ptr<orv::DynamicBuffer>& buffer, const std::vector<T>& list)
{
    return fillForFrame(door, buffer, list.data(), list.size() * sizeof(T));
}

} // namespace zq
