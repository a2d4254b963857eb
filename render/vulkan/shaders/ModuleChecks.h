#pragma once
// Checks of what a whole shader module asks of the graphics: subgroup operations in its stage,
// built-ins and the features behind its capabilities, and 8- and 16-bit access to buffers.
//
// Each returns an empty string when the module may run, otherwise one sentence beginning "it"
// (the shader) for the caller to put behind its own words; the first problem found is the one
// named. Nothing here reports, logs or throws. Pure functions: any thread, several at once.

#include <string>
#include <string_view>

#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/shaders/SpirvModule.h"

namespace orv::vulkan {

std::string checkSubgroupOperations(const SpirvModule& module, ShaderStage stage,
                                    const SubgroupFacts& subgroups, std::string_view graphics);

// Ends with checkNarrowStorage when no built-in or feature row fails.
std::string checkBuiltIns(const SpirvModule& module, ShaderStage stage, const FeaturePairs& pairs,
                          std::string_view graphics);

std::string checkNarrowStorage(const SpirvModule& module, const FeaturePairs& pairs,
                               std::string_view graphics);

// The refusal of a kernel that adds floats atomically on graphics that cannot, when its twin
// that does without could not be read for `reason`. Judges nothing.
std::string checkFloatAtomics(std::string_view reason);

} // namespace orv::vulkan
