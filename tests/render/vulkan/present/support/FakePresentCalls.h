#pragma once
// A window system played by the test: the surface's capabilities, formats and modes as the test
// sets them, a swap chain whose images are ordinary images of the device, acquisitions,
// presentations and present waits that answer from scripts, a clock the test moves, and a log of
// the calls in order. Acquisitions signal their semaphore and presentations wait on theirs through
// empty submissions, so the frames and the validation layer see what a real swap chain does.
//
// Installed as the table the next presenter is made with for the life of the object.

#include "render/vulkan/present/PresentCalls.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace orv::vulkan::detail {
struct VulkanContext;
}

namespace orv::vulkan::test {

class FakePresentCalls {
public:
    FakePresentCalls();
    ~FakePresentCalls();
    FakePresentCalls(const FakePresentCalls&) = delete;
    FakePresentCalls& operator=(const FakePresentCalls&) = delete;

    VkSurfaceCapabilitiesKHR capabilities{};
    std::vector<VkSurfaceFormatKHR> formats{{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    std::vector<VkPresentModeKHR> modes{VK_PRESENT_MODE_FIFO_KHR};
    VkResult createAnswer = VK_SUCCESS;
    // Answers given in turn; an empty script answers VK_SUCCESS.
    std::deque<VkResult> acquireScript;
    std::deque<uint32_t> acquireIndexes; // given instead of the next image in turn
    std::deque<VkResult> presentScript;
    std::deque<VkResult> waitScript;
    double clock = 100;
    // Frame waits then answer as a wait that gave up would (the frame is still completed).
    bool failFrameWaits = false;
    // The frames that failed their wait while the stuck flag was up, which the presenter lets go
    // of without destroying; the test destroys them once the presenter is done with them.
    std::vector<Frame*> givenUp;
    // Whether the device "has" present wait: the presenter is then given a wait command.
    bool presentWait = true;

    // What was asked.
    std::vector<std::string> log; // "acquire", "present", "wait for frame", "create", "destroy"
    std::vector<VkSwapchainCreateInfoKHR> made;
    std::vector<uint64_t> destroyed; // swap chains, in order
    std::vector<uint64_t> presentIds; // 0 when a presentation had none
    std::vector<uint64_t> waitTimeouts;
    std::vector<uint64_t> awaitedIds;

    size_t count(const std::string& call) const;

private:
    struct Chain {
        std::vector<VkImage> images;
        std::vector<VkDeviceMemory> memory;
        uint32_t next = 0;
    };
    detail::PresentCalls make(detail::VulkanContext& context);
    void destroyChain(uint64_t handle);
    void signal(VkSemaphore semaphore, bool wait);

    detail::VulkanContext* context_ = nullptr;
    std::map<uint64_t, Chain> chains_;
    uint64_t nextHandle_ = 0x5000;
};

} // namespace orv::vulkan::test
