// The frame cycle of a ray-traced scene on a device that plays one with ray queries: slots taken in
// turn and given back by completed frames (never more than were taken), instances packed into the
// instance array and records, moving and deformed shapes, the refits and the top-level build a
// frame records with their barriers, and a scratch that a failed remaking left short.

#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/rays/RayStorage.h"
#include "tests/render/vulkan/rays/RayRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using orv::vulkan::Frame;
using orv::vulkan::InstanceRecord;
using orv::vulkan::MeshRecord;
using orv::vulkan::VulkanRayScene;
using orv::vulkan::test::FakeBuild;
using MeshKind = orv::TracedScene::MeshKind;

// A single triangle, which is why the builds below expect one primitive for each mesh.
const std::vector<uint32_t> kTriangle{0, 1, 2};

// Helpers for driving a scene through its frames. A slot is taken by acquireFrame and has to be
// given back once, either by the frame's completion callback or by abandoning it; a test that
// misses one would leave a later acquisition blocked.
class Frames : public orv::vulkan::test::RayFixture {
protected:
    // A right triangle whose corner lies at x, so the argument identifies a shape in later
    // comparisons: shape(5) is (5,0,0), (6,0,0), (5,1,0).
    static std::vector<orv::RayVertex> shape(float x) {
        return orv::vulkan::test::vertices({x, 0, 0, x + 1, 0, 0, x, 1, 0});
    }
    // Sets the diagonal of the three-row transform, giving an identity placement without
    // translation.
    static orv::RayInstance placed(uint32_t mesh, uint32_t mask = 255) {
        orv::RayInstance instance;
        instance.mesh = mesh;
        instance.mask = mask;
        for (int r = 0; r < 3; ++r)
            instance.transform[r][r] = 1.0f;
        return instance;
    }
    // A frame that holds the scene's slot until it completes; the slot is taken first.
    std::unique_ptr<Frame> frameWithSlot(VulkanRayScene& scene) {
        // A refused acquisition returns null before a frame exists, so no release is registered
        // for a slot that was not taken.
        if (!scene.acquireFrame())
            return nullptr;
        std::unique_ptr<Frame> frame = device->createFrame();
        frame->whenDone(scene.slotRelease());
        return frame;
    }
    // Whether acquireFrame returns within a fifth of a second; it is left to finish either way.
    static bool acquiresAtOnce(VulkanRayScene& scene, std::thread& waiter, std::atomic<bool>& done) {
        // The thread refers to the scene and the flag, so both must outlive it. After a false
        // result the caller has to free a slot and then join, or the thread would stay blocked.
        waiter = std::thread([&] {
            EXPECT_TRUE(scene.acquireFrame());
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return done.load();
    }
    static std::vector<orv::RayVertex> mapped(const VulkanRayScene::AddressedBuffer& buffer, size_t count) {
        std::vector<orv::RayVertex> out(count);
        // Reads through the buffer's host mapping, so it suits only buffers that have one.
        std::memcpy(out.data(), buffer.allocation.block.mapped, count * sizeof(orv::RayVertex));
        return out;
    }
    static bool same(const std::vector<orv::RayVertex>& a, const std::vector<orv::RayVertex>& b) {
        // Sizes are compared first so that memcmp never reads past the shorter list. The match is
        // bit for bit, with no tolerance.
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(orv::RayVertex)) == 0;
    }
};

TEST_F(Frames, SlotsAreTakenInTurnAndAFourthFrameWaitsForOneToComplete) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(2);
    VulkanRayScene::State& s = *scene->state();
    std::vector<std::unique_ptr<Frame>> frames;
    // The scene has three slots, numbered from 0, and these three frames take them all.
    for (uint64_t expected : {0u, 1u, 2u}) {
        frames.push_back(frameWithSlot(*scene));
        ASSERT_TRUE(frames.back());
        EXPECT_EQ(s.current, expected);
        scene->endFrame(); // the slot stays taken until the frame completes
        ASSERT_TRUE(frames.back()->submit());
    }
    std::thread waiter;
    std::atomic<bool> done{false};
    EXPECT_FALSE(acquiresAtOnce(*scene, waiter, done));
    // The first frame's completion gives slot 0 back, which is what lets the waiting thread go on.
    ASSERT_TRUE(frames[0]->wait());
    // Joined before s.current is read, because the other thread's acquisition writes it.
    waiter.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(s.current, 0u);
    // The waiter's acquisition is still open and has no frame to release it.
    scene->abandonFrame();
    for (auto& frame : frames)
        frame.reset();

    // Two frames begun without an end between them: the second is refused, the first keeps its slot.
    ASSERT_TRUE(scene->acquireFrame());
    EXPECT_FALSE(scene->acquireFrame());
    // Slot 1 follows the abandoned use of slot 0: abandoning a frame gives the slot back but does
    // not rewind the turn.
    EXPECT_EQ(s.current, 1u);
    EXPECT_EQ(refusals(), std::vector<std::string>{
                              "A ray-traced frame was begun while the last one was still being made, so this frame "
                              "is skipped.  This is a fault in the program: each acquireFrame is followed by "
                              "encodeBuild or endFrame."});
    // Closes the acquisition that succeeded; the refused one took nothing and needs no release.
    scene->abandonFrame();
}

TEST_F(Frames, AbandonedFramesGiveTheirSlotBackAndNoMoreThanWereTakenComeBack) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(2);
    VulkanRayScene::State& s = *scene->state();
    // Five rounds are more than the three slots, so if abandoning leaked them, the fourth
    // acquisition would block.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(scene->acquireFrame());
        scene->abandonFrame();
    }
    EXPECT_TRUE(refusals().empty());

    // Slots given back that nobody took are refused, so three frames still fill the scene.
    scene->abandonFrame();
    // Tries the other way of giving a slot back, the callback a frame would run, which must refuse
    // a surplus release just the same.
    scene->slotRelease()();
    EXPECT_EQ(refusals().size(), 2u);
    EXPECT_EQ(refusals()[0], "A ray-traced scene's frame slot was given back more often than it was taken; the extra "
                             "one was ignored.  This is a fault in the program: each acquireFrame is matched by "
                             "exactly one release.");
    // Ending a frame without submitting anything leaves its slot taken. Had the two surplus
    // releases been counted, the acquisition after these three would not block.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(scene->acquireFrame());
        scene->endFrame();
    }
    std::thread waiter;
    std::atomic<bool> done{false};
    EXPECT_FALSE(acquiresAtOnce(*scene, waiter, done));
    // Balances the count: three are taken, this frees one and the waiter takes it, then the
    // abandon and the two releases below bring it back to none.
    s.releaseSlot();
    waiter.join();
    scene->abandonFrame();
    s.releaseSlot();
    s.releaseSlot();
}

// Follows one list of instances into the two arrays that a slot keeps, the packed Vulkan instances
// and the parallel records, then checks the limits that make a whole list be refused.
TEST_F(Frames, InstancesArePackedInOrderAndTheirRecordsCarryTheRest) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(4);
    VulkanRayScene::State& s = *scene->state();
    ASSERT_EQ(scene->addMesh(shape(0), kTriangle, MeshKind::Still, "rock"), 0);
    ASSERT_EQ(scene->addMesh(shape(5), kTriangle, MeshKind::Moving, "leaf"), 1);

    EXPECT_FALSE(scene->placeInstances(std::vector<orv::RayInstance>{placed(0)}));
    EXPECT_EQ(refusals(), std::vector<std::string>{"Ray-traced instances were placed outside a frame, and were "
                                                   "ignored.  This is a fault in the program."});
    clearMessages();

    ASSERT_TRUE(scene->acquireFrame());
    // The second entry names no mesh and is left out, so four entries give three placements:
    // packed positions 0, 1 and 2 come from list positions 0, 2 and 3.
    std::vector<orv::RayInstance> list{placed(0, 1), placed(4294967295u), placed(1, 255), placed(0, 7)};
    list[2].userData0 = 11;
    list[2].userData1 = 12;
    list[2].transform[0][0] = 2.0f;
    list[2].transform[1][3] = 9.0f;
    list[2].lastTransform[2][3] = -3.0f;
    ASSERT_TRUE(scene->placeInstances(list));
    EXPECT_EQ(s.placed, 3u);

    const VulkanRayScene::FrameSlot& slot = s.slots[s.current];
    const auto* array = static_cast<const uint8_t*>(slot.instances.allocation.block.mapped);
    const auto* records = static_cast<const InstanceRecord*>(slot.instanceRecords.block.mapped);
    const std::vector<uint32_t> meshes{0, 1, 0}, masks{1, 255, 7};
    for (uint32_t i = 0; i < 3; ++i) {
        // Each Vulkan instance takes 64 bytes: a 48-byte transform, two 32-bit words that each
        // pack 24 and 8 bits, and the 64-bit address of the bottom level.
        const uint8_t* at = array + 64 * i;
        uint32_t indexAndMask, offsetAndFlags;
        uint64_t reference;
        std::memcpy(&indexAndMask, at + 48, 4);
        std::memcpy(&offsetAndFlags, at + 52, 4);
        std::memcpy(&reference, at + 56, 8);
        // The low 24 bits hold the packed position and the high 8 the mask: position 1 with mask
        // 255 gives 0xFF000001.
        EXPECT_EQ(indexAndMask, i | masks[i] << 24);
        EXPECT_EQ(offsetAndFlags, 0x04u << 24);
        const VulkanRayScene::Mesh& mesh = s.meshes[meshes[i]];
        // A still mesh has one bottom level shared by all slots, while the other kinds have one
        // for each slot, so the reference must follow the current slot.
        EXPECT_EQ(reference, mesh.bottomLevels[mesh.kind == MeshKind::Still ? 0 : s.current].deviceAddress);
        EXPECT_EQ(records[i].mesh, meshes[i]);
        EXPECT_EQ(records[i].zero, 0u);
    }
    float transform[12];
    // Copies the transform of packed instance 1, the one with the edited matrix. Rows hold four
    // floats, so [1][3] is element 1 * 4 + 3 = 7.
    std::memcpy(transform, array + 64, 48);
    EXPECT_EQ(transform[0], 2.0f);
    EXPECT_EQ(transform[7], 9.0f);
    EXPECT_EQ(records[1].userData0, 11u);
    EXPECT_EQ(records[1].userData1, 12u);
    EXPECT_EQ(records[1].transform[1][3], 9.0f);
    EXPECT_EQ(records[1].lastTransform[2][3], -3.0f);
    // Normals transform by the inverse transpose, so a scale of 2 along x becomes 0.5, and the
    // translation of 9 must not appear.
    EXPECT_FLOAT_EQ(records[1].normalMatrix[0][0], 0.5f);
    EXPECT_EQ(records[1].normalMatrix[1][3], 0.0f);

    // Exactly as many as the scene was made for fit; one more, or a mask past 8 bits, places none.
    EXPECT_TRUE(scene->placeInstances(std::vector<orv::RayInstance>(4, placed(0))));
    EXPECT_EQ(s.placed, 4u);
    struct Case {
        std::vector<orv::RayInstance> list;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {std::vector<orv::RayInstance>(5, placed(0)),
         "5 things were placed in a ray-traced scene made for 4, so none were placed this frame.  This is a fault in "
         "the program: the scene was made too small for what the effect grew to need."},
        {{placed(0), placed(1, 256)},
         "The ray-traced scene placed nothing this frame: an instance's mask is 256, and Vulkan's is 8 bits (at most "
         "255), where the Metal framework's is 32: no mask of ours is wider (docs/windows/RAYTRACING.md, section 2), "
         "so this one was refused rather than cut.  This is a fault in the program."},
    };
    for (const Case& c : cases) {
        clearMessages();
        EXPECT_FALSE(scene->placeInstances(c.list));
        // Each refusal also drops what an earlier call had placed: the first case takes the count
        // from 4 to 0 and not merely leaves it alone.
        EXPECT_EQ(s.placed, 0u);
        EXPECT_EQ(refusals(), std::vector<std::string>{c.refusal});
    }

    // Nothing placed: nothing built, though the mesh records are written.
    std::unique_ptr<Frame> frame = device->createFrame();
    // The slot was taken earlier in this test, so only its release is attached here; frameWithSlot
    // would try to take another.
    frame->whenDone(scene->slotRelease());
    // False says that there is no top level to trace. The frame is closed all the same, as the
    // cleared acquired flag shows.
    EXPECT_FALSE(scene->encodeBuild(*frame));
    EXPECT_FALSE(slot.built);
    EXPECT_FALSE(s.acquired);
    const auto* meshRecords = static_cast<const MeshRecord*>(slot.meshRecords.block.mapped);
    // The moving mesh's addresses change with the slot, while the still mesh's vertices are found
    // at index 0 whatever the slot.
    EXPECT_EQ(meshRecords[1].vertices, s.meshes[1].vertices[s.current].deviceAddress);
    EXPECT_EQ(meshRecords[1].lastShape, s.meshes[1].lastShapes[s.current].deviceAddress);
    EXPECT_EQ(meshRecords[0].vertices, s.meshes[0].vertices[0].deviceAddress);
    EXPECT_EQ(meshRecords[0].indices, s.meshes[0].indices.deviceAddress);
    EXPECT_EQ(meshRecords[0].zero, 0u);
    EXPECT_TRUE(frame->submit());
    EXPECT_TRUE(frame->wait());
}

// The three frames here take all three slots and are submitted only at the end, so a fourth
// acquisition before that would block.
TEST_F(Frames, MovingShapesKeepTheirLastShapeAndOnlyDeformedMeshesOfferBuffers) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(2);
    VulkanRayScene::State& s = *scene->state();
    ASSERT_EQ(scene->addMesh(shape(0), kTriangle, MeshKind::Still, "rock"), 0);
    ASSERT_EQ(scene->addMesh(shape(1), kTriangle, MeshKind::Moving, "leaf"), 1);
    ASSERT_EQ(scene->addMesh(shape(2), kTriangle, MeshKind::Deformed, "flag"), 2);
    EXPECT_FALSE(scene->deformVertices(2)); // outside a frame

    // A frame without an update: the mesh stands still in its slot.
    std::unique_ptr<Frame> first = frameWithSlot(*scene);
    ASSERT_TRUE(first);
    // Only the deformed mesh offers its buffers to a kernel; the still and the moving one answer
    // with nothing.
    EXPECT_FALSE(scene->deformVertices(0));
    EXPECT_FALSE(scene->lastShape(1));
    EXPECT_EQ(scene->deformVertices(2), s.meshes[2].deformVertices[0]);
    EXPECT_EQ(scene->lastShape(2), s.meshes[2].deformLastShapes[0]);
    ASSERT_TRUE(scene->placeInstances(std::vector<orv::RayInstance>{placed(1)}));
    ASSERT_TRUE(scene->encodeBuild(*first));
    // With no update in this frame, both buffers hold the shape the mesh was added with, so it
    // shows no motion.
    EXPECT_TRUE(same(mapped(s.meshes[1].vertices[0], 3), shape(1)));
    EXPECT_TRUE(same(mapped(s.meshes[1].lastShapes[0], 3), shape(1)));

    // Two updates in one frame: the last shape is the first update's.
    std::unique_ptr<Frame> second = frameWithSlot(*scene);
    ASSERT_TRUE(second);
    EXPECT_EQ(scene->deformVertices(2), s.meshes[2].deformVertices[1]);
    EXPECT_TRUE(scene->updateMesh(1, shape(10)));
    EXPECT_TRUE(scene->updateMesh(1, shape(20)));
    ASSERT_TRUE(scene->placeInstances(std::vector<orv::RayInstance>{placed(1)}));
    ASSERT_TRUE(scene->encodeBuild(*second));
    EXPECT_TRUE(same(mapped(s.meshes[1].vertices[1], 3), shape(20)));
    // The second update moved shape(10) into the last shape; the shape(1) of the frame before is
    // no longer there.
    EXPECT_TRUE(same(mapped(s.meshes[1].lastShapes[1], 3), shape(10)));
    EXPECT_TRUE(refusals().empty());

    // Out of turn, the wrong count, a deformed or a still mesh: refused alike.
    const std::string refusal = "A moving ray-traced mesh was updated out of turn, with the wrong number of vertices, "
                                "or is one a kernel deforms (it is written through deformVertices), so it keeps last "
                                "frame's shape.  This is a fault in the program.";
    // Refused because encodeBuild closed the previous frame and no other has been acquired yet.
    EXPECT_FALSE(scene->updateMesh(1, shape(30)));
    std::unique_ptr<Frame> third = frameWithSlot(*scene);
    ASSERT_TRUE(third);
    // Inside a frame now, so each refusal has its own cause: one vertex in place of three, a
    // deformed mesh, a still mesh, and an index past the last mesh, 2.
    EXPECT_FALSE(scene->updateMesh(1, orv::vulkan::test::vertices({0, 0, 0})));
    EXPECT_FALSE(scene->updateMesh(2, shape(30)));
    EXPECT_FALSE(scene->updateMesh(0, shape(30)));
    EXPECT_FALSE(scene->updateMesh(3, shape(30)));
    EXPECT_EQ(refusals(), std::vector<std::string>(5, refusal));
    // Nothing is built in this frame, so endFrame closes it; its slot comes back when the frame
    // completes.
    scene->endFrame();
    for (auto* frame : {&first, &second, &third}) {
        EXPECT_TRUE((*frame)->submit());
        EXPECT_TRUE((*frame)->wait());
    }
}

// Runs the same three meshes through every slot and checks, against the fake's record of builds,
// the order of the commands, the split of the scratch buffer and the barriers between them.
TEST_F(Frames, FramesRefitMovingAndDeformedMeshesThenBuildTheTopLevelWithTheirBarriers) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(3);
    VulkanRayScene::State& s = *scene->state();
    ASSERT_EQ(scene->addMesh(shape(0), kTriangle, MeshKind::Still, "rock"), 0);
    ASSERT_EQ(scene->addMesh(shape(1), kTriangle, MeshKind::Moving, "leaf"), 1);
    ASSERT_EQ(scene->addMesh(shape(2), kTriangle, MeshKind::Deformed, "flag"), 2);
    const std::vector<orv::RayInstance> list{placed(0), placed(1), placed(2)};
    // As a kernel pass would leave slot 1's deformed vertices.
    s.meshes[2].deformVertices[0]->tracking.writeStages = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    // The buffer names in the barrier texts count slots from 1, so "slot 1" there is index 0 here.
    s.meshes[2].deformVertices[0]->tracking.writeAccess = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;

    std::vector<std::vector<std::string>> texts;
    // Four rounds use slots 0, 1, 2 and 0 again, so texts[3] shows the first reuse of a slot.
    for (int f = 0; f < 4; ++f) {
        std::unique_ptr<Frame> frame = frameWithSlot(*scene);
        ASSERT_TRUE(frame);
        // Cleared each round, so that entry 0 is this frame's refits and entry 1 its top-level
        // build.
        fakes().builds.clear();
        ASSERT_TRUE(scene->placeInstances(list));
        ASSERT_TRUE(scene->encodeBuild(*frame));
        EXPECT_TRUE(s.slots[s.current].built);
        ASSERT_TRUE(frame->submit());
        // Completing the frame gives its slot back; without this the fourth round would find none
        // free.
        ASSERT_TRUE(frame->wait());
        texts.push_back(frame->barrierTexts());

        const VulkanRayScene::FrameSlot& slot = s.slots[s.current];
        // The scratch starts at an aligned address with the top level's share, and the refits
        // follow, each rounded up. With an alignment of 128, for instance, a top level needing 300
        // bytes would put the first refit at base + 384.
        const uint64_t base = s.alignUp(slot.scratch.deviceAddress);
        const uint64_t refitAt = base + s.alignUp(s.topScratchSize);
        const std::vector<std::vector<FakeBuild>>& builds = fakes().builds;
        // Two commands: the first refits both changing meshes together, the second builds the top
        // level over the results.
        ASSERT_EQ(builds.size(), 2u);
        ASSERT_EQ(builds[0].size(), 2u);
        for (size_t r = 0; r < 2; ++r) {
            const FakeBuild& refit = builds[0][r];
            // Skips mesh 0, the still one, which has nothing to refit.
            const VulkanRayScene::Mesh& mesh = s.meshes[r + 1];
            EXPECT_EQ(refit.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR);
            EXPECT_EQ(refit.source, mesh.bottomLevels[s.current].handle);
            // The update is done in place, so the handle and address that instances refer to stay
            // the same.
            EXPECT_EQ(refit.destination, refit.source);
            EXPECT_EQ(refit.data, mesh.vertices[s.current].deviceAddress);
            EXPECT_EQ(refit.primitives, 1u);
        }
        EXPECT_EQ(builds[0][0].scratch, refitAt);
        EXPECT_EQ(builds[0][1].scratch, refitAt + s.alignUp(s.meshes[1].refitScratchSize));
        // The last refit's share must end inside the buffer, counted from the unaligned start of
        // the allocation.
        EXPECT_LE(builds[0][1].scratch + s.meshes[2].refitScratchSize,
                  slot.scratch.deviceAddress + slot.scratch.size);
        ASSERT_EQ(builds[1].size(), 1u);
        const FakeBuild& top = builds[1][0];
        EXPECT_EQ(top.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
        EXPECT_EQ(top.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
        EXPECT_EQ(top.destination, slot.topLevel.handle);
        EXPECT_EQ(top.scratch, base);
        EXPECT_EQ(top.primitives, 3u);
        EXPECT_EQ(top.data, slot.instances.deviceAddress);
        // The set of tracked buffers belongs to the context and is guarded by this mutex.
        std::lock_guard lock(context->trackedBuffersMutex);
        EXPECT_EQ(context->trackedBuffers.count(slot.topLevel.tracked.get()), 1u);
    }
    auto has = [](const std::vector<std::string>& lines, const std::string& start) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    // The first frame: the top-level build waits for the refits' scratch and bottom levels.
    EXPECT_TRUE(has(texts[0], "the ray-traced scene's top level: buffer 'the ray-traced scene's scratch, slot 1'"));
    EXPECT_TRUE(has(texts[0], "the ray-traced scene's top level: buffer 'the ray-traced mesh 'leaf', copy 1'"));
    EXPECT_TRUE(has(texts[0], "the ray-traced scene's top level: buffer 'the ray-traced mesh 'flag', copy 1'"));
    EXPECT_TRUE(has(texts[0], "the ray-traced scene's refits: buffer 'the ray-traced mesh 'flag''s vertices, slot 1'"));
    // The slot's scratch has not been used before in the first frame, so its refits have nothing
    // to wait for there.
    EXPECT_FALSE(has(texts[0], "the ray-traced scene's refits: buffer 'the ray-traced scene's scratch"));
    // Slot 1 again: its refits wait for the last frame's use of its scratch and bottom levels.
    EXPECT_TRUE(has(texts[3], "the ray-traced scene's refits: buffer 'the ray-traced scene's scratch, slot 1'"));
    // In round four the refit writes a bottom level that the first round's frame already used, so
    // it has to be ordered after that use.
    EXPECT_TRUE(has(texts[3], "the ray-traced scene's refits: buffer 'the ray-traced mesh 'leaf', copy 1'"));
    EXPECT_TRUE(refusals().empty());

    // The top levels leave the device's set of GPU-written buffers with the scene.
    scene.reset();
    // Locked only once the scene is gone, because its teardown has to change the set this mutex
    // guards.
    std::lock_guard lock(context->trackedBuffersMutex);
    EXPECT_TRUE(context->trackedBuffers.empty());
}

// The counterpart of the refit test: without a moving or deformed mesh the refit command must be
// left out altogether, not recorded empty.
TEST_F(Frames, AStillSceneRecordsNoRefits) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(3);
    ASSERT_EQ(scene->addMesh(shape(0), kTriangle, MeshKind::Still, "rock"), 0);
    // The fourth round returns to slot 0, so a refit or barrier caused only by reuse would show as
    // well.
    for (int f = 0; f < 4; ++f) {
        std::unique_ptr<Frame> frame = frameWithSlot(*scene);
        ASSERT_TRUE(frame);
        fakes().builds.clear();
        ASSERT_TRUE(scene->placeInstances(std::vector<orv::RayInstance>{placed(0)}));
        ASSERT_TRUE(scene->encodeBuild(*frame));
        ASSERT_TRUE(frame->submit());
        ASSERT_TRUE(frame->wait());
        ASSERT_EQ(fakes().builds.size(), 1u);
        EXPECT_EQ(fakes().builds[0][0].type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
        for (const std::string& line : frame->barrierTexts())
            EXPECT_EQ(line.find("refits"), std::string::npos) << line;
    }
}

// Leaves one slot without a usable scratch, then checks that encodeBuild notices: it either makes
// the buffer again or builds nothing.
TEST_F(Frames, AScratchLeftShortByAFailedRemakingIsMadeAgainOrTheBuildRefused) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(3);
    VulkanRayScene::State& s = *scene->state();
    ASSERT_EQ(scene->addMesh(shape(0), kTriangle, MeshKind::Moving, "leaf"), 0);
    // The next Moving mesh asks for more scratch; remaking slot 2's fails: its indices, three vertex
    // buffers and three last shapes, three bottom levels, slot 1's scratch, then slot 2's.
    failBufferAt(12);
    // The sum is 1 + 3 + 3 + 3 = 10 buffers for the mesh, then slot 1's scratch as the 11th and
    // slot 2's as the 12th. The failed mesh is not kept, so the scene still holds one.
    ASSERT_EQ(scene->addMesh(shape(1), kTriangle, MeshKind::Moving, "twig"), -1);
    // Index 1 is the slot that the names and the comment above call slot 2. Its earlier scratch is
    // gone and no new one took its place.
    ASSERT_EQ(s.slots[1].scratch.size, 0u);
    ASSERT_EQ(s.meshes.size(), 1u);
    // Worked out for the mesh that remains, so even without the second one the slot falls short.
    const uint64_t need = s.scratchNeed();
    ASSERT_LT(s.slots[1].scratch.size, need);

    struct Case {
        bool remakeFails;
        bool built;
    };
    // The order matters: the failing case leaves the scratch short, which the second case needs in
    // order to see it repaired.
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        clearMessages();
        std::vector<std::unique_ptr<Frame>> frames;
        for (uint64_t slot = 0; slot < 2; ++slot) {
            frames.push_back(frameWithSlot(*scene));
            ASSERT_TRUE(frames.back());
            ASSERT_TRUE(scene->placeInstances(std::vector<orv::RayInstance>{placed(0)}));
            // Set just before encodeBuild and only for the short slot, so that the next buffer
            // made, the one to fail, is the scratch.
            if (s.current == 1 && c.remakeFails)
                failBufferAt(1);
            // Slot 0 has its scratch and must build in both cases; the trouble in one slot does
            // not spread to another.
            EXPECT_EQ(scene->encodeBuild(*frames.back()), s.current == 1 ? c.built : true);
        }
        EXPECT_EQ(s.slots[1].built, c.built);
        if (c.built) {
            EXPECT_GE(s.slots[1].scratch.size, need);
            EXPECT_TRUE(refusals().empty());
        } else {
            // The first message comes from the buffer that failed, the second from the build that
            // gave up because of it.
            ASSERT_EQ(refusals().size(), 2u);
            EXPECT_EQ(refusals()[1], "A ray-traced frame built nothing: its scratch could not be made as large as its "
                                     "builds need (said above).");
        }
        // The third slot goes by so that the next case meets slot 2 again.
        frames.push_back(frameWithSlot(*scene));
        scene->endFrame();
        // Completing all three frames gives back every slot, without which the next case's first
        // acquisition would block.
        for (auto& frame : frames) {
            EXPECT_TRUE(frame->submit());
            EXPECT_TRUE(frame->wait());
        }
    }
}

} // namespace
