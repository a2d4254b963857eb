#include "render/vulkan/present/PresentBuiltins.h"

// Compiled from shaders/present at build time.
#include "orvPresentFragment.h"
#include "orvPresentVertex.h"

#include <iterator>

namespace orv::vulkan::detail {

std::span<const uint32_t> presentVertexWords() { return {kOrvPresentVertexWords, std::size(kOrvPresentVertexWords)}; }

std::span<const uint32_t> presentFragmentWords() {
    return {kOrvPresentFragmentWords, std::size(kOrvPresentFragmentWords)};
}

} // namespace orv::vulkan::detail
