// The kept pipelines' file as the program reads it at start-up and writes it at shutdown: what it
// cannot read or write is told in the log, and the session's end gives up a long read.

#include "app/PipelinesFile.h"

#include "tests/support/CapturedLog.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zq::win {
namespace {

using mollo::test::logOf;
using mollo::test::readFile;
using mollo::test::TempFolder;
namespace fs = std::filesystem;

const orv::host::StopCheck kNeverStopped = [] { return false; };

TEST(PipelinesFile, WhatIsNotReadIsToldUnlessItIsMissing) {
    const TempFolder temp;
    const std::string path = temp.file("pipelines.bin");
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
        std::string line; // empty: nothing logged
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, ""},
        {"a folder", [](const std::string& p) { fs::create_directory(p); },
         "pipelines: pipelines.bin is not read: it is not a regular file; the pipelines are made again\n"},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "pipelines: pipelines.bin is not read: it is not a regular file; the pipelines are made again\n"},
        {"over 1 GiB", [](const std::string& p) {
             std::FILE* file = std::fopen(p.c_str(), "wb");
             ASSERT_NE(file, nullptr);
             ASSERT_EQ(::ftruncate(fileno(file), off_t{1073741825}), 0);
             std::fclose(file);
         },
         "pipelines: pipelines.bin is not read: it is over 1 GiB; the pipelines are made again\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all(path);
        c.make(path);
        std::optional<std::string> bytes = std::string("before");
        EXPECT_EQ(logOf([&] { bytes = readPipelinesFile(path, kNeverStopped); }), c.line) << c.what;
        EXPECT_FALSE(bytes.has_value()) << c.what;
    }
    fs::remove_all(path);
    temp.write("pipelines.bin", "ORVPCACH kept");
    std::optional<std::string> bytes;
    EXPECT_EQ(logOf([&] { bytes = readPipelinesFile(path, kNeverStopped); }), "");
    EXPECT_EQ(bytes, "ORVPCACH kept");
}

TEST(PipelinesFile, TheSessionsEndGivesUpTheReadAndSaysSo) {
    const TempFolder temp;
    const std::string path = temp.write("pipelines.bin", "");
    ASSERT_EQ(::truncate(path.c_str(), off_t{64} << 20), 0);
    for (const int goOn : {0, 3}) {
        int asked = 0;
        std::optional<std::string> bytes;
        EXPECT_EQ(logOf([&] { bytes = readPipelinesFile(path, [&] { return asked++ >= goOn; }); }),
                  "pipelines: the reading of pipelines.bin was given up: the session is ending\n")
            << goOn;
        EXPECT_FALSE(bytes.has_value());
        EXPECT_EQ(asked, goOn + 1);
    }
}

TEST(PipelinesFile, AFolderInItsPlaceKeepsNothingAndSaysSo) {
    const TempFolder temp;
    const std::string path = temp.file("pipelines.bin");
    fs::create_directory(path);
    const std::vector<uint8_t> bytes = {'O', 'R', 'V', 'P', 'C', 'A', 'C', 'H'};
    EXPECT_EQ(logOf([&] { writePipelinesFile(path, bytes); }),
              "pipelines: pipelines.bin could not be written (Is a directory); the pipelines made in this run "
              "are not kept\n");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1)
        << "no scratch file is left";

    fs::remove(path);
    EXPECT_EQ(logOf([&] { writePipelinesFile(path, bytes); }), "");
    EXPECT_EQ(readFile(path), "ORVPCACH");
}

} // namespace
} // namespace zq::win
