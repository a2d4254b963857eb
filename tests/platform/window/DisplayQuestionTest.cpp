// Whether a display answers, asked of X servers of the test's own: one at work, one stopped with
// SIGSTOP and continued, and displays nobody serves.

#include "platform/window/DisplayQuestion.h"
#include "tests/platform/window/XvfbServer.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::win {
namespace {

// Long enough for any server at work on a busy machine: the ask returns as soon as it answers.
constexpr uint32_t kAnswerMs = 30000;

TEST(DisplayQuestion, AServerAtWorkAnswersAndNoServerIsUnreachable) {
    test::XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    const std::pair<std::string, DisplayAnswer> cases[] = {
        {server.display(), DisplayAnswer::answers},
        {":4095", DisplayAnswer::unreachable},
        {"", DisplayAnswer::unreachable},
    };
    for (const auto& [display, answer] : cases) {
        SCOPED_TRACE("\"" + display + "\"");
        DisplayQuestion question(display);
        EXPECT_EQ(question.ask(kAnswerMs), answer);
        // Asked again, with the first connection gone.
        EXPECT_EQ(question.ask(kAnswerMs), answer);
    }
}

// A stopped server takes the connection into its queue and says nothing, however often it is
// asked; continued, it answers the connection that waited.
TEST(DisplayQuestion, AStoppedServerIsSilentUntilItIsContinued) {
    test::XvfbServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    DisplayQuestion question(server.display());
    ASSERT_EQ(question.ask(kAnswerMs), DisplayAnswer::answers);
    server.hold();
    EXPECT_EQ(question.ask(300), DisplayAnswer::silent);
    EXPECT_EQ(question.ask(300), DisplayAnswer::silent);
    server.release();
    EXPECT_EQ(question.ask(kAnswerMs), DisplayAnswer::answers);
    EXPECT_EQ(question.ask(kAnswerMs), DisplayAnswer::answers);
}

} // namespace
} // namespace orv::win
