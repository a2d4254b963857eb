// The structure maker of this back end and what it hands out: triangle structures built at once
// in a frame of their own, traced scenes whose frame cycle the per-frame door drives, and the
// buffers that stand for a scene's top level, instance records and mesh records where shaders
// read them.

#include "render/vulkan/rays/MakeStructureMaker.h"

#include "render/Buffer.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/device/TracedSides.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/rays/RayStorage.h"
#include "render/vulkan/rays/VulkanRayScene.h"

#include <atomic>
#include <vector>

namespace orv::vulkan {

namespace {

using MeshKind = orv::TracedScene::MeshKind;

// A buffer that stands for one of a scene's three buffers, always those of the slot of the frame
// being made when it is asked.
class SceneBuffer final : public orv::Buffer, public detail::BufferAccess {
public:
    // Hands out ray structures in two forms, both resting on VulkanRayScene. A fixed triangle set
    // goes through the whole cycle at once: take a slot, place one instance, encode, submit and
    // wait. A traced scene is driven frame by frame instead, where doorBegin takes the slot and
    // either doorBuild or doorEnd closes the frame. Shaders reach the results through buffers that
    // look up the scene's current slot on each call and share ownership of its state.
    SceneBuffer(std::shared_ptr<VulkanRayScene::State> state, uint8_t kind) : state_(std::move(state)), kind_(kind) {}

    uint64_t length() const override { return size(); }
    VkBuffer vkBuffer() const override {
        // The local variable hides the method of the same name, so the call needs this->.
        const VulkanRayScene::FrameSlot& slot = this->slot();
        switch (kind_) {
        case 0: return slot.topLevel.storage.allocation.buffer;
        case 1: return slot.instanceRecords.buffer;
        default: return slot.meshRecords.buffer;
        }
    }
    uint64_t offset() const override { return 0; }
    // Gives the room in the buffer and not the number of entries in use: instance records cover
    // the scene's full instance count, and mesh records the slot's capacity, which
    // ensureMeshRecords may raise.
    uint64_t size() const override {
        const VulkanRayScene::FrameSlot& slot = this->slot();
        switch (kind_) {
        case 0: return slot.topLevel.storage.size;
        case 1: return state_->instanceCount * sizeof(InstanceRecord);
        default: return slot.meshRecordCapacity * sizeof(MeshRecord);
        }
    }
    // Null until the current slot is marked built, so a structure with no contents yet is not
    // offered for tracing. The two record buffers give null as well.
    VkAccelerationStructureKHR builtTopLevel() const override {
        const VulkanRayScene::FrameSlot& slot = this->slot();
        return kind_ == 0 && slot.built ? slot.topLevel.handle : VK_NULL_HANDLE;
    }
    detail::TrackedBuffer* topLevel() const override {
        return kind_ == 0 ? slot().topLevel.tracked.get() : nullptr;
    }

private:
    // Looked up afresh on each call, so the handle and size can change as the scene moves to
    // another slot. Callers should not keep them from one frame to the next.
    const VulkanRayScene::FrameSlot& slot() const { return state_->slots[state_->current]; }

    // Keeps the slots' buffers alive for as long as a shader side holds this object, even after
    // the scene is gone.
    std::shared_ptr<VulkanRayScene::State> state_;
    uint8_t kind_; // 0 top level, 1 instance records, 2 mesh records
};

// One fixed set of triangles: a scene of one Still mesh and one instance, built once.
class TriangleStructure final : public orv::RayStructure, public detail::BoundStructure {
public:
    TriangleStructure(std::unique_ptr<VulkanRayScene> scene, std::shared_ptr<SceneBuffer> topLevel,
                      uint64_t triangles)
        : scene_(std::move(scene)), topLevel_(std::move(topLevel)), triangles_(triangles) {}
    // Lets go of the buffer before the scene. A copy taken earlier through asBuffer still holds
    // the state, so its storage outlives this object.
    ~TriangleStructure() override {
        topLevel_.reset();
        scene_.reset();
    }

    uint64_t triangleCount() const override { return triangles_; }
    // Includes the top levels of all the scene's slots, although only one of them is built for a
    // fixed set.
    uint64_t structureBytes() const override { return scene_->structureBytes(); }
    std::shared_ptr<orv::Buffer> asBuffer() override { return topLevel_; }

private:
    std::unique_ptr<VulkanRayScene> scene_;
    std::shared_ptr<SceneBuffer> topLevel_;
    uint64_t triangles_;
};

// A traced scene as effects hold it, with the face the per-frame door drives.
class DoorTracedScene final : public orv::TracedScene, public detail::DoorScene {
public:
    DoorTracedScene(std::shared_ptr<VulkanRayScene> scene, detail::VulkanContext* context)
        : scene_(std::move(scene)), context_(context) {}

    int32_t addMesh(std::span<const orv::RayVertex> vertices, std::span<const uint32_t> indices, MeshKind kind,
                    std::string name) override {
        const auto value = static_cast<uint8_t>(kind);
        // Chosen by number, so a value outside the enumeration becomes Still and does not reach
        // the scene.
        const MeshKind taken = value == 1 ? MeshKind::Moving : value == 2 ? MeshKind::Deformed : MeshKind::Still;
        return scene_->addMesh(vertices, indices, taken, std::move(name));
    }
    std::shared_ptr<orv::Buffer> deformVertices(uint32_t mesh) override { return scene_->deformVertices(mesh); }
    std::shared_ptr<orv::Buffer> lastShape(uint32_t mesh) override { return scene_->lastShape(mesh); }
    bool updateMesh(uint32_t mesh, std::span<const orv::RayVertex> vertices) override {
        return scene_->updateMesh(mesh, vertices);
    }
    bool placeInstances(std::span<const orv::RayInstance> instances) override {
        return scene_->placeInstances(instances);
    }
    uint64_t triangleCount() const override { return scene_->triangleCount(); }
    uint64_t structureBytes() const override { return scene_->structureBytes(); }

    // Takes a slot for the frame. If none can be taken, nothing is registered and taken_ is left
    // unset, so there is no slot to give back.
    bool doorBegin(Frame& frame) override {
        if (!scene_->acquireFrame())
            return false;
        taken_ = true;
        // The slot goes back when the frame is done, not when its encoding ends, because the
        // graphics read its buffers until then. The function holds the scene, which therefore
        // outlives the frame's work.
        frame.whenDone([scene = scene_] { scene->state()->releaseSlot(); });
        return true;
    }
    bool doorBuild(Frame& frame) override {
        if (!taken_) {
            detail::reportError(*context_,
                                "A ray-traced scene was to be built in a frame that had not taken its slot "
                                "(FramePasses::beginTracedScene), so nothing was built and nothing traces it.  This "
                                "is a fault in the program.");
            return false;
        }
        // Cleared before encoding, so a second doorBuild without a new doorBegin is refused,
        // whether or not this one succeeds.
        taken_ = false;
        const bool built = scene_->encodeBuild(frame);
        // The scene's frame is ended even if the build could not be encoded; the caller learns of
        // that from the result.
        scene_->endFrame();
        return built;
    }
    // Closes a frame without building. The slot itself still comes back through the function
    // doorBegin gave to the frame.
    void doorEnd() override {
        taken_ = false;
        scene_->endFrame();
    }
    // The order, top level, instance records, mesh records, matches the kind numbers of
    // SceneBuffer. The buffers follow the current slot, so one set can serve many frames.
    std::array<std::shared_ptr<orv::Buffer>, 3> doorBuffers() override {
        const std::shared_ptr<VulkanRayScene::State>& state = scene_->state();
        return {std::make_shared<SceneBuffer>(state, 0), std::make_shared<SceneBuffer>(state, 1),
                std::make_shared<SceneBuffer>(state, 2)};
    }

private:
    std::shared_ptr<VulkanRayScene> scene_;
    detail::VulkanContext* context_;
    // True from a successful doorBegin until doorBuild or doorEnd.
    bool taken_ = false;
};

class StructureMakerImpl final : public StructureMaker {
public:
    explicit StructureMakerImpl(VulkanDevice& device) : device_(device) {}

    // Blocks the calling thread until the graphics have finished the build, so a structure it
    // returns can be traced at once. Each failure returns null.
    std::shared_ptr<orv::RayStructure> make(std::span<const float> points,
                                            std::span<const uint32_t> corners) override {
        detail::VulkanContext* context = detail::coreOf(device_).context;
        if (context == nullptr)
            return nullptr;
        // The atomic step gives concurrent calls different numbers, starting at 1. Calls that fail
        // later use up a number too.
        const uint64_t n = counter_.fetch_add(1) + 1;
        const std::string label = "the door's ray structure " + std::to_string(n);
        // Nine floats make three points and three corners make one triangle; ten floats or four
        // corners are refused, as are empty lists.
        if (points.empty() || corners.empty() || points.size() % 3 != 0 || corners.size() % 3 != 0) {
            detail::reportError(*context, label + " was given " + std::to_string(points.size()) +
                                              " floats of points and " + std::to_string(corners.size()) +
                                              " corners: not whole points and whole triangles, so it was not made.  "
                                              "This is a fault in the program.");
            return nullptr;
        }
        std::string why;
        std::unique_ptr<VulkanRayScene> scene = VulkanRayScene::make(device_, 1, why);
        if (!scene) {
            detail::reportError(*context, label + " was not made: " + why);
            return nullptr;
        }
        // Only the positions are filled in; the other vertex fields keep their initial values.
        std::vector<orv::RayVertex> vertices(points.size() / 3);
        for (size_t i = 0; i < vertices.size(); ++i) {
            vertices[i].x = points[3 * i];
            vertices[i].y = points[3 * i + 1];
            vertices[i].z = points[3 * i + 2];
        }
        const int32_t mesh = scene->addMesh(vertices, corners, MeshKind::Still, label);
        if (mesh < 0)
            return nullptr;
        orv::RayInstance instance;
        instance.mesh = static_cast<uint32_t>(mesh);
        // All eight bits are set, so a ray with any nonzero mask can hit the instance.
        instance.mask = 255;
        // Sets the diagonal of both transforms for an identity placement, leaving the other
        // entries to RayInstance's own defaults. Equal present and last transforms mean no motion.
        for (int r = 0; r < 3; ++r) {
            instance.transform[r][r] = 1.0f;
            instance.lastTransform[r][r] = 1.0f;
        }
        if (!scene->acquireFrame())
            return nullptr;
        if (!scene->placeInstances({&instance, 1})) {
            // Until the frame has taken over the release, an early return must give the slot back
            // by hand.
            scene->abandonFrame();
            return nullptr;
        }
        std::unique_ptr<Frame> frame = device_.createFrame();
        if (!frame) {
            scene->abandonFrame();
            detail::reportError(*context, label + " was not made: no frame could be begun to build it in.");
            return nullptr;
        }
        // From here the frame returns the slot, so abandonFrame must not be called any more, even
        // if encoding fails; that would give the slot back twice.
        frame->whenDone(scene->slotRelease());
        const bool encoded = scene->encodeBuild(*frame);
        const bool submitted = frame->submit();
        // The wait is skipped if nothing was submitted. After a successful wait no work of this
        // frame is still using the scene, so it can be kept or dropped.
        const bool finished = submitted && frame->wait();
        frame.reset();
        if (!encoded || !finished) {
            detail::reportError(*context, label + " was not made: its build did not finish on the graphics.");
            return nullptr;
        }
        // Made before the scene pointer is moved away on the next line. The scene takes no further
        // frame here, so the buffer goes on naming the slot just built.
        auto topLevel = std::make_shared<SceneBuffer>(scene->state(), 0);
        return std::make_shared<TriangleStructure>(std::move(scene), std::move(topLevel), corners.size() / 3);
    }

    std::shared_ptr<orv::TracedScene> makeTracedScene(uint64_t instances) override {
        detail::VulkanContext* context = detail::coreOf(device_).context;
        if (context == nullptr)
            return nullptr;
        std::string why;
        std::unique_ptr<VulkanRayScene> scene = VulkanRayScene::make(device_, instances, why);
        if (!scene) {
            detail::reportError(*context, "A ray-traced scene for an effect was not made: " + why);
            return nullptr;
        }
        // Ownership becomes shared because functions given to frames hold the scene alongside this
        // object. The context is only borrowed and must outlive it.
        return std::make_shared<DoorTracedScene>(std::shared_ptr<VulkanRayScene>(std::move(scene)), context);
    }

private:
    VulkanDevice& device_;
    std::atomic<uint64_t> counter_{0};
};

} // namespace

// The maker keeps a reference to the device, so the device must outlive it.
std::unique_ptr<StructureMaker> makeStructureMaker(VulkanDevice& device) {
    return std::make_unique<StructureMakerImpl>(device);
}

} // namespace orv::vulkan
