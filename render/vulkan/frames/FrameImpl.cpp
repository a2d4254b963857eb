#include "render/vulkan/frames/FrameImpl.h"

#include "render/ProcessFlags.h"
#include "render/RenderTarget.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanReadView.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/FrameSupport.h"
#include "render/vulkan/frames/FrameTiming.h"
#include "render/vulkan/frames/Graveyard.h"
#include "render/vulkan/frames/ReadBackShape.h"
#include "render/vulkan/frames/TrackedBuffer.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace orv::vulkan::detail {

namespace {

// The bytes of a read-back buffer, once the graphics have written them.
const uint8_t* mappedBytes(VulkanContext& context, const BufferAllocation& allocation) {
    if (!allocation.block.coherent) {
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = allocation.block.memory;
        range.size = VK_WHOLE_SIZE;
        vk.InvalidateMappedMemoryRanges(context.device, 1, &range);
    }
    return static_cast<const uint8_t*>(allocation.block.mapped);
}

template <typename Callbacks>
Callbacks takeOut(Callbacks& callbacks) {
    Callbacks taken;
    taken.swap(callbacks);
    return taken;
}

} // namespace

const char* defaultPieceName(FramePieceKind kind) {
    switch (kind) {
        case FramePieceKind::RenderPass: return "(a pass with no name)";
        case FramePieceKind::PictureReadBack: return "(a picture read back)";
        case FramePieceKind::BufferReadBack: return "(a buffer read back)";
        case FramePieceKind::OutsideWork: return "(work recorded outside the frame: a compute pass)";
        case FramePieceKind::Levels: return "(a target's levels made)";
    }
    return "";
}

FrameWaiting& frameWaiting() {
    static FrameWaiting waiting{1'000'000'000, 10, [](VkDevice device, VkFence fence, uint64_t timeout) {
                                    return vk.WaitForFences(device, 1, &fence, VK_TRUE, timeout);
                                }};
    return waiting;
}

std::function<void(FrameImpl&, VkCommandBuffer, RenderPassPiece&)>& renderPassRecorderOverride() {
    static std::function<void(FrameImpl&, VkCommandBuffer, RenderPassPiece&)> recorder;
    return recorder;
}

FrameImpl::FrameImpl(FrameSupport& support) : support(&support), context_(support.context()) {}

FrameImpl::~FrameImpl() {
    if (submitted && !finished)
        wait();
    else if (!submitted && !finished) {
        finished = true;
        complete(false);
    }
}

// ---- building

void FrameImpl::keepTarget(const orv::RenderTarget* target) {
    if (target == nullptr)
        return;
    if (std::shared_ptr<PictureOwner> owner = sharedPictureOf(const_cast<orv::RenderTarget&>(*target)))
        keptAlive.push_back(std::move(owner));
}

void FrameImpl::addPass(PassDescription description, std::function<void(orv::EncodeScope&)> encode) {
    for (const PassColorTarget& colour : description.colorAttachments) {
        keepTarget(colour.target);
        keepTarget(colour.resolveTarget);
    }
    keepTarget(description.depthTarget);
    keepTarget(description.stencilTarget);
    for (const orv::RenderTarget* read : description.reads)
        keepTarget(read);
    pieces.emplace_back(RenderPassPiece{std::move(description), std::move(encode)});
}

std::shared_ptr<BufferReadBack> FrameImpl::readBack(const orv::Buffer& buffer) {
    auto record = std::make_shared<BufferReadBack>();
    pieces.emplace_back(BufferReadBackPiece{&buffer, record, {}, 0});
    return record;
}

std::shared_ptr<ReadBack> FrameImpl::readBack(const orv::RenderTarget& target) {
    keepTarget(&target);
    auto record = std::make_shared<ReadBack>();
    pieces.emplace_back(PictureReadBackPiece{pictureOf(const_cast<orv::RenderTarget&>(target)), 0, record, {}});
    return record;
}

void FrameImpl::makeLevels(orv::RenderTarget& target) {
    keepTarget(&target);
    pieces.emplace_back(LevelsPiece{&target});
}

std::shared_ptr<ReadBack> FrameImpl::readBackLevel(const orv::TextureReadView& view, uint32_t level) {
    if (std::shared_ptr<PictureOwner> owner = viewedPictureOf(view))
        keptAlive.push_back(std::move(owner));
    const auto* ours = dynamic_cast<const VulkanReadView*>(&view);
    auto record = std::make_shared<ReadBack>();
    pieces.emplace_back(PictureReadBackPiece{ours ? ours->picture : nullptr, level, record, {}});
    return record;
}

void FrameImpl::whenDone(std::function<void()> done) {
    if (done)
        doneCallbacks.push_back(std::move(done));
}

void FrameImpl::whenTimed(std::function<void(double)> timed) {
    if (timed)
        timedCallbacks.push_back(std::move(timed));
}

void FrameImpl::whenPiecesTimed(std::function<void(const std::vector<PieceTime>&)> timed) {
    if (timed)
        piecesTimedCallbacks.push_back(std::move(timed));
}

void FrameImpl::setScreenImage(const ScreenImage& image) {
    acquireSemaphore = image.acquireSemaphore;
    presentSemaphore = image.presentSemaphore;
    screenPicture = image.screenPicture;
}

void FrameImpl::addOutsideWork(std::function<bool(VkCommandBuffer, FrameRecorder&)> work) {
    pieces.emplace_back(OutsideWorkPiece{std::move(work)});
}

// ---- the recorder's face

bool FrameImpl::uploadBytes(const void* bytes, uint64_t size, VkBuffer& buffer, uint64_t& offset) {
    const uint64_t alignment =
        UploadArena::alignmentFor(context_->properties.limits.minStorageBufferOffsetAlignment);
    uint64_t at = 0;
    const UploadArena::Placed placed = uploadArena.place(
        size, alignment, [this](UniformBlock& block) { return support->takeUniformMemory(block); }, at);
    if (placed == UploadArena::Placed::TooLarge) {
        reportError(*context_, "An upload of " + std::to_string(size) +
                                   " bytes into a frame was refused: one upload block holds " +
                                   std::to_string(UniformBlock::kBytes) +
                                   " bytes (a larger block goes in a buffer).  This is a fault in the program.");
        return false;
    }
    if (placed != UploadArena::Placed::Yes)
        return false;
    UniformBlock& block = uploadArena.current();
    if (bytes != nullptr && size != 0)
        std::memcpy(static_cast<uint8_t*>(block.allocation.block.mapped) + at, bytes, size);
    buffer = block.allocation.buffer;
    offset = at;
    return true;
}

void FrameImpl::declareUse(VkCommandBuffer commands, const std::vector<PictureUse>& pictures,
                           const std::vector<BufferUse>& buffers, const std::string& label) {
    BarrierBatch batch = planBarriers(pictures, buffers, label);
    recordBarriers(commands, batch);
    for (std::string& text : batch.texts)
        barrierTexts_.push_back(std::move(text));
}

void FrameImpl::barrierForPictures(VkCommandBuffer commands, const std::vector<PictureUse>& pictures,
                                   const std::string& label) {
    declareUse(commands, pictures, {}, label);
}

void FrameImpl::declareTrackedBuffers(VkCommandBuffer commands, VkPipelineStageFlags2 stages, VkAccessFlags2 access,
                                      const std::string& label, TrackedBuffer* buffer) {
    std::vector<BufferUse> uses;
    {
        std::lock_guard lock(context_->trackedBuffersMutex);
        if (buffer != nullptr) {
            if (context_->trackedBuffers.count(buffer) != 0)
                uses.push_back({buffer, stages, access});
        } else {
            const bool drawReads = stages == kDrawReadStages && access == kDrawReadAccess;
            for (TrackedBuffer* live : context_->trackedBuffers) {
                if (drawReads)
                    uses.push_back({live, live->drawReads.stages, live->drawReads.access});
                else
                    uses.push_back({live, stages, access});
            }
        }
    }
    if (!uses.empty())
        declareUse(commands, {}, uses, label);
}

void FrameImpl::keepAlive(std::shared_ptr<void> object) {
    if (object)
        keptAlive.push_back(std::move(object));
}

// ---- completion

void FrameImpl::complete(bool ok) {
    succeeded = ok;
    VulkanContext& context = *context_;
    for (FramePiece& piece : pieces) {
        if (auto* picture = std::get_if<PictureReadBackPiece>(&piece)) {
            if (picture->readBuffer.buffer == VK_NULL_HANDLE)
                continue;
            if (ok) {
                ReadBack& record = *picture->record;
                const ReadBackShape shape = readBackShape(record.format, record.width, record.height, 0);
                const uint64_t size = record.rowBytes * shape.rows;
                const uint8_t* bytes = mappedBytes(context, picture->readBuffer);
                record.bytes.assign(bytes, bytes + size);
                record.ready = true;
            }
            destroyBuffer(context, picture->readBuffer);
        } else if (auto* buffer = std::get_if<BufferReadBackPiece>(&piece)) {
            if (buffer->readBuffer.buffer == VK_NULL_HANDLE)
                continue;
            if (ok) {
                const uint8_t* bytes = mappedBytes(context, buffer->readBuffer);
                buffer->record->bytes.assign(bytes, bytes + buffer->byteCount);
                buffer->record->ready = true;
            }
            destroyBuffer(context, buffer->readBuffer);
        }
    }
    for (VkDescriptorPool pool : descriptorPools)
        support->giveDescriptorPool(pool);
    descriptorPools.clear();
    for (const UniformBlock& block : uploadArena.blocks)
        support->giveUniformMemory(block);
    uploadArena.blocks.clear();
    if (fence != VK_NULL_HANDLE)
        vk.DestroyFence(context.device, fence, nullptr);
    if (commandPool != VK_NULL_HANDLE)
        vk.DestroyCommandPool(context.device, commandPool, nullptr);
    fence = VK_NULL_HANDLE;
    commandPool = VK_NULL_HANDLE;
    keptAlive.clear();

    const uint64_t mask = timestampMask(context.capabilities.timestampValidBits);
    const double period = context.properties.limits.timestampPeriod;
    double seconds = -1.0;
    if (frameQueries != VK_NULL_HANDLE) {
        uint64_t stamps[2] = {};
        if (ok && vk.GetQueryPoolResults(context.device, frameQueries, 0, 2, sizeof stamps, stamps, sizeof(uint64_t),
                                         VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
            const CountedTicks counted =
                countFrameTicks(stamps[0], stamps[1], context.lastTimestamp, mask, timestampWindow(period, mask));
            context.lastTimestamp = counted.lastEnd;
            seconds = static_cast<double>(counted.ticks) * period * 1e-9;
        }
        vk.DestroyQueryPool(context.device, frameQueries, nullptr);
        frameQueries = VK_NULL_HANDLE;
    }
    auto timed = takeOut(timedCallbacks);
    if (seconds == 0.0 || (std::isfinite(seconds) && seconds > 0.0))
        for (auto& callback : timed)
            callback(seconds);

    std::vector<PieceTime> times;
    if (pieceQueries != VK_NULL_HANDLE) {
        const uint32_t count = static_cast<uint32_t>(pieceNames.size()) * 2;
        std::vector<uint64_t> stamps(count);
        if (ok && count != 0 &&
            vk.GetQueryPoolResults(context.device, pieceQueries, 0, count, stamps.size() * sizeof(uint64_t),
                                   stamps.data(), sizeof(uint64_t), VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
            for (size_t i = 0; i < pieceNames.size(); ++i) {
                double s = static_cast<double>(spanTicks(stamps[2 * i], stamps[2 * i + 1], mask)) * period * 1e-9;
                times.push_back({pieceNames[i], std::isfinite(s) ? s : 0.0});
            }
        }
        vk.DestroyQueryPool(context.device, pieceQueries, nullptr);
        pieceQueries = VK_NULL_HANDLE;
        pieceNames.clear();
    }
    auto piecesTimed = takeOut(piecesTimedCallbacks);
    if (!times.empty())
        for (auto& callback : piecesTimed)
            callback(times);

    auto done = takeOut(doneCallbacks);
    for (auto& callback : done)
        callback();
}

// ---- waiting

bool FrameImpl::wait() {
    if (!submitted) {
        reportError(*context_, "A frame was waited for before it was submitted.  This is a fault in the program.");
        return false;
    }
    if (finished)
        return succeeded;
    const FrameWaiting& waiting = frameWaiting();
    VkResult result = VK_TIMEOUT;
    for (uint32_t attempt = 0; attempt < waiting.attempts && result == VK_TIMEOUT; ++attempt) {
        result = waiting.waitForFence(context_->device, fence, waiting.timeoutNanoseconds);
    }
    if (result == VK_TIMEOUT) {
        orv::frameStuck.exchange(true);
        context_->report(2, 2, {},
                         "A frame has been stuck in the graphics driver for 10 seconds; it is no longer waited for, "
                         "and the program starts itself again.");
        finished = true;
        succeeded = false;
        buryStuckFrame();
        return false;
    }
    finished = true;
    complete(context_->checkResult(result, "Waiting for a frame"));
    return succeeded;
}

void FrameImpl::buryStuckFrame() {
    // The hung graphics may still touch any of it: keep it all to the end of the process.
    BuriedFrame buried;
    buried.context = context_;
    buried.commandPool = std::exchange(commandPool, VK_NULL_HANDLE);
    buried.fence = std::exchange(fence, VK_NULL_HANDLE);
    buried.queryPools = {std::exchange(frameQueries, VK_NULL_HANDLE), std::exchange(pieceQueries, VK_NULL_HANDLE)};
    buried.descriptorPools = std::move(descriptorPools);
    buried.uploadBlocks = std::move(uploadArena.blocks);
    buried.keptAlive = std::move(keptAlive);
    for (FramePiece& piece : pieces) {
        if (auto* picture = std::get_if<PictureReadBackPiece>(&piece))
            buried.readBuffers.push_back(std::exchange(picture->readBuffer, {}));
        else if (auto* buffer = std::get_if<BufferReadBackPiece>(&piece))
            buried.readBuffers.push_back(std::exchange(buffer->readBuffer, {}));
    }
    // Callbacks may hold what the work uses; they never run, and are not let go either.
    buried.callbacks = std::make_shared<Callbacks>(Callbacks{takeOut(doneCallbacks), takeOut(timedCallbacks),
                                                             takeOut(piecesTimedCallbacks)});
    bury(std::move(buried));
}

} // namespace orv::vulkan::detail
