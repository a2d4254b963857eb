/*
 * Lets tests drive code that records passes and then look at what it asked for. The frame and the
 * compute device move each closure they are given into a public vector without running it; a test
 * can run a kept compute replay against a LoggingComputeScope and read its log. Callbacks for a
 * finished frame wait until wait() is called, so submit() alone completes nothing. The compute
 * device's creation methods return null, so a test makes its pipelines, buffers and targets from
 * the other types here. Traced scenes come with and without the side the door works through.
 */
#pragma once
// Stand-ins for what the door works over, without graphics: a frame that keeps what it is handed, a
// pass scope and a compute scope that write every call they receive into a log, a compute device
// that keeps the kernel passes handed to it, a compute pipeline with a chosen group, targets and
// buffers of no back end, and traced structures with their Vulkan sides. A context whose sink
// keeps the engine's reports.

#include "render/Buffer.h"
#include "render/FramePasses.h"
#include "render/PassScope.h"
#include "render/RenderTarget.h"
#include "render/TextureReadView.h"
#include "render/TextureTargetView.h"
#include "render/vulkan/context/DeviceMessage.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/device/ComputePipeline.h"
#include "render/vulkan/device/ComputeScope.h"
#include "render/vulkan/device/TracedSides.h"
#include "render/vulkan/frames/Frame.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv::vulkan::test {

// A context whose only use is to take reports; `reports` holds the engine's texts in order.
struct ReportingContext {
    ReportingContext();
    // Left as its default construction makes it, apart from the sink that the constructor sets.
    detail::VulkanContext context;
    std::vector<std::string> reports;
};

// Keeps requests in the order they were made and carries none of them out; the vectors are public
// so that a test can read them and call the closures itself.
class FakeFrame final : public Frame {
public:
    // The closure is held as it was given, so whatever it captured by value lives as long as this
    // entry.
    struct Pass {
        PassDescription description;
        std::function<void(orv::EncodeScope&)> encode;
    };
    std::vector<Pass> passes;
    // Callbacks not yet run; wait() empties the list.
    std::vector<std::function<void()>> done;
    // Plain addresses that own nothing, meant for comparison with a target the test itself keeps
    // alive.
    std::vector<const orv::RenderTarget*> levelsMade;
    // These share ownership with the pointer handed to the caller, so a test can fill one in and
    // the caller sees the result, as if the copy had come back.
    std::vector<std::shared_ptr<BufferReadBack>> bufferReads;
    std::vector<std::shared_ptr<ReadBack>> pictureReads;

    // Both arguments are moved on, and the closure is not called here: code that expects its pass
    // to have been encoded on return sees no effect until a test runs it.
    void addPass(PassDescription description, std::function<void(orv::EncodeScope&)> encode) override {
        passes.push_back({std::move(description), std::move(encode)});
    }
    // emplace_back returns a reference to the new element, so the caller receives a second pointer
    // to the very object that was kept.
    std::shared_ptr<BufferReadBack> readBack(const orv::Buffer&) override {
        return bufferReads.emplace_back(std::make_shared<BufferReadBack>());
    }
    std::shared_ptr<ReadBack> readBack(const orv::RenderTarget&) override {
        return pictureReads.emplace_back(std::make_shared<ReadBack>());
    }
    void makeLevels(orv::RenderTarget& target) override { levelsMade.push_back(&target); }
    // Answers with a null pointer and notes nothing, unlike the two read-backs above.
    std::shared_ptr<ReadBack> readBackLevel(const orv::TextureReadView&, uint32_t) override { return {}; }
    void whenDone(std::function<void()> callback) override { done.push_back(std::move(callback)); }
    // The callback is dropped unrun, so nothing that waits for a time will hear of one; the same
    // goes for the times of pieces below.
    void whenTimed(std::function<void(double)>) override {}
    void whenPiecesTimed(std::function<void(const std::vector<PieceTime>&)>) override {}
    // Success is reported without touching `done`, which lets a test look at the state between
    // submission and completion.
    bool submit() override { return true; }
    // Runs the callbacks in the order they were registered and then forgets them, so a second
    // wait() calls nothing. A callback must not register another on the same frame, since that
    // would grow the vector while the loop walks it.
    bool wait() override {
        for (auto& callback : done)
            callback();
        done.clear();
        return true;
    }
    // The list is empty throughout, as nothing in this class adds to it.
    const std::vector<std::string>& barrierTexts() const override { return texts; }

private:
    // Exists so that barrierTexts() has something to return a reference to.
    std::vector<std::string> texts;
};

// Every call as one line: the slot's name and its arguments.
class LoggingPassScope : public orv::PassScope {
public:
    // A test may clear this between phases; the object numbers carry on, because they are kept
    // apart in `seen`.
    std::vector<std::string> log;

    void setPipeline(const std::shared_ptr<orv::Pipeline>& p) override;
    void setTexture(const orv::TextureReadView& t, uint32_t slot) override;
    void setVertexTexture(const orv::TextureReadView& t, uint32_t slot) override;
    void setUniforms(const void* bytes, uint64_t length) override;
    void setDepthState(const std::shared_ptr<orv::DepthState>& s) override;
    void setStencilReference(uint32_t reference) override;
    void setDepthBias(float bias, float slope, float clamp) override;
    void setVertexBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t slot) override;
    void setFragmentBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t slot) override;
    void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>& b) override;
    void drawQuadPatches(uint32_t count) override;
    void drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>& indices,
                                        const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                                        uint32_t count) override;
    void setFillMode(FillMode mode) override;
    void drawLines(uint32_t count) override;
    void drawTriangles(uint32_t count, uint32_t first) override;
    void drawTrianglesInstanced(uint32_t count, uint32_t first, uint32_t instances, uint32_t firstInstance) override;
    void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>& b, uint32_t count) override;
    void drawIndexedLines(const std::shared_ptr<orv::Buffer>& b, uint32_t count) override;
    void setCullMode(CullMode mode) override;
    // Answers false for either winding, so the caller's path for a refused winding is the one that
    // gets exercised.
    bool setFrontFacing(Winding winding) override;
    void drawFullscreenTriangle() override;
    void setViewport(double x, double y, double w, double h) override;
    void setScissor(const orv::PixelRect& r) override;
    void setVertexBytes(const void* bytes, uint64_t length, uint32_t slot) override;
    void setFragmentBytes(const void* bytes, uint64_t length, uint32_t slot) override;
    void setVertexBufferAt(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t slot) override;
    void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t slot) override;
    void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>& b, uint32_t count,
                                       uint32_t instances) override;
    void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>& b, uint32_t count, uint32_t first,
                                           int32_t vertexOffset, uint32_t instances, uint32_t firstInstance) override;
    void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t count) override;
    void drawTriangleStripInstanced(uint32_t count, uint32_t first, uint32_t instances) override;
    void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>& s, uint32_t slot) override;
    void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>& s, uint32_t a, uint32_t b,
                                uint32_t c) override;

    // Names objects in the log: "#<n>" in the order they were first seen, "null" for none.
    std::string name(const void* object);

private:
    // Position is the number name() gives. Entries are not removed, as that would renumber the
    // objects after them. The addresses are compared and not followed, so an object may be gone by
    // then.
    std::vector<const void*> seen;
};

// Unlike the pass scope it numbers no objects: the log describes them by name, length or width, so
// a line reads the same whatever was bound before it.
class LoggingComputeScope final : public ComputeScope {
public:
    std::vector<std::string> log;

    void setPipeline(const std::shared_ptr<ComputePipeline>& p) override;
    void setBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t index) override;
    void setBufferAt(const std::shared_ptr<orv::Buffer>& b, uint64_t offset, uint32_t index) override;
    void setBytes(const void* bytes, uint64_t length, uint32_t index) override;
    void setTexture(const orv::TextureReadView& view, uint32_t index) override;
    void setWritableTexture(orv::RenderTarget& target, uint32_t index) override;
    void setTextureLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index) override;
    void setWritableTextureLevel(orv::RenderTarget& target, uint32_t level, uint32_t index) override;
    void dispatchThreads(orv::GridSize threads) override;
    void dispatchThreadgroups(orv::GridSize groups) override;
    void dispatchThreadgroupsIndirect(const std::shared_ptr<orv::Buffer>& b, uint64_t offset) override;
};

// Answers its two getters from what the constructor was given, so a test can choose a group size
// without a shader behind it.
class FakeComputePipeline final : public ComputePipeline {
public:
    FakeComputePipeline(std::string name, orv::GridSize group) : name_(std::move(name)), group_(group) {}
    const std::string& name() const override { return name_; }
    orv::GridSize groupSize() const override { return group_; }

private:
    std::string name_;
    orv::GridSize group_;
};

// Notes the passes it is handed and makes nothing, so code under test that asks it for a kernel or
// storage has to cope with null.
class FakeComputeDevice final : public ComputeDevice {
public:
    struct Pass {
        // An address that owns nothing, there to check which frame a pass was meant for; follow it
        // only while that frame lives.
        Frame* frame;
        ComputePassDescription description;
        // Not run by this device. Calling it with a LoggingComputeScope shows which binds and
        // dispatches the pass would make.
        std::function<void(ComputeScope&)> replay;
    };
    std::vector<Pass> passes;

    // Null for whatever name is asked; a test that needs a pipeline builds a FakeComputePipeline.
    std::shared_ptr<ComputePipeline> kernel(std::string_view) override { return {}; }
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void*, uint64_t) override { return {}; }
    std::shared_ptr<orv::RenderTarget> createStorageTarget(const orv::TextureDescription&) override { return {}; }
    std::shared_ptr<orv::RenderTarget> createMippedStorageTarget(const orv::TextureDescription&, uint32_t) override {
        return {};
    }
    // The frame is kept by address while the description and the closure are moved in, so the
    // entry depends on the caller for the frame alone.
    void addPass(Frame& frame, ComputePassDescription description, std::function<void(ComputeScope&)> replay) override {
        passes.push_back({&frame, std::move(description), std::move(replay)});
    }
};

// A length with no bytes behind it, enough for code that passes buffers along or checks ranges
// against their size.
class PlainBuffer final : public orv::Buffer {
public:
    // Pass lengths of your own where a LoggingComputeScope must tell buffers apart, since the
    // default makes them all read 64.
    explicit PlainBuffer(uint64_t length = 64) : length_(length) {}
    uint64_t length() const override { return length_; }

private:
    uint64_t length_;
};

// A target of no back end, with the description it is given.
class PlainTarget final : public orv::RenderTarget, public orv::TextureReadView, public orv::TextureTargetView {
public:
    explicit PlainTarget(orv::TextureDescription description) : description_(description) {}
    const orv::TextureDescription& size() const override { return description_; }
    // The target is its own view, so repeated calls give the same address and LoggingPassScope
    // keeps one number for it. The view lives exactly as long as the target.
    const orv::TextureReadView& readView() const override { return *this; }
    orv::TextureTargetView& targetView() override { return *this; }
    const orv::TextureDescription& description() const override { return description_; }

private:
    orv::TextureDescription description_;
};

// The effect's side of a traced scene, doing nothing: the door's tests look only at its Vulkan side.
class InertTracedScene : public orv::TracedScene {
public:
    // A negative answer in place of a mesh index, so no mesh counts as added.
    int32_t addMesh(std::span<const orv::RayVertex>, std::span<const uint32_t>, MeshKind, std::string) override {
        return -1;
    }
    std::shared_ptr<orv::Buffer> deformVertices(uint32_t) override { return {}; }
    std::shared_ptr<orv::Buffer> lastShape(uint32_t) override { return {}; }
    bool updateMesh(uint32_t, std::span<const orv::RayVertex>) override { return false; }
    bool placeInstances(std::span<const orv::RayInstance>) override { return false; }
    uint64_t triangleCount() const override { return 0; }
    uint64_t structureBytes() const override { return 0; }
};

// A traced scene with its Vulkan side: three buffers of its own and a log of the door's calls.
class FakeTracedScene final : public InertTracedScene, public detail::DoorScene {
public:
    // Three separate objects of the default length: a LoggingPassScope gives them different
    // numbers, while a LoggingComputeScope would write 64 for each.
    std::array<std::shared_ptr<orv::Buffer>, 3> buffers{std::make_shared<PlainBuffer>(), std::make_shared<PlainBuffer>(),
                                                        std::make_shared<PlainBuffer>()};
    std::vector<std::string> calls;
    // Set to false to play a scene that declines to begin; the call is still logged, so a test can
    // check whether "build" or "end" follows.
    bool beginAnswer = true;

    bool doorBegin(Frame&) override {
        calls.push_back("begin");
        return beginAnswer;
    }
    // Succeeds every time; only the beginning can be made to fail.
    bool doorBuild(Frame&) override {
        calls.push_back("build");
        return true;
    }
    void doorEnd() override { calls.push_back("end"); }
    // The array is returned by value, so the caller's pointers keep the buffers alive even if the
    // test replaces its own.
    std::array<std::shared_ptr<orv::Buffer>, 3> doorBuffers() override { return buffers; }
};

// Has no detail::DoorScene base, so a dynamic_cast to that side gives null: the case of a scene
// that the Vulkan side did not make.
class ForeignTracedScene final : public InertTracedScene {};

// A ray structure that also has its Vulkan side, with no triangles in it.
class FakeRayStructure final : public orv::RayStructure, public detail::BoundStructure {
public:
    // One buffer for the structure's whole life, so a test can compare what was bound with this
    // pointer.
    std::shared_ptr<orv::Buffer> standIn = std::make_shared<PlainBuffer>();
    std::shared_ptr<orv::Buffer> asBuffer() override { return standIn; }
    uint64_t triangleCount() const override { return 0; }
    uint64_t structureBytes() const override { return 0; }
};

} // namespace orv::vulkan::test
