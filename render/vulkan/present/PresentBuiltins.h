#pragma once
// The output pass's two shader functions, carried inside the program as SPIR-V and added to the
// device's shader library when a presenter is made: the vertex function places one triangle over
// the viewport, the fragment function places, converts and encodes the picture.

#include <cstdint>
#include <span>

namespace orv::vulkan::detail {

inline constexpr const char* kPresentVertex = "orvPresentVertex";
inline constexpr const char* kPresentFragment = "orvPresentFragment";

// The modules' words; static, so any thread may read them.
std::span<const uint32_t> presentVertexWords();
std::span<const uint32_t> presentFragmentWords();

} // namespace orv::vulkan::detail
