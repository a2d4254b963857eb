// A program whose entry is the start-up guard, built to take its processor words from
// MOLLO_TEST_CPUID. When the guard lets it through, it shows that the runtime started with the
// command line and the environment untouched.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {
// Runs only when the runtime library started properly, and never before the guard has decided:
// a refusal must come before any of the program's own code runs.
struct StaticStart {
    StaticStart() { (void)!write(1, "static\n", 7); }
    std::string word = "constructed";
} staticStart;
} // namespace

int main(int argc, char** argv) {
    std::printf("main: %s argc=%d", staticStart.word.c_str(), argc);
    for (int i = 1; i < argc; ++i)
        std::printf(" [%s]", argv[i]);
    const char* probe = std::getenv("PROBE_VALUE");
    std::printf(" env=%s\n", probe ? probe : "(none)");
    return 7;
}
