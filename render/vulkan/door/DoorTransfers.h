#pragma once
// The door's transfers: the rules that judge an upload, a read-back or a fill at the call (no
// graphics needed), the refusal sentences, the pieces an accepted transfer adds to the frame, and
// how a finished read-back is copied into the caller's result. The judging runs on the thread that
// encodes the frame, the pieces on the thread that records it, the copies in its completion.

#include "render/FramePasses.h"
#include "render/PixelFormat.h"
#include "render/PixelRect.h"
#include "render/TextureDescription.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {
class Buffer;
class RenderTarget;
} // namespace orv

namespace orv::vulkan {
class Frame;
struct ReadBack;
} // namespace orv::vulkan

namespace orv::vulkan::detail {

class TrackedBuffer;

// Bytes of one pixel an upload copies; 0 for a format no upload takes (depth, stencil, compressed,
// a value beyond the known formats).
uint32_t uploadBytesPerPixel(orv::PixelFormat format);

// The rectangle with width and height both 0 read as the whole picture.
orv::PixelRect wholeWhenEmpty(orv::PixelRect rect, const orv::TextureDescription& description);

// Whether the rectangle has pixels and lies wholly inside the picture.
bool rectInside(const orv::PixelRect& rect, const orv::TextureDescription& description);

// Whether an upload is accepted; `rect` is defaulted in place.
bool uploadAccepted(const orv::TextureDescription& description, bool ours, const void* bytes, uint64_t rowBytes,
                    orv::PixelRect& rect);

// Whether a picture read-back is accepted; `rect` is defaulted in place.
bool readBackAccepted(const orv::TextureDescription& description, orv::PixelRect& rect);

// Whether `size` bytes from `offset` (both whole 32-bit words, size above 0) lie inside `length`.
bool wordsInside(uint64_t length, uint64_t offset, uint64_t size);

std::string uploadRefusal(const std::string& targetName);
std::string readBackRefusal();
std::string fillRefusal();
std::string fillPartRefusal(uint64_t size, uint64_t offset);
std::string uploadBufferRefusal(uint64_t size, uint64_t offset);
std::string levelsRefusal();

// Copies the rectangle out of the frame's read-back of the whole level and sets `ready`; leaves
// the result as it is when the frame's record is missing or not ready.
void completePixels(const ReadBack* from, orv::PixelsBack& to);

// The pieces. Each adds one piece of work recorded outside the frame.
//
// Rows of the rectangle, copied tightly packed at the call.
void addUpload(Frame& frame, orv::RenderTarget& target, const void* bytes, uint64_t rowBytes, orv::PixelRect rect,
               uint32_t bytesPerPixel);
// `size` bytes from `offset` (VK_WHOLE_SIZE: to the end) set to the byte `value`.
void addFill(Frame& frame, TrackedBuffer& tracked, std::shared_ptr<orv::Buffer> buffer, uint8_t value,
             uint64_t offset, uint64_t size);
// The bytes, copied at the call, written into the buffer from `offset`.
void addBufferUpload(Frame& frame, TrackedBuffer& tracked, std::shared_ptr<orv::Buffer> buffer, uint64_t offset,
                     const void* bytes, uint64_t size);

} // namespace orv::vulkan::detail
