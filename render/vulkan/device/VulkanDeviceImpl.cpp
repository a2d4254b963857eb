/*
 * Makes buffers and depth states on one Vulkan context, answers questions about the graphics, and
 * lends frames their descriptor pools and uniform memory. Kernels, storage buffers and ray
 * structures are forwarded to attached components, held as atomic plain pointers; without one, the
 * call reports and returns empty. Pools and uniform blocks circulate: a frame takes one from a
 * free list, or a new one when the list is empty, and gives it back for the next. Separate mutexes
 * guard the free lists, the recipe list and the format cache, so these do not wait for one
 * another.
 */
#include "render/vulkan/device/VulkanDeviceImpl.h"

#include "render/FramePasses.h"
#include "render/FunctionTable.h"
#include "render/ProcessFlags.h"
#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/context/PipelineCacheFile.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/device/StructureMaker.h"
#include "render/vulkan/memory/VulkanBuffer.h"
#include "render/vulkan/device/VulkanDepthState.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/memory/VulkanDynamicBuffer.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace orv::vulkan {

std::unique_ptr<VulkanDevice> VulkanDevice::create(const DeviceOptions& options, std::string& error) {
    std::unique_ptr<detail::VulkanContext> context = detail::createContext(options, error);
    if (!context)
        return nullptr;
    // The device takes over the context here; the shader folder is copied out of the options,
    // which need not outlive this call.
    return std::make_unique<detail::VulkanDeviceImpl>(std::move(context), options.shaderFolder);
}

} // namespace orv::vulkan

namespace orv::vulkan::detail {

namespace {

// The transfer-destination bit is needed because createBuffer() fills the buffer by a copy on the
// graphics. Per-frame slots do without it, being written through mapped memory.
constexpr VkBufferUsageFlags kBufferUsage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
constexpr VkBufferUsageFlags kSlotUsage =
    VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
constexpr uint32_t kQualcomm = 0x5143;

} // namespace

VulkanDeviceImpl::VulkanDeviceImpl(std::unique_ptr<VulkanContext> context, std::string shaderFolder)
    : context_(std::move(context)), shaders(std::move(shaderFolder)) {}

VulkanDeviceImpl::~VulkanDeviceImpl() {
    // Vulkan forbids destroying objects that submitted work still uses, so the queues must run dry
    // before anything below is released.
    if (context_->device != VK_NULL_HANDLE)
        vk.DeviceWaitIdle(context_->device);

    pipelines.clear();
    // From here placeholderPicture() answers null; the pointer is cleared before the texture is
    // let go.
    placeholder.exchange(nullptr);
    placeholderTexture.reset();

    // These lists hold just what has been given back. A pool or block still out with a frame is
    // not destroyed here, so frames have to return theirs before the device goes.
    for (VkDescriptorPool pool : descriptorPools)
        vk.DestroyDescriptorPool(context_->device, pool, nullptr);
    for (UniformBlock& block : uniformBlocks)
        destroyBuffer(*context_, block.allocation);

    compareSampleCache.clear();
    descriptorPools.clear();
    uniformBlocks.clear();
    recipeKeys.clear();
    recipeList.clear();
    recipeLabel.clear();
    // The members go after this body, last declared first: the pipeline cache, then the shader
    // library, then the context, which was declared first so that it is destroyed last.
}

// ---- limits, name, wireframe

orv::DeviceLimits VulkanDeviceImpl::limits() const {
    orv::DeviceLimits limits;
    limits.largestSide = context_->capabilities.maxImageDimension2D;
    const uint32_t* viewport = context_->properties.limits.maxViewportDimensions;
    // One number has to hold for both directions, so the smaller is taken: a limit of 16384 by
    // 8192 gives 8192.
    limits.largestViewport = std::min(viewport[0], viewport[1]);
    return limits;
}

std::string_view VulkanDeviceImpl::name() const {
    return context_->capabilities.name;
}

void VulkanDeviceImpl::setWireframe(bool on) {
    wireframeOn.exchange(on);
}

bool VulkanDeviceImpl::wireframe() const {
    return wireframeOn.load();
}

// ---- pipelines: VulkanDevicePipelines.cpp

// ---- buffers

std::shared_ptr<orv::Buffer> VulkanDeviceImpl::createBuffer(const void* bytes, uint64_t size) {
    VulkanContext& context = *context_;
    // Null bytes are refused here, unlike in createStorageBuffer(), where null means zeroed: this
    // buffer is filled once, at making, and has no other source for its contents.
    if (!bytes || size == 0 || context.lost.load())
        return {};
    const uint64_t range = context.properties.limits.maxStorageBufferRange;
    // Shaders read the buffer as a storage buffer, whose bound range may not exceed this limit. A
    // size equal to the limit is still accepted.
    if (size > range) {
        reportError(context, "A buffer of " + std::to_string(size) + " bytes was asked for, and these graphics read "
                                 "at most " + std::to_string(range) +
                                 " bytes of one buffer, so it was refused.  This is a fault in the program: the "
                                 "geometry must be split.");
        return {};
    }

    const std::string count = std::to_string(size);
    BufferAllocation buffer;
    if (!makeBuffer(context, size, kBufferUsage, MemoryKind::Device, buffer, "A buffer of " + count + " bytes"))
        return {};
    BufferAllocation staging;
    // The buffer itself is made with MemoryKind::Device and is not written directly; the bytes go
    // into a mapped upload buffer first and are copied across on the graphics.
    if (!makeBuffer(context, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryKind::Upload, staging,
                    "Staging for a buffer")) {
        // BufferAllocation is released by hand, so each way out from here on has to destroy what
        // was made before it.
        destroyBuffer(context, buffer);
        return {};
    }
    std::memcpy(staging.block.mapped, bytes, size);

    // The lambda captures locals by reference and the staging buffer is destroyed straight
    // afterwards, so submitOnce must not return before the copy has finished.
    const bool copied = submitOnce(
        context,
        [&](VkCommandBuffer commands) {
            VkBufferCopy region{0, 0, size};
            vk.CmdCopyBuffer(commands, staging.buffer, buffer.buffer, 1, &region);
            // Makes the copied bytes visible to later reads in whichever stage uses the buffer.
            // Only read access is named, so a later write to this buffer would need a barrier of
            // its own.
            VkBufferMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
            barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            barrier.dstStageMask = everyUseStages(context.capabilities);
            barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = buffer.buffer;
            barrier.offset = 0;
            barrier.size = VK_WHOLE_SIZE;
            VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dependency.bufferMemoryBarrierCount = 1;
            dependency.pBufferMemoryBarriers = &barrier;
            vk.CmdPipelineBarrier2(commands, &dependency);
        },
        "Uploading a buffer");
    destroyBuffer(context, staging);
    if (!copied) {
        destroyBuffer(context, buffer);
        return {};
    }
    context.nameObject(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<uint64_t>(buffer.buffer),
                       "buffer of " + count + " bytes");
    // The buffer gets a plain pointer to the context, which dies with the device; the buffer must
    // not outlive it.
    return std::make_shared<VulkanBuffer>(&context, buffer, size);
}

std::shared_ptr<orv::DynamicBuffer> VulkanDeviceImpl::createDynamicBuffer(uint64_t size) {
    VulkanContext& context = *context_;
    if (size == 0 || context.lost.load())
        return {};
    // One buffer of the full size per slot, so a per-frame buffer of 1000 bytes asks for kSlots
    // times 1000 bytes of upload memory.
    std::array<BufferAllocation, VulkanDynamicBuffer::kSlots> slots;
    for (uint32_t i = 0; i < VulkanDynamicBuffer::kSlots; ++i) {
        if (!makeBuffer(context, size, kSlotUsage, MemoryKind::Upload, slots[i],
                        "Slot " + std::to_string(i) + " of a per-frame buffer of " + std::to_string(size) +
                            " bytes")) {
            // Slot i itself was not made, so only the ones before it are undone: a failure at slot
            // 2 destroys slots 0 and 1.
            for (uint32_t made = 0; made < i; ++made)
                destroyBuffer(context, slots[made]);
            return {};
        }
        // New Vulkan memory has undefined contents; clearing it means a slot read before its first
        // write gives zeros.
        std::memset(slots[i].block.mapped, 0, size);
    }
    return std::make_shared<VulkanDynamicBuffer>(&context, slots, size);
}

// ---- depth states

std::shared_ptr<orv::DepthState> VulkanDeviceImpl::createDepthState(bool write, bool test) {
    return VulkanDepthState::forDepth(write, test);
}

std::shared_ptr<orv::DepthState> VulkanDeviceImpl::createStencilState(orv::StencilMode mode) {
    return VulkanDepthState::forStencil(mode);
}

std::shared_ptr<orv::DepthState> VulkanDeviceImpl::createDepthTestState(orv::CompareFunction compare, bool write) {
    return VulkanDepthState::forDepthTest(compare, write);
}

std::shared_ptr<orv::DepthState> VulkanDeviceImpl::createDepthStencilState(const orv::DepthStencilDescription& desc) {
    return VulkanDepthState::described(desc);
}

// ---- kernels, storage buffers and ray structures, through the attached components

std::shared_ptr<orv::KernelPipeline> VulkanDeviceImpl::createKernel(std::string_view name) {
    // Loaded once into a local, so the check and the call below use the same pointer even if
    // another thread attaches or detaches in between.
    ComputeDevice* device = compute.load();
    if (!device) {
        reportError(*context_, "The kernel '" + std::string(name) +
                                   "' was asked for, and this device has no kernels (no compute device attached: "
                                   "VulkanDevice::attachCompute); the effect that asked goes without it.");
        return {};
    }
    // Written down before it is made, so a kernel the compute device refuses is still listed.
    recordKernelRecipe("kernel\n" + std::string(name), name);
    return makeKernelPipeline(device->kernel(name));
}

void VulkanDeviceImpl::recordKernelRecipe(const std::string& key, std::string_view name) {
    // recipeKeys weeds out repeats while recipeList keeps the order of first asking. The label is
    // part of the key, so one kernel asked for under two labels is listed twice.
    std::lock_guard lock(recipeMutex);
    if (recipeKeys.find(std::pair<std::string_view, std::string_view>(recipeLabel, key)) != recipeKeys.end())
        return;
    recipeKeys.emplace(recipeLabel, key);
    PipelineRecipe recipe;
    // Kind 1 marks a kernel. Its name travels in `vertex`, where makeKernelRecipe() reads it back,
    // and `fragment` is not set.
    recipe.kind = 1;
    recipe.label = recipeLabel;
    recipe.vertex = std::string(name);
    recipeList.push_back(std::move(recipe));
}

std::shared_ptr<orv::Buffer> VulkanDeviceImpl::createStorageBuffer(const void* bytes, uint64_t size) {
    ComputeDevice* device = compute.load();
    if (!device) {
        reportError(*context_, "A buffer the graphics write was asked for, and this device has no kernels to make one "
                               "(no compute device attached: VulkanDevice::attachCompute); the effect that asked goes "
                               "without it.");
        return {};
    }
    // A null of size 0 skips this and goes on as it is; the compute device answers size 0 with
    // empty.
    if (!bytes && size != 0) {
        // The buffer starts zeroed. Should no block of that size be had, null says the same to the
        // compute device.
        std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[size]());
        // The trailing () zeroes the block. It is freed when this call returns, so the compute
        // device must have taken the bytes by then.
        return device->createStorageBuffer(zeros.get(), size);
    }
    return device->createStorageBuffer(bytes, size);
}

std::shared_ptr<orv::RayStructure> VulkanDeviceImpl::createRayStructure(std::span<const float> points,
                                                                        std::span<const uint32_t> corners) {
    if (StructureMaker* maker = structures.load())
        return maker->make(points, corners);
    reportError(*context_, "Triangles for rays to meet were asked for, and this device makes none (no structure maker "
                           "attached: VulkanDevice::attachStructures); the effect that asked goes without them.");
    return {};
}

std::shared_ptr<orv::TracedScene> VulkanDeviceImpl::createTracedScene(uint64_t instances) {
    if (StructureMaker* maker = structures.load())
        return maker->makeTracedScene(instances);
    reportError(*context_, "A ray-traced scene was asked for, and this device makes none (no structure maker "
                           "attached: VulkanDevice::attachStructures); the effect that asked goes without it.");
    return {};
}

void VulkanDeviceImpl::attachCompute(ComputeDevice* device) {
    // Swaps the pointer without waiting: a thread that has already loaded the old one goes on
    // using it, so a detached component must stay alive until such calls have returned.
    compute.exchange(device);
}

ComputeDevice* VulkanDeviceImpl::computeDevice() const {
    return compute.load();
}

void VulkanDeviceImpl::attachStructures(StructureMaker* maker) {
    structures.exchange(maker);
}

StructureMaker* VulkanDeviceImpl::structureMaker() const {
    return structures.load();
}

// ---- one frame of passes now

bool VulkanDeviceImpl::runPassesNow(const std::function<void(orv::FramePasses&)>& work) {
    // Records `work` into a frame of its own and blocks the caller until the graphics have
    // finished it. False means the work was not started, not submitted or not waited out.
    if (!work || context_->lost.load())
        return false;
    std::unique_ptr<Frame> frame = makeFrame(*this);
    if (!frame)
        return false;
    // Declared before the door, which keeps its address, so that it is destroyed after the door.
    std::vector<orv::RenderTarget*> finalReads; // nothing reads it afterwards
    std::unique_ptr<orv::FramePasses> door = makeFramePasses(*this, *frame, compute.load(), &finalReads);
    if (!door)
        return false;
    // Graphics with one queue run the frames drawn meanwhile after this work: a draw that waits
    // behind it is busy, not stuck, for as long as it runs.
    orv::blockingWork.fetch_add(1);
    work(*door);
    door.reset(); // hands the recorded passes to the frame
    // Must follow the door's reset, or the frame would be submitted without the recorded passes. A
    // failed submit skips the wait, as there is nothing to wait for.
    const bool done = frame->submit() && frame->wait();
    orv::blockingWork.fetch_sub(1);
    return done;
}

// ---- questions

bool VulkanDeviceImpl::hasRayQuery() const {
    // Support in the graphics is not enough, since the structures come from the attached maker.
    // The answer can therefore change from false to true once attachStructures() is called.
    return context_->capabilities.rayQuery && structures.load() != nullptr;
}

bool VulkanDeviceImpl::hasStencilExport() const {
    return context_->capabilities.stencilExport.inUse;
}

bool VulkanDeviceImpl::hasClipDistance() const {
    // Clip distances misbehave on these graphics even where they are offered.
    return context_->capabilities.shaderClipDistance.inUse && context_->capabilities.vendorID != kQualcomm;
}

bool VulkanDeviceImpl::hasAlphaToOne() const {
    return context_->capabilities.alphaToOne;
}

bool VulkanDeviceImpl::filtersRgba32Float() const {
    VkFormatProperties properties{};
    vk.GetPhysicalDeviceFormatProperties(context_->physicalDevice, VK_FORMAT_R32G32B32A32_SFLOAT, &properties);
    // Linear filtering of 32-bit float formats is optional in Vulkan, so the driver is asked. The
    // optimal-tiling features are the ones read, so the answer does not cover linearly tiled
    // images.
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
}

// ---- the Vulkan side

const Capabilities& VulkanDeviceImpl::capabilities() const {
    return context_->capabilities;
}

std::unique_ptr<Frame> VulkanDeviceImpl::createFrame() {
    return makeFrame(*this);
}

bool VulkanDeviceImpl::lost() const {
    return context_->lost.load();
}

uint64_t VulkanDeviceImpl::outOfMemoryCount() const {
    return context_->outOfMemoryCount.load();
}

uint64_t VulkanDeviceImpl::driverFailureCount() const {
    return context_->driverFailureCount.load();
}

uint64_t VulkanDeviceImpl::tracedScenesGivenUp() const {
    return context_->tracedScenesGivenUp.load();
}

const KeptPipelines& VulkanDeviceImpl::keptPipelines() const {
    return context_->keptPipelines;
}

const PipelineCacheIdentity& VulkanDeviceImpl::pipelineCacheIdentity() const {
    return context_->pipelineCacheIdentity;
}

uint64_t VulkanDeviceImpl::pipelineCacheSize() {
    return detail::pipelineCacheSize(*context_);
}

std::vector<uint8_t> VulkanDeviceImpl::pipelineCacheFile(uint64_t keptValue) {
    return detail::pipelineCacheFile(*context_, keptValue);
}

// ---- recipes

void VulkanDeviceImpl::setRecipeLabel(std::string label) {
    std::lock_guard lock(recipeMutex);
    // Applies to recipes recorded from now on; those already listed keep their label. The
    // generation rises under the same lock as the label changes.
    recipeLabel = std::move(label);
    recipeGeneration.fetch_add(1);
}

std::vector<PipelineRecipe> VulkanDeviceImpl::recipes() {
    std::lock_guard lock(recipeMutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // adding recipes.
    return recipeList;
}

uint8_t VulkanDeviceImpl::makeKernelRecipe(const PipelineRecipe& recipe) {
    ComputeDevice* device = compute.load();
    // A missing compute device gives the same answer as a missing function, 1. The kernel is asked
    // for directly, not through createKernel(), so replaying a recipe adds nothing to the recipe
    // list.
    if (!device || !shaders.exists(recipe.vertex))
        return 1;
    return device->kernel(recipe.vertex) ? 0 : 2;
}

bool VulkanDeviceImpl::recipeFunctionsExist(const PipelineRecipe& recipe) {
    // A recipe may do without a fragment function: an empty name counts as present, and the vertex
    // function alone decides.
    return shaders.exists(recipe.vertex) && (recipe.fragment.empty() || shaders.exists(recipe.fragment));
}

// tryRecipe and prepareRecipe: VulkanDevicePipelines.cpp

// ---- frame support

VkDescriptorPool VulkanDeviceImpl::takeDescriptorPool() {
    {
        // The lock covers the list alone and is released before a new pool is made, so a slow
        // driver call does not hold up other threads.
        std::lock_guard lock(freeListMutex);
        if (!descriptorPools.empty()) {
            VkDescriptorPool pool = descriptorPools.back();
            descriptorPools.pop_back();
            return pool;
        }
    }
    // With 1024 sets to a pool, this averages 4 storage buffers, 4 sampled images, 2 samplers and
    // 1 input attachment a set.
    std::array<VkDescriptorPoolSize, 5> sizes = {{
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4096},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 2048},
        {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 1024},
        {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1024},
    }};
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.flags = 0; // the whole pool is reset, never single sets freed
    info.maxSets = 1024;
    // Leaves out the last entry where ray queries are unavailable, because that descriptor type
    // belongs to an extension. The acceleration-structure entry must therefore stay last.
    info.poolSizeCount = context_->capabilities.rayQuery ? 5 : 4;
    info.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (!context_->checkResult(vk.CreateDescriptorPool(context_->device, &info, nullptr, &pool),
                               "Making a descriptor pool"))
        return VK_NULL_HANDLE;
    return pool;
}

void VulkanDeviceImpl::giveDescriptorPool(VkDescriptorPool pool) {
    // takeDescriptorPool() returns null on failure, and such a result may be handed back here
    // without harm.
    if (pool == VK_NULL_HANDLE)
        return;
    // Frees every set made from the pool, so the graphics must have finished with them. The reset
    // comes before the pool is listed, since another thread may take it as soon as it is.
    vk.ResetDescriptorPool(context_->device, pool, 0);
    std::lock_guard lock(freeListMutex);
    descriptorPools.push_back(pool);
}

bool VulkanDeviceImpl::takeUniformMemory(UniformBlock& block) {
    {
        std::lock_guard lock(freeListMutex);
        if (!uniformBlocks.empty()) {
            block = uniformBlocks.back();
            uniformBlocks.pop_back();
            // Starts filling from the beginning again. The bytes of the earlier use are still
            // there, so a frame must write what it reads.
            block.used = 0;
            return true;
        }
    }
    block = UniformBlock{};
    return makeBuffer(*context_, UniformBlock::kBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryKind::Upload,
                      block.allocation, "Memory for a frame's uniform blocks");
}

void VulkanDeviceImpl::giveUniformMemory(const UniformBlock& block) {
    // The list keeps a copy of the handle, not of the memory. Give a block back once, and after
    // the graphics have finished reading it, because the next taker overwrites it.
    std::lock_guard lock(freeListMutex);
    uniformBlocks.push_back(block);
}

Picture* VulkanDeviceImpl::placeholderPicture() {
    return placeholder.load();
}

bool VulkanDeviceImpl::canCompareSample(VkFormat format) {
    // Held across the driver query too, so threads asking about the same new format query it once
    // and the rest find the stored answer.
    std::lock_guard lock(placeholderMutex);
    if (auto found = compareSampleCache.find(format); found != compareSampleCache.end())
        return found->second;
    // The depth-comparison bit lies beyond the 32 bits of the older feature flags, so the 64-bit
    // ones are fetched through a chained structure.
    VkFormatProperties3 properties3{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3};
    VkFormatProperties2 properties{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2};
    properties.pNext = &properties3;
    vk.GetPhysicalDeviceFormatProperties2(context_->physicalDevice, format, &properties);
    const bool answer =
        (properties3.optimalTilingFeatures & VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_DEPTH_COMPARISON_BIT) != 0;
    compareSampleCache.emplace(format, answer);
    return answer;
}

// ---- the core

DeviceCore coreOf(orv::vulkan::VulkanDevice& device) noexcept {
    // A device of another kind fails the cast and gets a core of null handles, which callers have
    // to check for.
    auto* impl = dynamic_cast<VulkanDeviceImpl*>(&device);
    if (!impl)
        return {};
    VulkanContext& context = *impl->context_;
    // The order must match the fields of DeviceCore. The mutex and context are lent, not owned,
    // and are valid only while the device lives.
    return {context.device, context.queue, context.queueFamily, &context.queueMutex, &context};
}

} // namespace orv::vulkan::detail
