#pragma once
// Driver calls that may crash inside the driver (shader compilers do): the call runs under a guard
// that takes the processor's faults of seven kinds, so that a failing compile costs one pipeline
// and not the process. Faults of other kinds, and C++ exceptions, are not taken: those still end
// the process with a crash report.

#include <cstdint>
#include <string>

namespace orv::vulkan::detail {

// Runs call(argument). True when it returned; false when the guard caught an access violation,
// in-page error, illegal or privileged instruction, array-bounds fault, integer division by zero or
// misaligned access inside it, whose exception code then goes to *exceptionCode (untouched
// otherwise). An exception thrown out of the call ends the process through std::terminate.
// Any thread; guards may nest.
bool callGuarded(int32_t (*call)(void*), void* argument, uint32_t* exceptionCode);

// What a failure report adds for a caught exception: empty for 0, else " (the graphics driver's
// shader compiler failed inside it, exception 0x........, and the program went on without it)".
std::string driverFailureText(uint32_t exceptionCode);

} // namespace orv::vulkan::detail
