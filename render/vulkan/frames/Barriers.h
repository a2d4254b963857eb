#pragma once
// The barrier rules of the whole back end. Code that records into a frame declares how it is about
// to use pictures and buffers; these rules compare each use with the resource's last use (kept in
// the picture or tracked buffer itself, so it carries from piece to piece and frame to frame),
// update that record, and say which barriers to place, with one plain-language line per barrier.
//
// Everything here but `recordBarriers` is plain bookkeeping without the graphics, so the rules
// have tests of their own. The records are written without locks: one picture or tracked buffer is
// recorded into frames on one thread at a time.

#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::vulkan {
struct Capabilities;
}

namespace orv::vulkan::detail {

class TrackedBuffer;

// A resource's last write and the reads since.
struct LastUse {
    uint64_t writeStages = 0; // VkPipelineStageFlags2 of the last write (or layout change)
    uint64_t writeAccess = 0; // VkAccessFlags2 of that write
    uint64_t readStages = 0;  // stages that read since that write
    uint64_t readAccess = 0;  // accesses that read since that write
};

// A picture about to be used: in `layout`, by `stages` with `access`; `discard` when its old
// contents are not needed.
struct PictureUse {
    Picture* picture = nullptr;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkPipelineStageFlags2 stages = 0;
    VkAccessFlags2 access = 0;
    bool discard = false;
};

struct BufferUse {
    TrackedBuffer* buffer = nullptr;
    VkPipelineStageFlags2 stages = 0;
    VkAccessFlags2 access = 0;
};

// The accesses that count as writes.
inline constexpr uint64_t kWriteAccess =
    VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT | VK_ACCESS_2_HOST_WRITE_BIT |
    VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR |
    VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;

// How draws read storage buffers when no buffer of its own says otherwise.
inline constexpr uint64_t kDrawReadStages = VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT |
                                            VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT |
                                            VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT |
                                            VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT;
inline constexpr uint64_t kDrawReadAccess = VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_INDEX_READ_BIT |
                                            VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT;

// Every stage of the device's work that may touch a resource made ready outside the frames (an
// upload, a clear, a read-back given back), whose next user is not known where its barrier is
// written: the inputs of draws, every shader stage the device has, the depth and colour stages,
// transfers, and the scene builds of ray tracing when it is in use. The same stages stand for
// "whatever came before" ahead of a transfer recorded into a frame.
uint64_t everyUseStages(const Capabilities& capabilities);

// "vertex shaders and fragment shaders", "other stages" for none of the named bits, "nothing" for 0.
std::string stageWords(uint64_t stages);
// "TRANSFER_SRC_OPTIMAL", "PRESENT_SRC", ...; "layout <number>" for one without a word.
std::string layoutWord(uint32_t layout);
// The line of a levels piece: the picture's name and how many levels were made.
std::string levelsText(const std::string& name, uint32_t levelsMade);

// One call's barriers and their lines, in the order of the uses.
struct BarrierBatch {
    std::vector<VkImageMemoryBarrier2> images;
    std::vector<VkBufferMemoryBarrier2> buffers;
    std::vector<std::string> texts;
    bool empty() const { return images.empty() && buffers.empty(); }
};

// Applies the uses in order to the resources' records and collects the barriers they need. Pure
// bookkeeping: reads the pictures' images and aspects and the buffers' handles, calls nothing.
BarrierBatch planBarriers(const std::vector<PictureUse>& pictures, const std::vector<BufferUse>& buffers,
                          const std::string& label);

// Records the batch as one barrier command; nothing for an empty batch.
void recordBarriers(VkCommandBuffer commands, const BarrierBatch& batch);

} // namespace orv::vulkan::detail
