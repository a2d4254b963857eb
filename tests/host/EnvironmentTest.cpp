// The environment helper: the buffer rule of reads, names it refuses, and readers and writers on
// many threads at once (this file is also built with ThreadSanitizer).

#include "host/Environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orv::host {
namespace {

TEST(Environment, ReadsWhatFitsItsBuffer) {
    struct Case {
        const char* name;
        std::string value;
        size_t buffer;
        std::optional<std::string> read;
    };
    const std::string fifteen(15, '7');
    const std::string sixteen(16, '7');
    const Case cases[] = {
        {"one unit short of the buffer", fifteen, 16, fifteen},
        {"as long as the buffer", sixteen, 16, std::nullopt},
        {"longer than the buffer", sixteen + "1", 16, std::nullopt},
        {"empty", "", 16, ""},
        {"empty in no room at all", "", 0, std::nullopt},
        {"two-byte letters count once", std::string(7, 'a') + "\u00e9", 9, std::string(7, 'a') + "\u00e9"},
        {"a letter beyond the first plane counts twice", std::string(6, 'a') + "\U0001F600", 8, std::nullopt},
        {"it fits one unit further", std::string(6, 'a') + "\U0001F600", 9, std::string(6, 'a') + "\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setEnvironment("MOLLO_TEST_BUFFER", c.value));
        EXPECT_EQ(readEnvironment("MOLLO_TEST_BUFFER", c.buffer), c.read);
    }
    ASSERT_TRUE(removeEnvironment("MOLLO_TEST_BUFFER"));
    EXPECT_EQ(readEnvironment("MOLLO_TEST_BUFFER", 100), std::nullopt);
    EXPECT_TRUE(removeEnvironment("MOLLO_TEST_BUFFER")); // already gone: no failure
}

TEST(Environment, RefusesNamesTheSystemCannotHold) {
    for (std::string_view name : {std::string_view(), std::string_view("A=B"), std::string_view("A\0B", 3)}) {
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(setEnvironment(name, "1"));
        EXPECT_FALSE(removeEnvironment(name));
        EXPECT_EQ(readEnvironment(name, 100), std::nullopt);
    }
    EXPECT_FALSE(setEnvironment("MOLLO_TEST_NUL", std::string_view("a\0b", 3)));
    EXPECT_EQ(readEnvironment("MOLLO_TEST_NUL", 100), std::nullopt);
    // A value may hold '=': only the first one ends the name.
    ASSERT_TRUE(setEnvironment("MOLLO_TEST_EQUALS", "a=b"));
    EXPECT_EQ(readEnvironment("MOLLO_TEST_EQUALS", 100), "a=b");
    removeEnvironment("MOLLO_TEST_EQUALS");
}

TEST(Environment, EightThreadsReadAndWriteAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string own = "MOLLO_TEST_THREAD_" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                const std::string value = std::to_string(i);
                setEnvironment(own, value);
                if (readEnvironment(own, 16) != value)
                    ++wrong; // only this thread writes its own variable
                // Every thread writes and reads the shared one; what is read is one whole value.
                setEnvironment("MOLLO_TEST_SHARED", std::to_string(t * 100000 + i));
                const std::optional<std::string> shared = readEnvironment("MOLLO_TEST_SHARED", 16);
                if (!shared || shared->empty() || shared->size() > 6)
                    ++wrong;
                if (i % 7 == 0)
                    removeEnvironment(own);
                const auto hold = holdEnvironment(); // a process start copying the environment
            }
            removeEnvironment(own);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    removeEnvironment("MOLLO_TEST_SHARED");
}

} // namespace
} // namespace orv::host
