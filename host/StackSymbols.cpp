#include "host/StackSymbols.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unwind.h>
#include <unistd.h>

namespace orv::host {

namespace {

enum SymbolState : int { kNotTried, kLoading, kReady, kFailed };

std::atomic<int> symbolState{kNotTried};
Dwfl* symbols = nullptr;
// libdw's handle is not meant for two threads at once.
std::atomic_flag lookupBusy = ATOMIC_FLAG_INIT;
// Set while this thread loads the symbols or holds the lookup: a report from a fault inside libdw
// itself comes back on the same thread, and must not wait for a lookup that will never finish.
thread_local __attribute__((tls_model("initial-exec"))) bool insideSymbols = false;

// No separate debugging files: the program's own carry their data, and a crash report must not
// go looking through the system (or the network) for the rest.
int noSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                        char**) {
    return -1;
}

char* debugInfoPath = nullptr;
const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = noSeparateDebugInfo,
    .section_address = nullptr,
    .debuginfo_path = &debugInfoPath,
};

bool loadSymbols() {
    Dwfl* handle = dwfl_begin(&kCallbacks);
    if (handle == nullptr)
        return false;
    if (dwfl_linux_proc_report(handle, getpid()) != 0 || dwfl_report_end(handle, nullptr, nullptr) != 0) {
        dwfl_end(handle);
        return false;
    }
    symbols = handle;
    return true;
}

void pause() {
    timespec step = {0, 1000000};
    nanosleep(&step, nullptr);
}

void copyCut(char* out, size_t capacity, const char* text) {
    size_t i = 0;
    if (text != nullptr)
        for (; text[i] != 0 && i + 1 < capacity; ++i)
            out[i] = text[i];
    out[i] = 0;
}

struct Walk {
    void** frames;
    bool* exact;
    size_t capacity;
    size_t skip;
    size_t count;
};

_Unwind_Reason_Code takeFrame(_Unwind_Context* context, void* state) {
    Walk& walk = *static_cast<Walk*>(state);
    // The frame a signal interrupted holds the faulting instruction, not a return address.
    int beforeInstruction = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (walk.skip > 0) {
        --walk.skip;
        return _URC_NO_REASON;
    }
    if (walk.exact != nullptr)
        walk.exact[walk.count] = beforeInstruction != 0;
    walk.frames[walk.count++] = reinterpret_cast<void*>(ip);
    return walk.count < walk.capacity ? _URC_NO_REASON : _URC_END_OF_STACK;
}

} // namespace

void prepareStackCapture() {
    void* frame[1];
    captureStack(frame, 1, 0);
}

// The unwinder itself rather than backtrace(), which sanitizers replace with walks of their own.
__attribute__((noinline)) size_t captureStack(void** frames, size_t capacity, size_t skip, bool* exact) {
    if (frames == nullptr || capacity == 0)
        return 0;
    Walk walk{frames, exact, capacity, skip + 1, 0}; // + 1: this function's own frame
    _Unwind_Backtrace(takeFrame, &walk);
    return walk.count;
}

bool prepareSymbols() {
    int expected = kNotTried;
    if (symbolState.compare_exchange_strong(expected, kLoading, std::memory_order_acq_rel)) {
        insideSymbols = true;
        const bool ready = loadSymbols();
        insideSymbols = false;
        symbolState.store(ready ? kReady : kFailed, std::memory_order_release);
        return ready;
    }
    if (insideSymbols)
        return false;
    // Another thread loads them; a crash inside that load must not hold this report for ever.
    for (int i = 0; i < 5000 && expected == kLoading; ++i) {
        pause();
        expected = symbolState.load(std::memory_order_acquire);
    }
    return expected == kReady;
}

bool describeAddress(const void* address, bool exact, SymbolLine& line) {
    line.name[0] = 0;
    line.offset = 0;
    line.file[0] = 0;
    line.line = 0;
    if (symbolState.load(std::memory_order_acquire) != kReady || insideSymbols)
        return false;
    int waits = 0;
    while (lookupBusy.test_and_set(std::memory_order_acquire)) {
        if (++waits > 2000)
            return false;
        pause();
    }
    insideSymbols = true;

    const Dwarf_Addr at = reinterpret_cast<Dwarf_Addr>(address);
    // A return address may lie just past its function (after a call that never returns).
    const Dwarf_Addr probe = exact || at == 0 ? at : at - 1;
    bool known = false;
    if (Dwfl_Module* module = dwfl_addrmodule(symbols, probe)) {
        GElf_Off offset = 0;
        GElf_Sym symbol;
        Dwarf_Addr symbolStart = 0;
        if (const char* name = dwfl_module_addrinfo(module, probe, &offset, &symbol, nullptr, nullptr, nullptr)) {
            int status = -1;
            char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
            copyCut(line.name, sizeof line.name, status == 0 && readable ? readable : name);
            std::free(readable);
            line.offset = offset + (at - probe);
            symbolStart = probe - offset;
            known = true;
        }
        if (Dwfl_Line* source = dwfl_module_getsrc(module, probe)) {
            int number = 0;
            Dwarf_Addr rowStart = 0;
            const char* file = dwfl_lineinfo(source, &rowStart, &number, nullptr, nullptr, nullptr);
            // Code without line data (the runtime's _start) gets the last row of the function
            // before it; a row that begins before the symbol belongs to that other function.
            if (file != nullptr && rowStart < symbolStart)
                file = nullptr;
            if (file != nullptr) {
                copyCut(line.file, sizeof line.file, file);
                line.line = static_cast<unsigned long>(number > 0 ? number : 0);
                known = true;
            }
        }
    }
    insideSymbols = false;
    lookupBusy.clear(std::memory_order_release);
    return known;
}

} // namespace orv::host
