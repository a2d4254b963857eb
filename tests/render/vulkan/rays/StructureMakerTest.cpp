// The structure maker on a device that plays one with ray queries: triangle structures built at
// once in a frame of their own, traced scenes driven through the door's face and the per-frame
// door itself, and the buffers that stand for a scene's top level, instance and mesh records.

#include "render/Buffer.h"
#include "render/FramePasses.h"
#include "render/vulkan/device/TracedSides.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/rays/MakeStructureMaker.h"
#include "tests/render/vulkan/rays/RayRig.h"

#include <algorithm>

namespace {

using orv::vulkan::Frame;
using orv::vulkan::detail::BufferAccess;
using orv::vulkan::detail::bufferAccessOf;
using MeshKind = orv::TracedScene::MeshKind;

// Nine floats make three points of x, y and z, a single triangle in the plane z = 0, and the three
// corners name each point once. The counts in the tests below follow from this: 9 floats and 3
// corners are one triangle.
const float kPoints[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const uint32_t kCorners[3] = {0, 1, 2};

// Adds a structure maker to the ray fixture. The fixture owns the maker and the device gets a
// plain pointer to it, so the two must be joined after the device exists and parted before the
// maker is freed.
class Maker : public orv::vulkan::test::RayFixture {
protected:
    void SetUp() override {
        RayFixture::SetUp();
        // A failed ASSERT in the base set-up returns from that function alone, so without this
        // test the next line would go on to use a device that may not have been made.
        if (HasFatalFailure())
            return;
        maker = orv::vulkan::makeStructureMaker(*device);
        device->attachStructures(maker.get());
    }
    void TearDown() override {
        // The device lets go of the pointer before the maker behind it is freed, and the base is
        // torn down last, the reverse of SetUp. The test for null covers a set-up that stopped
        // before there was a device.
        if (device)
            device->attachStructures(nullptr);
        maker.reset();
        RayFixture::TearDown();
    }

    // Compares whole names, so 'odd' with ", copy 1" after it does not count as the name without
    // it. The list is fetched anew on each call and takes in names given up to that moment.
    bool named(const std::string& name) const {
        const std::vector<std::string> names = namesGiven();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Writes ones on the diagonal of the transform's three rows and leaves the other entries as
    // RayInstance starts them. The mesh number is the one addMesh returned for the scene.
    static orv::RayInstance placed(uint32_t mesh) {
        orv::RayInstance instance;
        instance.mesh = mesh;
        for (int r = 0; r < 3; ++r)
            instance.transform[r][r] = 1.0f;
        return instance;
    }

    std::unique_ptr<orv::vulkan::StructureMaker> maker;
};

TEST_F(Maker, ALivePassBindsAStructureOfOursAtAFragmentSlotAndRefusesAnyOther) {
    std::shared_ptr<orv::RayStructure> structure = device->createRayStructure(kPoints, kCorners);
    ASSERT_TRUE(structure);
    orv::TextureDescription d;
    d.width = 4;
    d.height = 4;
    d.format = orv::PixelFormat::RGBA16Float;
    std::shared_ptr<orv::RenderTarget> drawn = device->createRenderTarget(d);
    ASSERT_TRUE(drawn);
    // The comparison after the pass is with the whole list of refusals, so anything reported while
    // the structure and target were made must be dropped first.
    clearMessages();
    ASSERT_TRUE(device->runPassesNow([&](orv::FramePasses& door) {
        orv::RenderPassDescription pass;
        pass.name = "traced";
        // The attachment holds a bare pointer, so the shared pointer outside the lambda has to
        // keep the target alive until runPassesNow returns.
        pass.colorAttachments.push_back({drawn.get(), orv::LoadAction::clear});
        std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(pass);
        ASSERT_TRUE(scope);
        // Two binds, one report: the device's own structure at slot 2 draws no complaint, and the
        // null at slot 3 yields the single refusal compared below. The pass goes on after it, and
        // runPassesNow still returns true.
        scope->setFragmentRayStructure(structure, 2);
        scope->setFragmentRayStructure(nullptr, 3);
    }));
    EXPECT_EQ(refusals(), std::vector<std::string>{"In the pass 'traced': a ray structure this Vulkan device did not "
                                                   "make (or none) was bound, and is not.  This is a fault in the "
                                                   "program."});
}

TEST_F(Maker, ATriangleStructureIsBuiltAtOnceAndBindsItsBuiltTopLevel) {
    EXPECT_TRUE(device->hasRayQuery());
    // A refused call takes its number too.
    EXPECT_FALSE(device->createRayStructure(std::span<const float>(kPoints, 8), kCorners));
    // The call with 8 floats failed because 8 is not a multiple of 3, yet it used up number 1.
    // This structure is therefore number 2 in the name looked for below.
    std::shared_ptr<orv::RayStructure> structure = device->createRayStructure(kPoints, kCorners);
    ASSERT_TRUE(structure);
    EXPECT_EQ(refusals(), std::vector<std::string>{"the door's ray structure 1 was given 8 floats of points and 3 "
                                                   "corners: not whole points and whole triangles, so it was not "
                                                   "made.  This is a fault in the program."});
    EXPECT_TRUE(named("the ray-traced mesh 'the door's ray structure 2'"));
    EXPECT_EQ(structure->triangleCount(), 1u);
    // Its scene's storage: one bottom level of one triangle and three top levels of one instance.
    EXPECT_EQ(structure->structureBytes(), (1024u + 64) + 3 * (4096u + 64));

    // Built in a frame of its own: the bottom level, then the top level, which the fake fills.
    ASSERT_EQ(fakes().builds.size(), 2u);
    // The outer index picks the build call in order and the inner one a structure within that
    // call. For a top level the primitives counted are instances, hence 1 here for the single
    // instance of the single mesh.
    EXPECT_EQ(fakes().builds[1][0].type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
    EXPECT_EQ(fakes().builds[1][0].primitives, 1u);

    auto* bound = dynamic_cast<orv::vulkan::detail::BoundStructure*>(structure.get());
    ASSERT_NE(bound, nullptr);
    // The structure makes its buffer once and hands out the same object again, which the next line
    // holds it to. Through the buffer's access the test reaches the handle that a trace would
    // bind.
    std::shared_ptr<orv::Buffer> buffer = bound->asBuffer();
    EXPECT_EQ(bound->asBuffer(), buffer);
    BufferAccess* access = bufferAccessOf(buffer.get());
    ASSERT_NE(access, nullptr);
    EXPECT_NE(access->builtTopLevel(), VK_NULL_HANDLE);
    EXPECT_EQ(access->builtTopLevel(), fakes().builds[1][0].destination);
    EXPECT_NE(access->topLevel(), nullptr);
    EXPECT_EQ(access->offset(), 0u);
    // One slot's top level is 4096 + 64 = 4160 bytes. The total above counts three of these and
    // one bottom level of 1088, so 1088 + 3 * 4160 = 13568 bytes, while the buffer shows the one
    // slot that was built.
    EXPECT_EQ(buffer->length(), 4096u + 64);
    EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(access->vkBuffer())), "the ray-traced scene's top level, slot 1");
    const std::vector<uint8_t> bytes = readBack(*buffer);
    EXPECT_EQ(bytes, std::vector<uint8_t>(4096 + 64, 2)); // the second build's fill
    // Still the single report from the call with 8 floats: building, binding and reading back
    // added none.
    EXPECT_EQ(refusals().size(), 1u);

    // The structure's buffer keeps what it stands for after the structure is gone.
    structure.reset();
    EXPECT_EQ(buffer->length(), 4096u + 64);
    buffer.reset();
    // The storage goes with its last holder. The buffer outlived the structure, so the fake's
    // structures and buffers can be counted as gone once this reference is dropped too.
    EXPECT_TRUE(fakes().structures.empty());
    EXPECT_EQ(liveBuffers(), 0u);
}

TEST_F(Maker, ACornerPastTheLastPointIsRefusedUnderTheStructuresLabel) {
    // With three points the highest index is 2, so the 3 names a vertex that is not there,
    // although the count of corners is a whole triangle.
    const uint32_t past[3] = {0, 1, 3};
    EXPECT_FALSE(maker->make(kPoints, past));
    EXPECT_EQ(refusals(), std::vector<std::string>{
                              "The ray-traced mesh 'the door's ray structure 1' has 3 vertices and 3 indices: none, a "
                              "partial triangle, or an index past its vertices, so it was not built and its instances "
                              "are left out.  This is a fault in the program."});
    EXPECT_EQ(liveBuffers(), 0u);

    // Builds the graphics refuse leave no structure either: the bottom level's, or the frame's.
    clearMessages();
    // From here the fake refuses builds, so the input is good and the failure comes from the
    // graphics. The attempt still takes number 2, after the bad corner's number 1, which is why
    // the last message below speaks of structure 3.
    fakes().failBuilds = true;
    EXPECT_FALSE(maker->make(kPoints, kCorners));
    EXPECT_EQ(refusals().size(), 1u); // the failed submission's own report
    EXPECT_EQ(liveBuffers(), 0u);

    clearMessages();
    fakes().failBuilds = false;
    // Lets the work get further before it fails than the case above did. Whatever was allocated by
    // then has to be released as well, which the count of live buffers at the end checks.
    fakes().failBuildAt = 2;
    EXPECT_FALSE(maker->make(kPoints, kCorners));
    // Other reports may come before the maker's own, so the test asks for at least one and
    // compares the last.
    const std::vector<std::string> seen = refusals();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "the door's ray structure 3 was not made: its build did not finish on the graphics.");
    EXPECT_EQ(liveBuffers(), 0u);
}

TEST_F(Maker, TracedScenesAreRefusedWithTheScenesSentence) {
    // Zero lies below the range of 1 to 1000. The report puts the general reason inside the door's
    // own sentence, and takes the card's name from the device, so the test does not depend on what
    // the fake is called.
    EXPECT_FALSE(device->createTracedScene(0));
    EXPECT_EQ(refusals(), std::vector<std::string>{"A ray-traced scene for an effect was not made: A ray-traced "
                                                   "scene was asked for 0 instances, and " +
                                                   device->capabilities().name +
                                                   " takes from 1 to 1000 in one scene.  This is a fault in the "
                                                   "program."});
}

TEST_F(Maker, TheDoorDrivesATracedScenesFrameAndItsBuffersFollowTheSlot) {
    std::shared_ptr<orv::TracedScene> scene = device->createTracedScene(4);
    ASSERT_TRUE(scene);
    auto* door = dynamic_cast<orv::vulkan::detail::DoorScene*>(scene.get());
    ASSERT_NE(door, nullptr);
    const std::vector<orv::RayVertex> triangle = orv::vulkan::test::vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // The cast passes a number in place of a named kind. The mesh is still accepted, as mesh 0,
    // and the checks below show that it gets a plain name and no second copy.
    EXPECT_EQ(scene->addMesh(triangle, kCorners, static_cast<MeshKind>(7), "odd"), 0);
    EXPECT_TRUE(named("the ray-traced mesh 'odd'"));
    EXPECT_FALSE(named("the ray-traced mesh 'odd', copy 1"));
    EXPECT_EQ(scene->addMesh(triangle, kCorners, MeshKind::Moving, "leaf"), 1);
    EXPECT_EQ(scene->triangleCount(), 2u);
    EXPECT_GT(scene->structureBytes(), 0u);

    std::unique_ptr<Frame> frame = device->createFrame();
    // Building needs a slot taken by doorBegin in the same frame. Without it the call returns
    // false and reports, and the scene stays usable for the proper order further down.
    EXPECT_FALSE(door->doorBuild(*frame));
    EXPECT_EQ(refusals(), std::vector<std::string>{
                              "A ray-traced scene was to be built in a frame that had not taken its slot "
                              "(FramePasses::beginTracedScene), so nothing was built and nothing traces it.  This is "
                              "a fault in the program."});
    // From here to the end one refusal is expected, from the second build of a frame, so the count
    // must start at nothing.
    clearMessages();

    // Three calls give three sets of new buffers, all following the one scene.
    std::vector<std::array<std::shared_ptr<orv::Buffer>, 3>> sets{door->doorBuffers(), door->doorBuffers(),
                                                                  door->doorBuffers()};
    EXPECT_NE(sets[0][0], sets[1][0]);
    // Entry 1 holds instance records, 4 instances of 160 bytes or 640 in all. Entry 2 holds mesh
    // records, 16 of 32 bytes or 512, though two meshes have been added: the sizes follow room,
    // not use.
    EXPECT_EQ(sets[0][1]->length(), 4u * 160);
    EXPECT_EQ(sets[0][2]->length(), 16u * 32);
    for (int kind = 1; kind < 3; ++kind) {
        EXPECT_EQ(bufferAccessOf(sets[0][kind].get())->topLevel(), nullptr);
        EXPECT_EQ(bufferAccessOf(sets[0][kind].get())->builtTopLevel(), VK_NULL_HANDLE);
    }

    // The order within a frame is begin, place the instances, build. Beginning moves the scene to
    // its slot, so buffers fetched earlier already answer with slot 1 in the loop below.
    ASSERT_TRUE(door->doorBegin(*frame));
    ASSERT_TRUE(scene->placeInstances(std::vector<orv::RayInstance>{placed(0), placed(1)}));
    // Not built yet in this frame: no structure to bind, though the storage still answers.
    for (const auto& set : sets) {
        BufferAccess* top = bufferAccessOf(set[0].get());
        EXPECT_EQ(top->builtTopLevel(), VK_NULL_HANDLE);
        EXPECT_NE(top->topLevel(), nullptr);
        EXPECT_NE(top->vkBuffer(), VK_NULL_HANDLE);
        EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(top->vkBuffer())), "the ray-traced scene's top level, slot 1");
    }
    ASSERT_TRUE(door->doorBuild(*frame));
    // Read through the third set and then through the first: both give the same handle, since each
    // buffer asks the scene instead of keeping an answer of its own.
    const VkAccelerationStructureKHR built = bufferAccessOf(sets[2][0].get())->builtTopLevel();
    EXPECT_NE(built, VK_NULL_HANDLE);
    EXPECT_EQ(bufferAccessOf(sets[0][0].get())->builtTopLevel(), built);
    door->doorEnd(); // changes nothing more
    EXPECT_EQ(bufferAccessOf(sets[0][0].get())->builtTopLevel(), built);
    // One build a frame: a second returns false, adds the one report counted here, and leaves the
    // frame fit to submit.
    EXPECT_FALSE(door->doorBuild(*frame));
    EXPECT_EQ(refusals().size(), 1u);
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());

    // The next frame, through the per-frame door: the buffers now answer slot 2.
    frame = device->createFrame();
    {
        // The inner braces end the door's life before the frame is submitted.
        std::unique_ptr<orv::FramePasses> passes = orv::vulkan::detail::makeFramePasses(*device, *frame, nullptr,
                                                                                       nullptr);
        ASSERT_TRUE(passes);
        ASSERT_TRUE(passes->beginTracedScene(*scene));
        EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(bufferAccessOf(sets[1][0].get())->vkBuffer())),
                  "the ray-traced scene's top level, slot 2");
        // Each frame places its instances anew. This one has a single instance, of mesh 1, where
        // the frame before had two.
        ASSERT_TRUE(scene->placeInstances(std::vector<orv::RayInstance>{placed(1)}));
        EXPECT_TRUE(passes->buildTracedScene(*scene));
    }
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    EXPECT_NE(bufferAccessOf(sets[1][0].get())->builtTopLevel(), VK_NULL_HANDLE);

    // A scene let go while its buffers are held: they keep answering.
    scene.reset();
    EXPECT_EQ(sets[2][1]->length(), 4u * 160);
    // The same single report as after the first frame, so neither the second frame nor letting the
    // scene go added another.
    EXPECT_EQ(refusals().size(), 1u);
}

} // namespace
