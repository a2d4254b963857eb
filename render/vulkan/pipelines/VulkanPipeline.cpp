/*
 * Owns the driver objects of one render pipeline and compiles its variants on demand. A request
 * goes through variant(), which searches a map under a mutex and on a miss has makeVariant
 * translate the description, the shader modules and the layout into Vulkan's create structures.
 * The driver call itself runs behind a guard, counted and timed, and its outcome, null on failure,
 * goes back into the map. The maker must fill the layout, modules, entry names and description
 * before the first variant, and they must not change while variants are being made.
 */
#include "render/vulkan/pipelines/VulkanPipeline.h"

#include "render/ColorWriteMask.h"
#include "render/ProcessFlags.h"
#include "render/vulkan/driver/DriverCallWatch.h"
#include "render/vulkan/pictures/FormatTraits.h"
#include "render/vulkan/driver/GuardedCall.h"
#include "render/vulkan/pipelines/TessellationBuiltins.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <array>
#include <bit>
#include <cstring>

namespace orv::vulkan::detail {

// While this is true on a thread, the compiles which that thread starts are also counted in
// orv::blockingWork; compiles on other threads are not affected.
thread_local bool presenting = false;

namespace {

constexpr uint32_t kAmdVendor = 0x1002;

// Fragment functions that the AMD driver miscompiles when it optimises them. None of this
// program's shaders is among them; the rule stays for collections that have such functions.
constexpr std::array<std::string_view, 0> kUnoptimisedFragments{};

// A null pass becomes 0, which is the key value of variants compiled for dynamic rendering.
uint64_t handleValue(VkRenderPass pass) {
    return reinterpret_cast<uint64_t>(pass);
}

// Kind 0 and unknown values alike give a triangle list.
VkPrimitiveTopology topologyOf(uint8_t primitiveKind) {
    switch (primitiveKind) {
    case 1: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case 2: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case 3: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

VkFormat vulkanFormat(orv::PixelFormat format) {
    return formatTraits(format).format; // UNDEFINED past the table
}

} // namespace

// The whole name must match. An empty name, as in a pipeline without a fragment stage, is answered
// before the list is searched.
bool compileWithoutOptimisation(std::string_view fragmentEntry) {
    if (fragmentEntry.empty())
        return false;
    for (std::string_view name : kUnoptimisedFragments)
        if (name == fragmentEntry)
            return true;
    return false;
}

// Has the plain shape that callGuarded can run: one untyped argument and an integer result. The
// VkResult is also left in the call structure, where makeVariant reads it.
int32_t callCreateGraphicsPipelines(void* argument) {
    auto* call = static_cast<GraphicsPipelineCall*>(argument);
    VulkanContext& context = *call->pipeline->context;
    call->result = vk.CreateGraphicsPipelines(context.device, context.pipelineCache, 1, call->info, nullptr,
                                              call->made);
    return static_cast<int32_t>(call->result);
}

// The context is held as a bare pointer and read again by the destructor, so it must outlive the
// pipeline.
VulkanPipeline::VulkanPipeline(VulkanContext* context, std::string name) : context(context), name(std::move(name)) {}

// Nothing here waits for the graphics, and Vulkan forbids destroying a pipeline that submitted
// work still uses, so the last owner must let go only after that work has finished.
VulkanPipeline::~VulkanPipeline() {
    VkDevice device = context ? context->device : VK_NULL_HANDLE;
    if (device == VK_NULL_HANDLE)
        return;
    // Failed variants sit in the map as null handles and are passed over.
    for (auto& [key, pipeline] : variants)
        if (pipeline != VK_NULL_HANDLE)
            vk.DestroyPipeline(device, pipeline, nullptr);
    if (pipelineLayout != VK_NULL_HANDLE)
        vk.DestroyPipelineLayout(device, pipelineLayout, nullptr);
    if (setLayout != VK_NULL_HANDLE)
        vk.DestroyDescriptorSetLayout(device, setLayout, nullptr);
    for (VkShaderModule module : {vertexModule, fragmentModule, controlModule, evaluationModule})
        if (module != VK_NULL_HANDLE)
            vk.DestroyShaderModule(device, module, nullptr);
}

VkPipeline VulkanPipeline::variant(uint8_t primitiveKind, uint8_t fillMode, VkRenderPass renderPass) {
    // Held through the compile, so two threads that ask for the same variant cause one compile. A
    // thread that wants a different variant of this pipeline waits as well.
    std::lock_guard lock(variantsMutex);
    // The pass is part of the key: the same kind and fill mode under two different passes are two
    // variants.
    const VariantKey key{primitiveKind, fillMode, handleValue(renderPass)};
    if (auto found = variants.find(key); found != variants.end())
        return found->second; // a variant that failed once stays failed
    VkPipeline made = makeVariant(primitiveKind, fillMode, renderPass);
    variants.emplace(key, made);
    return made;
}

// Called from variant() with the mutex held. The create structures below point into locals of this
// function, so the vectors must not grow once their data pointers have been taken, and all of them
// must live until the driver call returns.
VkPipeline VulkanPipeline::makeVariant(uint8_t primitiveKind, uint8_t fillMode, VkRenderPass renderPass) {
    const orv::PipelineDescription& d = description;
    const uint32_t colorCount = static_cast<uint32_t>(d.colorFormats.size());

    // Specialization: the description's constants in order, then the tessellation ceiling.
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    for (const orv::ShaderConstant& constant : d.constants) {
        // Each value takes 4 bytes and its offset is computed before the value is appended, so the
        // third constant lies at offset 8.
        entries.push_back({constant.id, static_cast<uint32_t>(4 * data.size()), 4});
        // A constant that is not numeric is a boolean and is brought to 0 or 1: a stored 7 is
        // passed as 1.
        data.push_back(constant.numeric ? constant.value : (constant.value != 0 ? 1u : 0u));
    }
    if (d.tessellated) {
        entries.push_back({kTessellationCeilingId, static_cast<uint32_t>(4 * data.size()), 4});
        // The factors function takes the ceiling as a float, so its bit pattern travels in the
        // word: 16 becomes 16.0f, stored as 0x41800000.
        data.push_back(std::bit_cast<uint32_t>(static_cast<float>(d.tessellationCeiling)));
    }
    VkSpecializationInfo specialization{};
    specialization.mapEntryCount = static_cast<uint32_t>(entries.size());
    specialization.pMapEntries = entries.data();
    specialization.dataSize = 4 * data.size();
    specialization.pData = data.data();
    // All stages share one set of values. Vulkan ignores an entry whose constant a module does not
    // declare, so the ceiling does no harm in the other stages.
    const VkSpecializationInfo* shared = entries.empty() ? nullptr : &specialization;

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    auto addStage = [&](VkShaderStageFlagBits stage, VkShaderModule module, const std::string& entry) {
        VkPipelineShaderStageCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        info.stage = stage;
        info.module = module;
        // Points into the pipeline's own entry strings, which is why the lambda takes them by
        // reference; a temporary would be gone before the compile.
        info.pName = entry.c_str();
        info.pSpecializationInfo = shared;
        stages.push_back(info);
    };
    addStage(VK_SHADER_STAGE_VERTEX_BIT, vertexModule, vertexEntry);
    if (d.tessellated) {
        addStage(VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, controlModule, controlEntry);
        addStage(VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, evaluationModule, evaluationEntry);
    }
    if (fragmentModule != VK_NULL_HANDLE)
        addStage(VK_SHADER_STAGE_FRAGMENT_BIT, fragmentModule, fragmentEntry);

    // Shaders read their vertices from buffers.
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    // Vulkan demands patch lists when tessellation stages are present, so the primitive kind has
    // no influence on the topology there.
    assembly.topology = d.tessellated ? VK_PRIMITIVE_TOPOLOGY_PATCH_LIST : topologyOf(primitiveKind);
    assembly.primitiveRestartEnable = VK_FALSE;

    VkPipelineTessellationDomainOriginStateCreateInfo origin{
        VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_DOMAIN_ORIGIN_STATE_CREATE_INFO};
    origin.domainOrigin = VK_TESSELLATION_DOMAIN_ORIGIN_UPPER_LEFT;
    VkPipelineTessellationStateCreateInfo tessellation{VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO};
    tessellation.pNext = &origin;
    tessellation.patchControlPoints = 1;

    // Only the counts are fixed; the rectangles are dynamic state, so their pointers stay null.
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.depthClampEnable = VK_FALSE;
    raster.rasterizerDiscardEnable = VK_FALSE;
    // Fill mode 1 draws outlines, which needs the device feature fillModeNonSolid; other values
    // fill.
    raster.polygonMode = fillMode == 1 ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // Cull mode, front face and the depth bias switch are in the dynamic list below, so the driver
    // ignores the values given here.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.depthBiasEnable = VK_FALSE;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // Vulkan's sample count bits have the value of the count itself, 4 samples being the bit 4, so
    // a plain cast is enough.
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.samples);
    multisample.sampleShadingEnable = VK_FALSE;
    multisample.alphaToCoverageEnable = d.alphaToCoverage ? VK_TRUE : VK_FALSE;
    // Coverage is taken from the alpha first and the alpha is then replaced by one, so covered
    // samples are written as opaque.
    multisample.alphaToOneEnable = d.alphaToCoverage ? VK_TRUE : VK_FALSE;

    VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depthStencil.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;

    std::vector<VkPipelineColorBlendAttachmentState> attachments(colorCount);
    for (uint32_t i = 0; i < colorCount; ++i) {
        VkPipelineColorBlendAttachmentState& a = attachments[i];
        // Targets beyond the mask list write all channels. The bits are passed on unchanged, so
        // ColorWriteMask must keep the same bit values as Vulkan's colour components.
        a.colorWriteMask = i < d.writeMasks.size() ? (d.writeMasks[i] & orv::ColorWriteMask::All) : orv::ColorWriteMask::All;
        if (d.blend) {
            a.blendEnable = VK_TRUE;
            // A source factor of one expects colours already multiplied by their alpha. Source 0.3
            // with alpha 0.5 over 0.8 gives 0.3 + 0.8 * 0.5 = 0.7, and additive gives 1.1. With
            // the minimum operation Vulkan ignores the factors, so the result is 0.3.
            a.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
            a.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            const VkBlendFactor destination = d.additive ? VK_BLEND_FACTOR_ONE : VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            a.dstColorBlendFactor = destination;
            a.dstAlphaBlendFactor = destination;
            const VkBlendOp op = d.minimum ? VK_BLEND_OP_MIN : VK_BLEND_OP_ADD;
            a.colorBlendOp = op;
            a.alphaBlendOp = op;
        }
    }
    VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blending.logicOpEnable = VK_FALSE;
    blending.attachmentCount = colorCount;
    blending.pAttachments = attachments.data();

    // The command buffer must supply these states before drawing. In return, a change of viewport,
    // culling, depth or stencil state needs no new variant, which is why VariantKey holds none of
    // them.
    static constexpr std::array<VkDynamicState, 14> kDynamic = {
        VK_DYNAMIC_STATE_VIEWPORT,
        VK_DYNAMIC_STATE_SCISSOR,
        VK_DYNAMIC_STATE_CULL_MODE,
        VK_DYNAMIC_STATE_FRONT_FACE,
        VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,
        VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_BIAS,
        VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE,
        VK_DYNAMIC_STATE_STENCIL_OP,
        VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK,
        VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
        VK_DYNAMIC_STATE_STENCIL_REFERENCE,
    };
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = static_cast<uint32_t>(kDynamic.size());
    dynamic.pDynamicStates = kDynamic.data();

    std::vector<VkFormat> colorFormats;
    std::vector<uint32_t> inputIndices;
    for (orv::PixelFormat format : d.colorFormats) {
        colorFormats.push_back(vulkanFormat(format));
        // The size is read before the append, giving 0, 1, 2 and so on: colour target i is read as
        // input attachment i. The list is chained in only when a target is read in place.
        inputIndices.push_back(static_cast<uint32_t>(inputIndices.size()));
    }
    VkRenderingInputAttachmentIndexInfoKHR inputs{VK_STRUCTURE_TYPE_RENDERING_INPUT_ATTACHMENT_INDEX_INFO_KHR};
    inputs.colorAttachmentCount = colorCount;
    inputs.pColorAttachmentInputIndices = inputIndices.data();
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.pNext = readInPlaceTargets != 0 ? &inputs : nullptr;
    rendering.viewMask = 0;
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = colorFormats.data();
    rendering.depthAttachmentFormat = d.hasDepth ? vulkanFormat(d.depthFormat) : VK_FORMAT_UNDEFINED;
    // A depth format that carries its own stencil is named for both attachments; otherwise the
    // stencil lives in the context's separate stencil format.
    if (!d.hasStencil)
        rendering.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;
    else if (d.hasDepth && d.depthFormat == orv::PixelFormat::Depth32FloatStencil8)
        rendering.stencilAttachmentFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;
    else
        rendering.stencilAttachmentFormat = context->stencilFormat;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // The formats reach the driver in one of two ways: through this chained structure for dynamic
    // rendering, or through the render pass, in which case the structure is left out.
    info.pNext = renderPass == VK_NULL_HANDLE ? &rendering : nullptr;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pTessellationState = d.tessellated ? &tessellation : nullptr;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamic;
    info.layout = pipelineLayout;
    info.renderPass = renderPass;
    info.subpass = 0;
    info.basePipelineHandle = VK_NULL_HANDLE;
    info.basePipelineIndex = -1;
    if (context->capabilities.vendorID == kAmdVendor && compileWithoutOptimisation(fragmentEntry))
        info.flags = VK_PIPELINE_CREATE_DISABLE_OPTIMIZATION_BIT;

    // Work of a thread whose watch was set aside is not handed to the driver any more.
    if (DriverCallWatch* watch = currentWatch) {
        // The exchange turns state 1 into 2 and leaves other states alone. A watch found in either
        // of these two ends the making before the counters are raised; another state lets the
        // compile go ahead.
        int32_t found = 1;
        watch->state.compare_exchange_strong(found, 2); // leaves the state it found in `found`
        if (found == 1 || found == 2)
            return VK_NULL_HANDLE;
    }

    const int64_t start = steadyNowNs();
    DriverCallWatch* watch = currentWatch;
    // -1 means that no slot was taken, and the slot is then not cleared after the call.
    const int32_t slot = watch ? watch->enter(start) : -1;
    orv::pipelineMakings.fetch_add(1);
    // Read once, so that the decrement after the call always matches the increment before it.
    const bool blocking = presenting;
    if (blocking)
        orv::blockingWork.fetch_add(1);

    VkPipeline made = VK_NULL_HANDLE;
    GraphicsPipelineCall call{this, &info, &made, VK_ERROR_INITIALIZATION_FAILED};
    uint32_t exceptionCode = 0;
    // If the guarded call does not return normally, its outcome is treated as
    // VK_ERROR_INITIALIZATION_FAILED, so it follows the same path as an error from the driver.
    // Both counters are lowered before any of the returns below.
    const bool returned = callGuarded(callCreateGraphicsPipelines, &call, &exceptionCode);

    orv::pipelineMakings.fetch_sub(1);
    if (blocking)
        orv::blockingWork.fetch_sub(1);
    VkResult result = returned ? call.result : VK_ERROR_INITIALIZATION_FAILED;
    // The result that leaveDriverCall returns, given the time spent in nanoseconds, replaces the
    // driver's own and is the one checked below.
    result = leaveDriverCall(result, steadyNowNs() - start);
    if (watch && slot >= 0)
        watch->slots[slot].store(0);

    const std::string what = "Making the render pipeline '" + name + "'" + driverFailureText(exceptionCode);
    if (!context->checkResult(result, what))
        return VK_NULL_HANDLE;
    context->nameObject(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(made), name);
    return made;
}

} // namespace orv::vulkan::detail
