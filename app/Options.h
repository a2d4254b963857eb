#pragma once
// The command line as far as it reaches the program: `--scene <id>` and `--wallpaper`. Nothing
// here fails; what is not understood has no effect, and is listed for the program to tell.

#include <span>
#include <string>
#include <vector>

namespace zq::win {

struct Options {
    std::string scene;      // UTF-8; empty unless --scene came with a value
    bool wallpaper = false; // --wallpaper
    std::vector<std::string> notUnderstood; // every other word, in order (a reserved word's value aside)
};

// The arguments without the program's own name.
Options parseOptions(std::span<const std::string> arguments);

// main's arguments as the list above (argv[0] dropped).
std::vector<std::string> commandLineArguments(int argc, char** argv);

} // namespace zq::win
