#include "host/FaultHandler.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace orv::host {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Room for a crash report's symbol lookup, which reads debugging data on this stack.
constexpr size_t kAlternateStackSize = size_t(1) << 20;
// How near the stack's low end a SIGSEGV must be to count as running out of stack.
constexpr uintptr_t kStackEndMargin = 64 * 1024;

std::atomic<FaultFilter> firstChanceFilter{nullptr};
std::atomic<FaultFilter> unhandledFilter{nullptr};

struct GuardFrame {
    sigjmp_buf jump;
    const uint32_t* codes;
    size_t count;
    GuardFrame* outer;
    volatile uint32_t code;

    bool takes(uint32_t faultCode) const {
        for (size_t i = 0; i < count; ++i)
            if (codes[i] == faultCode)
                return true;
        return false;
    }
};

// Read inside the signal handler: initial-exec TLS needs no allocation there.
#define MOLLO_SIGNAL_TLS thread_local __attribute__((tls_model("initial-exec")))
MOLLO_SIGNAL_TLS GuardFrame* innermostGuard = nullptr;
MOLLO_SIGNAL_TLS uintptr_t stackLow = 0;
MOLLO_SIGNAL_TLS void* alternateStack = nullptr;

// Frees the thread's alternate stack when the thread ends.
struct AlternateStackOwner {
    ~AlternateStackOwner() {
        if (alternateStack == nullptr)
            return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(alternateStack, kAlternateStackSize + static_cast<size_t>(sysconf(_SC_PAGESIZE)));
        alternateStack = nullptr;
    }
};

void noteStackLimit() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0)
        stackLow = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attributes);
}

bool atStackEnd(const siginfo_t* info, const ucontext_t* context) {
    if (stackLow == 0 || context == nullptr)
        return false;
    const uintptr_t data = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t sp = static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RSP]);
    return data + kStackEndMargin >= stackLow && data < stackLow + kStackEndMargin &&
           sp < stackLow + kStackEndMargin;
}

void onFaultSignal(int signal, siginfo_t* info, void* contextPointer) {
    const int savedErrno = errno;
    const ucontext_t* context = static_cast<const ucontext_t*>(contextPointer);

    FaultRecord record;
    record.signal = signal;
    record.code = faultCode(signal, info->si_code, signal == SIGSEGV && atStackEnd(info, context));
    record.address = context ? reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]) : nullptr;
    record.dataAddress = info->si_addr;

    if (FaultFilter first = firstChanceFilter.load(std::memory_order_acquire))
        first(&record);

    // A signal that a process sent (si_code 0 or below) is no fault of the guarded code: it ends
    // the process as it would anywhere else.
    for (GuardFrame* guard = info->si_code > 0 ? innermostGuard : nullptr; guard != nullptr; guard = guard->outer) {
        if (guard->takes(record.code)) {
            guard->code = record.code;
            innermostGuard = guard->outer;
            siglongjmp(guard->jump, 1);
        }
    }

    if (FaultFilter unhandled = unhandledFilter.load(std::memory_order_acquire))
        unhandled(&record);

    // The system's own handling: the default action, when the faulting instruction runs again or,
    // for a signal that another process sent, when the signal arrives again.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (info->si_code <= 0)
        raise(signal);
    errno = savedErrno;
}

bool installOnce() {
    struct sigaction action = {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int signal : kFaultSignals)
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

// noexcept: a C++ exception that leaves a guarded call ends the process through std::terminate.
int32_t callWithoutExceptions(int32_t (*call)(void*), void* argument) noexcept {
    return call(argument);
}

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

void* startThread(void* record) {
    const ThreadStart start = *static_cast<ThreadStart*>(record);
    delete static_cast<ThreadStart*>(record);
    prepareThreadForFaults();
    return start.routine(start.argument);
}

} // namespace

uint32_t faultCode(int signal, int signalCode, bool stackEnd) {
    switch (signal) {
    case SIGSEGV:
        return stackEnd ? kStackOverflow : kAccessViolation;
    case SIGBUS:
        return signalCode == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
    case SIGILL:
        return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? kPrivilegedInstruction : kIllegalInstruction;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return kIntegerDivideByZero;
        case FPE_INTOVF: return kIntegerOverflow;
        case FPE_FLTDIV: return kFloatDivideByZero;
        case FPE_FLTOVF: return kFloatOverflow;
        case FPE_FLTUND: return kFloatUnderflow;
        case FPE_FLTRES: return kFloatInexactResult;
        case FPE_FLTSUB: return kArrayBoundsExceeded;
        default: return kFloatInvalidOperation;
        }
    default:
        return 0;
    }
}

bool installFaultHandlers() {
    static const bool installed = installOnce();
    prepareThreadForFaults();
    return installed;
}

FaultFilter setFirstChanceFilter(FaultFilter filter) {
    return firstChanceFilter.exchange(filter, std::memory_order_acq_rel);
}

FaultFilter setUnhandledFilter(FaultFilter filter) {
    return unhandledFilter.exchange(filter, std::memory_order_acq_rel);
}

void prepareThreadForFaults() {
    if (alternateStack != nullptr)
        return;
    static thread_local AlternateStackOwner owner;
    (void)&owner;
    noteStackLimit();

    // A guard page below the stack turns an overflow of the handler into a plain crash.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* block = mmap(nullptr, kAlternateStackSize + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (block == MAP_FAILED)
        return;
    mprotect(block, page, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(block) + page;
    stack.ss_size = kAlternateStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(block, kAlternateStackSize + page);
        return;
    }
    alternateStack = block;
}

bool hasAlternateStack() {
    stack_t current = {};
    return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

bool runGuarded(int32_t (*call)(void*), void* argument, const uint32_t* codes, size_t count, uint32_t* code) {
    installFaultHandlers();
    GuardFrame guard;
    guard.codes = codes;
    guard.count = count;
    guard.outer = innermostGuard;
    guard.code = 0;
    if (sigsetjmp(guard.jump, 1) == 0) {
        innermostGuard = &guard;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        callWithoutExceptions(call, argument);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        innermostGuard = guard.outer;
        return true;
    }
    // The handler has already unlinked this guard.
    if (code != nullptr)
        *code = guard.code;
    return false;
}

void setAbortHandler(void (*handler)(int signal)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
}

} // namespace orv::host

// Every thread the program starts, std::thread's included, gets its alternate signal stack before
// its own code runs: the definition here comes before the system library's in symbol lookup.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create systemCreate = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (systemCreate == nullptr)
        return EAGAIN;
    auto* start = new (std::nothrow) orv::host::ThreadStart{routine, argument};
    if (start == nullptr)
        return systemCreate(thread, attributes, routine, argument);
    const int result = systemCreate(thread, attributes, orv::host::startThread, start);
    if (result != 0)
        delete start;
    return result;
}
