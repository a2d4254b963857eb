/*
 * Runs a driver call under the host's fault guard and words the failure for a report. callGuarded
 * passes the call on with the fixed list of faults to catch, and the exception code it yields is
 * what driverFailureText turns into text.
 */
#include "render/vulkan/driver/GuardedCall.h"

#include "host/FaultHandler.h"

#include <cstdio>

namespace orv::vulkan::detail {

namespace {

// Only faults listed here are caught. Adding a code means the program carries on after that kind
// of fault too, and the count passed to runGuarded follows the array by itself.
constexpr uint32_t kTakenCodes[] = {
    orv::host::kAccessViolation,       orv::host::kInPageError,
    orv::host::kIllegalInstruction,    orv::host::kArrayBoundsExceeded,
    orv::host::kIntegerDivideByZero,   orv::host::kPrivilegedInstruction,
    orv::host::kDatatypeMisalignment,
};

} // namespace

// The number returned by `call` is not handed back, so a call whose answer matters must store it
// through `argument`, as callCreateComputePipelines does.
bool callGuarded(int32_t (*call)(void*), void* argument, uint32_t* exceptionCode) {
    return orv::host::runGuarded(call, argument, kTakenCodes, sizeof kTakenCodes / sizeof kTakenCodes[0],
                                 exceptionCode);
}

// Starts with a space and has no full stop, so it can be appended directly to a sentence in
// progress.
std::string driverFailureText(uint32_t exceptionCode) {
    // A caller that sets its code to 0 before callGuarded can pass it here unconditionally:
    // without a fault it is still 0 and adds nothing.
    if (exceptionCode == 0)
        return {};
    // The text needs 11 bytes: "0x", eight digits and the NUL. Small codes are padded, so 5 is
    // written as 0x00000005.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(exceptionCode));
    return std::string(" (the graphics driver's shader compiler failed inside it, exception ") + code +
           ", and the program went on without it)";
}

} // namespace orv::vulkan::detail
