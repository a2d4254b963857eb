/*
 * Works out the image and buffer barriers that declared uses need, describes them in words and
 * records them. planBarriers passes each use to applyPictureUse or applyBufferUse, which compares
 * it with the record kept in the resource, rewrites that record and fills a barrier;
 * recordBarriers then issues the batch as one command. Planning already changes the records, so a
 * planned batch has to be recorded, and batches in the order they were planned, or the records
 * stop matching the commands. everyUseStages supplies a broad mask for an unknown neighbour, which
 * stageWords folds back into one word.
 */
#include "render/vulkan/frames/Barriers.h"

#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/TrackedBuffer.h"

#include <utility>

namespace orv::vulkan::detail {

namespace {

// The order here is the order of the words in a line. A bit without an entry is dropped silently
// beside named ones: copy with clear reads "copies", while clear alone reads "other stages".
constexpr std::pair<uint64_t, const char*> kStageWords[] = {
    {VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT, "vertex shaders"},
    {VK_PIPELINE_STAGE_2_TESSELLATION_CONTROL_SHADER_BIT, "tessellation control shaders"},
    {VK_PIPELINE_STAGE_2_TESSELLATION_EVALUATION_SHADER_BIT, "tessellation evaluation shaders"},
    {VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, "fragment shaders"},
    {VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT, "early depth tests"},
    {VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT, "late depth tests"},
    {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, "colour output"},
    {VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, "compute shaders"},
    {VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT, "index input"},
    {VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT, "indirect arguments"},
    {VK_PIPELINE_STAGE_2_COPY_BIT, "copies"},
    {VK_PIPELINE_STAGE_2_BLIT_BIT, "blits"},
    {VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR, "scene builds"},
    {VK_PIPELINE_STAGE_2_HOST_BIT, "the processor"},
    {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, "everything"},
};

// The stages of everyUseStages that every device has, and those that come with tessellation.
constexpr uint64_t kEveryUseOnAnyDevice =
    VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT |
    VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT |
    VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
    VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT |
    VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT |
    VK_PIPELINE_STAGE_2_CLEAR_BIT | VK_PIPELINE_STAGE_2_RESOLVE_BIT;
// Kept apart because Vulkan allows these bits in a barrier only when the tessellation feature is
// enabled.
constexpr uint64_t kTessellationStages =
    VK_PIPELINE_STAGE_2_TESSELLATION_CONTROL_SHADER_BIT | VK_PIPELINE_STAGE_2_TESSELLATION_EVALUATION_SHADER_BIT;

bool writes(uint64_t access) {
    return (access & kWriteAccess) != 0;
}

// Covers all levels and layers because the record holds a single layout for the whole picture; a
// narrower range would leave levels in a layout the record does not show. The ignored queue
// families mean no ownership transfer. Stages, accesses and layouts are left for the caller to
// fill.
VkImageMemoryBarrier2 wholePicture(const Picture& picture) {
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = picture.image;
    b.subresourceRange = {picture.aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    return b;
}

std::string after(uint64_t source, uint64_t destination) {
    return ", after " + stageWords(source) + ", before " + stageWords(destination);
}

// One picture use against the picture's record; true with `barrier` filled when one is needed.
bool applyPictureUse(Picture& picture, const PictureUse& use, VkImageMemoryBarrier2& barrier) {
    PictureTracking& last = picture.tracking;
    const uint32_t layout = static_cast<uint32_t>(use.layout);
    // A layout change rewrites the picture's memory, so even a read that needs one is ordered like
    // a write: after the last write and after the reads since.
    if (writes(use.access) || layout != last.layout || use.discard) {
        const uint64_t source = last.readStages | last.writeStages;
        const uint32_t oldLayout = use.discard ? uint32_t{VK_IMAGE_LAYOUT_UNDEFINED} : last.layout;
        barrier = wholePicture(picture);
        barrier.srcStageMask = source;
        // Only write access is named as the source. Earlier reads have nothing to flush, so
        // waiting for their stages is enough.
        barrier.srcAccessMask = last.writeAccess;
        barrier.oldLayout = static_cast<VkImageLayout>(oldLayout);
        barrier.newLayout = use.layout;
        barrier.dstStageMask = use.stages;
        barrier.dstAccessMask = use.access;
        last.layout = layout;
        last.writeStages = use.stages;
        if (writes(use.access)) {
            last.writeAccess = use.access & kWriteAccess;
            last.readStages = 0;
            last.readAccess = 0;
        } else {
            // The layout change now stands as the last write, with no access left to flush.
            // Example: a copy writes, then fragment shaders read in a new layout, giving copy to
            // fragment; the record holds the fragment stage as both write and read stage. A
            // compute read in the same layout then gets fragment to compute, which chains it
            // behind the layout change.
            last.writeAccess = 0;
            last.readStages = use.stages;
            last.readAccess = use.access;
        }
        // Nothing to wait for and no layout change means no barrier, though the record has been
        // updated. A discard starts from UNDEFINED, so an unused picture discarded into another
        // layout still gets one.
        return !(source == 0 && oldLayout == layout);
    }
    const bool adds = (use.stages & ~last.readStages) != 0 || (use.access & ~last.readAccess) != 0;
    const bool written = (last.writeStages | last.writeAccess) != 0;
    // Noted before the early return, so that a later write waits for this read even when the read
    // itself needed no barrier.
    last.readStages |= use.stages;
    last.readAccess |= use.access;
    if (!adds || !written)
        return false;
    barrier = wholePicture(picture);
    barrier.srcStageMask = last.writeStages;
    barrier.srcAccessMask = last.writeAccess;
    // Equal layouts make this a pure memory dependency: the contents stay and nothing is
    // transitioned.
    barrier.oldLayout = barrier.newLayout = static_cast<VkImageLayout>(last.layout);
    barrier.dstStageMask = use.stages;
    barrier.dstAccessMask = use.access;
    return true;
}

// One buffer use against the buffer's record; true with `barrier` filled when one is needed.
bool applyBufferUse(TrackedBuffer& buffer, const BufferUse& use, VkBufferMemoryBarrier2& barrier) {
    LastUse& last = buffer.tracking;
    barrier = VkBufferMemoryBarrier2{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer.vkBuffer();
    barrier.offset = 0;
    barrier.size = VK_WHOLE_SIZE;
    barrier.dstStageMask = use.stages;
    barrier.dstAccessMask = use.access;
    // Example: a copy writes, vertex shaders read, then fragment shaders read, giving copy to
    // vertex and copy to fragment. A compute write then waits for copy, vertex and fragment
    // together, with only the copy's write as source access.
    if (writes(use.access)) {
        barrier.srcStageMask = last.writeStages | last.readStages;
        barrier.srcAccessMask = last.writeAccess;
        // Starts a new record with no reads. Read bits of a use that both reads and writes are
        // dropped; its stages stay as write stages, which the next use waits for.
        last = LastUse{use.stages, use.access & kWriteAccess, 0, 0};
        return barrier.srcStageMask != 0;
    }
    const bool adds = (use.stages & ~last.readStages) != 0 || (use.access & ~last.readAccess) != 0;
    last.readStages |= use.stages;
    last.readAccess |= use.access;
    barrier.srcStageMask = last.writeStages;
    barrier.srcAccessMask = last.writeAccess;
    // A first read of a buffer with no recorded write returns false; the barrier is filled by
    // then, but the caller discards it.
    return adds && last.writeStages != 0;
}

} // namespace

uint64_t everyUseStages(const Capabilities& capabilities) {
    uint64_t stages = kEveryUseOnAnyDevice;
    if (capabilities.tessellation)
        stages |= kTessellationStages;
    // The build stage is likewise legal only where its extension is enabled, so it is added by
    // capability.
    if (capabilities.rayQuery)
        stages |= VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
    return stages;
}

// The fold needs every bit of kEveryUseOnAnyDevice, while the tessellation and build bits may be
// missing, so each mask from everyUseStages reads "everything". Bits outside the fold survive:
// that mask with the host bit reads "the processor and everything".
std::string stageWords(uint64_t stages) {
    if (stages == 0)
        return "nothing";
    // Every stage in use, as everyUseStages names them, reads as "all commands" would.
    if ((stages & kEveryUseOnAnyDevice) == kEveryUseOnAnyDevice)
        stages = (stages & ~(kEveryUseOnAnyDevice | kTessellationStages |
                             VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR)) |
                 VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    std::string words;
    for (const auto& [bit, word] : kStageWords) {
        if ((stages & bit) == 0)
            continue;
        if (!words.empty())
            words += " and ";
        words += word;
    }
    return words.empty() ? "other stages" : words;
}

// Takes a plain number because that is how the record keeps a layout. One without a case still
// gives a usable line: VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL reads "layout 5".
std::string layoutWord(uint32_t layout) {
    switch (layout) {
        case VK_IMAGE_LAYOUT_UNDEFINED: return "UNDEFINED";
        case VK_IMAGE_LAYOUT_GENERAL: return "GENERAL";
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return "TRANSFER_SRC_OPTIMAL";
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return "TRANSFER_DST_OPTIMAL";
        case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return "PRESENT_SRC";
        case VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR: return "RENDERING_LOCAL_READ";
        case VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL: return "READ_ONLY_OPTIMAL";
        case VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL: return "ATTACHMENT_OPTIMAL";
        default: return "layout " + std::to_string(layout);
    }
}

// Written out by hand, not derived from a barrier; "blits" has to stay the same word that
// kStageWords uses.
std::string levelsText(const std::string& name, uint32_t levelsMade) {
    return "levels of '" + name + "': " + std::to_string(levelsMade) +
           " levels made, each from the one above by a linear blit, after blits, before blits";
}

BarrierBatch planBarriers(const std::vector<PictureUse>& pictures, const std::vector<BufferUse>& buffers,
                          const std::string& label) {
    BarrierBatch batch;
    // Uses with a null picture are skipped. A line reads, for example, "shade: 'depth'
    // ATTACHMENT_OPTIMAL -> READ_ONLY_OPTIMAL, after late depth tests, before fragment shaders".
    for (const PictureUse& use : pictures) {
        if (use.picture == nullptr)
            continue;
        VkImageMemoryBarrier2 barrier{};
        if (!applyPictureUse(*use.picture, use, barrier))
            continue;
        batch.images.push_back(barrier);
        batch.texts.push_back(label + ": '" + use.picture->name + "' " + layoutWord(barrier.oldLayout) + " -> " +
                              layoutWord(barrier.newLayout) + after(barrier.srcStageMask, barrier.dstStageMask));
    }
    for (const BufferUse& use : buffers) {
        if (use.buffer == nullptr)
            continue;
        VkBufferMemoryBarrier2 barrier{};
        if (!applyBufferUse(*use.buffer, use, barrier))
            continue;
        batch.buffers.push_back(barrier);
        batch.texts.push_back(label + ": buffer '" + use.buffer->name + "'" +
                              after(barrier.srcStageMask, barrier.dstStageMask));
    }
    return batch;
}

// Must come before the commands whose uses were planned, since a barrier only holds back what is
// recorded after it. The dependency points into the batch's vectors, which need to live just until
// the call returns.
void recordBarriers(VkCommandBuffer commands, const BarrierBatch& batch) {
    if (batch.empty())
        return;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = static_cast<uint32_t>(batch.images.size());
    dependency.pImageMemoryBarriers = batch.images.data();
    dependency.bufferMemoryBarrierCount = static_cast<uint32_t>(batch.buffers.size());
    dependency.pBufferMemoryBarriers = batch.buffers.data();
    vk.CmdPipelineBarrier2(commands, &dependency);
}

} // namespace orv::vulkan::detail
