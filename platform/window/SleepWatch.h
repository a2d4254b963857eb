#pragma once
// Tells the window that the computer slept and woke up. The boot clock runs on through a
// suspension and the monotonic clock does not, so the gap between them grows by the time asleep;
// a growth of more than two seconds since the last look is a wake-up. (Nothing here can tell in
// advance that the computer is about to sleep.) Main thread.

#include <array>
#include <cstdint>

namespace orv::win::detail {

class SleepWatch {
public:
    // {monotonic, boot} in nanoseconds.
    using Clocks = std::array<int64_t, 2> (*)();
    static std::array<int64_t, 2> systemClocks();

    explicit SleepWatch(Clocks clocks = systemClocks);
    // True once for each sleep since the last call.
    bool wokeUp();

private:
    Clocks clocks_;
    int64_t gap_ = 0;
};

} // namespace orv::win::detail
