#pragma once
// Runs a piece of a test in a forked child, so that a call that blocks for good shows as a child
// that never ends instead of a test that hangs.

#include <functional>

namespace mollo::test {

// The exit status of a child that ran `work` (its result is the status); a child still running
// after 20 seconds is killed and counts as -1, as does one a signal ended.
int inChild(const std::function<int()>& work);

} // namespace mollo::test
