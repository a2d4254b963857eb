#include "app/TestHooks.h"

#ifdef MOLLO_TEST_HOOKS
#include "host/Files.h"
#include "host/Log.h"
#include "host/Processes.h"
#include "render/ProcessFlags.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/frames/FrameImpl.h"
#include "render/vulkan/frames/FrameSupport.h"
#include "render/vulkan/present/PresentCalls.h"
#include "app/Commands.h"
#include "app/Files.h"
#include "app/RunState.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace zq::win {

namespace {
[[noreturn]] void hangHere() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
PFN_vkDestroyDevice destroyDeviceItself = nullptr;

void VKAPI_CALL destroyDeviceAndTell(VkDevice device, const VkAllocationCallbacks* allocator) {
    const char line[] = "test: the device is released\n";
    [[maybe_unused]] const ssize_t written = ::write(orv::host::userErrorDescriptor(), line, sizeof line - 1);
    destroyDeviceItself(device, allocator);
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

void holdBeforeTheWindow() {
    std::puts("test: the start is held before its window");
    hangHere();
}

void holdAt(const char* step) {
    static const std::optional<std::string> heldAt = orv::host::readEnvironment("ZQ_TEST_HOLD_AT", 64);
    static bool held = false;
    if (!heldAt || *heldAt != step || std::exchange(held, true))
        return;
    std::printf("test: held at %s\n", step);
    std::fflush(stdout);
    const std::string until = orv::host::readEnvironment("ZQ_TEST_HOLD_UNTIL", 4096).value_or("");
    while (::access(until.c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void makeFramesStuck() {
    orv::host::removeEnvironment("ZQ_TEST_FRAME_STUCK");
    std::puts("test: frames are stuck from now on");
    orv::vulkan::detail::frameWaiting().waitForFence = [](VkDevice, VkFence, uint64_t) { return VK_TIMEOUT; };
}

namespace {
bool holdingThePictureBack = false;
} // namespace

void holdThePictureAfterAChange() {
    if (testHook("ZQ_TEST_WINDOW_CHANGE_LATE"))
        holdingThePictureBack = true;
}

bool pictureHeldBack() {
    if (!std::exchange(holdingThePictureBack, false))
        return false;
    std::puts("test: the picture after the window's change held back 6 s");
    std::this_thread::sleep_for(std::chrono::seconds(6));
    return true;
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

void refuseThePresenter() {
    namespace detail = orv::vulkan::detail;
    detail::presentCallsMaker() = [](detail::VulkanContext& context) {
        detail::PresentCalls calls = detail::defaultPresentCalls(context);
        calls.surfaceFormats = [](VkPhysicalDevice, VkSurfaceKHR, std::vector<VkSurfaceFormatKHR>& formats) {
            formats.clear();
            return VK_SUCCESS;
        };
        return calls;
    };
    destroyDeviceItself = detail::vk.DestroyDevice;
    detail::vk.DestroyDevice = destroyDeviceAndTell;
}

void refuseTheFirstSwapChain() {
    namespace detail = orv::vulkan::detail;
    // Once in the run, whichever presenter asks first.
    const auto refused = std::make_shared<bool>(false);
    detail::presentCallsMaker() = [refused](detail::VulkanContext& context) {
        detail::PresentCalls calls = detail::defaultPresentCalls(context);
        calls.createSwapchain = [made = calls.createSwapchain, refused](VkDevice device,
                                                                        const VkSwapchainCreateInfoKHR& info,
                                                                        VkSwapchainKHR& swapChain) {
            if (std::exchange(*refused, true))
                return made(device, info, swapChain);
            std::printf("test: the swap chain of %u by %u is refused\n", info.imageExtent.width,
                        info.imageExtent.height);
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        };
        return calls;
    };
}

namespace {
// A field of the process's status in kB ("VmRSS", "RssAnon"); 0 when it cannot be read.
long statusKilobytes(const char* field) {
    std::string status;
    int error = 0;
    if (!orv::host::readWholeFile("/proc/self/status", 65536, status, error))
        return 0;
    const std::string name = std::string(field) + ":";
    const size_t at = status.find(name);
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + name.size(), nullptr, 10);
}
} // namespace

void turnScenesForTest(RunState& state) {
    static const long rounds = [] {
        const std::optional<std::string> value = orv::host::readEnvironment("ZQ_TEST_SCENE_ROUNDS", 16);
        return value ? std::strtol(value->c_str(), nullptr, 10) : 0L;
    }();
    // A leak planted for the memory test's own check: this many kB taken and never given back at
    // the end of each round.
    static const long leakedEachRound = [] {
        const std::optional<std::string> value = orv::host::readEnvironment("ZQ_TEST_LEAK_KB_EACH_ROUND", 16);
        return value ? std::strtol(value->c_str(), nullptr, 10) : 0L;
    }();
    static uint64_t ended = 0, shownAtEnd = 0, madeIndex = 0;
    static bool making = false, told = true;
    const uint64_t count = state.catalogue.size();
    if (rounds <= 0 || count == 0)
        return;
    if (state.making) {
        making = true;
        madeIndex = state.making->index;
        return;
    }
    if (making) {
        making = false;
        ++ended;
        shownAtEnd = state.picturesShown;
        told = false;
    }
    if (ended == 0)
        return;
    if (state.place && state.sceneIndex.load() == madeIndex && state.picturesShown < shownAtEnd + 5)
        return;
    // Settled: the scene made last has drawn its pictures, and the frames that held the one before
    // it are done. What is kept only for reuse is handed back before the reading (the allocator's
    // free pages, the upload buffers kept for the next upload of their size), so that it tells
    // what is held, not what the caches happen to hold.
    if (!told) {
        told = true;
        static std::vector<std::vector<char>> leaked;
        if (leakedEachRound > 0 && ended % count == 0)
            leaked.emplace_back(size_t(leakedEachRound) * 1024, char(ended)); // touched, never let go
        if (auto* support = dynamic_cast<orv::vulkan::detail::FrameSupport*>(state.device.get()))
            if (orv::vulkan::detail::VulkanContext* context = support->context())
                context->staging.release(*context);
        orv::host::returnFreeMemory();
        std::printf("test: %llu makings ended, %ld kB resident, %ld kB of it anonymous, %llu kB allocated\n",
                    static_cast<unsigned long long>(ended), statusKilobytes("VmRSS"), statusKilobytes("RssAnon"),
                    static_cast<unsigned long long>(orv::host::heapBytesInUse() / 1024));
        std::fflush(stdout);
    }
    if (ended >= static_cast<uint64_t>(rounds) * count)
        return;
    chooseScene(state, (madeIndex + 1) % count);
    // A making may be done before the next turn looks: it is counted from here, not from being seen.
    if (state.making) {
        making = true;
        madeIndex = state.making->index;
    }
}

} // namespace zq::win
#endif
