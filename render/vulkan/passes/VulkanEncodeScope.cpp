/*
 * Turns the calls of a pass's closure into Vulkan commands for one render pass. Fixed-function
 * setters record dynamic state at once, while pipeline, texture and buffer setters mostly fill
 * members and raise `resourcesChanged`. The draw methods go through `prepareDraw`, which checks
 * the pipeline against the pass, binds the right variant, has `bindResources` write a new
 * descriptor set when something changed, and places any in-place read barrier before the draw. A
 * call that cannot be honoured is reported through `refuse` and, in most cases, dropped, leaving
 * earlier state as it was. Objects handed in are kept alive through the frame's recorder, since
 * the commands run after these calls return.
 */
#include "render/vulkan/passes/VulkanEncodeScope.h"

#include "render/Buffer.h"
#include "render/DepthState.h"
#include "render/RayStructure.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/TracedSides.h"
#include "render/vulkan/device/VulkanDepthState.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "render/vulkan/pictures/VulkanReadView.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/FrameSupport.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/passes/RenderPassRecording.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orv::vulkan::detail {

namespace {

constexpr VkStencilFaceFlags kBothFaces = VK_STENCIL_FACE_FRONT_AND_BACK;

// Describes the pass in the form `pipelineFitsPass` compares with a pipeline's own targets. The
// depth format is filled in from the depth picture alone, so a pass with no depth picture keeps
// the default format even if it has a stencil.
orv::vulkan::detail::PipelineTargets passTargets(const PassInfo& pass) {
    PipelineTargets targets;
    targets.colorFormats = pass.colorFormats;
    targets.hasDepth = pass.depthPicture != nullptr;
    targets.hasStencil = pass.stencilPicture != nullptr;
    if (pass.depthPicture)
        targets.depthFormat = pass.depthPicture->description.format;
    targets.samples = pass.samples;
    return targets;
}

// The last two fields answer different questions: whether the buffer stands for a top-level
// structure at all, and which built handle it has. A structure that is not built yet gives a set
// flag with a null handle, which `bindResources` reports apart from a plain buffer in a scene's
// place.
BufferBinding wholeBuffer(const BufferAccess& access) {
    return {access.vkBuffer(), access.offset(), access.size(), access.builtTopLevel(), access.topLevel() != nullptr};
}

} // namespace

// Records nothing. The frame, context and pass are held by address, so they must outlive the
// scope, and `applyDefaults` has to run before the first draw.
VulkanEncodeScope::VulkanEncodeScope(PassFrame& frame, VulkanContext& context, VkCommandBuffer commands,
                                     const PassInfo& pass)
    : frame(&frame), context(&context), commandBuffer(commands), pass(&pass) {}

// A text already in `reportedTexts` is dropped, so a loop that repeats the same bad draw gives one
// report. Texts naming different pipelines or slots count as different and each get through once.
void VulkanEncodeScope::refuse(const std::string& text) {
    if (!reportedTexts.insert(text).second)
        return;
    reportError(*context, "In the pass '" + pass->name + "': " + text);
}

// Vulkan gives dynamic state no usable value at the start of a command buffer, so each state a
// draw may rely on is set here once. `setViewport` also records the scissor, which is why there is
// no separate scissor call.
void VulkanEncodeScope::applyDefaults() {
    setViewport(0, 0, pass->width, pass->height);
    vk.CmdSetCullMode(commandBuffer, VK_CULL_MODE_NONE);
    vk.CmdSetFrontFace(commandBuffer, VK_FRONT_FACE_CLOCKWISE);
    // With a depth picture the test is on but compares as always and writes nothing, so until
    // `setDepthState` the depth target neither rejects fragments nor changes.
    vk.CmdSetDepthTestEnable(commandBuffer, pass->depthPicture ? VK_TRUE : VK_FALSE);
    vk.CmdSetDepthWriteEnable(commandBuffer, VK_FALSE);
    vk.CmdSetDepthCompareOp(commandBuffer, VK_COMPARE_OP_ALWAYS);
    vk.CmdSetDepthBiasEnable(commandBuffer, VK_FALSE);
    vk.CmdSetDepthBias(commandBuffer, 0.0f, 0.0f, 0.0f);
    vk.CmdSetStencilTestEnable(commandBuffer, VK_FALSE);
    vk.CmdSetStencilOp(commandBuffer, kBothFaces, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP,
                       VK_COMPARE_OP_ALWAYS);
    vk.CmdSetStencilCompareMask(commandBuffer, kBothFaces, 255);
    vk.CmdSetStencilWriteMask(commandBuffer, kBothFaces, 255);
    vk.CmdSetStencilReference(commandBuffer, kBothFaces, 0);
}

// --- state ---------------------------------------------------------------------------------------

void VulkanEncodeScope::setPipeline(const std::shared_ptr<orv::Pipeline>& newPipeline) {
    // A null or foreign pipeline clears the current one. Later draws are then refused for having
    // no pipeline instead of running with the previous one.
    auto* made = dynamic_cast<VulkanPipeline*>(newPipeline.get());
    if (!made) {
        refuse(refusal::kForeignPipeline);
        pipeline = nullptr;
        pipelineFits = false;
        return;
    }
    frame->recorder.keepAlive(newPipeline);
    pipeline = made;
    // The descriptor set is allocated with the pipeline's own layout and filled from its own
    // binding list, so a set written for the pipeline before cannot be reused even if no slot
    // changed.
    resourcesChanged = true;
    const orv::PipelineDescription& d = made->description;
    const PipelineTargets own{d.colorFormats, d.hasDepth, d.hasStencil, d.depthFormat, d.samples};
    const PipelineTargets targets = passTargets(*pass);
    // A pipeline that does not fit stays current but is marked; the misfit is reported here, and
    // `prepareDraw` then drops its draws without another report.
    pipelineFits = pipelineFitsPass(own, targets);
    if (!pipelineFits)
        refuse(refusal::pipelineMisfit(made->name, targets));
    // Each accepted pipeline resets the fill mode to the frame's wireframe setting, so
    // `setFillMode` must come after `setPipeline` to have an effect.
    fillLines = frame->support.wireframe();
}

// Shared by both stages, which differ in the slot array passed in. A refused texture leaves the
// slot's former picture bound. The slot holds a bare pointer, so the recorder's hold on the viewed
// picture is what keeps it valid.
void VulkanEncodeScope::bindTexture(std::array<Picture*, kTextureSlots>& slots, const orv::TextureReadView& texture,
                                    uint32_t slot) {
    const auto* view = dynamic_cast<const VulkanReadView*>(&texture);
    if (!view || !view->picture) {
        refuse(refusal::kForeignTexture);
        return;
    }
    if (slot >= kTextureSlots) {
        refuse(refusal::textureSlot(slot));
        return;
    }
    slots[slot] = view->picture;
    frame->recorder.keepAlive(viewedPictureOf(texture));
    resourcesChanged = true;
}

void VulkanEncodeScope::setTexture(const orv::TextureReadView& texture, uint32_t slot) {
    bindTexture(fragmentTextures, texture, slot);
}

void VulkanEncodeScope::setVertexTexture(const orv::TextureReadView& texture, uint32_t slot) {
    bindTexture(vertexTextures, texture, slot);
}

// Binds the buffer from its own offset over its whole size, with its scene handle if it has one.
// On refusal the slot keeps what it held, and `resourcesChanged` stays as it was.
void VulkanEncodeScope::bindBuffer(std::array<BufferBinding, kBufferSlots>& slots,
                                   const std::shared_ptr<orv::Buffer>& buffer, uint32_t slot) {
    const BufferAccess* access = bufferAccessOf(buffer.get());
    if (!access) {
        refuse(refusal::kForeignBuffer);
        return;
    }
    if (slot >= kBufferSlots) {
        refuse(refusal::bufferSlot(slot));
        return;
    }
    frame->recorder.keepAlive(buffer);
    slots[slot] = wholeBuffer(*access);
    resourcesChanged = true;
}

void VulkanEncodeScope::bindBufferAt(std::array<BufferBinding, kBufferSlots>& slots,
                                     const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t slot) {
    const BufferAccess* access = bufferAccessOf(buffer.get());
    // These cases go to `bindBuffer`: offset zero is a plain whole-buffer bind, and a foreign
    // buffer or bad slot gets its usual refusal there.
    if (offset == 0 || !access || slot >= kBufferSlots) {
        bindBuffer(slots, buffer, slot);
        return;
    }
    // Vulkan requires the offset of a storage buffer descriptor to be a multiple of this device
    // limit, so the check needs the buffer's own base offset as well as the one asked for.
    const uint64_t step = context->properties.limits.minStorageBufferOffsetAlignment;
    const uint64_t base = access->offset();
    const uint64_t size = access->size();
    if (!bufferAtTaken(offset, base, size, step)) {
        refuse(refusal::bufferAtRefused(offset, step, context->capabilities.name));
        return;
    }
    frame->recorder.keepAlive(buffer);
    // The range shrinks by the offset so that it still ends at the buffer's end: base 256, size
    // 1024 and offset 512 bind 512 bytes from 768. The scene fields are cleared, so such a bind
    // cannot serve a ray scene binding.
    slots[slot] = {access->vkBuffer(), base + offset, size - offset, VK_NULL_HANDLE, false};
    resourcesChanged = true;
}

void VulkanEncodeScope::setVertexBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t slot) {
    bindBuffer(vertexBuffers, buffer, slot);
}

void VulkanEncodeScope::setFragmentBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t slot) {
    bindBuffer(fragmentBuffers, buffer, slot);
}

void VulkanEncodeScope::setVertexBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset,
                                          uint32_t slot) {
    bindBufferAt(vertexBuffers, buffer, offset, slot);
}

void VulkanEncodeScope::setFragmentBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset,
                                            uint32_t slot) {
    bindBufferAt(fragmentBuffers, buffer, offset, slot);
}

// The factors have a binding of their own outside the numbered slots. Its range is used twice: for
// the descriptor in `bindResources` and for the size check in `drawQuadPatches`.
void VulkanEncodeScope::setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>& buffer) {
    const BufferAccess* access = bufferAccessOf(buffer.get());
    if (!access) {
        refuse(refusal::kForeignFactors);
        return;
    }
    frame->recorder.keepAlive(buffer);
    tessellationFactors = {access->vkBuffer(), access->offset(), access->size(), VK_NULL_HANDLE, false};
    resourcesChanged = true;
}

// The structure is held here and its buffer in `bindBuffer`, which also checks the slot. The
// structure is held even when the slot is then refused.
void VulkanEncodeScope::setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>& structure, uint32_t slot) {
    auto* ours = dynamic_cast<BoundStructure*>(structure.get());
    if (!ours) {
        refuse(refusal::kForeignStructure);
        return;
    }
    // The shader reads the structure through the buffer that stands for it.
    frame->recorder.keepAlive(structure);
    bindBuffer(fragmentBuffers, ours->asBuffer(), slot);
}

void VulkanEncodeScope::setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>&, uint32_t, uint32_t,
                                               uint32_t) {
    // The recorded scope turns this call into three buffer binds before it reaches a live pass.
}

// Fills slot 0 of both stages with one upload, replacing whatever was bound there. A null pointer
// or zero length is ignored without a report, and a block that is too long leaves the former
// uniforms in place.
void VulkanEncodeScope::setUniforms(const void* bytes, uint64_t length) {
    if (!bytes || length == 0)
        return;
    if (length > kMaxBytesBlock) {
        refuse(refusal::uniformsTooLong(length));
        return;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    if (!frame->recorder.uploadBytes(bytes, length, buffer, offset)) {
        refuse(refusal::kNoUniformMemory);
        // Slot 0 is emptied when the upload fails, so a draw that reads it is refused instead of
        // running with the uniforms of an earlier draw.
        vertexBuffers[0] = {};
        fragmentBuffers[0] = {};
        resourcesChanged = true;
        return;
    }
    vertexBuffers[0] = fragmentBuffers[0] = {buffer, offset, length, VK_NULL_HANDLE, false};
    resourcesChanged = true;
}

// Uploads a small block and binds it to one slot of one stage; `vertex` affects nothing but the
// wording of the refusal. As with uniforms, a failed upload empties the slot, while a refused
// length or slot changes nothing.
void VulkanEncodeScope::setBytes(std::array<BufferBinding, kBufferSlots>& slots, const void* bytes, uint64_t length,
                                 uint32_t slot, bool vertex) {
    if (!bytes || length == 0)
        return;
    if (length > kMaxBytesBlock || slot >= kBufferSlots) {
        refuse(refusal::bytesRefused(length, vertex, slot));
        return;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    if (!frame->recorder.uploadBytes(bytes, length, buffer, offset)) {
        refuse(refusal::kNoBytesMemory);
        slots[slot] = {};
        resourcesChanged = true;
        return;
    }
    slots[slot] = {buffer, offset, length, VK_NULL_HANDLE, false};
    resourcesChanged = true;
}

void VulkanEncodeScope::setVertexBytes(const void* bytes, uint64_t length, uint32_t slot) {
    setBytes(vertexBuffers, bytes, length, slot, true);
}

void VulkanEncodeScope::setFragmentBytes(const void* bytes, uint64_t length, uint32_t slot) {
    setBytes(fragmentBuffers, bytes, length, slot, false);
}

void VulkanEncodeScope::setDepthState(const std::shared_ptr<orv::DepthState>& state) {
    const auto* ours = dynamic_cast<const VulkanDepthState*>(state.get());
    if (!ours) {
        refuse(refusal::kForeignDepthState);
        return;
    }
    // The state is resolved against the targets this pass really has, so the same depth state
    // object can be used in passes with and without depth or stencil. The stencil reference is not
    // touched here and keeps its last value.
    const bool hasDepth = pass->depthPicture != nullptr;
    const bool hasStencil = pass->stencilPicture != nullptr;
    const AppliedDepthState applied = ours->applied(hasDepth, hasStencil);
    vk.CmdSetDepthTestEnable(commandBuffer, applied.depthTest ? VK_TRUE : VK_FALSE);
    vk.CmdSetDepthCompareOp(commandBuffer, VkCompareOp(applied.depthCompare));
    vk.CmdSetDepthWriteEnable(commandBuffer, applied.depthWrite ? VK_TRUE : VK_FALSE);
    vk.CmdSetStencilTestEnable(commandBuffer, applied.stencilTest ? VK_TRUE : VK_FALSE);
    // Without a stencil of its own, a state whose stencil is off sets the compare mask alone.
    const bool stencilOff = !ours->describedStencil && ours->stencilMode == uint32_t(orv::StencilMode::Off);
    if (!stencilOff) {
        vk.CmdSetStencilOp(commandBuffer, kBothFaces, VkStencilOp(applied.stencilFail), VkStencilOp(applied.stencilPass),
                           VkStencilOp(applied.stencilDepthFail), VkCompareOp(applied.stencilCompare));
        vk.CmdSetStencilWriteMask(commandBuffer, kBothFaces, applied.writeMask);
    }
    vk.CmdSetStencilCompareMask(commandBuffer, kBothFaces, applied.readMask);
}

void VulkanEncodeScope::setStencilReference(uint32_t reference) {
    vk.CmdSetStencilReference(commandBuffer, kBothFaces, reference);
}

void VulkanEncodeScope::setDepthBias(float bias, float slopeScale, float clamp) {
    // Without the device feature a clamp must be zero in Vulkan. The bias is still applied, just
    // unclamped, so the draws are not lost.
    if (clamp != 0.0f && !context->capabilities.depthBiasClamp) {
        refuse(refusal::kUnclampedBias);
        clamp = 0.0f;
    }
    vk.CmdSetDepthBiasEnable(commandBuffer, (bias != 0.0f || slopeScale != 0.0f) ? VK_TRUE : VK_FALSE);
    // Vulkan takes the clamp before the slope factor, the reverse of this method's own parameter
    // order. A clamp with neither bias nor slope leaves the bias disabled above, as there is
    // nothing to clamp.
    vk.CmdSetDepthBias(commandBuffer, bias, clamp, slopeScale);
}

void VulkanEncodeScope::setCullMode(CullMode mode) {
    const auto value = static_cast<uint32_t>(mode);
    // The enum's number is passed straight on, so its values must match Vulkan's: 0 none, 1 front,
    // 2 back. Anything larger is ignored and the former mode stays; 3 would cull both faces.
    if (value <= 2)
        vk.CmdSetCullMode(commandBuffer, VkCullModeFlags(value));
}

bool VulkanEncodeScope::setFrontFacing(Winding winding) {
    vk.CmdSetFrontFace(commandBuffer, winding == Winding::CounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                           : VK_FRONT_FACE_CLOCKWISE);
    return true;
}

// Records no command. The mode takes effect at the next draw, where it selects the pipeline
// variant.
void VulkanEncodeScope::setFillMode(FillMode mode) {
    fillLines = mode == FillMode::Lines;
}

void VulkanEncodeScope::recordScissor(const EncoderRect& rect) {
    const VkRect2D vkRect{{int32_t(rect.x), int32_t(rect.y)}, {rect.width, rect.height}};
    vk.CmdSetScissor(commandBuffer, 0, 1, &vkRect);
}

void VulkanEncodeScope::setViewport(double x, double y, double width, double height) {
    if (!viewportUsable(x, y, width, height)) {
        refuse(refusal::kBadViewport);
        return;
    }
    // A negative height turns clip space's upward y into the targets' downward rows.
    const VkViewport viewport{float(x), float(y + height), float(width), float(-height), 0.0f, 1.0f};
    vk.CmdSetViewport(commandBuffer, 0, 1, &viewport);
    // The recorded scissor depends on the viewport's pixels too, so it must be recorded again
    // whenever the viewport moves. A refused viewport returns before this and leaves both as they
    // were.
    viewportRect = viewportPixels(x, y, width, height, pass->width, pass->height);
    recordScissor(recordedScissor(scissor, viewportRect));
}

void VulkanEncodeScope::setScissor(const orv::PixelRect& rect) {
    const EncoderRect asked{uint32_t(rect.x), uint32_t(rect.y), rect.width, rect.height};
    // A rectangle with both sides zero asks for the whole pass again. One with a single zero side
    // goes on to the ordinary check.
    if (asked.width == 0 && asked.height == 0) {
        scissor = {0, 0, pass->width, pass->height};
        recordScissor(recordedScissor(scissor, viewportRect));
        return;
    }
    if (!scissorInside(asked, pass->width, pass->height)) {
        refuse(refusal::scissorOutside(asked, pass->width, pass->height));
        return;
    }
    // The rectangle is stored as asked, not as cut by the viewport; otherwise a later, larger
    // viewport could not bring back the part cut away now.
    scissor = asked;
    recordScissor(intersectRects(asked, viewportRect));
}

// --- draw preparation ----------------------------------------------------------------------------

bool VulkanEncodeScope::prepareDraw(uint8_t kind, bool lines, bool patches) {
    // False means the caller must record no draw. The cheap checks come first, then the pipeline
    // bind, the descriptor set and the barrier, so a draw refused by the early checks leaves no
    // trace in the command buffer.
    if (!pipeline) {
        refuse(refusal::kNoPipeline);
        return false;
    }
    if (!pipelineFits)
        return false;
    if (patches != pipeline->description.tessellated) {
        refuse(patches ? refusal::patchesOfPlainPipeline(pipeline->name)
                       : refusal::plainDrawOfPatchPipeline(pipeline->name));
        return false;
    }
    // Bit n stands for colour target n. If the pipeline reads targets 0 and 2 (binary 101) and the
    // pass declares just 0 (001), 100 remains, and counting its trailing zeros names target 2 in
    // the report.
    if (const uint32_t unmarked = pipeline->readInPlaceTargets & ~pass->readInPlaceMask; unmarked != 0) {
        refuse(refusal::undeclaredInPlaceRead(pipeline->name, uint32_t(std::countr_zero(unmarked))));
        return false;
    }
    // Missing wireframe support does not cost the draw: it is reported and the triangles are drawn
    // filled.
    if (lines && !context->capabilities.fillModeNonSolid) {
        refuse(refusal::kWireframe);
        lines = false;
    }
    // A Vulkan pipeline is made either for dynamic rendering or for a compatible render pass, so
    // the classic render pass is part of the choice of variant; null selects dynamic rendering.
    const VkPipeline variant =
        pipeline->variant(kind, lines ? 1 : 0, pass->classic ? pass->classicRenderPass : VK_NULL_HANDLE);
    if (variant == VK_NULL_HANDLE)
        return false;
    // Setting the same pipeline again causes no second pipeline bind, although `setPipeline` still
    // forces a new descriptor set.
    if (variant != boundPipeline) {
        vk.CmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, variant);
        boundPipeline = variant;
        resourcesChanged = true;
    }
    if (resourcesChanged) {
        // On failure the flag stays raised, so the next draw tries the bindings again and cannot
        // slip through with the set of an earlier draw.
        if (!bindResources())
            return false;
        resourcesChanged = false;
    }
    // Counts draws that passed the checks, starting at 1; this is the number `localReadBarrier`
    // receives.
    ++drawCount;
    if (pass->readInPlaceMask == 0)
        return true;
    // The choice rests on whether anything was drawn before, whether this draw reads in place and
    // whether the last one did. It is made after the last check, so a dropped draw neither places
    // a barrier nor alters this history.
    const bool reads = pipeline->readInPlaceTargets != 0;
    if (needsInPlaceBarrier(drawnBefore, reads, lastReadInPlace))
        localReadBarrier(*frame, commandBuffer, *pass, drawCount);
    drawnBefore = true;
    lastReadInPlace = reads;
    return true;
}

// Builds a complete new set each time, because Vulkan does not let an ordinary set be rewritten
// once recorded commands use it. Every binding is checked before a set is allocated, so a refused
// draw takes nothing from the pool.
bool VulkanEncodeScope::bindResources() {
    VulkanPipeline& p = *pipeline;
    const std::vector<PipelineBinding>& bindings = p.bindings;
    if (bindings.empty())
        return true;

    // Reserved up front: the writes point into these lists, which must not move while they grow.
    uint32_t imageCount = 0;
    // A count of 0 is handled as one element, here and in the loop below. Counts of 0, 1 and 8
    // reserve 10 image entries; buffer bindings are counted too, which merely reserves more than
    // needed.
    for (const PipelineBinding& b : bindings)
        imageCount += std::max(1u, b.count);
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
    std::vector<VkWriteDescriptorSetAccelerationStructureKHR> structures;
    std::vector<VkAccelerationStructureKHR> topLevels;
    writes.reserve(bindings.size());
    buffers.reserve(bindings.size());
    images.reserve(imageCount);
    structures.reserve(bindings.size());
    topLevels.reserve(bindings.size());

    // The returned reference lets the caller attach its buffer, image or structure info. The
    // target set is left empty here and filled in once it has been allocated.
    const auto write = [&](const PipelineBinding& b, VkDescriptorType type, uint32_t count) -> VkWriteDescriptorSet& {
        VkWriteDescriptorSet& w = writes.emplace_back(VkWriteDescriptorSet{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET});
        w.dstBinding = b.binding;
        w.dstArrayElement = 0;
        w.descriptorType = type;
        w.descriptorCount = count;
        return w;
    };

    for (const PipelineBinding& b : bindings) {
        const uint32_t slot = slotOfBinding(b.binding, b.range);
        const std::string label = bindingLabel(b.name);
        switch (b.range) {
        case BindingRange::VertexBuffers:
        case BindingRange::FragmentBuffers: {
            const bool vertex = b.range == BindingRange::VertexBuffers;
            const BufferBinding& bound = (vertex ? vertexBuffers : fragmentBuffers)[slot % kBufferSlots];
            if (bound.buffer == VK_NULL_HANDLE) {
                refuse(refusal::emptyBufferSlot(p.name, vertex, slot, label));
                return false;
            }
            const bool wantsScene = b.kind == BindingKind::RayScene;
            // The test works both ways: a ray scene binding refuses a plain buffer, and a storage
            // binding refuses a buffer that stands for a scene.
            if (wantsScene != bound.isTracedScene) {
                refuse(refusal::sceneMismatch(p.name, vertex, slot, label, wantsScene));
                return false;
            }
            if (wantsScene) {
                if (bound.topLevel == VK_NULL_HANDLE) {
                    refuse(refusal::sceneNotBuilt(p.name, vertex, slot, label));
                    return false;
                }
                // An acceleration structure is not written through buffer info but through a
                // struct chained to the write, which itself points at the handle. All three
                // entries must stay in place until the update call.
                topLevels.push_back(bound.topLevel);
                VkWriteDescriptorSetAccelerationStructureKHR& s = structures.emplace_back(
                    VkWriteDescriptorSetAccelerationStructureKHR{
                        VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR});
                s.accelerationStructureCount = 1;
                s.pAccelerationStructures = &topLevels.back();
                write(b, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1).pNext = &s;
                break;
            }
            // Barriers follow the uses the pass declared, so a shader write that was not declared
            // would have no ordering with other users. The lookup is by Vulkan buffer, so one
            // declaration covers every range within it.
            if (b.written && !pass->writtenBuffers.count(bound.buffer)) {
                refuse(refusal::undeclaredWrite(p.name, vertex, slot, label));
                return false;
            }
            buffers.push_back({bound.buffer, bound.offset, bound.range});
            write(b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1).pBufferInfo = &buffers.back();
            break;
        }
        case BindingRange::VertexTextures:
        case BindingRange::FragmentTextures: {
            const bool vertex = b.range == BindingRange::VertexTextures;
            const auto& slots = vertex ? vertexTextures : fragmentTextures;
            const uint32_t count = std::max(1u, b.count);
            const size_t first = images.size();
            for (uint32_t e = 0; e < count; ++e) {
                // Elements past the last slot count as empty. An array of 4 starting two slots
                // before the end takes two real slots and two placeholders.
                Picture* t = slot + e < kTextureSlots ? slots[slot + e] : nullptr;
                if (!t && count == 1) {
                    refuse(refusal::emptyTextureSlot(p.name, vertex, slot, label));
                    return false;
                }
                // An empty element of an array gets the placeholder so that every descriptor in
                // the array is valid; a single empty texture was refused above, since the shader
                // has nothing else to read.
                if (!t) {
                    t = frame->support.placeholderPicture();
                    if (!t) {
                        refuse(refusal::noPlaceholder(p.name, label));
                        return false;
                    }
                }
                // A picture that can be rendered to must be among the pass's declared samples,
                // since its layout and barriers depend on that declaration. Other pictures are not
                // checked.
                if (t->target && !pass->sampled.count(t)) {
                    refuse(refusal::undeclaredSample(p.name, t->name));
                    return false;
                }
                if (b.compared) {
                    std::string reason;
                    if (!(t->aspect & VK_IMAGE_ASPECT_DEPTH_BIT))
                        reason = "it is not a depth picture";
                    else if (!frame->support.canCompareSample(VkFormat(t->vkFormat)))
                        reason = context->capabilities.name + " cannot compare in its format";
                    if (!reason.empty()) {
                        refuse(refusal::notComparable(p.name, t->name, label, reason));
                        return false;
                    }
                }
                // One descriptor holds one view, and the two ways of reading want different ones:
                // pixel reads take `view`, sampler reads take `levelsView` where it exists. With
                // several levels no single choice serves both.
                if (b.readByPixelCoordinates && t->levels >= 2 && b.readThroughSampler) {
                    refuse(refusal::pixelsAndSampler(p.name, t->name, label));
                    return false;
                }
                const VkImageView view =
                    (b.readByPixelCoordinates || t->levelsView == VK_NULL_HANDLE) ? t->view : t->levelsView;
                images.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL});
            }
            // The elements were appended one after another from `first`, so a single write covers
            // the whole array.
            write(b, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, count).pImageInfo = &images[first];
            break;
        }
        // Here the slot is the index of a colour target. The layout written must be the one the
        // target is in during the pass, which differs between a classic render pass and dynamic
        // rendering with local read.
        case BindingRange::TargetsReadInPlace: {
            if (slot >= pass->colorPictures.size() || !(pass->readInPlaceMask & (1u << slot)))
                return false;
            const VkImageLayout layout =
                pass->classic ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR;
            images.push_back({VK_NULL_HANDLE, pass->colorPictures[slot]->view, layout});
            write(b, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 1).pImageInfo = &images.back();
            break;
        }
        case BindingRange::TessellationFactors: {
            if (tessellationFactors.buffer == VK_NULL_HANDLE) {
                refuse(refusal::noFactorsBound(p.name));
                return false;
            }
            buffers.push_back({tessellationFactors.buffer, tessellationFactors.offset, tessellationFactors.range});
            write(b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1).pBufferInfo = &buffers.back();
            break;
        }
        default:
            break; // the samplers are fixed in the set's layout
        }
    }

    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!allocateSet(set))
        return false;
    for (VkWriteDescriptorSet& w : writes)
        w.dstSet = set;
    // A pipeline with nothing but samplers yields no writes, yet its set is still allocated and
    // bound.
    if (!writes.empty())
        vk.UpdateDescriptorSets(context->device, uint32_t(writes.size()), writes.data(), 0, nullptr);
    vk.CmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipelineLayout, 0, 1, &set, 0,
                             nullptr);
    return true;
}

// Sets come from the newest pool in the frame's list. When that pool is used up, another is
// appended and the allocation tried once more; older pools stay in the list, as sets taken from
// them may be used by commands already recorded.
bool VulkanEncodeScope::allocateSet(VkDescriptorSet& set) {
    std::vector<VkDescriptorPool>& pools = frame->descriptorPools;
    const auto takePool = [&]() {
        const VkDescriptorPool pool = frame->support.takeDescriptorPool();
        if (pool != VK_NULL_HANDLE)
            pools.push_back(pool);
        return pool != VK_NULL_HANDLE;
    };
    if (pools.empty() && !takePool())
        return false;
    const auto allocate = [&]() {
        VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        info.descriptorPool = pools.back();
        info.descriptorSetCount = 1;
        info.pSetLayouts = &pipeline->setLayout;
        return vk.AllocateDescriptorSets(context->device, &info, &set);
    };
    // These two results mean the pool is used up, which a new pool can cure. Any other failure
    // goes straight to `checkResult` without taking a pool.
    const auto exhausted = [](VkResult r) {
        return r == VK_ERROR_OUT_OF_POOL_MEMORY || r == VK_ERROR_FRAGMENTED_POOL;
    };
    VkResult result = allocate();
    if (exhausted(result)) {
        if (!takePool())
            return false;
        result = allocate();
        // Failing on a pool just taken means another would not help either, so it is reported
        // instead of looping.
        if (exhausted(result)) {
            reportError(*context, refusal::kPoolsExhausted);
            return false;
        }
    }
    return context->checkResult(result, "Taking a descriptor set");
}

// --- draws ---------------------------------------------------------------------------------------

void VulkanEncodeScope::drawLines(uint32_t vertexCount) {
    // The count is tested first, so a draw too short for one line binds nothing, is not counted
    // and is not reported. The other draws treat their short or zero counts the same way.
    if (vertexCount < 2 || !prepareDraw(kLineList, false, false))
        return;
    vk.CmdDraw(commandBuffer, vertexCount, 1, 0, 0);
}

void VulkanEncodeScope::drawTriangles(uint32_t vertexCount, uint32_t firstVertex) {
    if (vertexCount < 3 || !prepareDraw(kTriangleList, fillLines, false))
        return;
    vk.CmdDraw(commandBuffer, vertexCount, 1, firstVertex, 0);
}

void VulkanEncodeScope::drawTrianglesInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount,
                                               uint32_t firstInstance) {
    if (vertexCount < 3 || instanceCount == 0 || !prepareDraw(kTriangleList, fillLines, false))
        return;
    vk.CmdDraw(commandBuffer, vertexCount, instanceCount, firstVertex, firstInstance);
}

void VulkanEncodeScope::drawTriangleStripInstanced(uint32_t vertexCount, uint32_t firstVertex,
                                                   uint32_t instanceCount) {
    if (vertexCount < 3 || instanceCount == 0 || !prepareDraw(kTriangleStrip, fillLines, false))
        return;
    vk.CmdDraw(commandBuffer, vertexCount, instanceCount, firstVertex, 0);
}

// Ignores the fill mode, so the triangle covers the target even while wireframe is on. The vertex
// shader has to place the three vertices from their index.
void VulkanEncodeScope::drawFullscreenTriangle() {
    if (!prepareDraw(kTriangleList, false, false))
        return;
    vk.CmdDraw(commandBuffer, 3, 1, 0, 0);
}

void VulkanEncodeScope::drawQuadPatches(uint32_t patchCount) {
    if (patchCount == 0)
        return;
    // Unbound factors are not refused here: a pipeline that reads them is refused in
    // `bindResources`, and one that does not can still draw.
    if (tessellationFactors.buffer != VK_NULL_HANDLE) {
        if (std::string why = refusal::patchFactors(patchCount, tessellationFactors.range); !why.empty()) {
            refuse(why);
            return;
        }
    }
    if (!prepareDraw(kTriangleList, fillLines, true))
        return;
    // Each patch is one vertex of the draw, so 64 patches are a draw of 64 vertices.
    vk.CmdDraw(commandBuffer, patchCount, 1, 0, 0);
}

// Common path of the direct indexed draws. Indices are 32 bits wide, and the range from
// `firstIndex` is checked against the buffer's size before anything is bound. Line draws ignore
// the fill mode. The buffer is kept alive after `prepareDraw`, so a refused draw does not hold it.
void VulkanEncodeScope::drawIndexed(bool lines, const std::shared_ptr<orv::Buffer>& indices, uint32_t count,
                                    uint32_t instances, uint32_t firstIndex, int32_t vertexOffset,
                                    uint32_t firstInstance) {
    if (count < (lines ? 2u : 3u))
        return;
    const BufferAccess* access = bufferAccessOf(indices.get());
    if (!access) {
        refuse(refusal::kForeignIndices);
        return;
    }
    if (std::string why = refusal::indexBounds(count, firstIndex, access->size()); !why.empty()) {
        refuse(why);
        return;
    }
    if (!prepareDraw(lines ? kLineList : kTriangleList, lines ? false : fillLines, false))
        return;
    frame->recorder.keepAlive(indices);
    vk.CmdBindIndexBuffer(commandBuffer, access->vkBuffer(), access->offset(), VK_INDEX_TYPE_UINT32);
    vk.CmdDrawIndexed(commandBuffer, count, instances, firstIndex, vertexOffset, firstInstance);
}

void VulkanEncodeScope::drawIndexedTriangles(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount) {
    drawIndexed(false, indices, indexCount, 1, 0, 0, 0);
}

void VulkanEncodeScope::drawIndexedLines(const std::shared_ptr<orv::Buffer>& indices, uint32_t indexCount) {
    drawIndexed(true, indices, indexCount, 1, 0, 0, 0);
}

void VulkanEncodeScope::drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>& indices,
                                                      uint32_t indexCount, uint32_t instanceCount) {
    if (instanceCount == 0)
        return;
    drawIndexed(false, indices, indexCount, instanceCount, 0, 0, 0);
}

void VulkanEncodeScope::drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>& indices,
                                                          uint32_t indexCount, uint32_t firstIndex,
                                                          int32_t vertexOffset, uint32_t instanceCount,
                                                          uint32_t firstInstance) {
    if (instanceCount == 0)
        return;
    drawIndexed(false, indices, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance);
}

void VulkanEncodeScope::drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                                              uint32_t draws) {
    if (draws == 0)
        return;
    const BufferAccess* access = bufferAccessOf(arguments.get());
    if (!access) {
        refuse(refusal::kForeignIndirect);
        return;
    }
    if (std::string why = refusal::indirectBounds(draws, offset, access->size()); !why.empty()) {
        refuse(why);
        return;
    }
    // Without this feature Vulkan requires the first instance in each record to be zero. The
    // records are read when the draw runs and cannot be checked here, so the whole call is
    // refused.
    if (!context->capabilities.drawIndirectFirstInstance) {
        refuse(refusal::noFirstInstance(context->capabilities.name));
        return;
    }
    if (!prepareDraw(kTriangleList, fillLines, false))
        return;
    frame->recorder.keepAlive(arguments);
    forEachIndirectRun(draws, kTrianglesRecordBytes, [&](uint64_t at, uint32_t count) {
        vk.CmdDrawIndirect(commandBuffer, access->vkBuffer(), access->offset() + offset + at, count,
                           kTrianglesRecordBytes);
    });
}

void VulkanEncodeScope::drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>& indices,
                                                       const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                                                       uint32_t draws) {
    if (draws == 0)
        return;
    const BufferAccess* indexAccess = bufferAccessOf(indices.get());
    if (!indexAccess) {
        refuse(refusal::kForeignIndices);
        return;
    }
    const BufferAccess* argumentAccess = bufferAccessOf(arguments.get());
    if (!argumentAccess) {
        refuse(refusal::kForeignIndirect);
        return;
    }
    // Only the buffers the frames track are ordered after the kernels that wrote them.
    if (!dynamic_cast<TrackedBuffer*>(indices.get()) || !dynamic_cast<TrackedBuffer*>(arguments.get())) {
        refuse(refusal::kUnwrittenPatchNumbers);
        return;
    }
    // The record size given here must match the stride used below, or the check would cover a
    // different range from the one the draws read.
    if (std::string why = refusal::indirectBounds(draws, offset, argumentAccess->size(), kPatchesRecordBytes);
        !why.empty()) {
        refuse(why);
        return;
    }
    if (!prepareDraw(kTriangleList, fillLines, true))
        return;
    frame->recorder.keepAlive(indices);
    frame->recorder.keepAlive(arguments);
    vk.CmdBindIndexBuffer(commandBuffer, indexAccess->vkBuffer(), indexAccess->offset(), VK_INDEX_TYPE_UINT32);
    forEachIndirectRun(draws, kPatchesRecordBytes, [&](uint64_t at, uint32_t count) {
        vk.CmdDrawIndexedIndirect(commandBuffer, argumentAccess->vkBuffer(), argumentAccess->offset() + offset + at,
                                  count, kPatchesRecordBytes);
    });
}

// Splits the draws into runs and passes each run's byte offset and length. Ten draws with a limit
// of 4 and a 20-byte stride give (0, 4), (80, 4) and (160, 2); without multi-draw they become ten
// runs of one. The lower bound of 1 keeps the loop moving, and the offset is widened before
// multiplying so that it cannot overflow 32 bits.
void VulkanEncodeScope::forEachIndirectRun(uint32_t draws, uint32_t stride,
                                           const std::function<void(uint64_t, uint32_t)>& record) const {
    // One command takes them all where the graphics draw several records at once, up to their limit.
    const uint32_t most = context->capabilities.multiDrawIndirect
                              ? std::max(1u, context->properties.limits.maxDrawIndirectCount)
                              : 1u;
    for (uint32_t done = 0; done < draws;) {
        const uint32_t count = std::min(most, draws - done);
        record(uint64_t(stride) * done, count);
        done += count;
    }
}

} // namespace orv::vulkan::detail
