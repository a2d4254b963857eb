#pragma once
// Checks of single bindings and of resource counts against the chosen graphics: an array of
// pictures, the per-stage and per-pipeline descriptor limits, and a sampler that filters
// anisotropically. Same conventions as ModuleChecks.h: an empty string when the module may run,
// else one sentence beginning "it". Pure functions: any thread, several at once.

#include <cstdint>
#include <string>
#include <string_view>

#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/shaders/SpirvModule.h"

namespace orv::vulkan {

// How the device may index arrays of pictures.
struct ArrayIndexingFacts {
    bool dynamicArrayIndexing = false;
    bool nonUniformArrayIndexing = false;
    bool arrayIndexingSwitchedOff = false;
};

inline ArrayIndexingFacts arrayIndexingOf(const Capabilities& caps) {
    return {caps.dynamicArrayIndexing, caps.nonUniformArrayIndexing, caps.arrayIndexingSwitchedOff};
}

// What one stage of a render pipeline binds.
struct StageCounts {
    uint32_t storageBuffers = 0;
    uint32_t pictures = 0; // sampled images, array elements counted
    uint32_t samplers = 0;
    uint32_t targetsReadInPlace = 0; // input attachments
    uint32_t rayScenes = 0;
    uint32_t targetsDrawnInto = 0;
};

// Vulkan's limits of the chosen graphics, by their Vulkan names.
struct StageLimits {
    uint32_t maxPerStageDescriptorStorageBuffers = 0;
    uint32_t maxPerStageDescriptorSampledImages = 0;
    uint32_t maxPerStageDescriptorSamplers = 0;
    uint32_t maxPerStageDescriptorInputAttachments = 0;
    uint32_t maxPerStageResources = 0;
    uint32_t maxPerStageDescriptorAccelerationStructures = 0; // 0 unless ray queries are in use
    uint32_t maxDescriptorSetSampledImages = 0;
};

// An array binding (count other than 1) whose first element sits at `firstSlot` of a stage's
// `slotLimit` texture slots.
std::string checkTextureArrays(const SpirvModule::Binding& binding, uint32_t firstSlot,
                               uint32_t slotLimit, const ArrayIndexingFacts& indexing,
                               std::string_view graphics);

// One stage's counts (`stage`: "vertex", "fragment", "post-tessellation vertex"), then the
// pictures of the whole pipeline.
std::string checkStageLimits(std::string_view stage, const StageCounts& counts,
                             uint32_t pipelinePictures, const StageLimits& limits,
                             std::string_view graphics);

// A sampler binding: the two anisotropic samplers need samplerAnisotropy.
std::string checkSamplerAnisotropy(uint32_t binding, bool samplerAnisotropy,
                                   std::string_view graphics);

} // namespace orv::vulkan
