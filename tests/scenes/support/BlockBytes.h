#pragma once
// Looking at a scene's uniform block byte by byte in tests: the block a scene writes over a
// pattern (so that a byte it leaves unwritten shows), and comparisons of raw bytes. Test thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zq::test {

// The scene's block for a drawing of that size, written over a pattern of 0xA5 bytes.
template <typename S>
typename S::Block blockOver(const S& scene, float width, float height) {
    typename S::Block block;
    std::memset(&block, 0xA5, sizeof block);
    scene.uniforms(&block, width, height);
    return block;
}

// The four bytes at `offset` of a block, as a word and as a float.
template <typename B>
uint32_t wordAt(const B& block, size_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&block) + offset, 4);
    return v;
}
template <typename B>
float floatAt(const B& block, size_t offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&block) + offset, 4);
    return v;
}

inline bool allZero(const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

inline bool sameBytes(const void* a, const void* b, size_t count) {
    return std::memcmp(a, b, count) == 0;
}

} // namespace zq::test
