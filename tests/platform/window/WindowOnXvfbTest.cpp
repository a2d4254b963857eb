// The window on an X server of the tests' own (1920x1080 at 96 DPI, no window manager): what it
// shows to other clients, the keys and clicks XTEST gives, the window manager's close, unmapping,
// SIGTERM as the session's end, windows destroyed by others, and the wait for input.

#include "platform/window/Monitors.h"
#include "platform/window/Win32Window.h"
#include "tests/platform/window/WindowPrinting.h"
#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/window/XTestInput.h"
#include "tests/platform/window/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>

namespace orv::win::test {
namespace {

using Clock = std::chrono::steady_clock;

// A wait's limit that no test here comes near: a wait that ends before it was woken by what it waits
// for, however busy the machine.
constexpr uint32_t kFarLimit = 120000;

// These are X keysyms, the names XTEST input goes by here. The tests expect other numbers back,
// the Windows virtual-key codes: kReturn 0xFF0D arrives as 0x0D, kRight 0xFF53 as 0x27.
constexpr uint32_t kAltL = 0xFFE9, kControlL = 0xFFE3, kReturn = 0xFF0D, kRight = 0xFF53, kF4 = 0xFFC1,
                   kF11 = 0xFFC8, kNumLock = 0xFF7F, kKeypadEnd = 0xFF9C;

// Error output is folded into the result, so a tool that fails leaves its complaint in the test's
// message; the exit status is not looked at. The fixed locale keeps the labels in English for
// field() and lets xprop print UTF-8 titles as they are. Empty when the shell cannot be started.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(("LC_ALL=C.UTF-8 " + command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The value after "<label>:" on a line of xwininfo's report.
std::string field(const std::string& report, const std::string& label) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // The label may stand anywhere in the line, so xwininfo's indentation does not matter; the
        // first line that has it wins.
        const size_t at = line.find(label + ":");
        if (at == std::string::npos) continue;
        std::string value = line.substr(at + label.size() + 1);
        // From "Absolute upper-left X:  320" this leaves "320". A value of blanks alone ends
        // empty, as find_first_not_of then gives npos and everything is erased.
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return {};
}

// Flags are or-ed, so one that was set in an early batch stays set and two batches with quit 1
// still give 1. Keys and commands are appended in the order they came, which the tests compare.
void merge(WindowEvents& into, WindowEvents&& from) {
    into.quit |= from.quit;
    into.closed |= from.closed;
    into.resized |= from.resized;
    into.moved |= from.moved;
    into.keys.insert(into.keys.end(), from.keys.begin(), from.keys.end());
    into.commands.insert(into.commands.end(), from.commands.begin(), from.commands.end());
}

// Processor time of the whole process, all its threads together. It stands still while they sleep,
// which is what AnIdleWaitSleeps measures.
double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

class WindowOnXvfb : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test's body, so the tests use `input` without
    // asking again.
    void SetUp() override {
        display = sharedXvfbDisplay();
        ASSERT_FALSE(display.empty());
        input = std::make_unique<XTestInput>(display);
        ASSERT_TRUE(input->ready());
    }

    // Gives null with the failure already recorded, so each caller asserts the result before using
    // it. Every window gets a display connection of its own.
    std::unique_ptr<Win32Window> make(const WindowOptions& options = {}) {
        std::string why;
        std::shared_ptr<detail::DisplayServer> server = detail::XcbDisplayServer::open(display.c_str(), why);
        EXPECT_TRUE(server) << why;
        if (!server) return nullptr;
        auto window = Win32Window::create(server, options, why);
        EXPECT_TRUE(window) << why;
        if (!window) return nullptr;
        // Mapping is answered by the server later, so it is polled for at most 100 times 10 ms,
        // one second.
        for (int i = 0; i < 100 && !window->display().isMapped(window->window); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // What the window's making and showing brought so far is thrown away, so that a test's
        // first gather starts from its own actions.
        window->collectEvents();
        return window;
    }

    // Runs the window's loop until `done` holds for everything gathered, or the time is up;
    // then a little longer, so that events that should not come have their chance.
    WindowEvents gather(Win32Window& w, const std::function<bool(const WindowEvents&)>& done, int ms = 3000) {
        // `done` is asked about everything merged so far, not the last batch alone. Running out of
        // time is no failure here; the caller's expectations show what did not come.
        WindowEvents all;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            merge(all, w.collectEvents());
            if (done(all)) break;
            // A short wait, so that a `done` that looks at the window's state rather than at
            // events is asked again at least about every 20 ms.
            w.waitForInput(20);
        }
        // This runs after a time-out too: a gather whose `done` is never true, given 200 ms, takes
        // about 300.
        const auto settle = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < settle) {
            w.waitForInput(20);
            merge(all, w.collectEvents());
        }
        return all;
    }

    std::string display;
    std::unique_ptr<XTestInput> input;
};

TEST_F(WindowOnXvfb, ShowsTheTitledClassNamedWindowOnTheCentredDefaultArea) {
    WindowOptions options;
    options.title = u"Orvane \u2014 \u00e9t\u00e9 \u2713";
    auto w = make(options);
    ASSERT_TRUE(w);
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", w->window);

    // Asked through separate programs, so the answers are what the server tells any client, not
    // what the window believes of itself.
    const std::string info = run("xwininfo -display " + display + " -id " + id);
    // Centred: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
    EXPECT_EQ(field(info, "Absolute upper-left X"), "320") << info;
    EXPECT_EQ(field(info, "Absolute upper-left Y"), "180") << info;
    EXPECT_EQ(field(info, "Width"), "1280") << info;
    EXPECT_EQ(field(info, "Height"), "720") << info;
    EXPECT_EQ(field(info, "Map State"), "IsViewable") << info;

    const std::string props = run("xprop -display " + display + " -id " + id);
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"OrvaneWindow\", \"OrvaneWindow\""), std::string::npos) << props;
    // The UTF-16 title as UTF-8 bytes: U+2014 is E2 80 94, U+00E9 is C3 A9, U+2713 is E2 9C 93.
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Orvane \xE2\x80\x94 \xC3\xA9t\xC3\xA9 \xE2\x9C\x93\""),
              std::string::npos)
        << props;
    EXPECT_NE(props.find("WM_DELETE_WINDOW"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_PID(CARDINAL) = " + std::to_string(getpid())), std::string::npos) << props;

    EXPECT_EQ(w->display().className(w->window), "OrvaneWindow");
    EXPECT_EQ(w->drawableSize().width, 1280u);
    EXPECT_EQ(w->drawableSize().height, 720u);
    EXPECT_EQ(w->windowedDpi, 96u);
    const std::vector<Monitor> monitors = w->display().monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].monitorRect, (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(monitors[0].dpi, 96u);
    EXPECT_EQ(w->describe(), "an X11 window on " + monitors[0].deviceName + " at 96 DPI");
}

TEST_F(WindowOnXvfb, FullScreenCoversTheScreenAndComesBackToTheRememberedRectangle) {
    auto w = make();
    ASSERT_TRUE(w);
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", w->window);
    const ScreenRect remembered = w->windowedRect;
    // The rectangle holds edges, not a size: 320 + 1280 = 1600 and 180 + 720 = 900.
    EXPECT_EQ(remembered, (ScreenRect{320, 180, 1600, 900})) << "no window manager, no frame";

    w->setFullScreen(true);
    // The new size comes back as an event, so it is gathered before the window is asked for its
    // drawable size.
    gather(*w, [](const WindowEvents& e) { return e.resized != 0; });
    std::string info = run("xwininfo -display " + display + " -id " + id);
    EXPECT_EQ(field(info, "Absolute upper-left X"), "0") << info;
    EXPECT_EQ(field(info, "Absolute upper-left Y"), "0") << info;
    EXPECT_EQ(field(info, "Width"), "1920") << info;
    EXPECT_EQ(field(info, "Height"), "1080") << info;
    EXPECT_EQ(w->drawableSize().width, 1920u);
    EXPECT_NE(run("xprop -display " + display + " -id " + id).find("_MOTIF_WM_HINTS"), std::string::npos);

    const Monitor named = describeMonitor(w->display(), w->fullScreenMonitor);
    EXPECT_FALSE(named.deviceName.empty());
    EXPECT_EQ(named.deviceName, w->display().monitors().at(0).deviceName);
    EXPECT_EQ(named.dpi, 96u);
    EXPECT_EQ(named.monitorRect, (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(w->describe(), "an X11 window on " + named.deviceName + " at 96 DPI, full screen");
    EXPECT_EQ(w->overlappedMonitors().size(), 1u);

    // The pointer resting over the picture in front is hidden; a movement shows it.
    input->focus(w->window);
    input->movePointer(700, 500);
    // Nothing particular is waited for; the window just gets time to take in the focus and the
    // pointer's movement.
    gather(*w, [](const WindowEvents&) { return false; }, 200);
    // The same question before the curtain is up, so that the answer under it can be compared.
    EXPECT_EQ(w->display().windowAt(700, 500), w->window);
    w->setCurtain(u"Title", u"The curtain lets the pointer through to the picture.");
    gather(*w, [](const WindowEvents&) { return false; }, 200);
    EXPECT_EQ(w->display().windowAt(700, 500), w->window) << "under the curtain";
    EXPECT_EQ(w->display().focus(), w->window);
    // The time is passed in, so nobody has to wait: 2.5 after the last movement the pointer still
    // shows, at 3.0 it is hidden.
    w->hideIdleCursor(w->lastMouseMove + 2.5);
    EXPECT_FALSE(w->cursorHidden);
    w->hideIdleCursor(w->lastMouseMove + 3.0);
    EXPECT_TRUE(w->cursorHidden);
    input->movePointer(720, 520);
    gather(*w, [&](const WindowEvents&) { return !w->cursorHidden; });
    EXPECT_FALSE(w->cursorHidden);

    w->setFullScreen(false);
    gather(*w, [](const WindowEvents& e) { return e.resized != 0; });
    info = run("xwininfo -display " + display + " -id " + id);
    EXPECT_EQ(field(info, "Absolute upper-left X"), "320") << info;
    EXPECT_EQ(field(info, "Absolute upper-left Y"), "180") << info;
    EXPECT_EQ(field(info, "Width"), "1280") << info;
    EXPECT_EQ(field(info, "Height"), "720") << info;
    EXPECT_EQ(w->placement().left, 320);
    EXPECT_FALSE(w->placement().fullScreen);
}

TEST_F(WindowOnXvfb, OpensTheDisplayDisplayNamesOrSaysWhy) {
    std::string why;
    auto w = Win32Window::create({}, why); // DISPLAY names the tests' server
    ASSERT_TRUE(w) << why;
    EXPECT_EQ(w->display().name(), display);
    // Without make() nothing has waited for the mapping, so a window that merely exists will do.
    EXPECT_TRUE(w->display().isMapped(w->window) || w->display().exists(w->window));

    EXPECT_FALSE(detail::XcbDisplayServer::open(":4095", why));
    EXPECT_EQ(why, "The program could not reach the X display :4095.  Start it inside a graphical session, or name "
                   "the display in DISPLAY.");
}

TEST_F(WindowOnXvfb, KeysFromXTestArriveAsKeyPresses) {
    auto w = make();
    ASSERT_TRUE(w);
    input->focus(w->window);
    // `play` sends the input and `keys` is the exact list expected, each as virtual key, system
    // flag, control flag.
    struct Case {
        const char* what;
        std::function<void()> play;
        std::vector<KeyPress> keys;
        bool quit;
    };
    // The cases share one window and one keyboard, so each must let go of what it pressed. Only
    // presses are listed, never releases, and a modifier counts as a press itself: Alt+Return
    // gives 0x12, then 0x0D.
    const std::vector<Case> cases = {
        {"Alt+Return",
         [&] {
             input->press(kAltL);
             input->tap(kReturn);
             input->release(kAltL);
         },
         {{0x12, 1, 0}, {0x0D, 1, 0}},
         false},
        {"Ctrl+Right",
         [&] {
             input->press(kControlL);
             input->tap(kRight);
             input->release(kControlL);
         },
         {{0x11, 0, 1}, {0x27, 0, 1}},
         false},
        {"F11", [&] { input->tap(kF11); }, {{0x7A, 0, 0}}, false},
        {"the keypad's 1 without Num Lock is End", [&] { input->tap(kKeypadEnd); }, {{0x23, 0, 0}}, false},
        {"and with it the keypad's 1",
         [&] {
             // The same key gives 0x61 now instead of 0x23. The second tap on Num Lock puts the
             // lock back for whatever runs after.
             input->tap(kNumLock);
             input->tap(kKeypadEnd);
             input->tap(kNumLock);
         },
         {{0x90, 0, 0}, {0x61, 0, 0}, {0x90, 0, 0}},
         false},
        {"a key held past the repeat delay",
         [&] {
             // The keysym 0x61 arrives as virtual key 0x41, and just once: the repeats made during
             // the 900 ms are not reported.
             input->press('a');
             std::this_thread::sleep_for(std::chrono::milliseconds(900));
             input->release('a');
         },
         {{0x41, 0, 0}},
         false},
        {"Alt+F4",
         [&] {
             input->press(kAltL);
             input->tap(kF4);
             input->release(kAltL);
         },
         {{0x12, 1, 0}, {0x73, 1, 0}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.play();
        const size_t want = c.keys.size();
        // Gathering stops at the wanted count, but its settling time still catches a key too many,
        // which the comparison then shows.
        const WindowEvents events = gather(*w, [&](const WindowEvents& e) { return e.keys.size() >= want; });
        EXPECT_EQ(events.keys, c.keys);
        EXPECT_EQ(events.quit, c.quit ? 1 : 0);
    }
}

TEST_F(WindowOnXvfb, DoubleClicksGiveTheFullScreenCommand) {
    auto w = make();
    ASSERT_TRUE(w);
    // The point lies inside the default window, which spans 320 to 1600 and 180 to 900.
    input->movePointer(700, 500);
    input->click();
    input->click();
    WindowEvents events = gather(*w, [](const WindowEvents& e) { return !e.commands.empty(); });
    EXPECT_EQ(events.commands, (std::vector<uint32_t>{2000}));

    // This click follows the double click after little more than gather's 100 ms of settling, and
    // must not pair with it into a second command.
    input->click();
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    input->click();
    events = gather(*w, [](const WindowEvents&) { return false; }, 300);
    EXPECT_TRUE(events.commands.empty()) << "too slow for a double click";
}

TEST_F(WindowOnXvfb, TheWindowManagersCloseQuitsAndKeepsTheWindow) {
    auto w = make();
    ASSERT_TRUE(w);
    input->askToClose(w->window);
    // The manager's close is only a request: quit is set, closed is not, and the window lives
    // until its owner lets it go.
    const WindowEvents events = gather(*w, [](const WindowEvents& e) { return e.quit != 0; });
    EXPECT_EQ(events.quit, 1);
    EXPECT_EQ(events.closed, 0);
    EXPECT_TRUE(w->display().exists(w->window));
}

TEST_F(WindowOnXvfb, UnmappedTheWindowDrawsNothing) {
    auto w = make();
    ASSERT_TRUE(w);
    input->unmap(w->window);
    // The condition reads the window's own state, which changes as gather collects the events.
    gather(*w, [&](const WindowEvents&) { return w->minimised; });
    EXPECT_EQ(w->drawableSize().width, 0u);
    EXPECT_EQ(w->drawableSize().height, 0u);
    input->map(w->window);
    gather(*w, [&](const WindowEvents&) { return !w->minimised; });
    EXPECT_EQ(w->drawableSize().width, 1280u);
    EXPECT_EQ(w->drawableSize().height, 720u);
}

TEST_F(WindowOnXvfb, SigtermEndsTheSessionAndRunsTheHandlerOnce) {
    auto w = make();
    ASSERT_TRUE(w);
    int runs = 0;
    w->setSessionEndHandler([&] { ++runs; });
    // The delay lets the wait begin first. A signal sent to the process may be handled on any
    // thread that does not block it, so the wake cannot count on interrupting the waiting thread
    // itself.
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        kill(getpid(), SIGTERM);
    });
    const auto start = Clock::now();
    w->waitForInput(kFarLimit);
    const auto waited = Clock::now() - start;
    sender.join();
    EXPECT_LT(waited, std::chrono::milliseconds(kFarLimit)) << "the signal wakes the wait";
    WindowEvents events = gather(*w, [](const WindowEvents& e) { return e.quit != 0; });
    EXPECT_EQ(events.quit, 1);
    EXPECT_TRUE(w->sessionEnding);
    EXPECT_EQ(runs, 1);

    // A second signal asks to quit again, though the handler has had its one run.
    raise(SIGHUP);
    events = gather(*w, [](const WindowEvents& e) { return e.quit != 0; });
    EXPECT_EQ(events.quit, 1);
    EXPECT_EQ(runs, 1) << "the handler runs once";
}

// Ctrl+C in the terminal ends the session as SIGTERM does; until the window takes a signal, it
// stands untaken (for the watchdog), and the session stays told after.
TEST_F(WindowOnXvfb, SigintEndsTheSessionAndStaysUntakenUntilTaken) {
    ::signal(SIGINT, SIG_DFL); // as a terminal's foreground program has it
    auto w = make();
    ASSERT_TRUE(w);
    int runs = 0;
    w->setSessionEndHandler([&] { ++runs; });
    EXPECT_FALSE(detail::SessionEndSignals::untaken());
    EXPECT_FALSE(detail::SessionEndSignals::pending()) << "what a menu or a message box asks";
    // raise() returns only after the signal's handler has run, so the flags can be checked at
    // once. Nothing has been collected yet, hence still untaken.
    raise(SIGINT);
    EXPECT_TRUE(detail::SessionEndSignals::told());
    EXPECT_TRUE(detail::SessionEndSignals::untaken());
    EXPECT_TRUE(detail::SessionEndSignals::pending());
    const WindowEvents events = gather(*w, [](const WindowEvents& e) { return e.quit != 0; });
    EXPECT_EQ(events.quit, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(detail::SessionEndSignals::untaken());
    EXPECT_FALSE(detail::SessionEndSignals::pending()) << "taken: an open menu or box stays";
    EXPECT_TRUE(detail::SessionEndSignals::told());
}

TEST_F(WindowOnXvfb, AWindowDestroyedByAnotherClientIsClosedAndNotDestroyedAgain) {
    auto w = make();
    ASSERT_TRUE(w);
    // Kept aside, so the server can be asked about this very window after it has closed.
    const uint32_t id = w->window;
    input->destroy(id);
    const WindowEvents events = gather(*w, [](const WindowEvents& e) { return e.closed != 0; });
    EXPECT_EQ(events.closed, 1);
    EXPECT_FALSE(w->display().exists(id));
    EXPECT_EQ(w->drawableSize().width, 0u);
    w.reset(); // nothing left to destroy; no error, no crash
}

TEST_F(WindowOnXvfb, WaitingWakesOnInputOnAPostedCloseAndOnItsTimeOut) {
    auto w = make();
    ASSERT_TRUE(w);
    input->focus(w->window);
    // One collection and the settling time, to drain events such as the focus change, which would
    // otherwise end the timed wait early.
    gather(*w, [](const WindowEvents&) { return true; });

    // The time-out.
    auto start = Clock::now();
    w->waitForInput(300);
    auto waited = Clock::now() - start;
    // 50 ms less than asked, as slack for timers.
    EXPECT_GE(waited, std::chrono::milliseconds(250));

    // An X event from another client.
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // A client of its own for this thread, so `input` is not shared between two threads.
        XTestInput other(display);
        other.tap(kF11);
    });
    start = Clock::now();
    w->waitForInput(kFarLimit);
    waited = Clock::now() - start;
    typist.join();
    EXPECT_LT(waited, std::chrono::milliseconds(kFarLimit)) << "woken, not timed out";
    // Waking does not use up the key: it is still there to be collected.
    EXPECT_EQ(gather(*w, [](const WindowEvents& e) { return !e.keys.empty(); }).keys,
              (std::vector<KeyPress>{{0x7A, 0, 0}}));

    // A close posted from another thread.
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        w->postMessage(kMessageClose);
    });
    start = Clock::now();
    w->waitForInput(kFarLimit);
    waited = Clock::now() - start;
    poster.join();
    EXPECT_LT(waited, std::chrono::milliseconds(kFarLimit)) << "woken, not timed out";
    // One collection must be enough, as the posted close is what ended the wait.
    EXPECT_EQ(w->collectEvents().quit, 1);
}

TEST_F(WindowOnXvfb, AnIdleWaitSleeps) {
    auto w = make();
    ASSERT_TRUE(w);
    gather(*w, [](const WindowEvents&) { return true; });
    const double before = processorSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(2000);
    for (auto now = start; now < end; now = Clock::now()) {
        // A wait that ends early is followed by one for the rest: 500 ms in, 1500 are left. Below
        // one millisecond the count is cut to 0, so the last passes do not sleep; the allowance
        // has room for that.
        w->waitForInput(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
        w->collectEvents();
    }
    const double used = processorSeconds() - before;
    // 10 ms of 2 seconds is half a percent of one processor, which a loop that polls would soon
    // pass.
    EXPECT_LT(used, 0.010) << "processor seconds over a 2-second idle wait";
}

} // namespace
} // namespace orv::win::test
