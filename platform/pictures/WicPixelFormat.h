#pragma once
// The identifiers of the two pixel formats the picture decoder converts to, with the values
// Windows gives them, so that callers name a format the way the system does.

#include <cstdint>

namespace orv::win {

struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend bool operator==(const GUID&, const GUID&) = default;
};

// 8-bit red, green, blue, alpha; colour not premultiplied.
inline constexpr GUID GUID_WICPixelFormat32bppRGBA{
    0xF5C7AD2D, 0x6A8D, 0x43DD, {0xA7, 0xA8, 0xA2, 0x99, 0x35, 0x26, 0x1A, 0xE9}};
// 8-bit red, green, blue, alpha; colour premultiplied by alpha.
inline constexpr GUID GUID_WICPixelFormat32bppPRGBA{
    0x3CC4A650, 0xA527, 0x4D37, {0xA9, 0x16, 0x31, 0x42, 0xC7, 0xEB, 0xED, 0xBA}};

} // namespace orv::win
