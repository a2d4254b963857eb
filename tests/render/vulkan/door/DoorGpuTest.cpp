// The door on lavapipe with validation on, through the device's one-off pass runner: a scene's
// recorded pass draws with the bytes and objects it let go of, an empty pass clears, uploads whole
// and in part, fills and buffer uploads, read-backs of buffers and rectangles, level making, and the
// refusals of each with their sentences.

#include "render/Buffer.h"
#include "render/FramePasses.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/memory/MemoryKind.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

// A buffer the graphics write, as the compute device makes them: mapped, so the test can look in.
class StorageBuffer final : public orv::Buffer, public detail::TrackedBuffer, public detail::BufferAccess {
public:
    StorageBuffer(detail::VulkanContext& context, uint64_t size) : context_(context), size_(size) {
        // Transfer destination is needed for fills and uploads, transfer source for read-backs;
        // without either flag validation would object to the copy.
        const VkBufferUsageFlags usage =
            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        EXPECT_TRUE(detail::makeBuffer(context, size, usage, detail::MemoryKind::Upload, allocation_, "A door test's buffer"));
        // New Vulkan memory holds undefined bytes, so it is zeroed here to give bytes() a known
        // start.
        std::memset(allocation_.block.mapped, 0, size);
        name = "door test buffer";
    }
    // Takes the buffer out of the context's tracked set first, so that no pointer to a dead
    // tracker stays behind, and destroys the Vulkan buffer afterwards.
    ~StorageBuffer() override {
        {
            // The inner braces release the lock before destroyBuffer runs, so the mutex is held
            // for the erase alone.
            std::lock_guard lock(context_.trackedBuffersMutex);
            context_.trackedBuffers.erase(this);
        }
        detail::destroyBuffer(context_, allocation_);
    }
    uint64_t length() const override { return size_; }
    VkBuffer vkBuffer() const override { return allocation_.buffer; }
    // The buffer has a VkBuffer to itself, so its bytes start at zero.
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return size_; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    detail::TrackedBuffer* topLevel() const override { return nullptr; }
    // Copies straight from the mapped memory, without a transfer. Call it after run() has
    // returned, when the frame's writes are done.
    std::vector<uint8_t> bytes() const {
        const auto* mapped = static_cast<const uint8_t*>(allocation_.block.mapped);
        return {mapped, mapped + size_};
    }

private:
    // The context must outlive the buffer. In the tests the buffers are locals of the test body,
    // which go before the fixture's device does.
    detail::VulkanContext& context_;
    detail::BufferAllocation allocation_;
    uint64_t size_;
};

class DoorOnLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        if (!loadVulkanForTests())
            return;
        DeviceOptions options = lavapipeOptions(capture);
        options.shaderFolder = MOLLO_PASS_FIXTURES;
        std::string error;
        device = VulkanDevice::create(options, error);
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use
        // `device` without checking it.
        ASSERT_TRUE(device) << error;
    }
    // Runs after the test body's locals are destroyed and before the device is, so errors from
    // releasing those objects count too.
    void TearDown() override { EXPECT_EQ(capture.validationErrors(), 0u); }

    detail::VulkanContext& context() { return *detail::coreOf(*device).context; }

    std::shared_ptr<orv::RenderTarget> target(uint32_t width, uint32_t height, orv::PixelFormat format,
                                              uint32_t levels = 1) {
        orv::TextureDescription d;
        d.width = width;
        d.height = height;
        d.format = format;
        // A target with levels is marked for reading, and one with a single level is not; a test
        // that samples a target with one level fills in its own description.
        d.read = levels != 1;
        d.mipLevels = levels;
        auto made = device->createRenderTarget(d);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        // On failure the caller receives null.
        EXPECT_TRUE(made);
        return made;
    }

    // Runs the work through a door on a frame of its own and waits for it.
    void run(const std::function<void(orv::FramePasses&)>& work) { ASSERT_TRUE(device->runPassesNow(work)); }

    // The engine's refusals since the last call.
    std::vector<std::string> refusals() {
        auto texts = capture.engineTexts(2);
        capture.clear();
        return texts;
    }

    // Declared before the device so that it is destroyed after it, and is still there for messages
    // that arrive while the device is taken down.
    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
};

// Half floats with an exponent bias of 15: 0x3C00 has exponent 15, giving 1, 0x3800 has 14, giving
// 0.5, and 0x3400 has 13, giving 0.25. Powers of two are exact, so the tests can compare bits
// without a tolerance.
constexpr std::array<uint16_t, 4> kHalfPaint{0x3C00, 0x3800, 0x3400, 0x3C00}; // 1, 0.5, 0.25, 1

// Takes a byte offset, not a pixel index, and needs eight bytes from there on. memcpy avoids
// reading the byte vector through a pointer of another type.
std::array<uint16_t, 4> halves(const std::vector<uint8_t>& pixels, uint64_t at) {
    std::array<uint16_t, 4> out{};
    std::memcpy(out.data(), pixels.data() + at, sizeof out);
    return out;
}

TEST_F(DoorOnLavapipe, ARecordedPassDrawsWithWhatTheSceneLetGoOf) {
    auto drawn = target(16, 16, orv::PixelFormat::RGBA16Float);
    auto cleared = target(4, 4, orv::PixelFormat::RGBA16Float);
    std::shared_ptr<orv::PixelsBack> picture, clearedBack;
    std::weak_ptr<orv::Pipeline> pipelineSeen;
    run([&](orv::FramePasses& door) {
        orv::RenderPassDescription d;
        d.name = "scene";
        d.colorAttachments.push_back({drawn.get(), orv::LoadAction::clear});
        auto scope = door.beginRenderPass(d);
        // A fatal failure in here leaves the lambda only; `picture` then stays null and the check
        // after run() ends the test.
        ASSERT_TRUE(scope);
        {
            auto pipeline = device->createPipeline("ps_full", "ps_paint", orv::PixelFormat::RGBA16Float, false, false,
                                                   false, false, 1);
            ASSERT_TRUE(pipeline);
            pipelineSeen = pipeline;
            // On the heap, so that the bytes are really freed at the end of the block, before the
            // frame runs.
            auto paint = std::make_unique<float[]>(4);
            const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
            std::memcpy(paint.get(), colour, sizeof colour);
            scope->setPipeline(pipeline);
            // The scope has to take a copy here. Had it kept the pointer, the zeros written on the
            // next line would reach the shader and the pixels would not match kHalfPaint.
            scope->setUniforms(paint.get(), sizeof colour);
            std::memset(paint.get(), 0, sizeof colour); // the scene's bytes change and go
            scope->drawFullscreenTriangle();
        } // the scene's pipeline pointer is gone too
        // Letting the scope go closes the pass, so the read-back that follows comes after the draw
        // in the frame.
        scope.reset();
        // An empty rectangle means the whole target, as the row length checked below shows.
        picture = door.readBack(*drawn, {});

        // A pass with no calls still clears its target.
        orv::RenderPassDescription e;
        e.name = "empty";
        e.colorAttachments.push_back({cleared.get(), orv::LoadAction::clear});
        // The same colour as the painted one, so both pictures are checked against kHalfPaint.
        e.colorAttachments.back().clearColor = {1.0, 0.5, 0.25, 1.0};
        door.beginRenderPass(e).reset();
        // A rectangle two by two from (1, 1), which proves that a part of a cleared target can be
        // read too.
        clearedBack = door.readBack(*cleared, {1, 1, 2, 2});
    });
    ASSERT_TRUE(picture && picture->ready);
    // Sixteen pixels of four half floats, eight bytes each: 128 bytes a row.
    EXPECT_EQ(picture->rowBytes, 16u * 8);
    EXPECT_EQ(picture->format, orv::PixelFormat::RGBA16Float);
    // The first pixel, the one at column 8 of row 7, and the last: offsets 0, 960 and 2040 in 2048
    // bytes. Together they show that the triangle covered the target from corner to corner.
    for (uint64_t at : {uint64_t(0), uint64_t(7 * 128 + 8 * 8), uint64_t(15 * 128 + 15 * 8)})
        EXPECT_EQ(halves(picture->pixels, at), kHalfPaint) << at;
    ASSERT_TRUE(clearedBack && clearedBack->ready);
    EXPECT_EQ(clearedBack->pixels.size(), 2u * 2 * 8);
    // The last of the four pixels, at byte 24 of 32.
    EXPECT_EQ(halves(clearedBack->pixels, 3 * 8), kHalfPaint);
    EXPECT_EQ(refusals(), std::vector<std::string>{});
}

TEST_F(DoorOnLavapipe, APictureTheSceneDropsAfterBindingItIsStillSampled) {
    orv::TextureDescription d;
    d.width = 2;
    d.height = 2;
    d.format = orv::PixelFormat::RGBA16Float;
    // Set by hand because the target() helper leaves `read` off for a target with one level.
    d.read = true;
    auto picture = device->createRenderTarget(d);
    auto drawn = target(4, 4, orv::PixelFormat::RGBA16Float);
    auto pipeline = device->createPipeline("ps_full", "ps_sample", orv::PixelFormat::RGBA16Float, false, false, false,
                                           false, 1);
    ASSERT_TRUE(picture && pipeline);
    std::vector<uint16_t> halfPixels;
    // Four pixels of four halves make 32 bytes, two rows of 16, which is the row length given to
    // the upload.
    for (int i = 0; i < 4; ++i)
        halfPixels.insert(halfPixels.end(), kHalfPaint.begin(), kHalfPaint.end());
    // Watches the picture without keeping it alive, so the test can tell when the last owner has
    // let go.
    std::weak_ptr<orv::RenderTarget> pictureSeen = picture;
    std::shared_ptr<orv::PixelsBack> back;
    run([&](orv::FramePasses& door) {
        EXPECT_TRUE(door.upload(*picture, halfPixels.data(), 16, {}));
        orv::RenderPassDescription pass;
        pass.name = "sampling";
        pass.colorAttachments.push_back({drawn.get(), orv::LoadAction::clear});
        pass.reads = {picture.get()};
        auto scope = door.beginRenderPass(pass);
        scope->setPipeline(pipeline);
        scope->setTexture(picture->readView(), 0);
        // From here on, what the door has kept is the only thing holding the picture, and neither
        // the draw below nor the frame has run yet.
        picture.reset(); // the scene's last pointer
        scope->drawFullscreenTriangle();
        scope.reset();
        back = door.readBack(*drawn, {});
    });
    EXPECT_TRUE(pictureSeen.expired()); // let go once the frame was done with it
    ASSERT_TRUE(back && back->ready);
    EXPECT_EQ(halves(back->pixels, 0), kHalfPaint);
    // The last pixel of the 4 by 4 target: three rows of 32 bytes and three pixels of 8 make
    // offset 120.
    EXPECT_EQ(halves(back->pixels, 3 * 32 + 3 * 8), kHalfPaint);
    EXPECT_EQ(refusals(), std::vector<std::string>{});
}

TEST_F(DoorOnLavapipe, UploadsWholeAndInPartReadBackAsWritten) {
    auto t = target(4, 3, orv::PixelFormat::RGBA8Unorm);
    // Forty-eight bytes, each holding its own index, so a byte that lands in the wrong place shows
    // up.
    std::vector<uint8_t> whole(4 * 3 * 4);
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = uint8_t(i);
    // A 3 by 2 rectangle at (1, 1), its rows 16 bytes apart with 4 bytes of padding.
    std::vector<uint8_t> part(16 * 2, 0xEE);
    // Row 0 holds 200 to 211 and row 1 holds 212 to 223. Neither range meets the padding, 238, or
    // the 0 to 47 of the first upload, so copied padding would be seen.
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t b = 0; b < 12; ++b)
            part[row * 16 + b] = uint8_t(200 + row * 12 + b);
    std::shared_ptr<orv::PixelsBack> afterWhole, afterPart, corner;
    run([&](orv::FramePasses& door) {
        EXPECT_TRUE(door.upload(*t, whole.data(), 16, {0, 0, 0, 0}));
        // Recorded between the uploads and compared with `whole` at the end: it must hold the
        // picture as it stood at this point in the frame, not as later uploads left it.
        afterWhole = door.readBack(*t, {});
        // Three pixels of four bytes need rows of 12. This is the one refusal that the test
        // expects to find reported.
        EXPECT_FALSE(door.upload(*t, part.data(), 11, {1, 1, 3, 2})); // one byte short
        EXPECT_TRUE(door.upload(*t, part.data(), 12, {1, 1, 3, 1}));  // exactly enough
        // Writes the rectangle's first row again with the same bytes and adds the second, skipping
        // 4 bytes of padding between them.
        EXPECT_TRUE(door.upload(*t, part.data(), 16, {1, 1, 3, 2}));
        afterPart = door.readBack(*t, {});
        corner = door.readBack(*t, {2, 1, 2, 2});
    });
    ASSERT_TRUE(afterWhole && afterWhole->ready && afterPart && afterPart->ready && corner && corner->ready);
    EXPECT_EQ(afterWhole->pixels, whole);
    std::vector<uint8_t> expected = whole;
    // The target's rows are 16 bytes, and column 1 starts 4 bytes in, so the two rows land at
    // offsets 20 and 36.
    for (uint32_t row = 0; row < 2; ++row)
        std::memcpy(expected.data() + (row + 1) * 16 + 4, part.data() + row * 16, 12);
    EXPECT_EQ(afterPart->pixels, expected);
    EXPECT_EQ(corner->rowBytes, 8u);
    std::vector<uint8_t> cornerBytes(16);
    // The corner starts at column 2 of row 1: 16 + 8 = 24, and one row further on is 40. The
    // read-back packs its rows tightly, 8 bytes each.
    std::memcpy(cornerBytes.data(), expected.data() + 24, 8);
    std::memcpy(cornerBytes.data() + 8, expected.data() + 40, 8);
    EXPECT_EQ(corner->pixels, cornerBytes);
    const auto texts = refusals();
    ASSERT_EQ(texts.size(), 1u);
    // The sentence is checked in two pieces, which leaves the target's name between the quotes
    // open.
    EXPECT_NE(texts[0].find("The portable door: an upload into '"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("' was refused: a colour target of this device, not only in the tiles and not a volume, a "
                            "rectangle inside it, and rows of at least its width's bytes.  This is a fault in the "
                            "program."),
              std::string::npos)
        << texts[0];
}

TEST_F(DoorOnLavapipe, AnUploadIntoATargetOfAnotherDeviceIsRefused) {
    // A capture of its own keeps the second device's messages out of the fixture's, which must
    // hold the refusal and nothing else. It is declared before the device that reports to it.
    MessageCapture otherCapture;
    std::string error;
    std::unique_ptr<VulkanDevice> other = VulkanDevice::create(lavapipeOptions(otherCapture), error);
    ASSERT_TRUE(other) << error;
    orv::TextureDescription d;
    d.width = 4;
    d.height = 4;
    d.format = orv::PixelFormat::RGBA8Unorm;
    std::shared_ptr<orv::RenderTarget> theirs = other->createRenderTarget(d);
    ASSERT_TRUE(theirs);
    // Size, rows and rectangle would all be accepted for a target of this device, so its owner is
    // the one reason left for the refusal.
    const std::vector<uint8_t> bytes(4 * 4 * 4, 0x7F);
    run([&](orv::FramePasses& door) { EXPECT_FALSE(door.upload(*theirs, bytes.data(), 16, {})); });
    // The whole sentence can be compared here, because a fixed phrase appears where the target's
    // name would be.
    EXPECT_EQ(refusals(), std::vector<std::string>{
                              "The portable door: an upload into 'a target of another device' was refused: a colour "
                              "target of this device, not only in the tiles and not a volume, a rectangle inside it, "
                              "and rows of at least its width's bytes.  This is a fault in the program."});
    // The target goes before the device that made it, and the errors are counted after both are
    // gone, so those from taking the device down are included.
    theirs.reset();
    other.reset();
    EXPECT_EQ(otherCapture.validationErrors(), 0u);
}

// A staging buffer that cannot be made: the door had already said yes, and the picture and the
// buffer keep what they held.
TEST_F(DoorOnLavapipe, AcceptedTransfersWhoseStagingFailsCopyNothing) {
    auto t = target(2, 2, orv::PixelFormat::RGBA8Unorm);
    auto buffer = std::make_shared<StorageBuffer>(context(), 16);
    // Both the 2 by 2 picture and the buffer hold 16 bytes, so `first` serves as source and as
    // expected result for each.
    const std::vector<uint8_t> first(16, 9), second(16, 200);
    run([&](orv::FramePasses& door) {
        EXPECT_TRUE(door.upload(*t, first.data(), 8, {}));
        EXPECT_TRUE(door.uploadBuffer(buffer, 0, first.data(), 16));
    });
    {
        // The braces limit how long buffer creation fails, so the read-back frame below runs with
        // the real command again.
        ScopedCommand<PFN_vkCreateBuffer> failing(
            detail::vk.CreateBuffer, [](VkDevice, const VkBufferCreateInfo*, const VkAllocationCallbacks*, VkBuffer*) {
                return VK_ERROR_OUT_OF_DEVICE_MEMORY;
            });
        // Of other sizes than the first frame's, whose staging buffers are kept for reuse.
        run([&](orv::FramePasses& door) {
            // The left column of the picture, and below it the first half of the buffer. Had
            // either copy gone through, a 200 would stand among the nines.
            EXPECT_TRUE(door.upload(*t, second.data(), 8, {0, 0, 1, 2}));
            EXPECT_TRUE(door.uploadBuffer(buffer, 0, second.data(), 8));
        });
    }
    EXPECT_FALSE(refusals().empty()); // the failed makings were reported
    std::shared_ptr<orv::PixelsBack> picture;
    std::shared_ptr<orv::BytesBack> bytes;
    run([&](orv::FramePasses& door) {
        picture = door.readBack(*t, {});
        bytes = door.readBack(std::shared_ptr<orv::Buffer>(buffer));
    });
    ASSERT_TRUE(picture && picture->ready && bytes && bytes->ready);
    EXPECT_EQ(picture->pixels, first);
    EXPECT_EQ(bytes->bytes, first);
}

// A film uploads a picture of one size every frame: once a frame is done its staging buffer
// serves the next upload of that size, and each frame's bytes arrive, never an earlier frame's.
TEST_F(DoorOnLavapipe, UploadsOfOneSizeReuseTheirStagingOnceTheFrameIsDone) {
    auto t = target(8, 4, orv::PixelFormat::RGBA8Unorm);
    // Static because the replacement is a plain function pointer, and a lambda that captures
    // cannot become one. The count is set back to zero by hand, since statics survive when the
    // test is run again in one process.
    static int stagingMade;
    stagingMade = 0;
    static PFN_vkCreateBuffer realCreate;
    // Taken before the replacement goes in; read later, it would give the counting lambda, which
    // would then call itself.
    realCreate = detail::vk.CreateBuffer;
    ScopedCommand<PFN_vkCreateBuffer> counting(
        detail::vk.CreateBuffer,
        [](VkDevice d, const VkBufferCreateInfo* info, const VkAllocationCallbacks* a, VkBuffer* b) {
            // An exact comparison, so buffers with further usage bits, such as StorageBuffer's,
            // are not counted. The result adds 0 or 1.
            stagingMade += info->usage == VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
            return realCreate(d, info, a, b);
        });
    // The bytes are 40, 80, 120 and 160 in turn, so what an earlier frame left in a reused buffer
    // could not pass for the current picture.
    for (uint8_t turn = 1; turn <= 4; ++turn) {
        const std::vector<uint8_t> bytes(8 * 4 * 4, uint8_t(turn * 40));
        std::shared_ptr<orv::PixelsBack> back;
        run([&](orv::FramePasses& door) {
            EXPECT_TRUE(door.upload(*t, bytes.data(), 32, {}));
            back = door.readBack(*t, {});
        });
        ASSERT_TRUE(back && back->ready);
        EXPECT_EQ(back->pixels, bytes) << "turn " << int(turn);
    }
    // Four frames, one buffer made: run() waits for each frame, so the buffer is free again before
    // the next upload. It holds 8 x 4 pixels of 4 bytes, 128 in all.
    EXPECT_EQ(stagingMade, 1);
    EXPECT_EQ(context().staging.keptCount(), 1u);
    EXPECT_EQ(context().staging.keptBytes(), 128u);

    // Two in one frame need two; both are kept for the next frame, and no more than a few of a size.
    run([&](orv::FramePasses& door) {
        const std::vector<uint8_t> bytes(128, 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(door.upload(*t, bytes.data(), 32, {}));
    });
    // The first of the five uploads takes the buffer already kept and the other four need new
    // ones: 1 + 4 = 5.
    EXPECT_EQ(stagingMade, 5);
    EXPECT_EQ(context().staging.keptCount(), detail::StagingBuffers::kKeptPerSize);
    EXPECT_TRUE(refusals().empty());
}

TEST_F(DoorOnLavapipe, FillsAndBufferUploadsLandAndReadBack) {
    auto buffer = std::make_shared<StorageBuffer>(context(), 64);
    std::shared_ptr<orv::BytesBack> filled, patched;
    const std::array<uint8_t, 16> tail{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    run([&](orv::FramePasses& door) {
        EXPECT_TRUE(door.fillBuffer(buffer, 171));
        // Must hold 171 throughout, although the fill and upload recorded after it change the
        // buffer within the same frame.
        filled = door.readBack(std::shared_ptr<orv::Buffer>(buffer));
        // The object is handed out at once but its bytes arrive when the frame has run, so it
        // cannot be ready inside the lambda.
        EXPECT_FALSE(filled->ready);
        // Value 7 from byte 8 for 16 bytes, so bytes 8 to 23.
        EXPECT_TRUE(door.fillBufferPart(buffer, 7, 8, 16));
        // 48 + 16 = 64, the buffer's length: a range that ends exactly at the end is accepted.
        EXPECT_TRUE(door.uploadBuffer(buffer, 48, tail.data(), tail.size())); // exactly to the end
        patched = door.readBack(std::shared_ptr<orv::Buffer>(buffer));
    });
    ASSERT_TRUE(filled && filled->ready && patched && patched->ready);
    EXPECT_EQ(filled->bytes, std::vector<uint8_t>(64, 171));
    std::vector<uint8_t> expected(64, 171);
    // Bytes 24 to 47 lie between the two changes and keep their 171, which would show a part fill
    // or an upload that ran too far.
    std::fill(expected.begin() + 8, expected.begin() + 24, 7);
    std::copy(tail.begin(), tail.end(), expected.begin() + 48);
    EXPECT_EQ(patched->bytes, expected);
    // Compares the mapped memory itself, so the result does not rest on the read-back alone.
    EXPECT_EQ(buffer->bytes(), expected);
    EXPECT_EQ(refusals(), std::vector<std::string>{});
}

TEST_F(DoorOnLavapipe, LevelsAreMadeOnlyForTargetsWithLevels) {
    auto mipped = target(16, 16, orv::PixelFormat::RGBA8Unorm, orv::kWholeChain);
    auto flat = target(16, 16, orv::PixelFormat::RGBA8Unorm);
    run([&](orv::FramePasses& door) {
        EXPECT_TRUE(door.makeLevels(*mipped));
        // Asked twice on purpose: both calls are refused, but the list below holds one sentence,
        // so the repeat is not reported again.
        EXPECT_FALSE(door.makeLevels(*flat));
        EXPECT_FALSE(door.makeLevels(*flat));
    });
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at commas
    // inside the braces.
    EXPECT_EQ(refusals(), (std::vector<std::string>{
                              "The portable door: a target's levels were asked for, and it was made with one level (a "
                              "target with levels is made with TextureDescription::mipLevels); nothing was made.  "
                              "This is a fault in the program."}));
}

} // namespace
