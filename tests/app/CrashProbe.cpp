// A program that installs the crash hooks as the application does and then fails in the way its
// first argument names, for the crash report tests to watch from outside.

#include "render/vulkan/driver/GuardedCall.h"
#include "app/CrashReport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

// A function whose very first instruction faults, right behind another one: the report must name
// the function that faulted, not the one whose last byte comes before it.
extern "C" void faultAtEntry();
asm(R"(
    .text
    .type beforeFaultAtEntry, @function
beforeFaultAtEntry:
    .cfi_startproc
    ret
    .cfi_endproc
    .size beforeFaultAtEntry, .-beforeFaultAtEntry
    .type faultAtEntry, @function
faultAtEntry:
    .cfi_startproc
    movl $1, 0
    ret
    .cfi_endproc
    .size faultAtEntry, .-faultAtEntry
)");

namespace {

volatile int sink = 0;
int* volatile nowhere = nullptr;
volatile int zero = 0;
volatile int seven = 7;

__attribute__((noinline)) void abortOnSecondThread() {
    std::abort();
}

// Both recursions are meant: one ends in abort(), the other in the stack's end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) void recurseThenAbort(int depth) {
    if (depth == 0)
        std::abort();
    recurseThenAbort(depth - 1);
    sink = sink + 1; // keeps the call from becoming a jump
}

__attribute__((noinline)) void writeNowhere() {
    *nowhere = 1;
}

__attribute__((noinline)) int overflowStack(int depth) {
    volatile char room[512];
    room[0] = static_cast<char>(depth);
    return overflowStack(depth + 1) + room[0];
}
#pragma GCC diagnostic pop

int32_t guardedNullWrite(void*) {
    writeNowhere();
    return 0;
}

int32_t guardedDivision(void*) {
    return seven / zero;
}

// Three faults that the guard takes; the process goes on.
void handledFaults() {
    for (int i = 0; i < 3; ++i) {
        uint32_t code = 0;
        const bool returned = orv::vulkan::detail::callGuarded(i == 1 ? guardedDivision : guardedNullWrite,
                                                               nullptr, &code);
        std::printf("guarded: %s 0x%08X\n", returned ? "returned" : "caught", code);
    }
    std::printf("went on\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    zq::win::installCrashHooks();
    const char* mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(mode, "abort-thread")) {
        std::thread(abortOnSecondThread).join();
    } else if (!std::strcmp(mode, "deep-abort")) {
        recurseThenAbort(100);
    } else if (!std::strcmp(mode, "runtime-error")) {
        throw std::runtime_error("x");
    } else if (!std::strcmp(mode, "thread-runtime-error")) {
        std::thread([] { throw std::runtime_error("from a thread"); }).join();
    } else if (!std::strcmp(mode, "odd-throw")) {
        throw 42;
    } else if (!std::strcmp(mode, "invalid-parameter-release")) {
        zq::win::onInvalidParameter(nullptr, nullptr, nullptr, 0, 0);
    } else if (!std::strcmp(mode, "invalid-parameter-debug")) {
        zq::win::onInvalidParameter(L"stream != nullptr", L"fclose", L"fclose.cpp", 48, 0);
    } else if (!std::strcmp(mode, "unguarded-fault")) {
        writeNowhere();
    } else if (!std::strcmp(mode, "handled-faults")) {
        handledFaults();
        return 0;
    } else if (!std::strcmp(mode, "handled-then-unguarded")) {
        handledFaults();
        __builtin_trap();
    } else if (!std::strcmp(mode, "stack-overflow")) {
        return overflowStack(0);
    } else if (!std::strcmp(mode, "thread-stack-overflow")) {
        std::thread([] { sink = overflowStack(0); }).join();
    } else if (!std::strcmp(mode, "fault-at-entry")) {
        faultAtEntry();
    } else if (!std::strcmp(mode, "no-symbols")) {
        // With no file left to open, the first report cannot load the symbols; the abort's report,
        // with files to open again, must not try once more.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        rlimit none = files;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
        zq::win::reportCrash("no files");
        setrlimit(RLIMIT_NOFILE, &files);
        abortOnSecondThread();
    }
    return 0;
}
