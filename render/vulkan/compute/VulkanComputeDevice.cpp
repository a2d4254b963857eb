/*
 * Builds the compute device from a render device's context and queues its kernel passes on frames.
 * The factory copies the graphics' limits into a shared record, which kernelFacts later joins with
 * the context's capabilities for the kernel rules. Kernels come through a cache that calls
 * compileKernel for a name it lacks. Each queued pass holds its own reference to the shared
 * record, so the record and its descriptor pools can outlive the device object.
 */
#include "render/vulkan/compute/VulkanComputeDevice.h"

#include "render/RenderTarget.h"
#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/compute/VulkanComputeScope.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"

#include <algorithm>

namespace orv::vulkan {

std::unique_ptr<ComputeDevice> makeComputeDevice(VulkanDevice& device, std::string shaderFolder, std::string& error) {
    detail::VulkanContext* context = detail::coreOf(device).context;
    if (!context) {
        error = "the device was not made by this Vulkan backend";
        return nullptr;
    }
    auto shared = std::make_shared<detail::ComputeShared>(context, std::move(shaderFolder));

    const VkPhysicalDeviceLimits& from = context->properties.limits;
    // Filled through a reference while the record is still private to this function, before the
    // device that shares it exists.
    ComputeLimits& limits = shared->limits;
    std::copy_n(from.maxComputeWorkGroupSize, 3, limits.maxGroupSize);
    limits.maxThreadsPerGroup = from.maxComputeWorkGroupInvocations;
    std::copy_n(from.maxComputeWorkGroupCount, 3, limits.maxGroups);
    limits.sharedMemoryBytes = from.maxComputeSharedMemorySize;

    VkPhysicalDeviceSubgroupProperties subgroups{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES};
    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    // The subgroup properties are filled in only because they are chained here before the query.
    properties.pNext = &subgroups;
    detail::vk.GetPhysicalDeviceProperties2(context->physicalDevice, &properties);
    limits.simdWidth = subgroups.subgroupSize;
    limits.simdGroupsInKernels = (subgroups.supportedStages & VK_SHADER_STAGE_COMPUTE_BIT) != 0;
    limits.simdOperations = subgroups.supportedOperations;
    // Judged from the two values just stored, so it has to follow them.
    limits.plainTwinReason = checkSimdGroups(limits.simdWidth, limits.simdGroupsInKernels);

    return std::make_unique<detail::VulkanComputeDevice>(std::move(shared));
}

} // namespace orv::vulkan

namespace orv::vulkan::detail {

// Runs when the last holder lets go, be it the device or a queued pass. Destroying a pool frees
// its descriptor sets with it, and the context must still be alive.
ComputeShared::~ComputeShared() {
    for (VkDescriptorPool pool : freePools)
        vk.DestroyDescriptorPool(context->device, pool, nullptr);
}

VulkanComputeDevice::VulkanComputeDevice(std::shared_ptr<ComputeShared> shared) : shared_(std::move(shared)) {}

// The cached kernels stay alive as long as others hold them; the shared record as long as a frame
// still runs a pass of this device.
VulkanComputeDevice::~VulkanComputeDevice() = default;

std::shared_ptr<ComputePipeline> VulkanComputeDevice::kernel(std::string_view name) {
    // The view is copied into a string first, so the cache key and the making both use text this
    // call owns.
    const std::string key(name);
    return kernels_.get(key, [&] { return compileKernel(key); }, false, nullptr);
}

KernelFacts VulkanComputeDevice::kernelFacts() const {
    const Capabilities& caps = shared_->context->capabilities;
    KernelFacts facts;
    facts.limits = shared_->limits;
    facts.graphics = caps.name;
    facts.floatAtomics = caps.floatAtomics;
    facts.pairs = caps.featurePairs();
    facts.rayQueryInUse = caps.rayQuery;
    facts.rayQueryOffered = caps.rayQueryOffered;
    facts.indexing = arrayIndexingOf(caps);
    facts.samplerAnisotropy = caps.samplerAnisotropy;
    return facts;
}

void VulkanComputeDevice::addPass(Frame& frame, ComputePassDescription description,
                                  std::function<void(ComputeScope&)> replay) {
    // The pictures the pass names live at least as long as the frame's pieces.
    std::vector<std::shared_ptr<PictureOwner>> held;
    // Both lists are walked before the description is moved into the closure below. Null entries
    // are skipped, and a target that is both written and read is simply held twice.
    for (const std::vector<orv::RenderTarget*>* list : {&description.targetsWritten, &description.reads})
        for (orv::RenderTarget* target : *list)
            if (target)
                held.push_back(sharedPictureOf(*target));
    // The closure takes a copy of the shared pointer and not `this`, so recording the pass later
    // does not depend on the device object.
    addOutsideWork(frame, [shared = shared_, held = std::move(held), description = std::move(description),
                           replay = std::move(replay)](VkCommandBuffer commands, FrameRecorder& recorder) {
        return recordComputePass(shared, description, replay, commands, recorder);
    });
}

} // namespace orv::vulkan::detail
