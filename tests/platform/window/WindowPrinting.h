#pragma once
// The window's records as test failures print them.

#include "platform/window/DisplayServer.h"
#include "platform/window/WindowEvents.h"

#include <ostream>

namespace orv::win {

inline void PrintTo(const KeyPress& key, std::ostream* os) {
    *os << "{0x" << std::hex << key.virtualKey << std::dec << ", system " << int(key.system) << ", control "
        << int(key.control) << "}";
}

inline void PrintTo(const ScreenRect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace detail {
inline void PrintTo(const Property& p, std::ostream* os) {
    *os << p.type << "/" << int(p.format) << " [" << p.bytes.size() << " bytes]";
}
} // namespace detail

} // namespace orv::win
