#pragma once
// Key presses as test failures print them: {0x0d, system 1, control 0}.

#include "platform/windows/window/WindowEvents.h"

#include <ostream>

namespace orv::win {

inline void PrintTo(const KeyPress& key, std::ostream* os) {
    *os << "{0x" << std::hex << key.virtualKey << std::dec << ", system " << int(key.system) << ", control "
        << int(key.control) << "}";
}

} // namespace orv::win
