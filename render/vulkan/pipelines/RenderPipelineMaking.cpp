/*
 * Turns two shader function names and a pipeline description into a finished VulkanPipeline. The
 * checks run first: description, module loading, stage kinds, device abilities, binding placement
 * and per-stage limits, and the first that fails reports one sentence and ends the making. The set
 * layout, pipeline layout and shader modules follow, each stored in the pipeline object as soon as
 * it exists, so that the object's destructor frees them if a later step fails. The first variant
 * is compiled last, because it reads those stored members.
 */
#include "render/vulkan/pipelines/RenderPipelineMaking.h"

#include "render/vulkan/shaders/BindingChecks.h"
#include "render/vulkan/pictures/FormatTraits.h"
#include "render/vulkan/shaders/ModuleChecks.h"
#include "render/vulkan/pipelines/PipelineDescriptionCheck.h"
#include "render/vulkan/pipelines/RayTracingCheck.h"
#include "render/vulkan/pipelines/RenderBindingRules.h"
#include "render/vulkan/shaders/ShaderLibrary.h"
#include "render/vulkan/pipelines/TessellationBuiltins.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <vector>

namespace orv::vulkan::detail {

namespace {

using ModulePtr = std::shared_ptr<const SpirvModule>;

std::string formatName(orv::PixelFormat format) {
    return orv::pixelFormatName(format);
}

// Registration comes before loading because the load looks the function up by name in the same
// library. On false the caller puts `reason` into its own refusal.
bool addAndLoad(ShaderLibrary& shaders, const char* name, std::span<const uint32_t> words, ModulePtr& module,
                std::string& reason) {
    if (!shaders.addBuiltin(name, std::as_bytes(words), reason))
        return false;
    module = shaders.loadFunction(name, reason);
    return module != nullptr;
}

VkShaderModule makeModule(VulkanContext& context, const SpirvModule& module, const std::string& what) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan takes the code size in bytes while the module holds 32-bit words: 300 words give
    // 1200.
    info.codeSize = 4 * module.words.size();
    info.pCode = module.words.data();
    VkShaderModule made = VK_NULL_HANDLE;
    if (!context.checkResult(vk.CreateShaderModule(context.device, &info, nullptr, &made), what))
        return VK_NULL_HANDLE;
    return made;
}

} // namespace

std::shared_ptr<orv::Pipeline> makeRenderPipeline(VulkanContext& context, ShaderLibrary& shaders,
                                                  const std::function<bool()>& ensurePlaceholderPicture,
                                                  std::string_view vertex, std::string_view fragment,
                                                  const orv::PipelineDescription& d) {
    const Capabilities& caps = context.capabilities;
    const std::string name = std::string(vertex) + "/" + std::string(fragment);
    // Wraps a clause, without capital or full stop, into the whole sentence and yields the empty
    // pointer, so that `return refuse(...)` reports and ends the making in one step. Failed Vulkan
    // calls further down are reported by checkResult instead and return empty directly.
    auto refuse = [&](const std::string& reason) -> std::shared_ptr<orv::Pipeline> {
        reportError(context, "The render pipeline '" + name + "' cannot be made: " + reason + ".");
        return {};
    };

    if (context.lost.load())
        return refuse("the graphics were lost earlier, and the device must be made again");

    // Runs before any module is loaded, so a refused description costs no shader work. The empty
    // fragment name reaches the check as a flag.
    std::string reason = checkPipelineDescription(d, fragment.empty(), caps.summary, caps.formatsTested,
                                                  caps.formatsRenderable, caps.formatsBlendable, formatName);
    if (!reason.empty())
        return refuse(reason);

    // Both stay null without tessellation, and the module slots further down rely on that. The
    // user list, the stage records and the slots hold raw pointers, so these shared pointers must
    // live until the shader modules are made.
    ModulePtr patchVertex, factors;
    if (d.tessellated) {
        if (!addAndLoad(shaders, kTessellationPatchVertex, tessellationPatchVertexWords(), patchVertex, reason) ||
            !addAndLoad(shaders, kTessellationFactors, tessellationFactorsWords(), factors, reason))
            return refuse(reason);
    }

    ModulePtr vertexModule = shaders.loadFunction(vertex, reason);
    if (!vertexModule)
        return refuse(reason);
    ModulePtr fragmentModule;
    if (!fragment.empty()) {
        fragmentModule = shaders.loadFunction(fragment, reason);
        if (!fragmentModule)
            return refuse(reason);
    }

    // Under tessellation the caller's vertex function runs in the evaluation stage, after the
    // engine's own patch vertex and factors functions, so it must have been written as a
    // post-tessellation function.
    const ShaderStage vertexStage = d.tessellated ? ShaderStage::PostTessellationVertex : ShaderStage::Vertex;
    const SpirvModule::EntryPoint* vertexEntry = vertexModule->findEntryPoint(vertex);
    // A module without an entry point of that name counts as Other, which matches neither expected
    // stage, so it is refused by the same comparison and never dereferenced.
    const ShaderStage vertexFound = vertexEntry ? vertexEntry->stage : ShaderStage::Other;
    if (vertexFound != vertexStage)
        return refuse("'" + std::string(vertex) + "' is a " + stageName(vertexFound) + " function, not a " +
                      stageName(vertexStage) + " function");
    if (fragmentModule) {
        const SpirvModule::EntryPoint* fragmentEntry = fragmentModule->findEntryPoint(fragment);
        const ShaderStage fragmentFound = fragmentEntry ? fragmentEntry->stage : ShaderStage::Other;
        if (fragmentFound != ShaderStage::Fragment)
            return refuse("'" + std::string(fragment) + "' is a " + stageName(fragmentFound) +
                          " function, not a fragment function");
    }

    struct UserFunction {
        std::string_view name;
        const SpirvModule* module;
        ShaderStage stage;
    };
    // Only the caller's functions go through the ability checks; the engine's tessellation stages
    // are not in this list.
    std::vector<UserFunction> users = {{vertex, vertexModule.get(), vertexStage}};
    if (fragmentModule)
        users.push_back({fragment, fragmentModule.get(), ShaderStage::Fragment});
    for (const UserFunction& user : users) {
        // Each check runs only while `reason` is still empty, so the first problem found is the
        // one reported and a later check cannot overwrite it.
        reason = checkSubgroupOperations(*user.module, user.stage, caps.subgroupFacts(), caps.name);
        if (reason.empty())
            reason = checkRayTracing(*user.module, caps.rayQuery, caps.rayQueryOffered, caps.name);
        if (reason.empty())
            reason = checkBuiltIns(*user.module, user.stage, caps.featurePairs(), caps.name);
        if (!reason.empty())
            return refuse("'" + std::string(user.name) + "' cannot run here: " + reason);
    }

    // The order matters, since the binding rules are applied record by record. The factors
    // function has a record because its factor buffer needs a row in the shared layout; the patch
    // vertex function has none, so a resource declared there would not reach the layout.
    std::vector<StageRecord> records = {
        {vertex, vertexModule.get(),
         d.tessellated ? uint32_t(VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT) : uint32_t(VK_SHADER_STAGE_VERTEX_BIT)}};
    if (fragmentModule)
        records.push_back({fragment, fragmentModule.get(), VK_SHADER_STAGE_FRAGMENT_BIT});
    if (d.tessellated)
        records.push_back({kTessellationFactors, factors.get(), VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT});
    const uint32_t colorCount = static_cast<uint32_t>(d.colorFormats.size());
    BindingRulesResult placed = applyBindingRules(records, colorCount, d.tessellated, caps);
    if (!placed.refusal.empty())
        return refuse(placed.refusal);

    bool arrays = false;
    for (const PipelineBinding& row : placed.bindings)
        arrays = arrays || row.count >= 2;
    if (arrays && !ensurePlaceholderPicture())
        return refuse("its arrays of pictures need the stand-in picture for the elements nothing is bound to, and "
                      "it could not be made (a message just above says why)");

    // Counted after placement, because the limits are held against the merged rows and not against
    // each module's own declarations.
    reason = checkPipelineStageLimits(placed.bindings, colorCount, stageLimitsOf(context.properties.limits, caps),
                                      caps.name);
    if (!reason.empty())
        return refuse(reason);

    // Every check passed: from here on Vulkan objects are made, and a failure drops the half-made
    // pipeline, whose destructor gives back what was made.
    auto pipeline = std::make_shared<VulkanPipeline>(&context, name);
    // The description, the in-place mask and the entry names must be set before variant() is
    // called below, as the compile reads them from the pipeline object.
    pipeline->description = d;
    pipeline->readInPlaceTargets = placed.readInPlaceTargets;
    pipeline->vertexEntry = std::string(vertex);
    pipeline->fragmentEntry = std::string(fragment);
    // The roles shift by one stage: the built-in patch vertex function takes the vertex entry, and
    // the caller's function moves to the evaluation entry.
    if (d.tessellated) {
        pipeline->vertexEntry = kTessellationPatchVertex;
        pipeline->controlEntry = kTessellationFactors;
        pipeline->evaluationEntry = std::string(vertex);
    }
    pipeline->bindings = std::move(placed.bindings);

    std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
    layoutBindings.reserve(pipeline->bindings.size());
    for (const PipelineBinding& row : pipeline->bindings) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = row.binding;
        binding.descriptorType = descriptorTypeOf(row.kind);
        binding.descriptorCount = row.count;
        binding.stageFlags = row.stages;
        // Samplers are fixed in the layout itself, so no descriptor write has to supply them. The
        // row's slot within its part of the binding table picks the sampler from the context's
        // array.
        if (row.kind == BindingKind::Sampler)
            binding.pImmutableSamplers = &context.samplers[bindingSlotOf(row.binding)];
        layoutBindings.push_back(binding);
    }
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.bindingCount = static_cast<uint32_t>(layoutBindings.size());
    setInfo.pBindings = layoutBindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    if (!context.checkResult(vk.CreateDescriptorSetLayout(context.device, &setInfo, nullptr, &setLayout),
                             "Making the resource layout of '" + name + "'"))
        return {};
    // Stored at once: from here the destructor owns the layout, and the early returns below need
    // no clean-up of their own.
    pipeline->setLayout = setLayout;

    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &pipeline->setLayout;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    if (!context.checkResult(vk.CreatePipelineLayout(context.device, &layoutInfo, nullptr, &pipelineLayout),
                             "Making the pipeline layout of '" + name + "'"))
        return {};
    pipeline->pipelineLayout = pipelineLayout;

    const std::string handing = "Handing the shaders of '" + name + "' to the driver";
    // Slot i belongs to target i below: vertex, fragment, control, evaluation. A plain vertex and
    // fragment pair fills slots 0 and 1, a tessellated pipeline fills 0, 2 and 3 as well as 1 if
    // it has a fragment function, and null slots leave their module handle null.
    const SpirvModule* slots[4] = {d.tessellated ? patchVertex.get() : vertexModule.get(), fragmentModule.get(),
                                   d.tessellated ? factors.get() : nullptr,
                                   d.tessellated ? vertexModule.get() : nullptr};
    VkShaderModule* targets[4] = {&pipeline->vertexModule, &pipeline->fragmentModule, &pipeline->controlModule,
                                  &pipeline->evaluationModule};
    for (int i = 0; i < 4; ++i) {
        if (!slots[i])
            continue;
        *targets[i] = makeModule(context, *slots[i], handing);
        if (*targets[i] == VK_NULL_HANDLE)
            return {};
    }

    // A null pass means that the variant is compiled for dynamic rendering. A real one is fetched
    // only when some target is read in place and this device does that through render passes.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    if (pipeline->readInPlaceTargets != 0 && caps.readInPlaceByRenderPass) {
        ReadInPlacePassKey key;
        for (orv::PixelFormat format : d.colorFormats) {
            key.colorFormats.push_back(static_cast<int32_t>(formatTraits(format).format));
            key.colorLoads.push_back(2);
            key.colorStores.push_back(1);
            key.colorResolves.push_back(false);
        }
        key.inPlaceMask = pipeline->readInPlaceTargets;
        key.samples = d.samples;
        // The depth format wins when both depth and stencil are present; stencil alone takes the
        // context's stencil format, and neither gives 0, which is VK_FORMAT_UNDEFINED.
        key.depthFormat = d.hasDepth     ? static_cast<uint32_t>(formatTraits(d.depthFormat).format)
                          : d.hasStencil ? static_cast<uint32_t>(context.stencilFormat)
                                         : 0u;
        key.hasDepth = d.hasDepth;
        key.hasStencil = d.hasStencil;
        key.depthLoad = 2;
        key.depthStore = 1;
        key.stencilLoad = 2;
        key.stencilStore = 1;
        VkRenderPass pass = VK_NULL_HANDLE;
        if (!context.readInPlacePass(key, pass, renderPass))
            return {};
    }
    // The result is kept in the pipeline's variant map, so a later request with the same kind,
    // fill mode and pass finds it without compiling again.
    if (pipeline->variant(0, 0, renderPass) == VK_NULL_HANDLE)
        return {};
    return pipeline;
}

} // namespace orv::vulkan::detail
