#include "app/Files.h"

#include "host/Files.h"

#include "tests/support/InChild.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using mollo::test::inChild;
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

// The host's capped reader as the settings use it: the bytes, or nothing.
std::optional<std::string> wholeFile(const std::string& path, uint64_t cap) {
    std::string bytes;
    int error = 0;
    if (!orv::host::readWholeFile(path, cap, bytes, error))
        return std::nullopt;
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
        std::string bytes;
        int error = 0;
        const bool read = orv::host::readWholeFile(path, c.cap, bytes, error);
        ASSERT_EQ(read, c.read) << c.size << " bytes under a cap of " << c.cap;
        if (read) {
            EXPECT_TRUE(bytes == pattern(c.size)) << c.size << " bytes under a cap of " << c.cap;
        } else {
            EXPECT_EQ(error, EFBIG) << c.size << " bytes under a cap of " << c.cap;
            EXPECT_TRUE(bytes.empty());
        }
    }
}

// The first or the last bytes of a file, at most a limit of them, from regular files only: a
// file of any length costs one short read, and a pipe or a device is never read nor waited on.
TEST(Files, APartIsReadFromEitherEndOfARegularFileOnly) {
    const TempFolder temp;
    const std::string whole = pattern(1000);
    const std::string path = temp.write("log", whole);
    struct Case {
        uint64_t limit;
        orv::host::FilePart part;
        std::string expected;
    };
    const Case cases[] = {
        {64, orv::host::FilePart::first, whole.substr(0, 64)},
        {64, orv::host::FilePart::last, whole.substr(936)},
        {1000, orv::host::FilePart::last, whole},
        {5000, orv::host::FilePart::first, whole},
        {5000, orv::host::FilePart::last, whole},
        {0, orv::host::FilePart::last, ""},
    };
    for (const Case& c : cases) {
        std::string bytes = "before";
        uint64_t size = 0;
        int error = 0;
        EXPECT_TRUE(orv::host::readFilePart(path, c.limit, c.part, bytes, size, error)) << c.limit;
        EXPECT_TRUE(bytes == c.expected) << c.limit;
        EXPECT_EQ(size, 1000u);
    }

    // 2 GiB of nothing: its last bytes alone are read.
    const std::string sparse = temp.write("sparse", "");
    ASSERT_EQ(::truncate(sparse.c_str(), 2147483648LL), 0);
    std::string tail;
    uint64_t size = 0;
    int error = 0;
    ASSERT_TRUE(orv::host::readFilePart(sparse, 4096, orv::host::FilePart::last, tail, size, error));
    EXPECT_EQ(tail, std::string(4096, '\0'));
    EXPECT_EQ(size, 2147483648u);

    const std::string fifo = temp.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
    } refused[] = {{fifo, EINVAL}, {"/dev/zero", EINVAL}, {temp.path(), EISDIR}, {temp.file("none"), ENOENT}};
    for (const auto& r : refused)
        for (const orv::host::FilePart part : {orv::host::FilePart::first, orv::host::FilePart::last}) {
            const int seen = inChild([&] {
                std::string bytes;
                uint64_t size = 0;
                int error = 0;
                return orv::host::readFilePart(r.path, 64, part, bytes, size, error) || !bytes.empty() ? 100 : error;
            });
            EXPECT_EQ(seen, r.error) << r.path << " (-1: blocked, 100: read)";
        }
}

// A read that may be stopped asks before each piece, so a stop raised before it or during it ends
// it with nothing kept; one never raised reads the file whole. Its buffer grows by at most a piece
// between two asks, nothing of it sized before the first: a stop is never kept waiting while a
// large buffer is filled.
TEST(Files, AReadThatMayBeStoppedEndsAtTheNextPiece) {
    const TempFolder temp;
    const std::string path = temp.write("pipelines.bin", "");
    const uint64_t size = 9 * orv::host::kStoppablePiece + 5; // ten pieces
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    struct Case {
        int askedBeforeStop; // the asks answered "go on" before the first "stop"; -1: never stopped
        bool read;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{5, false}, Case{-1, true}}) {
        int asked = 0;
        std::string bytes = "before";
        int error = 0;
        size_t sizedAtFirstAsk = 0, lastSized = 0, mostGrown = 0;
        const bool read = orv::host::readWholeFile(path, 1073741824, bytes, error, [&] {
            if (++asked == 1)
                sizedAtFirstAsk = bytes.size();
            mostGrown = std::max(mostGrown, bytes.size() - std::min(bytes.size(), lastSized));
            lastSized = bytes.size();
            return c.askedBeforeStop >= 0 && asked > c.askedBeforeStop;
        });
        EXPECT_EQ(read, c.read) << c.askedBeforeStop;
        EXPECT_EQ(sizedAtFirstAsk, 0u) << c.askedBeforeStop;
        EXPECT_LE(mostGrown, orv::host::kStoppablePiece) << c.askedBeforeStop;
        if (c.read) {
            EXPECT_EQ(bytes.size(), size);
            EXPECT_GE(asked, 10) << "once before each of the ten pieces";
        } else {
            EXPECT_EQ(error, ECANCELED) << c.askedBeforeStop;
            EXPECT_TRUE(bytes.empty());
            EXPECT_EQ(asked, c.askedBeforeStop + 1) << "asked once more, then no piece read";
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
        EXPECT_FALSE(wholeFile(path, 100000).has_value()) << path;
    // A folder is not a file: an error, not an empty file.
    EXPECT_FALSE(wholeFile(temp.path(), 100000).has_value());
}

TEST(Files, OnlyRegularFilesAreReadAndNothingWaits) {
    // A pipe with no writer would block the open for ever; a device and a folder are not files.
    // Read in a child, so that a read that blocks shows as a child that never ends.
    const TempFolder temp;
    const std::string fifo = temp.file("settings.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> paths = {fifo, "/dev/null", "/dev/zero", temp.path()};
    for (const std::string& path : paths) {
        EXPECT_EQ(inChild([&] { return wholeFile(path, 1073741824).has_value() ? 1 : 0; }), 0)
            << path << ": 1 is read as a file, -1 blocked";
    }
    // A link to a regular file reads as the file.
    temp.write("real", "bytes");
    fs::create_symlink(temp.file("real"), temp.file("link"));
    EXPECT_EQ(wholeFile(temp.file("link"), 100), "bytes");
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
    EXPECT_FALSE(wholeFile(path, 1073741824).has_value());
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
        const bool refused = !wholeFile(path, 1073741824).has_value();
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The names in a folder, sorted.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(Files, ReplacingLeavesExactlyTheNewBytes) {
    struct Case {
        const char* name;
        std::optional<std::string> old; // the file before, if any
        std::string bytes;
    };
    const Case cases[] = {
        {"new file", std::nullopt, "place=x1\n"},
        {"shorter over longer", std::string(5000, 'o'), "minutes=5\n"},
        {"longer over shorter", "x", pattern(150000)},
        {"zero bytes", "minutes=5\n", ""},
    };
    for (const Case& c : cases) {
        const TempFolder temp;
        const std::string path = temp.file("settings.txt");
        if (c.old)
            temp.write("settings.txt", *c.old);
        EXPECT_TRUE(orv::host::writeFileReplacing(path, c.bytes)) << c.name;
        ASSERT_TRUE(fs::is_regular_file(path)) << c.name;
        EXPECT_TRUE(readFile(path) == c.bytes) << c.name;
        EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"settings.txt"}) << c.name << ": no scratch file is left";
    }
}

TEST(Files, WhatStandsAtAScratchNameIsNeverOpened) {
    // Left by an older build, another copy, or put there on purpose: a pipe would block an open for
    // writing for ever, a link would send the bytes elsewhere. Each is left as it is.
    struct Case {
        const char* name;
        std::function<void(const std::string& scratch)> make;
    };
    const Case cases[] = {
        {"pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"folder", [](const std::string& at) { fs::create_directory(at); }},
        {"file", [](const std::string& at) { std::FILE* f = std::fopen(at.c_str(), "wb"); std::fputs("stale", f); std::fclose(f); }},
        {"link", [](const std::string& at) { fs::create_symlink("/nonexistent-mollo-target", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string path = temp.write("settings.txt", "old");
        c.make(path + ".new");
        ASSERT_EQ(inChild([&] { return orv::host::writeFileReplacing(path, "new contents") ? 0 : 1; }), 0);
        EXPECT_EQ(readFile(path), "new contents");
        EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"settings.txt", "settings.txt.new"}));
        EXPECT_FALSE(fs::exists("/nonexistent-mollo-target"));
    }
    const TempFolder temp;
    ::mkfifo(temp.file("pipelines.bin.new").c_str(), 0600);
    EXPECT_EQ(inChild([&] { return orv::host::writeFileReplacing(temp.file("pipelines.bin"), "ORVPCACH") ? 0 : 1; }), 0);
}

TEST(Files, TwoWritersNeverShowAReaderAPartialFile) {
    // Two copies of the program saving their settings at once: each replacement must be whole.
    const TempFolder temp;
    const std::string path = temp.write("settings.txt", std::string(3000, 'a'));
    const std::string contents[] = {std::string(3000, 'a'), std::string(5000, 'b'), std::string(7000, 'c')};
    std::atomic<bool> writing{true};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (writing.load()) {
            const std::string seen = readFile(path);
            if (seen != contents[0] && seen != contents[1] && seen != contents[2])
                bad.fetch_add(1);
        }
    });
    std::thread first([&] {
        for (int i = 0; i < 300; ++i)
            orv::host::writeFileReplacing(path, contents[1]);
    });
    for (int i = 0; i < 300; ++i)
        orv::host::writeFileReplacing(path, contents[2]);
    first.join();
    writing.store(false);
    reader.join();
    EXPECT_EQ(bad.load(), 0) << "reads that found the file empty or cut";
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"settings.txt"});
}

TEST(Files, FailedReplacementKeepsTheOldFileAndLeavesNoScratchFile) {
    // Each case spoils one step; the program runs as root in CI, so no case relies on permissions.
    struct Case {
        const char* name;
        std::function<std::string(const TempFolder&)> prepare; // returns the path to replace
        std::function<void(const TempFolder&, const std::string&)> check;
        rlim_t largestFile = RLIM_INFINITY; // a full disk: writes past this many bytes fail
    };
    const Case cases[] = {
        {"path under a regular file",
         [](const TempFolder& t) {
             t.write("plain", "old");
             return t.file("plain/settings.txt");
         },
         [](const TempFolder& t, const std::string&) {
             EXPECT_EQ(readFile(t.file("plain")), "old");
             EXPECT_EQ(namesIn(t.path()), std::set<std::string>{"plain"});
         }},
        {"disk full",
         [](const TempFolder& t) { return t.write("settings.txt", "old"); },
         [](const TempFolder& t, const std::string& path) {
             EXPECT_EQ(readFile(path), "old");
             EXPECT_EQ(namesIn(t.path()), std::set<std::string>{"settings.txt"});
         },
         4},
        {"move fails",
         [](const TempFolder& t) {
             fs::create_directory(t.file("settings.txt"));
             t.write("settings.txt/inside", "old");
             return t.file("settings.txt");
         },
         [](const TempFolder& t, const std::string& path) {
             EXPECT_EQ(readFile(path + "/inside"), "old");
             EXPECT_EQ(namesIn(t.path()), std::set<std::string>{"settings.txt"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string path = c.prepare(temp);
        // In a child, so that the file-size limit ends with it.
        const int status = inChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{c.largestFile, c.largestFile};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return orv::host::writeFileReplacing(path, "new contents") ? 1 : 0;
        });
        EXPECT_EQ(status, 0) << "the replacement says it failed";
        c.check(temp, path);
    }
}

// A kept file that is a symbolic link (a user's dotfiles kept in a folder of their own) is written
// through: the scratch file lies beside where the link leads, and the new contents take that
// file's place, so that the link and its target stay as the user made them. A link that leads
// nowhere the program can write is left, and the write says why.
TEST(Files, ALinkIsWrittenThroughAndStaysALink) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // at, to; the first at "Mollo/settings.txt"
        std::string target;                                     // where the chain leads, from the folder
        bool targetThere = true;                                // it holds "place=teacups\nminutes=7\n"
        int error = 0;                                          // the write's errno; 0: it succeeds
    };
    const std::string dots = "dots/mollo-settings.txt";
    const Case cases[] = {
        {"relative", {{"Mollo/settings.txt", "../" + dots}}, dots},
        {"absolute", {{"Mollo/settings.txt", "@/" + dots}}, dots},
        {"a link to a link",
         {{"Mollo/settings.txt", "../dots/current"}, {"dots/current", "mollo-settings.txt"}}, dots},
        {"beside itself", {{"Mollo/settings.txt", "kept.txt"}}, "Mollo/kept.txt"},
        {"dangling", {{"Mollo/settings.txt", "../" + dots}}, dots, false},
        {"into a missing folder", {{"Mollo/settings.txt", "../gone/settings.txt"}}, "gone/settings.txt", false,
         ENOENT},
        {"under a file", {{"Mollo/settings.txt", "../dots/plain/settings.txt"}}, "dots/plain/settings.txt", false,
         ENOTDIR},
        {"a loop", {{"Mollo/settings.txt", "../dots/a"}, {"dots/a", "b"}, {"dots/b", "a"}}, "", false, ELOOP},
    };
    const std::string old = "place=teacups\nminutes=7\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        fs::create_directory(temp.file("Mollo"));
        fs::create_directory(temp.file("dots"));
        temp.write("dots/plain", "a file");
        for (const auto& [at, to] : c.links)
            fs::create_symlink(to.starts_with("@/") ? temp.file(to.substr(2)) : to, temp.file(at));
        if (c.targetThere) {
            temp.write(c.target, old);
            fs::permissions(temp.file(c.target), fs::perms::owner_read | fs::perms::owner_write);
        }
        const std::string path = temp.file("Mollo/settings.txt");
        const std::string linked = orv::host::replacedFile(path);
        if (c.target.empty()) {
            EXPECT_EQ(linked, "");
        } else {
            EXPECT_EQ(fs::path(linked).lexically_normal(), fs::path(temp.file(c.target)).lexically_normal());
        }

        errno = 0;
        const bool wrote = orv::host::writeFileReplacing(path, "minutes=9\n");
        EXPECT_EQ(wrote, c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        }
        // The links as they were made.
        for (const auto& [at, to] : c.links) {
            ASSERT_TRUE(fs::is_symlink(temp.file(at))) << at;
            EXPECT_EQ(fs::read_symlink(temp.file(at)).string(), to.starts_with("@/") ? temp.file(to.substr(2)) : to);
        }
        if (c.error == 0) {
            EXPECT_EQ(readFile(temp.file(c.target)), "minutes=9\n");
            if (c.targetThere) {
                EXPECT_EQ(fs::status(temp.file(c.target)).permissions(), fs::perms::owner_read | fs::perms::owner_write)
                    << "as private as the user made it";
            }
        } else if (!c.target.empty()) {
            EXPECT_FALSE(fs::exists(temp.file(c.target)));
        }
        // No scratch file anywhere.
        for (const char* folder : {"Mollo", "dots"})
            for (const fs::directory_entry& entry : fs::directory_iterator(temp.file(folder)))
                EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
    }
    // No link: the path itself.
    EXPECT_EQ(orv::host::replacedFile("/nonexistent-mollo/settings.txt"), "/nonexistent-mollo/settings.txt");

    // A link to what is no regular file (a pipe, a folder; a device as well) is never written
    // through: the link itself is replaced, and what it led to stays as it was.
    const TempFolder temp;
    ASSERT_EQ(::mkfifo(temp.file("pipe").c_str(), 0600), 0);
    fs::create_directory(temp.file("folder"));
    for (const char* to : {"pipe", "folder"}) {
        SCOPED_TRACE(to);
        const std::string path = temp.file("pipelines.bin");
        fs::remove(path);
        fs::create_symlink(to, path);
        EXPECT_EQ(orv::host::replacedFile(path), path);
        ASSERT_EQ(inChild([&] { return orv::host::writeFileReplacing(path, "ORVPCACH") ? 0 : 1; }), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(readFile(path), "ORVPCACH");
    }
    EXPECT_EQ(fs::symlink_status(temp.file("pipe")).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(temp.file("folder")));
    EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"pipe", "folder", "pipelines.bin"}));
}

// A scratch file is known by its name exactly as the replacement spells it; anything else that
// only looks like one (an older build's ".new", a folder's name, digits padded or cut) is not.
TEST(Files, AScratchFileIsKnownByItsExactName) {
    struct Case {
        const char* name;
        const char* kept;
        std::optional<int64_t> process;
    };
    const Case cases[] = {
        {"settings.txt.new-4242-0", "settings.txt", 4242},
        {"pipelines.bin.new-1-18446744073709551615", "pipelines.bin", 1},
        {"settings.txt.new-2147483647-7", "settings.txt", 2147483647},
        {"settings.txt.new-4242-0", "pipelines.bin", std::nullopt},
        {"settings.txt.new", "settings.txt", std::nullopt},
        {"settings.txt.new-", "settings.txt", std::nullopt},
        {"settings.txt.new-4242", "settings.txt", std::nullopt},
        {"settings.txt.new-4242-", "settings.txt", std::nullopt},
        {"settings.txt.new--0", "settings.txt", std::nullopt},
        {"settings.txt.new-0-0", "settings.txt", std::nullopt},
        {"settings.txt.new-04242-0", "settings.txt", std::nullopt},
        {"settings.txt.new-4242-00", "settings.txt", std::nullopt},
        {"settings.txt.new-4242-0-1", "settings.txt", std::nullopt},
        {"settings.txt.new-4242-1x", "settings.txt", std::nullopt},
        {"settings.txt.new-+4242-1", "settings.txt", std::nullopt},
        {"settings.txt.new-2147483648-0", "settings.txt", std::nullopt},
        {"settings.txt.new-4242-18446744073709551616", "settings.txt", std::nullopt},
        {"xsettings.txt.new-4242-0", "settings.txt", std::nullopt},
        {"settings.txt.bad", "settings.txt", std::nullopt},
        {"settings.txt.new-4242-0", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orv::host::scratchFileProcess(c.name, c.kept), c.process) << c.name << " of " << c.kept;

    // A process ended in the middle of a replacement (by the signal a full disk sends, here): its
    // scratch file is found by the name it was made with, beside nothing else of the folder's.
    const TempFolder temp;
    const std::string path = temp.write("pipelines.bin", "old");
    temp.write("settings.txt.new-1-0", "not a kept file's");
    fs::create_directory(temp.file("pipelines.bin.new-1-1"));
    fs::create_symlink(path, temp.file("pipelines.bin.new-1-2"));
    const int status = inChild([&] {
        temp.write("writer", std::to_string(::getpid()));
        std::signal(SIGXFSZ, [](int) { ::_exit(3); });
        const rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        orv::host::writeFileReplacing(path, "ORVPCACH");
        return 0;
    });
    ASSERT_EQ(status, 3);
    const int64_t writer = std::stoll(readFile(temp.file("writer")));
    fs::remove(temp.file("writer"));
    const std::vector<orv::host::ScratchFile> found =
        orv::host::scratchFilesIn(temp.path(), std::vector<std::string_view>{"pipelines.bin"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].process, writer);
    EXPECT_EQ(found[0].size, 4u);
    EXPECT_EQ(readFile(found[0].path), "ORVP");
    EXPECT_EQ(readFile(path), "old");
    EXPECT_TRUE(orv::host::scratchFilesIn(temp.file("none"), std::vector<std::string_view>{"pipelines.bin"}).empty());
}

TEST(Files, MovingAFileReplacesWhatStandsAtTheNewName) {
    const TempFolder temp;
    const std::string from = temp.write("settings.txt", "mine");
    temp.write("settings.txt.bad", "older");
    EXPECT_TRUE(orv::host::moveFile(from, temp.file("settings.txt.bad")));
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"settings.txt.bad"});
    EXPECT_EQ(readFile(temp.file("settings.txt.bad")), "mine");
    EXPECT_FALSE(orv::host::moveFile(temp.file("missing"), temp.file("other")));
    EXPECT_FALSE(orv::host::moveFile("", temp.file("other")));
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
