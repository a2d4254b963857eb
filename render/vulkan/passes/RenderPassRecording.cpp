/*
 * Checks a described render pass, declares the memory it touches and records its commands around
 * the caller's drawing closure. recordRenderPass leads: after the checks it declares buffer and
 * picture uses, then takes one of two paths that share encodePass. Dynamic rendering is the usual
 * one; a render pass object with a framebuffer serves passes that read a target in place where
 * dynamic rendering cannot. localReadBarrier stands apart, for use between draws while either kind
 * of pass is open.
 */
#include "render/vulkan/passes/RenderPassRecording.h"

#include "render/Buffer.h"
#include "render/EncodeScope.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/ReadInPlacePassKey.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/passes/PassChecks.h"
#include "render/vulkan/passes/VulkanEncodeScope.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

namespace {

// Serves as both sides of the barrier between draws: colour output writes the target and the
// fragment shader reads it. By-region dependencies work on stages that run per part of the
// framebuffer, as these two do.
constexpr VkPipelineStageFlags2 kInPlaceStages =
    VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;

// Makes the encoder, sets the pass's starting state, runs the closure; the encoder ends with it.
void encodePass(PassFrame& frame, VulkanContext& context, VkCommandBuffer commands, const PassInfo& info,
                const std::function<void(orv::EncodeScope&)>& encode) {
    VulkanEncodeScope encoder(frame, context, commands, info);
    encoder.applyDefaults();
    // Without a closure the pass still begins and ends, so its clears and stores take place.
    if (encode)
        encode(encoder);
}

// The buffers the pass's draws write must be ones the frames track, so that their writes are
// ordered; the reason when one is not.
std::string checkWrittenBuffers(const PassDescription& description, PassInfo& info,
                                std::vector<TrackedBuffer*>& written) {
    for (const orv::Buffer* buffer : description.buffersWritten) {
        // The cast yields null for a null entry as well as for a buffer of another type, so both
        // are refused below. The const is cast away because the uses and the shared list hold
        // plain pointers.
        auto* tracked = dynamic_cast<TrackedBuffer*>(const_cast<orv::Buffer*>(buffer));
        if (!tracked)
            return "it declares a buffer its draws write that is not one the frame graph keeps track of; a buffer a "
                   "draw writes is made by ComputeDevice::createStorageBuffer";
        written.push_back(tracked);
        info.writtenBuffers.insert(tracked->vkBuffer());
    }
    return {};
}

// Draws read every buffer the frames track; the buffers the pass writes join the live ones and
// are read and written by its draws.
void declarePassBuffers(PassFrame& frame, VulkanContext& context, VkCommandBuffer commands,
                        const std::vector<TrackedBuffer*>& written, const std::string& label) {
    if (written.empty()) {
        if (frame.declareTrackedBuffers)
            frame.declareTrackedBuffers(commands, kDrawReadStages, kDrawReadAccess, label);
        return;
    }
    std::vector<BufferUse> uses;
    {
        // The list is shared, so joining it and walking it happen under one lock, released before
        // the recorder is called. Joining first means that a buffer not yet in the list is still
        // met by the loop below.
        std::lock_guard lock(context.trackedBuffersMutex);
        context.trackedBuffers.insert(written.begin(), written.end());
        for (TrackedBuffer* buffer : context.trackedBuffers) {
            // With two live buffers and one of them written, the written one gets storage reads
            // and writes in both shader stages, and the other gets its own draw-read stages and
            // access.
            const bool writes = std::find(written.begin(), written.end(), buffer) != written.end();
            if (writes)
                uses.push_back({buffer, VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT});
            else
                uses.push_back({buffer, buffer->drawReads.stages, buffer->drawReads.access});
        }
    }
    frame.recorder.declareUse(commands, {}, uses, label);
}

// Asks for both functions, as endLabel does, so a label is never opened where it could not be
// closed.
void beginLabel(VulkanContext& context, VkCommandBuffer commands, const std::string& name) {
    if (!context.beginLabel || !context.endLabel)
        return;
    VkDebugUtilsLabelEXT label{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
    label.pLabelName = name.c_str();
    context.beginLabel(commands, &label);
}

void endLabel(VulkanContext& context, VkCommandBuffer commands) {
    if (context.beginLabel && context.endLabel)
        context.endLabel(commands);
}

// Records the pass through dynamic rendering, including in-place reads where the graphics support
// them here. The attachment layouts must repeat those of passPictureUses, which the caller has
// declared by now. The structs pointed to must live until CmdBeginRendering returns.
void recordDynamicPass(PassFrame& frame, VulkanContext& context, VkCommandBuffer commands,
                       const PassDescription& d, const PassInfo& info,
                       const std::function<void(orv::EncodeScope&)>& encode) {
    std::vector<VkRenderingAttachmentInfo> colours;
    colours.reserve(info.colorPictures.size());
    for (size_t i = 0; i < info.colorPictures.size(); ++i) {
        const PassColorTarget& target = d.colorAttachments[i];
        const bool inPlace = info.readInPlaceMask & (1u << i);
        VkRenderingAttachmentInfo& a = colours.emplace_back(VkRenderingAttachmentInfo{
            VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO});
        a.imageView = info.colorPictures[i]->view;
        a.imageLayout = inPlace ? VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR : VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        a.loadOp = loadOperation(target.load);
        a.storeOp = storeOperation(target.store);
        if (Picture* resolve = info.resolvePictures[i]) {
            a.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            a.resolveImageView = resolve->view;
            a.resolveImageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        }
        a.clearValue.color = clearColorOf(info.colorFormats[i], target.clearColor);
    }
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingAttachmentInfo stencil{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    if (info.depthPicture) {
        depth.imageView = info.depthPicture->view;
        depth.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        depth.loadOp = loadOperation(d.depthLoad);
        depth.storeOp = storeOperation(d.depthStore);
        depth.clearValue.depthStencil = {d.depthClear, d.depthClearStencil};
    }
    if (info.stencilPicture) {
        // Depth and stencil in one picture are still two attachments over one view, each with its
        // own load and store. Vulkan takes only the stencil half of this clear value.
        const bool shared = info.stencilPicture == info.depthPicture;
        stencil.imageView = info.stencilPicture->view;
        stencil.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        stencil.loadOp = loadOperation(d.stencilLoad);
        stencil.storeOp = storeOperation(d.stencilStore);
        stencil.clearValue.depthStencil = {shared ? d.depthClear : d.stencilClearDepth, d.stencilClear};
    }
    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea = {{0, 0}, {info.width, info.height}};
    rendering.layerCount = info.layers;
    rendering.viewMask = 0;
    rendering.colorAttachmentCount = uint32_t(colours.size());
    rendering.pColorAttachments = colours.data();
    rendering.pDepthAttachment = info.depthPicture ? &depth : nullptr;
    rendering.pStencilAttachment = info.stencilPicture ? &stencil : nullptr;
    vk.CmdBeginRendering(commands, &rendering);

    // This call is valid only once rendering has begun, and must come before the draws that read
    // in place. Colour targets outside the mask are numbered too, so three targets give 0, 1, 2
    // even if only the last is read.
    if (info.readInPlaceMask != 0 && context.setInputAttachmentIndices) {
        // Colour target i is input attachment i, as the shaders declare them.
        std::vector<uint32_t> indices(colours.size());
        for (uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = i;
        VkRenderingInputAttachmentIndexInfoKHR inputs{VK_STRUCTURE_TYPE_RENDERING_INPUT_ATTACHMENT_INDEX_INFO_KHR};
        inputs.colorAttachmentCount = uint32_t(indices.size());
        inputs.pColorAttachmentInputIndices = indices.data();
        context.setInputAttachmentIndices(commands, &inputs);
    }
    encodePass(frame, context, commands, info, encode);
    vk.CmdEndRendering(commands);
}

} // namespace

// Records one pass, or reports why it cannot. The uses are declared before either path begins,
// since the barriers that come of them may change layouts, which Vulkan does not allow inside a
// pass. The closure runs at most once, before this returns.
void recordRenderPass(PassFrame& frame, VkCommandBuffer commands, const PassDescription& description,
                      const std::function<void(orv::EncodeScope&)>& encode) {
    VulkanContext& context = *frame.recorder.context();
    PassFacts facts;
    facts.graphicsName = context.capabilities.name;
    facts.maxColorAttachments = context.properties.limits.maxColorAttachments;
    facts.localRead = context.capabilities.localRead;
    PassInfo info;
    std::vector<TrackedBuffer*> written;
    std::string why = checkPass(description, facts, [](orv::RenderTarget& t) { return pictureOf(t); }, info);
    if (why.empty())
        why = checkWrittenBuffers(description, info, written);
    // A refused pass leaves the command buffer untouched: it gets no barrier, label or draw, and
    // the closure is not run.
    if (!why.empty()) {
        reportError(context, passNotDrawn(info.name, why));
        return;
    }

    const std::string label = "pass '" + info.name + "'";
    declarePassBuffers(frame, context, commands, written, label);
    frame.recorder.declareUse(commands, passPictureUses(description, info), {}, label);

    beginLabel(context, commands, info.name);
    if (info.classic) {
        // If the pass cannot begin, the closure and the end command are skipped, as drawing or
        // ending outside a pass is invalid; the label is still closed below.
        if (beginSubpassRead(frame, commands, description, info)) {
            encodePass(frame, context, commands, info, encode);
            vk.CmdEndRenderPass(commands);
        }
    } else {
        recordDynamicPass(frame, context, commands, description, info, encode);
    }
    endLabel(context, commands);
}

// Begins a render pass object with a framebuffer made for this one recording. On true a pass is
// open and the caller must end it; on false none was begun. info is not const because its
// classicRenderPass is passed on to the context, so this must run before the encoder is made from
// info.
bool beginSubpassRead(PassFrame& frame, VkCommandBuffer commands, const PassDescription& d, PassInfo& info) {
    VulkanContext& context = *frame.recorder.context();
    // The key holds formats, loads, stores, resolves, the mask and the samples, but no size: that
    // belongs to the framebuffer, so passes that differ only in size give the same key.
    ReadInPlacePassKey key;
    for (size_t i = 0; i < info.colorPictures.size(); ++i) {
        key.colorFormats.push_back(int32_t(info.colorPictures[i]->vkFormat));
        key.colorLoads.push_back(loadOperation(d.colorAttachments[i].load));
        key.colorStores.push_back(storeOperation(d.colorAttachments[i].store));
        key.colorResolves.push_back(info.resolvePictures[i] != nullptr);
    }
    key.inPlaceMask = info.readInPlaceMask;
    key.samples = info.samples;
    Picture* depthStencil = info.depthPicture ? info.depthPicture : info.stencilPicture;
    if (depthStencil) {
        key.depthFormat = depthStencil->vkFormat;
        key.hasDepth = info.depthPicture != nullptr;
        key.hasStencil = info.stencilPicture != nullptr;
        key.depthLoad = key.hasDepth ? loadOperation(d.depthLoad) : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        key.depthStore = key.hasDepth ? storeOperation(d.depthStore) : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        key.stencilLoad = key.hasStencil ? loadOperation(d.stencilLoad) : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        key.stencilStore = key.hasStencil ? storeOperation(d.stencilStore) : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    }
    VkRenderPass renderPass = VK_NULL_HANDLE;
    if (!context.readInPlacePass(key, renderPass, info.classicRenderPass))
        return false;

    // Views and clears grow in step: colours, then resolves, then depth and stencil. A position
    // here is the attachment number in the render pass, so the order must match the one it was
    // made with. Two colours of which the second resolves, plus depth, give four entries: colour
    // 0, colour 1, the resolve, depth.
    std::vector<VkImageView> views;
    std::vector<VkClearValue> clears;
    for (size_t i = 0; i < info.colorPictures.size(); ++i) {
        views.push_back(info.colorPictures[i]->view);
        VkClearValue clear{};
        clear.color = clearColorOf(info.colorFormats[i], d.colorAttachments[i].clearColor);
        clears.push_back(clear);
    }
    for (Picture* resolve : info.resolvePictures) {
        if (!resolve)
            continue;
        views.push_back(resolve->view);
        // A resolve target is not cleared, but Vulkan finds clear values by attachment number;
        // without this entry the depth clear would sit one place too early.
        clears.push_back(VkClearValue{});
    }
    if (depthStencil) {
        views.push_back(depthStencil->view);
        VkClearValue clear{};
        clear.depthStencil = {d.depthClear, d.stencilClear};
        clears.push_back(clear);
    }

    VkFramebufferCreateInfo framebufferInfo{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = uint32_t(views.size());
    framebufferInfo.pAttachments = views.data();
    framebufferInfo.width = info.width;
    framebufferInfo.height = info.height;
    framebufferInfo.layers = info.layers;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    const VkResult made = vk.CreateFramebuffer(context.device, &framebufferInfo, nullptr, &framebuffer);
    if (!context.checkResult(made, "Making the framebuffer of the pass '" + info.name + "', which reads a target in place"))
        return false;
    // The framebuffer lives until the graphics have finished the frame.
    const VkDevice device = context.device;
    frame.recorder.whenDone([device, framebuffer] { vk.DestroyFramebuffer(device, framebuffer, nullptr); });

    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = renderPass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {info.width, info.height}};
    begin.clearValueCount = uint32_t(clears.size());
    begin.pClearValues = clears.data();
    vk.CmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    return true;
}

// Makes the colour written by earlier draws visible to a later draw that reads it in place. It
// must be called while the pass is open. drawNumber goes only into the barrier text.
void localReadBarrier(PassFrame& frame, VkCommandBuffer commands, const PassInfo& info, uint32_t drawNumber) {
    const VkImageLayout layout = info.classic ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR;
    std::vector<VkImageMemoryBarrier2> barriers;
    for (size_t i = 0; i < info.colorPictures.size(); ++i) {
        if (!(info.readInPlaceMask & (1u << i)))
            continue;
        const Picture& picture = *info.colorPictures[i];
        VkImageMemoryBarrier2 b = pictureBarrier(picture, 0, 1, picture.layers);
        b.srcStageMask = kInPlaceStages;
        b.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
        b.dstStageMask = kInPlaceStages;
        b.dstAccessMask = VK_ACCESS_2_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT |
                          VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
        // Equal layouts make this a pure memory dependency; a barrier inside a pass may not change
        // an attachment's layout.
        b.oldLayout = layout;
        b.newLayout = layout;
        barriers.push_back(b);
        frame.barrierTexts.push_back("pass '" + info.name + "', before draw " + std::to_string(drawNumber) + ": '" +
                                     picture.name + "' " + layoutWord(layout) + " -> " + layoutWord(layout) +
                                     ", by region, after " + stageWords(kInPlaceStages) + ", before " +
                                     stageWords(kInPlaceStages));
    }
    if (barriers.empty())
        return;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    // By region, work waits only for earlier work on the same part of the framebuffer, which lets
    // tiled graphics stay within a tile. That suffices because an in-place read sees only its own
    // pixel.
    dependency.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    dependency.imageMemoryBarrierCount = uint32_t(barriers.size());
    dependency.pImageMemoryBarriers = barriers.data();
    vk.CmdPipelineBarrier2(commands, &dependency);
}

} // namespace orv::vulkan::detail
