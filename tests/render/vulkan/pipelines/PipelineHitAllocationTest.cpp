// A request of a pipeline made already allocates nothing, on the thread that made it and on others,
// while a request under a new recipe label still writes its recipe down once. Its own program: the
// global operator new here counts every allocation of the process while counting is on.

#include "render/vulkan/device/VulkanDevice.h"
#include "tests/render/vulkan/support/PipelineTestDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using orv::PixelFormat;
using orv::vulkan::test::PipelineTestDevice;

std::shared_ptr<orv::Pipeline> request(orv::vulkan::VulkanDevice& device, uint32_t samples = 1) {
    return device.createPipeline("pl_half", "pl_solid", PixelFormat::RGBA16Float, false, true, false, true, samples);
}

// Allocations made by `requests` requests of the made pipeline `expected` on this thread.
long allocationsOf(orv::vulkan::VulkanDevice& device, int requests, const orv::Pipeline* expected) {
    bool same = true;
    counting = true;
    const long before = allocations.load();
    for (int i = 0; i < requests; ++i)
        same = same && request(device).get() == expected;
    const long made = allocations.load() - before;
    counting = false;
    EXPECT_TRUE(same);
    return made;
}

TEST(PipelineHit, ARequestOfAMadePipelineAllocatesNothing) {
    PipelineTestDevice t;
    ASSERT_TRUE(t.ok());
    auto& device = *t.device;
    const std::shared_ptr<orv::Pipeline> made = request(device);
    ASSERT_TRUE(made);
    EXPECT_EQ(allocationsOf(device, 100, made.get()), 0);

    // Another thread's first request may size its own key buffer; none after that.
    long otherLater = -1;
    std::thread other([&] {
        request(device);
        otherLater = allocationsOf(device, 100, made.get());
    });
    other.join();
    EXPECT_EQ(otherLater, 0);

    // A new label writes the recipe down once more (the long way, once), then hits are free again;
    // back under the first label nothing new is written.
    device.setRecipeLabel("second");
    EXPECT_EQ(request(device).get(), made.get());
    EXPECT_EQ(allocationsOf(device, 100, made.get()), 0);
    device.setRecipeLabel("");
    EXPECT_EQ(request(device).get(), made.get());
    EXPECT_EQ(allocationsOf(device, 100, made.get()), 0);
    const auto recipes = device.recipes();
    ASSERT_EQ(recipes.size(), 2u);
    EXPECT_EQ(recipes[0].label, "");
    EXPECT_EQ(recipes[1].label, "second");

    // A key not yet made still goes through the cache and is made once.
    const std::shared_ptr<orv::Pipeline> four = request(device, 4);
    ASSERT_TRUE(four);
    EXPECT_NE(four.get(), made.get());
    EXPECT_EQ(allocationsOf(device, 10, made.get()), 0);
    EXPECT_EQ(request(device, 4).get(), four.get());
    EXPECT_EQ(device.recipes().size(), 3u);
}

} // namespace
