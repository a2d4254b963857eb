#pragma once
// The live encoder of one kernel pass on a frame's command buffer. The compute device's pass piece
// makes it when the frame records the pass, replays the scene's calls on it in order, calls
// `finish` and destroys it. Bindings only fill the scope's tables; each dispatch is tested against
// the kernel's declarations and the pass's description, gets its barriers and a descriptor set of
// its own, then its grid constant and the dispatch itself. A refused call is reported once per
// text per pass and dropped; the pass goes on.
//
// Used on the thread that records the frame, only while the pass is recorded; no lock but the
// compute device's pool list, held to take one pool.

#include "render/ComputePassDescription.h"
#include "render/vulkan/compute/ComputeScopeTables.h"
#include "render/vulkan/compute/DispatchBindings.h"
#include "render/vulkan/device/ComputeScope.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct ComputeShared;
struct VulkanContext;
class FrameRecorder;
class VulkanComputePipeline;
class VulkanStorageBuffer;

class VulkanComputeScope final : public ComputeScope, private PictureQueries {
public:
    VulkanComputeScope(std::shared_ptr<ComputeShared> shared, FrameRecorder& recorder, VkCommandBuffer commands,
                       const ComputePassDescription& description);
    ~VulkanComputeScope() override;
    VulkanComputeScope(const VulkanComputeScope&) = delete;
    VulkanComputeScope& operator=(const VulkanComputeScope&) = delete;

    void setPipeline(const std::shared_ptr<ComputePipeline>& pipeline) override;
    void setBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t index) override;
    void setBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t index) override;
    void setBytes(const void* bytes, uint64_t length, uint32_t index) override;
    void setTexture(const orv::TextureReadView& view, uint32_t index) override;
    void setWritableTexture(orv::RenderTarget& target, uint32_t index) override;
    void setTextureLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index) override;
    void setWritableTextureLevel(orv::RenderTarget& target, uint32_t level, uint32_t index) override;
    void dispatchThreads(orv::GridSize threads) override;
    void dispatchThreadgroups(orv::GridSize groups) override;
    void dispatchThreadgroupsIndirect(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset) override;

    // Hands the pools this pass took to the frame, to come back to the free list when its work is
    // done. Once, after the last call.
    void finish();

    // What tests look at.
    const BufferTable& buffers() const { return buffers_; }
    const PictureTable& textures() const { return textures_; }
    const std::vector<VkDescriptorPool>& poolsTaken() const { return poolsTaken_; }

private:
    bool checkIndex(uint32_t index, uint32_t slots, const char* word);
    bool bindBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t index);
    void bindLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index, bool writable);
    void refuse(const std::string& text);
    bool checkPipeline(const char* operation);
    bool prepareDispatch(const char* operation, VulkanStorageBuffer* indirect);
    bool allocateSet(VkDescriptorSet& set);
    void pushGrid(const std::array<uint32_t, 4>& grid);
    void noteWrites();

    bool canReadWithoutFormat(uint32_t vkFormat) override;
    bool canWriteWithoutFormat(uint32_t vkFormat) override;
    VkImageView levelView(Picture& picture, uint32_t level) override;
    uint64_t formatFeatures(uint32_t vkFormat);

    std::shared_ptr<ComputeShared> shared_;
    VulkanContext* context_;
    FrameRecorder* recorder_;
    VkCommandBuffer commands_;
    const ComputePassDescription* description_;
    std::shared_ptr<VulkanComputePipeline> pipeline_;
    BufferTable buffers_;
    PictureTable textures_;
    PassSets sets_;
    DispatchPlan plan_; // the dispatch's lists, its written buffers among them
    std::vector<VkDescriptorPool> poolsTaken_;
    std::set<std::string> reported_;
    uint32_t dispatchCount_ = 0;
    // The descriptor writes of one dispatch, kept for their room.
    std::vector<VkWriteDescriptorSet> writes_;
    std::vector<VkWriteDescriptorSetAccelerationStructureKHR> structureWrites_;
};

// Records one kernel pass on the frame's command buffer: a label named after the pass, a live
// scope with `replay` run on it, the pools handed back when the frame is done, and `shared` kept
// until then. The piece of work the compute device adds to a frame for each pass.
bool recordComputePass(const std::shared_ptr<ComputeShared>& shared, const ComputePassDescription& description,
                       const std::function<void(ComputeScope&)>& replay, VkCommandBuffer commands,
                       FrameRecorder& recorder);

} // namespace orv::vulkan::detail
