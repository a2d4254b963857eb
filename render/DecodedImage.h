#pragma once
// A decoded picture as the engine uploads it: four half floats a pixel (red, green, blue, alpha),
// linear light with the colour premultiplied by alpha, rows of `width` pixels with the picture's
// bottom row first. 0 by 0 without pixels means that the picture was not read; any image with a
// zero side or no pixels counts as not read.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

// An allocator whose resize leaves new elements unwritten, so that a decoder that writes every
// pixel does not first fill the whole picture with zeros.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Half floats whose resize does not fill (what it adds is written by the caller).
using HalfPixels = std::vector<uint16_t, UnfilledAllocator<uint16_t>>;

// Equal when both hold the same halves in the same order (either way round).
inline bool operator==(const HalfPixels& a, const std::vector<uint16_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    HalfPixels pixels; // IEEE 754 binary16, 4 × width × height

    bool isEmpty() const { return width == 0 || height == 0 || pixels.empty(); }
};

} // namespace orv
