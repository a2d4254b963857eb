#pragma once
// What a piece of a test writes on the standard output, which is the program's log: for tests that
// check the line a refusal leaves there. One thread.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace mollo::test {

template <class Work>
std::string logOf(Work work) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    work();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace mollo::test
