// The live wallpaper's pacing rules, the covering rule, and the application's steps over the
// in-memory desktop with a clock of the test's: the switch with its log, marker and settings, the
// evaluation at most twice a second, the window made again after the desktop took it, and the
// search for a lost desktop with its way back.

#include "platform/desktop/BackdropMarker.h"
#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"
#include "tests/support/TempFolder.h"
#include "app/Commands.h"
#include "app/LiveWallpaper.h"
#include "app/Pacing.h"
#include "app/RunState.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace zq::win {
namespace {

namespace fs = std::filesystem;
using orv::win::Monitor;
using orv::win::ScreenRect;
using orv::win::TopWindow;
using orv::win::detail::FakeDisplayServer;
using orv::win::detail::WindowId;
using State = PacingState;
using HostKind = orv::win::DesktopHost::Kind;

// The process number given to the desktop's own windows. Desk::endDesktop finds the windows to
// destroy by it, so a window made under this number goes when the desktop ends.
constexpr uint32_t kShell = 77;
constexpr uint32_t kOther = 500;
constexpr ScreenRect kScreen{0, 0, 1920, 1080};
constexpr ScreenRect kWorkArea{0, 0, 1920, 1040}; // the fake's monitor has a taskbar below

// ---- the pacing record

TEST(Pacing, UpdateFollowsCoverBatteryAndSight) {
    // One call of update on the running record: what goes in, the state it must leave, and whether
    // it must report a change. The report is true exactly where the state differs from the one
    // before.
    struct Step {
        PacingInputs in;
        double now;
        State state;
        bool changed;
    };
    // The steps of a case run on one record, so each builds on what the earlier ones left.
    // coveredSinceAfter is the time the cover began, or -1 when no cover is being timed at the
    // end.
    struct Case {
        const char* name;
        Pacing start;
        std::vector<Step> steps;
        double coveredSinceAfter;
    };
    // The four flags stand, in order, for covered, a full-screen program in front, on battery, and
    // out of sight. A mix such as goneAndCovered shows which of them wins.
    const PacingInputs clear{}, covered{1, 0, 0, 0}, front{0, 1, 0, 0}, battery{0, 0, 1, 0},
        coveredOnBattery{1, 0, 1, 0}, gone{0, 0, 0, 1}, goneAndCovered{1, 1, 1, 1};
    // Comparisons with a time that is no number are false, so a cover started at such a time could
    // never come to last a second. The case that uses it expects the cover to be timed afresh from
    // 7 and to pause at 8.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Pacing drawing{true, -1, State::everyPicture};
    // A cover pauses once it has lasted a second: begun at 10, it still draws at 10.5 and pauses
    // at 11. The other ways to change state take no such wait: out of sight, battery and the first
    // clear look act in the same call. A clock that steps back restarts the timing: with the cover
    // begun at 5 and the clock at 3, the start becomes 3, so 3.99 still draws and 4 pauses.
    const Case cases[] = {
        {"not the live wallpaper", {false, -1, State::everyPicture}, {{covered, 0, State::off, true}, {gone, 5, State::off, false}}, -1},
        {"covered 1 s pauses", drawing,
         {{covered, 10, State::everyPicture, false}, {covered, 10.5, State::everyPicture, false},
          {covered, 11, State::paused, true}},
         10},
        {"covered 0.9 s never pauses", drawing,
         {{covered, 10, State::everyPicture, false}, {covered, 10.9, State::everyPicture, false},
          {clear, 11.4, State::everyPicture, false}, {covered, 11.5, State::everyPicture, false}},
         11.5},
        {"uncovered forgets the cover", drawing, {{covered, 10, State::everyPicture, false}, {clear, 10.5, State::everyPicture, false}}, -1},
        {"a full-screen program in front", drawing, {{front, 0, State::everyPicture, false}, {front, 1, State::paused, true}}, 0},
        {"back at the first clear look", {true, 3, State::paused}, {{clear, 9, State::everyPicture, true}}, -1},
        {"out of sight at once", {true, 4, State::everyPicture}, {{gone, 4.2, State::paused, true}}, -1},
        {"out of sight wins over the rest", drawing, {{goneAndCovered, 1, State::paused, true}}, -1},
        {"battery", drawing, {{battery, 0, State::slowOnBattery, true}, {clear, 1, State::everyPicture, true}}, -1},
        {"covered on battery", drawing,
         {{coveredOnBattery, 0, State::slowOnBattery, true}, {coveredOnBattery, 1, State::paused, true},
          {battery, 2, State::slowOnBattery, true}},
         -1},
        {"a clock before the cover starts it again", {true, 5, State::everyPicture},
         {{covered, 3, State::everyPicture, false}, {covered, 3.99, State::everyPicture, false},
          {covered, 4, State::paused, true}},
         3},
        {"a cover time that is no number", {true, nan, State::everyPicture}, {{covered, 7, State::everyPicture, false}, {covered, 8, State::paused, true}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing p = c.start;
        for (const Step& s : c.steps) {
            EXPECT_EQ(p.update(s.in, s.now), s.changed) << "at " << s.now;
            EXPECT_EQ(p.state, s.state) << "at " << s.now;
        }
        // This also catches a start time left as no number, since that equals nothing, itself
        // included.
        EXPECT_EQ(p.coveredSince, c.coveredSinceAfter);
        // update reads active but leaves it alone; switching the live wallpaper on and off is what
        // sets it.
        EXPECT_EQ(p.active, c.start.active);
    }
}

// These words reach the log behind "backdrop: ", as the tests of evaluatePacing expect, so
// changing one here changes those lines too.
TEST(Pacing, StatesHaveTheirLogWords) {
    EXPECT_STREQ(pacingText(State::off), "off");
    EXPECT_STREQ(pacingText(State::everyPicture), "every picture");
    EXPECT_STREQ(pacingText(State::slowOnBattery), "slow, on battery");
    EXPECT_STREQ(pacingText(State::paused), "paused, nothing of it seen");
}

// The wait in milliseconds is what remains until half a second after the last evaluation, held to
// the range from 0 to the longest wait given. Checked at 10.0 and asked at 10.48, the next falls
// due at 10.5, which leaves 20 ms.
TEST(Pacing, TheWaitEndsWhenTheNextEvaluationFallsDue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Pacing on{true, -1.0, State::paused};
    const Pacing off{false, -1.0, State::off};
    // checkedAt and now are seconds, while longest and wait are milliseconds. A longest of 50 is
    // returned unchanged when nothing falls due sooner.
    struct Case {
        const char* what;
        Pacing pacing;
        double checkedAt, now;
        uint32_t longest, wait;
    };
    // A part of a millisecond counts as a whole one: 0.1 ms gives 1 and 2.5 ms gives 3. Rounded
    // down, the wait would end before the evaluation is due, and 0.1 ms would become no wait at
    // all. Times that make no sense, such as a clock before the last evaluation or one that is no
    // number, give the longest wait and not a huge or negative one.
    const Case cases[] = {
        {"not the live wallpaper", off, 10.0, 10.48, 50, 50},
        {"the evaluation far ahead", on, 10.0, 10.2, 50, 50},
        {"due in 20 ms", on, 10.0, 10.48, 50, 20},
        {"due in a fraction of a millisecond: rounded up", on, 10.0, 10.4999, 50, 1},
        {"due in 2.5 ms, a short wait", on, 10.0, 10.4975, 5, 3},
        {"due already", on, 10.0, 10.5, 50, 0},
        {"long overdue", on, 10.0, 12.0, 50, 0},
        {"never evaluated: evaluated in the coming turn anyway", on, -1.0, 10.0, 50, 50},
        {"a clock before the last evaluation", on, 10.0, 9.0, 50, 50},
        {"no clock", on, nan, 10.0, 50, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(waitUntilEvaluation(c.pacing, c.checkedAt, c.now, kPacingEvery, c.longest), c.wait) << c.what;
}

// ---- the covering rule

TopWindow shown(ScreenRect rect) {
    // The other fields keep their defaults, which have to describe an ordinary window in plain
    // view: the covered cases rely on it, and the "not shown" case has to clear visible itself.
    TopWindow w;
    w.rect = rect;
    return w;
}

// The flag is passed as a pointer to a member, so one helper serves for each field that rules a
// window out. The value is 1 except for visible, where it is 0 that rules the window out.
TopWindow with(ScreenRect rect, uint8_t TopWindow::*flag, uint8_t value = 1) {
    TopWindow w = shown(rect);
    w.*flag = value;
    return w;
}

// A monitor counts as hidden when a single window reaches over its whole work area, and the answer
// is yes when that holds for each monitor. Different monitors may be hidden by different windows.
TEST(CoversMonitors, OneWindowMustHideEachMonitorsWorkArea) {
    Monitor one;
    one.monitorRect = kScreen;
    one.workRect = kWorkArea;
    Monitor right;
    // This monitor lies directly to the right of the first and has no taskbar, so its work area is
    // the full 1080 rows. A window from 0 to 3840 therefore covers both.
    right.monitorRect = {1920, 0, 3840, 1080};
    right.workRect = right.monitorRect;
    Monitor noWorkArea = one;
    // With an empty work area the rule falls back on the whole monitor. The maximised window ends
    // at row 1040 and the monitor at 1080, so it no longer covers, while a window of the full
    // screen size does.
    noWorkArea.workRect = {};
    const ScreenRect maximised = kWorkArea;
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        std::vector<TopWindow> windows;
        bool covered;
    };
    // The two halves together leave nothing open, yet the answer is no, because rectangles are not
    // added up. No monitors must also give no: a plain "each monitor is hidden" would be true of
    // an empty list and would pause the picture.
    const Case cases[] = {
        {"a maximised window over the work area", {one}, {shown(maximised)}, true},
        {"larger than the screen", {one}, {shown({-8, -8, 1928, 1088})}, true},
        {"one pixel short", {one}, {shown({0, 0, 1920, 1039})}, false},
        {"two halves side by side", {one}, {shown({0, 0, 960, 1040}), shown({960, 0, 1920, 1040})}, false},
        {"behind a smaller window, found later in the list", {one}, {shown({10, 10, 50, 50}), shown(maximised)}, true},
        {"minimised", {one}, {with(maximised, &TopWindow::iconic)}, false},
        {"cloaked", {one}, {with(maximised, &TopWindow::cloaked)}, false},
        {"see-through", {one}, {with(maximised, &TopWindow::seeThrough)}, false},
        {"the shell's", {one}, {with(maximised, &TopWindow::shell)}, false},
        {"the program's own", {one}, {with(maximised, &TopWindow::ours)}, false},
        {"not shown", {one}, {with(maximised, &TopWindow::visible, 0)}, false},
        {"an empty rectangle", {one}, {shown({100, 100, 100, 2000})}, false},
        {"no work area: the whole monitor", {noWorkArea}, {shown(maximised)}, false},
        {"no work area, the whole monitor hidden", {noWorkArea}, {shown(kScreen)}, true},
        {"two monitors, one window over both", {one, right}, {shown({0, 0, 3840, 1080})}, true},
        {"two monitors, a window each", {one, right}, {shown(right.monitorRect), shown(maximised)}, true},
        {"two monitors, one left open", {one, right}, {shown(maximised)}, false},
        {"no monitors", {}, {shown(maximised)}, false},
        {"no windows", {one}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coversMonitors(c.monitors, c.windows), c.covered) << c.name;
}

// ---- the application's steps over the in-memory desktop

// The program's state with its window on the fake display, its per-user folder in a temp folder,
// and a desktop of the first shape (Progman holding the icons and the still wallpaper).
struct Desk {
    // Kept here as well as handed to the window, so that a test can change the desktop while the
    // window is using it. It is declared before state, and so is destroyed after it.
    std::shared_ptr<FakeDisplayServer> d = std::make_shared<FakeDisplayServer>();
    mollo::test::TempFolder temp;
    RunState state;
    WindowId progman = 0;

    // Passing false leaves the desktop empty, for tests that build another shape or a desktop with
    // nothing to go behind.
    explicit Desk(bool desktop = true) {
        if (desktop)
            makeDesktop(HostKind::desktopWindow);
        orv::win::WindowOptions options;
        options.placement.left = 100;
        options.placement.top = 100;
        options.placement.right = 900;
        options.placement.bottom = 700;
        options.appName = "Mollo";
        std::string why;
        state.window = orv::win::Win32Window::create(d, options, why);
        EXPECT_TRUE(state.window) << why;
        state.window->watchDisplayMaker = [] { return nullptr; }; // the watch's thread idles
        // Collects what creating the window left waiting, so that a test's first turn starts from
        // an empty queue.
        state.window->collectEvents();
        state.dataFolder = temp.path();
        state.settingsPath = temp.file("settings.txt");
        state.settingsInUse = true;
    }
    // The window goes first, while its display is still there, and then the marker is cleared
    // while the temp folder still exists; the members are destroyed after this body has run.
    ~Desk() {
        state.window.reset();
        orv::win::markBackdrop(temp.path(), false);
    }
    // The third argument of makeForeign is the parent, 0 for a window directly on the desktop. In
    // the first shape the other two windows are children of Progman; in the second Progman stands
    // alone and the icons hang in a WorkerW of their own. progman names the new Progman either
    // way.
    void makeDesktop(HostKind kind) {
        if (kind == HostKind::desktopWindow) {
            progman = d->makeForeign("Progman", kScreen, 0, kShell);
            d->makeForeign("WorkerW", kScreen, progman, kShell);
            d->makeForeign("SHELLDLL_DefView", kScreen, progman, kShell);
        } else {
            // Progman at the bottom, the still wallpaper's WorkerW, and in front of it the icons'
            // holder.
            progman = d->makeForeign("Progman", kScreen, 0, kShell);
            // The order matters: a window made later lies in front of those made before it, so
            // this one ends up between Progman and the icons' holder.
            d->makeForeign("WorkerW", kScreen, 0, kShell);
            const WindowId holder = d->makeForeign("WorkerW", kScreen, 0, kShell);
            d->makeForeign("SHELLDLL_DefView", kScreen, holder, kShell);
        }
    }
    // The desktop's windows go, and with them a picture inside them.
    void endDesktop() {
        // Looks at the windows directly under the root and picks by process, so those of the
        // program and of other programs stay.
        for (const WindowId w : d->children(d->root()))
            if (d->processOf(w) == kShell)
                d->destroyByOther(w);
        // The old number names a destroyed window; makeDesktop sets a new one.
        progman = 0;
    }
    bool marker() const { return fs::exists(orv::win::markerPath(temp.path())); }
    // Reads the file back from disk, so the tests see what was really saved and not what the
    // running state holds.
    Settings saved() const { return parseSettings(mollo::test::readFile(temp.file("settings.txt"))); }
};

// Catches the program's log, which goes to standard output. The test library allows one capture of
// that stream at a time, so a test holds a single Log, and what was printed before it was made is
// not in it.
struct Log {
    Log() { testing::internal::CaptureStdout(); }
    // Returns the text since the last take and begins a new capture, so each expectation covers
    // just the steps since the one before. The flush moves text still buffered by stdio into the
    // capture that is ending.
    std::string take() {
        std::fflush(stdout);
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }
    // Ends the running capture; left open, it would make the next Log abort the test program.
    ~Log() {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
    }
};

TEST(LiveWallpaperSwitch, OnAndOffBringStateMarkerAndSettingsInLine) {
    for (const HostKind kind : {HostKind::desktopWindow, HostKind::behindIcons}) {
        SCOPED_TRACE(int(kind));
        Desk s(false);
        s.makeDesktop(kind);
        Log log;
        // Cleared so that the check below can tell that the switch set it.
        s.state.repeatLast = false;
        switchLiveWallpaper(s.state, true);
        EXPECT_EQ(log.take(), kind == HostKind::desktopWindow
                                  ? "backdrop: the desktop's own window, below its icons\n"
                                  : "backdrop: the window behind the desktop's icons\n");
        EXPECT_TRUE(isLiveWallpaper(s.state));
        EXPECT_TRUE(s.state.pacing.active);
        EXPECT_EQ(s.state.pacing.state, State::everyPicture);
        EXPECT_EQ(s.state.pacing.coveredSince, -1);
        // -1 stands for "never evaluated", which makes the first evaluation due whatever the clock
        // says.
        EXPECT_EQ(s.state.pacingCheckedAt, -1);
        EXPECT_TRUE(s.state.repeatLast) << "the output areas were handed over again";
        EXPECT_EQ(mollo::test::readFile(orv::win::markerPath(s.temp.path())), "backdrop " + std::to_string(getpid()) + "\n");
        EXPECT_TRUE(s.saved().wallpaper);
        EXPECT_FALSE(s.saved().placement.fullScreen) << "the placement as it was before the live wallpaper";

        // Twice: nothing new but the log line.
        switchLiveWallpaper(s.state, true);
        // The window must still be inside the desktop after being switched on a second time.
        EXPECT_TRUE(s.state.window->hostWindow != 0);

        s.state.pacingCheckedAt = 3;
        // Set by hand as if a search for a lost desktop were running, to show that switching off
        // ends it.
        s.state.desktopWait.gone = true;
        // Drops the line of the second switching on, so that the next take holds the lines of
        // switching off alone.
        log.take();
        switchLiveWallpaper(s.state, false);
        EXPECT_EQ(log.take(), "backdrop: left; the desktop as it was\n") << "no pacing line";
        EXPECT_FALSE(isLiveWallpaper(s.state));
        EXPECT_FALSE(s.state.pacing.active);
        EXPECT_EQ(s.state.pacing.state, State::off);
        EXPECT_FALSE(s.state.desktopWait.gone);
        EXPECT_FALSE(s.marker());
        EXPECT_FALSE(s.saved().wallpaper);
    }
}

// Nothing may be left half done by a refusal: neither the pacing, nor the marker, nor the settings
// file may show that a switch was tried.
TEST(LiveWallpaperSwitch, ARefusalIsLoggedAndShownAndChangesNothing) {
    Desk s(false);
    s.d->makeForeign("Progman", kScreen, 0, kShell); // a desktop without its windows: none to go behind
    Log log;
    switchLiveWallpaper(s.state, true);
    EXPECT_EQ(log.take(), "backdrop: not made: There is no desktop to draw behind: Windows' own desktop is not "
                          "showing.  Sign out and in again, or restart the computer, then choose Live Wallpaper "
                          "again.\n");
    EXPECT_FALSE(isLiveWallpaper(s.state));
    EXPECT_FALSE(s.state.pacing.active);
    EXPECT_FALSE(s.marker());
    // The folder started empty, so a file here would mean that the refused switch had saved.
    EXPECT_FALSE(fs::exists(s.temp.file("settings.txt"))) << "the settings are not changed";
    ASSERT_TRUE(s.state.window->companions);
}

TEST(LiveWallpaperSwitch, TheCommandTogglesAndTheAboutBoxLeavesFirst) {
    ::setenv("ZQ_MESSAGES", "stderr", 1);
    Desk s;
    Log log;
    // Command 2001 turns the live wallpaper to the opposite of what it is. The three calls give
    // on, off and on, the last so that the about box below has something to leave.
    perform(s.state, commandAction(2001, 1), 0);
    EXPECT_TRUE(isLiveWallpaper(s.state));
    perform(s.state, commandAction(2001, 1), 0);
    EXPECT_FALSE(isLiveWallpaper(s.state));
    perform(s.state, commandAction(2001, 1), 0);
    ASSERT_TRUE(isLiveWallpaper(s.state));
    log.take();
    // With ZQ_MESSAGES set to stderr, message boxes are written there. Standard output has its own
    // capture in Log, so the box and the log are checked apart.
    testing::internal::CaptureStderr();
    perform(s.state, commandAction(2300, 1), 0);
    const std::string box = testing::internal::GetCapturedStderr();
    // The log shows the command first and then the leaving, with no second press of the switch
    // needed.
    EXPECT_EQ(log.take(), "command: about\nbackdrop: left; the desktop as it was\n");
    EXPECT_TRUE(box.starts_with("About Mollo: Mollo for Linux 1.0.0 (x86-64)")) << box;
    EXPECT_FALSE(isLiveWallpaper(s.state));
    // Leaving for the about box is saved as well, just as the switch itself would be.
    EXPECT_FALSE(s.saved().wallpaper);
}

TEST(Pacing, EvaluatedAtMostTwiceASecondOverTheDesktop) {
    Desk s;
    // Done before the Log is made, so the line about the desktop that was found stays out of the
    // expected text.
    switchLiveWallpaper(s.state, true);
    bool battery = false;
    // The power source is handed over as a function and asked during the evaluation, so changing
    // battery between calls takes effect at the next one that is due.
    const auto evaluate = [&](double now) { evaluatePacing(s.state, now, [&] { return battery; }); };
    Log log;
    // A maximised window of another program over the work area, the taskbar beside it.
    s.d->makeForeign("Shell_TrayWnd", {0, 1040, 1920, 1080}, 0, kShell);
    const WindowId editor = s.d->makeForeign("Editor", kWorkArea, 0, kOther);
    struct Turn {
        double now;
        double checkedAt; // pacingCheckedAt after the turn
        State state;
    };
    // Evaluations come half a second apart: after 10.0, the call at 10.3 is passed over and the
    // one at 10.5 counts. The cover found at 10.0 has lasted 0.9 s at 10.9, which is also too soon
    // after 10.5, and a full second at 11.0, where the picture pauses.
    const Turn covered[] = {
        {10.0, 10.0, State::everyPicture}, // found covered
        {10.3, 10.0, State::everyPicture}, // not due
        {10.5, 10.5, State::everyPicture},
        {10.9, 10.5, State::everyPicture},
        {11.0, 11.0, State::paused}, // the first evaluation a second after
        {11.2, 11.0, State::paused},
    };
    for (const Turn& t : covered) {
        // Cleared before each turn, so that a turn that sets it shows up by itself; of the six,
        // just the one at 11.0 changes the state.
        s.state.repeatLast = false;
        evaluate(t.now);
        EXPECT_EQ(s.state.pacingCheckedAt, t.checkedAt) << t.now;
        EXPECT_EQ(s.state.pacing.state, t.state) << t.now;
        EXPECT_EQ(s.state.repeatLast, t.now == 11.0) << "set only by a change, " << t.now;
    }
    // Six turns and one line: evaluations that leave the state as it was say nothing.
    EXPECT_EQ(log.take(), "backdrop: paused, nothing of it seen\n");

    s.d->minimise(editor);
    // The last evaluation was at 11.0, so 11.4 is too early even though the window is already
    // minimised. The one at 11.5 sees it and draws again at once, without a second's wait.
    evaluate(11.4);
    EXPECT_EQ(s.state.pacing.state, State::paused) << "not due";
    evaluate(11.5);
    EXPECT_EQ(s.state.pacing.state, State::everyPicture);
    EXPECT_EQ(s.state.pacing.coveredSince, -1);
    battery = true;
    evaluate(12.0);
    EXPECT_EQ(s.state.pacing.state, State::slowOnBattery);
    battery = false;
    // Presentation mode counts as a full-screen program in front.
    s.d->notification = orv::win::detail::kNotificationPresentation;
    // Back on mains power, this first look draws every picture and starts timing the full-screen
    // program. A second later, at 13.5, the picture pauses, which gives the last two lines of the
    // log below.
    evaluate(12.5);
    evaluate(13.5);
    EXPECT_EQ(s.state.pacing.state, State::paused);
    EXPECT_EQ(log.take(), "backdrop: every picture\nbackdrop: slow, on battery\nbackdrop: every picture\n"
                          "backdrop: paused, nothing of it seen\n");

    // Not the live wallpaper: nothing is asked.
    switchLiveWallpaper(s.state, false);
    log.take();
    evaluate(20);
    // Still the time of the last evaluation before the switch: the call at 20 returned without
    // noting a new one.
    EXPECT_EQ(s.state.pacingCheckedAt, 13.5);
    EXPECT_EQ(s.state.pacing.state, State::off);
    EXPECT_EQ(log.take(), "");
}

// A display that tells of the desktop's changes: the desktop is looked at again only after it told
// of one; the power source is read at every evaluation all the same.
TEST(Pacing, TheDesktopIsLookedAtAgainOnlyAfterTheDisplayToldOfAChange) {
    Desk s;
    // A number other than the default marks a display that reports changes. The test above leaves
    // it alone, and there the minimised window is noticed with nothing told.
    s.d->changes = 1;
    switchLiveWallpaper(s.state, true);
    bool battery = false;
    const auto evaluate = [&](double now) { evaluatePacing(s.state, now, [&] { return battery; }); };
    Log log;
    const WindowId editor = s.d->makeForeign("Editor", kScreen, 0, kOther);
    evaluate(10.0); // the first look: covered
    // No change was told since 10.0, so the desktop is not looked at again, but the cover found
    // then still goes on being timed and reaches its second here.
    evaluate(11.0);
    EXPECT_EQ(s.state.pacing.state, State::paused);

    s.d->minimise(editor); // untold
    evaluate(11.5);
    EXPECT_EQ(s.state.pacing.state, State::paused) << "the last look kept";
    battery = true;
    // The battery is read, but the remembered cover still wins over it, so the state stays paused.
    evaluate(12.0);
    EXPECT_EQ(s.state.pacing.state, State::paused) << "still covered as far as it knows";
    // A count that differs from the one at the last look makes the next evaluation look again; it
    // then finds the editor minimised.
    s.d->changes = 2;
    evaluate(12.5);
    EXPECT_EQ(s.state.pacing.state, State::slowOnBattery) << "looked again: uncovered, on battery";
    battery = false;
    evaluate(13.0);
    EXPECT_EQ(s.state.pacing.state, State::everyPicture) << "the battery read without a change told";
    EXPECT_EQ(log.take(),
              "backdrop: paused, nothing of it seen\nbackdrop: slow, on battery\nbackdrop: every picture\n");

    // Switched off and on again: a fresh look, whatever the count says.
    s.d->restore(editor);
    // The count stays at 2 and the last look, at 12.5, found the desktop uncovered. Had that look
    // outlived the switch, the restored editor would go unseen and the picture would not pause at
    // 21.
    switchLiveWallpaper(s.state, false);
    switchLiveWallpaper(s.state, true);
    log.take();
    evaluate(20.0);
    evaluate(21.0);
    EXPECT_EQ(s.state.pacing.state, State::paused) << "switched on again: looked at afresh";
}

// One turn's desktop steps as the main loop runs them.
void turn(Desk& s, double now, bool taskbarCreated = false) {
    orv::win::WindowEvents events = s.state.window->collectEvents();
    // Adds the test's taskbar to whatever the window reported, without wiping out one that was
    // really collected.
    events.taskbarCreated |= taskbarCreated;
    // The window is made again before followDesktop runs, because that step works on the state's
    // window. If this fails, the assertion leaves turn at once and the desktop step is skipped.
    if (events.windowLost) {
        ASSERT_TRUE(remakeLostWindow(s.state));
    }
    followDesktop(s.state, events, now);
}

// After a loss the desktop is searched for once a second in the first minute and every five
// seconds from then on. The window goes back at the second search in a row that finds a desktop of
// the kind that was lost, so that one still starting up is not taken at first sight.
TEST(DesktopWait, AnEndedDesktopIsSearchedForAndTheWindowGoesBack) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, HostKind>> desktops; // from then on, this desktop (nowhere: none)
        double taskbarAt;                                   // a taskbar made again; -1: none
        std::vector<double> searches;                       // when the desktop was searched for
        double backAt;                                      // -1: still out of sight at 100 s
    };
    // Lost at 10, the searches of the first minute fall on 10, 11 and so on up to 69. The first
    // one after that comes five seconds later, at 74.
    std::vector<double> firstMinute;
    for (int t = 10; t < 70; ++t)
        firstMinute.push_back(t);
    const auto then = [&](std::vector<double> more) {
        std::vector<double> all = firstMinute;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // A desktop from 20.5 is found at 21 and taken at 22. In the fourth case the searches at 79
    // and 84 find a desktop of the other kind and do not go back to it; the right kind comes at
    // 86.5, is found at 89 and taken at 94. In the last one the new taskbar brings a search at
    // 77.5, ahead of the one due at 79, and the next follows five seconds after it.
    const Case cases[] = {
        {"back within the first minute", {{20.5, HostKind::desktopWindow}}, -1,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, 22},
        {"never back", {}, -1, then({74, 79, 84, 89, 94, 99}), -1},
        {"back after the first minute", {{76, HostKind::desktopWindow}}, -1, then({74, 79, 84}), 84},
        {"the other kind resets the search", {{76, HostKind::behindIcons}, {86.5, HostKind::desktopWindow}}, -1,
         then({74, 79, 84, 89, 94}), 94},
        {"a taskbar made again searches at once", {{76, HostKind::desktopWindow}}, 77.5, then({74, 77.5, 82.5}), 82.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk s;
        switchLiveWallpaper(s.state, true);
        ASSERT_TRUE(s.marker());
        Log log;
        s.endDesktop();
        // This one turn notices the lost window, makes it again, starts the wait and does the
        // first search.
        turn(s, 10.0);
        EXPECT_EQ(log.take(), "backdrop: the desktop ended (the desktop program); out of sight and paused until it is back\n");
        EXPECT_TRUE(s.state.desktopWait.gone);
        EXPECT_EQ(s.state.desktopWait.lostKind, HostKind::desktopWindow);
        EXPECT_EQ(s.state.desktopWait.lostAt, 10.0);
        EXPECT_FALSE(s.marker()) << "deleted at once";
        EXPECT_EQ(s.state.pacing.state, State::paused);
        EXPECT_TRUE(isLiveWallpaper(s.state)) << "out of sight, still the live wallpaper";
        ASSERT_NE(s.state.window->window, 0u) << "made again";

        // The first search was made in the turn at 10.0, before the loop, so it is put in by hand.
        std::vector<double> searches = {s.state.desktopWait.lastLookAt};
        size_t next = 0;
        double backAt = -1;
        // Counting whole tenths and dividing keeps rounding errors from adding up, so the times
        // equal the literals in the table. It runs to 100 s or until the window is back.
        for (int tenth = 101; tenth <= 1000 && backAt < 0; ++tenth) {
            const double now = tenth / 10.0;
            // The desktop changes before the turn, so a search due at that very time would already
            // find it. The old one goes first, since two desktops must not stand side by side.
            if (next < c.desktops.size() && now >= c.desktops[next].first) {
                s.endDesktop();
                s.makeDesktop(c.desktops[next++].second);
            }
            const double before = s.state.desktopWait.lastLookAt;
            // A taskbarAt of -1 matches no time in the loop, so those cases have no new taskbar.
            turn(s, now, std::abs(now - c.taskbarAt) < 1e-9);
            // A search shows itself by a new lastLookAt; turns between two searches leave it as it
            // was.
            if (s.state.desktopWait.lastLookAt != before)
                searches.push_back(s.state.desktopWait.lastLookAt);
            if (!s.state.desktopWait.gone)
                backAt = now;
        }
        EXPECT_EQ(searches, c.searches);
        EXPECT_EQ(backAt, c.backAt);
        if (c.backAt < 0) {
            // The searches themselves are silent, however long they go on.
            EXPECT_EQ(log.take(), "");
            continue;
        }
        EXPECT_EQ(log.take(), "backdrop: back behind the desktop's icons\n");
        // The new Progman, not the one that ended: makeDesktop gave progman a new number when the
        // desktop came back.
        EXPECT_EQ(s.state.window->hostWindow, s.progman);
        EXPECT_FALSE(s.state.window->outOfSight);
        EXPECT_TRUE(s.marker());
        EXPECT_TRUE(s.state.pacing.active);
        EXPECT_EQ(s.state.pacing.state, State::everyPicture);
        // The pacing begins afresh, as after switching on, so the next evaluation is due at once.
        EXPECT_EQ(s.state.pacingCheckedAt, -1);
    }
}

TEST(DesktopWait, AWindowThatCannotBeMadeAgainEndsTheProgram) {
    ::setenv("ZQ_MESSAGES", "stderr", 1);
    Desk s;
    switchLiveWallpaper(s.state, true);
    Log log;
    s.endDesktop();
    // Makes the display refuse new windows with this error number, which the log line below
    // repeats.
    s.d->windowError = 11;
    // The loss has to be collected first; remakeLostWindow is called for it here directly, as turn
    // would do.
    const orv::win::WindowEvents events = s.state.window->collectEvents();
    ASSERT_TRUE(events.windowLost);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(remakeLostWindow(s.state));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Mollo stopped drawing: The desktop program restarted, and the picture behind the desktop's icons could not "
              "be made again (said in the log).  Start Mollo again and choose Live Wallpaper.\n");
    // The log names the error number for whoever looks into it, while the message to the user
    // points to the log.
    EXPECT_EQ(log.take(), "backdrop: the window could not be made again: Windows would not make the program's window "
                          "again (error 11).  Start Mollo again.\n");
    // False from remakeLostWindow goes together with an exit code of 1, so that the program does
    // not end as if all had gone well.
    EXPECT_EQ(s.state.exitCode, 1);
}

TEST(DesktopWait, BackByOtherMeansEndsTheWait) {
    Desk s;
    switchLiveWallpaper(s.state, true);
    s.endDesktop();
    turn(s, 1.0);
    ASSERT_TRUE(s.state.desktopWait.gone);
    // Switching off while the desktop is missing has to end the search too, or the window would
    // later be put back against the user's wish.
    switchLiveWallpaper(s.state, false); // the user takes it out meanwhile
    EXPECT_FALSE(s.state.desktopWait.gone);
    s.state.desktopWait.gone = true; // as if the switch had left it
    // The window is no longer the live wallpaper, so followDesktop drops the leftover wait and
    // forgets when a desktop was last found, and the next loss starts from nothing.
    turn(s, 1.5);
    EXPECT_FALSE(s.state.desktopWait.gone);
    EXPECT_EQ(s.state.desktopWait.hostSeenSince, -1);
}

} // namespace
} // namespace zq::win
