// The door's transfers judged without graphics: which uploads, read-backs, fills and buffer uploads
// are accepted, their sentences with the numbers in place, the copy of a rectangle out of a whole
// read-back, and a buffer read-back holding its buffer until the frame is done.

#include "render/vulkan/door/DoorState.h"
#include "render/vulkan/door/DoorTransfers.h"
#include "tests/render/vulkan/door/DoorFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;
using orv::PixelFormat;

// Checks the door's transfer rules at two levels. The first tests call the detail functions
// directly, mostly from tables of cases that bend a small target or a rectangle in one respect at
// a time. The later tests build a door over a fake frame and a reporting context: refused calls
// are judged by the sentences collected there, and a buffer read-back is followed from the
// request, through the record the fake frame holds, to the result filled in when the frame is
// waited on.
orv::TextureDescription described(uint32_t width, uint32_t height, PixelFormat format = PixelFormat::RGBA8Unorm) {
    orv::TextureDescription d;
    d.width = width;
    d.height = height;
    d.format = format;
    return d;
}

TEST(TransferRules, UploadsTakeColourTargetsOfOursAndRectanglesInsideThem) {
    const uint8_t bytes[4] = {};
    struct Case {
        const char* name;
        // Bends the 8 by 8 RGBA8 description before the call; "same" leaves it as it is.
        std::function<void(orv::TextureDescription&)> shape;
        orv::PixelRect rect;
        // The step between source rows. It has to cover the rectangle's width, not the target's: 3
        // pixels of RGBA8 pass with 12 bytes.
        uint64_t rowBytes;
        bool ours;
        const void* bytes;
        bool accepted;
    };
    auto same = [](orv::TextureDescription&) {};
    auto format = [](PixelFormat f) { return [f](orv::TextureDescription& d) { d.format = f; }; };
    // Width and height both 0 ask for the whole target, while a single 0 is refused. A full RGBA8
    // row is 8 * 4 = 32 bytes, so 32 passes and 31 fails. A rectangle may touch the far edge: 5 +
    // 3 = 8 fits, 6 + 3 = 9 does not. In the wrapping case 2 + 0xFFFFFFFF is 1 in 32 bits and
    // would look inside; its huge row size keeps the row rule from being the reason for the
    // refusal. The depth, stencil and compressed cases have ample rows for the same reason.
    const Case cases[] = {
        {"whole target by 0 by 0", same, {3, 2, 0, 0}, 32, true, bytes, true},
        {"width 0, height 5", same, {0, 0, 0, 5}, 32, true, bytes, false},
        {"rows exactly the width's bytes", same, {0, 0, 8, 1}, 32, true, bytes, true},
        {"rows one byte short", same, {0, 0, 8, 1}, 31, true, bytes, false},
        {"a rectangle to the far corner", same, {5, 3, 3, 5}, 12, true, bytes, true},
        {"one pixel past the right edge", same, {6, 0, 3, 1}, 12, true, bytes, false},
        {"one pixel past the bottom", same, {0, 7, 1, 2}, 4, true, bytes, false},
        {"a corner left of the target", same, {-1, 0, 2, 1}, 8, true, bytes, false},
        {"sums that would wrap in 32 bits", same, {2, 0, 0xFFFFFFFFu, 1}, ~0ull, true, bytes, false},
        {"no bytes", same, {}, 32, true, nullptr, false},
        {"a target of another device", same, {}, 32, false, bytes, false},
        {"depth", format(PixelFormat::Depth32Float), {}, 64, true, bytes, false},
        {"depth 16", format(PixelFormat::Depth16Unorm), {}, 64, true, bytes, false},
        {"stencil", format(PixelFormat::Stencil8), {}, 64, true, bytes, false},
        {"depth and stencil", format(PixelFormat::Depth32FloatStencil8), {}, 64, true, bytes, false},
        {"compressed", format(PixelFormat::ASTC4x4sRGB), {}, 128, true, bytes, false},
        {"compressed HDR", format(PixelFormat::ASTC4x4HDR), {}, 128, true, bytes, false},
        {"a format beyond the known", format(static_cast<PixelFormat>(19)), {}, 128, true, bytes, false},
        {"a volume", [](orv::TextureDescription& d) { d.depth = 2; }, {}, 32, true, bytes, false},
        {"only in the tiles", [](orv::TextureDescription& d) { d.tileOnly = true; }, {}, 32, true, bytes, false},
        {"four samples", [](orv::TextureDescription& d) { d.samples = 4; }, {}, 32, true, bytes, false},
        {"layer 0 of two", [](orv::TextureDescription& d) { d.layers = 2; }, {}, 32, true, bytes, true},
        {"RGBA32Float needs 16 bytes a pixel", format(PixelFormat::RGBA32Float), {0, 0, 8, 1}, 127, true, bytes, false},
        {"R8Uint needs one", format(PixelFormat::R8Uint), {0, 0, 8, 1}, 8, true, bytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::TextureDescription d = described(8, 8);
        c.shape(d);
        // A copy, because uploadAccepted can rewrite the rectangle it is given and the cases are
        // const.
        orv::PixelRect rect = c.rect;
        EXPECT_EQ(detail::uploadAccepted(d, c.ours, c.bytes, c.rowBytes, rect), c.accepted);
    }
    orv::PixelRect whole{3, 2, 0, 0};
    // The rectangle is an output too: {3, 2, 0, 0} on an 8 by 6 target becomes {0, 0, 8, 6}, so
    // the asked corner is dropped. Width and height differ here so that swapping them would show.
    detail::uploadAccepted(described(8, 6), true, bytes, 32, whole);
    EXPECT_EQ(whole.x, 0);
    EXPECT_EQ(whole.y, 0);
    EXPECT_EQ(whole.width, 8u);
    EXPECT_EQ(whole.height, 6u);
}

TEST(TransferRules, BytesPerPixelFollowTheFormat) {
    // The position in this table is the format's numeric value. Inserting or reordering a
    // PixelFormat shifts the entries, and a new one at the end needs a longer table and loop.
    const uint32_t expected[19] = {8, 4, 0, 1, 16, 0, 2, 0, 0, 0, 4, 4, 2, 4, 4, 0, 4, 1, 4};
    for (uint32_t f = 0; f < 19; ++f)
        EXPECT_EQ(detail::uploadBytesPerPixel(static_cast<PixelFormat>(f)), expected[f]) << f;
    // A value that is no known format gives 0, so a caller has to rule out 0 before using the
    // result as a size.
    EXPECT_EQ(detail::uploadBytesPerPixel(static_cast<PixelFormat>(200)), 0u);
}

TEST(TransferRules, ReadBacksTakeStoredFlatSingleSampleTargets) {
    struct Case {
        const char* name;
        std::function<void(orv::TextureDescription&)> shape;
        orv::PixelRect rect;
        bool accepted;
    };
    auto same = [](orv::TextureDescription&) {};
    // The rules differ from those for uploads in two places: two layers are refused here although
    // an upload takes them, and a depth target is accepted although an upload refuses it. The
    // rectangle rules agree, with 6 + 4 = 10 past the edge of 8 and a single 0 refused.
    const Case cases[] = {
        {"the whole target", same, {}, true},
        {"a rectangle inside", same, {2, 2, 4, 4}, true},
        {"a rectangle past the edge", same, {6, 0, 4, 1}, false},
        {"width 3 and height 0", same, {0, 0, 3, 0}, false},
        {"four samples", [](orv::TextureDescription& d) { d.samples = 4; }, {}, false},
        {"two layers", [](orv::TextureDescription& d) { d.layers = 2; }, {}, false},
        {"a volume", [](orv::TextureDescription& d) { d.depth = 3; }, {}, false},
        {"only in the tiles", [](orv::TextureDescription& d) { d.tileOnly = true; }, {}, false},
        {"a depth target is read like any other", [](orv::TextureDescription& d) { d.format = PixelFormat::Depth32Float; },
         {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::TextureDescription d = described(8, 8);
        c.shape(d);
        orv::PixelRect rect = c.rect;
        EXPECT_EQ(detail::readBackAccepted(d, rect), c.accepted);
    }
}

TEST(TransferRules, BufferPartsAreWholeWordsInside) {
    struct Case {
        uint64_t offset, size;
        bool inside;
    };
    // All against a buffer of 64 bytes. Offset and size must both be multiples of 4 and the size
    // not 0; 60 + 4 ends exactly at 64 and fits, 8 + 60 = 68 does not. The last case is aligned,
    // but 4 + 0xFFFFFFFFFFFFFFFC wraps to 0 in 64 bits, so comparing the plain sum with 64 would
    // let it in.
    const Case cases[] = {{0, 64, true},  {60, 4, true},   {64, 4, false}, {0, 0, false},  {6, 4, false},
                          {4, 6, false},  {8, 60, false},  {64, 0, false}, {4, ~0ull & ~3ull, false}};
    for (const Case& c : cases)
        EXPECT_EQ(detail::wordsInside(64, c.offset, c.size), c.inside) << c.offset << " " << c.size;
}

TEST(TransferRules, ThePartOfARectangleIsCopiedOutOfTheWholeLevel) {
    ReadBack whole;
    whole.ready = true;
    whole.width = 4;
    whole.height = 3;
    whole.rowBytes = 8; // two bytes a pixel
    // Each byte holds its own offset, so the expected values below can be read as positions in the
    // level.
    for (uint8_t i = 0; i < 24; ++i)
        whole.bytes.push_back(i);
    orv::PixelsBack part;
    part.rect = {1, 1, 2, 2};
    // A row of 8 bytes over 4 pixels gives 2 bytes a pixel. The rectangle starts at 1 * 8 + 1 * 2
    // = 10 and takes 2 * 2 = 4 bytes, then moves on by the whole level's row to 18. The result is
    // packed, so its own rowBytes is 4 and not 8.
    detail::completePixels(&whole, part);
    EXPECT_TRUE(part.ready);
    EXPECT_EQ(part.rowBytes, 4u);
    EXPECT_EQ(part.pixels, (std::vector<uint8_t>{10, 11, 12, 13, 18, 19, 20, 21}));

    orv::PixelsBack notYet;
    notYet.rect = {0, 0, 1, 1};
    // The bytes are still there, so it is the ready flag alone that must stop the copy. A null
    // record is handled the same way, leaving the result untouched.
    whole.ready = false;
    detail::completePixels(&whole, notYet);
    detail::completePixels(nullptr, notYet);
    EXPECT_FALSE(notYet.ready);
    EXPECT_TRUE(notYet.pixels.empty());
}

// Each test keeps its door in a local variable, so the door is destroyed before the context and
// the frame it was made from.
class DoorTransfers : public ::testing::Test {
protected:
    std::unique_ptr<orv::FramePasses> makeDoor() { return detail::makeDoor(reporting.context, frame, nullptr, nullptr); }
    ReportingContext reporting;
    FakeFrame frame;
};

TEST_F(DoorTransfers, RefusalsSayWhatWasAskedWithTheNumbers) {
    auto door = makeDoor();
    auto plain = std::make_shared<PlainBuffer>(64);
    auto odd = std::make_shared<PlainBuffer>(62);
    PlainTarget foreign(described(8, 8));
    orv::TextureDescription sampled = described(8, 8);
    sampled.samples = 4;
    PlainTarget many(sampled);
    const uint8_t bytes[64] = {};
    EXPECT_FALSE(door->upload(foreign, bytes, 32, {}));
    // Repeated on purpose: the same sentence is reported once, so nine refused calls leave seven
    // reports.
    EXPECT_FALSE(door->upload(foreign, bytes, 32, {}));
    EXPECT_FALSE(door->readBack(many, {}));
    // 64 bytes are whole words, so here the kind of buffer is refused, not its size. The 62 byte
    // buffer gives the same sentence, which carries no numbers, and adds no second report.
    EXPECT_FALSE(door->fillBuffer(plain, 1));
    EXPECT_FALSE(door->fillBuffer(odd, 1));
    // Sentences about a part carry its size and offset, so refusals with different numbers are
    // reported separately.
    EXPECT_FALSE(door->fillBufferPart(plain, 1, 0, 0));
    EXPECT_FALSE(door->fillBufferPart(plain, 1, 6, 4));
    EXPECT_FALSE(door->uploadBuffer(plain, 64, bytes, 4));
    EXPECT_FALSE(door->uploadBuffer(plain, 0, nullptr, 4));
    const std::string prefix = "The portable door: ";
    EXPECT_EQ(reporting.reports,
              (std::vector<std::string>{
                  prefix + "an upload into 'a target of another device' was refused: a colour target of this device, "
                           "not only in the tiles and not a volume, a rectangle inside it, and rows of at least its "
                           "width's bytes.  This is a fault in the program.",
                  prefix + "a read-back was refused: a target not only in the tiles, of one sample and one layer, not "
                           "a volume, and a rectangle inside it.  This is a fault in the program.",
                  prefix + "a fill was refused: a buffer the graphics write (RenderDevice::createStorageBuffer), of a "
                           "whole number of four bytes.  This is a fault in the program.",
                  prefix + "a fill of part of a buffer was refused: a buffer the graphics write "
                           "(RenderDevice::createStorageBuffer), and a part of it of whole 32-bit words, inside it (0 "
                           "bytes from byte 0).  This is a fault in the program.",
                  prefix + "a fill of part of a buffer was refused: a buffer the graphics write "
                           "(RenderDevice::createStorageBuffer), and a part of it of whole 32-bit words, inside it (4 "
                           "bytes from byte 6).  This is a fault in the program.",
                  prefix + "an upload into part of a buffer was refused: a buffer the graphics write "
                           "(RenderDevice::createStorageBuffer), and a part of it of whole 32-bit words, inside it (4 "
                           "bytes from byte 64).  This is a fault in the program.",
                  prefix + "an upload into part of a buffer was refused: a buffer the graphics write "
                           "(RenderDevice::createStorageBuffer), and a part of it of whole 32-bit words, inside it (4 "
                           "bytes from byte 0).  This is a fault in the program."}));
}

TEST_F(DoorTransfers, ABufferReadBackHoldsItsBufferUntilTheFrameIsDone) {
    auto door = makeDoor();
    auto buffer = std::make_shared<PlainBuffer>(8);
    // Watches the buffer without keeping it alive.
    std::weak_ptr<orv::Buffer> seen = buffer;
    auto back = door->readBack(buffer);
    // With the test's own reference gone, only what the read-back holds can keep the buffer from
    // expiring.
    buffer.reset();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->ready);
    EXPECT_FALSE(seen.expired());
    ASSERT_EQ(frame.bufferReads.size(), 1u);
    // Plays the part of the graphics: the record must be filled and marked ready before the wait,
    // since that is when the result is completed and the buffer let go.
    frame.bufferReads[0]->bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    frame.bufferReads[0]->ready = true;
    frame.wait();
    EXPECT_TRUE(seen.expired());
    EXPECT_TRUE(back->ready);
    EXPECT_EQ(back->bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // A frame whose record never became ready leaves the result not ready for ever.
    auto never = door->readBack(std::make_shared<PlainBuffer>(8));
    // Nothing marked this second record ready, so the wait finishes without completing the result.
    frame.wait();
    EXPECT_FALSE(never->ready);
    // No buffer still gives a result object, one that is not ready, so a caller can look at it
    // without a null check. The refused target read-back above gives an empty result instead.
    auto none = door->readBack(std::shared_ptr<orv::Buffer>());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->ready);
}

} // namespace
