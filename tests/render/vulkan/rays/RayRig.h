#pragma once
// A render device on the software graphics that plays one with ray queries: the software graphics
// have no acceleration structures, so the five structure commands are fakes handed out where the
// device's commands are looked up, and the device is forced to say that it traces rays, with limits
// the test chooses. Buffers and their device addresses are real (the device is made with buffer
// device addresses on); the usages only structures have are kept from the driver and recorded.
//
// The fake build command records what it was asked and, unless told otherwise, fills each
// destination's storage with a byte that names the build; it can be told to make the submission
// that holds it fail. One rig at a time; validation errors fail the running test.

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/rays/VulkanRayScene.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orv::vulkan::test {

// One geometry of a build command, as the fake saw it.
struct FakeBuild {
    VkAccelerationStructureTypeKHR type = VK_ACCELERATION_STRUCTURE_TYPE_GENERIC_KHR;
    VkBuildAccelerationStructureModeKHR mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    VkBuildAccelerationStructureFlagsKHR flags = 0;
    VkAccelerationStructureKHR source = VK_NULL_HANDLE;
    VkAccelerationStructureKHR destination = VK_NULL_HANDLE;
    uint64_t scratch = 0;
    uint32_t primitives = 0;
    uint64_t data = 0; // vertex data of triangles, the instance array of a top level
};

// A buffer as it was asked of vkCreateBuffer.
struct MadeBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t size = 0;
    VkBufferUsageFlags usage = 0; // as asked, before the structure usages were taken off
    bool live = true;
};

class RayFixture : public ::testing::Test {
public:
    static inline detail::VulkanDispatch real;

    // What the fake commands answer and record; reset for every test.
    struct Fakes {
        // The sizes asked for a build of that type and primitive count.
        std::function<VkAccelerationStructureBuildSizesInfoKHR(VkAccelerationStructureTypeKHR, uint32_t)> sizes;
        bool fill = true;             // build commands fill their destinations
        bool failBuilds = false;      // the submission holding a build command fails
        int failBuildAt = 0;          // only the submission holding the n-th build command from now fails
        int failCreateAt = 0;         // the n-th structure made from now on fails (0: none)
        std::set<std::string> hidden; // commands the driver does not give
        std::map<VkAccelerationStructureKHR, VkBuffer> structures; // live ones, by their storage
        uint64_t structuresMade = 0;
        std::vector<std::vector<FakeBuild>> builds; // one entry per build command
        uint8_t nextFill = 1;
    };
    static Fakes& fakes();

protected:
    // With `forceRayQuery` the device says it traces rays; without, it answers as the software
    // graphics do.
    explicit RayFixture(bool forceRayQuery = true) : forceRayQuery_(forceRayQuery) {}

    void SetUp() override;
    void TearDown() override;

    // The engine's own refusals, in order; clears them when asked.
    std::vector<std::string> refusals() const { return capture.engineTexts(2); }
    void clearMessages() { capture.clear(); }

    // The debug names given to objects, in order, and the buffers made, in order.
    std::vector<std::string> namesGiven() const;
    std::vector<MadeBuffer> buffersMade() const;
    size_t liveBuffers() const;
    // The debug name of a buffer or structure; empty when none was given.
    std::string nameOf(uint64_t handle) const;
    // One-off and frame submissions since the rig was made.
    uint64_t submissions() const;
    // The n-th buffer creation from now on fails (0: none).
    void failBufferAt(int n);

    std::unique_ptr<VulkanRayScene> makeScene(uint64_t instances);
    // The bytes of a buffer this back end made, read back through a frame.
    std::vector<uint8_t> readBack(const orv::Buffer& buffer);

    static constexpr uint64_t kMaxInstances = 1000;
    static constexpr uint32_t kScratchAlignment = 128; // below 256, so 256 stands

    mollo::test::TempFolder shaders;
    MessageCapture capture;
    std::unique_ptr<VulkanDevice> device;
    detail::VulkanContext* context = nullptr;

private:
    bool forceRayQuery_;
    detail::VulkanDispatch saved_;
};

// Vertices at the given positions, the rest of each zero.
std::vector<orv::RayVertex> vertices(std::initializer_list<float> xyz);

} // namespace orv::vulkan::test
