// The per-frame door of the Vulkan back end: every request of an encoding effect becomes a piece of
// one frame, in the order of the calls. Passes are recorded by the scopes it hands out and reach the
// frame when those are released; transfers are judged here and added at once. Refusals are
// reported once per text per door, so a scene that repeats a mistake every frame says it once a
// frame, not once a call.

#include "render/Buffer.h"
#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/TracedScene.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/device/TracedSides.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/door/DoorState.h"
#include "render/vulkan/door/DoorTransfers.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace orv::vulkan {
namespace {

using detail::DoorState;

// Null counts as no volume, so an absent depth, stencil or resolve target can be passed in
// unchecked; a size of 64 by 64 with depth 1 is flat, with depth 4 a volume.
bool isVolume(const orv::RenderTarget* target) {
    return target && target->size().depth > 1;
}

// The Vulkan pass description of a portable one: clear values narrowed to 32-bit floats.
PassDescription convert(const orv::RenderPassDescription& in) {
    PassDescription out;
    out.name = in.name;
    // Targets arrive as plain addresses and nothing here takes a hold on them; the caller's
    // attachment list itself is not needed once this returns.
    for (const orv::ColorAttachment& colour : in.colorAttachments) {
        PassColorTarget target;
        target.target = colour.target;
        target.load = colour.load;
        target.store = colour.store;
        for (size_t i = 0; i < 4; ++i)
            target.clearColor[i] = float(colour.clearColor[i]);
        target.readInPlace = colour.readInPlace;
        target.resolveTarget = colour.resolveTarget;
        out.colorAttachments.push_back(target);
    }
    out.depthTarget = in.depthTarget;
    out.depthLoad = in.depthLoad;
    out.depthStore = in.depthStore;
    out.depthClear = float(in.depthClear);
    out.stencilTarget = in.stencilTarget;
    out.stencilLoad = in.stencilLoad;
    out.stencilStore = in.stencilStore;
    out.stencilClear = in.stencilClear;
    out.reads = in.reads;
    out.buffersWritten = in.buffersWritten;
    return out;
}

// The scopes made here keep the address of door_, and a render scope writes through it when it is
// released. A scope must therefore be let go before the door is destroyed, and the door must stay
// where it was built.
class VulkanFramePasses final : public orv::FramePasses {
public:
    // The context and the frame are kept by address and have to outlive the door. The last two
    // arguments may be null: without a compute device kernel passes are refused, and without a
    // list readInFinalDraw does nothing.
    VulkanFramePasses(detail::VulkanContext& context, Frame& frame, ComputeDevice* compute,
                      std::vector<orv::RenderTarget*>* finalDrawReads)
        : finalDrawReads_(finalDrawReads) {
        door_.context = &context;
        door_.frame = &frame;
        door_.compute = compute;
    }

    // The scenes this door began learn that it is gone; the pieces it added stay in the frame.
    ~VulkanFramePasses() override {
        for (detail::DoorScene* scene : tracedScenes_)
            scene->doorEnd();
    }

    // A null answer means refused and already reported, with nothing added to the frame. Otherwise
    // the caller draws through the scope and releases it, and that release adds the pass.
    std::unique_ptr<orv::PassScope> beginRenderPass(const orv::RenderPassDescription& description) override {
        if (refuseWhileOpen("a render pass"))
            return nullptr;
        // Reads and written buffers alone do not make a pass, but a depth or stencil target
        // without any colour is enough.
        if (!description.depthTarget && !description.stencilTarget && description.colorAttachments.empty()) {
            refuse("a render pass with no target was asked for, which would draw nowhere; it is refused.  This is a "
                   "fault in the program.");
            return nullptr;
        }
        if (isVolume(description.depthTarget) || isVolume(description.stencilTarget)) {
            refuse("the render pass '" + description.name +
                   "' was refused: its depth or stencil target is a volume, which kernels write and no pass draws "
                   "into.  This is a fault in the program.");
            return nullptr;
        }
        // One volume among the colour or resolve targets turns down the whole pass, before a scope
        // exists, so no partly valid pass can reach the frame.
        for (const orv::ColorAttachment& colour : description.colorAttachments) {
            if (isVolume(colour.target) || isVolume(colour.resolveTarget)) {
                refuse("the render pass '" + description.name +
                       "' was refused: a colour target is a volume, which kernels write and no pass draws into.  "
                       "This is a fault in the program.");
                return nullptr;
            }
        }
        auto scope = detail::makeRecordedPassScope(door_, convert(description));
        // Set only once the scope exists, so a failed allocation does not leave the door shut. The
        // render scope's destructor clears it again after handing the pass over.
        door_.scopeOpen = true;
        return scope;
    }

    std::unique_ptr<orv::KernelScope> beginKernelPass(const ComputePassDescription& description) override {
        if (refuseWhileOpen("a kernel pass"))
            return nullptr;
        if (!door_.compute) {
            refuse("a kernel pass was asked of a door with no kernels (no compute device attached to the Vulkan "
                   "device: VulkanDevice::attachCompute); it is refused, and the effect that asked goes without it.");
            return nullptr;
        }
        auto scope = detail::makeRecordedKernelScope(door_, description);
        // Kernel scopes and render scopes share this one flag, so the door never has one of each
        // open together.
        door_.scopeOpen = true;
        return scope;
    }

    bool upload(orv::RenderTarget& target, const void* bytes, uint64_t rowBytes, orv::PixelRect rect) override {
        if (refuseWhileOpen("an upload"))
            return false;
        // A picture of another device is as foreign here as one of another back end.
        const detail::Picture* found = detail::pictureOf(target);
        // Both kinds of foreign target become null here, so the acceptance test and the refusal
        // text below need only one case for them.
        const detail::Picture* picture = found && found->context == door_.context ? found : nullptr;
        const orv::TextureDescription& size = target.size();
        if (!detail::uploadAccepted(size, picture != nullptr, bytes, rowBytes, rect)) {
            refuse(detail::uploadRefusal(picture ? picture->name : std::string("a target of another device")));
            return false;
        }
        // Reached only after acceptance, so the pixel size is worked out for a format that has
        // passed the test.
        detail::addUpload(*door_.frame, target, bytes, rowBytes, rect, detail::uploadBytesPerPixel(size.format));
        return true;
    }

    // The buffer is held until the frame is done: the frame copies from it while it runs.
    std::shared_ptr<orv::BytesBack> readBack(const std::shared_ptr<orv::Buffer>& buffer) override {
        if (refuseWhileOpen("a read-back"))
            return nullptr;
        auto result = std::make_shared<orv::BytesBack>();
        // A null buffer is no refusal: the caller gets a result that never turns ready, since no
        // callback is registered for it. Null is returned only while a scope is open.
        if (!buffer)
            return result;
        std::shared_ptr<BufferReadBack> record = door_.frame->readBack(*buffer);
        // The closure shares the result with the caller, who may drop it early without harm. If
        // the frame gave no record, or one that never became ready, the result stays empty and
        // unready.
        door_.frame->whenDone([record, result, held = buffer]() mutable {
            if (record && record->ready) {
                result->bytes = record->bytes;
                result->ready = true;
            }
            // Lets the buffer go as soon as the callback has run, however long the frame keeps the
            // closure; this is why the lambda is mutable.
            held.reset();
        });
        return result;
    }

    std::shared_ptr<orv::PixelsBack> readBack(const orv::RenderTarget& target, orv::PixelRect rect) override {
        if (refuseWhileOpen("a read-back"))
            return nullptr;
        if (!detail::readBackAccepted(target.size(), rect)) {
            refuse(detail::readBackRefusal());
            return nullptr;
        }
        // The frame is asked for the whole target; the rectangle travels in the result, where
        // completePixels finds it once the frame is done.
        std::shared_ptr<ReadBack> record = door_.frame->readBack(target);
        auto result = std::make_shared<orv::PixelsBack>();
        // Format and rectangle are copied now, so the callback needs only the record and the
        // result and never touches the target again.
        result->format = target.size().format;
        result->rect = rect;
        door_.frame->whenDone([record, result] { detail::completePixels(record.get(), *result); });
        return result;
    }

    bool fillBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint8_t value) override {
        if (refuseWhileOpen("a fill"))
            return false;
        auto* tracked = dynamic_cast<detail::TrackedBuffer*>(buffer.get());
        // A null buffer fails the cast, so its length is never asked for. Vulkan fills in 32-bit
        // words and rounds a whole-size fill down: 12 bytes are filled completely, while 10 would
        // keep their last 2 and are refused.
        if (!tracked || buffer->length() % 4 != 0) {
            refuse(detail::fillRefusal());
            return false;
        }
        detail::addFill(*door_.frame, *tracked, buffer, value, 0, VK_WHOLE_SIZE);
        return true;
    }

    bool fillBufferPart(const std::shared_ptr<orv::Buffer>& buffer, uint8_t value, uint64_t offset,
                        uint64_t size) override {
        if (refuseWhileOpen("a fill"))
            return false;
        auto* tracked = dynamic_cast<detail::TrackedBuffer*>(buffer.get());
        // The order matters: the cast result is tested first, because a null buffer has no length
        // to check the range against.
        if (!tracked || !detail::wordsInside(buffer->length(), offset, size)) {
            refuse(detail::fillPartRefusal(size, offset));
            return false;
        }
        detail::addFill(*door_.frame, *tracked, buffer, value, offset, size);
        return true;
    }

    bool uploadBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, const void* bytes,
                      uint64_t size) override {
        if (refuseWhileOpen("an upload into a buffer"))
            return false;
        auto* tracked = dynamic_cast<detail::TrackedBuffer*>(buffer.get());
        if (!bytes || !tracked || !detail::wordsInside(buffer->length(), offset, size)) {
            refuse(detail::uploadBufferRefusal(size, offset));
            return false;
        }
        // The cast pointer and the shared pointer name the same buffer; the first gives access to
        // its tracking, the second can carry ownership.
        detail::addBufferUpload(*door_.frame, *tracked, buffer, offset, bytes, size);
        return true;
    }

    bool makeLevels(orv::RenderTarget& target) override {
        if (refuseWhileOpen("a target's levels"))
            return false;
        // A target with a single level has no smaller ones to make, so asking is reported as a
        // mistake instead of passing as an empty success.
        if (target.size().mipLevels == 1) {
            refuse(detail::levelsRefusal());
            return false;
        }
        door_.frame->makeLevels(target);
        return true;
    }

    // Accepted even while a scope is open, unlike the passes and transfers.
    void whenDone(std::function<void()> callback) override { door_.frame->whenDone(std::move(callback)); }

    void readInFinalDraw(orv::RenderTarget* target) override {
        if (!finalDrawReads_)
            return;
        // Keeps the list free of repeats and in order of first request: asking for A, B and A
        // again leaves A, B.
        if (std::find(finalDrawReads_->begin(), finalDrawReads_->end(), target) == finalDrawReads_->end())
            finalDrawReads_->push_back(target);
    }

    // Lets an effect ask beforehand and avoid the refusal that beginKernelPass would report.
    bool hasKernels() override { return door_.compute != nullptr; }

    bool beginTracedScene(orv::TracedScene& scene) override {
        if (refuseWhileOpen("a traced scene's slot"))
            return false;
        auto* ours = dynamic_cast<detail::DoorScene*>(&scene);
        if (!ours) {
            refuse("a traced scene this Vulkan device did not make was begun, so nothing is traced.  This is a fault "
                   "in the program.");
            return false;
        }
        if (!ours->doorBegin(*door_.frame))
            return false; // the scene says why
        // Listed only after a successful begin, so the destructor ends no scene that failed to
        // start here. The list holds plain addresses, so a begun scene has to outlive the door.
        tracedScenes_.push_back(ours);
        return true;
    }

    bool buildTracedScene(orv::TracedScene& scene) override {
        if (refuseWhileOpen("a traced scene's build"))
            return false;
        auto* ours = dynamic_cast<detail::DoorScene*>(&scene);
        if (!ours) {
            refuse("a traced scene this Vulkan device did not make was to be built, so nothing is traced.  This is a "
                   "fault in the program.");
            return false;
        }
        // The scene's own answer is passed on, and a false one is not reported here.
        return ours->doorBuild(*door_.frame);
    }

private:
    // True, with the refusal reported, while a scope of this door is held.
    bool refuseWhileOpen(const char* what) {
        if (!door_.scopeOpen)
            return false;
        refuse(std::string(what) +
               " was asked of the door while one of its scopes was still open; it is refused.  Let the scope go "
               "first.  This is a fault in the program.");
        return true;
    }

    void refuse(std::string text) {
        // The insert fails for a text seen before, which silences repeats. The whole text is
        // compared, so the same mistake in passes named 'A' and 'B' is reported for each; the
        // memory ends with the door.
        if (!reportedTexts_.insert(text).second)
            return;
        detail::reportError(*door_.context, "The portable door: " + text);
    }

    DoorState door_;
    // May be null; the door only appends to it and never clears it.
    std::vector<orv::RenderTarget*>* finalDrawReads_; // the caller's
    std::set<std::string> reportedTexts_;
    std::vector<detail::DoorScene*> tracedScenes_;
};

} // namespace

// For callers that already have the context; makeFramePasses looks it up from the device and then
// comes here.
std::unique_ptr<orv::FramePasses> detail::makeDoor(VulkanContext& context, Frame& frame, ComputeDevice* compute,
                                                   std::vector<orv::RenderTarget*>* finalReads) {
    return std::make_unique<VulkanFramePasses>(context, frame, compute, finalReads);
}

std::unique_ptr<orv::FramePasses> detail::makeFramePasses(VulkanDevice& device, Frame& frame, ComputeDevice* compute,
                                                          std::vector<orv::RenderTarget*>* finalReads) {
    const DeviceCore core = coreOf(device);
    // A device without a context gets no door, so callers must be ready for null.
    if (!core.context)
        return nullptr;
    return makeDoor(*core.context, frame, compute, finalReads);
}

} // namespace orv::vulkan
