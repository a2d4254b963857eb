#pragma once
// The Vulkan back end's ray-traced scene: triangle meshes, each with its own bottom-level
// acceleration structure, and three frame slots, each with a top level over the instances one
// frame places, the instance and mesh records shaders read beside it, and the scratch one frame's
// refits and top-level build share. Shaders meet it through ray queries.
//
// Everything lives in one shared `State`, which the structures and traced scenes that own the
// scene, the buffers that stand for it in passes and the frames that built it all share, so
// nothing is freed while the graphics still use it.
//
// A scene is used by one thread at a time (the one that makes it, later the one that draws with
// it): meshes are added between frames; each frame takes a slot (`acquireFrame`), places its
// instances, and ends with `encodeBuild`, `endFrame` or `abandonFrame`. Slots come back from the
// frames' completion callbacks, which may run on another thread.

#include "render/TracedScene.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/memory/BufferAllocation.h"
#include "render/vulkan/memory/MemoryKind.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <span>
#include <string>
#include <vector>

namespace orv {
class Buffer;
}

namespace orv::vulkan {

class Frame;
class VulkanDevice;

namespace detail {
struct VulkanContext;
class TrackedStorage;
class DeformBuffer;
} // namespace detail

// One placed instance as shaders read it, at the index of its custom index.
struct InstanceRecord {
    uint32_t mesh = 0;
    uint32_t userData0 = 0;
    uint32_t userData1 = 0;
    uint32_t zero = 0;
    float transform[3][4] = {};
    float lastTransform[3][4] = {};
    float normalMatrix[3][4] = {}; // the inverse-transpose of the linear part; the identity when flat
};
static_assert(sizeof(InstanceRecord) == 160);

// One mesh as shaders read it: device addresses of this slot's vertices and last shape, and of
// its indices.
struct MeshRecord {
    uint64_t vertices = 0;
    uint64_t lastShape = 0;
    uint64_t indices = 0;
    uint64_t zero = 0;
};
static_assert(sizeof(MeshRecord) == 32);

// The device commands of acceleration structures, looked up on the device when a scene is made.
struct RayCommands {
    PFN_vkCreateAccelerationStructureKHR createAccelerationStructure = nullptr;
    PFN_vkDestroyAccelerationStructureKHR destroyAccelerationStructure = nullptr;
    PFN_vkGetAccelerationStructureBuildSizesKHR getBuildSizes = nullptr;
    PFN_vkCmdBuildAccelerationStructuresKHR cmdBuild = nullptr;
    PFN_vkGetAccelerationStructureDeviceAddressKHR getStructureAddress = nullptr;
    PFN_vkGetBufferDeviceAddress getBufferAddress = nullptr;
};

// The normal matrix of a 3×4 transform: cofactors of the linear part over its determinant, the
// fourth column 0; the identity rows when the determinant is below 1e-12 in size.
void normalMatrix(const float transform[3][4], float out[3][4]);

class VulkanRayScene {
public:
    using MeshKind = orv::TracedScene::MeshKind;

    // A buffer the graphics reach by its device address. Empty: every field 0.
    struct AddressedBuffer {
        detail::BufferAllocation allocation;
        uint64_t deviceAddress = 0;
        uint64_t size = 0; // as asked, at least 16
    };

    // An acceleration structure over storage of its own.
    struct Structure {
        AddressedBuffer storage;
        VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
        uint64_t deviceAddress = 0;
        std::unique_ptr<detail::TrackedStorage> tracked; // empty where frames need not follow it
    };

    struct Mesh {
        std::string name;
        MeshKind kind = MeshKind::Still;
        uint32_t vertexCount = 0;
        uint32_t triangleCount = 0;
        AddressedBuffer indices;
        std::array<AddressedBuffer, 3> vertices;   // a Still mesh fills only the first
        std::array<AddressedBuffer, 3> lastShapes; // a Still mesh's first names its vertex buffer
        std::array<std::shared_ptr<detail::DeformBuffer>, 3> deformVertices;   // Deformed only
        std::array<std::shared_ptr<detail::DeformBuffer>, 3> deformLastShapes; // Deformed only
        std::array<Structure, 3> bottomLevels; // a Still mesh has only the first
        uint64_t refitScratchSize = 0;
        std::vector<orv::RayVertex> shape; // a Moving mesh's last vertices
        bool updated = false;
    };

    struct BottomBuild {
        uint64_t mesh = 0;
        VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
        VkAccelerationStructureBuildGeometryInfoKHR info{
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
        VkAccelerationStructureBuildRangeInfoKHR range{};
        uint64_t scratchSize = 0;
    };

    struct FrameSlot {
        Structure topLevel;
        AddressedBuffer instances;
        detail::BufferAllocation instanceRecords;
        detail::BufferAllocation meshRecords;
        uint64_t meshRecordCapacity = 0;
        AddressedBuffer scratch;
        std::unique_ptr<detail::TrackedStorage> scratchTracked;
        bool built = false;
    };

    struct State {
        explicit State(detail::VulkanContext* context);
        // Drops the waiting builds, releases every mesh and every slot; does not wait for the
        // graphics, since every frame that used the state holds it until its work is done.
        ~State();
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        detail::VulkanContext* context; // not owned
        RayCommands commands;
        uint64_t instanceCount = 0;
        uint64_t topScratchSize = 0;
        std::vector<Mesh> meshes;
        std::vector<BottomBuild> waiting;
        uint64_t batchScratchBudget = 67'108'864;
        double giveUpAfter = 2.0;
        std::optional<double> firstRefusal;
        bool givenUp = false;
        std::array<FrameSlot, 3> slots;
        uint64_t current = 2;
        uint64_t placed = 0;
        uint64_t triangleCount = 0;
        uint64_t structureBytes = 0;
        std::counting_semaphore<3> freeSlots{3};
        std::atomic<bool> acquired{false};
        std::atomic<uint32_t> slotsHeld{0}; // taken and not yet given back; guards the semaphore
        std::function<double()> clock;      // seconds on a steady clock; tests may replace it

        // max(256, the graphics' scratch alignment), and x raised to a multiple of it.
        uint64_t alignment() const;
        uint64_t alignUp(uint64_t x) const;
        // The scratch one frame needs: the slot's top-level build and every refit, each aligned,
        // plus one alignment so that the start can be aligned wherever the buffer lies.
        uint64_t scratchNeed() const;

        bool makeAddressedBuffer(uint64_t size, VkBufferUsageFlags usage, detail::MemoryKind kind,
                                 AddressedBuffer& out, const std::string& name);
        void destroyAddressed(AddressedBuffer& buffer);
        bool makeStructure(uint64_t size, VkAccelerationStructureTypeKHR type, Structure& out,
                           const std::string& name);
        void destroyStructure(Structure& structure);
        bool ensureMeshRecords(FrameSlot& slot, uint64_t slotIndex);
        bool ensureScratch();
        // Remakes one slot's scratch when it is smaller than a frame needs; the slot is held by the
        // frame being made, so no graphics work can be using it.
        bool ensureSlotScratch(uint64_t slotIndex);

        std::shared_ptr<detail::DeformBuffer> makeDeformBuffer(std::span<const orv::RayVertex> vertices,
                                                               const std::string& name);
        bool prepareBottomLevels(Mesh& mesh);
        void releaseMesh(Mesh& mesh);
        void forgetBuilds(uint64_t mesh);
        bool buildWaiting();
        void giveUp();

        // Gives one slot back, unless every slot taken was already given back (reported then).
        // Any thread.
        void releaseSlot();
    };

    // The scene, with three ready slots, no meshes and no waiting builds; null with one sentence
    // in `error` (replaced) when it cannot be made. Any thread that makes scenes.
    static std::unique_ptr<VulkanRayScene> make(VulkanDevice& device, uint64_t instances, std::string& error);
    ~VulkanRayScene();

    // The new mesh's number, or -1 (reported) when it was not added. Between frames.
    int32_t addMesh(std::span<const orv::RayVertex> vertices, std::span<const uint32_t> indices, MeshKind kind,
                    std::string name);

    // The frame cycle: acquireFrame, placeInstances (and the shape operations), then exactly one
    // of encodeBuild, endFrame or abandonFrame. Whoever takes a slot registers `slotRelease` with
    // the frame's whenDone unless it abandons the frame.
    bool acquireFrame();
    bool placeInstances(std::span<const orv::RayInstance> instances);
    bool updateMesh(uint32_t mesh, std::span<const orv::RayVertex> vertices);
    std::shared_ptr<orv::Buffer> deformVertices(uint32_t mesh);
    std::shared_ptr<orv::Buffer> lastShape(uint32_t mesh);
    bool encodeBuild(Frame& frame);
    void endFrame();
    void abandonFrame();
    // A callback that gives one slot back; it shares the state. Any thread.
    std::function<void()> slotRelease() const;

    uint64_t triangleCount() const;
    uint64_t structureBytes() const;

    const std::shared_ptr<State>& state() const { return state_; }

private:
    explicit VulkanRayScene(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// The commands as the device gives them; any of them null when the driver does not.
RayCommands loadRayCommands(VkDevice device);

} // namespace orv::vulkan
