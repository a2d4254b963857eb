/*
 * Drives a cache that makes the object for a key once and shares it among threads asking at the
 * same time. The tests hold a making open, by a gate or a short sleep, so that other askers meet
 * it half done, and then check who gets what. They cover success, a making that gives null, one
 * that throws, and the mode that does not wait. The last test follows ownership by letting go of
 * one holder after another.
 */
#include "render/vulkan/pipelines/OnceCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using orv::vulkan::detail::OnceCache;

namespace {

// The serial tells which making an object came from; 0 is what a plain make_shared gives.
struct Made {
    int serial = 0;
};

// Holds a making open until the test lets it finish, so that waiters line up behind it.
struct Gate {
    // The mutex guards both flags. One condition variable serves both directions, so each change
    // wakes all waiters and each checks its own flag.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    // Runs inside the maker. Waiting gives up the mutex, so the test can see `entered` and call
    // release; if the gate is open already, it returns at once.
    void enterAndWait() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

TEST(OnceCache, ManyAskersOfOneKeyGetOneObjectMadeOnce) {
    OnceCache<Made> cache;
    std::atomic<int> makings{0};
    constexpr int kThreads = 12;
    std::vector<std::shared_ptr<Made>> got(kThreads);
    // Lets all twelve threads go together, so that they ask while the key is still absent or being
    // made.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes only its own slot and the slots are read after the joins, so they
            // need no lock.
            got[i] = cache.get(
                "key",
                [&] {
                    ++makings;
                    // Long enough for the other askers to arrive while the making runs.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return std::make_shared<Made>(Made{7});
                },
                false, nullptr);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(makings.load(), 1);
    // Twelve null pointers would also be equal to each other, so the first is checked before the
    // comparison.
    ASSERT_TRUE(got[0]);
    for (const auto& pointer : got)
        EXPECT_EQ(pointer.get(), got[0].get());
    // A later request is a lookup: no making.
    EXPECT_EQ(cache.get("key", [&] { ++makings; return std::make_shared<Made>(); }, false, nullptr), got[0]);
    EXPECT_EQ(makings.load(), 1);
}

TEST(OnceCache, FailedMakingIsForgottenForAskerWaitersAndNextRequest) {
    OnceCache<Made> cache;
    std::atomic<int> makings{0};
    Gate gate;
    // Only the first making stops at the gate. A waiter that comes after the key was forgotten
    // makes its own, and returns null at once instead of blocking.
    auto failing = [&] {
        if (makings++ == 0)
            gate.enterAndWait();
        return std::shared_ptr<Made>{};
    };

    // Starts out non-null, so a null afterwards can only have come from the cache. The waiters'
    // slots start the same way.
    std::shared_ptr<Made> askerResult = std::make_shared<Made>();
    std::thread asker([&] { askerResult = cache.get("key", failing, false, nullptr); });
    // The asker must own the making before any waiter starts, or a waiter could become the maker.
    gate.waitEntered();

    constexpr int kWaiters = 4;
    std::vector<std::shared_ptr<Made>> waiterResults(kWaiters, std::make_shared<Made>());
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&, i] { waiterResults[i] = cache.get("key", failing, false, nullptr); });
    // The waiters find the pending making and block on it.
    while (cache.size() != 1)
        std::this_thread::yield();
    // The asker's entry alone brings the size to one, so this pause is what gives the waiters time
    // to reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.release();
    asker.join();
    for (auto& thread : waiters)
        thread.join();

    EXPECT_FALSE(askerResult);
    for (const auto& result : waiterResults)
        EXPECT_FALSE(result);
    EXPECT_EQ(cache.size(), 0u);

    // The next request tries again, and this time it works.
    const int before = makings.load();
    auto made = cache.get("key", [&] { ++makings; return std::make_shared<Made>(Made{3}); }, false, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->serial, 3);
    // Counted from `before`, because a late waiter may have added a making of its own.
    EXPECT_EQ(makings.load(), before + 1);
}

TEST(OnceCache, NoWaitGivesNothingForAPresentKeyAndMakesAnAbsentOne) {
    OnceCache<Made> cache;
    Gate gate;
    std::thread maker([&] {
        cache.get("pending", [&] { gate.enterAndWait(); return std::make_shared<Made>(); }, false, nullptr);
    });
    gate.waitEntered();

    bool stillBeingMade = false;
    // The gate is still shut here, so a call that waited would never return.
    EXPECT_FALSE(cache.get("pending", [] { return std::make_shared<Made>(); }, true, &stillBeingMade));
    EXPECT_TRUE(stillBeingMade);
    gate.release();
    maker.join();

    // Made already: still nothing, and the flag again.
    stillBeingMade = false;
    // The flag was set back to false just before, so true here comes from this call.
    EXPECT_FALSE(cache.get("pending", [] { return std::make_shared<Made>(); }, true, &stillBeingMade));
    EXPECT_TRUE(stillBeingMade);
    // A null flag is allowed.
    EXPECT_FALSE(cache.get("pending", [] { return std::make_shared<Made>(); }, true, nullptr));

    // Absent: made on the calling thread, and the flag is left alone.
    stillBeingMade = false;
    auto made = cache.get("absent", [] { return std::make_shared<Made>(Made{9}); }, true, &stillBeingMade);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->serial, 9);
    EXPECT_FALSE(stillBeingMade);
}

TEST(OnceCache, ThrowingMakerForgetsTheKeyAndRethrows) {
    OnceCache<Made> cache;
    EXPECT_THROW(cache.get("key", []() -> std::shared_ptr<Made> { throw std::runtime_error("broken"); }, false,
                           nullptr),
                 std::runtime_error);
    EXPECT_EQ(cache.size(), 0u);
    // The key can be made again, so the exception left no broken entry behind.
    EXPECT_TRUE(cache.get("key", [] { return std::make_shared<Made>(); }, false, nullptr));
    cache.forget("key");
    cache.forget("never there");
    EXPECT_EQ(cache.size(), 0u);
}

// Each thread hands out copies of an owner of its own; they must all be the one made object, and a
// copy must keep it alive after the cache has let everything go.
TEST(OnceCache, OwnersHandedToEachThreadAreTheOneObjectAndKeepItAlive) {
    OnceCache<Made> cache;
    // Sees whether the object lives without keeping it alive.
    std::weak_ptr<Made> watch;
    auto made = cache.get("k", [] { return std::make_shared<Made>(Made{7}); }, false, nullptr);
    ASSERT_TRUE(made);
    watch = made;

    // The entry belongs to the cache, so it is used only before the clear below.
    const auto* entry = cache.findMade("k", OnceCache<Made>::hashOf("k"));
    ASSERT_NE(entry, nullptr);
    std::vector<std::shared_ptr<Made>> handed(12);
    std::vector<std::thread> threads;
    // Each thread holds a reference to its slot, so `handed` must not grow or shrink until all are
    // joined.
    for (auto& slot : handed)
        threads.emplace_back([&slot, entry] { slot = entry->owner(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& copy : handed)
        EXPECT_EQ(copy.get(), made.get());
    EXPECT_EQ(cache.findMade("absent", OnceCache<Made>::hashOf("absent")), nullptr);

    std::shared_ptr<Made> last = handed.back();
    handed.clear();
    // The cache, `made` and `last` now let go in turn, and the object must live until the last of
    // them does.
    cache.clear();
    EXPECT_FALSE(watch.expired()) << "the caller's first copy still holds it";
    made.reset();
    ASSERT_FALSE(watch.expired()) << "a handed-out owner holds it after the cache let it go";
    EXPECT_EQ(last->serial, 7);
    last.reset();
    EXPECT_TRUE(watch.expired()) << "nothing holds it any more";
}
