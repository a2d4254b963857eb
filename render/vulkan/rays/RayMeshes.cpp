// Meshes of a ray-traced scene: their test, their buffers by kind, their bottom levels, and the
// waiting builds run in batches within the scratch budget, with the rule that gives a scene up
// once its builds have been refused for long enough.

#include "render/vulkan/rays/VulkanRayScene.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/rays/RayStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orv::vulkan {

using detail::DeformBuffer;
using detail::MemoryKind;
using detail::TrackedStorage;

namespace {

// Mesh buffers are read both by the structure builds and, as storage buffers, by shaders.
constexpr VkBufferUsageFlags kMeshInput =
    VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
// Deformed meshes live in device memory, so they also need the transfer uses: their first shape
// arrives by a copy.
constexpr VkBufferUsageFlags kDeformInput =
    kMeshInput | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

// The quote is left open on purpose: callers close it and add the rest, as in "the ray-traced mesh
// 'rock', copy 2".
std::string meshLabel(const std::string& name) {
    return "the ray-traced mesh '" + name;
}

void copyInto(const VulkanRayScene::AddressedBuffer& buffer, const void* bytes, uint64_t size) {
    if (size != 0 && buffer.allocation.block.mapped != nullptr)
        std::memcpy(buffer.allocation.block.mapped, bytes, size);
}

// Two empty buffers do not count as the same, so the null test comes first.
bool sameBuffer(const VulkanRayScene::AddressedBuffer& a, const VulkanRayScene::AddressedBuffer& b) {
    return a.allocation.buffer != VK_NULL_HANDLE && a.allocation.buffer == b.allocation.buffer;
}

} // namespace

// Makes one slot's buffer for a deformed mesh and fills it with the first shape through a staging
// buffer, as device memory is not written directly. Returns null if either buffer or the copy
// fails. The vertices must not be empty, which addMesh has checked.
std::shared_ptr<DeformBuffer> VulkanRayScene::State::makeDeformBuffer(std::span<const orv::RayVertex> vertices,
                                                                      const std::string& name) {
    const uint64_t length = vertices.size() * sizeof(orv::RayVertex);
    AddressedBuffer buffer;
    if (!makeAddressedBuffer(length, kDeformInput, MemoryKind::Device, buffer, name))
        return nullptr;
    // From here the DeformBuffer owns the Vulkan buffer, so the failure returns below need not
    // destroy it.
    auto deform = std::make_shared<DeformBuffer>(context, buffer, length, name);

    detail::BufferAllocation staging;
    if (!detail::makeBuffer(*context, length, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryKind::Upload, staging,
                            name + ": its first shape's staging"))
        return nullptr;
    std::memcpy(staging.block.mapped, vertices.data(), length);
    const VkBuffer target = buffer.allocation.buffer;
    const bool copied = detail::submitOnce(
        *context,
        [&](VkCommandBuffer commands) {
            VkBufferCopy region{0, 0, length};
            detail::vk.CmdCopyBuffer(commands, staging.buffer, target, 1, &region);
            // Makes the copied shape visible to whatever uses the buffer first, be it a build, a
            // kernel or another copy; the destination is therefore every stage in use, for reads
            // and writes alike.
            VkBufferMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
            barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            barrier.dstStageMask = detail::everyUseStages(context->capabilities);
            barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = target;
            barrier.offset = 0;
            barrier.size = VK_WHOLE_SIZE;
            VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dependency.bufferMemoryBarrierCount = 1;
            dependency.pBufferMemoryBarriers = &barrier;
            detail::vk.CmdPipelineBarrier2(commands, &dependency);
        },
        name + ": its first shape");
    // Destroyed whether or not the copy succeeded. This relies on submitOnce returning only when
    // the GPU no longer needs the staging buffer.
    detail::destroyBuffer(*context, staging);
    return copied ? deform : nullptr;
}

// Sizes and creates the mesh's bottom levels and queues their first builds; the builds themselves
// run in buildWaiting. On failure it returns with the queue untouched, and the caller releases
// what was created.
bool VulkanRayScene::State::prepareBottomLevels(Mesh& mesh) {
    const bool still = mesh.kind == MeshKind::Still;
    // One copy for a mesh that never changes, three for the others, so that each frame slot can
    // refit its own.
    const uint64_t copies = still ? 1 : 3;
    const std::string label = meshLabel(mesh.name);
    // Collected apart and queued only once every copy is ready, so a failure at copy 3 does not
    // leave builds for copies 1 and 2 waiting on structures about to be destroyed.
    std::vector<BottomBuild> gathered;
    for (uint64_t c = 0; c < copies; ++c) {
        BottomBuild b;
        // The number the mesh will have once addMesh appends it, so nothing may be added to the
        // list in between. forgetBuilds finds the builds by it.
        b.mesh = meshes.size();
        b.geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        b.geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
        VkAccelerationStructureGeometryTrianglesDataKHR& t = b.geometry.geometry.triangles;
        t.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        t.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
        t.vertexData.deviceAddress = mesh.vertices[still ? 0 : c].deviceAddress;
        t.vertexStride = sizeof(orv::RayVertex);
        t.maxVertex = mesh.vertexCount - 1;
        t.indexType = VK_INDEX_TYPE_UINT32;
        t.indexData.deviceAddress = mesh.indices.deviceAddress;
        t.transformData.deviceAddress = 0;

        b.info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        // A still mesh is built once and traced often, so it favours tracing speed. The others are
        // refitted each frame, which needs the update flag, and favour quick builds.
        b.info.flags = still ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR
                             : VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR |
                                   VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
        b.info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
        b.info.geometryCount = 1;
        b.info.pGeometries = &b.geometry;
        VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
        const uint32_t primitives = mesh.triangleCount;
        // The size query reads the geometry's description, so the pointer to it must be set by
        // now.
        commands.getBuildSizes(context->device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &b.info, &primitives,
                               &sizes);

        Structure& level = mesh.bottomLevels[c];
        const std::string name = still ? label + "'" : label + "', copy " + std::to_string(c + 1);
        if (!makeStructure(sizes.accelerationStructureSize, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, level,
                           name))
            return false;
        b.info.dstAccelerationStructure = level.handle;
        // The entry is copied into two lists after this, and a pointer to the local geometry would
        // not survive that.
        b.info.pGeometries = nullptr; // pointed at its own geometry when it is built
        b.range.primitiveCount = mesh.triangleCount;
        b.scratchSize = sizes.buildScratchSize;
        gathered.push_back(b);
        if (!still) {
            // encodeBuild reserves this much for the mesh in every slot, so the largest need among
            // the copies is kept.
            mesh.refitScratchSize = std::max<uint64_t>(mesh.refitScratchSize, sizes.updateScratchSize);
            // Tracking is for structures that frames write to. A still mesh's is never rewritten,
            // so it has none.
            level.tracked = std::make_unique<TrackedStorage>(context, level.storage.allocation.buffer, name, true);
        }
    }
    waiting.insert(waiting.end(), gathered.begin(), gathered.end());
    return true;
}

// Also takes a mesh whose making stopped half-way, so any of its buffers and structures may still
// be empty.
void VulkanRayScene::State::releaseMesh(Mesh& mesh) {
    destroyAddressed(mesh.indices);
    for (size_t s = 0; s < 3; ++s) {
        destroyStructure(mesh.bottomLevels[s]);
        // Here the plain entries only repeat buffers that the DeformBuffers own. They are cleared,
        // not destroyed, and dropping the shared pointers releases the buffers once no frame's
        // work holds them.
        if (mesh.kind == MeshKind::Deformed) {
            mesh.vertices[s] = AddressedBuffer{};
            mesh.lastShapes[s] = AddressedBuffer{};
            mesh.deformVertices[s].reset();
            mesh.deformLastShapes[s].reset();
        } else {
            // A still mesh uses one buffer as both its vertices and its last shape. The second
            // reference is cleared so that the buffer is destroyed once.
            if (sameBuffer(mesh.lastShapes[s], mesh.vertices[s]))
                mesh.lastShapes[s] = AddressedBuffer{};
            else
                destroyAddressed(mesh.lastShapes[s]);
            destroyAddressed(mesh.vertices[s]);
        }
    }
}

// Removes the queued builds of a mesh about to be dropped. The numbers in the remaining builds
// stay right because addMesh drops only the last mesh.
void VulkanRayScene::State::forgetBuilds(uint64_t mesh) {
    std::erase_if(waiting, [mesh](const BottomBuild& b) { return b.mesh == mesh; });
}

// Runs the queued builds batch by batch until none are left; true at once when there are none. On
// a refusal it returns false with the failed batch still queued, so the next acquireFrame tries
// again, while batches already built are not repeated.
bool VulkanRayScene::State::buildWaiting() {
    while (!waiting.empty()) {
        const uint64_t align = alignment();
        size_t n = 0;
        uint64_t total = 0;
        while (n < waiting.size()) {
            const uint64_t next = alignUp(waiting[n].scratchSize);
            // The first build of a batch is taken whatever its size; otherwise one larger than the
            // budget would leave the batch empty and the loop would never end. With a budget of
            // 1024 and an alignment of 256, needs of 600, 200 and 100 round to 768, 256 and 256:
            // the first two fill the batch exactly and the third waits for the next.
            if (n > 0 && total + next > batchScratchBudget)
                break;
            total += next;
            ++n;
        }
        const std::string batch =
            "the ray-traced scene's " + std::to_string(n) + " bottom level" + (n == 1 ? "" : "s");

        AddressedBuffer scratch;
        // One alignment more than the total, because the buffer's address may itself be unaligned.
        // With an alignment of 128, an address of 1040 is moved up to 1152, which uses 112 bytes
        // of the spare.
        if (!makeAddressedBuffer(align + total, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryKind::Device, scratch,
                                 batch + ": their scratch"))
            return false;

        std::vector<VkAccelerationStructureBuildGeometryInfoKHR> infos;
        std::vector<const VkAccelerationStructureBuildRangeInfoKHR*> ranges;
        uint64_t offset = alignUp(scratch.deviceAddress);
        for (size_t i = 0; i < n; ++i) {
            BottomBuild& b = waiting[i];
            // The queue is not changed until the batch has been submitted, so pointers to its
            // entries hold from here through the build command.
            b.info.pGeometries = &b.geometry;
            // Each build gets a range of its own, since builds in one command may run at the same
            // time.
            b.info.scratchData.deviceAddress = offset;
            offset += alignUp(b.scratchSize);
            infos.push_back(b.info);
            ranges.push_back(&b.range);
        }
        const bool built = detail::submitOnce(
            *context,
            [&](VkCommandBuffer commands) {
                this->commands.cmdBuild(commands, static_cast<uint32_t>(infos.size()), infos.data(), ranges.data());
            },
            batch + ": building them");
        // Needed only during the build, so it goes before the result is looked at and a refused
        // batch does not leak it.
        destroyAddressed(scratch);
        if (!built)
            return false;
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return true;
}

// Ends the scene for good once its builds have been refused for too long. acquireFrame tests the
// flag first and refuses every later frame.
void VulkanRayScene::State::giveUp() {
    givenUp = true;
    context->tracedScenesGivenUp.fetch_add(1);
    // Taken before the list is cleared, so that the report can tell how many builds were refused.
    const size_t n = waiting.size();
    char seconds[32];
    // %g drops needless zeros, so 5 reads "5" and 2.5 reads "2.5", where std::to_string would give
    // "5.000000".
    std::snprintf(seconds, sizeof seconds, "%g", giveUpAfter);
    detail::reportError(*context, "The ray-traced scene's " + std::to_string(n) + " bottom level" +
                                      (n == 1 ? " was" : "s were") + " refused for " + seconds +
                                      " seconds on end, so the scene is given up: nothing of it is traced again, "
                                      "and its place is refused, the notice saying so with its remedy.");
    waiting.clear();
}

// Adds a mesh at setup and returns its number, which instances name it by, or -1 with the scene
// left as it was. Its bottom levels are only queued here; the next acquireFrame builds them.
int32_t VulkanRayScene::addMesh(std::span<const orv::RayVertex> vertices, std::span<const uint32_t> indices,
                                MeshKind kind, std::string name) {
    State& s = *state_;
    // Any other value of the enum becomes Still, so the switch below always finds its case.
    if (kind != MeshKind::Moving && kind != MeshKind::Deformed)
        kind = MeshKind::Still;
    // A frame in progress may be about to refit every mesh in the list, and a mesh added now would
    // not have had its first build.
    if (s.acquired.load()) {
        detail::reportError(*s.context, "The ray-traced mesh '" + name +
                                            "' was added inside a frame; a mesh is added at setup.  This is a fault in "
                                            "the program.");
        return -1;
    }
    // With 4 vertices, the indices 0 1 2 2 3 0 pass and make two triangles; an index of 4 or a
    // seventh index fails. An index past the end would make the GPU read beyond the vertex buffer.
    const bool whole = !vertices.empty() && !indices.empty() && indices.size() % 3 == 0 &&
                       std::all_of(indices.begin(), indices.end(),
                                   [&](uint32_t i) { return i < vertices.size(); });
    if (!whole) {
        detail::reportError(*s.context,
                            "The ray-traced mesh '" + name + "' has " + std::to_string(vertices.size()) +
                                " vertices and " + std::to_string(indices.size()) +
                                " indices: none, a partial triangle, or an index past its vertices, so it was not "
                                "built and its instances are left out.  This is a fault in the program.");
        return -1;
    }

    Mesh mesh;
    mesh.name = std::move(name);
    mesh.kind = kind;
    mesh.vertexCount = static_cast<uint32_t>(vertices.size());
    mesh.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    const std::string label = meshLabel(mesh.name);
    const uint64_t vertexBytes = vertices.size() * sizeof(orv::RayVertex);

    // Gathers every step that can fail, so that one release afterwards covers them all, wherever
    // it stopped.
    auto fill = [&]() -> bool {
        if (!s.makeAddressedBuffer(indices.size() * 4, kMeshInput, MemoryKind::Upload, mesh.indices,
                                   label + "''s indices"))
            return false;
        copyInto(mesh.indices, indices.data(), indices.size() * 4);
        switch (kind) {
        case MeshKind::Deformed:
            for (size_t k = 0; k < 3; ++k) {
                const std::string slot = ", slot " + std::to_string(k + 1);
                // Both buffers begin with the same shape, so the mesh shows no motion until a
                // kernel writes them.
                mesh.deformVertices[k] = s.makeDeformBuffer(vertices, label + "''s vertices" + slot);
                if (!mesh.deformVertices[k])
                    return false;
                mesh.deformLastShapes[k] = s.makeDeformBuffer(vertices, label + "''s last shape" + slot);
                if (!mesh.deformLastShapes[k])
                    return false;
                // Copies of the addresses, so the code that fills records and geometries can treat
                // all kinds alike; ownership stays with the DeformBuffers.
                mesh.vertices[k] = mesh.deformVertices[k]->addressed();
                mesh.lastShapes[k] = mesh.deformLastShapes[k]->addressed();
            }
            break;
        case MeshKind::Still:
            if (!s.makeAddressedBuffer(vertexBytes, kMeshInput, MemoryKind::Upload, mesh.vertices[0],
                                       label + "''s vertices"))
                return false;
            copyInto(mesh.vertices[0], vertices.data(), vertexBytes);
            // A still mesh never moves, so its last shape is its only shape and needs no second
            // buffer.
            mesh.lastShapes[0] = mesh.vertices[0];
            break;
        case MeshKind::Moving:
            // Each slot has its own pair, so the CPU can write one frame's shape while the GPU
            // still reads another's.
            for (size_t k = 0; k < 3; ++k) {
                if (!s.makeAddressedBuffer(vertexBytes, kMeshInput, MemoryKind::Upload, mesh.vertices[k],
                                           label + "''s vertices"))
                    return false;
                copyInto(mesh.vertices[k], vertices.data(), vertexBytes);
                if (!s.makeAddressedBuffer(vertexBytes, kMeshInput, MemoryKind::Upload, mesh.lastShapes[k],
                                           label + "''s last shape"))
                    return false;
                copyInto(mesh.lastShapes[k], vertices.data(), vertexBytes);
            }
            // updateMesh and encodeBuild take the previous shape from this copy, which spares them
            // reading back another slot's buffer.
            mesh.shape.assign(vertices.begin(), vertices.end());
            break;
        }
        return s.prepareBottomLevels(mesh);
    };
    // prepareBottomLevels comes last and queues nothing when it fails, so no waiting builds need
    // removing here.
    if (!fill()) {
        s.releaseMesh(mesh);
        return -1;
    }

    const uint64_t number = s.meshes.size();
    s.triangleCount += mesh.triangleCount;
    s.meshes.push_back(std::move(mesh));
    // Checked with the mesh already in the list. If the scratch cannot be had, the steps are
    // undone: builds first, as they name the mesh's structures, then its buffers, then its
    // triangles from the count while the entry still exists, and the entry last.
    if (!s.ensureScratch()) {
        s.forgetBuilds(number);
        s.releaseMesh(s.meshes.back());
        s.triangleCount -= s.meshes.back().triangleCount;
        s.meshes.pop_back();
        return -1;
    }
    return static_cast<int32_t>(number);
}

} // namespace orv::vulkan
