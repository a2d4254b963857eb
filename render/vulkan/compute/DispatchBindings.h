#pragma once
// The test a kernel pass's scope makes of every dispatch before anything of it is recorded: each
// resource the kernel declares against what the scope has bound there and what the pass declared
// it writes and reads. A dispatch either passes, with everything its descriptor set and barriers
// need gathered, or is refused with one sentence naming the kernel, the slot and the fault.
//
// The model: in one dispatch a picture is read whole, written whole or bound by levels, never two
// of these; every target written is in the pass's targetsWritten, every target read in reads or
// targetsWritten, every storage buffer a kernel may write in buffersWritten.
//
// No Vulkan call is made here: what the graphics answer of formats and level views comes through
// `PictureQueries`, so the rules have tests without graphics. On the recording thread, no lock.

#include "render/vulkan/compute/ComputeScopeTables.h"
#include "render/vulkan/frames/Barriers.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

class VulkanComputePipeline;

// What the checks ask of the graphics about one picture.
class PictureQueries {
public:
    virtual ~PictureQueries() = default;
    // Whether a kernel may read / write pictures of that VkFormat without naming the format.
    virtual bool canReadWithoutFormat(uint32_t vkFormat) = 0;
    virtual bool canWriteWithoutFormat(uint32_t vkFormat) = 0;
    // The view of one level; null when there is none.
    virtual VkImageView levelView(Picture& picture, uint32_t level) = 0;
};

// One descriptor binding to write; `first` indexes the plan's buffer infos, image infos or
// structures.
struct PendingWrite {
    uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    uint64_t first = 0;
    bool isImage = false;
    bool isStructure = false;
    uint32_t count = 1;
};

// What one dispatch needs, gathered by `planDispatch`. Kept by the scope and cleared for each
// dispatch, so that its lists keep their room.
struct DispatchPlan {
    std::string refusal;     // empty when the dispatch may run
    std::string barrierText; // names the dispatch in the frame's barrier texts
    std::vector<VkDescriptorBufferInfo> bufferInfos;
    std::vector<VkDescriptorImageInfo> imageInfos;
    std::vector<VkAccelerationStructureKHR> structures;
    std::vector<PendingWrite> pendingWrites;
    std::vector<PictureUse> pictureUses;
    std::vector<BufferUse> bufferUses;
    std::vector<TrackedBuffer*> written; // tracked buffers the dispatch may write
    std::map<Picture*, bool> wholeBound; // picture -> written
    std::map<Picture*, std::map<uint32_t, bool>> levelsBound; // picture -> level -> written

    void clear();
};

// What one dispatch is tested with.
struct DispatchInputs {
    const VulkanComputePipeline* kernel = nullptr; // set
    const BufferTable* buffers = nullptr;
    const PictureTable* textures = nullptr;
    const PassSets* sets = nullptr;
    TrackedBuffer* indirect = nullptr; // the group counts of an indirect dispatch
    const char* operation = "";        // "dispatchThreads", ...
    uint32_t dispatchNumber = 0;       // 1 for the pass's first dispatch call
    const std::string* passName = nullptr;
};

// Fills `plan` (cleared first); false with `plan.refusal` set at the first binding that fails,
// the sentence without the pass's name and without a final full stop.
bool planDispatch(const DispatchInputs& inputs, PictureQueries& queries, DispatchPlan& plan);

} // namespace orv::vulkan::detail
