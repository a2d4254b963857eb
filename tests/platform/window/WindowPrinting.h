/*
 * Turns key presses, rectangles, frames and properties into readable text when a gtest comparison
 * fails. gtest finds a PrintTo by the namespace of its argument's type, so each overload must stay
 * in the namespace of the type it prints.
 */
#pragma once
// The window's records as test failures print them.

#include "platform/window/DisplayServer.h"
#include "platform/window/WindowEvents.h"
#include "platform/window/WindowPlacement.h"

#include <ostream>

namespace orv::win {

inline void PrintTo(const KeyPress& key, std::ostream* os) {
    *os << "{0x" << std::hex << key.virtualKey << std::dec << ", system " << int(key.system) << ", control "
        << int(key.control) << "}";
}

inline void PrintTo(const ScreenRect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

inline void PrintTo(const FrameInsets& f, std::ostream* os) {
    *os << "{" << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom << "}";
}

inline void PrintTo(const KeptFrame& f, std::ostream* os) {
    PrintTo(f.insets, os);
    *os << (f.placesFrame ? " placed by its frame" : " placed by its area") << " under \"" << f.manager << "\"";
}

namespace detail {
// Only the type, format and byte count are printed, not the bytes, which keeps long properties
// from flooding a failure.
inline void PrintTo(const Property& p, std::ostream* os) {
    *os << p.type << "/" << int(p.format) << " [" << p.bytes.size() << " bytes]";
}
} // namespace detail

} // namespace orv::win
