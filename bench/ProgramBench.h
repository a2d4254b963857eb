#pragma once
// What the benchmarks that run the program itself share: an X server of their own, a scratch
// folder, the program's start with settings added to the environment, and whole-file reads of
// its log.

#include "tests/platform/window/XvfbServer.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mollo::bench {

// The file's whole text; empty when it cannot be read.
std::string readAll(const std::filesystem::path& path);

// Starts `arguments` (the program first) with this process's environment and `settings`
// ("NAME=value") in place of any of the same name; its standard output goes to /dev/null when
// `quiet`. -1 when it could not start.
pid_t spawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& settings,
                   bool quiet);

// The X server and the scratch folder of one benchmark program, for its life.
class ProgramBenchPlace {
public:
    // `name` names the scratch folder. False, after saying so on the standard error, when the
    // server or the folder could not be made.
    bool open(const char* name);
    ~ProgramBenchPlace();

    orv::win::test::XvfbServer server;
    std::filesystem::path folder;
};

} // namespace mollo::bench
