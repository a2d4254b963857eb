#pragma once
// The picture and target formats of the portable interface, and their names for messages. What
// each format is on the graphics (Vulkan format, block size, aspects) is the back end's business.

#include <cstdint>
#include <string>

namespace orv {

// One byte in descriptions, keys and files: the numbers never change.
enum class PixelFormat : uint8_t {
    RGBA16Float = 0,
    BGRA8Unorm = 1,
    Depth32Float = 2,
    R8Unorm = 3,
    RGBA32Float = 4,
    Stencil8 = 5,
    R16Float = 6,
    ASTC4x4sRGB = 7,
    ASTC4x4HDR = 8,
    Depth16Unorm = 9,
    R32Float = 10,
    RGBA8sRGB = 11,
    R16Uint = 12,
    RG16Float = 13,
    RGBA8Unorm = 14,
    Depth32FloatStencil8 = 15,
    R32Uint = 16,
    R8Uint = 17,
    RGB10A2Unorm = 18,
};

// How many formats there are; every value from here up names none.
inline constexpr uint32_t kPixelFormatCount = 19;

namespace detail {
// The names messages show, indexed by the format's number. The back end's format table points
// at these texts too, so a format has exactly one name.
inline constexpr const char* kPixelFormatNames[kPixelFormatCount] = {
    "RGBA16Float", "BGRA8Unorm", "Depth32Float", "R8Unorm", "RGBA32Float",
    "Stencil8", "R16Float", "ASTC4x4sRGB", "ASTC4x4HDR", "Depth16Unorm",
    "R32Float", "RGBA8sRGB", "R16Uint", "RG16Float", "RGBA8Unorm",
    "Depth32FloatStencil8", "R32Uint", "R8Uint", "RGB10A2Unorm",
};
} // namespace detail

// The format's name; empty for a number past the table. May be called from any thread.
std::string pixelFormatName(PixelFormat format);

} // namespace orv
