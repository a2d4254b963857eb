// A frame stuck for real: the queue is held by a submission that waits on a timeline semaphore
// nobody signals, so the frame's fence stays unsignalled through ten one-second waits. Takes ten
// seconds.

#include "StuckFrameChecks.h"

namespace {

using namespace orv::vulkan::detail;

// Runs the shared stuck-frame checks on a device made with timeline semaphores. SetUp puts a
// wrapper in the dispatch table before the base fixture creates the device, and TearDown takes it
// out once the base has finished.
class StuckQueue : public mollo::test::StuckFrameFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(orv::vulkan::test::loadVulkanForTests());
        // Timeline semaphores are core in Vulkan 1.2, but the device does not ask for them.
        createDevice = vk.CreateDevice;
        // The feature is switched on in the Vulkan 1.2 structure already in the pNext chain, since
        // a chain may hold that structure just once. The lambda becomes a plain function pointer
        // and cannot capture, so the real command is kept in a static member.
        vk.CreateDevice = [](VkPhysicalDevice p, const VkDeviceCreateInfo* info, const VkAllocationCallbacks* a,
                             VkDevice* d) {
            for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext)
                if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES)
                    const_cast<VkPhysicalDeviceVulkan12Features*>(
                        reinterpret_cast<const VkPhysicalDeviceVulkan12Features*>(next))
                        ->timelineSemaphore = VK_TRUE;
            return createDevice(p, info, a, d);
        };
        StuckFrameFixture::SetUp();
    }

    void TearDown() override {
        StuckFrameFixture::TearDown();
        vk.CreateDevice = createDevice;
    }

    static inline PFN_vkCreateDevice createDevice = nullptr;
};

TEST_F(StuckQueue, AQueueThatNeverMovesGivesTheFrameUpAfterTenSeconds) {
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    info.pNext = &type;
    VkSemaphore never = VK_NULL_HANDLE;
    ASSERT_EQ(vk.CreateSemaphore(context->device, &info, nullptr, &never), VK_SUCCESS);
    // The semaphore starts at 0 and this waits for 1, so the queue stands still until the host
    // signals 1.
    VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    wait.semaphore = never;
    wait.value = 1;
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSubmitInfo2 block{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    block.waitSemaphoreInfoCount = 1;
    block.pWaitSemaphoreInfos = &wait;
    {
        std::lock_guard lock(context->queueMutex);
        ASSERT_EQ(vk.QueueSubmit2(context->queue, 1, &block, VK_NULL_HANDLE), VK_SUCCESS);
    }

    static std::atomic<int> waits{0};
    waits = 0;
    const FrameWaiting kept = frameWaiting();
    // Counts the waits but makes them on the real fence, so the time-outs come from the driver.
    frameWaiting().waitForFence = [](VkDevice d, VkFence f, uint64_t timeout) {
        ++waits;
        return DeviceFixture::real.WaitForFences(d, 1, &f, VK_TRUE, timeout);
    };
    const auto started = std::chrono::steady_clock::now();
    runStuckFrame([] { return waits.load(); });
    frameWaiting() = kept;
    // Ten waits of one second, with half a second allowed for early wake-ups.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(9'500));

    unblockAndRelease([&] {
        auto signal = reinterpret_cast<PFN_vkSignalSemaphore>(vk.GetDeviceProcAddr(context->device, "vkSignalSemaphore"));
        ASSERT_NE(signal, nullptr);
        VkSemaphoreSignalInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
        info.semaphore = never;
        info.value = 1;
        EXPECT_EQ(signal(context->device, &info), VK_SUCCESS);
    });
    // Allowed only now that the queue is idle: a semaphore must outlive the submissions that use
    // it.
    vk.DestroySemaphore(context->device, never, nullptr);
}

} // namespace
