/*
 * Holds the single definition of the restart flag that the header declares extern, so all users
 * share one object.
 */
#include "app/RestartFlag.h"

namespace zq::win {
// Starts at 0, no restart under way; while it is nonzero, drawScene sleeps in 50 ms steps before
// it reports that drawing stopped.
std::atomic<uint8_t> restartUnderWay{0};
} // namespace zq::win
