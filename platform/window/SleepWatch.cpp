/*
 * Polls two clocks and reports a wake-up when their difference has jumped since the last one
 * reported.
 */
#include "platform/window/SleepWatch.h"

#include <time.h>

namespace orv::win::detail {
namespace {

constexpr int64_t kLeastSleepNs = 2'000'000'000;

int64_t nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

// Read one after the other: a pause between the reads widens the gap slightly.
std::array<int64_t, 2> SleepWatch::systemClocks() { return {nanoseconds(CLOCK_MONOTONIC), nanoseconds(CLOCK_BOOTTIME)}; }

SleepWatch::SleepWatch(Clocks clocks) : clocks_(clocks) {
    const auto [monotonic, boot] = clocks_();
    gap_ = boot - monotonic;
}

bool SleepWatch::wokeUp() {
    const auto [monotonic, boot] = clocks_();
    const int64_t gap = boot - monotonic;
    // The stored gap stays on false, so short sleeps add up: two of 1.5 s report at the second.
    if (gap - gap_ <= kLeastSleepNs) return false;
    gap_ = gap;
    return true;
}

} // namespace orv::win::detail
