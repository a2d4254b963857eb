#pragma once
// The calling thread's stack and the names behind its addresses, for crash reports: frames from
// the unwinder, names and source lines from the process's own debugging data (libdw).
// Capturing is safe inside a signal handler once prepareStackCapture has run. The symbol lookup
// reads files and allocates, which is as far as a report from a signal handler can go; it takes no
// lock that it could wait on forever.

#include <cstddef>
#include <cstdint>

namespace orv::host {

// Loads the unwinder ahead of any crash. Any thread.
void prepareStackCapture();

// Up to `capacity` return addresses of the calling thread, nearest first, after skipping `skip`
// frames besides this function's own. The number written. When `exact` is given, exact[i] is set
// for a frame whose address is the instruction itself (the one a signal interrupted) rather than
// a return address. Any thread, also in a signal handler.
size_t captureStack(void** frames, size_t capacity, size_t skip, bool* exact = nullptr);

struct SymbolLine {
    char name[256];       // the symbol's name, demangled and cut to 255 bytes; empty when unknown
    uint64_t offset;      // the address's distance from the symbol's start; 0 without a name
    char file[512];       // the source file; empty when unknown
    unsigned long line;   // the source line; 0 when unknown
};

// Loads the process's symbols the first time it is called; every later call gives the first
// answer without trying again. Any thread; callers racing the first load wait for its answer.
bool prepareSymbols();

// The symbol and source line of `address`, which is a return address unless `exact` (then the
// instruction itself). `line` is always filled; false when nothing is known. Needs prepareSymbols.
bool describeAddress(const void* address, bool exact, SymbolLine& line);

} // namespace orv::host
