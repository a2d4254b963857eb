#pragma once
// The fuzzers' check: a broken promise names its line on the standard error and stops the run, so
// that libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

#define require(condition)                                                                        \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "broken at line %d: %s\n", __LINE__, #condition);              \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
