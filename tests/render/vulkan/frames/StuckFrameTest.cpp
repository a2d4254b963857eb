// A frame whose fence never signals, played by a waiter that always times out: ten waits, the
// stuck flag raised once, one report, no callbacks, and nothing the submission uses destroyed.

#include "StuckFrameChecks.h"

namespace {

using namespace orv::vulkan::detail;

class StuckFrames : public mollo::test::StuckFrameFixture {};

TEST_F(StuckFrames, AFenceThatNeverSignalsIsGivenUpAfterTenWaitsAndKeepsEverything) {
    static std::atomic<int> waits{0};
    waits = 0;
    const FrameWaiting kept = frameWaiting();
    frameWaiting().waitForFence = [](VkDevice, VkFence, uint64_t timeout) {
        ++waits;
        EXPECT_EQ(timeout, 1'000'000'000u);
        return VK_TIMEOUT;
    };
    runStuckFrame([] { return waits.load(); });
    frameWaiting() = kept;
    // The work itself did finish: the queue can be waited for, and the buried objects let go.
    unblockAndRelease({});
}

TEST_F(StuckFrames, AFenceThatSignalsAfterSomeWaitsCompletesNormally) {
    static std::atomic<int> waits{0};
    waits = 0;
    const FrameWaiting kept = frameWaiting();
    frameWaiting().waitForFence = [](VkDevice d, VkFence f, uint64_t timeout) {
        // Three and a half seconds: three time-outs, then the fence as it is.
        if (++waits <= 3)
            return VK_TIMEOUT;
        return DeviceFixture::real.WaitForFences(d, 1, &f, VK_TRUE, timeout);
    };
    auto f = frame();
    int done = 0;
    f->whenDone([&] { ++done; });
    ASSERT_TRUE(f->submit());
    EXPECT_TRUE(f->wait());
    frameWaiting() = kept;
    EXPECT_EQ(waits.load(), 4);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(orv::frameStuck.load());
    EXPECT_TRUE(refusals().empty());
}

} // namespace
