/*
 * Wraps the word arrays of the two built-in tessellation modules in spans that own nothing,
 * pairing each array with its separate count because an extern array of unknown bound carries no
 * length.
 */
#include "render/vulkan/pipelines/TessellationBuiltins.h"

#include <cstddef>

namespace orv::vulkan::detail {

// Assembled from shaders/builtins at build time.
extern const uint32_t korvTessellationPatchVertexWords[];
extern const size_t korvTessellationPatchVertexWordCount;
extern const uint32_t korvTessellationFactorsWords[];
extern const size_t korvTessellationFactorsWordCount;

std::span<const uint32_t> tessellationPatchVertexWords() {
    return {korvTessellationPatchVertexWords, korvTessellationPatchVertexWordCount};
}

std::span<const uint32_t> tessellationFactorsWords() {
    return {korvTessellationFactorsWords, korvTessellationFactorsWordCount};
}

} // namespace orv::vulkan::detail
