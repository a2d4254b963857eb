// The kept pipelines' file as the program reads it at start-up and writes it at shutdown: what it
// cannot read or write is told in the log, and the session's end gives up a long read.

#include "app/PipelinesFile.h"

#include "tests/support/CapturedLog.h"
#include "tests/support/InChild.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq::win {
namespace {

using mollo::test::inChild;
using mollo::test::logOf;
using mollo::test::readFile;
using mollo::test::TempFolder;
namespace fs = std::filesystem;

const orv::host::StopCheck kNeverStopped = [] { return false; };

// The first 64 bytes of kept pipelines as far as they are judged before the file is read: the
// magic, the format's version (1) and the length of what follows, the rest left to the device's
// checks.
std::string keptHead(uint64_t payloadLength) {
    std::string head = "ORVPCACH";
    head += std::string("\x01\0\0\0", 4);
    head.resize(48, '\0');
    for (int i = 0; i < 8; ++i)
        head += char(payloadLength >> (8 * i));
    head.resize(64, '\0');
    return head;
}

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
    const std::string kept = keptHead(4) + "kept";
    temp.write("pipelines.bin", kept);
    std::optional<std::string> bytes;
    EXPECT_EQ(logOf([&] { bytes = readPipelinesFile(path, kNeverStopped); }), "");
    EXPECT_EQ(bytes, kept);
}

// A file that is not this program's kept pipelines, or not whole, is set aside from its first 64
// bytes, with the notice that says why, and the rest is never read: up to 1 GiB, read in a child
// that has no room for it.
TEST(PipelinesFile, AFileThatIsNotKeptPipelinesIsSetAsideFromItsHeader) {
    const TempFolder temp;
    const std::string path = temp.file("pipelines.bin");
    const std::string aside = "pipelines: the pipelines kept from an earlier run are set aside: ";
    struct Case {
        const char* what;
        std::string head;
        uint64_t size;
        std::string line;
    };
    std::string otherVersion = keptHead((1 << 20) - 64);
    otherVersion[8] = 2;
    const Case cases[] = {
        {"1 GiB less a byte of another program's", std::string(64, 'x'), 1073741823,
         aside + "the file is not this program's; they are made again, and kept again\n"},
        {"another version's", otherVersion, 1 << 20,
         aside + "the file was kept by another version of the program; they are made again, and kept again\n"},
        {"shorter than the header", "ORVPCACH", 8,
         aside + "the file is shorter than its own header; they are made again, and kept again\n"},
        // A real head on 1 GiB of zeros, and one whose file was cut.
        {"1 GiB behind a head that promises 64 KiB", keptHead(65536), 1073741824,
         aside + "the file is cut short, or has more than was kept; they are made again, and kept again\n"},
        {"cut short of what its head promises", keptHead(1073741760), 1 << 20,
         aside + "the file is cut short, or has more than was kept; they are made again, and kept again\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        temp.write("pipelines.bin", c.head);
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.size)), 0);
        const std::string log = temp.file("log.txt");
        const int status = inChild([&] {
            const rlimit room{rlim_t{256} << 20, rlim_t{256} << 20};
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0 || ::setrlimit(RLIMIT_DATA, &room) != 0)
                return 2;
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            return readPipelinesFile(path, kNeverStopped) ? 1 : 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(readFile(log), c.line);
    }
}

TEST(PipelinesFile, TheSessionsEndGivesUpTheReadAndSaysSo) {
    const TempFolder temp;
    const std::string path = temp.write("pipelines.bin", keptHead((uint64_t{64} << 20) - 64));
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

// Kept pipelines that are a symbolic link are written through it, the link left as it was; one that
// leads nowhere the program can write is left, and the log says where it leads.
TEST(PipelinesFile, ALinkIsWrittenThroughAndLeftWhenItLeadsNowhere) {
    const TempFolder temp;
    const std::string path = temp.file("pipelines.bin");
    fs::create_directory(temp.file("cache"));
    fs::create_symlink("cache/mollo.bin", path);
    const std::vector<uint8_t> bytes = {'O', 'R', 'V', 'P', 'C', 'A', 'C', 'H'};
    EXPECT_EQ(logOf([&] { writePipelinesFile(path, bytes); }), "");
    EXPECT_EQ(fs::read_symlink(path), "cache/mollo.bin");
    EXPECT_EQ(readFile(temp.file("cache/mollo.bin")), "ORVPCACH");

    fs::remove(temp.file("cache/mollo.bin"));
    fs::remove(temp.file("cache"));
    EXPECT_EQ(logOf([&] { writePipelinesFile(path, bytes); }),
              "pipelines: pipelines.bin could not be written through its link to " + temp.file("cache/mollo.bin") +
                  " (No such file or directory); the pipelines made in this run are not kept\n");
    EXPECT_EQ(fs::read_symlink(path), "cache/mollo.bin");
    EXPECT_FALSE(fs::exists(temp.file("cache")));
}

} // namespace
} // namespace zq::win
