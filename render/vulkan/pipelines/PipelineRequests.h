#pragma once
// The pure half of the render device's pipeline requests: how each request becomes a
// PipelineDescription, the tests of a whole described request, and the text key that the
// pipeline cache and the recipe list use. Nothing here touches the graphics; every function may
// be called from any thread.

#include "render/PipelineDescription.h"
#include "render/RenderPipelineDescription.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::vulkan::detail {

// How a request treats the cache and the recipe list.
enum class PipelineRequestMode : uint8_t {
    RecordAndWait = 0,  // record the recipe; wait for a making under way
    NoWait = 1,         // record nothing; a key present gives nothing at once, an absent one is made here
    WaitUnrecorded = 2, // record nothing; otherwise as RecordAndWait (so is every other value)
};

// The process-local key of a request: equal keys mean equal pipelines.
std::string pipelineKey(std::string_view vertex, std::string_view fragment, const orv::PipelineDescription& description);
// The same key appended to `key`, which allocates nothing once `key` has the room.
void appendPipelineKey(std::string& key, std::string_view vertex, std::string_view fragment,
                       const orv::PipelineDescription& description);
// The key of singleTargetDescription(color, hasDepth, blend, hasStencil, additive, samples) appended
// to `key`, without making the description (whose target list would be allocated).
void appendSingleTargetKey(std::string& key, std::string_view vertex, std::string_view fragment,
                           orv::PixelFormat color, bool hasDepth, bool blend, bool hasStencil, bool additive,
                           uint32_t samples);

// The description of createPipeline: one colour target; additive counts only with blending.
orv::PipelineDescription singleTargetDescription(orv::PixelFormat color, bool hasDepth, bool blend, bool hasStencil,
                                                 bool additive, uint32_t samples);
// The description of createTessellationPipeline: one colour target, tessellated.
orv::PipelineDescription tessellatedDescription(orv::PixelFormat color, bool hasDepth, uint32_t tessellationCeiling,
                                                bool blend, uint32_t samples);
// The description of createPipelineForTargets: those colour targets, every other field at its default.
orv::PipelineDescription targetsDescription(std::span<const orv::PixelFormat> colors);

// The refusal sentence of a described request, or empty when it may be asked for.
std::string describedPipelineRefusal(const orv::RenderPipelineDescription& request);
// The description a described request stands for (after describedPipelineRefusal passed it).
orv::PipelineDescription describedDescription(const orv::RenderPipelineDescription& request);

} // namespace orv::vulkan::detail
