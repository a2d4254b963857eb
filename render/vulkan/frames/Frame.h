#pragma once
// One frame of graphics work: a batch that is recorded into command buffers, submitted once,
// waited for once and then completed on the processor. The presenter makes one per shown picture,
// the per-frame door adds a scene's passes, uploads, fills, kernel passes and read-backs to it,
// and the device's one-off runner uses one for work without a window.
//
// Nothing is recorded while a frame is built: every request becomes a piece, kept in the order it
// came; `submit` records the pieces in that order with the barriers their uses need, and `wait`
// delivers the results and runs the callbacks. A frame is built, submitted, waited for and
// destroyed on one thread at a time; its callbacks run on that thread, inside `wait` (or inside
// `submit` or the destructor for a frame that failed or was never submitted).
//
// Made by `detail::makeFrame` (frames/FrameServices.h) and owned by one std::unique_ptr.

#include "render/PixelFormat.h"
#include "render/vulkan/frames/PassDescription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
class Buffer;
class EncodeScope;
class RenderTarget;
class TextureReadView;
} // namespace orv

namespace orv::vulkan {

// The pieces a frame is made of, in the order of their alternatives.
enum class FramePieceKind : uint8_t {
    RenderPass = 0,
    PictureReadBack = 1,
    BufferReadBack = 2,
    OutsideWork = 3,
    Levels = 4,
};

// A picture level read back; filled when the frame completes.
struct ReadBack {
    bool ready = false; // false until the bytes are in
    orv::PixelFormat format = orv::PixelFormat::RGBA16Float;
    uint32_t width = 0;  // of the level read
    uint32_t height = 0;
    uint64_t rowBytes = 0;      // blocks per row times bytes per block
    std::vector<uint8_t> bytes; // tightly packed rows, top row first
};

// A buffer's bytes read back; filled when the frame completes.
struct BufferReadBack {
    bool ready = false;
    std::vector<uint8_t> bytes;
};

// One piece's time on the graphics.
struct PieceTime {
    std::string name;
    double seconds = 0;
};

class Frame {
public:
    // A submitted frame that was not waited for is waited for here; a frame never submitted is
    // completed as failed (its `whenDone` callbacks run, its read-backs stay not ready).
    virtual ~Frame() = default;

    // A render pass: the description and the closure that encodes it on the live encoder. The frame
    // holds every target the description names (colour, resolve, depth, stencil, reads) until it
    // completes; the buffers it writes are the caller's to hold.
    virtual void addPass(PassDescription description, std::function<void(orv::EncodeScope&)> encode) = 0;
    // The buffer's bytes, read at the end of the work added before. The caller holds the buffer
    // until the frame completes.
    virtual std::shared_ptr<BufferReadBack> readBack(const orv::Buffer& buffer) = 0;
    // Level 0 of the target; the frame holds the target until it completes. A foreign target gives
    // a record that never becomes ready.
    virtual std::shared_ptr<ReadBack> readBack(const orv::RenderTarget& target) = 0;
    // Every further level of the target made from the first; the frame holds the target.
    virtual void makeLevels(orv::RenderTarget& target) = 0;
    // One level of the picture the view shows; the frame holds that picture.
    virtual std::shared_ptr<ReadBack> readBackLevel(const orv::TextureReadView& view, uint32_t level) = 0;
    // Run once the frame is done, whether its work succeeded or not. Empty callbacks are ignored.
    virtual void whenDone(std::function<void()> done) = 0;
    // The frame's own time on the graphics in seconds; asking for it makes the frame measure it.
    virtual void whenTimed(std::function<void(double)> timed) = 0;
    // Each piece's time, in the order of the pieces; asking for it makes the frame time its pieces.
    virtual void whenPiecesTimed(std::function<void(const std::vector<PieceTime>&)> timed) = 0;
    // Records the pieces and hands them to the queue; true when handed over. Once only: a second
    // call is reported and refused.
    virtual bool submit() = 0;
    // Waits for the work (one-second waits, at most ten) and completes the frame; true when the
    // work finished without a Vulkan failure. Waiting again gives the same answer at once.
    virtual bool wait() = 0;
    // One line for every barrier placed, in the order they were recorded.
    virtual const std::vector<std::string>& barrierTexts() const = 0;
};

} // namespace orv::vulkan
