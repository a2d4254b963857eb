#pragma once
// The program's one flag for a restart under way: set (by exchange) while the program starts its
// successor after a stuck draw; the settings are not saved meanwhile. Any thread.

#include <atomic>
#include <cstdint>

namespace zq::win {

// One byte, changed only by atomic exchange.
extern std::atomic<uint8_t> restartUnderWay;

} // namespace zq::win
