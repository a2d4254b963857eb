#pragma once
// Hardware faults, the way the program's crash reports and driver-call guard see them: one handler
// for SIGSEGV, SIGBUS, SIGILL and SIGFPE on an alternate signal stack, which names each fault by
// the Windows exception code the program's texts print, shows it to a first-chance filter, ends a
// guarded call that takes its code (sigsetjmp/siglongjmp, per thread), and otherwise shows it to
// the unhandled filter before the system's default action ends the process.
//
// Every thread started through pthread_create gets its alternate stack as it starts, so that even a
// thread that overflows its stack can still be reported: std::thread's, and those of libraries
// loaded at run time (the graphics driver's), since the program's own pthread_create comes first
// in symbol lookup. The C library's internal helper threads (timers, asynchronous I/O) start
// without it; the program runs nothing of its own on them.
//
// It does not report SIGABRT or C++ exceptions: the crash report hooks do, SIGABRT through
// setAbortHandler.

#include <cstddef>
#include <cstdint>

namespace orv::host {

// Windows exception codes, as the signals map to them.
inline constexpr uint32_t kAccessViolation = 0xC0000005;      // SIGSEGV
inline constexpr uint32_t kInPageError = 0xC0000006;          // SIGBUS
inline constexpr uint32_t kIllegalInstruction = 0xC000001D;   // SIGILL
inline constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;  // SIGFPE, subscript out of range
inline constexpr uint32_t kFloatDenormalOperand = 0xC000008D;
inline constexpr uint32_t kFloatDivideByZero = 0xC000008E;
inline constexpr uint32_t kFloatInexactResult = 0xC000008F;
inline constexpr uint32_t kFloatInvalidOperation = 0xC0000090;
inline constexpr uint32_t kFloatOverflow = 0xC0000091;
inline constexpr uint32_t kFloatUnderflow = 0xC0000093;
inline constexpr uint32_t kIntegerDivideByZero = 0xC0000094;  // SIGFPE, integer divide
inline constexpr uint32_t kIntegerOverflow = 0xC0000095;
inline constexpr uint32_t kPrivilegedInstruction = 0xC0000096;
inline constexpr uint32_t kStackOverflow = 0xC00000FD;         // SIGSEGV at the stack's end
inline constexpr uint32_t kDatatypeMisalignment = 0x80000002; // SIGBUS, misaligned address

struct FaultRecord {
    uint32_t code;           // the Windows exception code
    int signal;              // the signal that carried it
    const void* address;     // the instruction where it arose
    const void* dataAddress; // the address the instruction touched, where the system says
};

// A filter's answer: the fault goes on to the next handler (a guarded call, the default action).
inline constexpr long kContinueSearch = 0;
using FaultFilter = long (*)(const FaultRecord* record);

// The exception code for a signal and its si_code; `atStackEnd` marks a SIGSEGV at the thread's
// stack limit. 0 for a signal that is not a hardware fault.
uint32_t faultCode(int signal, int signalCode, bool atStackEnd);

// Installs the handler for the four signals (once; later calls only return the first answer) and
// gives the calling thread its alternate stack. Any thread.
bool installFaultHandlers();

// The filter that sees every fault first, or the one that sees a fault no guard takes; each
// returns the filter it replaced. Null removes it. Any thread; a filter runs in the signal handler
// on the faulting thread.
FaultFilter setFirstChanceFilter(FaultFilter filter);
FaultFilter setUnhandledFilter(FaultFilter filter);

// Gives the calling thread its alternate signal stack, freed when the thread exits. Threads made by
// pthread_create already have it; this serves the main thread and threads made otherwise.
void prepareThreadForFaults();
// Whether the calling thread runs its signal handlers on an alternate stack.
bool hasAlternateStack();

// Runs call(argument). True when it returned; false when a fault whose code is one of `codes` arose
// inside it, whose code then goes to *code (untouched otherwise). A fault of another code goes on
// to the outer guards and the unhandled filter, as does a fault signal that a process sent (kill,
// raise). Calls may nest. Any thread.
bool runGuarded(int32_t (*call)(void*), void* argument, const uint32_t* codes, size_t count, uint32_t* code);

// Runs `handler` (on the alternate stack) when the process aborts. Any thread.
void setAbortHandler(void (*handler)(int signal));

} // namespace orv::host
