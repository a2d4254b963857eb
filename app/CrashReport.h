#pragma once
// Crash reports: when the process dies in a way nothing handles, a line saying what happened and
// the failing thread's stack, with names and source lines where the debugging data has them, go to
// the standard error. The hooks below all feed reportCrash; installCrashHooks puts them in place and
// is the first thing the program does.
//
// The report writes with plain system calls into fixed buffers, so that it can run inside a signal
// handler; only the symbol lookup (libdw) reads files and allocates.

#include "host/FaultHandler.h"

#include <cstdint>

namespace zq::win {

// Writes "CRASH: <text>" and at most 48 stack lines to the standard error, and returns.
// Any thread, also inside a signal handler; reports from two threads at once may interleave.
void reportCrash(const char* text);

// SIGABRT: reports "abort()" and ends the process with exit code 3.
void onAbortSignal(int signal);

// A call the runtime library refused: reports it and ends the process with exit code 4 without
// clean-up. Null function and file read "?", a null expression is empty.
[[noreturn]] void onInvalidParameter(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                     unsigned line, uintptr_t reserved);

// A fault that no guard took: reported every time; the system's handling follows.
long onUnhandledException(const orv::host::FaultRecord* record);

// Every fault, before any guard sees it: the first access violation, illegal instruction, integer
// division by zero or stack overflow of the whole process is reported; nothing else is.
long onFirstChanceFault(const orv::host::FaultRecord* record);

// std::terminate: reports the exception in flight and ends the process with exit code 3 without
// clean-up.
[[noreturn]] void onTerminate();

// Installs every hook above. Main thread, before anything else.
void installCrashHooks();

} // namespace zq::win
