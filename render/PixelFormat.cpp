/*
 * Checks a format's number before indexing the name table, so 19 reads nothing.
 */
#include "render/PixelFormat.h"

namespace orv {

std::string pixelFormatName(PixelFormat format) {
    const auto index = static_cast<uint8_t>(format);
    if (index >= kPixelFormatCount) return {};
    return detail::kPixelFormatNames[index];
}

} // namespace orv
