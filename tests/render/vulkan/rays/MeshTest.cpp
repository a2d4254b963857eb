// Meshes of a ray-traced scene on a device that plays one with ray queries: the refusals, the
// buffers and bottom levels of each kind with their exact names, deformed meshes' device-local
// copies, a failed add that leaves nothing, the batches of bottom-level builds within the scratch
// budget, and the rule that gives a scene up after two seconds of refused builds.

#include "render/vulkan/rays/RayStorage.h"
#include "tests/render/vulkan/rays/RayRig.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

using orv::vulkan::VulkanRayScene;
using orv::vulkan::test::FakeBuild;
using orv::vulkan::test::MadeBuffer;
using MeshKind = orv::TracedScene::MeshKind;

// Gives the tests meshes whose sizes follow from a single number: n triangles mean 3n vertices and
// 3n indices, so the expected buffer sizes and triangle totals can be worked out by hand.
class Meshes : public orv::vulkan::test::RayFixture {
protected:
    // `count` separate triangles.
    static std::vector<orv::RayVertex> corners(uint32_t count) {
        std::vector<orv::RayVertex> v(3 * count);
        for (uint32_t i = 0; i < v.size(); ++i) {
            v[i].x = float(i);
            v[i].y = float(i % 3);
            v[i].z = 1.0f;
            // The cast wraps at 256, so this byte tells vertices apart only within the first 85
            // triangles.
            v[i].shaderData[0] = uint8_t(i);
        }
        return v;
    }
    // Counts 0, 1, 2 and so on up to 3 * count - 1, so no vertex is shared and each index lies
    // within what corners(count) returns.
    static std::vector<uint32_t> indices(uint32_t count) {
        std::vector<uint32_t> i(3 * count);
        std::iota(i.begin(), i.end(), 0u);
        return i;
    }
    // Both vectors are temporaries that die when the call returns, so anything the scene needs
    // from them later has to be copied during addMesh.
    int32_t add(VulkanRayScene& scene, uint32_t triangles, MeshKind kind, const std::string& name) {
        return scene.addMesh(corners(triangles), indices(triangles), kind, name);
    }
    template <typename Handle>
    std::string nameOfHandle(Handle h) const {
        // Names are looked up by the 64-bit value of a handle, so handles of buffers and of
        // acceleration structures go through the same cast.
        return nameOf(reinterpret_cast<uint64_t>(h));
    }
};

TEST_F(Meshes, MeshesThatAreNotWholeTrianglesAreRefusedWithTheirCounts) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(4);
    const size_t live = liveBuffers();
    const std::vector<orv::RayVertex> three = corners(1);
    // With three vertices the last valid index is 2. The list `past` therefore has a proper count
    // and fails only by the value 3, while `four` has valid values and fails only by its count.
    const std::vector<uint32_t> one{0, 1, 2}, four{0, 1, 2, 0}, past{0, 1, 3};
    struct Case {
        // The spans only view the vectors declared above, which have to outlive the cases.
        std::span<const orv::RayVertex> vertices;
        std::span<const uint32_t> indices;
        std::string counts;
    };
    const std::vector<Case> cases = {
        {{}, one, "0 vertices and 3 indices"},
        {three, {}, "3 vertices and 0 indices"},
        {three, four, "3 vertices and 4 indices"},
        {three, past, "3 vertices and 3 indices"},
    };
    for (const Case& c : cases) {
        // The messages are emptied for each case because the comparison below is with the whole
        // list: exactly one refusal, and nothing left from the case before.
        clearMessages();
        EXPECT_EQ(scene->addMesh(c.vertices, c.indices, MeshKind::Moving, "rock"), -1);
        EXPECT_EQ(refusals(), std::vector<std::string>{
                                  "The ray-traced mesh 'rock' has " + c.counts +
                                  ": none, a partial triangle, or an index past its vertices, so it was not built and "
                                  "its instances are left out.  This is a fault in the program."});
    }
    // A refused mesh must cost nothing: no buffer is left alive and no build waits for the next
    // frame.
    EXPECT_EQ(liveBuffers(), live);
    EXPECT_TRUE(scene->state()->waiting.empty());

    // Inside a frame nothing is added, whatever it is.
    clearMessages();
    ASSERT_TRUE(scene->acquireFrame());
    EXPECT_EQ(scene->addMesh(three, one, MeshKind::Still, "rock"), -1);
    EXPECT_EQ(refusals(), std::vector<std::string>{"The ray-traced mesh 'rock' was added inside a frame; a mesh is "
                                                   "added at setup.  This is a fault in the program."});
    scene->abandonFrame();
    // The same mesh is accepted once the frame is over, and it gets number 0, which shows that
    // none of the five refusals used up a mesh number.
    EXPECT_EQ(scene->addMesh(three, one, MeshKind::Still, "rock"), 0);
}

TEST_F(Meshes, EachKindGetsItsBuffersBottomLevelsAndWaitingBuildsUnderItsNames) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(4);
    VulkanRayScene::State& s = *scene->state();
    ASSERT_EQ(add(*scene, 2, MeshKind::Still, "rock"), 0);
    ASSERT_EQ(add(*scene, 2, MeshKind::Moving, "leaf"), 1);
    ASSERT_EQ(add(*scene, 2, MeshKind::Deformed, "flag"), 2);
    // A kind this back end does not know is taken as Still.
    ASSERT_EQ(add(*scene, 1, static_cast<MeshKind>(7), "odd"), 3);
    // 2 + 2 + 2 + 1 triangles. Each mesh counts once, however many copies of its bottom level it
    // keeps.
    EXPECT_EQ(scene->triangleCount(), 7u);
    ASSERT_EQ(s.meshes.size(), 4u);
    EXPECT_EQ(s.meshes[3].kind, MeshKind::Still);

    const VulkanRayScene::Mesh& rock = s.meshes[0];
    EXPECT_EQ(nameOfHandle(rock.indices.allocation.buffer), "the ray-traced mesh 'rock''s indices");
    EXPECT_EQ(nameOfHandle(rock.vertices[0].allocation.buffer), "the ray-traced mesh 'rock''s vertices");
    EXPECT_EQ(nameOfHandle(rock.bottomLevels[0].handle), "the ray-traced mesh 'rock'");
    // A still mesh has no earlier shape of its own, so its last shape is the very buffer of its
    // vertices. Slots 1 and 2 stay empty, as the next checks show.
    EXPECT_EQ(rock.lastShapes[0].allocation.buffer, rock.vertices[0].allocation.buffer);
    EXPECT_EQ(rock.vertices[1].allocation.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(rock.bottomLevels[1].handle, VK_NULL_HANDLE);
    EXPECT_FALSE(rock.bottomLevels[0].tracked); // never refit, so frames need not follow it
    EXPECT_EQ(rock.refitScratchSize, 0u);
    // Two triangles give six vertices of 32 bytes each, 192 bytes in all.
    EXPECT_EQ(rock.vertices[0].size, 6u * 32);
    EXPECT_NE(rock.vertices[0].allocation.block.mapped, nullptr);

    const VulkanRayScene::Mesh& leaf = s.meshes[1];
    const VulkanRayScene::Mesh& flag = s.meshes[2];
    // The slots run from 0 to 2 in the code but from 1 to 3 in the names. The moving mesh's vertex
    // buffers share one name without a slot, while the deformed mesh's buffers carry theirs.
    for (int k = 0; k < 3; ++k) {
        const std::string copy = ", copy " + std::to_string(k + 1), slot = ", slot " + std::to_string(k + 1);
        EXPECT_EQ(nameOfHandle(leaf.vertices[k].allocation.buffer), "the ray-traced mesh 'leaf''s vertices");
        EXPECT_EQ(nameOfHandle(leaf.lastShapes[k].allocation.buffer), "the ray-traced mesh 'leaf''s last shape");
        EXPECT_EQ(nameOfHandle(leaf.bottomLevels[k].handle), "the ray-traced mesh 'leaf'" + copy);
        EXPECT_NE(leaf.vertices[k].allocation.block.mapped, nullptr);
        // This has to be an ASSERT, since the next line reads through the pointer.
        ASSERT_TRUE(leaf.bottomLevels[k].tracked);
        EXPECT_EQ(leaf.bottomLevels[k].tracked->name, "the ray-traced mesh 'leaf'" + copy);

        EXPECT_EQ(nameOfHandle(flag.vertices[k].allocation.buffer), "the ray-traced mesh 'flag''s vertices" + slot);
        EXPECT_EQ(nameOfHandle(flag.lastShapes[k].allocation.buffer),
                  "the ray-traced mesh 'flag''s last shape" + slot);
        // The deformed mesh's vertices are reached in two ways, through the slot's plain handle
        // and through the tracked buffer, and both must lead to the same Vulkan buffer.
        EXPECT_EQ(flag.vertices[k].allocation.buffer, flag.deformVertices[k]->vkBuffer());
        EXPECT_EQ(flag.deformVertices[k]->name, "the ray-traced mesh 'flag''s vertices" + slot);
        EXPECT_EQ(nameOfHandle(flag.bottomLevels[k].handle), "the ray-traced mesh 'flag'" + copy);
    }
    // 532 bytes, where the rock has 0: only a mesh whose bottom level is refit needs scratch for
    // it.
    EXPECT_EQ(leaf.refitScratchSize, 500u + 16 * 2);
    EXPECT_EQ(leaf.shape.size(), 6u);

    // One waiting build for each bottom level, in the order they were made.
    ASSERT_EQ(s.waiting.size(), 8u);
    // The number of the mesh behind each waiting build: one for the rock, three each for leaf and
    // flag, one for the odd mesh, which makes eight.
    const std::vector<uint64_t> owners{0, 1, 1, 1, 2, 2, 2, 3};
    for (size_t i = 0; i < owners.size(); ++i)
        EXPECT_EQ(s.waiting[i].mesh, owners[i]);
    // The still mesh is built once and then only traced, so it asks for fast tracing and leaves
    // out ALLOW_UPDATE. Vulkan permits a refit only of a structure that was built with that flag,
    // so the moving mesh has to carry it.
    EXPECT_EQ(s.waiting[0].info.flags, VkBuildAccelerationStructureFlagsKHR(
                                           VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR));
    EXPECT_EQ(s.waiting[1].info.flags, VkBuildAccelerationStructureFlagsKHR(
                                           VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR |
                                           VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR));
    // Build 0 is the rock's and build 1 the leaf's first copy, so build 2 is the leaf's second. It
    // must write that copy's structure and read that copy's vertices; a mix-up of slots would show
    // here.
    EXPECT_EQ(s.waiting[2].info.dstAccelerationStructure, leaf.bottomLevels[1].handle);
    EXPECT_EQ(s.waiting[2].geometry.geometry.triangles.vertexData.deviceAddress, leaf.vertices[1].deviceAddress);

    // The meshes are built, all in one batch, at the next frame.
    fakes().builds.clear();
    ASSERT_TRUE(scene->acquireFrame());
    // The waiting builds are submitted while the frame is acquired, so abandoning the frame does
    // not take them back: the queue is empty afterwards.
    scene->abandonFrame();
    EXPECT_TRUE(s.waiting.empty());
    // The outer list holds batches and the inner one the builds of a batch, so this is one batch
    // of eight.
    ASSERT_EQ(fakes().builds.size(), 1u);
    EXPECT_EQ(fakes().builds[0].size(), 8u);
    const std::vector<std::string> names = namesGiven();
    EXPECT_NE(std::find(names.begin(), names.end(), "the ray-traced scene's 8 bottom levels: their scratch"),
              names.end());
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Meshes, ADeformedMeshOfAThousandVerticesGetsSixDeviceBuffersEachFilledOnItsOwn) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(4);
    std::vector<orv::RayVertex> many(1000);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].x = float(i);
        // The x value and this late byte differ between neighbouring vertices, so the byte
        // comparison below would catch a copy that is shifted or loses the end of a vertex. The
        // product wraps: vertex 37 gives 259, stored as 3.
        many[i].shaderData[19] = uint8_t(i * 7);
    }
    // One triangle over a thousand vertices: the buffers must be sized by the vertices handed in,
    // not by those the indices use.
    const std::vector<uint32_t> triangle{0, 500, 999};
    const size_t before = buffersMade().size();
    const uint64_t submitted = submissions();
    ASSERT_EQ(scene->addMesh(many, triangle, MeshKind::Deformed, "sail"), 0);
    // Three slots with a vertex buffer and a last shape each make six uploads, one submission
    // apiece. The bottom levels add none, as their builds wait for a frame.
    EXPECT_EQ(submissions() - submitted, 6u);

    std::vector<MadeBuffer> made = buffersMade();
    made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(before));
    const VkBufferUsageFlags deformUsage = VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR |
                                           VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                           VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    const auto deviceLocal = std::count_if(made.begin(), made.end(), [&](const MadeBuffer& b) {
        return b.size == 32'000 && b.usage == deformUsage && b.live;
    });
    // The list of buffers also keeps those already destroyed, so the staging buffers can still be
    // counted. All six must be gone by the time addMesh has returned.
    const auto staging = std::count_if(made.begin(), made.end(), [](const MadeBuffer& b) {
        return b.size == 32'000 && b.usage == VK_BUFFER_USAGE_TRANSFER_SRC_BIT && !b.live;
    });
    EXPECT_EQ(deviceLocal, 6);
    EXPECT_EQ(staging, 6);

    const VulkanRayScene::Mesh& sail = scene->state()->meshes[0];
    for (int k = 0; k < 3; ++k) {
        for (const auto& buffer : {sail.deformVertices[k], sail.deformLastShapes[k]}) {
            ASSERT_TRUE(buffer);
            EXPECT_EQ(buffer->length(), 32'000u);
            // No mapped pointer means the processor cannot read this memory directly, so the
            // contents are checked through readBack.
            EXPECT_EQ(buffer->addressed().allocation.block.mapped, nullptr);
            const std::vector<uint8_t> bytes = readBack(*buffer);
            ASSERT_EQ(bytes.size(), 32'000u);
            EXPECT_EQ(std::memcmp(bytes.data(), many.data(), bytes.size()), 0);
        }
    }
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Meshes, AFailedAddLeavesNothingAndTheNextMeshTakesItsNumber) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(4);
    VulkanRayScene::State& s = *scene->state();
    ASSERT_EQ(add(*scene, 1, MeshKind::Still, "rock"), 0);
    const size_t live = liveBuffers();
    const uint64_t bytes = scene->structureBytes();
    const size_t structures = fakes().structures.size();

    struct Case {
        MeshKind kind;
        // Zero means that nothing fails, so each case sets one of the two counters and clears the
        // other.
        int failCreate; // the n-th structure of the add fails
        int failBuffer; // the n-th buffer of the add fails
    };
    const std::vector<Case> cases = {
        {MeshKind::Moving, 2, 0},   // its second bottom level
        {MeshKind::Moving, 0, 5},   // slot 2's last shape
        {MeshKind::Deformed, 0, 6}, // slot 2's vertices, after a whole first slot and its staging
        {MeshKind::Still, 1, 0},
    };
    for (const Case& c : cases) {
        clearMessages();
        fakes().failCreateAt = c.failCreate;
        failBufferAt(c.failBuffer);
        EXPECT_EQ(add(*scene, 3, c.kind, "leaf"), -1);
        EXPECT_EQ(refusals().size(), 1u);
        // The totals must be those of the rock alone. The entry in the waiting list is the rock's
        // own build, as no frame has been acquired yet.
        EXPECT_EQ(s.meshes.size(), 1u);
        EXPECT_EQ(s.waiting.size(), 1u);
        EXPECT_EQ(scene->triangleCount(), 1u);
        EXPECT_EQ(scene->structureBytes(), bytes);
        EXPECT_EQ(liveBuffers(), live);
        EXPECT_EQ(fakes().structures.size(), structures);
    }
    fakes().failCreateAt = 0;
    failBufferAt(0);
    // The failed adds took no numbers, so this mesh gets 1, and the total becomes 1 + 3 triangles.
    EXPECT_EQ(add(*scene, 3, MeshKind::Moving, "leaf"), 1);
    EXPECT_EQ(scene->triangleCount(), 4u);
}

TEST_F(Meshes, BottomLevelsAreBuiltInBatchesWithinTheScratchBudget) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(4);
    // A triangle's build takes one MiB of scratch here.
    fakes().sizes = [](VkAccelerationStructureTypeKHR type, uint32_t primitives) {
        VkAccelerationStructureBuildSizesInfoKHR s{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
        s.accelerationStructureSize = 4096;
        // The ull suffix makes the product 64 bits wide before it is stored as a size.
        s.buildScratchSize = type == VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR ? primitives * 1048576ull : 256;
        return s;
    };
    // 70 MiB alone, then 32 + 32 = 67,108,864 bytes exactly in one batch, then the last.
    for (uint32_t triangles : {70u, 32u, 32u, 1u})
        ASSERT_GE(add(*scene, triangles, MeshKind::Still, "block"), 0);
    fakes().builds.clear();
    const uint64_t submitted = submissions();
    ASSERT_TRUE(scene->acquireFrame());
    scene->abandonFrame();
    EXPECT_EQ(submissions() - submitted, 3u);

    const std::vector<std::vector<FakeBuild>>& builds = fakes().builds;
    ASSERT_EQ(builds.size(), 3u);
    EXPECT_EQ(builds[0].size(), 1u);
    EXPECT_EQ(builds[0][0].primitives, 70u);
    ASSERT_EQ(builds[1].size(), 2u);
    // Builds of one batch share a scratch buffer and must not overlap in it: the second starts 32
    // MiB on, just where the first one's share ends. As 32 MiB is a multiple of 256, the alignment
    // checked next holds for both.
    EXPECT_EQ(builds[1][1].scratch - builds[1][0].scratch, 32u * 1048576);
    EXPECT_EQ(builds[1][0].scratch % 256, 0u);
    EXPECT_EQ(builds[2].size(), 1u);
    for (const std::vector<FakeBuild>& batch : builds)
        for (const FakeBuild& b : batch)
            EXPECT_EQ(b.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);

    std::vector<std::string> scratchNames;
    for (const std::string& n : namesGiven())
        if (n.find("their scratch") != std::string::npos)
            scratchNames.push_back(n);
    EXPECT_EQ(scratchNames, (std::vector<std::string>{"the ray-traced scene's 1 bottom level: their scratch",
                                                      "the ray-traced scene's 2 bottom levels: their scratch",
                                                      "the ray-traced scene's 1 bottom level: their scratch"}));
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Meshes, ASceneIsGivenUpOnlyOnceItsBuildsWereRefusedForTwoSecondsOnEnd) {
    struct Case {
        MeshKind kind;
        std::string waiting;
    };
    const std::vector<Case> cases = {
        {MeshKind::Still, "1 bottom level was"},
        {MeshKind::Moving, "3 bottom levels were"},
    };
    // The device outlives the scenes and counts across them, so the expected number goes on from
    // one case to the next: 1, then 2.
    uint64_t givenUp = 0;
    for (const Case& c : cases) {
        std::unique_ptr<VulkanRayScene> scene = makeScene(4);
        VulkanRayScene::State& s = *scene->state();
        double now = 100.0;
        // The scene reads this variable through a reference, so the test moves time by assigning
        // to it and needs no real waiting.
        s.clock = [&now] { return now; };
        auto refused = [&](double at) {
            now = at;
            EXPECT_FALSE(scene->acquireFrame()) << at;
        };

        // Refused for 1.9 seconds, then built: the count starts again.
        ASSERT_EQ(add(*scene, 1, MeshKind::Still, "rock"), 0);
        fakes().failBuilds = true;
        refused(100.0);
        refused(101.9);
        fakes().failBuilds = false;
        // The successful build must clear the time of the first refusal. If 100.0 were kept, the
        // refusal at 103.0 would already be three seconds on and would end the scene too early.
        now = 101.95;
        ASSERT_TRUE(scene->acquireFrame());
        scene->abandonFrame();
        EXPECT_FALSE(s.givenUp);
        EXPECT_FALSE(s.firstRefusal);

        clearMessages();
        // The rock is built by now, so only the new mesh's bottom levels wait: one for a still
        // mesh, three for a moving one, which is what the notice has to say.
        ASSERT_EQ(add(*scene, 1, c.kind, "leaf"), 1);
        fakes().failBuilds = true;
        refused(103.0);
        refused(104.9);
        EXPECT_FALSE(s.givenUp);
        // The new count began at 103.0, so 104.9 is 1.9 seconds in and 105.0 exactly 2. The limit
        // itself is enough to give the scene up, and the waiting builds are dropped with it.
        refused(105.0);
        EXPECT_TRUE(s.givenUp);
        EXPECT_TRUE(s.waiting.empty());
        EXPECT_EQ(device->tracedScenesGivenUp(), ++givenUp);
        const std::vector<std::string> seen = refusals();
        ASSERT_EQ(seen.size(), 4u); // three failed submissions, then the notice
        EXPECT_EQ(seen.back(), "The ray-traced scene's " + c.waiting +
                                   " refused for 2 seconds on end, so the scene is given up: nothing of it is traced "
                                   "again, and its place is refused, the notice saying so with its remedy.");

        // Given up is final, and said once.
        fakes().failBuilds = false;
        clearMessages();
        refused(200.0);
        EXPECT_TRUE(refusals().empty());
    }
}

} // namespace
