#pragma once
// The presenter's shader functions, carried inside the program as SPIR-V and added to the device's
// shader library when a presenter is made: the vertex functions place one triangle over the
// viewport (the output pass's own also hands its block to the fragments), the fragment functions
// place the picture (pixel for pixel, fitted into a rectangle, or scaled up with the cubic
// filter), convert and encode it.

#include <cstdint>
#include <span>

namespace orv::vulkan::detail {

inline constexpr const char* kPresentVertex = "orvPresentVertex";
inline constexpr const char* kPresentOutputVertex = "orvPresentOutputVertex";
inline constexpr const char* kPresentPixels = "orvPresentPixels";
inline constexpr const char* kPresentFitted = "orvPresentFitted";
inline constexpr const char* kPresentCubic = "orvPresentCubic";

// The modules' words; static, so any thread may read them.
std::span<const uint32_t> presentVertexWords();
std::span<const uint32_t> presentOutputVertexWords();
std::span<const uint32_t> presentPixelsWords();
std::span<const uint32_t> presentFittedWords();
std::span<const uint32_t> presentCubicWords();

} // namespace orv::vulkan::detail
