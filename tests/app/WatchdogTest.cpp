// The stuck-draw watchdog's looks and the self-restart, on the processor: the sleeps, the start of
// the copy and the end of the process are the test's own; the environment is the process's, with
// every change recorded in order.

#include "host/Environment.h"
#include "host/Processes.h"
#include "render/ProcessFlags.h"
#include "app/RestartFlag.h"
#include "platform/window/XcbDisplayServer.h"
#include "app/EndGuard.h"
#include "app/Watchdog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zq::win {
namespace {

constexpr const char* kVariables[] = {"ORV_RESTART_WAIT_FOR", "ORV_RESTART_WALLPAPER", "ORV_STUCK_RESTARTS"};

// A system that records what the restart does, in order, and hands out the starts it is given
// (a started copy once they run out).
struct FakeSystem {
    RestartSystem system;
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<orv::host::StartedProcess> starts;
    size_t startsMade = 0;
    // The environment as the copy would have found it at each start.
    std::vector<std::vector<std::optional<std::string>>> environments;
    std::function<void(uint32_t)> onSleep;  // outside the lock
    std::function<void()> onStart;          // likewise, before the start's outcome
    std::atomic<SessionEnd> session{SessionEnd::none};
    // What the display answers, ask by ask (it answers once they run out); the asks are counted
    // apart from the calls.
    std::vector<orv::win::DisplayAnswer> answers;
    size_t asks = 0;
    // The system's clock in seconds: sleeps move it on, and so does an ask the display leaves
    // unanswered for the program's whole wait.
    double clock = 0;

    FakeSystem() {
        system.sleep = [this](uint32_t ms) {
            clock += ms / 1000.0;
            if (ms != 1000)
                record("sleep " + std::to_string(ms));
            if (onSleep)
                onSleep(ms);
        };
        system.startCopy = [this] {
            if (onStart)
                onStart();
            std::lock_guard hold(lock);
            calls.push_back("start");
            std::vector<std::optional<std::string>> seen;
            for (const char* name : kVariables)
                seen.push_back(orv::host::readEnvironment(name, 64));
            environments.push_back(seen);
            const size_t at = startsMade++;
            return at < starts.size() ? starts[at] : orv::host::StartedProcess{4242, 0};
        };
        system.endProcess = [this](int code) { record("end " + std::to_string(code)); };
        system.log = [this](const std::string& line) { record("log " + line); };
        system.tellUser = [this](const std::string& text) { record("tell " + text); };
        system.readVariable = [this](std::string_view name, size_t units) {
            record("read " + std::string(name) + " " + std::to_string(units));
            return orv::host::readEnvironment(name, units);
        };
        system.setVariable = [this](std::string_view name, std::string_view value) {
            record("set " + std::string(name) + "=" + std::string(value));
            orv::host::setEnvironment(name, value);
        };
        system.removeVariable = [this](std::string_view name) {
            record("remove " + std::string(name));
            orv::host::removeEnvironment(name);
        };
        system.sessionEnd = [this] { return session.load(); };
        system.showError = [this](const std::string& title, const std::string& text) {
            record("show " + title + ": " + text);
        };
        system.askDisplay = [this] {
            using orv::win::DisplayAnswer;
            const DisplayAnswer answer = asks < answers.size() ? answers[asks] : DisplayAnswer::answers;
            ++asks;
            if (answer == orv::win::DisplayAnswer::silent)
                clock += kDisplayAnswerMs / 1000.0;
            return answer;
        };
        system.displayName = [] { return std::string(":99"); };
        system.seconds = [this] { return clock; };
    }
    void record(std::string call) {
        std::lock_guard hold(lock);
        calls.push_back(std::move(call));
    }
    size_t count(std::string_view prefix) {
        std::lock_guard hold(lock);
        size_t n = 0;
        for (const std::string& call : calls)
            n += call.starts_with(prefix);
        return n;
    }
};

class Restart : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* name : kVariables)
            orv::host::removeEnvironment(name);
        restartUnderWay.exchange(0);
        orv::drawInProgress.store(0);
        orv::blockingWork.store(0);
        orv::pipelineMakings.store(0);
    }

    std::vector<std::string> ids{"rings", "ink"};
    std::atomic<uint64_t> index{1};
    std::atomic<bool> wallpaper{true};
    FakeSystem fake;
    RestartContext context{ids, index, wallpaper, &fake.system};
};

std::string restartLine(int count) {
    return "log restart: a draw of ink stuck in the graphics driver 10 s; Mollo started again (" +
           std::to_string(count) + " of at most 3 in a row)\n";
}

TEST(StuckRestartCount, ReadsACleanNumberFromOneTo999) {
    const std::pair<std::optional<std::string>, int> cases[] = {
        {std::nullopt, 0}, {"", 0},    {"0", 0},    {"1", 1},   {"02", 2},  {"2x", 0},   {"1000", 0},
        {"999", 999},      {" 7", 7},  {"\t+3", 3}, {"-1", 0},  {"2 ", 0},  {"+", 0},    {"99999999999999", 0},
    };
    for (const auto& [value, count] : cases)
        EXPECT_EQ(stuckRestartCount(value), count) << (value ? "\"" + *value + "\"" : "unset");
}

// The count as the restart reads it from the environment (a buffer of 16 units: a value of 16
// characters or more reads as nothing), what it logs, and the count it hands on.
TEST_F(Restart, TheCountInARowDecidesAndGoesOnByOne) {
    struct Case {
        std::optional<std::string> before;
        int logged; // the count logged and handed on; 0: refused, silently
    };
    const Case cases[] = {
        {std::nullopt, 1}, {"1", 2}, {"2", 3}, {"3", 0}, {"999", 0}, {"02", 3}, {"2x", 1}, {"1000", 1},
        {"000000000000002", 3}, {"0000000000000002", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? "\"" + *c.before + "\"" : "unset");
        clear();
        if (c.before)
            orv::host::setEnvironment("ORV_STUCK_RESTARTS", *c.before);
        FakeSystem calls;
        RestartContext mine{ids, index, wallpaper, &calls.system};
        EXPECT_EQ(restartAfterStuck(mine, "a draw of"), c.logged == 0);
        if (c.logged == 0) {
            EXPECT_EQ(calls.calls, std::vector<std::string>{"read ORV_STUCK_RESTARTS 16"});
            EXPECT_EQ(restartUnderWay.load(), 0);
            EXPECT_EQ(orv::host::readEnvironment("ORV_STUCK_RESTARTS", 64), c.before);
            EXPECT_FALSE(orv::host::readEnvironment("ORV_RESTART_WAIT_FOR", 64));
            continue;
        }
        ASSERT_EQ(calls.calls.size(), 7u);
        EXPECT_EQ(calls.calls[1], restartLine(c.logged));
        EXPECT_EQ(calls.calls[4], "set ORV_STUCK_RESTARTS=" + std::to_string(c.logged));
    }
}

TEST_F(Restart, SetsTheVariablesInOrderStartsTheCopyAndEndsWithCode3) {
    orv::host::setEnvironment("ORV_STUCK_RESTARTS", "2");
    const std::string pid = std::to_string(orv::host::currentProcessId());
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live wallpaper" : "in a window");
        restartUnderWay.exchange(0);
        orv::host::setEnvironment("ORV_STUCK_RESTARTS", "2");
        wallpaper.store(live);
        FakeSystem calls;
        RestartContext mine{ids, index, wallpaper, &calls.system};
        restartAfterStuck(mine, "a draw of");
        const std::vector<std::string> expected = {
            "read ORV_STUCK_RESTARTS 16",
            restartLine(3),
            std::string("set ORV_RESTART_WALLPAPER=") + (live ? "1" : "0"),
            "set ORV_RESTART_WAIT_FOR=" + pid,
            "set ORV_STUCK_RESTARTS=3",
            "start",
            "end 3",
        };
        EXPECT_EQ(calls.calls, expected);
        // The copy starts with the three variables in the environment; the restart stays under way
        // (the settings are not saved) while the process ends.
        ASSERT_EQ(calls.environments.size(), 1u);
        EXPECT_EQ(calls.environments[0],
                  (std::vector<std::optional<std::string>>{pid, live ? "1" : "0", "3"}));
        EXPECT_EQ(restartUnderWay.load(), 1);
    }
}

TEST_F(Restart, AFailedStartIsLoggedAndTriedOnceMoreAfterHalfASecond) {
    fake.starts = {{-1, 11}};
    index.store(0);
    restartAfterStuck(context, "a frame of");
    const std::vector<std::string> expected = {
        "read ORV_STUCK_RESTARTS 16",
        "log restart: a frame of rings stuck in the graphics driver 10 s; Mollo started again (1 of at most 3 in a row)\n",
        "set ORV_RESTART_WALLPAPER=1",
        "set ORV_RESTART_WAIT_FOR=" + std::to_string(orv::host::currentProcessId()),
        "set ORV_STUCK_RESTARTS=1",
        "start",
        "log restart: Mollo could not be started again (error 11)\n",
        "sleep 500",
        "start",
        "end 3",
    };
    EXPECT_EQ(fake.calls, expected);
}

// After two failed starts the variables are as they were and the program runs on: a later stuck
// draw may try again.
TEST_F(Restart, TwoFailedStartsPutTheVariablesBackAndClearTheRestart) {
    for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>("2")}) {
        SCOPED_TRACE(before ? *before : "unset");
        clear();
        if (before)
            orv::host::setEnvironment("ORV_STUCK_RESTARTS", *before);
        FakeSystem calls;
        calls.starts = {{-1, 11}, {-1, 12}};
        RestartContext mine{ids, index, wallpaper, &calls.system};
        restartAfterStuck(mine, "a frame of the film of");
        ASSERT_EQ(calls.calls.size(), 14u);
        EXPECT_EQ(calls.calls[1], "log restart: a frame of the film of ink stuck in the graphics driver 10 s; Mollo "
                                  "started again (" + std::string(before ? "3" : "1") + " of at most 3 in a row)\n");
        const std::vector<std::string> expected = {
            "start",
            "log restart: Mollo could not be started again (error 11)\n",
            "sleep 500",
            "start",
            "log restart: Mollo could not be started again (error 12)\n",
            "sleep 500",
            "remove ORV_RESTART_WAIT_FOR",
            "remove ORV_RESTART_WALLPAPER",
            before ? "set ORV_STUCK_RESTARTS=" + *before : "remove ORV_STUCK_RESTARTS",
        };
        EXPECT_EQ(std::vector<std::string>(calls.calls.begin() + 5, calls.calls.end()), expected);
        EXPECT_EQ(restartUnderWay.load(), 0);
        for (const char* name : {"ORV_RESTART_WAIT_FOR", "ORV_RESTART_WALLPAPER"})
            EXPECT_FALSE(orv::host::readEnvironment(name, 64)) << name;
        EXPECT_EQ(orv::host::readEnvironment("ORV_STUCK_RESTARTS", 64), before);
        // The next stuck look tries again, with the same count, and this time the copy starts.
        restartAfterStuck(mine, "a frame of the film of");
        EXPECT_EQ(calls.calls[15], calls.calls[1]);
        EXPECT_EQ(calls.startsMade, 3u);
        EXPECT_EQ(calls.count("end 3"), 1u);
    }
}

// Of two callers at once (the watchdog and the main loop), the second finds the restart under way
// and returns at once; only one copy is started.
TEST_F(Restart, OfTwoCallersAtOnceOnlyOneGoesOn) {
    std::mutex gate;
    std::condition_variable changed;
    bool starting = false, released = false;
    fake.onStart = [&] {
        std::unique_lock hold(gate);
        starting = true;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
    };
    std::thread watchdog([&] { restartAfterStuck(context, "a draw of"); });
    {
        std::unique_lock hold(gate);
        changed.wait(hold, [&] { return starting; });
    }
    FakeSystem second;
    RestartContext mainLoop{ids, index, wallpaper, &second.system};
    restartAfterStuck(mainLoop, "a frame of");
    EXPECT_EQ(second.calls, std::vector<std::string>{"read ORV_STUCK_RESTARTS 16"});
    {
        std::lock_guard hold(gate);
        released = true;
        changed.notify_all();
    }
    watchdog.join();
    EXPECT_EQ(fake.count("start"), 1u);
    EXPECT_EQ(fake.count("log restart: a draw of"), 1u);
    EXPECT_EQ(fake.count("end 3"), 1u);
}

// The watchdog's looks, one a second: each sleep hands the next reading of the script to the
// process-wide counters, and the watchdog stops when the script runs out.
struct Reading {
    uint32_t looks;
    int64_t id;
    enum Work { none, blocking, makings } work = none;
    SessionEnd session = SessionEnd::none;
};

struct WatchRun {
    uint32_t firstRestartAt = 0; // the look whose restart started a copy; 0 for none
    uint32_t looks = 0;
};

WatchRun watch(FakeSystem& fake, RestartContext& context, const std::vector<Reading>& script) {
    std::vector<Reading> looks;
    for (const Reading& r : script)
        for (uint32_t i = 0; i < r.looks; ++i)
            looks.push_back(r);
    std::atomic<bool> stop{false};
    WatchRun run;
    fake.onSleep = [&](uint32_t ms) {
        if (ms != 1000)
            return;
        if (run.looks == looks.size()) {
            stop.store(true);
            return;
        }
        const Reading& r = looks[run.looks++];
        orv::drawInProgress.store(r.id);
        orv::blockingWork.store(r.work == Reading::blocking ? 1 : 0);
        orv::pipelineMakings.store(r.work == Reading::makings ? 2 : 0);
        fake.session.store(r.session);
    };
    fake.onStart = [&] {
        if (run.firstRestartAt == 0)
            run.firstRestartAt = run.looks;
    };
    auto record = std::make_unique<WatchdogRecord>();
    record->stop = &stop;
    record->context = &context;
    watchStuckDraws(std::move(record));
    return run;
}

TEST_F(Restart, TheTenthLookAtOneUnbusyDrawRestarts) {
    using R = Reading;
    struct Case {
        const char* name;
        std::vector<Reading> script;
        uint32_t restartAt; // 0: never
    };
    const Case cases[] = {
        {"nine looks at one draw, then none", {{9, 7}, {3, 0}}, 0},
        {"ten looks at one draw", {{10, 7}, {3, 7}}, 10},
        {"draws of nine looks one after another", {{9, 1}, {9, 2}, {9, 3}, {9, 4}}, 0},
        {"a new draw id counts from one", {{9, 1}, {10, 2}}, 19},
        {"time outside any draw never counts", {{40, 0}}, 0},
        {"no draw between two looks ends the count", {{5, 7}, {1, 0}, {5, 7}}, 0},
        {"busy: the first 1,908 looks do not count", {{1917, 7, R::blocking}}, 0},
        {"busy: the tenth look after them restarts", {{1918, 7, R::blocking}}, 1918},
        {"pipeline makings count as busy", {{1917, 7, R::makings}, {1, 7, R::makings}}, 1918},
        {"long work, then a call that never returns", {{100, 7, R::blocking}, {10, 7}}, 110},
        {"busy again starts the stuck looks over", {{8, 7}, {1, 7, R::blocking}, {9, 7}}, 0},
        {"and the tenth unbusy look after it restarts", {{8, 7}, {1, 7, R::blocking}, {10, 7}}, 19},
        {"busy looks past 1,908 count", {{1908, 7, R::blocking}, {10, 7}}, 1918},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        FakeSystem calls;
        RestartContext mine{ids, index, wallpaper, &calls.system};
        const WatchRun run = watch(calls, mine, c.script);
        EXPECT_EQ(run.firstRestartAt, c.restartAt);
        EXPECT_EQ(calls.count("log restart: a draw of ink stuck"), c.restartAt ? 1u : 0u);
    }
}

// A fourth restart in a row is refused, and the stuck draw is not left to hang: the watchdog says
// so in the log, tells the user that the graphics stopped answering and ends the process with
// code 1, holding the restart flag so that the main loop neither speaks nor saves meanwhile.
TEST_F(Restart, ARefusedRestartEndsTheStuckDrawWithTheMessage) {
    orv::host::setEnvironment("ORV_STUCK_RESTARTS", "3");
    const WatchRun run = watch(fake, context, {{15, 7}});
    EXPECT_EQ(run.looks, 10u);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{
                              "read ORV_STUCK_RESTARTS 16",
                              "log restart: a draw of ink stuck in the graphics driver 10 s; a fourth restart in a "
                              "row is refused, so Mollo ends\n",
                              "show Mollo stopped drawing: The graphics stopped answering.  Start Mollo again; if it "
                              "happens again, install the newest driver from your graphics card maker's web site.",
                              "end 1",
                          }));
    EXPECT_EQ(restartUnderWay.load(), 1);
    EXPECT_EQ(orv::host::readEnvironment("ORV_STUCK_RESTARTS", 64), "3");

    // A restart already under way on the main thread is left to it.
    clear();
    orv::host::setEnvironment("ORV_STUCK_RESTARTS", "3");
    restartUnderWay.exchange(1);
    FakeSystem held;
    RestartContext mine{ids, index, wallpaper, &held.system};
    watch(held, mine, {{12, 7}});
    EXPECT_EQ(held.count("show"), 0u);
    EXPECT_EQ(held.count("end"), 0u);
}

// A restart whose starts fail leaves the draw stuck: every further look tries again.
TEST_F(Restart, AfterAFailureEveryLookTriesAgain) {
    FakeSystem failing;
    failing.starts.assign(6, orv::host::StartedProcess{-1, 11});
    RestartContext mine{ids, index, wallpaper, &failing.system};
    const WatchRun run = watch(failing, mine, {{12, 7}, {4, 0}});
    // Looks 10, 11 and 12 each log a restart and two failed starts; the draw's end stops them.
    EXPECT_EQ(failing.count("log restart: a draw of"), 3u);
    EXPECT_EQ(failing.count("log restart: Mollo could not be started again (error 11)"), 6u);
    EXPECT_EQ(run.firstRestartAt, 10u);
    EXPECT_EQ(restartUnderWay.load(), 0);
}

// The display is asked at the ninth look at a stuck draw, a look before the restart. A draw held
// by a display that does not answer is not the driver's, and a copy could not reach the display
// either: nothing is restarted, the log names the display once, and the draw's looks start over,
// so the display is asked again nine looks later. Once it answers, the draw has ten looks more to
// get going (a busy machine takes its time over the held call) before the driver is blamed as
// before; the first look that finds the draw ended says so. The session's end meanwhile starts no
// copy, and ending the process is left to the end guard.
TEST_F(Restart, ADrawHeldByADisplayThatDoesNotAnswerIsWaitedFor) {
    using A = orv::win::DisplayAnswer;
    constexpr A silent = A::silent;
    constexpr SessionEnd untaken = SessionEnd::untaken;
    const std::string waits = "log restart: a draw of ink stuck 10 s waiting on the X display :99, which does not "
                              "answer; the display is stalled, not the graphics driver, so Mollo waits for it instead "
                              "of starting again\n";
    const std::string again =
        "log restart: the draw of ink that waited on the X display :99 has ended; Mollo draws on\n";
    // Each script ends at the look that restarts: the fake's end of the process returns.
    struct Case {
        const char* name;
        std::vector<Reading> script;
        std::vector<A> answers;
        uint32_t restartAt; // 0: never
        size_t asks;
        size_t waitLines, againLines;
        bool endedWith0;
    };
    const Case cases[] = {
        {"silent twice, then the draw ends", {{25, 7}, {3, 0}}, {silent, silent}, 0, 2, 1, 1, false},
        {"silent, then answering with the draw still held", {{28, 7}}, {silent}, 28, 3, 1, 0, false},
        {"answering again, then silent again", {{40, 7}}, {silent, A::answers, silent}, 0, 4, 1, 0, false},
        {"silent, then a new draw", {{12, 7}, {3, 8}}, {silent}, 0, 1, 1, 1, false},
        {"unreachable: the driver's, as before", {{10, 7}}, {A::unreachable}, 10, 1, 0, 0, false},
        {"nine looks: asked, and nothing more", {{9, 7}, {3, 0}}, {}, 0, 1, 0, 0, false},
        {"answering: the driver's, as before", {{10, 7}}, {}, 10, 1, 0, 0, false},
        {"a busy draw is not asked about", {{40, 7, Reading::blocking}}, {}, 0, 0, 0, 0, false},
        {"the session ends meanwhile", {{12, 7}, {4, 7, Reading::none, untaken}}, {silent}, 0, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        FakeSystem calls;
        calls.answers = c.answers;
        RestartContext mine{ids, index, wallpaper, &calls.system};
        const WatchRun run = watch(calls, mine, c.script);
        EXPECT_EQ(run.firstRestartAt, c.restartAt);
        EXPECT_EQ(calls.asks, c.asks);
        EXPECT_EQ(calls.count(waits), c.waitLines);
        EXPECT_EQ(calls.count(again), c.againLines);
        EXPECT_EQ(calls.count("log restart: a draw of ink stuck in the graphics driver 10 s; Mollo started again"),
                  c.restartAt ? 1u : 0u);
        EXPECT_EQ(calls.count("end 0"), c.endedWith0 ? 1u : 0u);
        // The display's line comes first, before anything the restart does.
        if (c.waitLines) {
            ASSERT_FALSE(calls.calls.empty());
            EXPECT_EQ(calls.calls.front(), waits);
        }
    }
}

// A copy started again asks its display before it connects: one that does not answer or cannot be
// reached is told once and asked again a second after each answer, for a minute at most (an ask
// under way then is let end); the last answer decides whether the copy connects.
TEST_F(Restart, ACopyWaitsAMinuteAtMostForItsDisplay) {
    using A = orv::win::DisplayAnswer;
    constexpr A silent = A::silent, unreachable = A::unreachable;
    const std::string waitsSilent =
        "log restart: the X display :99 does not answer; Mollo waits for it, 60 s at most\n";
    const std::string waitsGone =
        "log restart: the X display :99 cannot be reached; Mollo waits for it, 60 s at most\n";
    const std::string givesUp = "log restart: the X display :99 did not answer in 60 s\n";
    struct Case {
        const char* name;
        std::vector<A> answers;
        A last;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"answering at once", {}, A::answers, {}},
        // Two whole asks and two seconds between the three.
        {"silent twice", {silent, silent}, A::answers,
         {waitsSilent, "log restart: the X display :99 answers after " +
                           std::to_string(2 * kDisplayAnswerMs / 1000 + 2) + " s\n"}},
        {"unreachable three times", {unreachable, unreachable, unreachable}, A::answers,
         {waitsGone, "log restart: the X display :99 answers after 3 s\n"}},
        {"silent for good", std::vector<A>(200, silent), silent, {waitsSilent, givesUp}},
        {"unreachable for good", std::vector<A>(200, unreachable), unreachable, {waitsGone, givesUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem calls;
        calls.answers = c.answers;
        EXPECT_EQ(waitForDisplay(calls.system), c.last);
        EXPECT_EQ(calls.calls, c.calls);
        if (c.last != A::answers) {
            EXPECT_GE(calls.clock, kDisplayWaitSeconds);
            EXPECT_LE(calls.clock, kDisplayWaitSeconds + kDisplayAnswerMs / 1000.0 + 1);
            EXPECT_LT(calls.asks, calls.answers.size());
        }
    }
}

// The start in its display's hands: asked at every pause while it lasts, a display that does not
// answer or cannot be reached is told once, to the user and in the log, and once it answers again,
// or the start goes on, the log says so; a display that answers, or a start that ends before the
// first pause, leaves no word.
TEST_F(Restart, AStartHeldByItsDisplayIsToldOnceAndWaitsForIt) {
    using A = orv::win::DisplayAnswer;
    constexpr A silent = A::silent, unreachable = A::unreachable, answers = A::answers;
    const std::string waits = "the X display :99 does not answer; Mollo waits for it";
    const std::string gone = "the X display :99 cannot be reached; Mollo waits for it";
    const std::string goesOn = "log start: the X display :99 answers after ";
    struct Case {
        const char* name;
        std::vector<A> answers; // then the last of them for good (silent when there are none)
        size_t finishAfter;     // asks
        std::vector<std::string> calls;
        uint32_t quietMs = 1;
        std::optional<bool> reached = std::nullopt; // whether a server was found there
    };
    const Case cases[] = {
        // The finish cuts the pause short: no ask is made.
        {"finished at once", {}, 0, {}, 3600 * 1000},
        {"answering", {answers, answers, answers}, 3, {}},
        {"silent twice, then answering", {silent, silent, answers, answers}, 4,
         {"tell Mollo: " + waits + " (Ctrl+C ends it)\n", "log start: " + waits + "\n",
          goesOn + "4 s; the start goes on\n"}},
        {"unreachable, silent again, finished while silent", {unreachable, answers, silent}, 4,
         {"tell Mollo: " + gone + " (Ctrl+C ends it)\n", "log start: " + gone + "\n",
          goesOn + "0 s; the start goes on\n"}},
        // The finish asks once more, and says what became of the display: nothing while it is still
        // silent, that it answers, or that it closed, when it was reached before.
        {"silent, finished while silent", {}, 3,
         {"tell Mollo: " + waits + " (Ctrl+C ends it)\n", "log start: " + waits + "\n"}},
        {"silent, answering by the finish", {silent, silent, answers}, 2,
         {"tell Mollo: " + waits + " (Ctrl+C ends it)\n", "log start: " + waits + "\n",
          goesOn + "4 s; the start goes on\n"}},
        {"silent, then closed", {silent, unreachable}, 2,
         {"tell Mollo: " + waits + " (Ctrl+C ends it)\n", "log start: " + waits + "\n",
          "log start: the X display :99 closed after 2 s\n"},
         1, true},
        {"never reached", {unreachable}, 2,
         {"tell Mollo: " + gone + " (Ctrl+C ends it)\n", "log start: " + gone + "\n"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem calls;
        std::atomic<size_t> asked{0};
        calls.system.askDisplay = [&] {
            const size_t at = asked.load();
            // The watch may ask again before the finish reaches it.
            const A answer = at < c.answers.size() ? c.answers[at] : c.answers.empty() ? silent : c.answers.back();
            if (answer == silent)
                calls.clock += kDisplayAnswerMs / 1000.0;
            asked.fetch_add(1);
            return answer;
        };
        {
            StartDisplayWatch watch(calls.system, c.quietMs);
            while (asked.load() < c.finishAfter)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            watch.finish();
            if (c.reached) {
                EXPECT_EQ(watch.reached(), *c.reached);
            }
        }
        ASSERT_EQ(calls.calls.size(), c.calls.size());
        for (size_t i = 0; i < c.calls.size(); ++i)
            EXPECT_TRUE(calls.calls[i].starts_with(c.calls[i])) << calls.calls[i];
    }
}

// The program's own system reads DISPLAY whole however long it is, and the watch names it as the
// connection does in its refusal.
TEST_F(Restart, TheStartNamesADisplayOfAnyLengthAsTheConnectionDoes) {
    const std::optional<std::string> before = orv::host::readEnvironment("DISPLAY", SIZE_MAX);
    for (const size_t length : {size_t(3), size_t(255), size_t(256), size_t(4000)}) {
        SCOPED_TRACE(length);
        const std::string name = ":" + std::string(length - 1, '7');
        orv::host::setEnvironment("DISPLAY", name);
        EXPECT_EQ(programRestartSystem().displayName(), name);
        FakeSystem calls;
        calls.system.displayName = programRestartSystem().displayName;
        calls.answers = {orv::win::DisplayAnswer::silent};
        calls.system.askDisplay = [] { return orv::win::DisplayAnswer::silent; };
        {
            StartDisplayWatch watch(calls.system, 1);
            while (calls.count("log") == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // "The program could not reach the X display <name>.  ..."
        const std::string refusal = orv::win::detail::XcbDisplayServer::unreachableReason(nullptr);
        const size_t from = refusal.find(":"), to = refusal.find(".  ");
        ASSERT_NE(to, std::string::npos);
        EXPECT_EQ(calls.calls[1], "log start: the X display " + refusal.substr(from, to - from) +
                                      " does not answer; Mollo waits for it\n");
    }
    if (before)
        orv::host::setEnvironment("DISPLAY", *before);
    else
        orv::host::removeEnvironment("DISPLAY");
}

// Once the session is ending, nothing starts a copy, whoever finds the draw stuck.
TEST_F(Restart, AnEndingSessionStartsNoCopy) {
    for (const SessionEnd session : {SessionEnd::untaken, SessionEnd::taken}) {
        clear();
        FakeSystem calls;
        calls.session.store(session);
        RestartContext mine{ids, index, wallpaper, &calls.system};
        restartAfterStuck(mine, "a frame of");
        EXPECT_TRUE(calls.calls.empty());
        EXPECT_EQ(restartUnderWay.load(), 0);
        EXPECT_FALSE(orv::host::readEnvironment("ORV_STUCK_RESTARTS", 64));
    }
}

// A session end, taken by the main loop or not, leaves the watchdog to its looks: it ends nothing
// (that is the end guard's) and starts no copy, even at a draw stuck for good.
TEST_F(Restart, ASessionEndIsLeftToTheEndGuard) {
    constexpr SessionEnd untaken = SessionEnd::untaken, taken = SessionEnd::taken;
    using R = Reading;
    const std::vector<Reading> scripts[] = {
        {{2, 0}, {3, 0, R::none, untaken}, {2, 0, R::none, untaken}},
        {{12, 7, R::none, untaken}},
        {{2, 7, R::none, untaken}, {12, 7, R::none, taken}},
    };
    for (const std::vector<Reading>& script : scripts) {
        clear();
        FakeSystem calls;
        RestartContext mine{ids, index, wallpaper, &calls.system};
        const WatchRun run = watch(calls, mine, script);
        EXPECT_EQ(run.firstRestartAt, 0u);
        EXPECT_EQ(calls.count("end"), 0u);
        EXPECT_EQ(calls.count("start"), 0u);
        EXPECT_EQ(calls.count("log restart:"), 0u);
    }
}

// The end guard on the test's own system: what the display answers, how the session's end stands
// and the end of the process are the fake's; its waits are real and short.
struct GuardCase {
    const char* name;
    enum Ask { signal, loopEnd, nothing } ask;
    int exitCode;           // the run's, at the loop's end
    SessionEnd session;     // as the guard finds it at each look
    orv::win::DisplayAnswer answer; // every ask's
    EndBounds bounds;
    std::string line;       // the line it logs as it ends the process; empty: it never does
};

TEST(EndGuard, AnEndHeldByTheDisplayOrTheMainLoopOrTooLongIsEndedWithTheSettingsKnown) {
    using A = orv::win::DisplayAnswer;
    constexpr uint32_t kLong = 3600 * 1000;
    const std::string kept = "with its settings as it last knew them\n";
    const GuardCase cases[] = {
        {"the session's end, the display silent", GuardCase::signal, 0, SessionEnd::taken, A::silent,
         {0, 1, kLong, kLong},
         "log quit: Mollo is ending and the X display :99 does not answer; it ends without waiting for it, " + kept},
        {"the loop's end with code 1, the display silent", GuardCase::loopEnd, 1, SessionEnd::none, A::silent,
         {0, 1, kLong, kLong},
         "log quit: Mollo is ending and the X display :99 does not answer; it ends without waiting for it, " + kept},
        {"the session's end untaken, the display answering", GuardCase::signal, 0, SessionEnd::untaken, A::answers,
         {0, 1, 0.05, kLong},
         "log quit: the session is ending and the main loop has not taken it in 0 s; Mollo ends " + kept},
        {"taken, and still ending", GuardCase::loopEnd, 0, SessionEnd::taken, A::answers, {0, 1, 0.05, 0.05},
         "log quit: Mollo is still ending 0 s after it was asked to; it ends at once, " + kept},
        {"unreachable: the display is not what holds it", GuardCase::signal, 0, SessionEnd::taken, A::unreachable,
         {0, 1, kLong, kLong}, ""},
        {"the display answering, the session taken", GuardCase::signal, 0, SessionEnd::taken, A::answers,
         {0, 1, kLong, kLong}, ""},
        {"ended its own way within the grace", GuardCase::loopEnd, 0, SessionEnd::taken, A::silent,
         {kLong, 1, 0, 0}, ""},
        {"nothing asked", GuardCase::nothing, 0, SessionEnd::untaken, A::silent, {0, 1, 0, 0}, ""},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem calls;
        calls.session.store(c.session);
        std::atomic<size_t> asks{0};
        calls.system.askDisplay = [&] {
            asks.fetch_add(1);
            return c.answer;
        };
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        std::mutex savedLock;
        std::vector<Settings> saved;
        Settings first, last;
        first.place = "rings";
        last.place = "ink";
        last.placement = {false, 300, 200, 1580, 920, 96};
        {
            EndGuard guard(calls.system, told[0], [&](const Settings& settings) {
                std::lock_guard hold(savedLock);
                saved.push_back(settings);
            }, c.bounds);
            guard.know(first);
            guard.know(last);
            if (c.ask == GuardCase::signal)
                ASSERT_EQ(write(told[1], "x", 1), 1);
            else if (c.ask == GuardCase::loopEnd)
                guard.endAsked(c.exitCode);
            // Until it ends the process, or for a few looks at an end it leaves alone.
            const bool looks = c.ask != GuardCase::nothing && c.bounds.graceMs == 0;
            const auto done = [&] { return !c.line.empty() ? calls.count("end") > 0 : !looks || asks.load() >= 3; };
            for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                 !done() && std::chrono::steady_clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(done());
        }
        close(told[0]);
        close(told[1]);
        if (c.line.empty()) {
            EXPECT_EQ(calls.calls, std::vector<std::string>{});
            EXPECT_TRUE(saved.empty());
            continue;
        }
        EXPECT_EQ(calls.calls, (std::vector<std::string>{c.line, "end " + std::to_string(c.exitCode)}));
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0], last);
    }
}

TEST_F(Restart, TheWatchdogThreadEndsWhenToldBeforeOrAfterASleep) {
    std::atomic<bool> stop{true};
    std::atomic<int> sleeps{0};
    fake.onSleep = [&](uint32_t) { ++sleeps; };
    std::thread told = startWatchdog(stop, context);
    told.join();
    EXPECT_EQ(sleeps.load(), 0);

    stop.store(false);
    fake.onSleep = [&](uint32_t) {
        if (++sleeps == 3)
            stop.exchange(true);
    };
    std::thread running = startWatchdog(stop, context);
    running.join();
    EXPECT_EQ(sleeps.load(), 3);
    EXPECT_TRUE(fake.calls.empty());
}

} // namespace
} // namespace zq::win
