#pragma once
// Runs a test helper program to its end and keeps what it wrote, for tests of behaviour that ends
// or takes over a process (the start-up guard, crash reports).

#include <string>
#include <vector>

namespace mollo::test {

struct ChildResult {
    bool started = false;
    int exitCode = -1; // -1 when it was ended by a signal
    int signal = 0;    // the signal that ended it, else 0
    std::string out;
    std::string err;
};

// Runs `path` with `arguments` (argv[1]...) and exactly the environment `environment`.
ChildResult runChild(const std::string& path, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment);

// Splits text into lines without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

} // namespace mollo::test
