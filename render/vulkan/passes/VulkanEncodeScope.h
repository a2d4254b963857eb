#pragma once
// The live encoder of one render pass: every call of the pass scope becomes Vulkan commands at
// once. State calls store bindings in fixed slots or record dynamic state; each draw first checks
// that it may be made, binds the pipeline variant for its primitive kind and fill mode and, when a
// binding changed, one descriptor set of every resource the pipeline's shaders declare, orders
// in-place reads after the draws before them, and then records its one draw command. Refusals
// are reported once per pass with the pass's name in front and drop only the call.
//
// The frame's render-pass recording makes one right after it has begun a pass, sets the pass's
// starting state through it, hands it to the pass's closure and destroys it when the closure
// returns. Used only on the thread that records the frame; no lock.

#include "render/PassScope.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/frames/PassInfo.h"
#include "render/vulkan/passes/EncoderRules.h"
#include "render/vulkan/passes/PassFrame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace orv::vulkan::detail {

struct Picture;
struct VulkanContext;
class VulkanPipeline;

// One buffer slot: a range of a Vulkan buffer, or the top level of a traced scene.
struct BufferBinding {
    VkBuffer buffer = VK_NULL_HANDLE; // none when the slot is empty
    uint64_t offset = 0;
    uint64_t range = 0;
    VkAccelerationStructureKHR topLevel = VK_NULL_HANDLE; // built this frame, for a traced scene
    bool isTracedScene = false;
};

class VulkanEncodeScope final : public orv::PassScope {
public:
    VulkanEncodeScope(PassFrame& frame, VulkanContext& context, VkCommandBuffer commands, const PassInfo& pass);
    ~VulkanEncodeScope() override = default;

    void setPipeline(const std::shared_ptr<orv::Pipeline>& pipeline) override;
    void setTexture(const orv::TextureReadView& texture, uint32_t slot) override;
    void setVertexTexture(const orv::TextureReadView& texture, uint32_t slot) override;
    void setUniforms(const void* bytes, uint64_t length) override;
    void setDepthState(const std::shared_ptr<orv::DepthState>& state) override;
    void setStencilReference(uint32_t reference) override;
    void setDepthBias(float bias, float slopeScale, float clamp) override;
    void setVertexBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t slot) override;
    void setFragmentBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t slot) override;
    void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>& buffer) override;
    void drawQuadPatches(uint32_t patchCount) override;
    void drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>& indices,
                                        const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                                        uint32_t drawCount) override;
    void setFillMode(FillMode mode) override;
    void drawLines(uint32_t vertexCount) override;
    void drawTriangles(uint32_t vertexCount, uint32_t firstVertex) override;
    void drawTrianglesInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount,
                                uint32_t firstInstance) override;
    void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount) override;
    void drawIndexedLines(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount) override;
    void setCullMode(CullMode mode) override;
    bool setFrontFacing(Winding winding) override;
    void drawFullscreenTriangle() override;
    void setViewport(double x, double y, double width, double height) override;
    void setScissor(const orv::PixelRect& scissor) override;
    void setVertexBytes(const void* bytes, uint64_t length, uint32_t slot) override;
    void setFragmentBytes(const void* bytes, uint64_t length, uint32_t slot) override;
    void setVertexBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t slot) override;
    void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t slot) override;
    void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount,
                                       uint32_t instanceCount) override;
    void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount,
                                           uint32_t firstIndex, int32_t vertexOffset, uint32_t instanceCount,
                                           uint32_t firstInstance) override;
    void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                               uint32_t drawCount) override;
    void drawTriangleStripInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) override;
    void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>& structure, uint32_t slot) override;
    void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>& scene, uint32_t topLevelSlot,
                                uint32_t instancesSlot, uint32_t meshesSlot) override;

    // The state every pass starts from: the whole targets, no culling, clockwise front faces,
    // depth tested when the pass has a depth target, no bias, no stencil test.
    void applyDefaults();

private:
    // Primitive kinds of the pipeline variants.
    static constexpr uint8_t kTriangleList = 0;
    static constexpr uint8_t kLineList = 1;
    static constexpr uint8_t kTriangleStrip = 3;
    // The bytes of one indirect draw's record: VkDrawIndirectCommand, VkDrawIndexedIndirectCommand.
    static constexpr uint32_t kTrianglesRecordBytes = 16;
    static constexpr uint32_t kPatchesRecordBytes = 20;

    void refuse(const std::string& text);
    void bindBuffer(std::array<BufferBinding, kBufferSlots>& slots, const std::shared_ptr<orv::Buffer>& buffer,
                    uint32_t slot);
    void bindBufferAt(std::array<BufferBinding, kBufferSlots>& slots, const std::shared_ptr<orv::Buffer>& buffer,
                      uint64_t offset, uint32_t slot);
    void bindTexture(std::array<Picture*, kTextureSlots>& slots, const orv::TextureReadView& texture, uint32_t slot);
    void setBytes(std::array<BufferBinding, kBufferSlots>& slots, const void* bytes, uint64_t length, uint32_t slot,
                  bool vertex);
    void recordScissor(const EncoderRect& rect);
    void drawIndexed(bool lines, const std::shared_ptr<orv::Buffer>& indices, uint32_t count, uint32_t instances,
                     uint32_t firstIndex, int32_t vertexOffset, uint32_t firstInstance);

    // Hands `record` each run of indirect draws to record as one command: its first record's byte
    // from the first draw's, and how many.
    void forEachIndirectRun(uint32_t draws, uint32_t stride,
                            const std::function<void(uint64_t, uint32_t)>& record) const;
    bool prepareDraw(uint8_t kind, bool lines, bool patches);
    bool bindResources();
    bool allocateSet(VkDescriptorSet& set);

    PassFrame* frame;
    VulkanContext* context;
    VkCommandBuffer commandBuffer;
    const PassInfo* pass;
    VulkanPipeline* pipeline = nullptr;
    bool pipelineFits = false;
    VkPipeline boundPipeline = VK_NULL_HANDLE;
    bool resourcesChanged = true;
    bool fillLines = false;
    bool drawnBefore = false;
    bool lastReadInPlace = false;
    uint32_t drawCount = 0;
    std::array<BufferBinding, kBufferSlots> vertexBuffers{};
    std::array<BufferBinding, kBufferSlots> fragmentBuffers{};
    BufferBinding tessellationFactors;
    std::array<Picture*, kTextureSlots> vertexTextures{};
    std::array<Picture*, kTextureSlots> fragmentTextures{};
    std::set<std::string> reportedTexts;
    EncoderRect scissor;
    EncoderRect viewportRect;
};

} // namespace orv::vulkan::detail
