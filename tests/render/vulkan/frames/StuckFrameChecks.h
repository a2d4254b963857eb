#pragma once
// What every stuck-frame test checks, whatever keeps the frame from finishing: a frame with a
// read-back, an upload, a held object and callbacks is submitted and waited for; the wait gives up
// after ten waits, raises the stuck flag once and reports once; waiting again answers at once; and
// neither the wait nor the frame's destruction runs a callback or destroys anything the
// submission uses. Afterwards the test unblocks its queue and lets the buried objects go.

#include "FrameFixture.h"

#include "render/ProcessFlags.h"
#include "render/vulkan/frames/Graveyard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace mollo::test {

struct DestroyCounts {
    std::atomic<int> fences{0}, pools{0}, buffers{0}, queries{0};
};

class StuckFrameFixture : public FrameFixture {
protected:
    static inline DestroyCounts destroyed;

    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;
        orv::frameStuck = false;
        destroyed.fences = destroyed.pools = destroyed.buffers = destroyed.queries = 0;
        using namespace orv::vulkan::detail;
        vk.DestroyFence = [](VkDevice d, VkFence f, const VkAllocationCallbacks* a) {
            ++destroyed.fences;
            real.DestroyFence(d, f, a);
        };
        vk.DestroyCommandPool = [](VkDevice d, VkCommandPool p, const VkAllocationCallbacks* a) {
            ++destroyed.pools;
            real.DestroyCommandPool(d, p, a);
        };
        vk.DestroyBuffer = [](VkDevice d, VkBuffer b, const VkAllocationCallbacks* a) {
            ++destroyed.buffers;
            real.DestroyBuffer(d, b, a);
        };
        vk.DestroyQueryPool = [](VkDevice d, VkQueryPool p, const VkAllocationCallbacks* a) {
            ++destroyed.queries;
            real.DestroyQueryPool(d, p, a);
        };
    }

    void TearDown() override {
        orv::frameStuck = false;
        FrameFixture::TearDown();
    }

    // Submits the frame and checks the wait and the destruction; `waits` tells how many fence waits
    // were made so far.
    void runStuckFrame(const std::function<int()>& waits) {
        using namespace orv::vulkan::detail;
        target_ = target(8, 8);
        auto f = frame();
        addClear(*f, *target_, {1, 1, 1, 1});
        auto r = f->readBack(*target_);
        canaryGone_ = std::make_shared<bool>(false);
        auto canary = std::shared_ptr<int>(new int(1), [gone = canaryGone_](int* p) {
            *gone = true;
            delete p;
        });
        addOutsideWork(*f, [canary](VkCommandBuffer, FrameRecorder& recorder) {
            recorder.keepAlive(canary);
            const uint32_t word = 42;
            VkBuffer buffer;
            uint64_t offset;
            return recorder.uploadBytes(&word, 4, buffer, offset);
        });
        canary.reset();
        int done = 0, timed = 0;
        f->whenDone([&] { ++done; });
        f->whenTimed([&](double) { ++timed; });
        ASSERT_TRUE(f->submit());

        EXPECT_FALSE(f->wait());
        EXPECT_EQ(waits(), 10);
        EXPECT_TRUE(orv::frameStuck.load());
        EXPECT_FALSE(f->wait()); // given up: answered without another wait on the driver
        EXPECT_EQ(waits(), 10);
        f.reset();

        EXPECT_EQ(refusals(), std::vector<std::string>{"A frame has been stuck in the graphics driver for 10 seconds; "
                                                       "it is no longer waited for, and the program starts itself "
                                                       "again."});
        EXPECT_EQ(done, 0);
        EXPECT_EQ(timed, 0);
        EXPECT_FALSE(r->ready);
        EXPECT_FALSE(*canaryGone_);
        EXPECT_EQ(destroyed.fences.load(), 0);
        EXPECT_EQ(destroyed.pools.load(), 0);
        EXPECT_EQ(destroyed.buffers.load(), 0);
        EXPECT_EQ(destroyed.queries.load(), 0);
        EXPECT_EQ(buriedFrames(context), 1u);
    }

    // Runs `unblock`, waits for the queue and destroys what was buried, so that the device can be
    // torn down cleanly.
    void unblockAndRelease(const std::function<void()>& unblock) {
        using namespace orv::vulkan::detail;
        if (unblock)
            unblock();
        {
            std::lock_guard lock(context->queueMutex);
            EXPECT_EQ(vk.QueueWaitIdle(context->queue), VK_SUCCESS);
        }
        releaseBuriedFrames(*context);
        EXPECT_EQ(buriedFrames(context), 0u);
        EXPECT_TRUE(*canaryGone_);
        EXPECT_EQ(destroyed.fences.load(), 1);
        EXPECT_EQ(destroyed.pools.load(), 1);
        target_.reset();
    }

private:
    std::shared_ptr<orv::RenderTarget> target_;
    std::shared_ptr<bool> canaryGone_;
};

} // namespace mollo::test
