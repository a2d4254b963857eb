/*
 * Tables of argument lists are run through parseOptions: the first checks the scene and the
 * wallpaper flag it gives, the second the words it reports as not understood. The last test covers
 * the step before, where argc and argv become the list that parseOptions takes.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::win {
namespace {

struct OptionsCase {
    std::vector<std::string> arguments;
    std::string scene;
    bool wallpaper;
};

TEST(Options, ParsesTheTwoOptionsAndIgnoresTheRest) {
    // An option with a value takes the next word whatever it looks like: after --scene,
    // --wallpaper is the scene's name and the flag stays off, and after --log it is swallowed too.
    // --check takes no value, so a --wallpaper behind it counts. A later --scene replaces an
    // earlier one.
    const OptionsCase cases[] = {
        {{}, "", false},
        {{"--wallpaper"}, "", true},
        {{"--scene", "jellies"}, "jellies", false},
        {{"--scene", "--wallpaper"}, "--wallpaper", false},
        {{"--wallpaper", "--scene"}, "", true},
        {{"--scene"}, "", false},
        {{"--scene", ""}, "", false},
        {{"--scene", "a", "--scene", "b"}, "b", false},
        {{"--log", "--wallpaper"}, "", false},
        {{"--device", "--scene", "x"}, "", false},
        {{"--quit-after", "5", "--scene", "x"}, "x", false},
        {{"--shots", "1", "--size", "2", "--time", "3", "--timings", "4", "--warm", "5", "--wallpaper"}, "", true},
        {{"--warm"}, "", false},
        {{"--Wallpaper"}, "", false},
        {{"--scene=x"}, "", false},
        {{"--SCENE", "x"}, "", false},
        {{"--check", "--wallpaper"}, "", true},
        {{"--scene", "m\xC3\xA9" "duse"}, "m\xC3\xA9" "duse", false},
    };
    for (const OptionsCase& c : cases) {
        // The brackets make an empty argument visible in a failure: "--scene" and "" show as
        // [--scene][].
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += "[" + a + "]";
        const Options options = parseOptions(c.arguments);
        EXPECT_EQ(options.scene, c.scene) << shown;
        EXPECT_EQ(options.wallpaper, c.wallpaper) << shown;
    }
}

// What the program does not understand is listed in order for it to tell; the reserved words and
// their values, and the options' own values, are not.
TEST(Options, WordsNotUnderstoodAreListed) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> notUnderstood;
    };
    // In the second row --bogus is the scene and --also the value of --log, so neither is listed.
    const Case cases[] = {
        {{}, {}},
        {{"--wallpaper", "--scene", "--bogus", "--log", "--also"}, {}},
        {{"--Wallpaper"}, {"--Wallpaper"}},
        {{"--scene=x", "ink", "--wallpaper", "-h"}, {"--scene=x", "ink", "-h"}},
        {{"--scene", "a", "b\nfake: line"}, {"b\nfake: line"}},
        {{""}, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseOptions(c.arguments).notUnderstood, c.notUnderstood) << c.arguments.size();
}

TEST(Options, CommandLineDropsTheProgramsName) {
    // argv points to writable char, so the words are arrays, not literals.
    char program[] = "mollo";
    char scene[] = "--scene";
    char id[] = "ink";
    char* argv[] = {program, scene, id, nullptr};
    EXPECT_EQ(commandLineArguments(3, argv), (std::vector<std::string>{"--scene", "ink"}));
    EXPECT_TRUE(commandLineArguments(1, argv).empty());
}

} // namespace
} // namespace zq::win
