/*
 * Measures from an origin held in a function-local static, which C++ initialises once even when
 * several threads call first.
 */
#include "app/Clock.h"

#include <chrono>

namespace zq::win {

double secondsSinceStart() {
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    const auto since = std::chrono::steady_clock::now() - origin;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
}

} // namespace zq::win
