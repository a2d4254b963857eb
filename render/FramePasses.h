#pragma once
// The per-frame door: the one object through which an effect reaches the frame being built while it
// encodes. It opens render passes and kernel passes, uploads pictures and buffer contents, reads
// buffers and pictures back, fills buffers, makes a target's mip levels, runs callbacks when the
// frame's work is done, collects the targets the effect's final draw reads, and takes and builds
// traced scenes.
//
// A door lives for one encode of one frame and is used by the thread that builds that frame. Every
// request becomes a piece of the frame in the order of the calls; a pass becomes one when its scope
// is released. While a scope it handed out is held, the door refuses everything that adds work
// (`whenDone`, `readInFinalDraw` and `hasKernels` still answer): let a scope go before the next
// request. A refused request is reported once per door in words and answers false or an empty
// pointer; the door never throws. True from a transfer means it was accepted, not that the bytes
// arrived: look at a read-back's `ready` in a later frame.

#include "render/ComputePassDescription.h"
#include "render/KernelScope.h"
#include "render/PassScope.h"
#include "render/PixelFormat.h"
#include "render/PixelRect.h"
#include "render/RenderPassDescription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orv {

class Buffer;
class RenderTarget;
class TracedScene;

// A buffer read back; `bytes` holds its whole contents once `ready`. Shared by the caller and the
// frame's completion, which sets `ready` once, on the thread that waits for the frame.
struct BytesBack {
    bool ready = false;
    std::vector<uint8_t> bytes;
};

// A rectangle of a target read back: `rect` height rows of `rowBytes` bytes, tightly packed, top
// row first, once `ready`. `format` and `rect` are set when the read-back is accepted.
struct PixelsBack {
    bool ready = false;
    PixelFormat format = PixelFormat::RGBA16Float;
    PixelRect rect;
    uint64_t rowBytes = 0;
    std::vector<uint8_t> pixels;
};

class FramePasses {
public:
    // Ends the door; everything it added stays in the frame. Every scope must be released first.
    virtual ~FramePasses() = default;

    // A render pass; empty when refused (no target at all, a volume among its targets). The pass
    // reaches the frame when the scope is released.
    virtual std::unique_ptr<PassScope> beginRenderPass(const RenderPassDescription& description) = 0;
    // A kernel pass; empty when refused (a door without kernels, see `hasKernels`).
    virtual std::unique_ptr<KernelScope> beginKernelPass(const vulkan::ComputePassDescription& description) = 0;
    // Copies the rectangle's pixels (rows `rowBytes` apart, first byte the top-left pixel) into the
    // target's first level; a rectangle of width and height 0 is the whole target. The bytes are
    // copied at the call.
    virtual bool upload(RenderTarget& target, const void* bytes, uint64_t rowBytes, PixelRect rect) = 0;
    // The buffer's whole contents once the frame is done; the door holds the buffer until then. A
    // null buffer gives a result that never becomes ready.
    virtual std::shared_ptr<BytesBack> readBack(const std::shared_ptr<Buffer>& buffer) = 0;
    // A rectangle of the target's first level (0 by 0 the whole target) once the frame is done.
    virtual std::shared_ptr<PixelsBack> readBack(const RenderTarget& target, PixelRect rect) = 0;
    // Every byte of a buffer the graphics write set to `value`; its length a multiple of 4.
    virtual bool fillBuffer(const std::shared_ptr<Buffer>& buffer, uint8_t value) = 0;
    // `size` bytes from `offset` set to `value`; both multiples of 4, inside the buffer.
    virtual bool fillBufferPart(const std::shared_ptr<Buffer>& buffer, uint8_t value, uint64_t offset,
                                uint64_t size) = 0;
    // `size` bytes copied (at the call) into a buffer the graphics write, from byte `offset`.
    virtual bool uploadBuffer(const std::shared_ptr<Buffer>& buffer, uint64_t offset, const void* bytes,
                              uint64_t size) = 0;
    // The target's further mip levels made from its first, at this point of the frame.
    virtual bool makeLevels(RenderTarget& target) = 0;
    // Runs once the frame's work is done.
    virtual void whenDone(std::function<void()> callback) = 0;
    // The effect's final draw samples the target; each target is listed once.
    virtual void readInFinalDraw(RenderTarget* target) = 0;
    // Whether kernel passes can be had from this door.
    virtual bool hasKernels() = 0;
    // Takes this frame's slot of the traced scene; false when it could not.
    virtual bool beginTracedScene(TracedScene& scene) = 0;
    // Builds the traced scene's structures in this frame.
    virtual bool buildTracedScene(TracedScene& scene) = 0;
};

} // namespace orv
