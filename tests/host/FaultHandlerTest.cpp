// The fault handler under the crash reports and the driver-call guard: signal-to-code mapping,
// alternate stacks on every thread, guards that nest and pass on what they do not take, and the
// filters' view of each fault.

#include "host/FaultHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace orv::host;

namespace {

int* volatile nowhere = nullptr;

int32_t nullWrite(void*) {
    *nowhere = 1;
    return 0;
}

int32_t illegalInstruction(void*) {
    __builtin_trap();
}

std::atomic<int> firstChanceSeen{0};
std::atomic<int> unhandledSeen{0};
std::atomic<uint32_t> lastFirstChanceCode{0};

long countFirstChance(const FaultRecord* record) {
    lastFirstChanceCode = record->code;
    ++firstChanceSeen;
    return kContinueSearch;
}

long countUnhandled(const FaultRecord*) {
    ++unhandledSeen;
    return kContinueSearch;
}

} // namespace

TEST(FaultHandler, SignalsMapToTheWindowsCodes) {
    struct Case {
        int signal;
        int signalCode;
        bool atStackEnd;
        uint32_t code;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005},  {SIGSEGV, SEGV_ACCERR, false, 0xC0000005},
        {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD},   {SIGBUS, BUS_ADRERR, false, 0xC0000006},
        {SIGBUS, BUS_OBJERR, false, 0xC0000006},    {SIGBUS, BUS_ADRALN, false, 0x80000002},
        {SIGILL, ILL_ILLOPN, false, 0xC000001D},    {SIGILL, ILL_PRVOPC, false, 0xC0000096},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094},    {SIGFPE, FPE_INTOVF, false, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008E},    {SIGFPE, FPE_FLTSUB, false, 0xC000008C},
        {SIGABRT, 0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faultCode(c.signal, c.signalCode, c.atStackEnd), c.code) << c.signal << "/" << c.signalCode;
}

TEST(FaultHandler, EveryThreadGetsAnAlternateStack) {
    ASSERT_TRUE(installFaultHandlers());
    EXPECT_TRUE(hasAlternateStack());

    bool onStdThread = false;
    std::thread([&] { onStdThread = hasAlternateStack(); }).join();
    EXPECT_TRUE(onStdThread);

    // A thread made directly, with attributes of its own.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    bool onPthread = false;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* result) -> void* {
                      *static_cast<bool*>(result) = hasAlternateStack();
                      return nullptr;
                  },
                  &onPthread),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(onPthread);

    // A thread that a library loaded at run time starts, as the graphics driver's are.
    void* library = dlopen(THREAD_STARTER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto ask = reinterpret_cast<int (*)()>(dlsym(library, "libraryThreadHasAlternateStack"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask(), 1);
    dlclose(library);
}

TEST(FaultHandler, GuardsNestAndTheInnermostTakerWins) {
    const uint32_t accessOnly[] = {kAccessViolation};
    const uint32_t illegalOnly[] = {kIllegalInstruction};

    struct Nested {
        const uint32_t* codes;
        int32_t (*call)(void*);
        bool innerReturned = false;
        uint32_t innerCode = 0;
    };
    static Nested nested;
    const auto outerCall = [](void*) -> int32_t {
        nested.innerReturned = runGuarded(nested.call, nullptr, nested.codes, 1, &nested.innerCode);
        return 0;
    };

    // The inner guard does not take the access violation; the outer one does.
    nested = {illegalOnly, nullWrite};
    uint32_t code = 0;
    EXPECT_FALSE(runGuarded(outerCall, nullptr, accessOnly, 1, &code));
    EXPECT_EQ(code, kAccessViolation);
    EXPECT_EQ(nested.innerCode, 0u);

    // The inner guard takes its own fault; the outer call returns normally.
    nested = {illegalOnly, illegalInstruction};
    code = 0x1234;
    EXPECT_TRUE(runGuarded(outerCall, nullptr, accessOnly, 1, &code));
    EXPECT_EQ(code, 0x1234u);
    EXPECT_FALSE(nested.innerReturned);
    EXPECT_EQ(nested.innerCode, kIllegalInstruction);

    // The chain is back to empty: a fresh guard works as the first did.
    EXPECT_FALSE(runGuarded(nullWrite, nullptr, accessOnly, 1, &code));
    EXPECT_EQ(code, kAccessViolation);
}

TEST(FaultHandler, FiltersSeeFaultsInTheirTurn) {
    installFaultHandlers();
    const FaultFilter previousFirst = setFirstChanceFilter(countFirstChance);
    const FaultFilter previousUnhandled = setUnhandledFilter(countUnhandled);
    const uint32_t accessOnly[] = {kAccessViolation};
    uint32_t code = 0;
    EXPECT_FALSE(runGuarded(nullWrite, nullptr, accessOnly, 1, &code));
    EXPECT_EQ(firstChanceSeen.load(), 1);
    EXPECT_EQ(lastFirstChanceCode.load(), kAccessViolation);
    EXPECT_EQ(unhandledSeen.load(), 0);
    EXPECT_EQ(setFirstChanceFilter(previousFirst), countFirstChance);
    EXPECT_EQ(setUnhandledFilter(previousUnhandled), countUnhandled);
}

TEST(FaultHandlerDeath, WhatNoGuardTakesEndsTheProcessAfterTheUnhandledFilter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto say = [](const FaultRecord* record) -> long {
        char line[64];
        const int n = std::snprintf(line, sizeof line, "unhandled 0x%08x\n", record->code);
        (void)!write(2, line, static_cast<size_t>(n));
        return kContinueSearch;
    };
    const uint32_t illegalOnly[] = {kIllegalInstruction};
    EXPECT_EXIT(
        {
            setUnhandledFilter(say);
            uint32_t code = 0;
            runGuarded(nullWrite, nullptr, illegalOnly, 1, &code);
        },
        testing::KilledBySignal(SIGSEGV), "unhandled 0xc0000005");
    // A signal that a process sends is no fault of the guarded call: no guard takes it.
    EXPECT_EXIT(
        {
            setUnhandledFilter(say);
            const uint32_t accessOnly[] = {kAccessViolation};
            uint32_t code = 0;
            runGuarded([](void*) -> int32_t { return raise(SIGSEGV); }, nullptr, accessOnly, 1, &code);
        },
        testing::KilledBySignal(SIGSEGV), "unhandled 0xc0000005");
    // A signal that another process (here: this one) sends still ends it after the report.
    EXPECT_EXIT(
        {
            installFaultHandlers();
            setUnhandledFilter(say);
            raise(SIGBUS);
        },
        testing::KilledBySignal(SIGBUS), "unhandled 0xc0000006");
}
