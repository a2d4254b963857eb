#pragma once
// Bookkeeping around the driver calls that may take seconds (pipeline compiles). A thread may
// carry a watch: while a call runs, its start time sits in one of 64 slots so that another thread
// can see how long it has been running; after the call the gap since the thread's previous call
// and the call's length are recorded, and a sticky stalled flag goes up when calls get long or
// come with long pauses. The watch also counts the memory-full and driver failures its thread met.
//
// Nothing in this program installs a watch, so on every thread `currentWatch` stays null and
// leaveDriverCall hands its result straight back.

#include "render/vulkan/driver/VulkanCompat.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace orv::vulkan::detail {

// Nanoseconds of the steady clock.
int64_t steadyNowNs();

struct DriverCallWatch {
    static constexpr int kSlots = 64;
    static constexpr int64_t kLongCallNs = 150'000'000;
    static constexpr int64_t kLongGapNs = 25'000'000;

    std::atomic<int64_t> slots[kSlots] = {}; // start time of a call in progress, 0 when free
    std::atomic<int32_t> calls{0};
    std::atomic<int64_t> startedAt{0};        // set by the watch's maker
    std::atomic<int32_t> gapHistory{0};       // bit 0: the latest gap was long; bits 1, 2 the two before
    std::atomic<int64_t> lastGap{0};
    std::atomic<int64_t> longestGap{0};
    std::atomic<int64_t> firstCallAt{-1};     // from startedAt to the end of the first call
    std::atomic<bool> stalled{false};
    std::atomic<bool> lastCallLong{false};
    std::atomic<int32_t> state{0};            // 0 working, 1 set aside, 2 set aside and noticed
    std::atomic<uint64_t> outOfMemoryCount{0};
    std::atomic<uint64_t> driverFailureCount{0};

    // Claims a free slot for a call that begins at startNs; its index, or -1 when all are busy.
    // The caller writes 0 into the slot after the call. Owner thread; watchers only read slots.
    int32_t enter(int64_t startNs);
    // Books one finished call: the gap before it and its length. Owner thread.
    void record(int64_t gapNs, int64_t callNs);
};

// The calling thread's watch; null unless one was installed on the thread.
extern thread_local DriverCallWatch* currentWatch;
// When the thread's previous timed call ended; 0 before the first.
extern thread_local int64_t lastCallEnd;

// Books a finished call on the calling thread's watch, if it has one, and returns result as is.
VkResult leaveDriverCall(VkResult result, int64_t durationNs);

// The process-wide list of call end times, kept only while the switch is on (never in this
// program). Both guarded by callTimestampsMutex.
extern std::mutex callTimestampsMutex;
extern bool callTimestampsOn;
extern std::vector<int64_t> callTimestamps;

} // namespace orv::vulkan::detail
