/*
 * Drives a DriverCallWatch by hand, with made-up times, to pin down how it notices driver calls
 * that take too long or come too far apart. Calls claim slots through enter, while leaveDriverCall
 * passes a call's result on and books it on the calling thread's current watch. The stall rules
 * are tested through record directly, which takes the gap before a call and the call's length in
 * nanoseconds, so long waits need no sleeping. The watch pointer and the timestamp list outlive a
 * single test, so a test that sets them also puts them back.
 */
#include "render/vulkan/driver/DriverCallWatch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace orv::vulkan::detail;

namespace {

// Nanoseconds in a millisecond, the unit of all times handed to the watch.
constexpr int64_t kMs = 1'000'000;

TEST(DriverCallWatch, SlotsAreClaimedInOrderAndNeverReadAsFree) {
    DriverCallWatch watch;
    // A slot holding 0 counts as free, so a start time of 0 is stored as 1; otherwise the second
    // call would claim slot 0 again.
    EXPECT_EQ(watch.enter(0), 0);
    EXPECT_EQ(watch.slots[0].load(), 1);
    EXPECT_EQ(watch.enter(1), 1);
    EXPECT_EQ(watch.slots[1].load(), 1);
    EXPECT_EQ(watch.enter(2), 2);
    EXPECT_EQ(watch.slots[2].load(), 2);
    // Each slot gets its own value, so the loop after the refused call would show one that had
    // been overwritten.
    for (int i = 3; i < 64; ++i)
        EXPECT_EQ(watch.enter(1000 + i), i);

    // The 65th call finds nothing and changes nothing.
    EXPECT_EQ(watch.enter(5000), -1);
    for (int i = 3; i < 64; ++i)
        EXPECT_EQ(watch.slots[i].load(), 1000 + i);

    // A cleared slot is the first one found again.
    watch.slots[7].store(0);
    EXPECT_EQ(watch.enter(77), 7);
}

TEST(DriverCallWatch, WithoutAWatchTheResultPassesThroughUntouched) {
    ASSERT_EQ(currentWatch, nullptr);
    // Zeroed first so that a write to it would show: without a watch, even a 500 ms call must
    // leave no trace.
    lastCallEnd = 0;
    EXPECT_EQ(leaveDriverCall(VK_ERROR_DEVICE_LOST, 500 * kMs), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(leaveDriverCall(VK_SUCCESS, 1), VK_SUCCESS);
    EXPECT_EQ(lastCallEnd, 0);
}

TEST(DriverCallWatch, LeavingBooksTheCallOnTheThreadsWatch) {
    // A new thread has no earlier driver call behind it, which the check of the gap history below
    // relies on.
    std::thread([] {
        DriverCallWatch watch;
        watch.startedAt = steadyNowNs();
        currentWatch = &watch;
        EXPECT_EQ(leaveDriverCall(VK_ERROR_OUT_OF_HOST_MEMORY, 2 * kMs), VK_ERROR_OUT_OF_HOST_MEMORY);
        EXPECT_EQ(watch.calls.load(), 1);
        EXPECT_NE(lastCallEnd, 0);
        // The thread's first call had no call before it, so its gap is long.
        EXPECT_EQ(watch.gapHistory.load(), 1);
        EXPECT_GE(watch.firstCallAt.load(), 0);

        // With the timestamp switch on, each booked call leaves its end time in the list.
        {
            std::lock_guard lock(callTimestampsMutex);
            callTimestampsOn = true;
            callTimestamps.clear();
        }
        // The lock above has to end before this call, which adds to the list that the mutex
        // guards.
        leaveDriverCall(VK_SUCCESS, kMs);
        {
            std::lock_guard lock(callTimestampsMutex);
            EXPECT_EQ(callTimestamps, std::vector<int64_t>{lastCallEnd});
            callTimestampsOn = false;
            callTimestamps.clear();
        }
        EXPECT_EQ(watch.calls.load(), 2);
        // The watch lives on this thread's stack, so the pointer is cleared before it goes.
        currentWatch = nullptr;
    }).join();
}

struct Call {
    int64_t gapMs;
    int64_t callMs;
    bool stalledAfter;
    int64_t ageMs = -1; // when not -1, how long the watch has run when this call ends
};

struct StallCase {
    const char* name;
    int64_t ageMs; // how long the watch has run before the first call
    std::vector<Call> calls;
};

TEST(DriverCallWatch, StallRules) {
    // Long means 150 ms for a call and 25 ms for a gap, both inclusive. Two long gaps stall when
    // they are at most one short gap apart: long, short, long does, but a second short gap between
    // them pushes the first one out of reach.
    const std::vector<StallCase> cases = {
        {"quiet calls", 0, {{1, 1, false}, {1, 1, false}, {1, 1, false}, {1, 1, false}}},
        {"one long call", 0, {{1, 150, true}}},
        {"a call just short of long", 0, {{1, 149, false}, {1, 1, false}}},
        {"first call late after the start", 200, {{1, 1, true}}},
        {"one long gap then a short one", 0, {{30, 1, false}, {1, 1, false}}},
        {"a second call late after a long first gap", 0, {{30, 1, false}, {1, 1, true, 200}}},
        {"a second call late after a short first gap", 0, {{1, 1, false}, {1, 1, false, 200}}},
        {"two long gaps at the start", 0, {{30, 1, false}, {30, 1, true}}},
        {"long, short, long gaps", 0, {{1, 1, false}, {1, 1, false}, {30, 1, false}, {1, 1, false}, {30, 1, true}}},
        {"long, short, short, long gaps",
         0,
         {{1, 1, false}, {1, 1, false}, {30, 1, false}, {1, 1, false}, {1, 1, false}, {30, 1, false}}},
        {"a gap of exactly 25 ms is long", 0, {{1, 1, false}, {1, 1, false}, {25, 1, false}, {25, 1, true}}},
        {"a gap of 24 ms is not", 0, {{1, 1, false}, {1, 1, false}, {24, 1, false}, {24, 1, false}}},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverCallWatch watch;
        watch.startedAt = steadyNowNs() - c.ageMs * kMs;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            // Moving the start back makes the watch look older: with 200, this call ends about 200
            // ms after the start.
            if (c.calls[i].ageMs >= 0)
                watch.startedAt = steadyNowNs() - c.calls[i].ageMs * kMs;
            watch.record(c.calls[i].gapMs * kMs, c.calls[i].callMs * kMs);
            EXPECT_EQ(watch.stalled.load(), c.calls[i].stalledAfter) << "after call " << i;
        }
        EXPECT_EQ(watch.calls.load(), static_cast<int32_t>(c.calls.size()));
    }
}

TEST(DriverCallWatch, TheCallAfterALongOneStallsWhateverItsLength) {
    DriverCallWatch watch;
    watch.startedAt = steadyNowNs();
    watch.record(kMs, 1);
    watch.record(kMs, 150 * kMs);
    EXPECT_TRUE(watch.stalled.load());
    EXPECT_TRUE(watch.lastCallLong.load());
    watch.stalled = false; // so that the next call's own verdict shows
    watch.record(kMs, 1);
    EXPECT_TRUE(watch.stalled.load());
    EXPECT_FALSE(watch.lastCallLong.load());
    watch.stalled = false;
    watch.record(kMs, 1);
    EXPECT_FALSE(watch.stalled.load());
}

TEST(DriverCallWatch, GapsAreKept) {
    DriverCallWatch watch;
    watch.startedAt = steadyNowNs();
    watch.record(5 * kMs, 1);
    watch.record(40 * kMs, 1);
    watch.record(2 * kMs, 1);
    EXPECT_EQ(watch.lastGap.load(), 2 * kMs);
    EXPECT_EQ(watch.longestGap.load(), 40 * kMs);
    // One bit per gap, set for a long one: of 5, 40 and 2 ms only the middle gap counts.
    EXPECT_EQ(watch.gapHistory.load(), 0b010);
    EXPECT_GE(watch.firstCallAt.load(), 0);
    EXPECT_FALSE(watch.lastCallLong.load());
}

} // namespace
