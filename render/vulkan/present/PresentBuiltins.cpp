/*
 * Wraps each shader's word array, brought in by the generated headers, in a span whose length is
 * taken from the array itself, so pointer and count cannot drift apart. The count is in 32-bit
 * words: a call that wants bytes needs four times as many.
 */
#include "render/vulkan/present/PresentBuiltins.h"

// Compiled from shaders/present at build time.
#include "orvPresentCubic.h"
#include "orvPresentFitted.h"
#include "orvPresentOutputVertex.h"
#include "orvPresentPixels.h"
#include "orvPresentVertex.h"

#include <iterator>

namespace orv::vulkan::detail {

std::span<const uint32_t> presentVertexWords() { return {kOrvPresentVertexWords, std::size(kOrvPresentVertexWords)}; }

std::span<const uint32_t> presentOutputVertexWords() {
    return {kOrvPresentOutputVertexWords, std::size(kOrvPresentOutputVertexWords)};
}

std::span<const uint32_t> presentPixelsWords() { return {kOrvPresentPixelsWords, std::size(kOrvPresentPixelsWords)}; }

std::span<const uint32_t> presentFittedWords() { return {kOrvPresentFittedWords, std::size(kOrvPresentFittedWords)}; }

std::span<const uint32_t> presentCubicWords() { return {kOrvPresentCubicWords, std::size(kOrvPresentCubicWords)}; }

} // namespace orv::vulkan::detail
