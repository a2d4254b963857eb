/*
 * Judges transfers at the call and turns accepted ones into closures that record copies or fills
 * into a frame's command buffer. The judging functions need just descriptions and numbers, and two
 * of them also write the defaulted rectangle back for the later steps. The adding functions do not
 * repeat those checks, so a caller must judge first. They secure the caller's bytes at once,
 * because the closures run later, when the frame records; a closure that lacks its staging memory
 * or picture returns false before it records a command. Read-backs end in a plain copy from the
 * frame's record into the caller's result.
 */
#include "render/vulkan/door/DoorTransfers.h"

#include "render/Buffer.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/memory/MemoryKind.h"
#include "render/vulkan/memory/StagingBuffers.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace orv::vulkan::detail {

// The size is used both to judge the caller's row length and to pack rows, so a wrong value here
// would read or copy the wrong span. A format added here becomes uploadable at once; 0 makes
// `uploadAccepted` refuse it.
uint32_t uploadBytesPerPixel(orv::PixelFormat format) {
    using F = orv::PixelFormat;
    switch (format) {
    case F::RGBA16Float: return 8;
    case F::BGRA8Unorm: return 4;
    case F::R8Unorm: return 1;
    case F::RGBA32Float: return 16;
    case F::R16Float: return 2;
    case F::R32Float: return 4;
    case F::RGBA8sRGB: return 4;
    case F::R16Uint: return 2;
    case F::RG16Float: return 4;
    case F::RGBA8Unorm: return 4;
    case F::R32Uint: return 4;
    case F::R8Uint: return 1;
    case F::RGB10A2Unorm: return 4;
    default: return 0; // depth, stencil, compressed, unknown
    }
}

// Both sides must be 0, and then the corner is dropped too: {5, 5, 0, 0} becomes the whole picture
// from {0, 0}. With one side 0 the rectangle is returned as it is, and `rectInside` refuses it.
orv::PixelRect wholeWhenEmpty(orv::PixelRect rect, const orv::TextureDescription& description) {
    if (rect.width == 0 && rect.height == 0)
        return {0, 0, description.width, description.height};
    return rect;
}

// Touching the far edge is allowed: in a picture 1920 wide, x 1720 with width 200 ends at 1920 and
// passes, while x 1721 fails.
bool rectInside(const orv::PixelRect& rect, const orv::TextureDescription& description) {
    // In 64 bits: no sum can wrap. A corner left of or above the picture lies outside it.
    return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 &&
           int64_t(rect.x) + int64_t(rect.width) <= int64_t(description.width) &&
           int64_t(rect.y) + int64_t(rect.height) <= int64_t(description.height);
}

// `rect` is changed even when the answer is false. `rowBytes` may be larger than a row of the
// rectangle, since the copy steps over the padding, but not smaller: 100 pixels of RGBA16Float
// need at least 800.
bool uploadAccepted(const orv::TextureDescription& description, bool ours, const void* bytes, uint64_t rowBytes,
                    orv::PixelRect& rect) {
    // Must come first, as the bounds and the row length below are judged on the defaulted
    // rectangle.
    rect = wholeWhenEmpty(rect, description);
    const uint32_t pixelBytes = uploadBytesPerPixel(description.format);
    // Vulkan copies into single-sample pictures only: a many-sample target is refused with the others
    // rather than handed to a copy the graphics may not make.
    return ours && bytes && pixelBytes != 0 && description.depth < 2 && !description.tileOnly &&
           description.samples <= 1 && rectInside(rect, description) &&
           rowBytes >= uint64_t(rect.width) * pixelBytes;
}

// The format is not looked at here, unlike for an upload, so a depth format alone does not cause a
// refusal.
bool readBackAccepted(const orv::TextureDescription& description, orv::PixelRect& rect) {
    rect = wholeWhenEmpty(rect, description);
    return !description.tileOnly && description.samples == 1 && description.layers <= 1 && description.depth < 2 &&
           rectInside(rect, description);
}

// Compares `size` with what is left after `offset` rather than adding the two, which could wrap.
// `offset <= length` has to be tested before the subtraction for the same reason. With length 64
// and offset 60, size 4 passes and size 8 fails, as 4 bytes are left. VK_WHOLE_SIZE is not a
// multiple of 4 and is refused here.
bool wordsInside(uint64_t length, uint64_t offset, uint64_t size) {
    return offset % 4 == 0 && size % 4 == 0 && size > 0 && offset <= length && size <= length - offset;
}

// The sentence restates the conditions of `uploadAccepted`; a change to one needs a change to the
// other.
std::string uploadRefusal(const std::string& targetName) {
    return "an upload into '" + targetName +
           "' was refused: a colour target of this device, not only in the tiles and not a volume, a rectangle "
           "inside it, and rows of at least its width's bytes.  This is a fault in the program.";
}

std::string readBackRefusal() {
    return "a read-back was refused: a target not only in the tiles, of one sample and one layer, not a volume, "
           "and a rectangle inside it.  This is a fault in the program.";
}

std::string fillRefusal() {
    return "a fill was refused: a buffer the graphics write (RenderDevice::createStorageBuffer), of a whole number "
           "of four bytes.  This is a fault in the program.";
}

std::string fillPartRefusal(uint64_t size, uint64_t offset) {
    return "a fill of part of a buffer was refused: a buffer the graphics write (RenderDevice::createStorageBuffer), "
           "and a part of it of whole 32-bit words, inside it (" +
           std::to_string(size) + " bytes from byte " + std::to_string(offset) + ").  This is a fault in the program.";
}

std::string uploadBufferRefusal(uint64_t size, uint64_t offset) {
    return "an upload into part of a buffer was refused: a buffer the graphics write "
           "(RenderDevice::createStorageBuffer), and a part of it of whole 32-bit words, inside it (" +
           std::to_string(size) + " bytes from byte " + std::to_string(offset) + ").  This is a fault in the program.";
}

std::string levelsRefusal() {
    return "a target's levels were asked for, and it was made with one level (a target with levels is made with "
           "TextureDescription::mipLevels); nothing was made.  This is a fault in the program.";
}

void completePixels(const ReadBack* from, orv::PixelsBack& to) {
    if (!from || !from->ready)
        return;
    // The pixel size is derived from the record itself, which relies on its rows being packed. A
    // record 256 wide with 1024 bytes a row gives 4; width 0 gives 0 instead of a division by
    // zero.
    const uint64_t pixelBytes = from->width == 0 ? 0 : from->rowBytes / from->width;
    to.rowBytes = pixelBytes * to.rect.width;
    // Filled with zeros, so that rows or ends of rows the record does not reach read as 0.
    to.pixels.assign(uint64_t(to.rect.height) * to.rowBytes, 0);
    for (uint32_t row = 0; row < to.rect.height; ++row) {
        // With 4 bytes a pixel, 1024 bytes a row and a rectangle at x 10, y 2, the first row
        // starts at 2 * 1024 + 40 = 2088.
        const uint64_t start = (uint64_t(to.rect.y) + row) * from->rowBytes + pixelBytes * uint64_t(to.rect.x);
        // The rectangle was checked against the target; a record of another size is cut short
        // rather than read past.
        if (start >= from->bytes.size())
            break;
        const uint64_t length = std::min<uint64_t>(to.rowBytes, from->bytes.size() - start);
        std::memcpy(to.pixels.data() + row * to.rowBytes, from->bytes.data() + start, length);
    }
    // Set last, after the pixels are in place, and also when the record was cut short.
    to.ready = true;
}

namespace {

// A host-visible buffer the graphics copy from, holding `bytes`; given back for reuse when the
// frame is done.
std::shared_ptr<HeldStaging> makeStaging(FrameRecorder& recorder, const std::vector<uint8_t>& bytes,
                                         const char* purpose) {
    // Null when the recorder has no context or no staging buffer could be had; the caller must
    // test for it before recording anything.
    VulkanContext* context = recorder.context();
    std::shared_ptr<HeldStaging> staging = context ? holdStaging(*context, bytes.size(), purpose) : nullptr;
    if (!staging) return nullptr;
    std::memcpy(staging->buffer.block.mapped, bytes.data(), bytes.size());
    // The closure does nothing when called: its capture is what holds the staging buffer until the
    // graphics have finished reading it.
    recorder.whenDone([staging] {});
    return staging;
}

// The buffer joins the device's live tracked buffers, whose later uses the frames declare.
void enterTracked(FrameRecorder& recorder, TrackedBuffer& tracked) {
    if (VulkanContext* context = recorder.context()) {
        // The set belongs to the context and is shared, so it is changed under its mutex.
        std::lock_guard lock(context->trackedBuffersMutex);
        context->trackedBuffers.insert(&tracked);
    }
}

// Everything earlier in the command buffer has finished before the transfer stage begins.
void executionBarrier(FrameRecorder& recorder, VkCommandBuffer commands, VkPipelineStageFlags2 before) {
    // No access masks are set, so this orders execution but makes no writes available or visible.
    // Without a context the stages in use are unknown, and all commands are waited for.
    const VulkanContext* context = recorder.context();
    VkMemoryBarrier2 memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    memory.srcStageMask = context ? everyUseStages(context->capabilities) : VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memory.dstStageMask = before;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memory;
    vk.CmdPipelineBarrier2(commands, &dependency);
}

} // namespace

void addUpload(Frame& frame, orv::RenderTarget& target, const void* bytes, uint64_t rowBytes, orv::PixelRect rect,
               uint32_t bytesPerPixel) {
    const orv::TextureDescription& size = target.size();
    // True when the rectangle covers the full width and height, so that the declared use can tell
    // a complete overwrite from a partial one.
    const bool whole = rect.x == 0 && rect.y == 0 && rect.width == size.width && rect.height == size.height;
    Picture* picture = pictureOf(target);
    // Captured by the closure beside the raw pointer, so that the picture is still there when the
    // closure runs.
    std::shared_ptr<PictureOwner> owner = sharedPictureOf(target);
    // The rows go straight into the staging buffer, packed; the frame holds it until it is done.
    const uint64_t packedRow = uint64_t(rect.width) * bytesPerPixel;
    // Sized for the packed rows, not the caller's: 10 by 4 pixels of 4 bytes take 160 bytes,
    // whatever `rowBytes` is. Taken at the call, so the caller's memory is free once this function
    // returns.
    std::shared_ptr<HeldStaging> staging =
        picture && picture->context ? holdStaging(*picture->context, packedRow * rect.height, "An upload's staging buffer")
                                    : nullptr;
    if (staging) {
        auto* into = static_cast<uint8_t*>(staging->buffer.block.mapped);
        for (uint32_t row = 0; row < rect.height; ++row)
            std::memcpy(into + row * packedRow, static_cast<const uint8_t*>(bytes) + row * rowBytes, packedRow);
    }
    // A missing picture or staging buffer is not reported here but shows as false when the closure
    // runs.
    addOutsideWork(frame, [picture, owner, staging, rect, whole](VkCommandBuffer commands, FrameRecorder& recorder) {
        if (!picture || !staging)
            return false;
        recorder.whenDone([staging] {});
        // Has to precede the copy, which expects the picture in the transfer destination layout.
        recorder.declareUse(commands,
                            {{picture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, whole}},
                            {}, "upload into '" + picture->name + "'");
        // The row length and image height stay 0, which Vulkan reads as tightly packed, matching
        // how the rows were written above. The copy goes to level 0, layer 0.
        VkBufferImageCopy region{};
        region.imageSubresource = {picture->aspect, 0, 0, 1};
        region.imageOffset = {rect.x, rect.y, 0};
        region.imageExtent = {rect.width, rect.height, 1};
        vk.CmdCopyBufferToImage(commands, staging->buffer.buffer, picture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                1, &region);
        return true;
    });
}

void addFill(Frame& frame, TrackedBuffer& tracked, std::shared_ptr<orv::Buffer> buffer, uint8_t value,
             uint64_t offset, uint64_t size) {
    // Repeats the byte in all four places of the word Vulkan fills with: 0xAB becomes 0xABABABAB.
    // The product cannot overflow, as 255 gives 0xFFFFFFFF.
    const uint32_t pattern = uint32_t(value) * 0x01010101u;
    // `tracked` is captured by reference, so it must live until the closure runs; `buffer` is
    // moved in to hold the caller's buffer meanwhile.
    addOutsideWork(frame, [&tracked, buffer = std::move(buffer), pattern, offset, size](VkCommandBuffer commands,
                                                                                       FrameRecorder& recorder) {
        enterTracked(recorder, tracked);
        executionBarrier(recorder, commands, VK_PIPELINE_STAGE_2_CLEAR_BIT);
        recorder.declareUse(commands, {}, {{&tracked, VK_PIPELINE_STAGE_2_CLEAR_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT}},
                            "fill of '" + tracked.name + "'");
        vk.CmdFillBuffer(commands, tracked.vkBuffer(), offset, size, pattern);
        // The closure's own hold may end after recording, while the graphics have yet to run the
        // fill.
        recorder.keepAlive(buffer);
        return true;
    });
}

void addBufferUpload(Frame& frame, TrackedBuffer& tracked, std::shared_ptr<orv::Buffer> buffer, uint64_t offset,
                     const void* bytes, uint64_t size) {
    // Copied at the call because the staging buffer is not made until the frame records. It sits
    // behind a shared pointer, so copies of the closure share one block.
    auto copy = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(bytes),
                                                       static_cast<const uint8_t*>(bytes) + size);
    addOutsideWork(frame, [&tracked, buffer = std::move(buffer), copy, offset](VkCommandBuffer commands,
                                                                              FrameRecorder& recorder) {
        const std::shared_ptr<HeldStaging> staging =
            makeStaging(recorder, *copy, "An upload into a buffer's staging buffer");
        // Tested before the buffer is tracked or a barrier is recorded, so a failure leaves the
        // command buffer as it was.
        if (!staging)
            return false;
        enterTracked(recorder, tracked);
        executionBarrier(recorder, commands, VK_PIPELINE_STAGE_2_COPY_BIT);
        recorder.declareUse(commands, {}, {{&tracked, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT}},
                            "upload into '" + tracked.name + "'");
        // Reads the staging buffer from byte 0 and writes from `offset` in the target.
        VkBufferCopy region{0, offset, copy->size()};
        vk.CmdCopyBuffer(commands, staging->buffer.buffer, tracked.vkBuffer(), 1, &region);
        recorder.keepAlive(buffer);
        return true;
    });
}

} // namespace orv::vulkan::detail
