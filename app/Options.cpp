/*
 * Turns main's arguments into an Options in two steps: commandLineArguments copies the C array
 * into strings, and parseOptions walks them once from left to right, its index also stepping over
 * the values that belong to a word.
 */
#include "app/Options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zq::win {

namespace {

// Words of other builds' tools: each takes the argument after it, and neither has any effect.
constexpr std::array<std::string_view, 8> kReservedWords = {
    "--device", "--log", "--quit-after", "--shots", "--size", "--time", "--timings", "--warm",
};

} // namespace

Options parseOptions(std::span<const std::string> arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool hasNext = i + 1 < arguments.size();
        if (word == "--wallpaper") {
            options.wallpaper = true;
        } else if (word == "--scene") {
            // The next argument is taken whatever it looks like: `--scene --wallpaper` sets scene
            // to "--wallpaper" and leaves wallpaper false. A later --scene replaces an earlier
            // one.
            if (hasNext)
                options.scene = arguments[++i];
        } else if (std::find(kReservedWords.begin(), kReservedWords.end(), word) != kReservedWords.end()) {
            if (hasNext)
                ++i;
        } else {
            options.notUnderstood.push_back(word);
        }
    }
    return options;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    // With argc of 0 or 1 the list stays empty. A null entry becomes an empty string, because a
    // std::string must not be built from null.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    return arguments;
}

} // namespace zq::win
