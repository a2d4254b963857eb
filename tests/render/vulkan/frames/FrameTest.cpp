// Frames on lavapipe with validation on: the empty frame, read-backs of targets, levels and
// buffer ranges, the refusals that leave a record not ready while the rest of the frame runs,
// uploads, barrier commands and texts, split frames and their times, and failed submissions.

#include "FrameFixture.h"

#include "render/ProcessFlags.h"
#include "render/TextureReadView.h"
#include "render/TextureTargetView.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

using namespace orv::vulkan::detail;
using mollo::test::FrameFixture;
using mollo::test::RangeBuffer;
using orv::vulkan::ReadBack;

namespace {

// The ending of refusals that blame the caller. Messages about the graphics themselves, such as
// the one for a lost device, come without it.
constexpr const char* kFault = ".  This is a fault in the program.";

// A complete target as far as the general interface goes, with one view serving for reading and
// drawing, but with no Vulkan picture behind it. The frame has to notice that and refuse it.
class ForeignTarget : public orv::RenderTarget {
    struct View : orv::TextureReadView, orv::TextureTargetView {
        orv::TextureDescription d{8, 8};
        const orv::TextureDescription& description() const override { return d; }
    } view;

public:
    const orv::TextureDescription& size() const override { return view.d; }
    const orv::TextureReadView& readView() const override { return view; }
    orv::TextureTargetView& targetView() override { return view; }
};

// Implements orv::Buffer alone, without the BufferAccess that RangeBuffer adds, so there is no
// VkBuffer to be had from it.
class ForeignBuffer : public orv::Buffer {
public:
    uint64_t length() const override { return 16; }
};

// Every pixel of a read-back of RGBA16Float is the four halves.
bool allPixels(const ReadBack& r, std::array<uint16_t, 4> halves) {
    // Rows must be packed without padding, at 8 bytes a pixel: 16 by 8 pixels need rowBytes 128
    // and 1,024 bytes in all. A record of no pixels passes, as there is nothing to compare, so
    // ready is a separate question.
    if (r.bytes.size() != r.rowBytes * r.height || r.rowBytes != uint64_t{r.width} * 8)
        return false;
    for (size_t at = 0; at < r.bytes.size(); at += 8) {
        // Copied out because the bytes are plain uint8_t, which may not be read through a uint16_t
        // pointer.
        uint16_t pixel[4];
        std::memcpy(pixel, r.bytes.data() + at, 8);
        if (!std::equal(pixel, pixel + 4, halves.begin()))
            return false;
    }
    return true;
}

constexpr std::array<float, 4> kColour{0.5f, 0.25f, 1.0f, 2.0f};
// The same colour as half floats. Each value is a power of two, so only the exponent, with its
// bias of 15, is set and the bits compare exactly: 0.5 is 2^-1, exponent 14, and 14 << 10 is
// 0x3800. Four different values show up swapped channels, and 2.0 shows up clamping to 1.
constexpr std::array<uint16_t, 4> kHalves{0x3800, 0x3400, 0x3C00, 0x4000};
// Differs from kColour in every channel, so a pixel left over from this clear cannot pass for one
// made from the other.
constexpr std::array<float, 4> kOther{0.0f, 1.0f, 0.0f, 1.0f};

class Frames : public FrameFixture {};

TEST_F(Frames, EmptyFrameSubmitsWaitsCompletesAndRunsWhenDoneOnce) {
    // Static because the replacement must convert to a plain function pointer, and a lambda that
    // captures cannot.
    static std::atomic<int> queryPools{0};
    orv::vulkan::test::ScopedCommand countPools(
        vk.CreateQueryPool, +[](VkDevice d, const VkQueryPoolCreateInfo* i, const VkAllocationCallbacks* a,
                               VkQueryPool* p) {
            ++queryPools;
            // The call still goes to the driver, so counting changes nothing in how the frame
            // runs.
            return real.CreateQueryPool(d, i, a, p);
        });
    auto f = frame();
    int done = 0;
    f->whenDone([&] { ++done; });
    f->whenDone({});
    f->whenTimed({}); // empty callbacks ask for nothing
    f->whenPiecesTimed({});
    ASSERT_TRUE(f->submit());
    EXPECT_TRUE(f->wait());
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(f->wait()); // the same answer again, without waiting or running anything
    EXPECT_EQ(done, 1);
    // The second submission is turned away with a message, and does not run the callbacks again or
    // change the answer wait has already given.
    EXPECT_FALSE(f->submit());
    EXPECT_EQ(refusals(),
              std::vector<std::string>{std::string("A frame was submitted twice; the second was ignored") + kFault});
    EXPECT_TRUE(f->barrierTexts().empty());
    // No one really asked for times, so no timestamp queries may be made; the two empty callbacks
    // must not count as asking.
    EXPECT_EQ(queryPools.load(), 0);
}

// The frame's destructor has to finish what was asked of it: whenDone runs, the record stays not
// ready, and whenTimed is not called because there is no time to give. The counters and the record
// are declared outside the inner block since the callbacks run as the frame goes, and the results
// are checked after it.
TEST_F(Frames, FramesNeverSubmittedCompleteAsFailed) {
    auto t = target(8, 8);
    int done = 0, timed = 0;
    std::shared_ptr<ReadBack> r;
    {
        auto f = frame();
        // Waiting before submission returns false at once with a message; it does not complete the
        // frame, which is why done is counted only after the block.
        EXPECT_FALSE(f->wait());
        r = f->readBack(*t);
        f->whenDone([&] { ++done; });
        f->whenTimed([&](double) { ++timed; });
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(timed, 0);
    EXPECT_FALSE(r->ready);
    EXPECT_EQ(refusals(), std::vector<std::string>{std::string("A frame was waited for before it was submitted") +
                                                   kFault});
}

// The first frame clears and reads, the second only reads. The second finds the colour only if the
// picture itself remembers its layout and last use between frames.
TEST_F(Frames, ClearedTargetReadsBackAsHalfFloatsAndItsStateCarriesToTheNextFrame) {
    auto t = target(16, 8);
    const std::string name = pictureOf(*t)->name;
    auto f = frame();
    addClear(*f, *t, kColour);
    auto r = f->readBack(*t);
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    ASSERT_TRUE(r->ready);
    EXPECT_EQ(r->format, orv::PixelFormat::RGBA16Float);
    EXPECT_EQ(r->width, 16u);
    EXPECT_EQ(r->height, 8u);
    EXPECT_EQ(r->rowBytes, 128u);
    EXPECT_TRUE(allPixels(*r, kHalves));
    // Three barriers for two pieces: into the clear, from the clear to the copy, and a last one
    // that returns the picture to READ_ONLY_OPTIMAL for whatever comes next. The clear stage has
    // no word of its own, hence "other stages".
    EXPECT_EQ(f->barrierTexts(),
              (std::vector<std::string>{
                  "clear: '" + name + "' UNDEFINED -> TRANSFER_DST_OPTIMAL, after nothing, before other stages",
                  "A read-back of " + name + ": '" + name +
                      "' TRANSFER_DST_OPTIMAL -> TRANSFER_SRC_OPTIMAL, after other stages, before copies",
                  "read-back, given back: '" + name +
                      "' TRANSFER_SRC_OPTIMAL -> READ_ONLY_OPTIMAL, after copies, before everything",
              }));

    auto again = frame();
    auto second = again->readBack(*t);
    ASSERT_TRUE(again->submit());
    ASSERT_TRUE(again->wait());
    EXPECT_TRUE(allPixels(*second, kHalves));
    ASSERT_FALSE(again->barrierTexts().empty());
    // The first barrier of the new frame begins where the old one ended. Starting from UNDEFINED
    // here would allow the driver to throw the cleared contents away.
    EXPECT_EQ(again->barrierTexts()[0], "A read-back of " + name + ": '" + name +
                                            "' READ_ONLY_OPTIMAL -> TRANSFER_SRC_OPTIMAL, after everything, before "
                                            "copies");
    EXPECT_TRUE(refusals().empty());
}

// The same clear value carries depth 0.5 and stencil 7, and the picture's aspect decides which of
// them is written, so one body serves both formats.
TEST_F(Frames, DepthAndStencilTargetsReadBackTheirOwnAspect) {
    struct Case {
        orv::PixelFormat format;
        std::vector<uint8_t> expected; // one pixel
    };
    const float half = 0.5f;
    // The expected depth is the four bytes of the float as the processor stores them, because the
    // read-back is compared byte by byte.
    std::vector<uint8_t> depth(4);
    std::memcpy(depth.data(), &half, 4);
    const Case cases[] = {
        {orv::PixelFormat::Depth32Float, depth},
        {orv::PixelFormat::Stencil8, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        auto t = target(4, 2, c.format);
        ASSERT_TRUE(t);
        Picture* picture = pictureOf(*t);
        auto f = frame();
        // Written out here because addClear uses the colour clear, which Vulkan does not allow on
        // depth or stencil pictures. The use is declared first, as the clear needs the picture in
        // TRANSFER_DST_OPTIMAL.
        addOutsideWork(*f, [picture](VkCommandBuffer commands, FrameRecorder& recorder) {
            recorder.declareUse(commands,
                                {{picture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                  VK_ACCESS_2_TRANSFER_WRITE_BIT, true}},
                                {}, "clear");
            const VkClearDepthStencilValue value{0.5f, 7};
            const VkImageSubresourceRange range{picture->aspect, 0, 1, 0, 1};
            vk.CmdClearDepthStencilImage(commands, picture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                                         &range);
            return true;
        });
        auto r = f->readBack(*t);
        ASSERT_TRUE(f->submit());
        ASSERT_TRUE(f->wait());
        ASSERT_TRUE(r->ready);
        // The expected vector holds one pixel, so its size is the pixel size: a row of 4 pixels is
        // 16 bytes for depth and 4 for stencil, and the 8 pixels are 32 and 8 bytes.
        EXPECT_EQ(r->rowBytes, 4 * c.expected.size());
        ASSERT_EQ(r->bytes.size(), 8 * c.expected.size());
        for (size_t at = 0; at < r->bytes.size(); at += c.expected.size())
            EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), r->bytes.begin() + at)) << at;
    }
    EXPECT_TRUE(refusals().empty());
}

// Sides halve from level to level: 64 by 32, 32 by 16, 16 by 8, 8 by 4. Level 3 can hold the first
// colour only if the blits ran in order from level 0 down, each reading the result of the one
// before.
TEST_F(Frames, LevelsMadeThenReadBackLevelByLevel) {
    auto t = target(64, 32, orv::PixelFormat::RGBA16Float, 4);
    Picture* picture = pictureOf(*t);
    ASSERT_EQ(picture->levels, 4u);
    auto f = frame();
    // Level 0 one colour, the others another, so only blits give the first colour below.
    addOutsideWork(*f, [picture](VkCommandBuffer commands, FrameRecorder& recorder) {
        // One declaration covers both clears. They touch different levels, so neither has to wait
        // for the other.
        recorder.declareUse(commands,
                            {{picture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                              VK_ACCESS_2_TRANSFER_WRITE_BIT, true}},
                            {}, "clear");
        VkClearColorValue first, rest;
        std::memcpy(first.float32, kColour.data(), 16);
        std::memcpy(rest.float32, kOther.data(), 16);
        const VkImageSubresourceRange top{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        const VkImageSubresourceRange below{VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_REMAINING_MIP_LEVELS, 0, 1};
        vk.CmdClearColorImage(commands, picture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &first, 1, &top);
        vk.CmdClearColorImage(commands, picture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &rest, 1, &below);
        return true;
    });
    // Pieces run in the order they are added, so the levels are made after the clears and before
    // the two read-backs.
    f->makeLevels(*t);
    auto level2 = f->readBackLevel(t->readView(), 2);
    auto level3 = f->readBackLevel(t->readView(), 3);
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    ASSERT_TRUE(level2->ready && level3->ready);
    EXPECT_EQ(level2->width, 16u);
    EXPECT_EQ(level2->height, 8u);
    EXPECT_EQ(level3->width, 8u);
    EXPECT_EQ(level3->height, 4u);
    EXPECT_TRUE(allPixels(*level2, kHalves));
    EXPECT_TRUE(allPixels(*level3, kHalves));
    const std::vector<std::string>& texts = f->barrierTexts();
    // Four levels give "3 levels made", since level 0 is the source and is not made.
    const std::string levelsLine = "levels of '" + picture->name + "': 3 levels made, each from the one above by a "
                                                                   "linear blit, after blits, before blits";
    // Searched for anywhere in the list, because barriers for the clear and the read-backs stand
    // around it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), levelsLine), texts.end());
    EXPECT_TRUE(refusals().empty());
}

// Each refusal is local: its record is still handed out but stays not ready, a message is kept,
// and the pieces around it run. The clear and the final read of the good target enclose the
// refused requests to show this.
TEST_F(Frames, RefusedPiecesLeaveTheirRecordNotReadyWhileTheOthersRun) {
    auto good = target(8, 8);
    // Three levels are numbered 0 to 2, so the request for level 3 below is just one past the end.
    auto mipped = target(16, 16, orv::PixelFormat::RGBA16Float, 3);
    auto tile = target(8, 8, orv::PixelFormat::RGBA16Float, 1, true);
    ForeignTarget foreign;
    ForeignBuffer foreignBuffer;
    // A second device: its pictures are as foreign to this one as another back end's.
    std::string error;
    auto options = orv::vulkan::test::lavapipeOptions(capture);
    auto other = orv::vulkan::VulkanDevice::create(options, error);
    ASSERT_TRUE(other) << error;
    orv::TextureDescription d{8, 8};
    auto otherTarget = other->createRenderTarget(d);
    ASSERT_TRUE(otherTarget);

    auto f = frame();
    addClear(*f, *good, kColour);
    auto pastLevels = f->readBackLevel(mipped->readView(), 3);
    auto ofForeign = f->readBack(foreign);
    auto ofTile = f->readBack(*tile);
    auto ofOther = f->readBack(*otherTarget);
    auto ofBuffer = f->readBack(foreignBuffer);
    // Refused because this target has a single level, yet the same target must still read back
    // correctly two calls later.
    f->makeLevels(*good);
    f->makeLevels(foreign);
    auto ofGood = f->readBack(*good);
    int done = 0;
    f->whenDone([&] { ++done; });
    ASSERT_TRUE(f->submit());
    EXPECT_TRUE(f->wait()); // refusals do not fail the frame
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(pastLevels->ready || ofForeign->ready || ofTile->ready || ofOther->ready || ofBuffer->ready);
    ASSERT_TRUE(ofGood->ready);
    EXPECT_TRUE(allPixels(*ofGood, kHalves));
    const std::string picture = "A read-back asked for a picture this Vulkan device did not make, so nothing was read";
    // Messages come in the order of the calls. The foreign target and the one from the second
    // device get the same text: what counts is whether this device made the picture, not which
    // class it is.
    EXPECT_EQ(refusals(),
              (std::vector<std::string>{
                  "A read-back asked for level 3 of '" + pictureOf(*mipped)->name +
                      "', which has 3 (counted from 0), so nothing was read" + kFault,
                  picture + kFault,
                  "A read-back asked for '" + pictureOf(*tile)->name +
                      "', which lives only in the graphics' tiles and cannot be read" + kFault,
                  picture + kFault,
                  std::string("A read-back asked for a buffer this Vulkan device did not make, so nothing was read") +
                      kFault,
                  "The levels of '" + pictureOf(*good)->name +
                      "' were asked for, and it was made with one level, so nothing was made.  Make it with "
                      "VulkanDevice::createMippedTarget (or ComputeDevice::createMippedStorageTarget)" +
                      kFault,
                  std::string("A target's levels were asked for, and the target was not made by this Vulkan device, "
                              "so nothing was made") +
                      kFault,
              }));
    // The target goes before the device that made it.
    otherTarget.reset();
    other.reset();
}

// Reads part of a larger buffer whose last use is said to be a compute write. The copy has to add
// the range's own start, wait for that write, and leave its read behind in the tracking.
TEST_F(Frames, BufferRangeReadsBackAfterItsLastWrite) {
    std::vector<uint8_t> bytes(64);
    // Each byte is its own index, so a wrong offset shows directly: the range from 16 of length 32
    // must give the values 16 to 47.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    RangeBuffer range(device->createBuffer(bytes.data(), bytes.size()), 16, 32);
    // No shader runs here. The write is only entered in the tracking, so that the read-back has
    // something to wait for.
    range.tracking.writeStages = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    range.tracking.writeAccess = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
    {
        // The set holds bare pointers to live buffers and is shared, so it is changed under its
        // mutex, and the range has to be taken out again before it is destroyed.
        std::lock_guard lock(context->trackedBuffersMutex);
        context->trackedBuffers.insert(&range);
    }
    auto f = frame();
    auto r = f->readBack(range);
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    {
        std::lock_guard lock(context->trackedBuffersMutex);
        context->trackedBuffers.erase(&range);
    }
    ASSERT_TRUE(r->ready);
    EXPECT_EQ(r->bytes, std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 48));
    EXPECT_EQ(f->barrierTexts(),
              std::vector<std::string>{"read-back: buffer 'a range', after compute shaders, before copies"});
    // The copy is now remembered as a reader, so a later write to the range would wait for it.
    EXPECT_EQ(range.tracking.readStages, uint64_t{VK_PIPELINE_STAGE_2_COPY_BIT});
}

// The three ranges share one real buffer but are tracked apart. Each starts from the same compute
// write, so the differences in the result come from drawReads and from which of them are in the
// live set.
TEST_F(Frames, DrawReadsOfEveryLiveTrackedBufferUseEachBuffersOwnStages) {
    std::vector<uint8_t> bytes(64, 3);
    auto whole = device->createBuffer(bytes.data(), bytes.size());
    RangeBuffer plain(whole, 0, 16), structure(whole, 16, 16), notLive(whole, 32, 16);
    plain.name = "plain";
    structure.name = "structure";
    // Narrows what a draw is taken to read of this buffer to fragment shaders. The plain one keeps
    // the default and so waits before all the draw stages.
    structure.drawReads = {VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_READ_BIT};
    for (RangeBuffer* b : {&plain, &structure, &notLive})
        b->tracking = {VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT, 0, 0};
    {
        std::lock_guard lock(context->trackedBuffersMutex);
        context->trackedBuffers.insert({&plain, &structure});
    }
    // The override takes the place of the real pass recording, which lets the test call the
    // frame's internal declarations at the point where a pass would.
    renderPassRecorderOverride() = [&](FrameImpl& frame, VkCommandBuffer commands, RenderPassPiece&) {
        frame.declareTrackedBuffers(commands, kDrawReadStages, kDrawReadAccess, "draws", nullptr);
        // A buffer as the last argument limits the call to that one, where nullptr means the whole
        // live set. This one was never put in the set, so nothing is declared: no line starts with
        // "copy" and its read stages stay 0.
        frame.declareTrackedBuffers(commands, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, "copy",
                                    &notLive);
    };
    auto f = frame();
    f->addPass({}, {});
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    // The override outlives the test unless it is cleared, and its lambda refers to locals of this
    // function.
    renderPassRecorderOverride() = nullptr;
    {
        std::lock_guard lock(context->trackedBuffersMutex);
        context->trackedBuffers.clear();
    }
    std::vector<std::string> texts = f->barrierTexts();
    std::sort(texts.begin(), texts.end()); // the live set is kept in no particular order
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "draws: buffer 'plain', after compute shaders, before vertex shaders and fragment shaders and "
                         "index input and indirect arguments",
                         "draws: buffer 'structure', after compute shaders, before fragment shaders",
                     }));
    EXPECT_EQ(notLive.tracking.readStages, 0u);
}

TEST_F(Frames, UploadsLandAlignedInOneBlockAndOversizedOnesAreRefused) {
    const uint64_t alignment = std::max<uint64_t>(16, context->properties.limits.minStorageBufferOffsetAlignment);
    auto f = frame();
    // One byte more than the 262,144 of an upload block, the smallest size that must be refused.
    std::vector<uint8_t> hundred(100, 7), huge(262'145, 1);
    VkBuffer first = VK_NULL_HANDLE, second = VK_NULL_HANDLE, refused = VK_NULL_HANDLE;
    // These start with values the uploads must replace: an offset still at 1 or a tooLarge still
    // true would mean that the work never ran or never wrote its result.
    uint64_t at1 = 1, at2 = 1, at3 = 1;
    bool tooLarge = true;
    addOutsideWork(*f, [&](VkCommandBuffer, FrameRecorder& recorder) {
        EXPECT_TRUE(recorder.uploadBytes(hundred.data(), hundred.size(), first, at1));
        EXPECT_TRUE(recorder.uploadBytes(hundred.data(), hundred.size(), second, at2));
        tooLarge = recorder.uploadBytes(huge.data(), huge.size(), refused, at3);
        return true;
    });
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    EXPECT_EQ(at1, 0u);
    EXPECT_EQ(at2, (100 + alignment - 1) / alignment * alignment); // 112 at lavapipe's 16, 128 at 64
    EXPECT_NE(first, VK_NULL_HANDLE);
    // Both runs share one block, so only the offset tells them apart.
    EXPECT_EQ(first, second);
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(refused, VK_NULL_HANDLE);
    EXPECT_EQ(refusals(), std::vector<std::string>{"An upload of 262145 bytes into a frame was refused: one upload "
                                                   "block holds 262144 bytes (a larger block goes in a buffer)" +
                                                   std::string(kFault)});
}

// Declares two pictures in one call and counts what reaches the driver. Barriers of one call must
// go into one command, as each separate command may cost its own stall.
TEST_F(Frames, OneDeclaredUseSetIsOneBarrierCommand) {
    static std::vector<uint32_t> images;
    // Static data survives a repeated run of the test in the same process.
    images.clear();
    orv::vulkan::test::ScopedCommand count(
        vk.CmdPipelineBarrier2, +[](VkCommandBuffer c, const VkDependencyInfo* info) {
            images.push_back(info->imageMemoryBarrierCount);
            real.CmdPipelineBarrier2(c, info);
        });
    auto a = target(8, 8), b = target(8, 8);
    Picture *pa = pictureOf(*a), *pb = pictureOf(*b);
    auto f = frame();
    addOutsideWork(*f, [&](VkCommandBuffer commands, FrameRecorder& recorder) {
        // Discarding makes each picture come from UNDEFINED, so both need a barrier although
        // nothing has used them.
        const std::vector<PictureUse> uses{
            {pa, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, true},
            {pb, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, true}};
        recorder.declareUse(commands, uses, {}, "both");
        // Read again in the same layout: nothing to wait for, nothing recorded.
        recorder.declareUse(commands,
                            {{pa, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                              VK_ACCESS_2_TRANSFER_READ_BIT, false}},
                            {}, "again");
        return true;
    });
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    // A single entry of 2 says both things at once: one command carried both barriers, and the
    // second declaration recorded no command, not even an empty one.
    EXPECT_EQ(images, std::vector<uint32_t>{2});
    EXPECT_EQ(f->barrierTexts().size(), 2u);
}

// The order in which the frame writes timestamps, ends command buffers and submits.
struct SubmissionLog {
    std::vector<std::string> events;
    std::vector<VkCommandBuffer> buffers;
    std::vector<VkQueryPool> pools; // the frame's own first, as it writes its first timestamp first
    // The number of submit infos in the latest QueueSubmit2 call, not the number of calls; waits
    // and signals are those of the last info in it.
    uint32_t submits = 0;
    uint32_t waits = 0, signals = 0;
    std::string of(VkCommandBuffer c) {
        auto it = std::find(buffers.begin(), buffers.end(), c);
        if (it == buffers.end()) {
            buffers.push_back(c);
            // Found again from the end, because push_back may have moved the storage and left the
            // old iterator invalid.
            it = buffers.end() - 1;
        }
        return "cb" + std::to_string(it - buffers.begin());
    }
    std::string of(VkQueryPool p, uint32_t query) {
        auto it = std::find(pools.begin(), pools.end(), p);
        if (it == pools.end()) {
            pools.push_back(p);
            it = pools.end() - 1;
        }
        // Only the first pool seen is called "frame"; any other counts as "piece". The names are
        // right only as long as the frame's own stamp is written before the first piece's.
        return (it == pools.begin() ? " frame" : " piece") + std::to_string(query);
    }
};

// Puts logging wrappers around the stamp, end and submit commands. The base fixture must be set up
// first, since the tests need its device.
class SplitFrames : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the rest would go on with no working device.
        if (HasFatalFailure())
            return;
        // The log is shared by the whole suite, so names and events from the test before must be
        // dropped.
        log = SubmissionLog{};
        vk.CmdWriteTimestamp2 = [](VkCommandBuffer c, VkPipelineStageFlags2 s, VkQueryPool p, uint32_t q) {
            log.events.push_back(log.of(c) + log.of(p, q));
            real.CmdWriteTimestamp2(c, s, p, q);
        };
        vk.EndCommandBuffer = [](VkCommandBuffer c) {
            log.events.push_back(log.of(c) + " end");
            return real.EndCommandBuffer(c);
        };
        vk.QueueSubmit2 = [](VkQueue q, uint32_t n, const VkSubmitInfo2* s, VkFence f) {
            log.submits = n;
            // With no submit infos, n - 1 would wrap around and read far outside the array.
            if (n != 0) {
                log.waits = s[n - 1].waitSemaphoreInfoCount;
                log.signals = s[n - 1].signalSemaphoreInfoCount;
            }
            return real.QueueSubmit2(q, n, s, f);
        };
        // Without a window the device has no swap chain, so the picture handed to the screen is
        // put in GENERAL where the frame asks for PRESENT_SRC.
        vk.CmdPipelineBarrier2 = [](VkCommandBuffer c, const VkDependencyInfo* info) {
            // The frame's barriers are const, so they are copied and the copy is altered. The
            // vector must live until the real call has returned, because the changed info points
            // into it.
            std::vector<VkImageMemoryBarrier2> images(info->pImageMemoryBarriers,
                                                      info->pImageMemoryBarriers + info->imageMemoryBarrierCount);
            // Only the new layout is replaced. The picture then really is in GENERAL, so a later
            // barrier from PRESENT_SRC would not match it; the tests here do not use the picture
            // after the hand-over.
            for (auto& b : images)
                if (b.newLayout == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
                    b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            VkDependencyInfo copy = *info;
            copy.pImageMemoryBarriers = images.data();
            real.CmdPipelineBarrier2(c, &copy);
        };
    }

    // A binary semaphore, signalled now when asked.
    VkSemaphore semaphore(bool signalled) {
        // The caller destroys the semaphore. A signalled one plays the part of a picture just
        // acquired from a swap chain: without that signal, a frame waiting on it would never
        // finish.
        VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore s = VK_NULL_HANDLE;
        EXPECT_EQ(vk.CreateSemaphore(context->device, &info, nullptr, &s), VK_SUCCESS);
        if (signalled) {
            VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
            signal.semaphore = s;
            signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
            submit.signalSemaphoreInfoCount = 1;
            submit.pSignalSemaphoreInfos = &signal;
            // Vulkan requires calls on one queue not to overlap, hence the context's lock. The
            // submission goes through real, past the wrapper, so the log does not take it for the
            // frame's.
            std::lock_guard lock(context->queueMutex);
            EXPECT_EQ(real.QueueSubmit2(context->queue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        }
        return s;
    }

    // The wrappers are plain function pointers and can reach only static state.
    static inline SubmissionLog log;
};

// The mark stands after two of five pieces. Work before it goes in a first command buffer and the
// rest, which touches the screen picture, in a second, so that only the latter is tied to the
// acquire and present semaphores.
TEST_F(SplitFrames, ASplitFrameTimesOnlyItsOwnWorkAndWaitsAndSignalsWithTheScreenWork) {
    auto screen = target(16, 16);
    VkSemaphore acquire = semaphore(true), present = semaphore(false);
    auto f = frame();
    setScreenImage(*f, {acquire, present, pictureOf(*screen)});
    for (int i = 0; i < 2; ++i)
        addOutsideWork(*f, {});
    markScreenWork(*f);
    for (int i = 0; i < 3; ++i)
        addOutsideWork(*f, {});
    std::vector<double> seconds;
    std::vector<orv::vulkan::PieceTime> pieces;
    f->whenTimed([&](double s) { seconds.push_back(s); });
    f->whenPiecesTimed([&](const std::vector<orv::vulkan::PieceTime>& p) { pieces = p; });
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    // Piece i writes queries 2i and 2i + 1, so the first two pieces use 0 to 3 and the last three
    // 4 to 9, numbered on across the split. The frame's own two stamps both lie in cb0: time spent
    // waiting for the screen would otherwise count as the frame's work.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"cb0 frame0", "cb0 piece0", "cb0 piece1", "cb0 piece2", "cb0 piece3",
                                        "cb0 frame1", "cb0 end", "cb1 piece4", "cb1 piece5", "cb1 piece6",
                                        "cb1 piece7", "cb1 piece8", "cb1 piece9", "cb1 end"}));
    EXPECT_EQ(log.submits, 2u);
    EXPECT_EQ(log.waits, 1u);
    EXPECT_EQ(log.signals, 1u);
    ASSERT_EQ(seconds.size(), 1u);
    EXPECT_GE(seconds[0], 0.0);
    ASSERT_EQ(pieces.size(), 5u);
    for (const auto& p : pieces)
        EXPECT_EQ(p.name, "(work recorded outside the frame: a compute pass)");
    EXPECT_EQ(f->barrierTexts().back().rfind("handed to the screen: '", 0), 0u);
    // The frame goes first, so nothing that names the semaphores is left when they are destroyed.
    f.reset();
    vk.DestroySemaphore(context->device, acquire, nullptr);
    vk.DestroySemaphore(context->device, present, nullptr);
}

// Nothing follows the mark, so a split would leave a second buffer without pieces; one buffer and
// one submit info are expected instead.
TEST_F(SplitFrames, AMarkAtTheEndIsNoSplit) {
    auto screen = target(16, 16);
    auto f = frame();
    setScreenImage(*f, {VK_NULL_HANDLE, VK_NULL_HANDLE, pictureOf(*screen)});
    addOutsideWork(*f, {});
    markScreenWork(*f);
    // A callback that does nothing is still a callback, so the frame's two stamps are written.
    // Piece times were not asked for, and no piece stamps appear.
    f->whenTimed([](double) {});
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    EXPECT_EQ(log.submits, 1u);
    EXPECT_EQ(log.events, (std::vector<std::string>{"cb0 frame0", "cb0 frame1", "cb0 end"}));
}

// Five pieces of four kinds, with both named and unnamed passes, must report their times in the
// order they were added. The same frame shows how long it owns the target its passes draw into.
TEST_F(Frames, PieceTimesComeInPieceOrderWithTheirNamesAndPassTargetsAreHeldUntilDone) {
    auto t = target(8, 8, orv::PixelFormat::RGBA16Float, 2);
    // Watches the target without keeping it alive.
    std::weak_ptr<orv::RenderTarget> held = t;
    Picture* picture = pictureOf(*t);
    int passes = 0;
    // Stands in for the real pass recording and merely clears the target, under the pass's own
    // name. Taking the target from the piece shows that the frame kept the description along with
    // it.
    renderPassRecorderOverride() = [&](FrameImpl& frame, VkCommandBuffer commands, RenderPassPiece& piece) {
        ++passes;
        Picture* p = pictureOf(*piece.description.colorAttachments.at(0).target);
        frame.barrierForPictures(commands,
                                 {{p, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                   VK_ACCESS_2_TRANSFER_WRITE_BIT, true}},
                                 piece.description.name);
        VkClearColorValue value;
        std::memcpy(value.float32, kColour.data(), 16);
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0, 1};
        vk.CmdClearColorImage(commands, p->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1, &range);
    };
    auto f = frame();
    orv::vulkan::PassDescription glow;
    glow.name = "glow";
    // The description holds a bare pointer, so it does not keep the target alive; the frame has to
    // take its own share when the pass is added.
    glow.colorAttachments.push_back({t.get(), orv::LoadAction::clear, orv::StoreAction::store, {}, false, nullptr});
    orv::vulkan::PassDescription unnamed = glow;
    unnamed.name.clear();
    f->addPass(glow, {});
    f->addPass(unnamed, {});
    auto r = f->readBack(*t);
    addOutsideWork(*f, {});
    f->makeLevels(*t);
    std::vector<orv::vulkan::PieceTime> times;
    f->whenPiecesTimed([&](const std::vector<orv::vulkan::PieceTime>& p) { times = p; });
    // Drops the test's only reference before submission. From here the frame alone keeps the
    // target, and recording still needs it.
    t.reset();
    EXPECT_FALSE(held.expired()); // the frame holds its passes' targets
    ASSERT_TRUE(f->submit());
    ASSERT_TRUE(f->wait());
    renderPassRecorderOverride() = nullptr;
    // Released on completion, not on destruction: the frame object still exists at this point.
    EXPECT_TRUE(held.expired()); // and lets them go when it completes
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(r->ready);
    std::vector<std::string> names;
    for (const auto& p : times) {
        names.push_back(p.name);
        EXPECT_GE(p.seconds, 0.0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"glow", "(a pass with no name)", "(a picture read back)",
                                               "(work recorded outside the frame: a compute pass)",
                                               "(a target's levels made)"}));
    (void)picture;
}

TEST_F(Frames, ALostDeviceRefusesTheFrameAndStillRunsItsCallbacks) {
    auto f = frame();
    int done = 0, timed = 0;
    f->whenDone([&] { ++done; });
    f->whenTimed([&](double) { ++timed; });
    // Only the flag is set and the device itself still works, so it can be cleared right after the
    // refusal.
    context->lost = true;
    EXPECT_FALSE(f->submit());
    context->lost = false;
    // Checked before wait, so the callback must have run inside the refused submit. The later wait
    // only repeats the failed answer.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(timed, 0);
    EXPECT_FALSE(f->wait());
    EXPECT_EQ(refusals(), std::vector<std::string>{"A frame was refused: the graphics were lost earlier, and the "
                                                   "device must be made again."});
}

// Each Vulkan call of a submission failing in turn: the frame completes as failed, or, for the
// timestamps, goes on without them.
TEST_F(Frames, EachFailingCallOfASubmissionSaysWhatWasBeingDone) {
    // Names the one call that is to fail. With any other value each replacement passes straight
    // through, so exactly one call fails in each case.
    static std::string failing;
    constexpr VkResult kFailure = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    vk.CreateCommandPool = [](VkDevice d, const VkCommandPoolCreateInfo* i, const VkAllocationCallbacks* a,
                              VkCommandPool* p) {
        return failing == "pool" ? kFailure : real.CreateCommandPool(d, i, a, p);
    };
    vk.AllocateCommandBuffers = [](VkDevice d, const VkCommandBufferAllocateInfo* i, VkCommandBuffer* b) {
        return failing == "buffer" ? kFailure : real.AllocateCommandBuffers(d, i, b);
    };
    vk.CreateFence = [](VkDevice d, const VkFenceCreateInfo* i, const VkAllocationCallbacks* a, VkFence* f) {
        return failing == "fence" ? kFailure : real.CreateFence(d, i, a, f);
    };
    vk.BeginCommandBuffer = [](VkCommandBuffer c, const VkCommandBufferBeginInfo* i) {
        return failing == "begin" ? kFailure : real.BeginCommandBuffer(c, i);
    };
    vk.EndCommandBuffer = [](VkCommandBuffer c) {
        // The real call is made even when a failure is to be reported, so that the command buffer
        // leaves the recording state; only the answer is changed.
        const VkResult result = real.EndCommandBuffer(c);
        return failing == "end" ? kFailure : result;
    };
    vk.CreateQueryPool = [](VkDevice d, const VkQueryPoolCreateInfo* i, const VkAllocationCallbacks* a,
                            VkQueryPool* p) {
        return failing == "stamps" ? kFailure : real.CreateQueryPool(d, i, a, p);
    };
    struct Case {
        const char* call;
        const char* purpose;
        bool submitted;
    };
    // Timestamps are an extra, so losing them costs the time and not the frame; this is the one
    // row whose frame is still submitted.
    const Case cases[] = {
        {"pool", "Making a frame's command pool", false},
        {"buffer", "Taking a frame's command buffer", false},
        {"fence", "Making a frame's fence", false},
        {"begin", "Beginning to record a frame", false},
        {"end", "Ending a frame's recording", false},
        {"stamps", "Making a frame's two timestamps (its time on the graphics is then not measured)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Set before the frame is made, so the failure is in place whether the call happens then
        // or in submit.
        failing = c.call;
        // Messages of the case before must go, as the first one left is taken to belong to this
        // case.
        clearMessages();
        auto f = frame();
        int done = 0, timed = 0;
        f->whenDone([&] { ++done; });
        f->whenTimed([&](double) { ++timed; });
        EXPECT_EQ(f->submit(), c.submitted);
        EXPECT_EQ(f->wait(), c.submitted);
        EXPECT_EQ(done, 1);
        // Holds for every row: a failed frame has no time to report, and the frame without
        // timestamps could not measure one.
        EXPECT_EQ(timed, 0);
        const auto texts = refusals();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].rfind(std::string(c.purpose) + " failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)", 0), 0u)
            << texts[0];
    }
    // Lets the calls made after this test, including those of the tear-down, through again.
    failing.clear();
}

TEST_F(Frames, AReadBackWithoutItsBufferStaysNotReadyAndTheFrameGoesOn) {
    orv::vulkan::test::ScopedCommand refuse(
        vk.CreateBuffer, +[](VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a, VkBuffer* b) {
            // Picks out the read-back's buffer by its usage, transfer destination and nothing
            // else, and lets buffers of other usage be made as normal.
            return i->usage == VK_BUFFER_USAGE_TRANSFER_DST_BIT ? VK_ERROR_OUT_OF_DEVICE_MEMORY
                                                                : real.CreateBuffer(d, i, a, b);
        });
    auto t = target(8, 8);
    auto f = frame();
    addClear(*f, *t, kColour);
    auto r = f->readBack(*t);
    int done = 0;
    f->whenDone([&] { ++done; });
    ASSERT_TRUE(f->submit());
    // A read-back without its buffer is treated like a refused piece: its record stays not ready
    // with one message, while the clear and the frame go through.
    EXPECT_TRUE(f->wait());
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(r->ready);
    const auto texts = refusals();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("A read-back of " + pictureOf(*t)->name, 0), 0u) << texts[0];
}

// Recording succeeds and only the last step fails, so nothing runs on the graphics. The frame must
// then complete itself: callbacks run inside submit, the record stays not ready, and wait returns
// false instead of waiting for a fence that no work will signal.
TEST_F(Frames, AFailedHandOverCompletesTheFrameAsFailed) {
    auto t = target(8, 8);
    orv::vulkan::test::ScopedCommand refuse(
        vk.QueueSubmit2, +[](VkQueue, uint32_t, const VkSubmitInfo2*, VkFence) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
    auto f = frame();
    auto r = f->readBack(*t);
    int done = 0, timed = 0;
    f->whenDone([&] { ++done; });
    f->whenTimed([&](double) { ++timed; });
    EXPECT_FALSE(f->submit());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(timed, 0);
    EXPECT_FALSE(r->ready);
    EXPECT_FALSE(f->wait());
    const auto texts = refusals();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Handing a frame to the graphics failed (VK_ERROR_OUT_OF_HOST_MEMORY)", 0), 0u);
}

} // namespace
