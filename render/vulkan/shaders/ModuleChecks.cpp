/*
 * Compares what a SPIR-V module asks for, by its capabilities, built-ins and written bindings,
 * with what the device offers and has in use, and answers with an empty string or the first
 * refusal. The wording lives in tables beside the feature each row tests: the subgroup table is
 * indexed by capability number, while the others are walked in step with a parallel array that
 * tells whether a row is needed. checkBuiltIns ends by calling checkNarrowStorage, so one call
 * covers both; subgroup operations need a call of their own. No state is kept between calls.
 */
#include "render/vulkan/shaders/ModuleChecks.h"

#include <iterator>

namespace orv::vulkan {

namespace {

// Tested before any other subgroup bit, whichever operation the module uses.
constexpr uint32_t kBasicBit = 0x1;
// GroupNonUniformQuad, singled out because it has its own device option and its own rule for
// vertex shaders.
constexpr uint32_t kQuadCapability = 68;

// `bit` is what gets tested against the driver's mask; `text`, `name` and `bitName` only go into
// the sentence, so `bit` and `bitName` must be changed together.
struct SubgroupRow {
    uint32_t capability;
    const char* name;
    const char* text;
    const char* bitName;
    uint32_t bit;
};

// The rows must run from 61 upwards without a gap, because the lookup goes by position, capability
// minus 61, and not by the `capability` field: 64 finds the row at index 3, the ballots.
constexpr SubgroupRow kSubgroupRows[] = {
    {61, "GroupNonUniform", "the subgroup's basic operations", "VK_SUBGROUP_FEATURE_BASIC_BIT",
     0x1},
    {62, "GroupNonUniformVote", "the subgroup's votes", "VK_SUBGROUP_FEATURE_VOTE_BIT", 0x2},
    {63, "GroupNonUniformArithmetic", "the subgroup's arithmetic",
     "VK_SUBGROUP_FEATURE_ARITHMETIC_BIT", 0x4},
    {64, "GroupNonUniformBallot", "the subgroup's ballots", "VK_SUBGROUP_FEATURE_BALLOT_BIT", 0x8},
    {65, "GroupNonUniformShuffle", "the subgroup's shuffles", "VK_SUBGROUP_FEATURE_SHUFFLE_BIT",
     0x10},
    {66, "GroupNonUniformShuffleRelative", "the subgroup's relative shuffles",
     "VK_SUBGROUP_FEATURE_SHUFFLE_RELATIVE_BIT", 0x20},
    {67, "GroupNonUniformClustered", "the subgroup's clustered operations",
     "VK_SUBGROUP_FEATURE_CLUSTERED_BIT", 0x40},
    {68, "GroupNonUniformQuad", "the subgroup's quad operations", "VK_SUBGROUP_FEATURE_QUAD_BIT",
     0x80},
};

// The Vulkan stage bit of a stage this backend makes; 0 for the others.
uint32_t stageBit(ShaderStage stage) {
    // These are the values of VkShaderStageFlagBits, so they can be tested directly against the
    // driver's mask of supported stages. The post-tessellation vertex stage is Vulkan's
    // tessellation evaluation stage, 0x4.
    switch (stage) {
        case ShaderStage::Vertex: return 0x1;
        case ShaderStage::TessellationControl: return 0x2;
        case ShaderStage::PostTessellationVertex: return 0x4;
        case ShaderStage::Fragment: return 0x10;
        case ShaderStage::Compute: return 0x20;
        default: return 0;
    }
}

// `pair` is a pointer to member, so a constant table can name a feature before any device is known
// and be applied later to whichever FeaturePairs the caller passes. `optionSwitch` is the name of
// the DeviceOptions field that turns the feature off.
struct FeatureRow {
    FeaturePair FeaturePairs::*pair;
    const char* description;
    const char* feature;
    const char* optionSwitch;
    const char* remedy;
};

// A row that is needed and not in use gives its sentence; `remedy` follows "does not offer; ".
std::string refuse(const FeatureRow& row, const FeaturePairs& pairs, std::string_view graphics) {
    // Whether the feature is needed and missing is the caller's test; this only words the answer.
    const FeaturePair& pair = pairs.*row.pair;
    std::string opening = std::string("it ") + row.description + " with the feature " +
                          row.feature + ", which " + std::string(graphics);
    // A feature the graphics offer but the device was made without gets advice about the option,
    // and the row's own remedy, which speaks of drivers and graphics, is left out.
    if (pair.switchedOff) {
        return opening +
               " offers and this device was made without (DeviceOptions::" + row.optionSwitch +
               " is false, as a test of the second way sets it); make the device with it, or draw "
               "the second way";
    }
    return opening + " does not offer; " + row.remedy;
}

const char kNarrowRemedy[] =
    "an updated graphics driver, or graphics that read and write so in a buffer, is the remedy";

// Each row belongs to the capability number at the same index of kNarrowCapabilities. The
// descriptions carry no leading "it" and no closing stop, since refuse() adds the words around
// them.
const FeatureRow kNarrowRows[] = {
    {&FeaturePairs::storageBuffer8BitAccess,
     "reads 8-bit values from a storage buffer (the Metal Shading Language's device uchar *, "
     "SPIR-V's StorageBuffer8BitAccess: what each of Palvet's triangles is clear of, a byte each)",
     "storageBuffer8BitAccess", "useByteBuffers", kNarrowRemedy},
    {&FeaturePairs::uniformAndStorageBuffer8BitAccess,
     "reads 8-bit values from a uniform buffer (SPIR-V's UniformAndStorageBuffer8BitAccess)",
     "uniformAndStorageBuffer8BitAccess", "useByteBuffers", kNarrowRemedy},
    {&FeaturePairs::storageBuffer16BitAccess,
     "reads or writes 16-bit values in a storage buffer (the Metal Shading Language's device "
     "ushort "
     "*, SPIR-V's StorageBuffer16BitAccess: the corners of Vorlane's meshes, two bytes each)",
     "storageBuffer16BitAccess", "useShortBuffers", kNarrowRemedy},
    {&FeaturePairs::uniformAndStorageBuffer16BitAccess,
     "reads 16-bit values from a uniform buffer (SPIR-V's UniformAndStorageBuffer16BitAccess)",
     "uniformAndStorageBuffer16BitAccess", "useShortBuffers", kNarrowRemedy},
};
// SPIR-V's numbers for the capabilities named in kNarrowRows, in the same order. The loop that
// uses them runs over the rows, so a new row needs its number here at the same index; moving one
// list alone would test a capability against another's feature.
constexpr uint32_t kNarrowCapabilities[] = {4448, 4449, 4433, 4434};

// The order must match the `needed` array in checkBuiltIns, and the earliest row that fails is the
// one reported. Each description ends in "only" because refuse() goes on with "with the feature",
// which completes the clause. Two rows may share one option: clip and cull distances both hang on
// useClipDistance, and both kinds of shader write on useDrawStores.
const FeatureRow kBuiltInRows[] = {
    {&FeaturePairs::largePoints,
     "sets its points' size (the Metal Shading Language's [[point_size]], SPIR-V's PointSize), and "
     "Vulkan draws a point of any size but 1 only",
     "largePoints", "useLargePoints",
     "an updated graphics driver, or graphics that draw a point larger than one pixel, is the "
     "remedy"},
    {&FeaturePairs::geometryShader,
     "reads the number of the primitive it is drawing (the Metal Shading Language's "
     "[[primitive_id]], SPIR-V's PrimitiveId, which asks for its Geometry capability), and Vulkan "
     "gives a vertex or fragment shader that number only",
     "geometryShader", "usePrimitiveId",
     "an updated graphics driver, or graphics with geometry shaders (which number a draw's "
     "primitives), is the remedy"},
    {&FeaturePairs::fragmentShaderBarycentric,
     "reads where in its triangle each fragment lies (the Metal Shading Language's "
     "[[barycentric_coord]], SPIR-V's BaryCoordKHR), and Vulkan gives a fragment shader that only",
     "fragmentShaderBarycentric (VK_KHR_fragment_shader_barycentric)", "useBarycentrics",
     "graphics whose driver offers that extension (many do not), or an updated graphics driver "
     "that brings it, is the remedy"},
    {&FeaturePairs::shaderClipDistance,
     "cuts its primitives by its own distances (the Metal Shading Language's [[clip_distance]], "
     "SPIR-V's ClipDistance), and Vulkan cuts by them only",
     "shaderClipDistance", "useClipDistance",
     "an updated graphics driver, or graphics that cut primitives by a shader's own distances, is "
     "the remedy"},
    {&FeaturePairs::shaderCullDistance,
     "discards its primitives by its own distances (SPIR-V's CullDistance), and Vulkan does so "
     "only",
     "shaderCullDistance", "useClipDistance",
     "an updated graphics driver, or graphics that discard primitives by a shader's own "
     "distances, is the remedy"},
    {&FeaturePairs::fragmentStoresAndAtomics,
     "writes a buffer or picture from a fragment shader (a device buffer the Metal Shading "
     "Language's fragment function writes, or its atomics), and Vulkan allows a fragment shader to "
     "write only",
     "fragmentStoresAndAtomics", "useDrawStores",
     "an updated graphics driver, or graphics whose fragment shaders may write, is the remedy"},
    {&FeaturePairs::vertexPipelineStoresAndAtomics,
     "writes a buffer or picture from a vertex shader, and Vulkan allows a vertex shader to write "
     "only",
     "vertexPipelineStoresAndAtomics", "useDrawStores",
     "an updated graphics driver, or graphics whose vertex shaders may write, is the remedy"},
    {&FeaturePairs::shaderFloat16,
     "computes in 16-bit floats (the Metal Shading Language's half, SPIR-V's Float16 capability), "
     "and Vulkan computes so only",
     "shaderFloat16", "useHalfFloats",
     "an updated graphics driver, or graphics that compute in 16-bit floats, is the remedy"},
    {&FeaturePairs::shaderInt16,
     "computes in 16-bit integers (the Metal Shading Language's short and ushort, SPIR-V's Int16 "
     "capability: Tavrin's sign's letters are tables of them), and Vulkan computes so only",
     "shaderInt16", "useShortInts",
     "an updated graphics driver, or graphics that compute in 16-bit integers, is the remedy"},
    {&FeaturePairs::shaderInt8,
     "computes in 8-bit integers (the Metal Shading Language's char and uchar, SPIR-V's Int8 "
     "capability: the Wendmark's letters are a table of them), and Vulkan computes so only",
     "shaderInt8", "useByteInts",
     "an updated graphics driver, or graphics that compute in 8-bit integers, is the remedy"},
    {&FeaturePairs::stencilExport,
     "writes each fragment's own stencil value (the Metal Shading Language's [[stencil]], SPIR-V's "
     "FragStencilRefEXT: the Wendmark's planes), and Vulkan takes one only",
     "VK_EXT_shader_stencil_export", "useStencilExport",
     "a second way that does without it is the remedy, and no driver is (NVIDIA's graphics do not "
     "offer it): an effect asks RenderDevice::hasStencilExport() first and, where that is false, "
     "writes its stencil otherwise (the Wendmark writes its planes a bit a draw); one that did not "
     "is a fault in the program, not in the computer"},
    {&FeaturePairs::shaderOutputLayer,
     "chooses the layer each triangle is drawn into (the Metal Shading Language's "
     "[[render_target_array_index]], SPIR-V's Layer from a vertex shader: the Cindral's curtain "
     "seen from each light), and Vulkan lets a vertex shader choose it only",
     "shaderOutputLayer", "useLayerOutput",
     "an updated graphics driver, or graphics whose vertex shaders may choose a triangle's layer, "
     "is the remedy"},
};

namespace capability {
// Capability numbers from the SPIR-V standard. ShaderLayer and ViewportIndexLayer are separate
// capabilities under which a vertex shader may write Layer, so either one counts as asking for it.
constexpr uint32_t Float16 = 9, Int16 = 22, Geometry = 2, ClipDistance = 32, CullDistance = 33,
                   Int8 = 39, ShaderLayer = 69, StencilExport = 5013, ViewportIndexLayer = 5254,
                   FragmentBarycentric = 5284;
}
// A number from SPIR-V's BuiltIn list, not a capability, so it goes to hasBuiltIn and must not be
// mixed with the numbers above.
constexpr uint32_t kPointSize = 1;

// True at the first storage buffer or writable picture marked as written; a binding of another
// kind does not count, nor does one that is only read.
bool writes(const SpirvModule& module) {
    for (const auto& binding : module.bindings) {
        if (binding.written && (binding.kind == BindingKind::StorageBuffer ||
                                binding.kind == BindingKind::WritableTexture)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string checkSubgroupOperations(const SpirvModule& module, ShaderStage stage,
                                    const SubgroupFacts& subgroups, std::string_view graphics) {
    // Zero for a stage without a Vulkan bit here, which matters only once the module turns out to
    // use a subgroup capability.
    const uint32_t bit = stageBit(stage);
    const std::string stageText = stageName(stage);
    const std::string g(graphics);
    const std::string driverMay = "; updating the graphics driver may bring them";
    for (uint32_t capability : module.capabilities) {
        // Keeps the table index within 0 to 7 and passes over capabilities that have nothing to do
        // with subgroups.
        if (capability < 61 || capability > 68) continue;
        const SubgroupRow& row = kSubgroupRows[capability - 61];
        const std::string opening =
            std::string("it uses ") + row.text + " (SPIR-V's " + row.name + ")";
        // Must precede the stage mask test below: a zero bit would fail that test on any driver
        // and blame the driver for it.
        if (bit == 0) return opening + " in a stage this backend does not make";

        const uint32_t offered = subgroups.subgroupOperations;
        if (!(offered & kBasicBit)) {
            return opening + ", which " + g +
                   " does not offer (its subgroupSupportedOperations lacks "
                   "VK_SUBGROUP_FEATURE_BASIC_BIT)" +
                   driverMay;
        }
        // For example, a driver offering 0x3 has basic operations and votes. A module with
        // capability 63 finds the row at index 2, whose bit is 0x4; 0x3 and 0x4 share no bit, so
        // arithmetic is refused.
        if (!(offered & row.bit)) {
            // The quad bit can be absent because of the device's own option, and then a driver
            // update would be the wrong advice.
            if (capability == kQuadCapability && subgroups.quadSwitchedOff) {
                return opening + ", which " + g +
                       " offers and this device was made without "
                       "(DeviceOptions::useQuadOperations)";
            }
            return opening + ", which " + g +
                   " does not offer (its subgroupSupportedOperations lacks " + row.bitName + ")" +
                   driverMay;
        }
        // The stage mask covers all subgroup operations together, so it is tested only after the
        // operation itself is known to be offered.
        if (!(subgroups.subgroupStages & bit)) {
            return opening + ", which " + g + " does not run in " + stageText +
                   " shaders (its subgroupSupportedStages lacks the " + stageText + " stage)" +
                   driverMay;
        }
        // Quad operations can be offered, and vertex shaders can run subgroup operations, without
        // the two working together, so passing both tests above is not enough for a vertex shader.
        if (capability == kQuadCapability && stage == ShaderStage::Vertex &&
            !subgroups.quadInAllStages) {
            return opening + ", which " + g +
                   " runs only in fragment and compute shaders (its "
                   "subgroupQuadOperationsInAllStages is false), and this is a vertex shader" +
                   driverMay;
        }
    }
    return {};
}

std::string checkBuiltIns(const SpirvModule& module, ShaderStage stage, const FeaturePairs& pairs,
                          std::string_view graphics) {
    const bool vertex = stage == ShaderStage::Vertex;
    const bool moduleWrites = writes(module);
    // Entry i answers for row i of kBuiltInRows: entry 8 asks for Int16 and row 8 is shaderInt16.
    // Point size and layer count only in a vertex shader, and writes are split by stage because
    // Vulkan has one feature for fragment shaders and another for the vertex stages; a compute
    // shader's writes need neither.
    const bool needed[] = {
        vertex && module.hasBuiltIn(kPointSize),
        module.hasCapability(capability::Geometry),
        module.hasCapability(capability::FragmentBarycentric),
        module.hasCapability(capability::ClipDistance),
        module.hasCapability(capability::CullDistance),
        stage == ShaderStage::Fragment && moduleWrites,
        (vertex || stage == ShaderStage::PostTessellationVertex) && moduleWrites,
        module.hasCapability(capability::Float16),
        module.hasCapability(capability::Int16),
        module.hasCapability(capability::Int8),
        module.hasCapability(capability::StencilExport),
        vertex && (module.hasCapability(capability::ShaderLayer) ||
                   module.hasCapability(capability::ViewportIndexLayer)),
    };
    // Catches a row added on one side only; it cannot catch two entries in the wrong order.
    static_assert(std::size(needed) == std::size(kBuiltInRows));
    for (size_t i = 0; i < std::size(kBuiltInRows); ++i) {
        if (needed[i] && !(pairs.*kBuiltInRows[i].pair).inUse) {
            return refuse(kBuiltInRows[i], pairs, graphics);
        }
    }
    // Narrow storage comes last, so a missing built-in or arithmetic feature is reported ahead of
    // it.
    return checkNarrowStorage(module, pairs, graphics);
}

// Takes no stage, since these capabilities ask for the same feature wherever the module runs. A
// module that declares several is refused for the first one, in table order, that is not in use.
std::string checkNarrowStorage(const SpirvModule& module, const FeaturePairs& pairs,
                               std::string_view graphics) {
    for (size_t i = 0; i < std::size(kNarrowRows); ++i) {
        if (module.hasCapability(kNarrowCapabilities[i]) && !(pairs.*kNarrowRows[i].pair).inUse) {
            return refuse(kNarrowRows[i], pairs, graphics);
        }
    }
    return {};
}

// Tests nothing and always returns a sentence, so it is to be called only once float atomics are
// known to be missing and reading the twin has failed. `reason` lands between a colon and a full
// stop, so it reads best without a stop of its own.
std::string checkFloatAtomics(std::string_view reason) {
    return "these graphics cannot add floats atomically, and the kernel's twin that adds them "
           "another way cannot be read: " +
           std::string(reason) +
           ".  The program's files are damaged; reinstalling the program is "
           "the remedy";
}

} // namespace orv::vulkan
