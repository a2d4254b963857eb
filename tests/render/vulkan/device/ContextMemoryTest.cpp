/*
 * Tests the helpers that allocate memory, make buffers and run one-off command buffers, by
 * swapping entries of the global function table vk for lambdas that count, fail or log and then
 * mostly pass the call on to the saved table, real. The lambdas become plain function pointers and
 * so cannot capture; what they record goes into the globals calls, lockWatch and seenCompute. A
 * test that wants both counts and a failure calls watchCalls first and puts its failing entry in
 * afterwards, since watchCalls would overwrite it. Releases are proved by matching the counts of
 * making and freeing calls.
 */
#include "tests/render/vulkan/device/DeviceFixture.h"

#include "render/vulkan/memory/ContextMemory.h"
#include "render/vulkan/driver/DriverCallWatch.h"
#include "render/vulkan/driver/VulkanResults.h"

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace orv::vulkan::detail;

namespace {

// The lambdas reach the saved table as ContextMemory::real, some from outside the tests, so real
// has to stay a static member that free functions can use.
class ContextMemory : public mollo::test::DeviceFixture {};

// Counts of the calls the seam watched.
struct Calls {
    // Atomic, as a driver call can come from a thread other than the one that reads the counts.
    std::atomic<int> allocateCommands{0}, freeCommands{0}, createFence{0}, destroyFence{0}, submit{0};
    std::atomic<int> allocateMemory{0}, freeMemory{0}, createBuffer{0}, destroyBuffer{0};
};
Calls calls;

// Zeroes the counts and puts a counting entry in front of nine driver functions. The count goes up
// before the call is passed on, so a call that the driver refuses is counted too. Entries not
// named here stay as they were.
void watchCalls() {
    // Atomics cannot be assigned from a fresh Calls, so the object is destroyed and built again in
    // the same place. No other thread may be making watched calls while this happens.
    calls.~Calls();
    new (&calls) Calls;
    vk.AllocateCommandBuffers = [](VkDevice d, const VkCommandBufferAllocateInfo* i, VkCommandBuffer* c) {
        ++calls.allocateCommands;
        return ContextMemory::real.AllocateCommandBuffers(d, i, c);
    };
    vk.FreeCommandBuffers = [](VkDevice d, VkCommandPool p, uint32_t n, const VkCommandBuffer* c) {
        ++calls.freeCommands;
        ContextMemory::real.FreeCommandBuffers(d, p, n, c);
    };
    vk.CreateFence = [](VkDevice d, const VkFenceCreateInfo* i, const VkAllocationCallbacks* a, VkFence* f) {
        ++calls.createFence;
        return ContextMemory::real.CreateFence(d, i, a, f);
    };
    vk.DestroyFence = [](VkDevice d, VkFence f, const VkAllocationCallbacks* a) {
        ++calls.destroyFence;
        ContextMemory::real.DestroyFence(d, f, a);
    };
    vk.QueueSubmit2 = [](VkQueue q, uint32_t n, const VkSubmitInfo2* s, VkFence f) {
        ++calls.submit;
        return ContextMemory::real.QueueSubmit2(q, n, s, f);
    };
    vk.AllocateMemory = [](VkDevice d, const VkMemoryAllocateInfo* i, const VkAllocationCallbacks* a,
                           VkDeviceMemory* m) {
        ++calls.allocateMemory;
        return ContextMemory::real.AllocateMemory(d, i, a, m);
    };
    vk.FreeMemory = [](VkDevice d, VkDeviceMemory m, const VkAllocationCallbacks* a) {
        ++calls.freeMemory;
        ContextMemory::real.FreeMemory(d, m, a);
    };
    vk.CreateBuffer = [](VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a, VkBuffer* b) {
        ++calls.createBuffer;
        return ContextMemory::real.CreateBuffer(d, i, a, b);
    };
    vk.DestroyBuffer = [](VkDevice d, VkBuffer b, const VkAllocationCallbacks* a) {
        ++calls.destroyBuffer;
        ContextMemory::real.DestroyBuffer(d, b, a);
    };
}

TEST_F(ContextMemory, KindsAllocateAndMapAsTheyShould) {
    struct Case {
        MemoryKind kind;
        bool mapped;
    };
    // Only the two kinds that the processor writes or reads are mapped; Device and Transient
    // memory must leave the pointer null.
    for (Case c : {Case{MemoryKind::Device, false}, Case{MemoryKind::Upload, true}, Case{MemoryKind::Readback, true},
                   Case{MemoryKind::Transient, false}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        BufferAllocation buffer;
        ASSERT_TRUE(makeBuffer(*context, 256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, c.kind, buffer, "A test buffer"));
        EXPECT_NE(buffer.buffer, VK_NULL_HANDLE);
        EXPECT_NE(buffer.block.memory, VK_NULL_HANDLE);
        // The driver may ask for more than the 256 bytes of the buffer, so the block can be larger
        // but never smaller.
        EXPECT_GE(buffer.block.size, 256u);
        EXPECT_EQ(buffer.block.mapped != nullptr, c.mapped);
        destroyBuffer(*context, buffer);
        EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
        EXPECT_EQ(buffer.block.memory, VK_NULL_HANDLE);
        // An emptied record goes back to its starting values, and coherent starts as true, not
        // false.
        EXPECT_TRUE(buffer.block.coherent);
        destroyBuffer(*context, buffer); // harmless on an empty record
    }
    EXPECT_TRUE(refusals().empty());
}

TEST_F(ContextMemory, NoAllowedTypeIsCountedAndReported) {
    const uint64_t before = context->driverFailureCount.load();
    // The third field is the mask of allowed memory types. With no bit set no type can match,
    // whatever kind is asked for, so one set of requirements serves all three attempts below.
    VkMemoryRequirements requirements{64, 16, 0};
    MemoryBlock block;
    watchCalls();
    EXPECT_FALSE(allocateMemory(*context, requirements, MemoryKind::Upload, block, "Staging for a picture"));
    // The search for a type fails before the driver is asked to allocate, yet it still counts as a
    // driver failure.
    EXPECT_EQ(calls.allocateMemory.load(), 0);
    EXPECT_EQ(context->driverFailureCount.load(), before + 1);
    EXPECT_EQ(block.memory, VK_NULL_HANDLE);
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0], "Staging for a picture: these graphics offer no memory of the kind it needs.  Updating "
                             "the graphics driver is the remedy; if that does not help, this graphics card cannot "
                             "run it.");

    // Counted in a muted thread too, though not reported.
    clearMessages();
    {
        // Muting lasts until the closing brace, so the checks after it see what the muted call
        // left behind.
        MuteScope mute;
        EXPECT_FALSE(allocateMemory(*context, requirements, MemoryKind::Device, block, "Muted"));
    }
    EXPECT_EQ(context->driverFailureCount.load(), before + 2);
    EXPECT_TRUE(refusals().empty());

    // A thread that carries a driver-call watch counts the failure on it as well.
    std::thread([&] {
        DriverCallWatch watch;
        // The watch has to be set from inside the new thread, as it is that thread's failures it
        // should count.
        currentWatch = &watch;
        EXPECT_FALSE(allocateMemory(*context, requirements, MemoryKind::Readback, block, "Watched"));
        // Cleared before watch goes out of scope, so that nothing points at a dead local.
        currentWatch = nullptr;
        EXPECT_EQ(watch.driverFailureCount.load(), 1u);
        // Having no fitting memory type is a failure of its own and must not be taken for running
        // out of memory.
        EXPECT_EQ(watch.outOfMemoryCount.load(), 0u);
    }).join();
    // The plain, muted and watched attempts add one each: a watch counts in addition to the
    // context, not in its place.
    EXPECT_EQ(context->driverFailureCount.load(), before + 3);
}

TEST_F(ContextMemory, AFailedMappingFreesTheMemory) {
    watchCalls();
    // watchCalls leaves MapMemory alone, so the allocation really happens and is counted, and only
    // the step after it fails.
    vk.MapMemory = [](VkDevice, VkDeviceMemory, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags, void**) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    };
    // With all mask bits set any memory type is allowed, so the call gets as far as mapping.
    VkMemoryRequirements requirements{256, 16, ~0u};
    MemoryBlock block;
    EXPECT_FALSE(allocateMemory(*context, requirements, MemoryKind::Upload, block, "Staging for a buffer"));
    EXPECT_EQ(calls.allocateMemory.load(), 1);
    EXPECT_EQ(calls.freeMemory.load(), 1);
    EXPECT_EQ(block.memory, VK_NULL_HANDLE);
    EXPECT_EQ(block.mapped, nullptr);
    // The whole record is emptied, not just the handle, so a caller cannot take a leftover size or
    // pointer for a live block.
    EXPECT_EQ(block.size, 0u);
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0], "Staging for a buffer: mapping memory failed (VK_ERROR_MEMORY_MAP_FAILED).  This is a "
                             "fault in the program, not in this computer or anything you did.");
}

TEST_F(ContextMemory, AFailedBindingReleasesBufferAndMemory) {
    watchCalls();
    // Binding comes after both the buffer and its memory exist, so this failure is the one that
    // has two things to undo.
    vk.BindBufferMemory = [](VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    };
    const uint64_t before = context->outOfMemoryCount.load();
    BufferAllocation buffer;
    EXPECT_FALSE(makeBuffer(*context, 128, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryKind::Upload, buffer,
                            "A buffer of 128 bytes"));
    EXPECT_EQ(calls.createBuffer.load(), 1);
    EXPECT_EQ(calls.destroyBuffer.load(), 1);
    EXPECT_EQ(calls.allocateMemory.load(), 1);
    EXPECT_EQ(calls.freeMemory.load(), 1);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.block.memory, VK_NULL_HANDLE);
    EXPECT_TRUE(buffer.block.coherent);
    // This error goes to the out-of-memory count, where a missing memory type went to the driver
    // failures.
    EXPECT_EQ(context->outOfMemoryCount.load(), before + 1);
    ASSERT_EQ(refusals().size(), 1u);
    // rfind from position 0 matches only at the start. The advice that follows the two spaces is
    // left open.
    EXPECT_EQ(refusals()[0].rfind("A buffer of 128 bytes: binding a buffer's memory failed "
                                  "(VK_ERROR_OUT_OF_DEVICE_MEMORY).  ",
                                  0),
              0u);
}

TEST_F(ContextMemory, SubmitOnceRunsTheCommands) {
    BufferAllocation buffer;
    ASSERT_TRUE(makeBuffer(*context, 64, VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryKind::Readback, buffer, "Filled"));
    watchCalls();
    EXPECT_TRUE(submitOnce(
        *context, [&](VkCommandBuffer commands) { vk.CmdFillBuffer(commands, buffer.buffer, 0, 64, 0x01020304u); },
        "Filling a buffer"));
    // No wait is needed here, since submitOnce returns only after the fence has signalled. 64
    // bytes are 16 words of 4 bytes.
    const auto* words = static_cast<const uint32_t*>(buffer.block.mapped);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(words[i], 0x01020304u);
    EXPECT_EQ(calls.allocateCommands.load(), 1);
    EXPECT_EQ(calls.freeCommands.load(), 1);
    EXPECT_EQ(calls.createFence.load(), 1);
    EXPECT_EQ(calls.destroyFence.load(), 1);
    destroyBuffer(*context, buffer);
}

// Fails each step of submitOnce in turn, in the order the steps run, so every row has one more
// thing made, or one step further reached, than some row before it. The frees must match what
// existed at that point.
TEST_F(ContextMemory, AFailedStepFreesWhatSubmitOnceMade) {
    struct Case {
        const char* step;
        // Puts the failing entry into vk. It runs after watchCalls, and replaces the counting
        // entry where both touch the same function.
        void (*fail)();
        // The frees and submissions expected. In the fence row, for instance, the command buffer
        // was made and is freed once, while no fence exists to destroy and nothing is submitted:
        // 1, 0, 0.
        int commandBuffers, fences, submits;
        const char* sentence;
    };
    const Case cases[] = {
        {"command buffer", [] { vk.AllocateCommandBuffers = [](VkDevice, const VkCommandBufferAllocateInfo*,
                                                              VkCommandBuffer*) {
             // This entry takes the place of the counting one, so it counts for itself; the loop
             // expects one allocation in every row.
             ++calls.allocateCommands; return VK_ERROR_OUT_OF_DEVICE_MEMORY; }; },
         0, 0, 0, "Clearing a volume: a command buffer failed (VK_ERROR_OUT_OF_DEVICE_MEMORY).  "},
        {"fence", [] { vk.CreateFence = [](VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*,
                                           VkFence*) { return VK_ERROR_OUT_OF_HOST_MEMORY; }; },
         1, 0, 0, "Clearing a volume: a fence failed (VK_ERROR_OUT_OF_HOST_MEMORY).  "},
        {"begin", [] { vk.BeginCommandBuffer = [](VkCommandBuffer, const VkCommandBufferBeginInfo*) {
             return VK_ERROR_OUT_OF_HOST_MEMORY; }; },
         1, 1, 0, "Clearing a volume: beginning to record failed (VK_ERROR_OUT_OF_HOST_MEMORY).  "},
        {"end", [] { vk.EndCommandBuffer = [](VkCommandBuffer) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; }; },
         1, 1, 0, "Clearing a volume: ending the recording failed (VK_ERROR_OUT_OF_DEVICE_MEMORY).  "},
        {"submit", [] { vk.QueueSubmit2 = [](VkQueue, uint32_t, const VkSubmitInfo2*, VkFence) {
             ++calls.submit; return VK_ERROR_INITIALIZATION_FAILED; }; },
         1, 1, 1, "Clearing a volume: handing it to the graphics failed (VK_ERROR_INITIALIZATION_FAILED).  "},
        // The work itself finishes, so that nothing is given back while the graphics still use it.
        {"wait", [] { vk.WaitForFences = [](VkDevice d, uint32_t n, const VkFence* f, VkBool32 all, uint64_t t) {
             ContextMemory::real.WaitForFences(d, n, f, all, t); return VK_ERROR_OUT_OF_HOST_MEMORY; }; },
         1, 1, 1, "Clearing a volume: waiting for it failed (VK_ERROR_OUT_OF_HOST_MEMORY).  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The order matters: real clears the last row's failure, watchCalls then zeroes and
        // counts, and only then does this row's failure go in on top.
        vk = real;
        watchCalls();
        c.fail();
        clearMessages();
        EXPECT_FALSE(submitOnce(*context, [](VkCommandBuffer) {}, "Clearing a volume"));
        EXPECT_EQ(calls.allocateCommands.load(), 1);
        EXPECT_EQ(calls.freeCommands.load(), c.commandBuffers);
        // A row with no fence expects 0 here for one of two reasons: the command buffer row stops
        // before the fence, and the fence row's failing entry does not count its call.
        EXPECT_EQ(calls.createFence.load(), c.fences == 0 ? 0 : 1);
        EXPECT_EQ(calls.destroyFence.load(), c.fences);
        EXPECT_EQ(calls.submit.load(), c.submits);
        ASSERT_EQ(refusals().size(), 1u);
        EXPECT_EQ(refusals()[0].rfind(c.sentence, 0), 0u) << refusals()[0];
        // Nothing is left held: the next submission goes through.
        vk = real;
        // A lock still held from the failed attempt would keep this second submission from
        // finishing.
        EXPECT_TRUE(submitOnce(*context, [](VkCommandBuffer) {}, "After a failure"));
    }
}

TEST_F(ContextMemory, ALostDeviceRefusesAtOnceWithoutALock) {
    context->lost = true;
    watchCalls();
    // held tells the test that both locks are taken, and release lets the holder go. Without the
    // first, submitOnce could run before the locks were held and prove nothing.
    std::promise<void> held, release;
    std::thread holder([&] {
        // Pool before queue is the order in which submitOnce takes them too.
        std::lock_guard pool(context->poolMutex);
        std::lock_guard queue(context->queueMutex);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // The holder lets go only after this returns, so if submitOnce waited for either lock the test
    // would hang. The recording function must not run either.
    EXPECT_FALSE(submitOnce(*context, [](VkCommandBuffer) { ADD_FAILURE() << "recorded"; }, "Uploading a picture"));
    release.set_value();
    holder.join();
    EXPECT_EQ(calls.allocateCommands.load(), 0);
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0], "Uploading a picture was refused: the graphics were lost earlier, and the device must be "
                             "made again.");
    context->lost = false;
}

// What the seam saw of two submissions running at once.
struct LockWatch {
    VulkanContext* context = nullptr;
    std::mutex eventsMutex;
    std::vector<std::string> events;
    // All four flags start true and are only ever lowered, so one wrong moment in any submission
    // stays visible at the end.
    std::atomic<bool> queueHeldAtSubmit{true}, poolHeldAtSubmit{true};
    std::atomic<bool> queueFreeWhileWaiting{true}, poolHeldWhileWaiting{true};

    void note(std::string e) {
        std::lock_guard lock(eventsMutex);
        events.push_back(std::move(e));
    }
    // Whether another thread finds the mutex held.
    static bool heldElsewhere(std::mutex& m) {
        return std::async(std::launch::async, [&m] {
                   if (!m.try_lock())
                       return true;
                   m.unlock();
                   return false;
               }).get();
    }
};
LockWatch lockWatch;

TEST_F(ContextMemory, TwoThreadsSubmitOneAfterTheOtherInLockOrder) {
    lockWatch.context = context;
    lockWatch.events.clear();
    vk.AllocateCommandBuffers = [](VkDevice d, const VkCommandBufferAllocateInfo* i, VkCommandBuffer* c) {
        lockWatch.note("begin");
        return ContextMemory::real.AllocateCommandBuffers(d, i, c);
    };
    vk.QueueSubmit2 = [](VkQueue q, uint32_t n, const VkSubmitInfo2* s, VkFence f) {
        // A submission needs both locks: the queue's for the queue itself, and the pool's because
        // its command buffer is still in use.
        if (!LockWatch::heldElsewhere(lockWatch.context->queueMutex))
            lockWatch.queueHeldAtSubmit = false;
        if (!LockWatch::heldElsewhere(lockWatch.context->poolMutex))
            lockWatch.poolHeldAtSubmit = false;
        return ContextMemory::real.QueueSubmit2(q, n, s, f);
    };
    vk.WaitForFences = [](VkDevice d, uint32_t n, const VkFence* f, VkBool32 all, uint64_t t) {
        // The pool lock keeps the other submitter away from the queue, so a queue lock found held
        // here would be this thread's own, kept too long.
        if (LockWatch::heldElsewhere(lockWatch.context->queueMutex))
            lockWatch.queueFreeWhileWaiting = false;
        if (!LockWatch::heldElsewhere(lockWatch.context->poolMutex))
            lockWatch.poolHeldWhileWaiting = false;
        // Give the other thread time to reach the pool lock, were it not held.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const VkResult r = ContextMemory::real.WaitForFences(d, n, f, all, t);
        // Noted once the real wait is over and before the command buffer is freed, so each
        // submission logs begin, signalled, end.
        lockWatch.note("signalled");
        return r;
    };
    vk.FreeCommandBuffers = [](VkDevice d, VkCommandPool p, uint32_t n, const VkCommandBuffer* c) {
        lockWatch.note("end");
        ContextMemory::real.FreeCommandBuffers(d, p, n, c);
    };

    std::atomic<int> ran{0};
    auto submitter = [&] {
        for (int i = 0; i < 3; ++i)
            if (submitOnce(*context, [](VkCommandBuffer) {}, "Uploading a buffer"))
                ++ran;
    };
    std::thread a(submitter), b(submitter);
    a.join();
    b.join();

    EXPECT_EQ(ran.load(), 6);
    // Two threads with three submissions each make six, and each logs three events: 18.
    ASSERT_EQ(lockWatch.events.size(), 18u);
    // Taken in threes, the events show that no submission starts inside another. Had the pool lock
    // been dropped during the wait, the other thread's begin could land at i + 1.
    for (size_t i = 0; i < lockWatch.events.size(); i += 3) {
        EXPECT_EQ(lockWatch.events[i], "begin") << i;
        EXPECT_EQ(lockWatch.events[i + 1], "signalled") << i;
        EXPECT_EQ(lockWatch.events[i + 2], "end") << i;
    }
    EXPECT_TRUE(lockWatch.queueHeldAtSubmit.load());
    EXPECT_TRUE(lockWatch.poolHeldAtSubmit.load());
    EXPECT_TRUE(lockWatch.queueFreeWhileWaiting.load());
    EXPECT_TRUE(lockWatch.poolHeldWhileWaiting.load());
}

} // namespace

#include "render/vulkan/driver/ComputePipelineCall.h"
#include "render/vulkan/driver/GuardedCall.h"

namespace {

// The arguments of the last call, kept so that the test can compare them after the guarded call
// has returned.
struct SeenCompute {
    VkDevice device;
    VkPipelineCache cache;
    uint32_t count;
    const VkComputePipelineCreateInfo* info;
    const VkAllocationCallbacks* callbacks;
} seenCompute;

TEST_F(ContextMemory, TheGuardedComputeCallKeepsItsAnswer) {
    vk.CreateComputePipelines = [](VkDevice d, VkPipelineCache c, uint32_t n, const VkComputePipelineCreateInfo* i,
                                   const VkAllocationCallbacks* a, VkPipeline*) {
        seenCompute = {d, c, n, i, a};
        return VK_ERROR_INITIALIZATION_FAILED;
    };
    // Only the structure type is set and the rest is zero. That is enough, as the replaced entry
    // never looks inside it.
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    VkPipeline pipeline = VK_NULL_HANDLE;
    ComputePipelineCall call{context, &info, &pipeline};
    uint32_t exceptionCode = 0;
    // True means that the call ran to its end without an exception, not that Vulkan succeeded: the
    // error comes back separately in call.result.
    EXPECT_TRUE(callGuarded(callCreateComputePipelines, &call, &exceptionCode));
    EXPECT_EQ(exceptionCode, 0u);
    EXPECT_EQ(call.result, VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(seenCompute.device, context->device);
    EXPECT_EQ(seenCompute.cache, context->pipelineCache);
    EXPECT_EQ(seenCompute.count, 1u);
    // Compared by address: the caller's own structure has to reach the driver, not a copy.
    EXPECT_EQ(seenCompute.info, &info);
    EXPECT_EQ(seenCompute.callbacks, nullptr);
}

} // namespace
