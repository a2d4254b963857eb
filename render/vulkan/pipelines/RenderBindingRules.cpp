/*
 * Merges the resources that a pipeline's shader stages declare into one table row per binding
 * number, and refuses the pipeline at the first rule broken. applyBindingRules places a resource
 * with bindingRangeOf, tests its kind and stage against that range, and joins declarations of the
 * same binding from several stages. checkPipelineStageLimits then counts the finished rows against
 * the limits stageLimitsOf gathers, so it needs a table that was not refused. The binding
 * boundaries are written out in both bindingRangeOf and bindingSlotOf and must be changed in both
 * together.
 */
#include "render/vulkan/pipelines/RenderBindingRules.h"

#include "render/vulkan/shaders/VulkanBindings.h"

#include <map>

namespace orv::vulkan::detail {

namespace {

constexpr uint32_t kVertexBit = VK_SHADER_STAGE_VERTEX_BIT;
constexpr uint32_t kControlBit = VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
constexpr uint32_t kEvaluationBit = VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
constexpr uint32_t kFragmentBit = VK_SHADER_STAGE_FRAGMENT_BIT;

bool isBufferRange(BindingRange range) {
    return range == BindingRange::VertexBuffers || range == BindingRange::FragmentBuffers ||
           range == BindingRange::TessellationFactors;
}

bool isTextureRange(BindingRange range) {
    return range == BindingRange::VertexTextures || range == BindingRange::FragmentTextures;
}

// Buffer ranges also take a ray scene, which occupies a buffer's number. The last line answers for
// None as well as for TargetsReadInPlace, so a caller has to keep unplaced bindings away from it
// or refuse them by stage, as stageMaskOf does with its 0.
bool accepts(BindingRange range, BindingKind kind) {
    if (isBufferRange(range))
        return kind == BindingKind::StorageBuffer || kind == BindingKind::RayScene;
    if (isTextureRange(range))
        return kind == BindingKind::Texture;
    if (range == BindingRange::Samplers)
        return kind == BindingKind::Sampler;
    return kind == BindingKind::TargetReadInPlace;
}

// Branches in the same order as accepts, because the refusal tells what accepts wanted; a change
// to one needs the other.
const char* placedKindName(BindingRange range) {
    if (isBufferRange(range))
        return "a storage buffer";
    if (isTextureRange(range))
        return "a texture";
    if (range == BindingRange::Samplers)
        return "a sampler";
    return "the fragment's own target, read in place";
}

// Gives the stages that may declare a resource in the range. When tessellated, the evaluation
// stage shares the vertex stage's ranges, and the control stage has the factors alone. A result of
// 0 means that no stage may, which is how the factors are refused in a pipeline without
// tessellation.
uint32_t stageMaskOf(BindingRange range, bool tessellated) {
    switch (range) {
    case BindingRange::VertexBuffers:
    case BindingRange::VertexTextures:
        return tessellated ? kVertexBit | kEvaluationBit : kVertexBit;
    case BindingRange::FragmentBuffers:
    case BindingRange::FragmentTextures:
    case BindingRange::TargetsReadInPlace:
        return kFragmentBit;
    case BindingRange::Samplers:
        return tessellated ? kVertexBit | kEvaluationBit | kFragmentBit : kVertexBit | kFragmentBit;
    case BindingRange::TessellationFactors:
        return tessellated ? kControlBit : 0;
    case BindingRange::None:
        break;
    }
    return 0;
}

const char* ownerOf(BindingRange range) {
    switch (range) {
    case BindingRange::TessellationFactors:
        return "a tessellated draw's own control stage";
    case BindingRange::FragmentBuffers:
    case BindingRange::FragmentTextures:
    case BindingRange::TargetsReadInPlace:
        return "the fragment stage";
    case BindingRange::Samplers:
        return "the vertex and fragment stages";
    default:
        return "the vertex stage";
    }
}

// Builds the opening of a refusal, such as "'f' declares <kind> 'name'", without an end, so that
// callers can go on with what is wrong. An unnamed resource leaves the name out.
std::string describe(std::string_view function, const SpirvModule::Binding& resource) {
    std::string text = "'";
    text.append(function).append("' declares ").append(kindName(resource.kind));
    if (!resource.name.empty())
        text += " '" + resource.name + "'";
    return text;
}

} // namespace

// The tests climb, and each relies on those before it having failed. Vertex buffers, fragment
// buffers and samplers each lie in two separate runs: 5 and 190 are both vertex buffers.
BindingRange bindingRangeOf(uint32_t b) {
    if (b <= 15)
        return BindingRange::VertexBuffers;
    if (b <= 31)
        return BindingRange::FragmentBuffers;
    if (b <= 95)
        return BindingRange::VertexTextures;
    if (b <= 159)
        return BindingRange::FragmentTextures;
    if (b <= 175)
        return BindingRange::Samplers;
    if (b <= 179)
        return BindingRange::TargetsReadInPlace;
    if (b <= 195)
        return BindingRange::VertexBuffers;
    if (b <= 211)
        return BindingRange::FragmentBuffers;
    // Stands ahead of the last sampler test, which would otherwise claim this number if it is 214
    // or lower.
    if (b == ORV_VK_TESSELLATION_FACTORS)
        return BindingRange::TessellationFactors;
    if (b <= 214)
        return BindingRange::Samplers;
    return BindingRange::None;
}

// The index within the range, where a second run carries on from the first. Vertex buffers 0 to 15
// are slots 0 to 15, and 180 to 195 become 16 to 31 (180 - 164 = 16). Samplers end at slot 15 with
// binding 175 and go on with 213 - 197 = 16. The tessellation factors and unplaced numbers give 0,
// so 0 alone does not prove a valid slot.
uint32_t bindingSlotOf(uint32_t b) {
    if (b <= 15)
        return b;
    if (b <= 31)
        return b - 16;
    if (b <= 95)
        return b - 32;
    if (b <= 159)
        return b - 96;
    if (b <= 175)
        return b - 160;
    if (b <= 179)
        return b - 176;
    if (b <= 195)
        return b - 164;
    if (b <= 211)
        return b - 180;
    if (b == ORV_VK_TESSELLATION_FACTORS)
        return 0;
    if (b <= 214)
        return b - 197;
    return 0;
}

// Works in two passes: the first tests and merges declarations, the second looks for arrays that
// run into another row, which cannot be known until the stages have all been read. The tests go
// from the general to the particular, and later ones use what earlier ones settled.
BindingRulesResult applyBindingRules(std::span<const StageRecord> records, uint32_t colorTargetCount,
                                     bool tessellated, const Capabilities& capabilities) {
    BindingRulesResult result;
    // Ordered by binding number, which the overlap pass depends on and which gives the finished
    // table its ascending order.
    std::map<uint32_t, PipelineBinding> rows;
    const std::string& graphics = capabilities.name;
    // Clears what was gathered so far, so that a refused result carries no bits of targets read in
    // place from resources handled before the failure.
    auto refuse = [&](std::string reason) {
        result.refusal = std::move(reason);
        result.bindings.clear();
        result.readInPlaceTargets = 0;
        return result;
    };

    for (const StageRecord& record : records) {
        if (!record.module)
            continue;
        const std::string function(record.function);
        for (const SpirvModule::Binding& resource : record.module->bindings) {
            const std::string desc = describe(record.function, resource);
            const uint32_t b = resource.binding;

            // Comes before the binding test because push constants have no set or binding in
            // Vulkan; they would otherwise be reported as lacking one.
            if (resource.kind == BindingKind::PushConstants)
                return refuse(desc + "; this backend passes everything through buffers, never push constants");
            if (!resource.hasBinding || resource.set != ORV_VK_SET)
                return refuse(desc + " without a binding in set " + std::to_string(ORV_VK_SET) +
                              "; every resource is placed with [[vk::binding(ORV_VK_..., ORV_VK_SET)]] "
                              "(render/vulkan/shaders/VulkanBindings.h)");
            // Keeps numbers past the fixed table from reaching accepts, which does not tell None
            // from a target read in place.
            if (b >= ORV_VK_FIRST_UNUSED_BINDING)
                return refuse(desc + " at binding " + std::to_string(b) +
                              ", which no part of render/vulkan/shaders/VulkanBindings.h fills");

            const BindingRange range = bindingRangeOf(b);
            if (!accepts(range, resource.kind))
                return refuse(desc + " at binding " + std::to_string(b) + ", where VulkanBindings.h places " +
                              placedKindName(range));
            if (resource.kind == BindingKind::Sampler) {
                std::string reason = checkSamplerAnisotropy(b, capabilities.samplerAnisotropy, graphics);
                if (!reason.empty())
                    return refuse("'" + function + "': " + reason);
            }
            // One stage in common is enough. A fragment function may declare binding 20, a
            // fragment buffer, but not binding 5, a vertex buffer.
            if ((record.stageBits & stageMaskOf(range, tessellated)) == 0)
                return refuse(desc + " at binding " + std::to_string(b) + ", which belongs to " + ownerOf(range));
            if (resource.written && resource.kind != BindingKind::StorageBuffer)
                return refuse(desc + " that it may write; a draw here writes buffers only, never a picture (a "
                                     "picture a shader writes is a kernel's: ComputeDevice::createStorageTarget)");
            // A count of 0 also comes here, not just real arrays. The slot is passed along with
            // the number of textures a stage has, so the array's start can be weighed against the
            // room.
            if (resource.count != 1) {
                std::string reason = checkTextureArrays(resource, bindingSlotOf(b), ORV_VK_TEXTURES_PER_STAGE,
                                                        arrayIndexingOf(capabilities), graphics);
                if (!reason.empty())
                    return refuse("'" + function + "': " + reason);
            }
            if (range == BindingRange::TargetsReadInPlace) {
                // A target read in place is named twice in a shader, by binding and by input
                // attachment index, and the two must agree.
                const uint32_t s = b - ORV_VK_INPUT_ATTACHMENT(0);
                const std::string slot = std::to_string(s);
                if (!resource.hasInputAttachmentIndex || resource.inputAttachmentIndex != s) {
                    const std::string index =
                        resource.hasInputAttachmentIndex
                            ? "input attachment index " + std::to_string(resource.inputAttachmentIndex)
                            : std::string("no input attachment index");
                    return refuse(desc + " at binding ORV_VK_INPUT_ATTACHMENT(" + slot + ") with " + index +
                                  "; the two must name the same colour target: [[vk::input_attachment_index(" +
                                  slot + ")]] with [[vk::binding(ORV_VK_INPUT_ATTACHMENT(" + slot +
                                  "), ORV_VK_SET)]] (render/vulkan/shaders/VulkanBindings.h)");
                }
                // Slots count from 0, so a pipeline with two colour targets may read slots 0 and
                // 1, and slot 2 is refused.
                if (s >= colorTargetCount)
                    return refuse(desc + ", which reads colour target " + slot +
                                  " in place, and the pipeline draws into " + std::to_string(colorTargetCount) +
                                  (colorTargetCount == 1 ? " colour target" : " colour targets") +
                                  " (counted from 0)");
                // Bit s stands for colour target s: reading targets 0 and 2 gives 5.
                result.readInPlaceTargets |= 1u << s;
            }

            // From here a count of 0 is held as 1, so that a row has at least one element and two
            // stages' lengths compare on the same terms.
            const uint32_t count = resource.count == 0 ? 1 : resource.count;
            // Looked up with find before rows[b] is used, since rows[b] would create a row with
            // the default count of 1 and the test could no longer tell a new row from a differing
            // one.
            auto found = rows.find(b);
            if (found != rows.end() && found->second.count != count)
                return refuse(desc + " at binding " + std::to_string(b) + " as " + std::to_string(resource.count) +
                              ", where the other stage declares " + std::to_string(found->second.count) +
                              "; one binding is one length in both stages");
            PipelineBinding& row = rows[b];
            row.binding = b;
            row.range = range;
            row.kind = resource.kind;
            // Stages and flags are added to what earlier stages left, so a texture compared in one
            // stage stays marked when another stage merely reads it.
            row.stages |= record.stageBits;
            row.count = count;
            row.compared = row.compared || resource.compared;
            row.written = row.written || resource.written;
            // One texture may be used with several samplers, so both flags can end up set.
            for (uint32_t sampler : resource.samplerBindings) {
                if (isPixelSampler(sampler))
                    row.readByPixelCoordinates = true;
                else
                    row.readThroughSampler = true;
            }
            if (row.name.empty())
                row.name = resource.name;
        }
    }

    // Looking at the next row is enough: the rows are sorted, so if any row lies inside the array,
    // the nearest one does. An array of 4 at binding 32 holds 32 to 35; a next row at 35 is
    // refused and one at 36 passes.
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        const PipelineBinding& array = row->second;
        if (array.count < 2)
            continue;
        auto next = std::next(row);
        if (next != rows.end() && next->first < array.binding + array.count)
            return refuse("'" + next->second.name + "' at binding " + std::to_string(next->first) +
                          " lies inside the array '" + array.name + "' (bindings " + std::to_string(array.binding) +
                          " to " + std::to_string(array.binding + array.count - 1) +
                          "); an array's slots are its own");
    }

    result.bindings.reserve(rows.size());
    for (auto& [binding, row] : rows)
        result.bindings.push_back(std::move(row));
    return result;
}

// Returns the first stage's failure as a reason, or an empty string when the stages fit.
std::string checkPipelineStageLimits(std::span<const PipelineBinding> bindings, uint32_t colorTargetCount,
                                     const StageLimits& limits, std::string_view graphics) {
    // Counts a row once however many stages read it, while the stage counts below take it in each.
    // A texture array of 4 read by the vertex and evaluation stages adds 4 here and 4 to each
    // stage.
    uint32_t pipelinePictures = 0;
    for (const PipelineBinding& row : bindings)
        if (row.kind == BindingKind::Texture)
            pipelinePictures += row.count;

    struct Stage {
        uint32_t bit;
        const char* name;
    };
    const Stage stages[] = {{kVertexBit, "vertex"}, {kEvaluationBit, "post-tessellation vertex"},
                            {kFragmentBit, "fragment"}};
    for (const Stage& stage : stages) {
        StageCounts counts;
        for (const PipelineBinding& row : bindings) {
            if ((row.stages & stage.bit) == 0)
                continue;
            switch (row.kind) {
            case BindingKind::StorageBuffer: ++counts.storageBuffers; break;
            case BindingKind::Texture: counts.pictures += row.count; break;
            case BindingKind::Sampler: ++counts.samplers; break;
            case BindingKind::TargetReadInPlace: ++counts.targetsReadInPlace; break;
            case BindingKind::RayScene: ++counts.rayScenes; break;
            default: break;
            }
        }
        // Colour targets weigh on the fragment stage alone, because Vulkan counts them among that
        // stage's resources.
        counts.targetsDrawnInto = stage.bit == kFragmentBit ? colorTargetCount : 0;
        std::string reason = checkStageLimits(stage.name, counts, pipelinePictures, limits, graphics);
        if (!reason.empty())
            return reason;
    }
    return {};
}

StageLimits stageLimitsOf(const VkPhysicalDeviceLimits& limits, const Capabilities& capabilities) {
    StageLimits out;
    out.maxPerStageDescriptorStorageBuffers = limits.maxPerStageDescriptorStorageBuffers;
    out.maxPerStageDescriptorSampledImages = limits.maxPerStageDescriptorSampledImages;
    out.maxPerStageDescriptorSamplers = limits.maxPerStageDescriptorSamplers;
    out.maxPerStageDescriptorInputAttachments = limits.maxPerStageDescriptorInputAttachments;
    out.maxPerStageResources = limits.maxPerStageResources;
    // Taken from the capabilities because VkPhysicalDeviceLimits has no field for acceleration
    // structures; Vulkan reports that limit in a structure of its own.
    out.maxPerStageDescriptorAccelerationStructures = capabilities.maxPerStageAccelerationStructures;
    out.maxDescriptorSetSampledImages = limits.maxDescriptorSetSampledImages;
    return out;
}

// Kinds without a case, Unbound among them, come out as a storage buffer, so a new kind needs its
// own case here to get another descriptor type.
VkDescriptorType descriptorTypeOf(BindingKind kind) {
    switch (kind) {
    case BindingKind::Texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case BindingKind::TargetReadInPlace: return VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
    case BindingKind::RayScene: return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    case BindingKind::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    default: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
}

} // namespace orv::vulkan::detail
