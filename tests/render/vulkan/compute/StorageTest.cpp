// Storage buffers and storage targets of the compute device on the software graphics: the size
// limit to the byte, first contents read back, the one counter in their names, the tracked set,
// and the targets' refusals and level counts.

#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/compute/VulkanStorageBuffer.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "tests/render/vulkan/device/DeviceFixture.h"

#include <numeric>

namespace {

using orv::vulkan::ComputeDevice;
using orv::vulkan::detail::TrackedBuffer;

// Google Test builds a new fixture object for each test, so each one has a compute device of its
// own. The tests lean on that when they compare the whole list of refusals and whole names with
// their numbers.
class Storage : public mollo::test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the code below could dereference a device that was never made.
        if (HasFatalFailure())
            return;
        std::string error;
        compute = orv::vulkan::makeComputeDevice(*device, MOLLO_KERNEL_FIXTURES, error);
        ASSERT_TRUE(compute) << error;
    }
    void TearDown() override {
        // The compute device was made from *device, so it goes before the base fixture tears down
        // its own state; left to the member's destructor it would outlive that step.
        compute.reset();
        DeviceFixture::TearDown();
    }

    // Copies a buffer's bytes out through a frame of its own. The bytes count only once the frame
    // is submitted and waited for, which ready confirms. The checks are EXPECTs because an ASSERT
    // cannot stand in a function that returns a value.
    std::vector<uint8_t> readBack(const orv::Buffer& buffer) {
        std::unique_ptr<orv::vulkan::Frame> frame = device->createFrame();
        std::shared_ptr<orv::vulkan::BufferReadBack> back = frame->readBack(buffer);
        EXPECT_TRUE(frame->submit());
        EXPECT_TRUE(frame->wait());
        EXPECT_TRUE(back->ready);
        return back->bytes;
    }

    static orv::TextureDescription square(uint32_t side, orv::PixelFormat format = orv::PixelFormat::RGBA16Float) {
        orv::TextureDescription desc;
        desc.width = desc.height = side;
        desc.format = format;
        desc.kernelWrites = true;
        return desc;
    }

    std::unique_ptr<ComputeDevice> compute;
};

TEST_F(Storage, BuffersUpToTheLargestRangeAreMadeAndOneByteMoreIsRefused) {
    // The refusal text below spells out 134217728 (2 to the 27th, 128 MiB) and one more, so the
    // test holds only where the limit is that number; the assert stops it otherwise.
    const uint64_t range = context->properties.limits.maxStorageBufferRange;
    ASSERT_EQ(range, 134'217'728u);
    std::shared_ptr<orv::Buffer> largest = compute->createStorageBuffer(nullptr, range);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->length(), range);
    largest.reset();
    EXPECT_FALSE(compute->createStorageBuffer(nullptr, range + 1));
    EXPECT_FALSE(compute->createStorageBuffer(nullptr, 0));
    // One message for two refusals: the request for range + 1 is reported, the one for 0 bytes is
    // refused without a word.
    const std::vector<std::string> expected = {
        "A storage buffer of 134217729 bytes was asked for, and these graphics read at most 134217728 bytes of one "
        "buffer, so it was refused.  This is a fault in the program: it must be split."};
    EXPECT_EQ(refusals(), expected);
}

TEST_F(Storage, BuffersStartWithZerosOrTheirContents) {
    std::vector<uint8_t> bytes(1000);
    // The values count up from 7 and wrap after 255, so index 248 holds 255 and index 249 holds 0.
    // A copy shifted by a few bytes would not compare equal.
    std::iota(bytes.begin(), bytes.end(), uint8_t(7));
    std::shared_ptr<orv::Buffer> filled = compute->createStorageBuffer(bytes.data(), bytes.size());
    std::shared_ptr<orv::Buffer> zeroed = compute->createStorageBuffer(nullptr, 4096);
    ASSERT_TRUE(filled);
    ASSERT_TRUE(zeroed);
    EXPECT_EQ(readBack(*filled), bytes);
    EXPECT_EQ(readBack(*zeroed), std::vector<uint8_t>(4096, 0));

    auto* tracked = dynamic_cast<TrackedBuffer*>(filled.get());
    ASSERT_NE(tracked, nullptr);
    // Checked after the read-backs above: neither the first fill nor a frame's copy out of the
    // buffer may leave stages in its tracking.
    EXPECT_EQ(tracked->tracking.writeStages, 0u);
    EXPECT_EQ(tracked->tracking.readStages, 0u);
    // Read by every stage of a draw that can read a kernel's output, the tessellation stages with
    // them on a card that tessellates.
    uint64_t stages = VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT | VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT |
                      VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    if (context->capabilities.tessellation)
        stages |= VK_PIPELINE_STAGE_2_TESSELLATION_CONTROL_SHADER_BIT |
                  VK_PIPELINE_STAGE_2_TESSELLATION_EVALUATION_SHADER_BIT;
    EXPECT_EQ(tracked->drawReads.stages, stages);
    EXPECT_EQ(tracked->drawReads.access, 0x200000003u);
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Storage, BuffersAndTargetsShareOneCountInTheirNamesAndBuffersLeaveTheTrackedSet) {
    // The order of the three calls fixes the numbers: the targets take 1 and 2, and the buffer
    // goes on with 3 instead of starting a count of its own.
    std::shared_ptr<orv::RenderTarget> one = compute->createStorageTarget(square(16));
    std::shared_ptr<orv::RenderTarget> two = compute->createStorageTarget(square(8, orv::PixelFormat::R32Float));
    std::shared_ptr<orv::Buffer> three = compute->createStorageBuffer(nullptr, 64);
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(orv::vulkan::detail::pictureOf(*one)->name, "storage target 1, 16 by 16 RGBA16Float");
    EXPECT_EQ(orv::vulkan::detail::pictureOf(*two)->name, "storage target 2, 8 by 8 R32Float");
    auto* tracked = dynamic_cast<TrackedBuffer*>(three.get());
    ASSERT_NE(tracked, nullptr);
    EXPECT_EQ(tracked->name, "storage buffer 3, 64 bytes");

    // Once kernels wrote it, it is in the device's set until it goes.
    {
        // The inner scope gives the mutex back before the buffer is dropped, so its removal from
        // the set is free to take the same lock.
        std::lock_guard lock(context->trackedBuffersMutex);
        context->trackedBuffers.insert(tracked);
    }
    // The test holds no other reference, so the buffer goes here and tracked dangles from now on.
    // That is why the set is asked whether it is empty, not whether it holds that pointer.
    three.reset();
    std::lock_guard lock(context->trackedBuffersMutex);
    EXPECT_TRUE(context->trackedBuffers.empty());
}

TEST_F(Storage, TargetsKernelsCannotWriteAreRefused) {
    const std::string name = context->capabilities.name;
    orv::TextureDescription tiles = square(64);
    tiles.tileOnly = true;
    orv::TextureDescription flat = square(64);
    flat.width = 0;
    flat.height = 100;
    const auto format = [](const char* f) {
        return std::string("A target kernels write was asked for in ") + f +
               ", which no kernel writes (a compressed, depth or stencil format).  This is a fault in the program.";
    };
    struct Case {
        const char* what;
        orv::TextureDescription desc;
        std::string report; // empty: refused silently
    } cases[] = {
        {"0 by 100", flat, ""},
        {"tile-only", tiles,
         "A target kernels write was asked to live only in the tiles; a kernel reads and writes its target in place, "
         "so it must be stored.  This is a fault in the program."},
        {"ASTC HDR", square(64, orv::PixelFormat::ASTC4x4HDR), format("ASTC4x4HDR")},
        {"ASTC sRGB", square(64, orv::PixelFormat::ASTC4x4sRGB), format("ASTC4x4sRGB")},
        {"depth", square(64, orv::PixelFormat::Depth32Float), format("Depth32Float")},
        {"stencil", square(64, orv::PixelFormat::Stencil8), format("Stencil8")},
        {"RGBA8 sRGB", square(64, orv::PixelFormat::RGBA8sRGB),
         name + " cannot write a picture in RGBA8sRGB from a kernel (its format's storage features), so the target "
                "was refused.  The effect that needed it cannot run its kernels on these graphics as written: a "
                "format these graphics write (RGBA16Float, RGBA32Float, R32Float are written by every one we test) "
                "is the remedy."},
    };
    for (const Case& c : cases) {
        // Messages of the case before are dropped, since the whole list is compared: one report,
        // or none for 0 by 100.
        clearMessages();
        EXPECT_FALSE(compute->createStorageTarget(c.desc)) << c.what;
        const std::vector<std::string> expected =
            c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report};
        EXPECT_EQ(refusals(), expected) << c.what;
    }
}

TEST_F(Storage, TargetsWithLevelsTakeTheWholeChainOrNoMoreThanIt) {
    // Halving 256 down to 1 gives 256, 128, 64, 32, 16, 8, 4, 2, 1, which is 9 levels; 20 is
    // refused rather than cut down to 9.
    EXPECT_FALSE(compute->createMippedStorageTarget(square(256), 20));
    const std::vector<std::string> expected = {
        "A target kernels write, with mip levels, was refused: a picture of 256 by 256 has 9 levels down to 1 by 1, "
        "and 20 were asked for; ask for kWholeChain, or 9 or fewer.  This is a fault in the program."};
    EXPECT_EQ(refusals(), expected);

    std::shared_ptr<orv::RenderTarget> chain = compute->createMippedStorageTarget(square(256), orv::kWholeChain);
    ASSERT_TRUE(chain);
    orv::vulkan::detail::Picture* picture = orv::vulkan::detail::pictureOf(*chain);
    EXPECT_EQ(picture->levels, 9u);
    EXPECT_TRUE(picture->levelsMade);
    EXPECT_TRUE(picture->target);
    EXPECT_TRUE(picture->sampled);
    EXPECT_NE(picture->levelsView, VK_NULL_HANDLE);
    // Still number 1: the refused request above used up no number of the count.
    EXPECT_EQ(picture->name, "storage target 1, 256 by 256 RGBA16Float, 9 levels");

    std::shared_ptr<orv::RenderTarget> three = compute->createMippedStorageTarget(square(256), 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(orv::vulkan::detail::pictureOf(*three)->levels, 3u);
    // The one refusal is the request for 20 levels; neither target made since has added a message.
    EXPECT_EQ(refusals().size(), 1u);
}

} // namespace
