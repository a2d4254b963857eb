// Guarded driver calls: the faults the guard takes, over and over on several threads, and those it
// lets through to end the process.

#include "render/vulkan/driver/GuardedCall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

using orv::vulkan::detail::callGuarded;
using orv::vulkan::detail::driverFailureText;

namespace {

// Hands callGuarded small functions that fault on purpose and checks which faults come back as
// false with a code and which still end the process. One table of faults serves both the single
// pass and the threaded test, where ordinary calls are mixed in. The faults that must get through
// run in death tests, and the last test checks the sentence made from a code.
int* volatile nowhere = nullptr;
// Volatile makes the compiler read these values at run time, so it cannot foresee the fault and
// drop or replace the operation.
volatile int zero = 0;
volatile int seven = 7;

int32_t nullWrite(void*) {
    *nowhere = 1;
    return 0;
}

int32_t illegalInstruction(void*) {
    __builtin_trap();
}

int32_t divideByZero(void*) {
    return seven / zero;
}

// Returns a non-zero number, so the tests also show that callGuarded's true means "it returned",
// whatever the value.
int32_t addOne(void* argument) {
    return ++*static_cast<int*>(argument);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Each call must really use stack: the volatile array takes room, and adding room[0] after the
// inner call keeps it from becoming a loop through a tail call.
__attribute__((noinline)) int32_t overflowStack(void* depth) {
    volatile char room[512];
    room[0] = 1;
    return overflowStack(static_cast<char*>(depth) + 1) + room[0];
}
#pragma GCC diagnostic pop

struct Fault {
    const char* what;
    int32_t (*call)(void*);
    uint32_t code;
};
const Fault kFaults[] = {
    {"null write", nullWrite, 0xC0000005},
    {"illegal instruction", illegalInstruction, 0xC000001D},
    {"integer division by zero", divideByZero, 0xC0000094},
};

} // namespace

TEST(GuardedCall, ReturnsFalseWithTheFaultsCode) {
    for (const Fault& fault : kFaults) {
        // Reset for each fault, so a code left from the previous one cannot pass.
        uint32_t code = 0;
        EXPECT_FALSE(callGuarded(fault.call, nullptr, &code)) << fault.what;
        EXPECT_EQ(code, fault.code) << fault.what;
    }
    int value = 41;
    uint32_t code = 0xABCD;
    EXPECT_TRUE(callGuarded(addOne, &value, &code));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(code, 0xABCDu) << "a call that returns leaves the code alone";
}

TEST(GuardedCall, GoesOnWorkingAcrossManyFaultsOnSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    // One int per thread, sized beforehand, so the threads write separate elements without a lock;
    // they are read only after the joins.
    std::vector<int> wrong(kThreads, 0);
    std::vector<int> sums(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong, &sums] {
            for (int i = 0; i < kRounds; ++i) {
                // Starting at t makes the threads differ in which fault they take in a given
                // round. The 3 is the length of kFaults and must follow it.
                const Fault& fault = kFaults[(i + t) % 3];
                uint32_t code = 0;
                if (callGuarded(fault.call, nullptr, &code) || code != fault.code)
                    ++wrong[t];
                // Ordinary guarded work between the faults still runs and returns.
                if (!callGuarded(addOne, &sums[t], &code))
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_EQ(sums[t], kRounds) << "thread " << t;
    }
}

TEST(GuardedCallDeath, LetsOtherFaultsAndExceptionsEndTheProcess) {
    // This style runs the test program afresh for each death test, so threads started by earlier
    // tests do no harm.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint32_t code = 0;
    // A stack overflow raises SIGSEGV just as the null write does, yet must not be taken, so the
    // signal number alone cannot decide.
    EXPECT_EXIT(callGuarded(overflowStack, nullptr, &code), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(callGuarded([](void*) -> int32_t { __asm__ volatile("int3"); return 0; }, nullptr, &code),
                testing::KilledBySignal(SIGTRAP), "");
    // The exception must not turn into a false return; it ends in std::terminate, hence SIGABRT.
    EXPECT_EXIT(callGuarded([](void*) -> int32_t { throw std::runtime_error("driver"); }, nullptr, &code),
                testing::KilledBySignal(SIGABRT), "");
}

TEST(GuardedCall, DriverFailureText) {
    EXPECT_EQ(driverFailureText(0), "");
    EXPECT_EQ(driverFailureText(0xC0000005),
              " (the graphics driver's shader compiler failed inside it, exception 0xC0000005, and the program "
              "went on without it)");
    // With its top bit set, this code would show up a signed conversion.
    EXPECT_EQ(driverFailureText(0x80000002),
              " (the graphics driver's shader compiler failed inside it, exception 0x80000002, and the program "
              "went on without it)");
}
