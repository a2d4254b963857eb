#pragma once
// Behaviour that only the tests' builds have (MOLLO_TEST_HOOKS, set with MOLLO_TESTS): named by
// environment variables, it makes the rare failures of the main loop and the makings happen on
// demand in end-to-end runs. Any thread.

#ifdef MOLLO_TEST_HOOKS
#include "platform/host/Environment.h"

namespace zq::win {

// The variable is set and not empty.
inline bool testHook(const char* name) {
    const auto value = orv::host::readEnvironment(name, 64);
    return value && !value->empty();
}

} // namespace zq::win
#endif
