// The render-pass scope the door hands a scene. It carries out nothing when called: each call
// becomes a closure holding copies of its arguments (shared objects by a shared pointer, byte blocks
// copied once, pictures by address plus a hold on their owner), kept in call order. Releasing the
// scope hands the pass's description and one replay closure to the frame, which calls it with the
// live encoder when it records the pass. The live encoder makes every check at replay, where the
// pass's real targets are known; the recorder checks only that a traced scene is one of ours.

#include "render/Buffer.h"
#include "render/DepthState.h"
#include "render/Pipeline.h"
#include "render/RayStructure.h"
#include "render/TextureReadView.h"
#include "render/TracedScene.h"
#include "render/vulkan/door/DoorState.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/device/TracedSides.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"

#include <cstring>
#include <functional>
#include <utility>

namespace orv::vulkan::detail {

SharedBytes::SharedBytes(const void* bytes, uint64_t length) {
    if (!bytes || length == 0)
        return;
    auto block = std::make_shared_for_overwrite<uint8_t[]>(length);
    std::memcpy(block.get(), bytes, length);
    bytes_ = std::move(block);
    length_ = length;
}

} // namespace orv::vulkan::detail

namespace orv::vulkan {
namespace {

using detail::DoorState;
using detail::SharedBytes;

using Call = std::function<void(orv::PassScope&)>;

// A picture given by reference: its view's address and a hold on the picture that owns the view
// (empty for a view of another back end, which then rests on the caller keeping it).
struct HeldView {
    const orv::TextureReadView* view;
    std::shared_ptr<detail::PictureOwner> owner;
};

HeldView hold(const orv::TextureReadView& view) {
    return {&view, detail::viewedPictureOf(view)};
}

class RecordedPassScope final : public orv::PassScope {
public:
    RecordedPassScope(DoorState& door, PassDescription description)
        : door_(&door), description_(std::move(description)) {}

    // Hands the pass over whatever it holds; an empty list is a pass like any other.
    ~RecordedPassScope() override {
        std::function<void(orv::EncodeScope&)> replay = [calls = std::move(calls_)](orv::EncodeScope& live) {
            auto* scope = dynamic_cast<orv::PassScope*>(&live);
            if (!scope)
                return;
            for (const Call& call : calls)
                call(*scope);
        };
        door_->frame->addPass(std::move(description_), std::move(replay));
        door_->scopeOpen = false;
    }

    void setPipeline(const std::shared_ptr<orv::Pipeline>& pipeline) override {
        add([pipeline](orv::PassScope& s) { s.setPipeline(pipeline); });
    }
    void setTexture(const orv::TextureReadView& texture, uint32_t slot) override {
        add([held = hold(texture), slot](orv::PassScope& s) { s.setTexture(*held.view, slot); });
    }
    void setVertexTexture(const orv::TextureReadView& texture, uint32_t slot) override {
        add([held = hold(texture), slot](orv::PassScope& s) { s.setVertexTexture(*held.view, slot); });
    }
    void setUniforms(const void* bytes, uint64_t length) override {
        add([block = SharedBytes(bytes, length)](orv::PassScope& s) { s.setUniforms(block.data(), block.size()); });
    }
    void setDepthState(const std::shared_ptr<orv::DepthState>& state) override {
        add([state](orv::PassScope& s) { s.setDepthState(state); });
    }
    void setStencilReference(uint32_t reference) override {
        add([reference](orv::PassScope& s) { s.setStencilReference(reference); });
    }
    void setDepthBias(float bias, float slopeScale, float clamp) override {
        add([bias, slopeScale, clamp](orv::PassScope& s) { s.setDepthBias(bias, slopeScale, clamp); });
    }
    void setVertexBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t slot) override {
        add([buffer, slot](orv::PassScope& s) { s.setVertexBuffer(buffer, slot); });
    }
    void setFragmentBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t slot) override {
        add([buffer, slot](orv::PassScope& s) { s.setFragmentBuffer(buffer, slot); });
    }
    void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>& buffer) override {
        add([buffer](orv::PassScope& s) { s.setTessellationFactorBuffer(buffer); });
    }
    void drawQuadPatches(uint32_t patchCount) override {
        add([patchCount](orv::PassScope& s) { s.drawQuadPatches(patchCount); });
    }
    void drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>& indices,
                                        const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                                        uint32_t drawCount) override {
        add([indices, arguments, offset, drawCount](orv::PassScope& s) {
            s.drawIndexedQuadPatchesIndirect(indices, arguments, offset, drawCount);
        });
    }
    void setFillMode(FillMode mode) override {
        add([mode](orv::PassScope& s) { s.setFillMode(mode); });
    }
    void drawLines(uint32_t vertexCount) override {
        add([vertexCount](orv::PassScope& s) { s.drawLines(vertexCount); });
    }
    void drawTriangles(uint32_t vertexCount, uint32_t firstVertex) override {
        add([vertexCount, firstVertex](orv::PassScope& s) { s.drawTriangles(vertexCount, firstVertex); });
    }
    void drawTrianglesInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount,
                                uint32_t firstInstance) override {
        add([=](orv::PassScope& s) { s.drawTrianglesInstanced(vertexCount, firstVertex, instanceCount, firstInstance); });
    }
    void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount) override {
        add([indices, indexCount](orv::PassScope& s) { s.drawIndexedTriangles(indices, indexCount); });
    }
    void drawIndexedLines(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount) override {
        add([indices, indexCount](orv::PassScope& s) { s.drawIndexedLines(indices, indexCount); });
    }
    void setCullMode(CullMode mode) override {
        add([mode](orv::PassScope& s) { s.setCullMode(mode); });
    }
    // Taken at once; the live encoder judges the winding at replay and its answer goes nowhere.
    bool setFrontFacing(Winding winding) override {
        add([winding](orv::PassScope& s) { s.setFrontFacing(winding); });
        return true;
    }
    void drawFullscreenTriangle() override {
        add([](orv::PassScope& s) { s.drawFullscreenTriangle(); });
    }
    void setViewport(double x, double y, double width, double height) override {
        add([=](orv::PassScope& s) { s.setViewport(x, y, width, height); });
    }
    void setScissor(const orv::PixelRect& scissor) override {
        add([scissor](orv::PassScope& s) { s.setScissor(scissor); });
    }
    void setVertexBytes(const void* bytes, uint64_t length, uint32_t slot) override {
        add([block = SharedBytes(bytes, length), slot](orv::PassScope& s) {
            s.setVertexBytes(block.data(), block.size(), slot);
        });
    }
    void setFragmentBytes(const void* bytes, uint64_t length, uint32_t slot) override {
        add([block = SharedBytes(bytes, length), slot](orv::PassScope& s) {
            s.setFragmentBytes(block.data(), block.size(), slot);
        });
    }
    void setVertexBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t slot) override {
        add([buffer, offset, slot](orv::PassScope& s) { s.setVertexBufferAt(buffer, offset, slot); });
    }
    void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t slot) override {
        add([buffer, offset, slot](orv::PassScope& s) { s.setFragmentBufferAt(buffer, offset, slot); });
    }
    void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount,
                                       uint32_t instanceCount) override {
        add([indices, indexCount, instanceCount](orv::PassScope& s) {
            s.drawIndexedTrianglesInstanced(indices, indexCount, instanceCount);
        });
    }
    void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount,
                                           uint32_t firstIndex, int32_t vertexOffset, uint32_t instanceCount,
                                           uint32_t firstInstance) override {
        add([=](orv::PassScope& s) {
            s.drawIndexedTrianglesInstancedFrom(indices, indexCount, firstIndex, vertexOffset, instanceCount,
                                                firstInstance);
        });
    }
    void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                               uint32_t drawCount) override {
        add([arguments, offset, drawCount](orv::PassScope& s) { s.drawTrianglesIndirect(arguments, offset, drawCount); });
    }
    void drawTriangleStripInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) override {
        add([=](orv::PassScope& s) { s.drawTriangleStripInstanced(vertexCount, firstVertex, instanceCount); });
    }
    void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>& structure, uint32_t slot) override {
        add([structure, slot](orv::PassScope& s) { s.setFragmentRayStructure(structure, slot); });
    }
    // The live encoder binds no traced scene itself: the scene becomes its three buffers here.
    void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>& scene, uint32_t topLevelSlot,
                                uint32_t instancesSlot, uint32_t meshesSlot) override {
        auto* ours = dynamic_cast<detail::DoorScene*>(scene.get());
        if (!ours) {
            // Every such call is reported: the mistake is per call, not per pass.
            detail::reportError(*door_->context,
                                "A traced scene this Vulkan device did not make (or none) was bound to a fragment, so "
                                "it traces none.  This is a fault in the program.");
            return;
        }
        add([scene, buffers = ours->doorBuffers(), topLevelSlot, instancesSlot, meshesSlot](orv::PassScope& s) {
            s.setFragmentBuffer(buffers[0], topLevelSlot);
            s.setFragmentBuffer(buffers[1], instancesSlot);
            s.setFragmentBuffer(buffers[2], meshesSlot);
        });
    }

private:
    void add(Call call) { calls_.push_back(std::move(call)); }

    DoorState* door_;
    PassDescription description_;
    std::vector<Call> calls_;
};

} // namespace

std::unique_ptr<orv::PassScope> detail::makeRecordedPassScope(DoorState& door, PassDescription description) {
    return std::make_unique<RecordedPassScope>(door, std::move(description));
}

} // namespace orv::vulkan
