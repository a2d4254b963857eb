/*
 * Gives pipeline tests a Vulkan device and the helpers around it: zero-filled host buffers, render
 * targets, descriptor sets, a fixed dynamic state and a way to copy a picture back to the host.
 * Commands are recorded in a callback given to run, and readBack uses the same path for its copy.
 * Image layouts are not tracked, so the caller has to know which layout a picture is in and pass
 * it on. The descriptor pool belongs to the object, while buffers are handed back by the caller.
 */
#include "tests/render/vulkan/support/PipelineTestDevice.h"

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/pictures/FormatTraits.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orv::vulkan::test {

using namespace orv::vulkan::detail;

PipelineTestDevice::PipelineTestDevice() {
    // Leaves `device` null without reporting a failure, whereas a device that cannot be created is
    // reported below. A test must check `device` before using the other helpers.
    if (!loadVulkanForTests())
        return;
    DeviceOptions options = lavapipeOptions(capture);
    options.shaderFolder = MOLLO_PIPELINE_FIXTURES;
    std::string error;
    device = VulkanDevice::create(options, error);
    if (!device)
        ADD_FAILURE() << "no device: " << error;
}

PipelineTestDevice::~PipelineTestDevice() {
    // The destructor body runs before the members are destroyed, so the device still exists here.
    // Destroying the pool also frees the sets allocated from it.
    if (device && pool != VK_NULL_HANDLE)
        vk.DestroyDescriptorPool(context().device, pool, nullptr);
}

VulkanContext& PipelineTestDevice::context() {
    // Needs a device: the pointer is followed unchecked, and most helpers here go through this
    // method.
    return *coreOf(*device).context;
}

BufferAllocation PipelineTestDevice::hostBuffer(std::span<const uint8_t> bytes, uint64_t size) {
    BufferAllocation buffer;
    // Storage use lets shaders reach the buffer; the transfer uses allow copies in both
    // directions, and readBack depends on the destination one.
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                     VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    EXPECT_TRUE(makeBuffer(context(), size, usage, MemoryKind::Upload, buffer, "A test buffer"));
    // A failed allocation is reported but does not stop the test, so the mapping is checked before
    // it is written.
    if (buffer.block.mapped) {
        // Clearing first gives the part beyond `bytes` a known value: 3 bytes put into a buffer of
        // size 8 are followed by 5 zeros. Input longer than `size` is cut.
        std::memset(buffer.block.mapped, 0, size);
        std::memcpy(buffer.block.mapped, bytes.data(), std::min<size_t>(bytes.size(), size));
    }
    return buffer;
}

// This class keeps no list of the buffers from hostBuffer, so the caller returns them here once
// the GPU has finished with them.
void PipelineTestDevice::destroy(BufferAllocation& buffer) {
    destroyBuffer(context(), buffer);
}

std::shared_ptr<orv::RenderTarget> PipelineTestDevice::target(uint32_t width, uint32_t height,
                                                              orv::PixelFormat format) {
    orv::TextureDescription desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    auto made = device->createRenderTarget(desc);
    // The expectation does not end the test, so the caller may still receive null.
    EXPECT_TRUE(made) << "no target";
    return made;
}

// `layout` must be the layout the picture is in now. The picture is left in TRANSFER_SRC_OPTIMAL,
// so a second read has to pass that.
std::vector<uint8_t> PipelineTestDevice::readBack(orv::RenderTarget& target, VkImageLayout layout) {
    // The cast is unchecked, so the target must come from the Vulkan renderer, as those from
    // target() do.
    Picture& picture = *static_cast<VulkanRenderTarget&>(target).picture;
    const FormatTraits traits = formatTraits(picture.description.format);
    // Widened to 64 bits before multiplying. A 4 by 2 picture with 4 bytes per block needs 32
    // bytes; the sum counts one block per pixel, so it suits formats whose block is a single
    // pixel.
    const uint64_t bytes = uint64_t{picture.description.width} * picture.description.height * traits.bytesPerBlock;
    BufferAllocation buffer = hostBuffer({}, bytes);
    const bool ran = run([&](VkCommandBuffer commands) {
        colourBarrier(commands, picture.image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        // The zeroed row length and image height tell Vulkan that the rows are tightly packed,
        // which is what the buffer size assumes.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {picture.description.width, picture.description.height, 1};
        vk.CmdCopyImageToBuffer(commands, picture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1,
                                &copy);
    });
    EXPECT_TRUE(ran);
    // Starts as zeros, so the result has the full length even if the buffer could not be mapped.
    std::vector<uint8_t> out(bytes);
    if (buffer.block.mapped)
        std::memcpy(out.data(), buffer.block.mapped, bytes);
    // Reading the mapping and destroying the buffer here both rely on the copy being finished when
    // run returns.
    destroy(buffer);
    return out;
}

bool PipelineTestDevice::run(const std::function<void(VkCommandBuffer)>& record) {
    return submitOnce(context(), record, "A test's commands");
}

VkDescriptorSet PipelineTestDevice::descriptorSet(const VulkanPipeline& pipeline,
                                                  const std::vector<std::pair<uint32_t, VkBuffer>>& buffers,
                                                  uint32_t inputBinding, VkImageView inputView) {
    VkDevice vkDevice = context().device;
    // The pool is made on first use and shared by later calls. Sets are not freed one by one, so
    // its sizes limit the object's whole life: 16 sets, 32 storage buffers, 8 input attachments
    // and 32 samplers.
    if (pool == VK_NULL_HANDLE) {
        const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 32},
                                              {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 8},
                                              {VK_DESCRIPTOR_TYPE_SAMPLER, 32}};
        VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        info.maxSets = 16;
        // Must equal the number of entries in `sizes`.
        info.poolSizeCount = 3;
        info.pPoolSizes = sizes;
        EXPECT_EQ(vk.CreateDescriptorPool(vkDevice, &info, nullptr, &pool), VK_SUCCESS);
    }
    VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &pipeline.setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    EXPECT_EQ(vk.AllocateDescriptorSets(vkDevice, &allocate, &set), VK_SUCCESS);

    // Sized once before the loop because the writes keep pointers to its elements; growing it
    // later could move them.
    std::vector<VkDescriptorBufferInfo> infos(buffers.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (size_t i = 0; i < buffers.size(); ++i) {
        infos[i] = {buffers[i].second, 0, VK_WHOLE_SIZE};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set;
        write.dstBinding = buffers[i].first;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = &infos[i];
        writes.push_back(write);
    }
    // Declared outside the branch so that it still exists when the update below reads it. The
    // picture has to be in the GENERAL layout when the set is used.
    VkDescriptorImageInfo image{VK_NULL_HANDLE, inputView, VK_IMAGE_LAYOUT_GENERAL};
    // A null view means the pipeline has no input attachment, and `inputBinding` is then ignored.
    if (inputView != VK_NULL_HANDLE) {
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set;
        write.dstBinding = inputBinding;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
        write.pImageInfo = &image;
        writes.push_back(write);
    }
    vk.UpdateDescriptorSets(vkDevice, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return set;
}

// Puts the dynamic state into a neutral form covering the full picture: no culling, no depth or
// stencil test and no depth bias, so that fragments are not dropped by them. Call it while
// recording, before the draw.
void PipelineTestDevice::setDynamicState(VkCommandBuffer commands, uint32_t width, uint32_t height) {
    VkDevice vkDevice = context().device;
    // These commands are core since Vulkan 1.3, hence the names without a suffix. The results are
    // called unchecked, so the device must provide them.
    auto get = [&](const char* name) { return vk.GetDeviceProcAddr(vkDevice, name); };
    const VkViewport viewport{0, 0, float(width), float(height), 0, 1};
    const VkRect2D scissor{{0, 0}, {width, height}};
    vk.CmdSetViewport(commands, 0, 1, &viewport);
    vk.CmdSetScissor(commands, 0, 1, &scissor);
    vk.CmdSetCullMode(commands, VK_CULL_MODE_NONE);
    reinterpret_cast<PFN_vkCmdSetFrontFace>(get("vkCmdSetFrontFace"))(commands, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    reinterpret_cast<PFN_vkCmdSetDepthTestEnable>(get("vkCmdSetDepthTestEnable"))(commands, VK_FALSE);
    reinterpret_cast<PFN_vkCmdSetDepthWriteEnable>(get("vkCmdSetDepthWriteEnable"))(commands, VK_FALSE);
    reinterpret_cast<PFN_vkCmdSetDepthCompareOp>(get("vkCmdSetDepthCompareOp"))(commands, VK_COMPARE_OP_ALWAYS);
    reinterpret_cast<PFN_vkCmdSetDepthBiasEnable>(get("vkCmdSetDepthBiasEnable"))(commands, VK_FALSE);
    vk.CmdSetDepthBias(commands, 0, 0, 0);
    reinterpret_cast<PFN_vkCmdSetStencilTestEnable>(get("vkCmdSetStencilTestEnable"))(commands, VK_FALSE);
    // Has no effect while the stencil test is off; KEEP and ALWAYS would leave the stencil
    // contents alone even with it on.
    reinterpret_cast<PFN_vkCmdSetStencilOp>(get("vkCmdSetStencilOp"))(commands, VK_STENCIL_FACE_FRONT_AND_BACK,
                                                                      VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP,
                                                                      VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS);
    reinterpret_cast<PFN_vkCmdSetStencilCompareMask>(get("vkCmdSetStencilCompareMask"))(
        commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0xff);
    reinterpret_cast<PFN_vkCmdSetStencilWriteMask>(get("vkCmdSetStencilWriteMask"))(
        commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0xff);
    vk.CmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
}

// Moves the first mip level and layer of a colour image between layouts. `from` must be the
// current layout, or UNDEFINED if the contents may be lost.
void colourBarrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    // The widest stages are used on both sides so that the barrier fits between any two steps
    // without knowing them, at the price of speed.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // No change of queue ownership takes place, just a layout change and a memory dependency.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vk.CmdPipelineBarrier2(commands, &dependency);
}

// Leaves rendering open: the caller records its draws and then ends the rendering itself.
void beginClearedRendering(VkCommandBuffer commands, VkImage image, VkImageView view, uint32_t width,
                           uint32_t height, VkClearColorValue clear) {
    // The old contents may be dropped because the clear replaces them, so this works whatever
    // layout the image was in.
    colourBarrier(commands, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    colour.imageView = view;
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Storing keeps the result for a later readBack, which must then be given
    // COLOR_ATTACHMENT_OPTIMAL unless the layout was changed since.
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.clearValue.color = clear;
    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    // The clear reaches just this area, so the width and height should be those of the whole
    // picture if no old pixels are to remain.
    rendering.renderArea = {{0, 0}, {width, height}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &colour;
    vk.CmdBeginRendering(commands, &rendering);
}

} // namespace orv::vulkan::test
