/*
 * Turns one array binding, one stage's resource counts or one sampler's number into an empty
 * string, or into the sentence that says why the module cannot run. Each check tries its
 * conditions in a fixed order and returns at the first that fails, so the caller hears one reason
 * and later conditions may rely on what earlier ones ruled out. Nothing is kept between calls and
 * no Vulkan command is issued here: limits and features arrive as arguments, and `graphics` is
 * only text placed in the sentence.
 */
#include "render/vulkan/shaders/BindingChecks.h"

#include "render/vulkan/shaders/VulkanBindings.h"

namespace orv::vulkan {

namespace {

// SPIR-V's Dim number for 2D, in the form `binding.dimension` is compared with.
constexpr uint32_t kDim2D = 1;
// Both numbers go through ORV_VK_SAMPLER so that they compare directly with a module's binding
// number, not with a sampler's index.
constexpr uint32_t kAnisotropicClamp = ORV_VK_SAMPLER(ORV_VK_ANISOTROPIC_CLAMP);
constexpr uint32_t kAnisotropicRepeat = ORV_VK_SAMPLER(ORV_VK_ANISOTROPIC_REPEAT);

} // namespace

std::string checkTextureArrays(const SpirvModule::Binding& binding, uint32_t firstSlot,
                               uint32_t slotLimit, const ArrayIndexingFacts& indexing,
                               std::string_view graphics) {
    const std::string g(graphics);
    std::string words = "an array of " + std::to_string(binding.count) + " pictures";
    if (!binding.name.empty()) words += " ('" + binding.name + "')";

    // The kind is settled first because every later sentence calls the elements pictures.
    if (binding.kind != BindingKind::Texture) {
        return std::string("it declares ") + kindName(binding.kind) +
               " as an array; only pictures that are sampled or read are taken as arrays here "
               "(VULKAN.md, \"Arrays of pictures\")";
    }
    // A count of 0 stands for an array without a stated length. Refusing it here also keeps `end -
    // 1` below from naming a slot before the first.
    if (binding.count == 0) {
        return "it declares an array of pictures of no stated length; every array here is of the "
               "length its shader states, as the Metal framework's array<texture2d<T>, N> is";
    }
    if (binding.dimension != kDim2D || binding.arrayed || binding.multisampled ||
        !binding.floatSampled) {
        return "it declares " + words +
               " that are not 2D pictures of floats (one of layers, multisampled, of whole "
               "numbers, or not flat); only arrays of texture2d<float> and texture2d<half> are "
               "taken here, as every array our shaders declare is";
    }
    // The sum is taken in 64 bits so that a large count cannot wrap round and seem to fit. `end`
    // is one past the last slot: with a limit of 32, first slot 30 and 2 pictures give 32 and fit,
    // while 4 pictures give 34 and are refused as slots 30 to 33.
    const uint64_t end = uint64_t(firstSlot) + binding.count;
    if (end > slotLimit) {
        return "it declares " + words + " at the Metal framework's slots " +
               std::to_string(firstSlot) + " to " + std::to_string(end - 1) +
               ", past the stage's " + std::to_string(slotLimit) +
               " (VulkanBindings.h, ORV_VK_TEXTURES_PER_STAGE)";
    }
    const std::string switchedOff =
        "which " + g +
        " offers and this device was made without it (DeviceOptions::useArrayIndexing)";
    // An `indexing` of 2 is measured against the non-uniform feature and 1 against the dynamic
    // one; other values need neither and pass. The switched-off flag only chooses the wording, so
    // that a feature left out by option is not blamed on the driver.
    if (binding.indexing == 2 && !indexing.nonUniformArrayIndexing) {
        return "it reads " + words +
               " by an index that differs from pixel to pixel, which needs Vulkan 1.2's "
               "shaderSampledImageArrayNonUniformIndexing, " +
               (indexing.arrayIndexingSwitchedOff
                    ? switchedOff
                    : g + " does not offer it; updating the graphics driver may bring it, or "
                          "graphics that do");
    }
    if (binding.indexing == 1 && !indexing.dynamicArrayIndexing) {
        return "it reads " + words +
               " by an index that is not a constant, which needs "
               "shaderSampledImageArrayDynamicIndexing, " +
               (indexing.arrayIndexingSwitchedOff
                    ? switchedOff
                    : g + " does not offer it; updating the graphics driver may bring it");
    }
    return {};
}

std::string checkStageLimits(std::string_view stage, const StageCounts& counts,
                             uint32_t pipelinePictures, const StageLimits& limits,
                             std::string_view graphics) {
    struct Row {
        // 64 bits wide because one row adds four 32-bit counts.
        uint64_t count;
        const char* words;
        uint32_t limit;
        const char* limitName;
    };
    // The order decides which limit is named when several are exceeded. The resources row sums
    // buffers, pictures and both kinds of target, so a stage can pass each single row and still
    // fail there; samplers and ray-traced scenes are left to their own rows. Where ray queries are
    // not in use that last limit is 0, so a single scene is refused as 1 over 0.
    const Row rows[] = {
        {counts.storageBuffers, "buffers", limits.maxPerStageDescriptorStorageBuffers,
         "maxPerStageDescriptorStorageBuffers"},
        {counts.pictures, "pictures", limits.maxPerStageDescriptorSampledImages,
         "maxPerStageDescriptorSampledImages"},
        {counts.samplers, "samplers", limits.maxPerStageDescriptorSamplers,
         "maxPerStageDescriptorSamplers"},
        {counts.targetsReadInPlace, "of its own targets read in place",
         limits.maxPerStageDescriptorInputAttachments, "maxPerStageDescriptorInputAttachments"},
        {uint64_t(counts.storageBuffers) + counts.pictures + counts.targetsReadInPlace +
             counts.targetsDrawnInto,
         "resources (buffers, pictures, targets read and drawn into)", limits.maxPerStageResources,
         "maxPerStageResources"},
        {counts.rayScenes, "ray-traced scenes", limits.maxPerStageDescriptorAccelerationStructures,
         "maxPerStageDescriptorAccelerationStructures"},
    };
    const std::string g(graphics);
    const std::string remedy = "; graphics that allow more, or a newer driver, is the remedy";
    for (const Row& row : rows) {
        // A count equal to its limit passes.
        if (row.count > row.limit) {
            return "its " + std::string(stage) + " stage reads " + std::to_string(row.count) + " " +
                   row.words + ", and " + g + " allows a stage " + std::to_string(row.limit) +
                   " (its " + row.limitName + ")" + remedy;
        }
    }
    // Reached only when the stage itself fits: stages that each keep within their own limit may
    // still read too many pictures together.
    if (pipelinePictures > limits.maxDescriptorSetSampledImages) {
        return "its stages read " + std::to_string(pipelinePictures) + " pictures together, and " +
               g + " allows a pipeline's resources " +
               std::to_string(limits.maxDescriptorSetSampledImages) +
               " (its maxDescriptorSetSampledImages)" + remedy;
    }
    return {};
}

std::string checkSamplerAnisotropy(uint32_t binding, bool samplerAnisotropy,
                                   std::string_view graphics) {
    // Any other binding passes whatever the device offers, so the feature matters for the two
    // anisotropic samplers alone.
    if ((binding != kAnisotropicClamp && binding != kAnisotropicRepeat) || samplerAnisotropy) {
        return {};
    }
    return "it reads the sampler at binding " + std::to_string(binding) +
           ", anisotropic to 8, and " + std::string(graphics) +
           " does not offer samplerAnisotropy (Vulkan 1.0's, offered by every desktop graphics "
           "driver); updating the graphics driver is the remedy";
}

} // namespace orv::vulkan
