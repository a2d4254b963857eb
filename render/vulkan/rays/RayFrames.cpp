// One frame of a ray-traced scene: taking a slot, placing the instances, the moving and deformed
// meshes' shapes, and the work the frame records: every refit, then the top-level build.

#include "render/vulkan/rays/VulkanRayScene.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/rays/RayStorage.h"

#include <cstring>
#include <mutex>

namespace orv::vulkan {

using detail::BufferUse;
using detail::DeformBuffer;
using detail::FrameRecorder;
using detail::TrackedStorage;

namespace {

// One in-place refit of a bottom level.
struct Refit {
    // recordBuild sets info.pGeometries to this field. Until then the pointer stays null, because
    // a Refit is moved into a vector that may grow, and an address taken earlier would dangle.
    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    VkAccelerationStructureBuildGeometryInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    VkAccelerationStructureBuildRangeInfoKHR range{};
    // Owned by the mesh's bottom level; the scene state captured with the frame's work keeps it
    // alive until recording.
    TrackedStorage* bottomLevel = nullptr;
    std::shared_ptr<DeformBuffer> deformed; // a deformed mesh's vertices of this slot
};

// The stage and accesses declared for every structure and scratch buffer that a build both reads
// and writes.
constexpr VkPipelineStageFlags2 kBuildStage = VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
constexpr VkAccessFlags2 kBuildReadWrite =
    VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR | VK_ACCESS_2_ACCELERATION_STRUCTURE_WRITE_BIT_KHR;

// Copies a whole shape to the start of a mapped buffer, with no bound of its own: the shape must
// have the vertex count the buffer was made for. An empty shape is skipped, since memcpy must not
// be given a null source even for zero bytes.
void writeVertices(const VulkanRayScene::AddressedBuffer& buffer, const std::vector<orv::RayVertex>& vertices) {
    if (buffer.allocation.block.mapped != nullptr && !vertices.empty())
        std::memcpy(buffer.allocation.block.mapped, vertices.data(), vertices.size() * sizeof(orv::RayVertex));
}

// The work the frame records for one slot's build.
bool recordBuild(const std::shared_ptr<VulkanRayScene::State>& state, const std::vector<Refit>& refits,
                 uint64_t slotIndex, uint64_t placed, uint64_t scratchBase, VkCommandBuffer commands,
                 FrameRecorder& recorder) {
    // Runs later, when the frame's commands are recorded, so it works from values captured by
    // encodeBuild and not from the scene's current slot, which may have moved on by then.
    VulkanRayScene::State& s = *state;
    VulkanRayScene::FrameSlot& slot = s.slots[slotIndex];
    TrackedStorage* scratch = slot.scratchTracked.get();
    // All refits go into one build command. A scene with only still meshes, or none that move,
    // skips this part and records just the top level.
    if (!refits.empty()) {
        std::vector<BufferUse> uses{{scratch, kBuildStage, kBuildReadWrite}};
        for (const Refit& r : refits) {
            // An in-place refit has the same structure as source and destination, hence read and
            // write together.
            uses.push_back({r.bottomLevel, kBuildStage, kBuildReadWrite});
            if (r.deformed)
                uses.push_back({r.deformed.get(), kBuildStage, VK_ACCESS_2_SHADER_READ_BIT});
        }
        // Must come before the build command: it is what orders a kernel's writes to the deformed
        // vertices ahead of the refit that reads them. A moving mesh needs no entry, as the CPU
        // writes its vertices before the frame is submitted.
        recorder.declareUse(commands, {}, uses, "the ray-traced scene's refits");
        std::vector<VkAccelerationStructureBuildGeometryInfoKHR> infos;
        std::vector<const VkAccelerationStructureBuildRangeInfoKHR*> ranges;
        for (const Refit& r : refits) {
            infos.push_back(r.info);
            // The list of refits is complete and constant here, so the address of each geometry
            // stays good for the whole call.
            infos.back().pGeometries = &r.geometry;
            ranges.push_back(&r.range);
        }
        s.commands.cmdBuild(commands, static_cast<uint32_t>(infos.size()), infos.data(), ranges.data());
    }

    // This second declaration separates the two build commands: the top level reads the bounds of
    // the bottom levels just refitted, so it has to wait for their writes. Still meshes are absent
    // because no frame ever rewrites their bottom levels.
    std::vector<BufferUse> uses{{scratch, kBuildStage, kBuildReadWrite},
                                {slot.topLevel.tracked.get(), kBuildStage, kBuildReadWrite}};
    for (const Refit& r : refits)
        uses.push_back({r.bottomLevel, kBuildStage, VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR});
    recorder.declareUse(commands, {}, uses, "the ray-traced scene's top level");

    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The instances lie one after another in the slot's buffer, as placeInstances wrote them, and
    // not behind a table of pointers.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = slot.instances.deviceAddress;
    VkAccelerationStructureBuildGeometryInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    info.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    // The top level is built from nothing each frame rather than updated, so the number of
    // instances may change freely from one frame to the next.
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.dstAccelerationStructure = slot.topLevel.handle;
    info.geometryCount = 1;
    info.pGeometries = &geometry;
    // The top level takes the front of the slot's scratch; encodeBuild laid the refits' shares out
    // behind it.
    info.scratchData.deviceAddress = scratchBase;
    VkAccelerationStructureBuildRangeInfoKHR range{};
    // The count of instances really written, which is below the count the caller passed when some
    // named a missing mesh.
    range.primitiveCount = static_cast<uint32_t>(placed);
    const VkAccelerationStructureBuildRangeInfoKHR* rangePointer = &range;
    s.commands.cmdBuild(commands, 1, &info, &rangePointer);

    {
        // The set belongs to the context and is shared beyond this scene, so it is changed only
        // under its mutex.
        std::lock_guard lock(s.context->trackedBuffersMutex);
        s.context->trackedBuffers.insert(slot.topLevel.tracked.get());
    }
    // The recorder shares ownership of the scene's state, so the structures and buffers named in
    // these commands outlast a scene object dropped in the meantime.
    recorder.keepAlive(state);
    return true;
}

} // namespace

// Opens a frame: runs the builds still waiting, then takes one of three slots. False means no slot
// was taken. After true, the calls that fill the frame are accepted until encodeBuild, endFrame or
// abandonFrame closes it.
bool VulkanRayScene::acquireFrame() {
    State& s = *state_;
    if (s.acquired.load()) {
        detail::reportError(*s.context, "A ray-traced frame was begun while the last one was still being made, so this "
                                        "frame is skipped.  This is a fault in the program: each acquireFrame is "
                                        "followed by encodeBuild or endFrame.");
        return false;
    }
    // Has to be tested before the waiting builds: giveUp empties their list, after which
    // buildWaiting would report success and the scene would come back to life.
    if (s.givenUp)
        return false;
    // Done before a slot is taken, so a refusal holds nothing. It also guarantees that each bottom
    // level encodeBuild refits has been built once, which an update build requires of its source.
    if (!s.buildWaiting()) {
        const double now = s.clock();
        // Times an unbroken run of refusals. With giveUpAfter at 5, a first refusal at 10.0 s is
        // noted, one at 14.0 s changes nothing, and one at 15.0 s gives the scene up.
        if (!s.firstRefusal)
            s.firstRefusal = now;
        else if (now - *s.firstRefusal >= s.giveUpAfter)
            s.giveUp();
        return false;
    }
    // One success ends the run, so scattered refusals never add up to giving up.
    s.firstRefusal.reset();
    // Taken before current moves on, so that the next slot's buffers are not rewritten until a
    // slot has been granted.
    s.freeSlots.acquire();
    s.slotsHeld.fetch_add(1);
    // Slots go round in the order 0, 1, 2, 0; the meshes' per-slot copies are indexed by the same
    // number.
    s.current = (s.current + 1) % 3;
    s.acquired.exchange(true);
    s.placed = 0;
    s.slots[s.current].built = false;
    // encodeBuild uses this mark to find the moving meshes that received no new shape this frame.
    for (Mesh& mesh : s.meshes)
        mesh.updated = false;
    return true;
}

// Writes the slot's instances in Vulkan's layout and, in step with them, the records for the
// shaders. It is all or nothing for refused values: placed becomes 0 and encodeBuild then builds
// nothing. Calling it again in the same frame overwrites from the start.
bool VulkanRayScene::placeInstances(std::span<const orv::RayInstance> instances) {
    State& s = *state_;
    if (!s.acquired.load()) {
        detail::reportError(*s.context,
                            "Ray-traced instances were placed outside a frame, and were ignored.  This is a fault in "
                            "the program.");
        return false;
    }
    // Keeps the writes below inside the slot's arrays. Dropped instances count here too, since the
    // whole span is measured before any are looked at.
    if (instances.size() > s.instanceCount) {
        detail::reportError(*s.context, std::to_string(instances.size()) +
                                            " things were placed in a ray-traced scene made for " +
                                            std::to_string(s.instanceCount) +
                                            ", so none were placed this frame.  This is a fault in the program: the "
                                            "scene was made too small for what the effect grew to need.");
        s.placed = 0;
        return false;
    }
    FrameSlot& slot = s.slots[s.current];
    auto* array = static_cast<uint8_t*>(slot.instances.allocation.block.mapped);
    auto* records = static_cast<InstanceRecord*>(slot.instanceRecords.block.mapped);
    uint64_t i = 0;
    for (const orv::RayInstance& instance : instances) {
        // The -1 that addMesh returns on failure also lands here, because as an unsigned number it
        // exceeds any mesh count.
        if (instance.mesh >= s.meshes.size())
            continue; // a mesh whose add failed: its instances drop out
        const Mesh& mesh = s.meshes[instance.mesh];
        // A still mesh has one bottom level, in entry 0; the other kinds have one for each slot,
        // so a refit never touches the one another slot's frame is tracing.
        const Structure& level = mesh.bottomLevels[mesh.kind == MeshKind::Still ? 0 : s.current];
        std::string reason;
        // The mask shares a 32-bit word with the index, so a wider one would lose its upper bits
        // in the shift.
        if (instance.mask >= 256)
            reason = "an instance's mask is " + std::to_string(instance.mask) +
                     ", and Vulkan's is 8 bits (at most 255), where the Metal framework's is 32: no mask of ours is "
                     "wider (docs/windows/RAYTRACING.md, section 2), so this one was refused rather than cut";
        else if (i >= 16'777'216)
            reason = "instance " + std::to_string(i) + " lies past Vulkan's 24-bit custom index (16,777,215)";
        else if (level.deviceAddress == 0)
            reason = "an instance names a mesh with no bottom level";
        if (!reason.empty()) {
            detail::reportError(*s.context, "The ray-traced scene placed nothing this frame: " + reason +
                                                ".  This is a fault in the program.");
            s.placed = 0;
            return false;
        }

        // Each entry is a VkAccelerationStructureInstanceKHR of 64 bytes: a 3 by 4 float matrix in
        // 48, two packed words of 4, and the bottom level's address in 8.
        uint8_t* at = array + i * 64;
        std::memcpy(at, instance.transform, 48);
        // The low 24 bits hold the custom index and the high 8 the mask: index 5 with mask 3 gives
        // 0x03000005. The index equals the record's position, which lets a shader go from a hit to
        // its record.
        const uint32_t indexAndMask = static_cast<uint32_t>(i) | (instance.mask << 24);
        // The shader table offset is 0 and the flags sit in the top byte.
        const uint32_t offsetAndFlags = 0u | (uint32_t(VK_GEOMETRY_INSTANCE_FORCE_OPAQUE_BIT_KHR) << 24);
        std::memcpy(at + 48, &indexAndMask, 4);
        std::memcpy(at + 52, &offsetAndFlags, 4);
        std::memcpy(at + 56, &level.deviceAddress, 8);

        InstanceRecord record;
        record.mesh = instance.mesh;
        record.userData0 = instance.userData0;
        record.userData1 = instance.userData1;
        std::memcpy(record.transform, instance.transform, sizeof record.transform);
        std::memcpy(record.lastTransform, instance.lastTransform, sizeof record.lastTransform);
        normalMatrix(instance.transform, record.normalMatrix);
        records[i] = record;
        // Advances only for instances kept, so there are no gaps: with two meshes, instances
        // naming meshes 0, 9 and 1 are stored as 0 and 1, and placed ends at 2.
        ++i;
    }
    s.placed = i;
    return true;
}

bool VulkanRayScene::updateMesh(uint32_t number, std::span<const orv::RayVertex> vertices) {
    State& s = *state_;
    // The tests run left to right, so the mesh is looked up only once its number is known to be in
    // range. The vertex count must match exactly because a refit may move vertices but not change
    // how many there are.
    if (!s.acquired.load() || number >= s.meshes.size() || s.meshes[number].kind != MeshKind::Moving ||
        vertices.size() != s.meshes[number].vertexCount) {
        detail::reportError(*s.context,
                            "A moving ray-traced mesh was updated out of turn, with the wrong number of vertices, or "
                            "is one a kernel deforms (it is written through deformVertices), so it keeps last "
                            "frame's shape.  This is a fault in the program.");
        return false;
    }
    Mesh& mesh = s.meshes[number];
    // The order matters: the shape held from before goes into the last-shape buffer first, and
    // only then is it replaced by the new one. Reversed, both buffers would hold the new shape and
    // the motion would be lost.
    writeVertices(mesh.lastShapes[s.current], mesh.shape);
    mesh.shape.assign(vertices.begin(), vertices.end());
    writeVertices(mesh.vertices[s.current], mesh.shape);
    mesh.updated = true;
    return true;
}

// Gives the current slot's vertex buffer for a kernel to write before the refit. encodeBuild does
// not carry a deformed mesh's shape from slot to slot, so the buffer holds what was last written
// to this slot's copy. Null outside a frame, for an unknown number or for another kind of mesh.
std::shared_ptr<orv::Buffer> VulkanRayScene::deformVertices(uint32_t number) {
    State& s = *state_;
    if (!s.acquired.load() || number >= s.meshes.size() || s.meshes[number].kind != MeshKind::Deformed)
        return nullptr;
    return s.meshes[number].deformVertices[s.current];
}

// The companion of deformVertices for the previous shape, with the same conditions for null; the
// caller fills this one as well.
std::shared_ptr<orv::Buffer> VulkanRayScene::lastShape(uint32_t number) {
    State& s = *state_;
    if (!s.acquired.load() || number >= s.meshes.size() || s.meshes[number].kind != MeshKind::Deformed)
        return nullptr;
    return s.meshes[number].deformLastShapes[s.current];
}

// Closes the frame by handing its builds to the frame as outside work; nothing is recorded here.
// Every way out after the first test clears acquired, so the next acquireFrame is accepted whether
// or not this one built.
bool VulkanRayScene::encodeBuild(Frame& frame) {
    State& s = *state_;
    if (!s.acquired.load())
        return false;
    const uint64_t slotIndex = s.current;
    FrameSlot& slot = s.slots[slotIndex];
    // A moving mesh left alone this frame still needs its newest shape in this slot, whose copies
    // date from an earlier turn. Both buffers get the same shape, so the mesh shows no motion.
    for (Mesh& mesh : s.meshes) {
        if (mesh.kind == MeshKind::Moving && !mesh.updated) {
            writeVertices(mesh.vertices[slotIndex], mesh.shape);
            writeVertices(mesh.lastShapes[slotIndex], mesh.shape);
        }
    }
    if (!s.ensureMeshRecords(slot, slotIndex)) {
        s.acquired.store(false);
        return false;
    }
    auto* records = static_cast<MeshRecord*>(slot.meshRecords.block.mapped);
    for (size_t i = 0; i < s.meshes.size(); ++i) {
        const Mesh& mesh = s.meshes[i];
        // Still meshes have their buffers in entry 0 only; using the slot number for them would
        // record empty addresses in slots 1 and 2.
        const size_t k = mesh.kind == MeshKind::Still ? 0 : slotIndex;
        records[i] = MeshRecord{mesh.vertices[k].deviceAddress, mesh.lastShapes[k].deviceAddress,
                                mesh.indices.deviceAddress, 0};
    }
    if (s.placed == 0) {
        s.acquired.store(false);
        return false;
    }
    // The scratch may have been left short by a remaking that failed part-way; a build must never
    // reach past its end.
    if (!s.ensureSlotScratch(slotIndex)) {
        detail::reportError(*s.context, "A ray-traced frame built nothing: its scratch could not be made as large as "
                                        "its builds need (said above).");
        s.acquired.store(false);
        return false;
    }

    // The scratch is shared out as the top level first, then each refit, every share rounded up.
    // With an alignment of 128, a top level needing 1000 bytes and refits needing 300 and 100, the
    // refits start at 1024 and 1408, and the end is 1536. The refits run in one command, so their
    // shares must not overlap.
    const uint64_t base = s.alignUp(slot.scratch.deviceAddress);
    uint64_t offset = s.alignUp(s.topScratchSize);
    auto refits = std::make_shared<std::vector<Refit>>();
    for (Mesh& mesh : s.meshes) {
        if (mesh.kind == MeshKind::Still)
            continue;
        Refit r;
        r.geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        r.geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
        VkAccelerationStructureGeometryTrianglesDataKHR& t = r.geometry.geometry.triangles;
        t.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        t.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
        t.vertexData.deviceAddress = mesh.vertices[slotIndex].deviceAddress;
        t.vertexStride = sizeof(orv::RayVertex);
        // The highest vertex number, not the count: 8 vertices give 7. addMesh refuses a mesh
        // without vertices, so this cannot wrap.
        t.maxVertex = mesh.vertexCount - 1;
        t.indexType = VK_INDEX_TYPE_UINT32;
        t.indexData.deviceAddress = mesh.indices.deviceAddress;
        Structure& level = mesh.bottomLevels[slotIndex];
        r.info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        // Must stay equal to the flags prepareBottomLevels builds with, since Vulkan requires an
        // update to repeat the flags of the original build.
        r.info.flags =
            VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR | VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
        r.info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR;
        r.info.srcAccelerationStructure = level.handle;
        r.info.dstAccelerationStructure = level.handle;
        r.info.geometryCount = 1;
        r.info.scratchData.deviceAddress = base + offset;
        r.range.primitiveCount = mesh.triangleCount;
        r.bottomLevel = level.tracked.get();
        if (mesh.kind == MeshKind::Deformed)
            r.deformed = mesh.deformVertices[slotIndex];
        refits->push_back(std::move(r));
        offset += s.alignUp(mesh.refitScratchSize);
    }

    slot.built = true;
    // The slot and the count are captured by value because the next acquireFrame changes both in
    // the state. The refits are shared, so copying the callback does not copy the list.
    detail::addOutsideWork(frame, [state = state_, refits, slotIndex, placed = s.placed,
                                   base](VkCommandBuffer commands, FrameRecorder& recorder) {
        return recordBuild(state, *refits, slotIndex, placed, base, commands, recorder);
    });
    s.acquired.store(false);
    return true;
}

// Closes the frame without building. The slot is not given back here, unlike in abandonFrame.
void VulkanRayScene::endFrame() {
    state_->acquired.store(false);
}

// For a frame that acquireFrame granted and that will not go on: closes it and gives its slot back
// at once.
void VulkanRayScene::abandonFrame() {
    state_->acquired.store(false);
    state_->releaseSlot();
}

} // namespace orv::vulkan
