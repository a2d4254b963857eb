// Scene makings without graphics: rows whose factory waits for the test and then makes nothing, so
// every making fails with the place's refusal when the test lets it go. The pending choice, the
// set-aside after 3 s, the report after 15 s, the reaping, the log lines and the notices; and the
// start-up's pure steps (the start scene, the restart variables, the first log line).

#include "host/Environment.h"
#include "render/vulkan/driver/ActivitySlots.h"
#include "scenes/framework/SceneCatalogue.h"
#include "app/Clock.h"
#include "app/Run.h"
#include "app/RunState.h"
#include "app/SceneMaking.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

// Drives the making of scenes and the start-up steps from the outside, judging them by the log
// they print and the state they leave. The rows of the fixture share one gate: while it is shut a
// making stays busy on its own thread, and once it opens the making fails. The tests of slow
// makings pass lookAfterMakings a time counted from the making's own start, so limits of 3 and 15
// seconds are crossed without sleeping. The restart tests work through environment variables of
// this process instead, and two of them wait in real time.
extern char** environ;

namespace zq::win {
namespace {

// The one gate for the factories below. It is atomic because the threads of the makings poll it
// while the test's thread writes it.
std::atomic<bool> released{false};

// Returning null is what ends a making with "the table made nothing for" and the row's id in the
// log.
std::unique_ptr<zq::Scene> waitThenNothing() {
    while (!released.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return nullptr;
}

const zq::SceneInfo kInfos[6] = {{"a", "", 0, 0, {}}, {"b", "", 0, 0, {}}, {"c", "", 0, 0, {}},
                                 {"d", "", 0, 0, {}}, {"e", "", 0, 0, {}}, {"f", "", 0, 0, {}}};
// Six rows are what the longest case needs: four makings set aside, a fifth being made and a sixth
// choice waiting. The catalogue keeps pointers to these rows, and they point to kInfos, so both
// arrays have static storage.
const zq::SceneEntry kRows[6] = {{&kInfos[0], waitThenNothing, {}}, {&kInfos[1], waitThenNothing, {}},
                                 {&kInfos[2], waitThenNothing, {}}, {&kInfos[3], waitThenNothing, {}},
                                 {&kInfos[4], waitThenNothing, {}}, {&kInfos[5], waitThenNothing, {}}};

class Makings : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown leaves the gate open, so it is shut again here; otherwise the makings of the
        // next test would fail at once instead of staying busy.
        released = false;
        for (const zq::SceneEntry& row : kRows) {
            state.catalogue.push_back(&row);
            state.sceneIds.push_back(row.info->id);
            state.sceneTitles.push_back(std::string("Title ") + row.info->id);
        }
    }
    void TearDown() override {
        // The gate opens before the makings are let go, because a test may end with a factory
        // still waiting, as the one about the refused thread does with "e".
        released = true;
        state.making.reset();
        state.setAside.clear();
    }
    // The log lines a call printed.
    template <typename Call>
    std::string logOf(Call call) {
        ::testing::internal::CaptureStdout();
        // Googletest allows one capture of stdout at a time, so the call handed in must not use
        // logOf itself.
        call();
        return ::testing::internal::GetCapturedStdout();
    }
    // There is no time limit, so the gate must be open before this is called. It only sees the
    // making end; the result is logged and cleared away by the next lookAfterMakings.
    void waitUntilDone(const SceneMaking& making) {
        while (!making.done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    RunState state;
};

TEST_F(Makings, TheNewestChoiceWaitsAndASlowMakingIsSetAsideAfterThreeSeconds) {
    EXPECT_EQ(logOf([&] { startMaking(state, 0); }), "scene: making a\n");
    ASSERT_TRUE(state.making);
    // The times below are offsets from this value, which stands in for the clock when
    // lookAfterMakings compares ages.
    const double start = state.making->startedAt;
    // Three choices while "a" is made: only the last is kept, the one being made counts too.
    EXPECT_EQ(logOf([&] {
                  startMaking(state, 1);
                  startMaking(state, 0);
                  startMaking(state, 2);
              }),
              "");
    EXPECT_TRUE(state.pendingWaiting);
    EXPECT_EQ(state.pendingScene, 2u);
    EXPECT_FALSE(allMakingsDone(state));

    EXPECT_EQ(logOf([&] { lookAfterMakings(state, start + 2.9); }), "");
    EXPECT_EQ(state.making->index, 0u);
    // One call does the whole change: "a" moves to the set-aside list, the waiting "c" becomes the
    // current making, and the notice about "a" is kept. The factory of "a" is still running at the
    // gate.
    EXPECT_EQ(logOf([&] { lookAfterMakings(state, start + 3.0); }),
              "scene: a set aside after 3.0 s for c; no pipeline is being made: the scene's own work\n"
              "scene: making c\n");
    ASSERT_EQ(state.setAside.size(), 1u);
    EXPECT_EQ(state.making->index, 2u);
    EXPECT_FALSE(state.pendingWaiting);
    EXPECT_EQ(state.notice, "Title a did not get ready, so it was set aside for the scene you chose.  If Title a will "
                            "not start when you choose it again, quit Mollo and start it again.");

    // Both end: the set-aside one is reaped with its whole time, the current one fails.
    released = true;
    // Both must have ended before the next look, so that a single call logs both endings.
    waitUntilDone(*state.setAside[0]);
    waitUntilDone(*state.making);
    // True although both makings are still held in the state: what counts is that they have ended,
    // not that they have been cleared away.
    EXPECT_TRUE(allMakingsDone(state));
    // The logged 4.3 s comes from this passed time less the start of "a", not from the real time
    // the test took. The duration of "c" is left unchecked.
    const double reapedAt = start + 4.3;
    const std::string log = logOf([&] { lookAfterMakings(state, reapedAt); });
    EXPECT_TRUE(log.starts_with("scene: a, set aside, ended after 4.3 s\nscene: c could not be made (")) << log;
    EXPECT_TRUE(log.ends_with(" s): the table made nothing for c\n")) << log;
    EXPECT_TRUE(state.setAside.empty());
    EXPECT_FALSE(state.making);
    // A failed making leaves the kept notice for the next made place.
    EXPECT_FALSE(state.notice.empty());
}

TEST_F(Makings, FourSetAsideLeaveTheFifthToBeReportedOnceAfterFifteenSeconds) {
    logOf([&] { startMaking(state, 0); });
    for (uint64_t next = 1; next <= 4; ++next) {
        // Each making has its own start, so it is read again in every round, before the look
        // replaces the current making. At 3.5 s the limit is passed: round 1 sets "a" aside for
        // "b", and round 4 sets "d" aside for "e".
        const double start = state.making->startedAt;
        logOf([&] {
            startMaking(state, next);
            lookAfterMakings(state, start + 3.5);
        });
        EXPECT_EQ(state.making->index, next);
    }
    ASSERT_EQ(state.setAside.size(), 4u);
    const double start = state.making->startedAt;
    logOf([&] { startMaking(state, 5); });
    // Ten seconds is well past the 3 s limit, yet "e" stays current and "f" waits, because four
    // makings are already set aside.
    EXPECT_EQ(logOf([&] { lookAfterMakings(state, start + 10.0); }), "");
    EXPECT_EQ(state.making->index, 4u);
    EXPECT_EQ(logOf([&] { lookAfterMakings(state, start + 15.0); }),
              "scene: e still being made after 15.0 s; no pipeline is being made: the scene's own work\n");
    // The report is made once for a making, so a much later look prints nothing while "f" goes on
    // waiting.
    EXPECT_EQ(logOf([&] { lookAfterMakings(state, start + 60.0); }), "");
    EXPECT_TRUE(state.pendingWaiting);

    // When "e" fails, the waiting choice starts.
    released = true;
    waitUntilDone(*state.making);
    for (auto& m : state.setAside)
        waitUntilDone(*m);
    const std::string log = logOf([&] { lookAfterMakings(state, start + 61.0); });
    // Searched for rather than expected at the start, since the same look also reaps the four
    // set-aside makings and logs them.
    EXPECT_NE(log.find("scene: e could not be made ("), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("scene: making f\n")) << log;
    EXPECT_TRUE(state.setAside.empty());
}

TEST_F(Makings, AThreadTheSystemRefusesIsAFailedMakingAndTheNextChoiceIsMade) {
    // While this variable is set, startMaking acts as if the system had refused the thread. It is
    // removed right after the call, or the making of "e" below would fail as well.
    ASSERT_TRUE(orv::host::setEnvironment("ZQ_TEST_MAKING_THREAD_REFUSED", "1"));
    const std::string log = logOf([&] { startMaking(state, 3); });
    orv::host::removeEnvironment("ZQ_TEST_MAKING_THREAD_REFUSED");
    // The failure is logged and cleared within startMaking itself; no lookAfterMakings is needed
    // to get back to an idle state.
    EXPECT_TRUE(log.starts_with("scene: making d\nscene: d could not be made (0.00 s): the system would not start a "
                                "thread for its making (")) << log;
    EXPECT_FALSE(state.making);
    EXPECT_FALSE(state.pendingWaiting);
    EXPECT_TRUE(allMakingsDone(state));
    // Nothing is left behind: the next choice starts a making at once.
    EXPECT_EQ(logOf([&] { startMaking(state, 4); }), "scene: making e\n");
    ASSERT_TRUE(state.making);
    EXPECT_EQ(state.making->index, 4u);
}

TEST(MakingWait, NamesWhatTheGraphicsMakeWithinItsBuffer) {
    orv::vulkan::detail::setActivityText("");
    EXPECT_EQ(describeMakingWait(), "no pipeline is being made: the scene's own work");
    orv::vulkan::detail::setActivityText("pipeline inkFragment");
    EXPECT_EQ(describeMakingWait(), "the graphics are making pipeline inkFragment");
    // This thread's own text is taken away, so that only those of the eight threads below are
    // joined.
    orv::vulkan::detail::setActivityText("");

    // Other threads' texts, more than the buffer holds: the text is cut at 511 characters.
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Each text has 9 + 80 = 89 characters, so eight of them come to 712 even before
            // anything is put between them, well over the 511 that are kept.
            orv::vulkan::detail::setActivityText("pipeline " + std::string(80, char('a' + i)));
            ++ready;
            // The threads stay alive with their texts set until the description has been read; go
            // is raised only after that.
            while (!go.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (ready.load() < 8)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string wait = describeMakingWait();
    go = true;
    for (std::thread& t : threads)
        t.join();
    // Which thread's text comes first is not fixed, so only the beginning they share is checked.
    EXPECT_TRUE(wait.starts_with("the graphics are making pipeline ")) << wait;
    // The limit covers the joined texts alone. The words before them add 24 characters, which
    // makes 535 in total.
    EXPECT_EQ(wait.size(), std::string("the graphics are making ").size() + 511);
}

TEST(MakingNotices, SayWhatHappenedInWholeSentences) {
    EXPECT_EQ(cannotShowNotice("Ink", "it broke", true),
              "Ink could not be shown: it broke.  The scene before it plays on; choose another from Scenes.  If it "
              "keeps happening, install the newest driver from your graphics card maker's web site.");
    // The last argument says whether an earlier scene is still playing; without one, the sentence
    // about it is dropped.
    EXPECT_EQ(cannotShowNotice("Ink", "it broke", false),
              "Ink could not be shown: it broke.  Choose another scene from Scenes.  If it keeps happening, install "
              "the newest driver from your graphics card maker's web site.");
    EXPECT_EQ(slowMakingNotice("Ink", "Flower"),
              "Ink is taking far longer than it should to get ready, so Flower plays on.  Choose any scene from "
              "Scenes to leave it.  If Ink never starts, quit Mollo and start it again.");
    // An empty second title means that nothing plays on, and the clause naming it is left out.
    EXPECT_EQ(slowMakingNotice("Ink", ""),
              "Ink is taking far longer than it should to get ready.  Choose any scene from Scenes to leave it.  If "
              "Ink never starts, quit Mollo and start it again.");
}

TEST(StartUp, TheStartSceneIsTheAskedOneElseTheKeptOneElseTheFirst) {
    const std::string first(zq::allScenes().front()->info->id);
    const struct {
        // An id that is not in the catalogue counts as no choice: "x" falls through to the kept
        // scene, and "x" with "y" to the first. "INK" does too, as ids are matched with their
        // case.
        const char *asked, *kept, *started;
    } cases[] = {{"ink", "mandala", "ink"},   {"x", "mandala", "mandala"}, {"", "mandala", "mandala"},
                 {"x", "y", first.c_str()}, {"", "", first.c_str()},       {"INK", "", first.c_str()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asked) + " / " + c.kept);
        EXPECT_EQ(startScene(c.asked, c.kept), c.started);
    }
    // Ties the default to the head of the catalogue, so putting another scene in front makes this
    // test fail.
    EXPECT_EQ(first, "linkedrings");
}

TEST(StartUp, TheRestartProcessIdIsReadAsADecimalNumber) {
    const struct {
        const char* text;
        long pid;
    } cases[] = {{"1234", 1234}, {"  42x", 42}, {"+7", 7}, {"-5", -5}, {"abc", 0}, {"", 0},
                 {"99999999999999999999", LONG_MAX}, {"0x10", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(restartWaitProcess(c.text), c.pid) << c.text;
}

TEST(StartUp, TheRestartVariablesAreRemovedWhateverTheyHold) {
    const struct {
        const char* value;
        bool wallpaper;
        const char* log;
    } cases[] = {{"1", true, "restart: started again after a stuck frame, as Live Wallpaper\n"},
                 {"0", false, "restart: started again after a stuck frame, in a window\n"},
                 {"11", true, ""},
                 {"", true, ""},
                 {"1111111111", true, ""}}; // longer than its buffer
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(orv::host::setEnvironment("ORV_RESTART_WALLPAPER", c.value));
        Settings settings;
        // Starting from true, "0" is the one value that must change the setting. For "1" the
        // setting looks the same as for the ignored values, so there the log line tells them
        // apart.
        settings.wallpaper = true;
        ::testing::internal::CaptureStdout();
        takeRestartWallpaper(settings);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log);
        EXPECT_EQ(settings.wallpaper, c.wallpaper);
        // The widest limit is used, so that the length of a value cannot be the reason why nothing
        // is read.
        EXPECT_FALSE(orv::host::readEnvironment("ORV_RESTART_WALLPAPER", SIZE_MAX));
    }

    // A predecessor that is no process still costs the three seconds, also when the value is too
    // long to read; the variable goes.
    ASSERT_TRUE(orv::host::setEnvironment("ORV_RESTART_WAIT_FOR", "not a number, and longer than 32 units"));
    const double before = secondsSinceStart();
    EXPECT_TRUE(waitForPredecessor());
    // The three seconds, and not the 15 s a wait for a running process may take.
    EXPECT_GE(secondsSinceStart() - before, 2.99);
    EXPECT_LT(secondsSinceStart() - before, 14.0);
    EXPECT_FALSE(orv::host::readEnvironment("ORV_RESTART_WAIT_FOR", SIZE_MAX));
    // Without the variable, or with an empty one, nothing is waited for; the empty one goes too.
    for (const bool empty : {false, true}) {
        // The first round runs with the variable absent, since the call above has removed it; the
        // second sets it to an empty value.
        if (empty) {
            ASSERT_TRUE(orv::host::setEnvironment("ORV_RESTART_WAIT_FOR", ""));
        }
        const double again = secondsSinceStart();
        EXPECT_FALSE(waitForPredecessor());
        EXPECT_LT(secondsSinceStart() - again, 2.9) << empty;
        EXPECT_FALSE(orv::host::readEnvironment("ORV_RESTART_WAIT_FOR", SIZE_MAX));
    }
}

TEST(StartUp, APredecessorStillRunningIsWaitedForAndThenThreeSecondsMore) {
    char sleeper[] = "sleep";
    char second[] = "1";
    // posix_spawnp takes an array of non-const pointers ended by a null, hence the writable arrays
    // above.
    char* argv[] = {sleeper, second, nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(orv::host::setEnvironment("ORV_RESTART_WAIT_FOR", std::to_string(child)));
    const double before = secondsSinceStart();
    // The sleeper is a child of this process and is reaped only by the waitpid below. The wait
    // must therefore take an ended but unreaped process as gone, or it would run on to its limit
    // and fail the upper bound.
    waitForPredecessor();
    const double waited = secondsSinceStart() - before;
    int status = 0;
    ::waitpid(child, &status, 0);
    // Its second, then the three seconds; far from the 15 s limit of the wait.
    EXPECT_GE(waited, 3.9);
    EXPECT_LT(waited, 14.0);
    EXPECT_FALSE(orv::host::readEnvironment("ORV_RESTART_WAIT_FOR", 32));
}

TEST(MainLoop, The18000thPictureShownRemovesTheStuckRestartsOnce) {
    RunState state;
    // Two pictures short of the limit, so the first call shows that 17999 leaves the variable
    // alone and the second that 18000 removes it.
    state.picturesShown = 17998;
    ASSERT_TRUE(orv::host::setEnvironment("ORV_STUCK_RESTARTS", "2"));
    countShownPicture(state, 1.0, {});
    EXPECT_EQ(state.picturesShown, 17999u);
    EXPECT_TRUE(orv::host::readEnvironment("ORV_STUCK_RESTARTS", 16));
    countShownPicture(state, 2.0, {});
    EXPECT_EQ(state.picturesShown, 18000u);
    EXPECT_FALSE(orv::host::readEnvironment("ORV_STUCK_RESTARTS", 16));
    // Later pictures change nothing: a variable set again stays.
    ASSERT_TRUE(orv::host::setEnvironment("ORV_STUCK_RESTARTS", "1"));
    countShownPicture(state, 3.0, {});
    // The count stops at 18000 instead of going on to 18001, which is why the removal cannot
    // happen a second time.
    EXPECT_EQ(state.picturesShown, 18000u);
    EXPECT_TRUE(orv::host::readEnvironment("ORV_STUCK_RESTARTS", 16));
    orv::host::removeEnvironment("ORV_STUCK_RESTARTS");
    // The times of shown pictures are still recorded after the count has stopped, so the third one
    // is here too.
    EXPECT_EQ(state.shownTimes, (std::deque<double>{1.0, 2.0, 3.0}));
}

TEST(StartUp, TheFirstLogLineNamesTheProgramAndItsRevisions) {
    const std::string line = firstLogLine();
    EXPECT_TRUE(line.starts_with("Mollo for Linux 1.0.0 (x86-64), built from Mollo ")) << line;
    // The revisions themselves are not compared; only the fixed words around them are.
    EXPECT_NE(line.find(", the engine "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(", listening to nothing\n")) << line;
}

} // namespace
} // namespace zq::win
