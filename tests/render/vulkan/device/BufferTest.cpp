/*
 * Makes static and per-frame buffers through the fixture's device and checks their bytes, their
 * refusals and the words reported. Contents are judged by copying them on the graphics into a
 * mapped buffer, so an upload is tested from end to end. Per-frame buffers are opened up as
 * VulkanDynamicBuffer to see their three slots: an update takes a free slot and makes it current,
 * and releaseSlot gives one back, so updates without releases run out after three. Tests that set
 * the lost flag or take slots directly put them back before they end.
 */
#include "tests/render/vulkan/device/DeviceFixture.h"

#include "render/Buffer.h"
#include "render/DynamicBuffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/memory/VulkanBuffer.h"
#include "render/vulkan/memory/VulkanDynamicBuffer.h"

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

using namespace orv::vulkan::detail;

namespace {

class Buffers : public mollo::test::DeviceFixture {
protected:
    // The buffer's bytes, copied back through a read-back buffer.
    std::vector<uint8_t> readBack(orv::Buffer& buffer) {
        BufferAccess* access = bufferAccessOf(&buffer);
        EXPECT_NE(access, nullptr);
        BufferAllocation back;
        EXPECT_TRUE(makeBuffer(*context, access->size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryKind::Readback, back,
                               "Reading a buffer back"));
        EXPECT_TRUE(submitOnce(
            *context,
            [&](VkCommandBuffer commands) {
                // The source offset comes from the buffer itself and the target offset is 0, so
                // the copy holds just this buffer's bytes. For a per-frame buffer vkBuffer() is
                // the current slot, so that is the one read.
                VkBufferCopy region{access->offset(), 0, access->size()};
                vk.CmdCopyBuffer(commands, access->vkBuffer(), back.buffer, 1, &region);
            },
            "Reading a buffer back"));
        // submitOnce has waited for its fence by now, so the copy is finished. The bytes are taken
        // out before destroyBuffer, which frees the memory behind the mapping.
        const auto* bytes = static_cast<const uint8_t*>(back.block.mapped);
        std::vector<uint8_t> out(bytes, bytes + access->size());
        destroyBuffer(*context, back);
        return out;
    }
};

TEST_F(Buffers, ContentsWrittenAtMakingReadBackEqual) {
    std::vector<uint8_t> bytes(1000);
    // The bytes run from 7 up to 255 and wrap to 0 at index 249, so a shifted or shortened upload
    // does not compare equal.
    std::iota(bytes.begin(), bytes.end(), uint8_t{7});
    std::shared_ptr<orv::Buffer> buffer = device->createBuffer(bytes.data(), bytes.size());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->length(), 1000u);
    EXPECT_EQ(readBack(*buffer), bytes);
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Buffers, NothingIsMadeOfNothing) {
    const uint8_t byte = 1;
    EXPECT_FALSE(device->createBuffer(nullptr, 16));
    EXPECT_FALSE(device->createBuffer(&byte, 0));
    EXPECT_FALSE(device->createDynamicBuffer(0));
    // The arguments below are good ones, so only the lost flag can be the reason for these two
    // refusals.
    context->lost = true;
    EXPECT_FALSE(device->createBuffer(&byte, 1));
    EXPECT_FALSE(device->createDynamicBuffer(16));
    context->lost = false;
    // All five refusals are silent, unlike the one for a buffer over the limit.
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Buffers, TheLargestStorageRangeIsTheLimit) {
    const uint64_t range = context->properties.limits.maxStorageBufferRange;
    // 256u << 20 is 268435456 bytes. A larger limit ends the test here, before that much is
    // allocated.
    ASSERT_LE(range, 256u << 20) << "a buffer this large is too much for a test";
    std::vector<uint8_t> bytes(range + 1, 0x5a);
    EXPECT_TRUE(device->createBuffer(bytes.data(), range));
    EXPECT_TRUE(refusals().empty());
    // The vector is one byte longer than the limit, so the pointer is good for the whole length
    // offered and only the length can be refused.
    EXPECT_FALSE(device->createBuffer(bytes.data(), range + 1));
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0], "A buffer of " + std::to_string(range + 1) +
                                 " bytes was asked for, and these graphics read at most " + std::to_string(range) +
                                 " bytes of one buffer, so it was refused.  This is a fault in the program: the "
                                 "geometry must be split.");
}

TEST_F(Buffers, AFailedUploadGivesNothingAndKeepsNothing) {
    // By the time submission fails, the buffer and its memory have been made, so they have to be
    // released on the way out.
    vk.QueueSubmit2 = [](VkQueue, uint32_t, const VkSubmitInfo2*, VkFence) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
    const uint8_t bytes[8] = {};
    EXPECT_FALSE(device->createBuffer(bytes, sizeof bytes));
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0].rfind("Uploading a buffer: handing it to the graphics failed", 0), 0u);
    // The validation layer reports any buffer or memory left behind when the device goes.
}

TEST_F(Buffers, PerFrameSlotsRotateAndStartZeroed) {
    std::shared_ptr<orv::DynamicBuffer> buffer = device->createDynamicBuffer(16);
    ASSERT_TRUE(buffer);
    auto* dynamic = dynamic_cast<VulkanDynamicBuffer*>(buffer.get());
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(buffer->capacity(), 16u);
    EXPECT_EQ(buffer->length(), 16u);

    // Before any update the pass binds slot 0, which holds zero bytes, as do the others.
    EXPECT_EQ(dynamic->vkBuffer(), dynamic->slots[0].buffer);
    for (const BufferAllocation& slot : dynamic->slots) {
        const auto* bytes = static_cast<const uint8_t*>(slot.block.mapped);
        EXPECT_TRUE(std::all_of(bytes, bytes + 16, [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(readBack(*buffer), std::vector<uint8_t>(16, 0));

    std::vector<uint64_t> written;
    for (uint8_t update = 1; update <= 4; ++update) {
        const uint8_t bytes[16] = {update, update, update, update, update, update, update, update,
                                   update, update, update, update, update, update, update, update};
        // Updates 1 to 3 write 4 bytes into slots 1, 2 and 0, and update 4 fills all 16 bytes of
        // slot 1, which replaces what update 1 left there.
        ASSERT_TRUE(buffer->update(bytes, update == 4 ? 16 : 4));
        written.push_back(dynamic->current);
        EXPECT_EQ(dynamic->vkBuffer(), dynamic->slots[dynamic->current].buffer);
        // The slot is given back at once; without this the fourth update would find none free and
        // wait for ever.
        buffer->releaseSlot();
    }
    EXPECT_EQ(written, (std::vector<uint64_t>{1, 2, 0, 1}));
    // The bound slot reads what the last update wrote.
    EXPECT_EQ(readBack(*buffer), std::vector<uint8_t>(16, 4));
    // A short update leaves the rest of its slot as it was.
    const auto* slot2 = static_cast<const uint8_t*>(dynamic->slots[2].block.mapped);
    EXPECT_EQ(slot2[0], 2);
    EXPECT_EQ(slot2[4], 0);
}

TEST_F(Buffers, AFourthUpdateWaitsForARelease) {
    std::shared_ptr<orv::DynamicBuffer> buffer = device->createDynamicBuffer(8);
    ASSERT_TRUE(buffer);
    const uint64_t word = 42;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(buffer->update(&word, 8));

    std::atomic<bool> fourthDone{false};
    std::thread fourth([&] {
        EXPECT_TRUE(buffer->update(&word, 8));
        fourthDone = true;
    });
    // The fourth update must still be waiting: its slot comes only from a release.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fourthDone.load());
    // The release comes from a third thread: a slot may be given back by a thread that did not
    // take it.
    std::thread releaser([&] { buffer->releaseSlot(); });
    releaser.join();
    fourth.join();
    EXPECT_TRUE(fourthDone.load());
}

TEST_F(Buffers, RefusedUpdatesTakeNoSlot) {
    std::shared_ptr<orv::DynamicBuffer> buffer = device->createDynamicBuffer(16);
    ASSERT_TRUE(buffer);
    auto* dynamic = static_cast<VulkanDynamicBuffer*>(buffer.get());
    const VkBuffer bound = dynamic->vkBuffer();
    // 17 real bytes, so the oversized call is refused for its length alone.
    std::vector<uint8_t> bytes(17, 9);

    EXPECT_FALSE(buffer->update(bytes.data(), 17));
    EXPECT_FALSE(buffer->update(nullptr, 4));
    EXPECT_FALSE(buffer->update(bytes.data(), 0));
    EXPECT_EQ(dynamic->vkBuffer(), bound);
    EXPECT_EQ(dynamic->current, 0u);
    // Three refusals leave one message: too many bytes is reported, while null data and zero
    // length are refused silently.
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0], "17 bytes were offered to a per-frame buffer that holds 16, so the update was refused and "
                             "whatever it feeds keeps its previous contents this frame.  This is a fault in the "
                             "program: the buffer was made too small for what the effect grew to need.");

    // All three slots are still free, and no more than three.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dynamic->freeSlots.try_acquire());
    // A fourth success would mean that a refused update had given back a slot it never took.
    EXPECT_FALSE(dynamic->freeSlots.try_acquire());
    for (int i = 0; i < 3; ++i)
        dynamic->freeSlots.release();
}

TEST_F(Buffers, AStrayReleaseIsIgnored) {
    std::shared_ptr<orv::DynamicBuffer> buffer = device->createDynamicBuffer(4);
    ASSERT_TRUE(buffer);
    auto* dynamic = static_cast<VulkanDynamicBuffer*>(buffer.get());
    // No slot is out yet. Were strays counted, the free slots would go 3, 4, 3, 4, 5 through these
    // calls; ignored, they go 3, 3, 2, 3, 3.
    buffer->releaseSlot();
    const uint32_t word = 1;
    ASSERT_TRUE(buffer->update(&word, 4));
    buffer->releaseSlot();
    buffer->releaseSlot(); // one more than was taken
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dynamic->freeSlots.try_acquire());
    EXPECT_FALSE(dynamic->freeSlots.try_acquire());
    for (int i = 0; i < 3; ++i)
        dynamic->freeSlots.release();
}

// A buffer from outside this back end, with a length but no Vulkan buffer behind it.
class ForeignBuffer : public orv::Buffer {
public:
    uint64_t length() const override { return 4; }
};

TEST_F(Buffers, OnlyThisBackEndsBuffersCanBeBound) {
    const uint32_t word = 3;
    std::shared_ptr<orv::Buffer> made = device->createBuffer(&word, 4);
    std::shared_ptr<orv::DynamicBuffer> dynamic = device->createDynamicBuffer(4);
    ForeignBuffer foreign;
    EXPECT_EQ(bufferAccessOf(nullptr), nullptr);
    EXPECT_EQ(bufferAccessOf(&foreign), nullptr);
    ASSERT_NE(bufferAccessOf(made.get()), nullptr);
    ASSERT_NE(bufferAccessOf(dynamic.get()), nullptr);
    EXPECT_EQ(bufferAccessOf(made.get())->offset(), 0u);
    EXPECT_EQ(bufferAccessOf(made.get())->size(), 4u);
    EXPECT_EQ(bufferAccessOf(made.get())->builtTopLevel(), VK_NULL_HANDLE);
    EXPECT_EQ(bufferAccessOf(dynamic.get())->topLevel(), nullptr);
}

} // namespace
