#pragma once
// A buffer rewritten every frame: three copies in memory the processor writes directly, so the
// next frame can be filled while the graphics still read the two before it.

#include "render/Buffer.h"

#include <cstdint>

namespace orv {

class DynamicBuffer : public Buffer {
public:
    // Takes a free copy (waiting until a finished frame gives one back when all three are taken),
    // makes it the one bound from now on and writes the bytes to its start. False, with nothing
    // taken, for no bytes or more than capacity() bytes. One updating thread at a time.
    virtual bool update(const void* bytes, uint64_t size) = 0;
    // Gives back the copy of one earlier successful update once the frame that read it has finished
    // on the graphics. A release without an update to match is ignored. Any thread.
    virtual void releaseSlot() = 0;
    // The bytes each copy holds (the same as length()). Any thread.
    virtual uint64_t capacity() const = 0;
};

} // namespace orv
