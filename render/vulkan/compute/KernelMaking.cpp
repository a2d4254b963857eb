// The making of one kernel: its module (or its twin), the kernel rules, then the Vulkan objects,
// the pipeline itself under the driver-call watch.

#include "render/ProcessFlags.h"
#include "render/vulkan/compute/VulkanComputeDevice.h"
#include "render/vulkan/compute/VulkanComputePipeline.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/ComputePipelineCall.h"
#include "render/vulkan/driver/DriverCallWatch.h"
#include "render/vulkan/driver/GuardedCall.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/pipelines/ShaderSwitch.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "render/vulkan/shaders/ModuleChecks.h"

namespace orv::vulkan::detail {

namespace {

constexpr uint32_t kFloatAtomicAdd = 6033;

// Returns null so that a caller can report and leave in one statement. `reason` must come without
// its final full stop, which is added here.
std::shared_ptr<ComputePipeline> refuseKernel(VulkanContext& context, std::string_view name,
                                              const std::string& reason) {
    reportError(context, "The kernel '" + std::string(name) + "' cannot be used: " + reason + ".");
    return nullptr;
}

// vkCreateComputePipelines, timed and counted so that the watchdog tells a long compile from a
// hang, and guarded so that a fault inside the driver's compiler refuses the kernel only.
VkResult createComputePipelineWatched(VulkanContext& context, const VkComputePipelineCreateInfo& info,
                                      VkPipeline& pipeline, uint32_t& exceptionCode) {
    // Taken before the watch is entered, so the watch and the duration measured at the end count
    // from the same moment. A slot of -1 means that there is nothing to give back afterwards.
    const int64_t start = steadyNowNs();
    DriverCallWatch* watch = currentWatch;
    const int32_t slot = watch ? watch->enter(start) : -1;
    orv::pipelineMakings.fetch_add(1);
    // Read once and kept, so that the count is lowered exactly when it was raised, even if
    // `presenting` changes during a long compile.
    const bool blocking = presenting;
    if (blocking)
        orv::blockingWork.fetch_add(1);

    ComputePipelineCall call{&context, &info, &pipeline, VK_ERROR_INITIALIZATION_FAILED};
    exceptionCode = 0;
    const bool returned = callGuarded(callCreateComputePipelines, &call, &exceptionCode);

    orv::pipelineMakings.fetch_sub(1);
    if (blocking)
        orv::blockingWork.fetch_sub(1);
    // When the guarded call did not return, call.result is not read and a plain failure takes its
    // place, so the caller has one failure path for errors and faults alike.
    const VkResult result = leaveDriverCall(returned ? call.result : VK_ERROR_INITIALIZATION_FAILED,
                                            steadyNowNs() - start);
    if (watch && slot >= 0)
        watch->slots[slot].store(0);
    return result;
}

} // namespace

// Loads the module, lets planKernel judge it, then makes the set layout, pipeline layout, shader
// module and pipeline in that order, since each later object needs an earlier one. Null comes back
// at the first failure, and `made` is dropped with whatever it holds by then.
std::shared_ptr<ComputePipeline> VulkanComputeDevice::compileKernel(std::string_view name) {
    VulkanContext& context = *shared_->context;
    // A lost device gives null without a report of this kernel.
    if (context.lost.load())
        return nullptr;

    std::string reason;
    std::shared_ptr<const SpirvModule> module = shared_->shaders.loadFunction(name, reason);
    if (!module)
        return refuseKernel(context, name, reason);

    const KernelFacts facts = kernelFacts();
    // The twin is looked for only when the module adds floats atomically and the graphics cannot.
    // A twin that loads replaces the module and goes through the same rules below; one that fails
    // with a reason refuses the kernel.
    if (!facts.floatAtomics && module->hasCapability(kFloatAtomicAdd)) {
        std::string twinReason;
        if (auto twin = shared_->shaders.loadTwin(name, "swap", twinReason))
            module = std::move(twin);
        else if (!twinReason.empty())
            return refuseKernel(context, name, checkFloatAtomics(twinReason));
        // No twin file: the rules refuse the float atomics themselves.
    }

    KernelPlan plan;
    // Judged before any Vulkan object is made, so a refused kernel leaves nothing to destroy.
    if (!planKernel(*module, name, facts, plan, reason))
        return refuseKernel(context, name, reason);

    auto made = std::make_shared<VulkanComputePipeline>(&context, std::string(name), plan.group);
    made->bindings = std::move(plan.bindings);
    made->usesPushConstants = plan.usesPushConstants;
    made->readsWithoutFormat = plan.readsWithoutFormat;
    made->writesWithoutFormat = plan.writesWithoutFormat;
    const std::string quoted = "'" + std::string(name) + "'";

    std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
    layoutBindings.reserve(plan.layout.size());
    for (const KernelLayoutBinding& b : plan.layout) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = b.binding;
        binding.descriptorType = static_cast<VkDescriptorType>(b.descriptorType);
        binding.descriptorCount = b.count;
        binding.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
        // A negative index means no fixed sampler. Otherwise the sampler is built into the layout,
        // and no descriptor write has to supply it later. The pointer goes into the context's own
        // array, so it stays valid until the layout is made.
        if (b.sampler >= 0)
            binding.pImmutableSamplers = &context.samplers[static_cast<size_t>(b.sampler)];
        layoutBindings.push_back(binding);
    }
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.bindingCount = static_cast<uint32_t>(layoutBindings.size());
    setInfo.pBindings = layoutBindings.data();
    if (!context.checkResult(vk.CreateDescriptorSetLayout(context.device, &setInfo, nullptr, &made->setLayout),
                             "Making the resource layout of kernel " + quoted)) {
        // A failed create call leaves no handle to rely on, so the field goes back to null before
        // `made` is dropped. The pipeline layout and the module below do the same.
        made->setLayout = VK_NULL_HANDLE;
        return nullptr;
    }

    VkPushConstantRange grid{VK_SHADER_STAGE_COMPUTE_BIT, 0, kKernelGridBytes};
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &made->setLayout;
    // The range is declared only for a kernel that has the grid block; without one the layout has
    // no push constants at all.
    layoutInfo.pushConstantRangeCount = made->usesPushConstants ? 1 : 0;
    layoutInfo.pPushConstantRanges = made->usesPushConstants ? &grid : nullptr;
    if (!context.checkResult(vk.CreatePipelineLayout(context.device, &layoutInfo, nullptr, &made->layout),
                             "Making the pipeline layout of kernel " + quoted)) {
        made->layout = VK_NULL_HANDLE;
        return nullptr;
    }

    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes while the module is held in words: 300 words are 1200 bytes.
    moduleInfo.codeSize = module->words.size() * sizeof(uint32_t);
    moduleInfo.pCode = module->words.data();
    if (!context.checkResult(vk.CreateShaderModule(context.device, &moduleInfo, nullptr, &made->module),
                             "Reading kernel " + quoted)) {
        made->module = VK_NULL_HANDLE;
        return nullptr;
    }

    // A making set aside while it waited is not handed to the driver any more.
    if (DriverCallWatch* watch = currentWatch) {
        int32_t found = 1;
        // When the state is 1 this moves it to 2 and `found` stays 1; otherwise `found` receives
        // the state that was there. Both 1 and 2 therefore give the making up, and any other state
        // goes on to the driver.
        watch->state.compare_exchange_strong(found, 2);
        if (found == 1 || found == 2)
            return nullptr;
    }

    // A copy, because a string_view need not end in a zero and pName must. It has to live until
    // the pipeline call is over, as do the specialisation structures below.
    const std::string entry(name);
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = made->module;
    info.stage.pName = entry.c_str();
    // Loaded once, so that the test for 0 and the value given to the driver agree. At 0 no
    // specialisation is passed and the shader keeps its own default.
    const uint32_t switchValue = shaderSwitch.load();
    const VkSpecializationMapEntry switchEntry{kShaderSwitchId, 0, sizeof switchValue};
    const VkSpecializationInfo specialization{1, &switchEntry, sizeof switchValue, &switchValue};
    if (switchValue != 0)
        info.stage.pSpecializationInfo = &specialization;
    info.layout = made->layout;
    info.basePipelineIndex = -1;
    uint32_t exceptionCode = 0;
    // The handle is received in a local and moved into `made` only after success, so a failed call
    // never leaves a doubtful pipeline there.
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = createComputePipelineWatched(context, info, pipeline, exceptionCode);
    if (!context.checkResult(result, "Making the pipeline of kernel " + quoted + driverFailureText(exceptionCode)))
        return nullptr;
    made->pipeline = pipeline;
    context.nameObject(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline), "kernel " + entry);
    return made;
}

} // namespace orv::vulkan::detail
