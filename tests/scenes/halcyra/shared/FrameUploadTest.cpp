// Uploading a per-frame list: what is refused takes no slot and leaves the door alone, and every
// slot taken goes back once, when the frame's closures run.
#include "scenes/halcyra/shared/FrameUpload.h"

#include "tests/scenes/framework/RecordingDevice.h"
#include "tests/scenes/framework/RecordingDoor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zq::test::RecordedDynamicBuffer;
using zq::test::RecordingDoor;

TEST(FillForFrame, RefusalsTakeNoSlotAndAskNothingOfTheDoor)
{
    struct Case {
        const char* what;
        bool buffer;
        size_t bytes;
        bool refuseUpdate;
        bool filled;
    };
    const Case cases[] = {
        {"a list that fits", true, 64, false, true},
        {"a list that fills the buffer", true, 128, false, true},
        {"an empty list", true, 0, false, false},
        {"a list larger than the buffer", true, 132, false, false},
        {"no buffer", false, 64, false, false},
        {"an update the buffer refuses", true, 64, true, false},
    };
    // The source is longer than the largest request, 132 bytes, so a copy that should have been
    // refused would still read inside it and show up as a failed check.
    const std::vector<uint8_t> bytes(256, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDoor door;
        auto buffer = std::make_shared<RecordedDynamicBuffer>(128);
        buffer->refuseUpdates = c.refuseUpdate;
        // Stays null for the "no buffer" case, while buffer itself still exists, so its counters
        // can be read and found at zero.
        std::shared_ptr<orv::DynamicBuffer> given;
        if (c.buffer)
            given = buffer;
        EXPECT_EQ(zq::fillForFrame(door, given, bytes.data(), c.bytes), c.filled);
        EXPECT_EQ(buffer->updates, c.filled ? 1 : 0);
        EXPECT_EQ(door.done.size(), c.filled ? 1u : 0u);
        if (c.filled) {
            EXPECT_EQ(buffer->latest.size(), c.bytes);
            EXPECT_EQ(std::memcmp(buffer->latest.data(), bytes.data(), c.bytes), 0);
        }
        // Nothing may go back before the frame's closures run: a filled case moves from 0 releases
        // to 1 at runDone, a refused one stays at 0.
        EXPECT_EQ(buffer->releases, 0);
        door.runDone();
        EXPECT_EQ(buffer->releases, buffer->updates);
    }
}

TEST(FillForFrame, EachSlotGoesBackOnceAndTheClosuresHoldTheBuffer)
{
    RecordingDoor door;
    auto buffer = std::make_shared<RecordedDynamicBuffer>(64);
    std::shared_ptr<orv::DynamicBuffer> held = buffer;
    const std::vector<float> list{1.0f, 2.0f, 3.0f};
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(zq::fillForFrame(door, held, list));
    // The refused empty list leaves updates at 3, not 4, and must add no closure that holds the
    // buffer.
    EXPECT_FALSE(zq::fillForFrame(door, held, std::vector<float>{}));
    EXPECT_EQ(buffer->updates, 3);
    EXPECT_EQ(buffer->latest.size(), sizeof(float) * 3);
    EXPECT_EQ(buffer->releases, 0);

    // The scene may let go of its buffer; the frame's closures keep it until they have run.
    held.reset();
    // The local buffer plus one reference in each of the three closures; held no longer counts.
    EXPECT_EQ(buffer.use_count(), 4);
    door.runDone();
    EXPECT_EQ(buffer->releases, 3);
    // The closures must be destroyed once run, or their references would keep the count at 4.
    EXPECT_EQ(buffer.use_count(), 1);
}

} // namespace
