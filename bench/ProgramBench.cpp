/*
 * Starts a program as a child process with a changed environment, and keeps the scratch folder
 * that goes with it. open starts the X server before it makes the folder, and folder stays empty
 * until that has worked, which is how the destructor knows whether there is anything to remove.
 * spawnProgram returns without waiting, so the caller has to reap the child.
 */
#include "bench/ProgramBench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <unistd.h>

extern char** environ;

namespace mollo::bench {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

pid_t spawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
                   bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A setting replaces the inherited one of its name: a program reads the first it finds, so an
    // XDG_DATA_HOME of the caller's would otherwise keep the start from being the cold one asked for.
    const auto named = [&](const char* entry) {
        for (const std::string& s : settings) {
            // With "HOME=/x" the length is 5, so "HOME=" is compared and HOMEPAGE is left alone.
            // Without an equals sign, npos + 1 wraps to 0 and the setting replaces nothing.
            const size_t length = s.find('=') + 1;
            if (length > 0 && std::strncmp(entry, s.c_str(), length) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (!named(*e)) environment.emplace_back(*e);
    environment.insert(environment.end(), settings.begin(), settings.end());
    // Pointers are taken only once the list is complete, since growing it could move the strings.
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn does not search PATH, so the first argument must be a path; it returns an error
    // number, zero on success.
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

bool ProgramBenchPlace::open(const char* name) {
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "%s: %s\n", name, why.c_str());
        return false;
    }
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "%s: no scratch folder\n", name);
        return false;
    }
    folder = pattern;
    return true;
}

ProgramBenchPlace::~ProgramBenchPlace() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

} // namespace mollo::bench
