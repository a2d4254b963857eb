#pragma once
// The running copies of a program whose parent is the test process: the tests that start the
// program find the copy it started again (once its starter ended, while the test is the reaper of
// its orphans) by these.

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace mollo::test {

inline std::vector<pid_t> programChildren(const std::filesystem::path& programPath) {
    namespace fs = std::filesystem;
    std::vector<pid_t> found;
    const fs::path program = fs::canonical(programPath);
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ends meanwhile leaves an empty or unreadable stat.
        std::ifstream in(entry.path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size())
            continue;
        const pid_t parent = std::atoi(stat.c_str() + stat.find(' ', close + 3) + 1);
        std::error_code error;
        if (parent == ::getpid() && fs::read_symlink(entry.path() / "exe", error) == program)
            found.push_back(std::stoi(name));
    }
    return found;
}

} // namespace mollo::test
