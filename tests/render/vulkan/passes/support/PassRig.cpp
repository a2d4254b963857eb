/*
 * Runs single render passes on a real device and brings their pixels back to be compared. A draw
 * makes a new TestFrame, records the pass through its passFrame inside one submission, and then
 * completes the frame, which returns its descriptor pools and uniform blocks to the device.
 * Uploads fill those blocks one after another, and declared uses become barriers on the way. The
 * read-back is a submission of its own that relies on the layout tracked for the picture, so it
 * comes after the draw.
 */
#include "tests/render/vulkan/passes/support/PassRig.h"

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/pictures/FormatTraits.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/device/VulkanDeviceImpl.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/passes/RenderPassRecording.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace orv::vulkan::test {

using namespace orv::vulkan::detail;

RigBuffer::RigBuffer(VulkanContext& context, std::span<const uint8_t> bytes, uint64_t size)
    : context_(context), size_(size) {
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                     VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                     VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // Vulkan allows no buffer of zero bytes, so at least 4 are asked for, while size() still
    // reports the size that was given.
    EXPECT_TRUE(makeBuffer(context, std::max<uint64_t>(size, 4), usage, MemoryKind::Upload, allocation_,
                           "A pass test's buffer"));
    if (allocation_.block.mapped) {
        // Cleared first, so that bytes beyond the given ones read as zero: 4 bytes into a buffer
        // of 16 leave 12 zeros. Input longer than the buffer is cut off.
        std::memset(allocation_.block.mapped, 0, size);
        std::memcpy(allocation_.block.mapped, bytes.data(), std::min<size_t>(bytes.size(), size));
    }
}

RigBuffer::~RigBuffer() {
    destroyBuffer(context_, allocation_);
}

TrackedRigBuffer::TrackedRigBuffer(VulkanContext& context, uint64_t size) : context_(context), size_(size) {
    // Used as storage buffers are: by draws as indices and indirect arguments too.
    const VkBufferUsageFlags usage =
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    EXPECT_TRUE(makeBuffer(context, size, usage, MemoryKind::Upload, allocation_, "A pass test's written buffer"));
    if (allocation_.block.mapped)
        std::memset(allocation_.block.mapped, 0, size);
    name = "written by the test";
}

TrackedRigBuffer::~TrackedRigBuffer() {
    {
        // Taken off the tracked list, under its lock, before the memory goes, so that no frame can
        // find a pointer to a destroyed buffer there.
        std::lock_guard lock(context_.trackedBuffersMutex);
        context_.trackedBuffers.erase(this);
    }
    destroyBuffer(context_, allocation_);
}

// Packs uploads one after another into the last uniform block and takes a new block when one does
// not fit. Anything larger than a whole block is refused at the start, so a new block is sure to
// have room.
bool TestFrame::uploadBytes(const void* bytes, uint64_t size, VkBuffer& buffer, uint64_t& offset) {
    if (uploadsFail || size > UniformBlock::kBytes)
        return false;
    const uint64_t alignment =
        std::max<uint64_t>(16, context_.properties.limits.minStorageBufferOffsetAlignment);
    uint64_t at = 0;
    // Rounds up to the next multiple of the alignment: with 20 bytes used and an alignment of 16,
    // (20 + 15) / 16 * 16 gives 32.
    if (!blocks_.empty())
        at = (blocks_.back().used + alignment - 1) / alignment * alignment;
    if (blocks_.empty() || at + size > UniformBlock::kBytes) {
        UniformBlock block;
        // Nothing is added to the list on failure, so complete() gives back only blocks that were
        // really taken.
        if (!support_.takeUniformMemory(block))
            return false;
        blocks_.push_back(block);
        at = 0;
    }
    UniformBlock& block = blocks_.back();
    std::memcpy(static_cast<uint8_t*>(block.allocation.block.mapped) + at, bytes, size);
    block.used = at + size;
    buffer = block.allocation.buffer;
    offset = at;
    return true;
}

void TestFrame::declareUse(VkCommandBuffer commands, const std::vector<PictureUse>& pictures,
                           const std::vector<BufferUse>& buffers, const std::string& label) {
    const BarrierBatch batch = planBarriers(pictures, buffers, label);
    // The texts are gathered over the whole frame, so a test can read which barriers its pass
    // caused.
    barrierTexts.insert(barrierTexts.end(), batch.texts.begin(), batch.texts.end());
    recordBarriers(commands, batch);
}

void TestFrame::keepAlive(std::shared_ptr<void> object) {
    if (object)
        keptAlive.push_back(std::move(object));
}

void TestFrame::whenDone(std::function<void()> done) {
    if (done)
        doneCallbacks.push_back(std::move(done));
}

// The callbacks run first, while the pools, blocks and kept objects are still there for them. Each
// list is emptied once handled, so the second call, from the destructor after draw() has already
// completed the frame, does nothing.
void TestFrame::complete() {
    for (auto& done : doneCallbacks)
        done();
    doneCallbacks.clear();
    for (VkDescriptorPool pool : descriptorPools)
        support_.giveDescriptorPool(pool);
    descriptorPools.clear();
    for (UniformBlock& block : blocks_)
        support_.giveUniformMemory(block);
    blocks_.clear();
    keptAlive.clear();
}

PassRig::PassRig() {
    // Leaves the device null, which ok() reports; the other methods dereference it, so a test has
    // to ask first.
    if (!loadVulkanForTests())
        return;
    DeviceOptions options = lavapipeOptions(capture);
    options.shaderFolder = MOLLO_PASS_FIXTURES;
    std::string error;
    device = VulkanDevice::create(options, error);
    if (!device)
        ADD_FAILURE() << "no device: " << error;
}

PassRig::~PassRig() {
    // The frame gives its pools and blocks back to the device, so it must go while the device
    // lives, and before the count, so that errors this raises are included.
    frame.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

VulkanContext& PassRig::context() {
    return *coreOf(*device).context;
}

FrameSupport& PassRig::support() {
    return static_cast<VulkanDeviceImpl&>(*device);
}

std::shared_ptr<orv::RenderTarget> PassRig::target(uint32_t width, uint32_t height, orv::PixelFormat format,
                                                   bool read) {
    orv::TextureDescription desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.read = read;
    auto made = device->createRenderTarget(desc);
    EXPECT_TRUE(made) << "no target";
    return made;
}

std::shared_ptr<RigBuffer> PassRig::buffer(std::span<const uint8_t> bytes, uint64_t size) {
    return std::make_shared<RigBuffer>(context(), bytes, size);
}

PassDescription PassRig::passInto(orv::RenderTarget& target, const std::string& name, std::array<float, 4> clear) {
    PassDescription d;
    d.name = name;
    PassColorTarget colour;
    // Only the address is kept: the target must outlive the description.
    colour.target = &target;
    colour.load = orv::LoadAction::clear;
    colour.store = orv::StoreAction::store;
    colour.clearColor = clear;
    d.colorAttachments.push_back(colour);
    return d;
}

bool PassRig::draw(const PassDescription& description, const std::function<void(orv::EncodeScope&)>& encode) {
    // The old frame is dropped before the new one is built, so its blocks and pools are back with
    // the device by then. As the frame is new for each draw, `uploadsFail` has to be set from
    // within `encode` to affect this pass.
    frame.reset();
    frame = std::make_unique<TestFrame>(context(), support());
    const bool ran = submitOnce(
        context(), [&](VkCommandBuffer commands) { recordRenderPass(frame->passFrame, commands, description, encode); },
        "A pass test's commands");
    // Done even when the submission failed. Afterwards the barrier texts are still there to look
    // at, but the kept objects and callbacks are gone.
    frame->complete();
    return ran;
}

std::vector<uint8_t> PassRig::readBack(orv::RenderTarget& target) {
    // An unchecked cast: the target must be one that this back end made.
    Picture& picture = *static_cast<VulkanRenderTarget&>(target).picture;
    const FormatTraits traits = formatTraits(picture.description.format);
    // Counts one block a pixel, so it suits uncompressed formats: 64 by 64 pixels of RGBA16Float
    // at 8 bytes make 32768.
    const uint64_t bytes = uint64_t{picture.description.width} * picture.description.height * traits.bytesPerBlock;
    auto copy = buffer({}, bytes);
    const auto layout = VkImageLayout(picture.tracking.layout);
    const bool ran = submitOnce(
        context(),
        [&](VkCommandBuffer commands) {
            VkImageMemoryBarrier2 barrier = wholePictureBarrier(picture);
            // Waits for all earlier writes, whatever stage made them, since nothing here knows how
            // the target was last drawn.
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
            barrier.oldLayout = layout;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            recordBarrier(commands, barrier);
            // Row length and image height stay zero, which tells Vulkan that the rows are packed
            // without gaps; pixel16() counts on that.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {picture.description.width, picture.description.height, 1};
            vk.CmdCopyImageToBuffer(commands, picture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, copy->vkBuffer(),
                                    1, &region);
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
            // The copy only read the picture, so there are no writes to make available; the order
            // of stages and the change of layout are enough.
            barrier.srcAccessMask = 0;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            // The tracking was not touched, so the picture must end in the layout it still names,
            // or the next pass would start its barrier from a wrong one.
            barrier.newLayout = layout;
            recordBarrier(commands, barrier);
        },
        "A pass test's read-back");
    EXPECT_TRUE(ran);
    std::vector<uint8_t> out(bytes);
    // The buffer is mapped and coherent: the bytes are there once the submission has finished.
    std::memcpy(out.data(), copy->mapped(), bytes);
    return out;
}

std::array<float, 4> PassRig::pixel16(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t x, uint32_t y) {
    std::array<float, 4> out{};
    // Four halves make 8 bytes a pixel: at width 64, pixel (1, 2) starts at 8 * (2 * 64 + 1) =
    // 1032. A pixel past the end of the data gives -1 in all four channels.
    const size_t at = 8 * (size_t(y) * width + x);
    if (at + 8 > bytes.size())
        return {-1, -1, -1, -1};
    for (int c = 0; c < 4; ++c) {
        uint16_t half;
        std::memcpy(&half, bytes.data() + at + 2 * c, 2);
        out[c] = _cvtsh_ss(half);
    }
    return out;
}

std::vector<std::string> PassRig::takeRefusals() {
    std::vector<std::string> texts = capture.engineTexts(2);
    // Counted before the capture is cleared, since the destructor's own check sees only errors
    // that come after that.
    const size_t errors = capture.validationErrors();
    EXPECT_EQ(errors, 0u);
    capture.clear();
    return texts;
}

} // namespace orv::vulkan::test
