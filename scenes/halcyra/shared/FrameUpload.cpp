#include "scenes/halcyra/shared/FrameUpload.h"

#include "render/DynamicBuffer.h"
#include "render/FramePasses.h"

namespace zq {

bool fillForFrame(orv::FramePasses& door, const std::shared_ptr<orv::DynamicBuffer>& buffer, const void* bytes,
                  size_t size)
{
    if (!buffer || size == 0 || size > buffer->capacity())
        return false;
    if (!buffer->update(bytes, size))
        return false;
    // Every slot taken goes back exactly once, when the frame that reads it has finished.
    door.whenDone([buffer] { buffer->releaseSlot(); });
    return true;
}

} // namespace zq
