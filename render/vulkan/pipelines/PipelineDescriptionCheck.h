#pragma once
// The test of a render pipeline's description, against itself and against what the graphics can
// draw, made before any shader is loaded. Pure; any thread.

#include "render/PipelineDescription.h"
#include "render/vulkan/context/Capabilities.h"

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

// Turns a pixel format into the name messages show (orv::pixelFormatName).
using FormatNamer = std::string (*)(orv::PixelFormat);

// Empty when the description can be made; otherwise the first problem as one clause, which the
// pipeline maker puts behind its own words. depthAlone: the request has no fragment function.
// The three masks hold bit f for pixel format f (Capabilities::formatsTested and the two after).
std::string checkPipelineDescription(const orv::PipelineDescription& description, bool depthAlone,
                                     const CapabilitySummary& summary, uint32_t formatsTested,
                                     uint32_t formatsRenderable, uint32_t formatsBlendable, FormatNamer formatName);

} // namespace orv::vulkan::detail
