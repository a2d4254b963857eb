// The making of a ray-traced scene on a device that plays one with ray queries: each slot's
// buffers with their names, sizes, usages and memory, the instance-count limits, missing commands,
// a making that fails part-way, the teardown, and the normal matrices of the instance records.

#include "render/vulkan/rays/RayStorage.h"
#include "tests/render/vulkan/rays/RayRig.h"

namespace {

using orv::vulkan::VulkanRayScene;
using orv::vulkan::test::MadeBuffer;

class SceneMaking : public orv::vulkan::test::RayFixture {};

constexpr VkBufferUsageFlags kAddress = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;

// Depends on the order in which the engine makes its buffers: four for each slot in turn, then the
// three scratch buffers.
TEST_F(SceneMaking, EverySlotHasItsNamedBuffersOfTheRightSizeUseAndMemory) {
    std::unique_ptr<VulkanRayScene> scene = makeScene(10);
    ASSERT_TRUE(scene);
    // The fake sizes: a top level of 10 instances takes 4,736 bytes and 2,640 of scratch.
    const uint64_t topSize = 4096 + 64 * 10, scratch = 256 + 2816;
    const std::vector<MadeBuffer> made = buffersMade();
    // Three slots of four buffers and three scratch buffers. Asserted, because the loop indexes up
    // to 14.
    ASSERT_EQ(made.size(), 15u);
    for (int k = 0; k < 3; ++k) {
        // Slot 2, for example, owns entries 4 to 7: top-level storage, instances, instance records
        // and mesh records. Its scratch is entry 13.
        const MadeBuffer* b = &made[4 * k];
        EXPECT_EQ(b[0].size, topSize);
        EXPECT_EQ(b[0].usage, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | kAddress);
        // Ten instances of 64 bytes, the size Vulkan gives an instance.
        EXPECT_EQ(b[1].size, 640u);
        EXPECT_EQ(b[1].usage, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | kAddress);
        // 160 bytes for each of the ten instances.
        EXPECT_EQ(b[2].size, 1600u);
        EXPECT_EQ(b[2].usage, VkBufferUsageFlags(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT));
        EXPECT_EQ(b[3].size, 512u); // 16 mesh records
        EXPECT_EQ(b[3].usage, VkBufferUsageFlags(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT));
        // The 2,640 bytes asked for round up to 11 times 256, which is 2,816, and another 256
        // comes on top. The size kept in the state below is still the plain 2,640.
        EXPECT_EQ(made[12 + k].size, scratch);
        EXPECT_EQ(made[12 + k].usage, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | kAddress);
    }

    const VulkanRayScene::State& s = *scene->state();
    EXPECT_EQ(s.instanceCount, 10u);
    EXPECT_EQ(s.topScratchSize, 2640u);
    EXPECT_EQ(s.current, 2u);
    // Counts the storage of the three top levels, 3 times 4,736 bytes; instances, records and
    // scratch are left out.
    EXPECT_EQ(scene->structureBytes(), 3 * topSize);
    EXPECT_EQ(scene->triangleCount(), 0u);
    for (int k = 0; k < 3; ++k) {
        const VulkanRayScene::FrameSlot& slot = s.slots[k];
        // Names count slots from 1, the array from 0.
        const std::string top = "the ray-traced scene's top level, slot " + std::to_string(k + 1);
        EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(slot.topLevel.storage.allocation.buffer)), top);
        // The structure carries the same name as its storage buffer, so a message about either
        // leads to the same slot.
        EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(slot.topLevel.handle)), top);
        EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(slot.instances.allocation.buffer)), top + "'s instances");
        EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(slot.scratch.allocation.buffer)),
                  "the ray-traced scene's scratch, slot " + std::to_string(k + 1));
        EXPECT_EQ(nameOf(reinterpret_cast<uint64_t>(slot.instanceRecords.buffer)), ""); // plain buffers
        EXPECT_NE(slot.topLevel.deviceAddress, 0u);
        EXPECT_NE(slot.instances.deviceAddress, 0u);
        EXPECT_NE(slot.scratch.deviceAddress, 0u);
        // What the processor writes each frame is mapped; structures and scratch are not.
        EXPECT_NE(slot.instances.allocation.block.mapped, nullptr);
        EXPECT_NE(slot.instanceRecords.block.mapped, nullptr);
        EXPECT_NE(slot.meshRecords.block.mapped, nullptr);
        EXPECT_EQ(slot.topLevel.storage.allocation.block.mapped, nullptr);
        EXPECT_EQ(slot.scratch.allocation.block.mapped, nullptr);
        EXPECT_EQ(slot.meshRecordCapacity, 16u);
        EXPECT_EQ(slot.scratch.size, scratch);
        // Asserted, since both pointers are followed below.
        ASSERT_TRUE(slot.topLevel.tracked && slot.scratchTracked);
        EXPECT_EQ(slot.topLevel.tracked->name, top);
        EXPECT_EQ(slot.topLevel.tracked->drawReads.stages,
                  VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT);
        EXPECT_EQ(slot.topLevel.tracked->drawReads.access, VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR);
        EXPECT_EQ(slot.scratchTracked->drawReads.stages, 0x100000008Au);
        EXPECT_EQ(slot.scratchTracked->drawReads.access, 0x200000003u);
    }
    EXPECT_TRUE(refusals().empty());

    // A buffer asked for with no bytes gets 16.
    VulkanRayScene::AddressedBuffer empty;
    ASSERT_TRUE(scene->state()->makeAddressedBuffer(0, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                                    orv::vulkan::detail::MemoryKind::Upload, empty, "empty"));
    EXPECT_EQ(empty.size, 16u);
    EXPECT_EQ(buffersMade().back().size, 16u);
    // This buffer belongs to the test and not to the scene; left alive, it would show up in the
    // count of live buffers below.
    scene->state()->destroyAddressed(empty);

    // Destroyed by hand, so that the counts are taken while the device and the recorder are still
    // there.
    scene.reset();
    EXPECT_EQ(liveBuffers(), 0u);
    EXPECT_TRUE(fakes().structures.empty());
}

// Tries both limits from each side: 0 and 1001 are refused, 1 and 1000 are made.
TEST_F(SceneMaking, InstanceCountsFromOneToTheGraphicsLimitAreMade) {
    const std::string name = device->capabilities().name;
    auto sentence = [&](uint64_t n) {
        return "A ray-traced scene was asked for " + std::to_string(n) + " instances, and " + name +
               " takes from 1 to 1000 in one scene.  This is a fault in the program.";
    };
    std::string error;
    EXPECT_FALSE(VulkanRayScene::make(*device, 0, error));
    EXPECT_EQ(error, sentence(0));
    EXPECT_FALSE(VulkanRayScene::make(*device, kMaxInstances + 1, error));
    EXPECT_EQ(error, sentence(1001));
    // The scene is a temporary and is gone at the end of the statement, before the next one is
    // made.
    EXPECT_TRUE(VulkanRayScene::make(*device, kMaxInstances, error));
    EXPECT_TRUE(VulkanRayScene::make(*device, 1, error));
}

TEST_F(SceneMaking, ADriverThatHidesACommandIsRefusedWithItsRemedy) {
    for (const char* command :
         {"vkCreateAccelerationStructureKHR", "vkDestroyAccelerationStructureKHR",
          "vkGetAccelerationStructureBuildSizesKHR", "vkCmdBuildAccelerationStructuresKHR",
          "vkGetAccelerationStructureDeviceAddressKHR", "vkGetBufferDeviceAddress"}) {
        // Assigning a new set hides one command at a time. The device already exists, so a refusal
        // here also shows that the commands are looked up when a scene is made.
        fakes().hidden = {command};
        std::string error;
        EXPECT_FALSE(VulkanRayScene::make(*device, 4, error)) << command;
        EXPECT_EQ(error, "A ray-traced scene cannot be made: " + device->capabilities().name +
                             "'s driver says it offers ray query and does not give its commands.  Installing the "
                             "graphics card maker's newest driver is the remedy.");
    }
    // No refusal in the loop may leave a buffer behind.
    EXPECT_EQ(liveBuffers(), 0u);
}

TEST_F(SceneMaking, AMakingThatFailsPartWayLeavesNothingBehind) {
    struct Case {
        // Counted over the order of making for one scene: slot 1 makes buffers 1 to 4, so the
        // sixth is the second buffer of slot 2. The slots take 12 together, so the fourteenth is
        // the second scratch buffer. Here and below, 0 turns the failure off.
        int failBuffer;  // the n-th buffer creation fails
        int failCreate;  // the n-th structure fails
        std::string error;
    };
    const std::vector<Case> cases = {
        {6, 0, "A ray-traced scene for 4 instances could not be made (said above)."},  // slot 2's instances
        {0, 3, "A ray-traced scene for 4 instances could not be made (said above)."},  // slot 3's top level
        {14, 0, "A ray-traced scene's scratch memory could not be made (said above)."}, // slot 2's scratch
    };
    for (const Case& c : cases) {
        clearMessages();
        // Both countdowns are set anew for each case, so one case's setting does not carry over to
        // the next.
        failBufferAt(c.failBuffer);
        fakes().failCreateAt = c.failCreate;
        std::string error;
        EXPECT_FALSE(VulkanRayScene::make(*device, 4, error));
        EXPECT_EQ(error, c.error);
        // The scene's own sentence goes to its caller through `error` and is not reported as well,
        // so one message remains.
        EXPECT_EQ(refusals().size(), 1u); // the failed call's own report
        EXPECT_EQ(liveBuffers(), 0u);
        EXPECT_TRUE(fakes().structures.empty());
    }
    failBufferAt(0);
}

// The fourth column holds the translation, which does not turn normals, so it comes out as zero.
// In the first case scales of 2, 4 and 8 become 0.5, 0.25 and 0.125, and the offsets 5, 6 and 7
// disappear.
TEST_F(SceneMaking, NormalMatricesAreTheInverseTransposeOrTheIdentityWhenFlat) {
    struct Case {
        float transform[3][4];
        float normal[3][4];
    };
    // The fourth case flattens y, so its determinant is 0 and it has no inverse. The last can be
    // inverted, but its determinant is only about 1e-15, and it is expected to count as flat too.
    // Both give the identity.
    const std::vector<Case> cases = {
        {{{2, 0, 0, 5}, {0, 4, 0, 6}, {0, 0, 8, 7}}, {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}}},
        // A rotation about z is its own inverse-transpose.
        {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}},
        // A shear: the inverse-transpose moves the other element.
        {{{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {{1, 0, 0, 0}, {-2, 1, 0, 0}, {0, 0, 1, 0}}},
        {{{1, 0, 0, 3}, {0, 0, 0, 3}, {0, 0, 1, 3}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
        {{{1e-5f, 0, 0, 0}, {0, 1e-5f, 0, 0}, {0, 0, 1e-5f, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        float out[3][4];
        // `out` starts uninitialised, so the loop over all twelve elements also checks that each
        // one is written. The comparison takes -0 and 0 as equal, so the sign of a zero does not
        // matter.
        orv::vulkan::normalMatrix(c.transform, out);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_FLOAT_EQ(out[i][j], c.normal[i][j]) << i << "," << j;
    }
}

} // namespace
