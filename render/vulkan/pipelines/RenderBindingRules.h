#pragma once
// The rules by which a render pipeline's resources are placed: every resource of every function
// sits at the binding number that the fixed table of VulkanBindings.h gives its kind and stage,
// in set 0, and the declarations of all the pipeline's functions merge into one binding table.
// Pure functions over read modules and the graphics' capabilities; any thread.

#include "render/vulkan/shaders/BindingChecks.h"
#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/pipelines/PipelineBinding.h"
#include "render/vulkan/shaders/SpirvModule.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::vulkan::detail {

// One function of a pipeline as the rules see it: its name, its module, the Vulkan stage bits it
// runs under.
struct StageRecord {
    std::string_view function;
    const SpirvModule* module = nullptr;
    uint32_t stageBits = 0;
};

struct BindingRulesResult {
    std::vector<PipelineBinding> bindings; // ascending binding order
    uint32_t readInPlaceTargets = 0;       // bit i: colour target i is read in place
    std::string refusal;                   // empty when every resource was placed
};

// The part of the table that binding number b lies in, and b's slot within it.
BindingRange bindingRangeOf(uint32_t binding);
uint32_t bindingSlotOf(uint32_t binding);

// Applies the rules to the records in order, and within a record to the module's resources in
// order; then checks that no binding lies inside an array. The refusal is a reason for the
// pipeline maker's sentence.
BindingRulesResult applyBindingRules(std::span<const StageRecord> records, uint32_t colorTargetCount,
                                     bool tessellated, const Capabilities& capabilities);

// Counts each stage's resources (vertex, post-tessellation vertex, fragment) and holds them to
// the graphics' limits; empty when they fit, else the reason.
std::string checkPipelineStageLimits(std::span<const PipelineBinding> bindings, uint32_t colorTargetCount,
                                     const StageLimits& limits, std::string_view graphics);

// The graphics' per-stage limits as the stage check takes them.
StageLimits stageLimitsOf(const VkPhysicalDeviceLimits& limits, const Capabilities& capabilities);

// The descriptor type that a row of this kind is laid out as.
VkDescriptorType descriptorTypeOf(BindingKind kind);

} // namespace orv::vulkan::detail
