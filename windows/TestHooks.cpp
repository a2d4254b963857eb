#include "windows/TestHooks.h"

#ifdef MOLLO_TEST_HOOKS
#include "render/ProcessFlags.h"
#include "render/vulkan/frames/FrameImpl.h"
#include "render/vulkan/present/PresentCalls.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace zq::win {

namespace {
[[noreturn]] void hangHere() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
} // namespace

// The hang stands outside the picture's long work (which the watchdog forgives for half an hour).
// Each hook's variable goes first, so that a copy started after this one draws.
void hangThisPicture() {
    orv::host::removeEnvironment("ZQ_TEST_PICTURE_HANGS");
    std::puts("test: this picture hangs");
    orv::blockingWork.fetch_sub(1);
    hangHere();
}

void makeFramesStuck() {
    orv::host::removeEnvironment("ZQ_TEST_FRAME_STUCK");
    std::puts("test: frames are stuck from now on");
    orv::vulkan::detail::frameWaiting().waitForFence = [](VkDevice, VkFence, uint64_t) { return VK_TIMEOUT; };
}

void blockTheFourthPresent() {
    namespace detail = orv::vulkan::detail;
    detail::presentCallsMaker() = [](detail::VulkanContext& context) {
        detail::PresentCalls calls = detail::defaultPresentCalls(context);
        calls.present = [present = calls.present, presents = 0](VkQueue queue, const VkPresentInfoKHR& info) mutable {
            if (++presents < 4)
                return present(queue, info);
            orv::host::removeEnvironment("ZQ_TEST_PRESENT_BLOCKS");
            std::puts("test: this present blocks");
            hangHere();
        };
        return calls;
    };
}

} // namespace zq::win
#endif
