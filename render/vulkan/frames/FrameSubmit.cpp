// Submission: the frame's pieces recorded in the order they came, into one command buffer or two
// (the frame's own work, then the screen work), with the barriers their uses need, timestamps when
// asked, and one hand-over to the queue under the queue mutex.

#include "render/Buffer.h"
#include "render/RenderTarget.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/frames/FrameImpl.h"
#include "render/vulkan/frames/ReadBackShape.h"
#include "render/vulkan/frames/TrackedBuffer.h"

#include <array>
#include <mutex>

namespace orv::vulkan::detail {

namespace {

constexpr const char* kFault = ".  This is a fault in the program.";

VkImageAspectFlags copyAspect(orv::PixelFormat format) {
    switch (format) {
        case orv::PixelFormat::Depth32Float:
        case orv::PixelFormat::Depth16Unorm:
        case orv::PixelFormat::Depth32FloatStencil8: return VK_IMAGE_ASPECT_DEPTH_BIT;
        case orv::PixelFormat::Stencil8: return VK_IMAGE_ASPECT_STENCIL_BIT;
        default: return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

// The read-back buffer's bytes become visible to the processor once the copy is done.
void hostBarrier(VkCommandBuffer commands, VkBuffer buffer) {
    VkBufferMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.size = VK_WHOLE_SIZE;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.bufferMemoryBarrierCount = 1;
    dependency.pBufferMemoryBarriers = &barrier;
    vk.CmdPipelineBarrier2(commands, &dependency);
}

std::string pieceName(const FramePiece& piece) {
    if (const auto* pass = std::get_if<RenderPassPiece>(&piece); pass && !pass->description.name.empty())
        return pass->description.name;
    return defaultPieceName(static_cast<FramePieceKind>(piece.index()));
}

} // namespace

bool FrameImpl::submit() {
    VulkanContext& context = *context_;
    if (submitted) {
        reportError(context, std::string("A frame was submitted twice; the second was ignored") + kFault);
        return false;
    }
    submitted = true;
    if (context.lost.load()) {
        reportError(context, "A frame was refused: the graphics were lost earlier, and the device must be made again.");
        finished = true;
        complete(false);
        return false;
    }
    const auto fail = [this] {
        finished = true;
        complete(false);
        return false;
    };

    const bool split = screenPicture != nullptr && screenSplit != 0 && screenSplit < pieces.size();
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = context.queueFamily;
    if (!context.checkResult(vk.CreateCommandPool(context.device, &poolInfo, nullptr, &commandPool),
                             "Making a frame's command pool"))
        return fail();
    std::array<VkCommandBuffer, 2> buffers{};
    VkCommandBufferAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = split ? 2 : 1;
    if (!context.checkResult(vk.AllocateCommandBuffers(context.device, &allocateInfo, buffers.data()),
                             "Taking a frame's command buffer"))
        return fail();
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (!context.checkResult(vk.CreateFence(context.device, &fenceInfo, nullptr, &fence), "Making a frame's fence"))
        return fail();
    VkCommandBufferBeginInfo beginInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!context.checkResult(vk.BeginCommandBuffer(buffers[0], &beginInfo), "Beginning to record a frame"))
        return fail();

    const bool stamps = context.capabilities.timestampValidBits != 0;
    if (!timedCallbacks.empty() && stamps) {
        VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        info.queryCount = 2;
        if (context.checkResult(vk.CreateQueryPool(context.device, &info, nullptr, &frameQueries),
                                "Making a frame's two timestamps (its time on the graphics is then not measured)")) {
            vk.CmdResetQueryPool(buffers[0], frameQueries, 0, 2);
            vk.CmdWriteTimestamp2(buffers[0], VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, frameQueries, 0);
        } else {
            frameQueries = VK_NULL_HANDLE;
        }
    }
    if (!piecesTimedCallbacks.empty() && stamps && !pieces.empty()) {
        VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        info.queryCount = static_cast<uint32_t>(pieces.size() * 2);
        if (context.checkResult(vk.CreateQueryPool(context.device, &info, nullptr, &pieceQueries),
                                "Making the timestamps of each piece of a frame (its pieces are then not timed)")) {
            vk.CmdResetQueryPool(buffers[0], pieceQueries, 0, info.queryCount);
            pieceNames.clear();
            for (const FramePiece& piece : pieces)
                pieceNames.push_back(pieceName(piece));
        } else {
            pieceQueries = VK_NULL_HANDLE;
        }
    }

    VkCommandBuffer current = buffers[0];
    // Pieces added while recording (by a piece's own work) are not recorded.
    const size_t count = pieces.size();
    for (size_t i = 0; i < count; ++i) {
        if (split && i == screenSplit) {
            if (frameQueries != VK_NULL_HANDLE)
                vk.CmdWriteTimestamp2(current, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, frameQueries, 1);
            if (!context.checkResult(vk.EndCommandBuffer(current), "Ending a frame's own recording"))
                return fail();
            current = buffers[1];
            if (!context.checkResult(vk.BeginCommandBuffer(current, &beginInfo),
                                     "Beginning to record a frame's screen work"))
                return fail();
        }
        const uint32_t query = static_cast<uint32_t>(2 * i);
        if (pieceQueries != VK_NULL_HANDLE)
            vk.CmdWriteTimestamp2(current, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, pieceQueries, query);
        recordPiece(current, pieces[i]);
        if (pieceQueries != VK_NULL_HANDLE)
            vk.CmdWriteTimestamp2(current, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, pieceQueries, query + 1);
    }
    if (screenPicture != nullptr)
        barrierForPictures(current, {{screenPicture, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0, false}},
                           "handed to the screen");
    if (!split && frameQueries != VK_NULL_HANDLE)
        vk.CmdWriteTimestamp2(current, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, frameQueries, 1);
    if (!context.checkResult(vk.EndCommandBuffer(current), "Ending a frame's recording"))
        return fail();

    std::array<VkCommandBufferSubmitInfo, 2> commandInfos{};
    for (size_t i = 0; i < 2; ++i) {
        commandInfos[i].sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        commandInfos[i].commandBuffer = buffers[i];
    }
    VkSemaphoreSubmitInfo waitInfo{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    waitInfo.semaphore = acquireSemaphore;
    waitInfo.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSemaphoreSubmitInfo signalInfo{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    signalInfo.semaphore = presentSemaphore;
    signalInfo.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    std::array<VkSubmitInfo2, 2> submits{};
    uint32_t submitCount = 0;
    if (split) {
        submits[submitCount].sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
        submits[submitCount].commandBufferInfoCount = 1;
        submits[submitCount].pCommandBufferInfos = &commandInfos[0];
        ++submitCount;
    }
    VkSubmitInfo2& last = submits[submitCount++];
    last.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    last.commandBufferInfoCount = 1;
    last.pCommandBufferInfos = &commandInfos[split ? 1 : 0];
    if (screenPicture != nullptr) {
        if (acquireSemaphore != VK_NULL_HANDLE) {
            last.waitSemaphoreInfoCount = 1;
            last.pWaitSemaphoreInfos = &waitInfo;
        }
        if (presentSemaphore != VK_NULL_HANDLE) {
            last.signalSemaphoreInfoCount = 1;
            last.pSignalSemaphoreInfos = &signalInfo;
        }
    }
    VkResult result;
    {
        std::lock_guard lock(context.queueMutex);
        result = vk.QueueSubmit2(context.queue, submitCount, submits.data(), fence);
    }
    if (!context.checkResult(result, "Handing a frame to the graphics"))
        return fail();
    return true;
}

// ---- one piece

void FrameImpl::recordPiece(VkCommandBuffer commands, FramePiece& piece) {
    switch (static_cast<FramePieceKind>(piece.index())) {
        case FramePieceKind::RenderPass: {
            auto& pass = std::get<RenderPassPiece>(piece);
            if (auto& recorder = renderPassRecorderOverride())
                recorder(*this, commands, pass);
            else
                recordRenderPass(*this, commands, pass);
            break;
        }
        case FramePieceKind::PictureReadBack: recordPictureReadBack(commands, std::get<PictureReadBackPiece>(piece)); break;
        case FramePieceKind::BufferReadBack: recordBufferReadBack(commands, std::get<BufferReadBackPiece>(piece)); break;
        case FramePieceKind::OutsideWork:
            if (auto& work = std::get<OutsideWorkPiece>(piece).work)
                work(commands, *this);
            break;
        case FramePieceKind::Levels: recordLevels(commands, std::get<LevelsPiece>(piece)); break;
    }
}

void FrameImpl::recordPictureReadBack(VkCommandBuffer commands, PictureReadBackPiece& piece) {
    VulkanContext& context = *context_;
    Picture* picture = piece.picture;
    // A picture of another device is as foreign here as one of another back end.
    if (picture == nullptr || picture->context != context_) {
        reportError(context, std::string("A read-back asked for a picture this Vulkan device did not make, so nothing "
                                         "was read") + kFault);
        return;
    }
    const orv::TextureDescription& d = picture->description;
    if (!picture->copyable) {
        reportError(context, "A read-back asked for '" + picture->name + "', which " +
                                 (d.tileOnly ? "lives only in the graphics' tiles"
                                             : "was uploaded with one level, never to be copied") +
                                 " and cannot be read" + kFault);
        return;
    }
    if (piece.level >= picture->levels) {
        reportError(context, "A read-back asked for level " + std::to_string(piece.level) + " of '" + picture->name +
                                 "', which has " + std::to_string(picture->levels) +
                                 " (counted from 0), so nothing was read" + kFault);
        return;
    }
    const ReadBackShape shape = readBackShape(d.format, d.width, d.height, piece.level);
    const std::string label = "A read-back of " + picture->name;
    if (!makeBuffer(context, shape.bytes(), VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryKind::Readback, piece.readBuffer,
                    label))
        return;
    barrierForPictures(commands,
                       {{picture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                         VK_ACCESS_2_TRANSFER_READ_BIT, false}},
                       label);
    VkBufferImageCopy region{};
    region.imageSubresource = {copyAspect(d.format), piece.level, 0, 1};
    region.imageExtent = {shape.width, shape.height, 1};
    vk.CmdCopyImageToBuffer(commands, picture->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, piece.readBuffer.buffer, 1,
                            &region);
    if (!d.tileOnly)
        barrierForPictures(commands,
                           {{picture, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, everyUseStages(context.capabilities),
                             VK_ACCESS_2_MEMORY_READ_BIT, false}},
                           "read-back, given back");
    hostBarrier(commands, piece.readBuffer.buffer);
    ReadBack& record = *piece.record;
    record.format = d.format;
    record.width = shape.width;
    record.height = shape.height;
    record.rowBytes = shape.rowBytes;
}

void FrameImpl::recordBufferReadBack(VkCommandBuffer commands, BufferReadBackPiece& piece) {
    VulkanContext& context = *context_;
    auto* buffer = const_cast<orv::Buffer*>(piece.buffer);
    BufferAccess* access = bufferAccessOf(buffer);
    if (access == nullptr) {
        reportError(context, std::string("A read-back asked for a buffer this Vulkan device did not make, so nothing "
                                         "was read") + kFault);
        return;
    }
    piece.byteCount = access->size();
    const std::string label = "A read-back of a buffer";
    if (!makeBuffer(context, piece.byteCount, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryKind::Readback, piece.readBuffer,
                    label))
        return;
    if (auto* tracked = dynamic_cast<TrackedBuffer*>(buffer))
        declareTrackedBuffers(commands, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, "read-back",
                              tracked);
    VkBufferCopy region{access->offset(), 0, piece.byteCount};
    vk.CmdCopyBuffer(commands, access->vkBuffer(), piece.readBuffer.buffer, 1, &region);
    hostBarrier(commands, piece.readBuffer.buffer);
}

void FrameImpl::recordLevels(VkCommandBuffer commands, LevelsPiece& piece) {
    VulkanContext& context = *context_;
    Picture* picture = piece.target ? pictureOf(*piece.target) : nullptr;
    if (picture == nullptr || picture->context != context_) {
        reportError(context, std::string("A target's levels were asked for, and the target was not made by this "
                                         "Vulkan device, so nothing was made") + kFault);
        return;
    }
    if (picture->levels < 2 || !picture->levelsMade) {
        reportError(context, "The levels of '" + picture->name + "' were asked for, and it was made " +
                                 (picture->levels < 2 ? "with one level" : "so its levels cannot be made") +
                                 ", so nothing was made.  Make it with VulkanDevice::createMippedTarget (or "
                                 "ComputeDevice::createMippedStorageTarget)" + kFault);
        return;
    }
    barrierForPictures(commands,
                       {{picture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_BLIT_BIT,
                         VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT, false}},
                       "levels of '" + picture->name + "'");
    recordMipChain(commands, *picture);
    barrierTexts_.push_back(levelsText(picture->name, picture->levels - 1));
}

} // namespace orv::vulkan::detail
