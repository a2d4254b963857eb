/*
 * Judges from the timing of driver calls whether a thread's work has begun to stall.
 * leaveDriverCall takes one clock reading at the end of a call, works out the gap since the
 * thread's previous call and passes both times to record, which updates the watch's counters and
 * may raise `stalled`. The watch and the previous end time are per thread, while the list of end
 * times is shared and guarded by its mutex. Slots are a separate path: enter claims one before a
 * call, and nothing here clears it afterwards. The code only ever raises `stalled`, so one bad
 * stretch stays visible after later calls run fast.
 */
#include "render/vulkan/driver/DriverCallWatch.h"

#include <algorithm>
#include <bit>
#include <chrono>

namespace orv::vulkan::detail {

// Not owned by this pointer: whoever installs a watch must keep it alive while the thread can
// still reach leaveDriverCall.
thread_local DriverCallWatch* currentWatch = nullptr;
thread_local int64_t lastCallEnd = 0;

// Guards both the switch and the list below, so the switch can be changed while other threads are
// finishing calls.
std::mutex callTimestampsMutex;
bool callTimestampsOn = false;
std::vector<int64_t> callTimestamps;

// The steady clock never steps back, so differences between readings are not upset by changes to
// the wall clock. Its starting point is arbitrary, so a single reading means nothing by itself.
int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes the lowest free slot. The compare-and-swap from 0 to the start time both claims the slot
// and publishes the time in one step, so a reader never sees a claimed slot without its time.
int32_t DriverCallWatch::enter(int64_t startNs) {
    // A busy slot must never read as free.
    const int64_t value = startNs < 2 ? 1 : startNs;
    // A failed exchange overwrites `expected` with the slot's present value, which is why it is
    // set back to 0 for each slot.
    for (int32_t i = 0; i < kSlots; ++i) {
        int64_t expected = 0;
        if (slots[i].compare_exchange_strong(expected, value))
            return i;
    }
    return -1;
}

// Meant for one thread per watch: the history is loaded and stored in separate steps, so two
// threads recording at once could lose a gap. The fields are atomic so that other threads may read
// them meanwhile.
void DriverCallWatch::record(int64_t gapNs, int64_t callNs) {
    lastGap.store(gapNs);
    int64_t longest = longestGap.load();
    // When the exchange fails it reloads `longest`, so the loop ends as soon as the stored maximum
    // is at least this gap.
    while (gapNs > longest && !longestGap.compare_exchange_weak(longest, gapNs)) {
    }

    // Keeps the last three gaps as bits, newest lowest. With 0b101 before and a gap of 30 ms, the
    // mask leaves 0b01, the shift gives 0b10 and the new long gap makes 0b011.
    const int32_t before = gapHistory.load();
    const int32_t after = ((before & 3) << 1) | (gapNs >= kLongGapNs ? 1 : 0);
    gapHistory.store(after);

    const int64_t since = steadyNowNs() - startedAt.load();
    // The exchange succeeds only while the field still holds -1, so later calls leave the first
    // call's time alone.
    int64_t unset = -1;
    firstCallAt.compare_exchange_strong(unset, since);

    // `n` is the number of calls booked before this one, so 0 means this is the first; the rules
    // below depend on how much history exists.
    const int32_t n = calls.fetch_add(1);

    const bool isLong = callNs >= kLongCallNs;
    const bool previousLong = lastCallLong.exchange(isLong);
    // One call of 150 ms or more is enough, whatever the gaps say. The call after a long one
    // raises the flag too, even when it is short itself.
    if (isLong || previousLong) {
        stalled.store(true);
        return;
    }

    // std::popcount accepts only unsigned types, hence the cast.
    const auto bitsOf = [](int32_t v) { return std::popcount(static_cast<uint32_t>(v)); };
    bool stall = false;
    // With no earlier call to compare with, the first is judged by the time from `startedAt` to
    // its end.
    if (n == 0) {
        stall = since >= kLongCallNs;
    } else if (n == 1) {
        // The second call stalls when both gaps were long, or when the first was long and at least
        // 150 ms have passed since `startedAt`.
        stall = ((before & 1) && since >= kLongCallNs) || (after & 3) == 3;
    } else {
        // The window covers only gaps that exist: 0b11 for the third call, 0b111 from the fourth
        // on. Two long gaps among the last three count as a stall, so gaps of 30, 5 and 40 ms give
        // 0b101 and raise the flag, while a lone long gap does not.
        const int32_t window = (1 << std::min(n, 3)) - 1;
        stall = bitsOf(before & window) >= 2 || bitsOf(after & 7) >= 2;
    }
    if (stall)
        stalled.store(true);
}

// Call it on the thread that made the driver call, straight after it, because the end time is read
// here and not passed in. The result is never examined or changed.
VkResult leaveDriverCall(VkResult result, int64_t durationNs) {
    DriverCallWatch* watch = currentWatch;
    if (!watch)
        return result;
    const int64_t now = steadyNowNs();
    // The gap runs from the end of the previous call to the end of this one, so it includes this
    // call's own time. It must be booked before lastCallEnd is overwritten. While lastCallEnd is
    // still 0 the gap is the whole clock reading.
    watch->record(now - lastCallEnd, durationNs);
    lastCallEnd = now;
    {
        // The lock is taken even when the switch is off, since the switch may only be read under
        // it.
        std::lock_guard lock(callTimestampsMutex);
        if (callTimestampsOn)
            callTimestamps.push_back(now);
    }
    return result;
}

} // namespace orv::vulkan::detail
