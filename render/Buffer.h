#pragma once
// A block of bytes on the graphics that passes and kernels read: geometry, per-draw data, buffers
// that kernels write. Held by std::shared_ptr; frames keep the buffers they bind alive until their
// work has finished, so dropping the last other holder never waits for the graphics.

#include <cstdint>

namespace orv {

class Buffer {
public:
    virtual ~Buffer() = default;
    // The buffer's size in bytes. Any thread.
    virtual uint64_t length() const = 0;
};

} // namespace orv
