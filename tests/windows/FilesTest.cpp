#include "windows/Files.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using mollo::test::readFile;
using mollo::test::TempFolder;

// The bytes of address space this process holds now (VmSize).
rlim_t addressSpaceNow() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    unsigned long kilobytes = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmSize: %lu kB", &kilobytes) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return rlim_t(kilobytes) * 1024;
}

// Bytes of every value, zeros included, so that nothing is read as text by mistake.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(Files, FoldersJoinTheProductsName) {
    struct Case {
        std::string_view base;
        std::string folder;
        std::string settings;
    };
    const Case cases[] = {
        {"/home/a/.local/share", "/home/a/.local/share/Mollo", "/home/a/.local/share/Mollo/settings.txt"},
        {"/home/a/.local/share/", "/home/a/.local/share/Mollo", "/home/a/.local/share/Mollo/settings.txt"},
        {"C:\\Users\\a\\AppData\\Local\\", "C:\\Users\\a\\AppData\\Local\\Mollo",
         "C:\\Users\\a\\AppData\\Local\\Mollo/settings.txt"}, // a backslash already separates
        {"/", "/Mollo", "/Mollo/settings.txt"},
        {"", "", ""},                                         // no folder, and no path from "/"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dataFolder(c.base), c.folder) << c.base;
        EXPECT_EQ(dataFile(c.base, "settings.txt"), c.settings) << c.base;
    }
}

TEST(Files, ExecutablesFolderEndsInASeparator) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(exeFolder(), self.parent_path().string() + "/");
}

TEST(Files, ReadingStopsAtTheCap) {
    struct Case {
        size_t size;
        uint64_t cap;
        bool read;
    };
    const Case cases[] = {
        {0, 0, true}, // an empty file is an empty text, not nothing
        {0, 100, true},
        {1, 0, false},
        {10, 10, true},
        {11, 10, false},
        {65536, 65536, true}, // exactly one block
        {65537, 65536, false},
        {65537, 65537, true},
        {200000, 200000, true}, // several blocks
        {200001, 200000, false},
        {200000, 70000, false}, // far over the cap
        {200000, 1048576, true},
    };
    const TempFolder temp;
    for (const Case& c : cases) {
        const std::string path = temp.write("file", pattern(c.size));
        const std::optional<std::string> bytes = readWholeFile(path, c.cap);
        ASSERT_EQ(bytes.has_value(), c.read) << c.size << " bytes under a cap of " << c.cap;
        if (bytes) {
            EXPECT_TRUE(*bytes == pattern(c.size)) << c.size << " bytes under a cap of " << c.cap;
        }
    }
}

TEST(Files, WhatCannotBeReadWholeIsNothing) {
    const TempFolder temp;
    const char* const paths[] = {
        "",                                    // no per-user folder
        "/nonexistent-mollo-folder/settings.txt",
        "/dev/zero",                           // endless, and no file at all
    };
    for (const char* path : paths)
        EXPECT_FALSE(readWholeFile(path, 100000).has_value()) << path;
    // A folder is not a file: an error, not an empty file.
    EXPECT_FALSE(readWholeFile(temp.path(), 100000).has_value());
}

TEST(Files, OnlyRegularFilesAreReadAndNothingWaits) {
    // A pipe with no writer would block the open for ever; a device and a folder are not files.
    const TempFolder temp;
    const std::string fifo = temp.file("settings.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero"), temp.path()})
        EXPECT_FALSE(readWholeFile(path, 1073741824).has_value()) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A link to a regular file reads as the file.
    temp.write("real", "bytes");
    fs::create_symlink(temp.file("real"), temp.file("link"));
    EXPECT_EQ(readWholeFile(temp.file("link"), 100), "bytes");
}

TEST(Files, AFileLargerThanTheCapIsRefusedBeforeAnythingIsRead) {
    // 2 GB, sparse: nothing on disk, and nothing may reach memory either.
    const TempFolder temp;
    const std::string path = temp.file("pipelines.bin");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(::ftruncate(fileno(file), 2000000000), 0);
        std::fclose(file);
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(readWholeFile(path, 1073741824).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kilobytes more at the peak";

    // Under an address-space limit of twice what this process holds now, the refusal is the same
    // and nothing throws (in a child, so that the limit ends with it).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 2 * addressSpaceNow();
        ::setrlimit(RLIMIT_AS, &limit);
        const bool refused = !readWholeFile(path, 1073741824).has_value();
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Files, ReplacingLeavesExactlyTheNewBytes) {
    struct Case {
        const char* name;
        std::optional<std::string> old;     // the file before, if any
        std::optional<std::string> scratch; // a scratch file left from an earlier failure
        std::string bytes;
    };
    const Case cases[] = {
        {"new file", std::nullopt, std::nullopt, "place=x1\n"},
        {"shorter over longer", std::string(5000, 'o'), std::nullopt, "minutes=5\n"},
        {"longer over shorter", "x", std::nullopt, pattern(150000)},
        {"zero bytes", "minutes=5\n", std::nullopt, ""},
        {"stale scratch", "old", std::string(9000, 's'), "new"},
    };
    for (const Case& c : cases) {
        const TempFolder temp;
        const std::string path = temp.file("settings.txt");
        if (c.old)
            temp.write("settings.txt", *c.old);
        if (c.scratch)
            temp.write("settings.txt.new", *c.scratch);
        writeFileReplacing(path, c.bytes);
        ASSERT_TRUE(fs::is_regular_file(path)) << c.name;
        EXPECT_TRUE(readFile(path) == c.bytes) << c.name;
        EXPECT_FALSE(fs::exists(path + ".new")) << c.name;
    }
}

TEST(Files, FailedReplacementKeepsTheOldFile) {
    // Each case spoils one step; the program runs as root in CI, so no case relies on permissions.
    struct Case {
        const char* name;
        std::function<std::string(const TempFolder&)> prepare; // returns the path to replace
        std::function<void(const TempFolder&, const std::string&)> check;
    };
    const Case cases[] = {
        {"scratch path is a folder",
         [](const TempFolder& t) {
             fs::create_directory(t.file("settings.txt.new"));
             return t.write("settings.txt", "old");
         },
         [](const TempFolder&, const std::string& path) {
             EXPECT_EQ(readFile(path), "old");
             EXPECT_TRUE(fs::is_directory(path + ".new"));
         }},
        {"path under a regular file",
         [](const TempFolder& t) {
             t.write("plain", "old");
             return t.file("plain/settings.txt");
         },
         [](const TempFolder& t, const std::string&) {
             EXPECT_TRUE(fs::is_regular_file(t.file("plain")));
             EXPECT_EQ(readFile(t.file("plain")), "old");
         }},
        {"scratch write fails",
         [](const TempFolder& t) {
             fs::create_symlink("/dev/full", t.file("settings.txt.new"));
             return t.write("settings.txt", "old");
         },
         [](const TempFolder&, const std::string& path) { EXPECT_EQ(readFile(path), "old"); }},
        {"move fails",
         [](const TempFolder& t) {
             fs::create_directory(t.file("settings.txt"));
             t.write("settings.txt/inside", "old");
             return t.file("settings.txt");
         },
         [](const TempFolder&, const std::string& path) {
             EXPECT_EQ(readFile(path + "/inside"), "old");
             EXPECT_EQ(readFile(path + ".new"), "new contents"); // left for the next attempt
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string path = c.prepare(temp);
        writeFileReplacing(path, "new contents");
        c.check(temp, path);
    }
}

TEST(Files, EmptyPathWritesNothing) {
    const TempFolder temp;
    const fs::path before = fs::current_path();
    fs::current_path(temp.path());
    writeFileReplacing("", "bytes");
    const bool empty = fs::is_empty(temp.path());
    fs::current_path(before);
    EXPECT_TRUE(empty);
}

} // namespace
} // namespace zq::win
