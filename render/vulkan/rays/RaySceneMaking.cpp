// The making and teardown of a ray-traced scene: the capability tests, the device commands, the
// three frame slots with their buffers, addressed buffers and structures, the mesh records and the
// scratch rule.

#include "render/vulkan/rays/VulkanRayScene.h"

#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/rays/RayStorage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace orv::vulkan {

using detail::BufferAllocation;
using detail::MemoryKind;
using detail::TrackedStorage;
using detail::VulkanContext;

namespace {

// Builds the scene from the ground up and takes it apart again. VulkanRayScene::make tests the
// device, loads the commands, asks the driver for sizes, and then gives each slot a top level,
// instance input, record buffers and scratch, all held in one shared State. The ensure helpers run
// again as meshes are added, remaking a buffer only when it has become too small. Remaking
// destroys the old buffer first, so the graphics must be finished with it by then. A failure part
// way returns null, and the State destructor frees whatever had been made.
std::string slotText(uint64_t slotIndex) {
    // Messages count slots from one, so index 0 reads as slot 1.
    return std::to_string(slotIndex + 1);
}

std::string topLevelName(uint64_t slotIndex) {
    return "the ray-traced scene's top level, slot " + slotText(slotIndex);
}

// Object naming takes a handle as a 64-bit integer. The cast serves both forms of Vulkan handle: a
// pointer on 64-bit builds and a plain uint64_t elsewhere.
template <typename Handle>
uint64_t handleValue(Handle handle) {
    return reinterpret_cast<uint64_t>(handle);
}

// The steady clock does not jump when the system time is changed. Its starting point is arbitrary,
// so only differences between two readings mean anything.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ---- the tracked views

namespace detail {

TrackedStorage::TrackedStorage(VulkanContext* context, VkBuffer buffer, std::string name, bool structure)
    : context_(context), buffer_(buffer), structure_(structure) {
    // The parameter hides the member of the same name, so the member needs this-> here.
    this->name = std::move(name);
    if (structure) {
        // Shaders trace the structure from both the vertex and the fragment stage, so a barrier
        // before a draw must cover both, with the structure read access instead of a storage read.
        // A scratch view keeps the defaults of TrackedBuffer.
        drawReads.stages = VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
        drawReads.access = VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR;
    }
}

// Only the view is taken out of the set; the VkBuffer is left alone because its record destroys
// it. The lock is needed because views may die on another thread than the one using the set.
TrackedStorage::~TrackedStorage() {
    std::lock_guard lock(context_->trackedBuffersMutex);
    context_->trackedBuffers.erase(this);
}

// The record is copied in and belongs to this object from here on, so the caller must not destroy
// its own copy. The length is kept apart from the record's size because makeAddressedBuffer may
// round a small size up.
DeformBuffer::DeformBuffer(VulkanContext* context, VulkanRayScene::AddressedBuffer buffer, uint64_t length,
                           std::string name)
    : context_(context), buffer_(buffer), length_(length) {
    this->name = std::move(name);
}

DeformBuffer::~DeformBuffer() {
    {
        std::lock_guard lock(context_->trackedBuffersMutex);
        // The set holds TrackedBuffer pointers, and with several base classes that part can lie at
        // another address than the whole object, hence the cast.
        context_->trackedBuffers.erase(static_cast<TrackedBuffer*>(this));
    }
    // The buffer goes only after its entry has left the set, so nobody holding the mutex can find
    // an entry whose buffer is already destroyed.
    destroyBuffer(*context_, buffer_.allocation);
}

} // namespace detail

// ---- shared helpers

RayCommands loadRayCommands(VkDevice device) {
    // A command the driver does not know comes back as a null pointer. Nothing is tested here; the
    // caller must check each pointer before the first use, as VulkanRayScene::make does.
    RayCommands c;
    auto load = [device](const char* name) { return detail::vk.GetDeviceProcAddr(device, name); };
    c.createAccelerationStructure =
        reinterpret_cast<PFN_vkCreateAccelerationStructureKHR>(load("vkCreateAccelerationStructureKHR"));
    c.destroyAccelerationStructure =
        reinterpret_cast<PFN_vkDestroyAccelerationStructureKHR>(load("vkDestroyAccelerationStructureKHR"));
    c.getBuildSizes =
        reinterpret_cast<PFN_vkGetAccelerationStructureBuildSizesKHR>(load("vkGetAccelerationStructureBuildSizesKHR"));
    c.cmdBuild = reinterpret_cast<PFN_vkCmdBuildAccelerationStructuresKHR>(load("vkCmdBuildAccelerationStructuresKHR"));
    c.getStructureAddress = reinterpret_cast<PFN_vkGetAccelerationStructureDeviceAddressKHR>(
        load("vkGetAccelerationStructureDeviceAddressKHR"));
    // This command is core since Vulkan 1.2 and so has no KHR suffix, unlike the acceleration
    // structure commands above.
    c.getBufferAddress = reinterpret_cast<PFN_vkGetBufferDeviceAddress>(load("vkGetBufferDeviceAddress"));
    return c;
}

// Computes the inverse transpose of the upper 3x3 part as cofactors over the determinant, which
// keeps normals perpendicular under uneven scaling. A scale of (2, 1, 1) has diagonal cofactors 1,
// 2, 2 and determinant 2, giving the diagonal 0.5, 1, 1. The translation is ignored and the fourth
// column of the result is zero. The results are not normalized, so a transformed normal may need
// it.
void normalMatrix(const float t[3][4], float out[3][4]) {
    const double m[3][3] = {{t[0][0], t[0][1], t[0][2]}, {t[1][0], t[1][1], t[1][2]}, {t[2][0], t[2][1], t[2][2]}};
    double cof[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            // The cyclic order of the rows and columns carries the cofactor's sign.
            cof[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
        }
    }
    // Expanding along the first row reuses the cofactors already worked out.
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            // A flattened transform has no inverse, so the identity stands in for it and no
            // division by zero occurs. The limit is absolute: a uniform scale of 0.00005 has
            // determinant 1.25e-13 and also takes the identity.
            if (std::fabs(det) < 1e-12)
                out[i][j] = (i == j) ? 1.0f : 0.0f;
            else
                out[i][j] = j < 3 ? static_cast<float>(cof[i][j] / det) : 0.0f;
        }
    }
}

// ---- the state

VulkanRayScene::State::State(VulkanContext* context) : context(context), clock(steadySeconds) {}

// The state is shared, so this runs when the last holder lets go, which may be a function from
// slotRelease or a buffer handed to a shader and not the scene itself.
VulkanRayScene::State::~State() {
    waiting.clear();
    for (Mesh& mesh : meshes)
        releaseMesh(mesh);
    for (FrameSlot& slot : slots) {
        destroyStructure(slot.topLevel);
        destroyAddressed(slot.instances);
        detail::destroyBuffer(*context, slot.instanceRecords);
        detail::destroyBuffer(*context, slot.meshRecords);
        slot.meshRecordCapacity = 0;
        // The view names the scratch buffer, so it leaves the tracked set before the buffer is
        // destroyed.
        slot.scratchTracked.reset();
        destroyAddressed(slot.scratch);
    }
    meshes.clear();
}

// At least 256, or more if the driver asks for it: a driver minimum of 128 gives 256, and one of
// 512 gives 512.
uint64_t VulkanRayScene::State::alignment() const {
    return std::max<uint64_t>(256, context->capabilities.minScratchOffsetAlignment);
}

// Rounds up by division, so the alignment need not be a power of two. With an alignment of 256,
// 300 becomes 512, while 0 and 256 stay as they are.
uint64_t VulkanRayScene::State::alignUp(uint64_t x) const {
    const uint64_t a = alignment();
    return (x + a - 1) / a * a;
}

// Sums separately aligned areas for the top level build and for the refit of each mesh that is not
// Still, so that no two of them overlap. With an alignment of 256, a top level of 1000 bytes and
// one Moving mesh of 300 need 256 + 1024 + 512 = 1792 bytes.
uint64_t VulkanRayScene::State::scratchNeed() const {
    uint64_t need = alignUp(topScratchSize);
    for (const Mesh& mesh : meshes) {
        if (mesh.kind != MeshKind::Still)
            need += alignUp(mesh.refitScratchSize);
    }
    // The buffer's own address may not be aligned, so one extra unit leaves room to round the
    // start up.
    return alignment() + need;
}

// Makes a buffer with memory of its own, binds it, maps it if it is for upload, and reads its
// device address. The old contents of the output record are overwritten without being freed, so
// the caller must destroy them first. On failure the record is left empty.
bool VulkanRayScene::State::makeAddressedBuffer(uint64_t size, VkBufferUsageFlags usage, MemoryKind kind,
                                                AddressedBuffer& out, const std::string& name) {
    out = AddressedBuffer{};
    VulkanContext& c = *context;
    // Vulkan does not allow a buffer of zero bytes, so a request for 0 makes 16. The record's size
    // holds this raised figure, not the requested one.
    const uint64_t bytes = std::max<uint64_t>(size, 16);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = bytes;
    info.usage = usage | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (!c.checkResult(detail::vk.CreateBuffer(c.device, &info, nullptr, &buffer), name + ": making a buffer"))
        return false;
    out.allocation.buffer = buffer;

    // Cleans up through the output record, which is why the buffer and then the memory are stored
    // there as soon as they exist. A handle kept only in a local variable would leak on a later
    // failure.
    auto fail = [&] {
        detail::destroyBuffer(c, out.allocation);
        out = AddressedBuffer{};
        return false;
    };

    VkMemoryRequirements requirements{};
    detail::vk.GetBufferMemoryRequirements(c.device, buffer, &requirements);
    const std::optional<uint32_t> type = detail::findMemoryType(c, requirements.memoryTypeBits, kind);
    if (!type) {
        detail::reportError(c, name + ": these graphics offer no memory of the kind it needs.  Updating the graphics "
                                      "driver is the remedy; if that does not help, this graphics card cannot trace "
                                      "rays.");
        return fail();
    }

    VkMemoryAllocateFlagsInfo flags{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
    // Vulkan requires this flag on memory bound to a buffer whose device address is used.
    flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.pNext = &flags;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = *type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (!c.checkResult(detail::vk.AllocateMemory(c.device, &allocate, nullptr, &memory), name + ": reserving memory"))
        return fail();
    out.allocation.block.memory = memory;
    out.allocation.block.size = requirements.size;
    // Without coherent memory, writes through the mapping must be flushed before the device is
    // sure to see them, so the property is kept with the block.
    out.allocation.block.coherent =
        (c.memoryProperties.memoryTypes[*type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;

    if (!c.checkResult(detail::vk.BindBufferMemory(c.device, buffer, memory, 0), name + ": binding a buffer's memory"))
        return fail();
    // Upload memory stays mapped after this returns; other kinds are not mapped here.
    if (kind == MemoryKind::Upload &&
        !c.checkResult(detail::vk.MapMemory(c.device, memory, 0, VK_WHOLE_SIZE, 0, &out.allocation.block.mapped),
                       name + ": mapping memory"))
        return fail();

    VkBufferDeviceAddressInfo address{VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
    address.buffer = buffer;
    // The address may be asked for only once memory is bound, so this comes after the binding.
    out.deviceAddress = commands.getBufferAddress(c.device, &address);
    out.size = bytes;
    c.nameObject(VK_OBJECT_TYPE_BUFFER, handleValue(buffer), name);
    return true;
}

void VulkanRayScene::State::destroyAddressed(AddressedBuffer& buffer) {
    detail::destroyBuffer(*context, buffer.allocation);
    buffer = AddressedBuffer{};
}

// Makes the storage buffer first, because a structure lives inside a buffer made for it. The view
// for the frame graph is not made here; the caller adds it afterwards.
bool VulkanRayScene::State::makeStructure(uint64_t size, VkAccelerationStructureTypeKHR type, Structure& out,
                                          const std::string& name) {
    if (!makeAddressedBuffer(size, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR, MemoryKind::Device,
                             out.storage, name))
        return false;
    VkAccelerationStructureCreateInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR};
    info.buffer = out.storage.allocation.buffer;
    info.offset = 0;
    info.size = size;
    info.type = type;
    VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
    if (!context->checkResult(commands.createAccelerationStructure(context->device, &info, nullptr, &handle),
                              name + ": making its acceleration structure")) {
        // The storage was already made, so it is destroyed again and the record cleared, leaving
        // nothing half made for destroyStructure to count.
        out.handle = VK_NULL_HANDLE;
        out.tracked.reset();
        destroyAddressed(out.storage);
        out.deviceAddress = 0;
        return false;
    }
    out.handle = handle;
    VkAccelerationStructureDeviceAddressInfoKHR address{
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR};
    address.accelerationStructure = handle;
    out.deviceAddress = commands.getStructureAddress(context->device, &address);
    context->nameObject(VK_OBJECT_TYPE_ACCELERATION_STRUCTURE_KHR, handleValue(handle), name);
    // Counts the storage's size after raising, the same figure destroyStructure subtracts, so the
    // total stays in balance.
    structureBytes += out.storage.size;
    return true;
}

void VulkanRayScene::State::destroyStructure(Structure& structure) {
    // Bytes are added only once a handle exists, so they are taken off only under the same
    // condition. The structure must be destroyed before the buffer it lives in.
    if (structure.handle != VK_NULL_HANDLE) {
        commands.destroyAccelerationStructure(context->device, structure.handle, nullptr);
        // The minimum keeps the unsigned total from wrapping below zero.
        structureBytes -= std::min(structureBytes, structure.storage.size);
    }
    structure.handle = VK_NULL_HANDLE;
    structure.deviceAddress = 0;
    structure.tracked.reset();
    destroyAddressed(structure.storage);
}

// Grows to twice the mesh count, and at least 16, so that adding meshes one at a time seldom
// remakes the buffer: 0 or 5 meshes give 16 records, 20 give 40. The old records are not copied,
// so they must be written again after a growth.
bool VulkanRayScene::State::ensureMeshRecords(FrameSlot& slot, uint64_t slotIndex) {
    if (slot.meshRecords.buffer != VK_NULL_HANDLE && slot.meshRecordCapacity >= meshes.size())
        return true;
    detail::destroyBuffer(*context, slot.meshRecords);
    const uint64_t capacity = std::max<uint64_t>(16, 2 * meshes.size());
    if (!detail::makeBuffer(*context, capacity * sizeof(MeshRecord), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                            MemoryKind::Upload, slot.meshRecords,
                            "the ray-traced scene's mesh records, slot " + slotText(slotIndex))) {
        slot.meshRecordCapacity = 0;
        return false;
    }
    slot.meshRecordCapacity = capacity;
    return true;
}

namespace {

// Frees the old scratch before making the new one, so the two never take up memory together. If
// the new one cannot be made, the slot is left without scratch or view.
bool remakeScratch(VulkanRayScene::State& state, VulkanRayScene::FrameSlot& slot, uint64_t slotIndex, uint64_t bytes) {
    slot.scratchTracked.reset();
    state.destroyAddressed(slot.scratch);
    const std::string name = "the ray-traced scene's scratch, slot " + slotText(slotIndex);
    if (!state.makeAddressedBuffer(bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryKind::Device, slot.scratch, name))
        return false;
    slot.scratchTracked =
        std::make_unique<TrackedStorage>(state.context, slot.scratch.allocation.buffer, name, false);
    return true;
}

} // namespace

// Brings all slots up to the present need, waiting for the whole queue first if any falls short.
// Scratch only grows here; a smaller need keeps the larger buffers.
bool VulkanRayScene::State::ensureScratch() {
    const uint64_t bytes = scratchNeed();
    if (std::all_of(slots.begin(), slots.end(), [bytes](const FrameSlot& s) { return s.scratch.size >= bytes; }))
        return true;
    {
        // Frames still on the graphics may be using the old scratch.
        std::lock_guard queue(context->queueMutex);
        // Vulkan requires that no other thread uses the queue during this wait, so the mutex is
        // held until it ends.
        if (!context->checkResult(detail::vk.QueueWaitIdle(context->queue),
                                  "the ray-traced scene's scratch: waiting for the graphics to finish with it"))
            return false;
    }
    // Slots that were already large enough are remade too. A failure stops the loop, leaving
    // earlier slots with new scratch and later ones with their old.
    for (uint64_t i = 0; i < slots.size(); ++i) {
        if (!remakeScratch(*this, slots[i], i, bytes))
            return false;
    }
    return true;
}

// Does the same for one slot without any wait, so the caller must already know that no frame on
// the graphics uses that slot.
bool VulkanRayScene::State::ensureSlotScratch(uint64_t slotIndex) {
    const uint64_t bytes = scratchNeed();
    FrameSlot& slot = slots[slotIndex];
    if (slot.scratch.size >= bytes && slot.scratchTracked)
        return true;
    return remakeScratch(*this, slot, slotIndex, bytes);
}

// Lowers the count of held slots before releasing the semaphore, and only while the count is above
// zero. A surplus release would otherwise let more frames in than there are slots.
void VulkanRayScene::State::releaseSlot() {
    uint32_t held = slotsHeld.load();
    while (held > 0) {
        // A failed exchange loads the present count into held, and the loop tests it again. If two
        // threads release a single held slot, one takes the count from 1 to 0 and the other sees 0
        // and reports the surplus.
        if (slotsHeld.compare_exchange_weak(held, held - 1)) {
            freeSlots.release();
            return;
        }
    }
    detail::reportError(*context, "A ray-traced scene's frame slot was given back more often than it was taken; the "
                                  "extra one was ignored.  This is a fault in the program: each acquireFrame is "
                                  "matched by exactly one release.");
}

// ---- the scene

std::unique_ptr<VulkanRayScene> VulkanRayScene::make(VulkanDevice& device, uint64_t instances, std::string& error) {
    const detail::DeviceCore core = detail::coreOf(device);
    if (core.context == nullptr) {
        error = "VulkanRayScene: the device has no context.  This is a fault in the program.";
        return nullptr;
    }
    VulkanContext& c = *core.context;
    const Capabilities& caps = c.capabilities;
    if (!caps.rayQuery) {
        error = "A ray-traced scene cannot be made: it needs " + explainNoRayQuery(caps.name, caps.rayQueryOffered) +
                ".";
        return nullptr;
    }
    if (instances == 0 || instances > caps.maxInstanceCount) {
        error = "A ray-traced scene was asked for " + std::to_string(instances) + " instances, and " + caps.name +
                " takes from 1 to " + std::to_string(caps.maxInstanceCount) +
                " in one scene.  This is a fault in the program.";
        return nullptr;
    }
    const RayCommands commands = loadRayCommands(c.device);
    // Calling a missing command would jump through a null pointer, so a scene is made only when
    // all six are present.
    if (!commands.createAccelerationStructure || !commands.destroyAccelerationStructure || !commands.getBuildSizes ||
        !commands.cmdBuild || !commands.getStructureAddress || !commands.getBufferAddress) {
        error = "A ray-traced scene cannot be made: " + caps.name +
                "'s driver says it offers ray query and does not give its commands.  Installing the graphics card "
                "maker's newest driver is the remedy.";
        return nullptr;
    }

    auto state = std::make_shared<State>(&c);
    state->commands = commands;
    state->instanceCount = instances;

    // The size query looks at the types, flags and counts and needs no instance data yet. The
    // sizes hold for builds with the same flags and at most this many instances.
    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    VkAccelerationStructureBuildGeometryInfoKHR build{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    // Favours a short build over the fastest tracing, which suits a top level rebuilt for new
    // instance placements.
    build.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.geometryCount = 1;
    build.pGeometries = &geometry;
    const uint32_t count = static_cast<uint32_t>(instances);
    VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    commands.getBuildSizes(c.device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &build, &count, &sizes);
    // Must be set before ensureScratch below, since scratchNeed starts from it.
    state->topScratchSize = sizes.buildScratchSize;

    for (uint64_t i = 0; i < state->slots.size(); ++i) {
        FrameSlot& slot = state->slots[i];
        const std::string name = topLevelName(i);
        // The chain stops at the first step that fails. One instance in Vulkan's own layout takes
        // 64 bytes, so 100 instances need 6400 bytes of build input, apart from the InstanceRecord
        // buffer that shaders read.
        const bool made =
            state->makeStructure(sizes.accelerationStructureSize, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR,
                                 slot.topLevel, name) &&
            state->makeAddressedBuffer(instances * 64, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR,
                                       MemoryKind::Upload, slot.instances, name + "'s instances") &&
            detail::makeBuffer(c, instances * sizeof(InstanceRecord), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                               MemoryKind::Upload, slot.instanceRecords, name + "'s instance records") &&
            state->ensureMeshRecords(slot, i);
        if (!made) {
            error = "A ray-traced scene for " + std::to_string(instances) + " instances could not be made (said above).";
            return nullptr;
        }
        slot.topLevel.tracked =
            std::make_unique<TrackedStorage>(&c, slot.topLevel.storage.allocation.buffer, name, true);
    }
    // There are no meshes yet, so this covers the top level build alone.
    if (!state->ensureScratch()) {
        error = "A ray-traced scene's scratch memory could not be made (said above).";
        return nullptr;
    }
    return std::unique_ptr<VulkanRayScene>(new VulkanRayScene(std::move(state)));
}

VulkanRayScene::~VulkanRayScene() = default;

uint64_t VulkanRayScene::triangleCount() const {
    return state_->triangleCount;
}

uint64_t VulkanRayScene::structureBytes() const {
    return state_->structureBytes;
}

// The function holds the state itself, so a slot can be given back after the scene object is gone.
// It must be called once for each slot taken; releaseSlot reports a surplus call.
std::function<void()> VulkanRayScene::slotRelease() const {
    return [state = state_] { state->releaseSlot(); };
}

} // namespace orv::vulkan
