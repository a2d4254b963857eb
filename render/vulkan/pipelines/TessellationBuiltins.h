#pragma once
// The engine's own tessellation stages, carried inside the program as SPIR-V 1.5: the patch
// vertex function (one vertex a patch, whose index becomes the patch number) and the factors
// function (a control stage that reads each patch's six half-float factors from binding 212 and
// holds them to the pipeline's ceiling). Both are added to the device's shader library under
// their entry names before each tessellated making.

#include <cstdint>
#include <span>

namespace orv::vulkan::detail {

inline constexpr const char* kTessellationPatchVertex = "orvTessellationPatchVertex";
inline constexpr const char* kTessellationFactors = "orvTessellationFactors";
// The specialization constant through which the ceiling reaches the factors function (a float).
inline constexpr uint32_t kTessellationCeilingId = 65536;
// Bytes of the factor buffer per patch: six half floats.
inline constexpr uint32_t kTessellationFactorBytes = 12;

// The modules' words; static, so any thread may read them.
std::span<const uint32_t> tessellationPatchVertexWords();
std::span<const uint32_t> tessellationFactorsWords();

} // namespace orv::vulkan::detail
