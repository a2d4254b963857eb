#include "windows/TestHooks.h"

#ifdef MOLLO_TEST_HOOKS
#include "render/ProcessFlags.h"
#include "render/vulkan/frames/FrameImpl.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace zq::win {

// The hang stands outside the picture's long work (which the watchdog forgives for half an hour).
// Each hook's variable goes first, so that a copy started after this one draws.
void hangThisPicture() {
    orv::host::removeEnvironment("ZQ_TEST_PICTURE_HANGS");
    std::puts("test: this picture hangs");
    orv::blockingWork.fetch_sub(1);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void makeFramesStuck() {
    orv::host::removeEnvironment("ZQ_TEST_FRAME_STUCK");
    std::puts("test: frames are stuck from now on");
    orv::vulkan::detail::frameWaiting().waitForFence = [](VkDevice, VkFence, uint64_t) { return VK_TIMEOUT; };
}

} // namespace zq::win
#endif
