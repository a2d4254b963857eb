/*
 * Puts wrappers between the engine and the Vulkan driver by swapping entries of the global
 * dispatch table. SetUp saves the table, resets the shared state, installs the wrappers and then
 * creates the device, so device creation already runs through them. The wrappers are plain
 * functions without a fixture pointer, so they note what they see in a static recorder, under its
 * mutex, and forward through the static copy of the real table. Commands looked up by name pass
 * getDeviceProcAddr, which hands out the structure fakes or hides a command. TearDown destroys the
 * device first and restores the table afterwards.
 */
#include "tests/render/vulkan/rays/RayRig.h"

#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/frames/Frame.h"

#include <cstring>
#include <mutex>

namespace orv::vulkan::test {

namespace {

using detail::vk;

// What the wrappers of the dispatch table saw; one rig at a time.
struct Recorder {
    std::mutex mutex;
    std::vector<MadeBuffer> buffers;
    std::vector<std::string> names;
    std::map<uint64_t, std::string> nameByHandle;
    // Command buffers whose vkEndCommandBuffer has to report failure. fakeBuild puts them in and
    // endCommandBuffer takes them out.
    std::set<VkCommandBuffer> poisoned;
    uint64_t submissions = 0;
    // A countdown: 0 is off, 1 fails the next creation.
    int failBufferAt = 0;
    // Taken from the context once the device exists. While it is null, setObjectName records the
    // name and calls nothing further.
    PFN_vkSetDebugUtilsObjectNameEXT realSetName = nullptr;
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

template <typename Handle>
uint64_t value(Handle handle) {
    return reinterpret_cast<uint64_t>(handle);
}

VkResult VKAPI_CALL createDevice(VkPhysicalDevice physical, const VkDeviceCreateInfo* info,
                                 const VkAllocationCallbacks* allocator, VkDevice* out) {
    // The structures of a scene are reached by their buffers' device addresses.
    for (auto* next = static_cast<VkBaseOutStructure*>(const_cast<void*>(info->pNext)); next; next = next->pNext) {
        // The flag is set in the caller's own structure, not in a copy, so the chain passed on
        // below already carries it. A chain without this structure goes through unchanged.
        if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES)
            reinterpret_cast<VkPhysicalDeviceVulkan12Features*>(next)->bufferDeviceAddress = VK_TRUE;
    }
    return RayFixture::real.CreateDevice(physical, info, allocator, out);
}

VkResult VKAPI_CALL createBuffer(VkDevice device, const VkBufferCreateInfo* info, const VkAllocationCallbacks* allocator,
                                 VkBuffer* out) {
    Recorder& r = recorder();
    {
        std::lock_guard lock(r.mutex);
        // With 2 set, the first creation counts down to 1 and goes ahead, and the second reaches 0
        // and fails. At 0 the first test stops the count, so later creations work again. A
        // creation failed here reaches neither the driver nor the record.
        if (r.failBufferAt > 0 && --r.failBufferAt == 0)
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    // A copy, so that the caller's structure keeps the usages it asked for.
    VkBufferCreateInfo asked = *info;
    asked.usage &= ~static_cast<VkBufferUsageFlags>(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR |
                                                    VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR);
    // Fills stand for builds, and read-backs look at them.
    asked.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    const VkResult result = RayFixture::real.CreateBuffer(device, &asked, allocator, out);
    if (result == VK_SUCCESS) {
        std::lock_guard lock(r.mutex);
        // Usage and size come from the caller's structure, not from the altered copy; tests
        // compare them with what the engine asked.
        r.buffers.push_back({*out, info->size, info->usage, true});
    }
    return result;
}

void VKAPI_CALL destroyBuffer(VkDevice device, VkBuffer buffer, const VkAllocationCallbacks* allocator) {
    {
        Recorder& r = recorder();
        std::lock_guard lock(r.mutex);
        for (MadeBuffer& made : r.buffers) {
            // A driver may hand out the value of a destroyed handle again, so an older entry can
            // hold the same handle. Checking `live` marks the current buffer and passes over the
            // dead one.
            if (made.buffer == buffer && made.live) {
                made.live = false;
                break;
            }
        }
    }
    RayFixture::real.DestroyBuffer(device, buffer, allocator);
}

VkResult VKAPI_CALL queueSubmit2(VkQueue queue, uint32_t count, const VkSubmitInfo2* submits, VkFence fence) {
    {
        std::lock_guard lock(recorder().mutex);
        // Counts calls, whatever number of submit infos each one holds.
        ++recorder().submissions;
    }
    return RayFixture::real.QueueSubmit2(queue, count, submits, fence);
}

VkResult VKAPI_CALL endCommandBuffer(VkCommandBuffer commands) {
    // The real end runs first, so that the command buffer leaves the recording state even when a
    // failure is reported for it.
    const VkResult result = RayFixture::real.EndCommandBuffer(commands);
    std::lock_guard lock(recorder().mutex);
    // Erasing makes the failure happen once; the same command buffer, recorded again, ends
    // normally.
    if (recorder().poisoned.erase(commands) != 0)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return result;
}

VkResult VKAPI_CALL setObjectName(VkDevice device, const VkDebugUtilsObjectNameInfoEXT* info) {
    Recorder& r = recorder();
    {
        std::lock_guard lock(r.mutex);
        // A null name is kept as an empty string, so the order and number of entries still match
        // the calls.
        r.names.push_back(info->pObjectName ? info->pObjectName : "");
        // A later name for the same handle replaces the earlier one here, while `names` keeps
        // both.
        r.nameByHandle[info->objectHandle] = r.names.back();
    }
    // The software graphics know no structures; their names stay here.
    if (info->objectType == VK_OBJECT_TYPE_ACCELERATION_STRUCTURE_KHR || !r.realSetName)
        return VK_SUCCESS;
    return r.realSetName(device, info);
}

// ---- the five structure commands

VkResult VKAPI_CALL fakeCreate(VkDevice, const VkAccelerationStructureCreateInfoKHR* info,
                               const VkAllocationCallbacks*, VkAccelerationStructureKHR* out) {
    RayFixture::Fakes& f = RayFixture::fakes();
    // The same countdown as for buffers. A failed creation leaves `out`, the map and the count as
    // they were.
    if (f.failCreateAt > 0 && --f.failCreateAt == 0)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // Counted before the handle is formed, so the first handle is 0x5700010 and the second
    // 0x5700020. The count does not go down on destruction, so a handle is not given twice within
    // a test.
    ++f.structuresMade;
    *out = reinterpret_cast<VkAccelerationStructureKHR>(uint64_t(0x5700000) + f.structuresMade * 16);
    // The storage buffer is remembered because fills and address queries go to it in place of the
    // structure.
    f.structures[*out] = info->buffer;
    return VK_SUCCESS;
}

void VKAPI_CALL fakeDestroy(VkDevice, VkAccelerationStructureKHR structure, const VkAllocationCallbacks*) {
    // Only the entry goes; the storage buffer still has to be destroyed by whoever made it.
    RayFixture::fakes().structures.erase(structure);
}

void VKAPI_CALL fakeSizes(VkDevice, VkAccelerationStructureBuildTypeKHR,
                          const VkAccelerationStructureBuildGeometryInfoKHR* info, const uint32_t* primitives,
                          VkAccelerationStructureBuildSizesInfoKHR* sizes) {
    // Only the first geometry's primitive count is read, so the answer covers builds of one
    // geometry.
    const VkAccelerationStructureBuildSizesInfoKHR answer = RayFixture::fakes().sizes(info->type, primitives[0]);
    // The sizes are copied one by one, which leaves the caller's sType and pNext alone.
    sizes->accelerationStructureSize = answer.accelerationStructureSize;
    sizes->buildScratchSize = answer.buildScratchSize;
    sizes->updateScratchSize = answer.updateScratchSize;
}

void VKAPI_CALL fakeBuild(VkCommandBuffer commands, uint32_t count,
                          const VkAccelerationStructureBuildGeometryInfoKHR* infos,
                          const VkAccelerationStructureBuildRangeInfoKHR* const* ranges) {
    RayFixture::Fakes& f = RayFixture::fakes();
    // One command may hold several builds; they stay together as one entry of `builds`.
    std::vector<FakeBuild> call;
    for (uint32_t i = 0; i < count; ++i) {
        const VkAccelerationStructureBuildGeometryInfoKHR& info = infos[i];
        FakeBuild b;
        b.type = info.type;
        b.mode = info.mode;
        b.flags = info.flags;
        b.source = info.srcAccelerationStructure;
        b.destination = info.dstAccelerationStructure;
        b.scratch = info.scratchData.deviceAddress;
        // Like the sizes, this takes the first geometry's range only.
        b.primitives = ranges[i]->primitiveCount;
        if (info.pGeometries != nullptr) {
            const VkAccelerationStructureGeometryKHR& g = info.pGeometries[0];
            // The geometry is a union, and its type says which member may be read. Without
            // pGeometries the address stays 0.
            b.data = g.geometryType == VK_GEOMETRY_TYPE_INSTANCES_KHR ? g.geometry.instances.data.deviceAddress
                                                                      : g.geometry.triangles.vertexData.deviceAddress;
        }
        call.push_back(b);
        // A destination that is not a live fake has no storage to fill and is only recorded.
        if (f.fill && f.structures.count(b.destination) != 0) {
            // The multiplication repeats the byte through the 32-bit fill word: build 1 writes
            // 0x01010101 and build 2 writes 0x02020202. Each filled build of a command takes its
            // own byte, so a read-back tells which one wrote last.
            const uint32_t byte = f.nextFill++;
            RayFixture::real.CmdFillBuffer(commands, f.structures[b.destination], 0, VK_WHOLE_SIZE,
                                           byte * 0x01010101u);
        }
    }
    f.builds.push_back(std::move(call));
    // A build command returns nothing, so its failure is left for endCommandBuffer to report. With
    // failBuilds set, the countdown is not evaluated and does not move.
    if (f.failBuilds || (f.failBuildAt > 0 && --f.failBuildAt == 0)) {
        std::lock_guard lock(recorder().mutex);
        recorder().poisoned.insert(commands);
    }
}

VkDeviceAddress VKAPI_CALL fakeAddress(VkDevice device, const VkAccelerationStructureDeviceAddressInfoKHR* info) {
    RayFixture::Fakes& f = RayFixture::fakes();
    VkBufferDeviceAddressInfo address{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
    // The address of the storage buffer serves as the structure's address.
    address.buffer = f.structures[info->accelerationStructure];
    return RayFixture::real.GetBufferDeviceAddress(device, &address);
}

PFN_vkVoidFunction VKAPI_CALL getDeviceProcAddr(VkDevice device, const char* name) {
    const std::string asked = name;
    // Asked before the fakes are considered, so a test can hide those as well as the driver's own
    // commands.
    if (RayFixture::fakes().hidden.count(asked) != 0)
        return nullptr;
    if (asked == "vkCreateAccelerationStructureKHR")
        return reinterpret_cast<PFN_vkVoidFunction>(fakeCreate);
    if (asked == "vkDestroyAccelerationStructureKHR")
        return reinterpret_cast<PFN_vkVoidFunction>(fakeDestroy);
    if (asked == "vkGetAccelerationStructureBuildSizesKHR")
        return reinterpret_cast<PFN_vkVoidFunction>(fakeSizes);
    if (asked == "vkCmdBuildAccelerationStructuresKHR")
        return reinterpret_cast<PFN_vkVoidFunction>(fakeBuild);
    if (asked == "vkGetAccelerationStructureDeviceAddressKHR")
        return reinterpret_cast<PFN_vkVoidFunction>(fakeAddress);
    return RayFixture::real.GetDeviceProcAddr(device, name);
}

// Linear sizes that are easy to work out by hand. A bottom level of 12 triangles takes 1024 + 768
// = 1792 bytes, 1384 of build scratch and 692 of update scratch. A top level's update scratch
// stays 0.
VkAccelerationStructureBuildSizesInfoKHR defaultSizes(VkAccelerationStructureTypeKHR type, uint32_t primitives) {
    VkAccelerationStructureBuildSizesInfoKHR s{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    if (type == VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR) {
        s.accelerationStructureSize = 4096 + 64 * uint64_t(primitives);
        s.buildScratchSize = 2000 + 64 * uint64_t(primitives);
    } else {
        s.accelerationStructureSize = 1024 + 64 * uint64_t(primitives);
        s.buildScratchSize = 1000 + 32 * uint64_t(primitives);
        s.updateScratchSize = 500 + 16 * uint64_t(primitives);
    }
    return s;
}

} // namespace

RayFixture::Fakes& RayFixture::fakes() {
    static Fakes f;
    return f;
}

void RayFixture::SetUp() {
    // Loading fills the table, so it has to come before the copies below.
    ASSERT_TRUE(loadVulkanForTests());
    saved_ = vk;
    real = saved_;
    // A whole new value, so no counter, hidden command or structure is left from the test before.
    // The size function is then empty and must be set again.
    fakes() = Fakes{};
    fakes().sizes = defaultSizes;
    {
        Recorder& r = recorder();
        std::lock_guard lock(r.mutex);
        r.buffers.clear();
        r.names.clear();
        r.nameByHandle.clear();
        r.poisoned.clear();
        r.submissions = 0;
        r.failBufferAt = 0;
        r.realSetName = nullptr;
    }
    // Installed before the device is created, because createDevice has to turn on buffer device
    // addresses there.
    vk.CreateDevice = createDevice;
    vk.CreateBuffer = createBuffer;
    vk.DestroyBuffer = destroyBuffer;
    vk.QueueSubmit2 = queueSubmit2;
    vk.EndCommandBuffer = endCommandBuffer;
    vk.GetDeviceProcAddr = getDeviceProcAddr;

    DeviceOptions options = lavapipeOptions(capture);
    options.shaderFolder = shaders.path();
    std::string error;
    device = VulkanDevice::create(options, error);
    ASSERT_TRUE(device) << error;
    context = detail::coreOf(*device).context;
    ASSERT_NE(context, nullptr);
    // The naming function belongs to the context, not to the table, so it can be swapped only now.
    // Names given during device creation are not recorded.
    recorder().realSetName = context->setObjectName;
    context->setObjectName = setObjectName;
    // Changed after creation: the driver was not asked for ray query, and only code that reads the
    // capabilities from here on sees it.
    if (forceRayQuery_) {
        Capabilities& caps = context->capabilities;
        caps.rayQueryOffered = true;
        caps.rayQuery = true;
        caps.maxInstanceCount = kMaxInstances;
        caps.minScratchOffsetAlignment = kScratchAlignment;
    }
}

void RayFixture::TearDown() {
    // The device goes while the wrappers are still in place, so its last buffer destructions are
    // recorded and its validation messages count in the check below.
    device.reset();
    vk = saved_;
    EXPECT_EQ(capture.validationErrors(), 0u);
}

std::vector<std::string> RayFixture::namesGiven() const {
    std::lock_guard lock(recorder().mutex);
    return recorder().names;
}

// Returns a copy made under the lock, so a test can walk it while more buffers are made.
std::vector<MadeBuffer> RayFixture::buffersMade() const {
    std::lock_guard lock(recorder().mutex);
    return recorder().buffers;
}

size_t RayFixture::liveBuffers() const {
    size_t live = 0;
    for (const MadeBuffer& b : buffersMade())
        live += b.live;
    return live;
}

std::string RayFixture::nameOf(uint64_t handle) const {
    std::lock_guard lock(recorder().mutex);
    // Uses find, since indexing would add an empty entry for each unknown handle.
    auto it = recorder().nameByHandle.find(handle);
    return it == recorder().nameByHandle.end() ? std::string() : it->second;
}

uint64_t RayFixture::submissions() const {
    std::lock_guard lock(recorder().mutex);
    return recorder().submissions;
}

void RayFixture::failBufferAt(int n) {
    std::lock_guard lock(recorder().mutex);
    recorder().failBufferAt = n;
}

// Failure is an EXPECT, because gtest's ASSERT cannot be used in a function that returns a value.
// The result can therefore be null, and callers assert it before use.
std::unique_ptr<VulkanRayScene> RayFixture::makeScene(uint64_t instances) {
    std::string error;
    std::unique_ptr<VulkanRayScene> scene = VulkanRayScene::make(*device, instances, error);
    EXPECT_TRUE(scene) << error;
    return scene;
}

// Records the copy in a frame of its own. The bytes are there only after the submission has been
// waited for, so the order of submit, wait and read matters.
std::vector<uint8_t> RayFixture::readBack(const orv::Buffer& buffer) {
    std::unique_ptr<Frame> frame = device->createFrame();
    std::shared_ptr<BufferReadBack> back = frame->readBack(buffer);
    EXPECT_TRUE(frame->submit());
    EXPECT_TRUE(frame->wait());
    EXPECT_TRUE(back->ready);
    return back->bytes;
}

std::vector<orv::RayVertex> vertices(std::initializer_list<float> xyz) {
    // Whole triples only: 7 floats give 2 vertices and the last float is dropped.
    std::vector<orv::RayVertex> out(xyz.size() / 3);
    auto it = xyz.begin();
    for (orv::RayVertex& v : out) {
        v.x = *it++;
        v.y = *it++;
        v.z = *it++;
    }
    return out;
}

} // namespace orv::vulkan::test
