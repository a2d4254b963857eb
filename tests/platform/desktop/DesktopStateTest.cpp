// The desktop as the program reads it, on the in-memory display: where the picture can go behind
// the icons, the census of windows over the desktop, what is in front, the power source over
// temporary power-supply trees, and the marker file that repairs the desktop after a run that
// ended behind the icons.

#include "platform/desktop/BackdropMarker.h"
#include "platform/desktop/DesktopCensus.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/PowerSource.h"
#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"
#include "tests/platform/window/WindowPrinting.h"
#include "tests/support/InChild.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

// Each test builds a small scene, either on a FakeDisplayServer or in a temporary folder, runs one
// function of the desktop code on it and compares the result with expected values worked out by
// hand. Windows are made back to front, since a newly made window goes in front of its siblings,
// so expected lists read in the reverse order of creation. Waiting for the desktop is measured on
// the fake display's own clock. The marker tests go further and use real processes: the test
// program starts a copy of itself and a foreign program, and runs file reads that could block in a
// child. The declaration below hands the current environment to those started programs.
extern char** environ;

namespace orv::win {
namespace {

using detail::FakeDisplayServer;
using detail::WindowId;
using detail::WindowTraits;
using Kind = DesktopHost::Kind;

constexpr uint32_t kShell = 77; // the desktop shell's process
constexpr ScreenRect kScreen{0, 0, 1920, 1080};

// The desktop in its first shape: "Progman" holding the icons view and the still wallpaper.
struct DesktopShape {
    WindowId progman, worker, icons;
};
// Makes the worker before the icons, both inside Progman, so the icons lie in front of the worker.
// Tests that compare child order or expect the first shape depend on this sequence.
DesktopShape desktopShape(FakeDisplayServer& d) {
    const WindowId progman = d.makeForeign("Progman", kScreen, 0, kShell);
    const WindowId worker = d.makeForeign("WorkerW", kScreen, progman, kShell);
    const WindowId icons = d.makeForeign("SHELLDLL_DefView", kScreen, progman, kShell);
    return {progman, worker, icons};
}

TEST(DesktopHostSearch, FindsEitherShapeAndTheLastPairWins) {
    {
        FakeDisplayServer d;
        const DesktopShape s = desktopShape(d);
        // The members are the kind, the host, the icons view and the worker. In this shape the
        // host is Progman itself, because the icons are its direct child.
        EXPECT_EQ(findDesktopHost(d), (DesktopHost{Kind::desktopWindow, s.progman, s.icons, s.worker}));
        // Both forms of the request go out even though the worker window already exists. The
        // assertion is fatal because the next two lines index into the list.
        ASSERT_EQ(d.sentMessages.size(), 2u) << "the request twice";
        EXPECT_EQ(d.sentMessages[0].data, (std::array<uint32_t, 5>{0x052C, 13, 1, 0, 0}));
        EXPECT_EQ(d.sentMessages[1].data, (std::array<uint32_t, 5>{0x052C, 0, 0, 0, 0}));
        EXPECT_EQ(d.clockMs, 0u) << "an answering desktop costs no waiting";
    }
    {
        // "Progman" with a "WorkerW" but no icons; the icons in a top-level window followed by
        // a top-level "WorkerW" (made last, so in front: the order is front to back).
        FakeDisplayServer d;
        // Front to back the top level reads holder, behind, Progman. The holder contains the icons
        // and the next window after it is a WorkerW, so that one is the host. The worker inside
        // Progman must not lead the search to the first shape, since Progman has no icons here.
        const WindowId progman = d.makeForeign("Progman", kScreen, 0, kShell);
        d.makeForeign("WorkerW", kScreen, progman, kShell);
        const WindowId behind = d.makeForeign("WorkerW", kScreen, 0, kShell);
        const WindowId holder = d.makeForeign("WorkerW", kScreen, 0, kShell);
        d.makeForeign("SHELLDLL_DefView", kScreen, holder, kShell);
        EXPECT_EQ(findDesktopHost(d), (DesktopHost{Kind::behindIcons, behind, 0, 0}));
    }
    {
        // Two holders, each followed by a "WorkerW": the later in enumeration order wins.
        FakeDisplayServer d;
        d.makeForeign("Progman", kScreen, 0, kShell);
        // The names follow enumeration order, not creation order. Front to back the result is
        // firstHolder, firstWorker, secondHolder, secondWorker, Progman, so a search that stopped
        // at the first pair would return firstWorker.
        const WindowId secondWorker = d.makeForeign("WorkerW", kScreen, 0, kShell);
        const WindowId secondHolder = d.makeForeign("Holder", kScreen, 0, kShell);
        d.makeForeign("SHELLDLL_DefView", kScreen, secondHolder, kShell);
        const WindowId firstWorker = d.makeForeign("WorkerW", kScreen, 0, kShell);
        const WindowId firstHolder = d.makeForeign("Holder", kScreen, 0, kShell);
        d.makeForeign("SHELLDLL_DefView", kScreen, firstHolder, kShell);
        ASSERT_NE(firstWorker, secondWorker);
        EXPECT_EQ(findDesktopHost(d).host, secondWorker);
    }
}

TEST(DesktopHostSearch, TheRequestMakesTheWorkerWindowAndNoProgmanIsTheRootAtOnce) {
    FakeDisplayServer d;
    // With no Progman there is nobody to ask, so the root window comes back with no message sent
    // and no time spent. The members left out here keep their defaults.
    EXPECT_EQ(findDesktopHost(d), (DesktopHost{Kind::rootWindow, d.root()}));
    EXPECT_TRUE(d.sentMessages.empty());
    EXPECT_EQ(d.clockMs, 0u);

    const WindowId progman = d.makeForeign("Progman", kScreen, 0, kShell);
    const WindowId icons = d.makeForeign("SHELLDLL_DefView", kScreen, progman, kShell);
    WindowId worker = 0;
    // Plays a desktop that makes its worker window when asked. It reacts to the request carrying
    // 13 and 1, not to the second one carrying zeros, and the check on worker keeps a repeated
    // request from making a second window. The search finds the worker only if it looks at
    // Progman's children after asking.
    d.answer = [&](WindowId target, const std::array<uint32_t, 5>& data) {
        if (target == progman && data[1] == 13 && data[2] == 1 && !worker)
            worker = d.makeForeign("WorkerW", kScreen, progman, kShell);
    };
    const DesktopHost found = findDesktopHost(d);
    ASSERT_NE(worker, 0u);
    EXPECT_EQ(found, (DesktopHost{Kind::desktopWindow, progman, icons, worker}));
}

TEST(DesktopHostSearch, AStoppedDesktopCostsTwoWaitsAndWhatExistsIsUsed) {
    FakeDisplayServer d;
    const DesktopShape s = desktopShape(d);
    // A stopped process leaves both requests unanswered. The 2000 ms below are therefore 1000 ms
    // for each, counted on the fake clock, and the search still goes on to use the windows that
    // are there.
    d.stoppedProcesses.push_back(kShell);
    EXPECT_EQ(findDesktopHost(d).host, s.progman);
    EXPECT_EQ(d.clockMs, 2000u);
}

// The census: each window's traits against whether it lets the desktop show through.
TEST(DesktopCensus, SeeThroughFollowsTheLayeredRules) {
    struct Case {
        const char* what;
        WindowTraits traits;
        bool seeThrough;
    };
    const auto traits = [](bool layered, bool transparent, bool noActivate, bool alphaKnown, uint8_t alpha,
                           bool key = false) {
        WindowTraits t;
        t.layered = layered;
        t.transparent = transparent;
        t.noActivate = noActivate;
        t.alphaKnown = alphaKnown;
        t.alpha = alpha;
        t.colourKey = key;
        return t;
    };
    // The rows give these rules. A window that is not layered covers, whatever its other marks. A
    // layered click-through window lets the desktop show even at alpha 255. A layered
    // non-activating window does so when its alpha is below 255, its attributes cannot be read, or
    // it has a colour key. Layered with alpha 200 alone is not enough.
    const Case cases[] = {
        {"plain window", traits(false, false, false, false, 255), false},
        {"plain, transparent but not layered", traits(false, true, true, true, 10), false},
        {"layered and click-through", traits(true, true, false, true, 255), true},
        {"non-activating, alpha 200", traits(true, false, true, true, 200), true},
        {"non-activating, alpha 255", traits(true, false, true, true, 255), false},
        {"non-activating, attributes unreadable", traits(true, false, true, false, 255), true},
        {"non-activating, colour key", traits(true, false, true, true, 255, true), true},
        {"activatable, alpha 200: covers", traits(true, false, false, true, 200), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSeeThrough(c.traits), c.seeThrough) << c.what;
}

TEST(DesktopCensus, ListsShownTopWindowsFrontToBackWithTheirMarks) {
    FakeDisplayServer d;
    d.processId = 500; // ours
    const WindowId progman = d.makeForeign("Progman", kScreen, 0, kShell);
    const WindowId taskbar = d.makeForeign("Shell_TrayWnd", {0, 1040, 1920, 1080}, 0, kShell);
    // Hidden and Minimised are both unmapped; the iconic mark makes the difference. The census
    // drops the first and keeps the second.
    const WindowId hidden = d.makeForeign("Hidden", kScreen, 0, 9);
    d.edit(hidden)->mapped = false;
    const WindowId minimised = d.makeForeign("Minimised", kScreen, 0, 9);
    d.edit(minimised)->mapped = false;
    d.edit(minimised)->traits.iconic = true;
    const WindowId cloaked = d.makeForeign("Elsewhere", kScreen, 0, 9);
    d.edit(cloaked)->traits.cloaked = true;
    const WindowId overlay = d.makeForeign("Overlay", kScreen, 0, 9);
    d.edit(overlay)->traits.layered = d.edit(overlay)->traits.transparent = true;
    const WindowId unreadable = d.makeForeign("Odd", {10, 10, 20, 20}, 0, 9);
    d.edit(unreadable)->traitsUnreadable = true;
    // These two marks would make the window see-through if they were read. Since reading fails,
    // the census must fall back to defaults and report the window as covering.
    d.edit(unreadable)->traits.layered = d.edit(unreadable)->traits.transparent = true;
    const WindowId framed = d.makeForeign("Framed", {100, 100, 200, 200}, 0, 9);
    // The border lies outside the window's rectangle, so 100 to 200 grows by 2 on each side and
    // becomes 98 to 202.
    d.edit(framed)->traits.border = 2;
    const WindowId mine = d.makeForeign("OrvaneWindow", {0, 0, 800, 600}, 0, 500);

    const std::vector<TopWindow> census = listTopWindows(d, 500);
    std::vector<std::string> names;
    for (const TopWindow& t : census) names.push_back(t.className);
    EXPECT_EQ(names, (std::vector<std::string>{"OrvaneWindow", "Framed", "Odd", "Overlay", "Elsewhere", "Minimised",
                                               "Shell_TrayWnd", "Progman"}))
        << "front to back, the hidden window left out";
    // A name that is not in the census gives a default TopWindow, with its marks unset. The
    // comparison of the whole name list above shows that the names asked for below are present.
    const auto of = [&](const char* name) {
        for (const TopWindow& t : census)
            if (t.className == name) return t;
        return TopWindow{};
    };
    EXPECT_TRUE(of("OrvaneWindow").ours);
    EXPECT_EQ(of("OrvaneWindow").rect, (ScreenRect{0, 0, 800, 600}));
    EXPECT_EQ(of("Framed").rect, (ScreenRect{98, 98, 202, 202})) << "the border is part of what covers";
    EXPECT_FALSE(of("Odd").seeThrough) << "unreadable traits: defaults";
    EXPECT_TRUE(of("Overlay").seeThrough);
    EXPECT_TRUE(of("Elsewhere").cloaked);
    EXPECT_TRUE(of("Minimised").iconic);
    EXPECT_TRUE(of("Shell_TrayWnd").shell && of("Progman").shell);
    EXPECT_FALSE(of("Overlay").shell || of("Overlay").ours);
    (void)progman;
    (void)taskbar;
    (void)mine;
}

// A reparenting window manager's frames: each read through the program's window inside it (its
// class, process, workspace and state), where and whether it shows as the frame does; the desktop
// program's window and a panel are the desktop's own.
TEST(DesktopCensus, ReadsAWindowManagersFramesThroughTheProgramsInside) {
    FakeDisplayServer d;
    const WindowId logo = d.makeFramed("XLogo", {0, 0, 1920, 1080}, 9);
    // makeFramed returns the program's inner window, and its parent is the frame. The border is
    // set on the frame, so the expected rectangle one pixel beyond the screen on each side shows
    // that the position is taken from the frame and not from the window inside.
    d.edit(d.parent(logo))->traits.border = 1;
    d.makeFramed("OrvaneWindow", kScreen, 500);
    const WindowId desktop = d.makeFramed("pcmanfm", kScreen, 55);
    // The type is written on the inner window, where a program sets it. Processes 55 and 56 are
    // not the shell's process, so the shell mark of this window and of the panel has to come from
    // their types.
    d.edit(desktop)->atomLists["_NET_WM_WINDOW_TYPE"] = {detail::kDesktopType};
    const WindowId panel = d.makeFramed("trayer", {0, 0, 1920, 32}, 56);
    d.edit(panel)->atomLists["_NET_WM_WINDOW_TYPE"] = {detail::kDockType};
    const WindowId elsewhere = d.makeFramed("Elsewhere", kScreen, 9);
    d.edit(elsewhere)->traits.cloaked = true;
    const WindowId minimised = d.makeFramed("Minimised", kScreen, 9);
    // The inner window stays mapped and has no iconic mark, so the hidden frame alone must keep
    // this window out of the list.
    d.edit(d.parent(minimised))->mapped = false; // the manager hides a minimised window's frame

    const std::vector<TopWindow> census = listTopWindows(d, 500);
    std::vector<std::string> names;
    for (const TopWindow& t : census) names.push_back(t.className);
    EXPECT_EQ(names, (std::vector<std::string>{"Elsewhere", "trayer", "pcmanfm", "OrvaneWindow", "XLogo"}));
    const auto of = [&](const char* name) {
        for (const TopWindow& t : census)
            if (t.className == name) return t;
        return TopWindow{};
    };
    EXPECT_EQ(of("XLogo").rect, (ScreenRect{-1, -1, 1921, 1081})) << "the frame, its border included";
    EXPECT_FALSE(of("XLogo").ours || of("XLogo").shell);
    EXPECT_TRUE(of("OrvaneWindow").ours) << "by the process of the window inside the frame";
    EXPECT_TRUE(of("pcmanfm").shell && of("trayer").shell);
    EXPECT_TRUE(of("Elsewhere").cloaked);
}

// What lies behind the picture draws nothing over it: with the picture given, only the windows in
// front of its top-level window (its frame) are listed. What draws nothing is never listed.
TEST(DesktopCensus, OverThePictureOnlyWhatIsInFrontOfItAndDrawsCounts) {
    FakeDisplayServer d;
    const WindowId behind = d.makeFramed("Behind", kScreen, 9);
    const WindowId picture = d.makeFramed("OrvaneWindow", kScreen, 500);
    const WindowId logo = d.makeFramed("XLogo", {200, 200, 600, 500}, 9);
    // This window and the next one lie in front of the picture, yet neither puts anything on the
    // screen: one takes input only, the other has an empty shape. Both must be missing from both
    // lists below.
    const WindowId catcher = d.makeForeign("InputOnly", kScreen, 0, 9);
    d.edit(catcher)->traits.inputOnly = true;
    const WindowId shaped = d.makeForeign("ShapedAway", kScreen, 0, 9);
    d.edit(shaped)->traits.emptyShape = true;
    const WindowId container = d.makeForeign("Container", kScreen, 0, 8);
    // A window that belongs to the manager itself is left out when it is merely a container. The
    // bar below carries the same mark but is listed because of its dock type, and the logo's frame
    // is listed because a program's window is inside it.
    d.edit(container)->traits.managersOwn = true;
    const WindowId bar = d.makeForeign("Bar", {0, 0, 1920, 20}, 0, 8);
    d.edit(bar)->traits.managersOwn = true;
    d.edit(bar)->atomLists["_NET_WM_WINDOW_TYPE"] = {detail::kDockType};
    d.edit(d.parent(logo))->traits.managersOwn = true; // a frame holding a program's window
    // Lists the class names in front of the given window; 0 sets no limit. The picture is passed
    // as its inner window, so the census has to find the frame around it to know where to stop.
    const auto names = [&](WindowId over) {
        std::vector<std::string> listed;
        for (const TopWindow& t : listTopWindows(d, 500, over)) listed.push_back(t.className);
        return listed;
    };
    EXPECT_EQ(names(0), (std::vector<std::string>{"Bar", "XLogo", "OrvaneWindow", "Behind"}));
    EXPECT_EQ(names(picture), (std::vector<std::string>{"Bar", "XLogo"}));
    (void)behind;
}

TEST(DesktopForeground, FullScreenAppFollowsTheStateAndWhoIsInFront) {
    struct Case {
        const char* what;
        std::optional<uint8_t> state;
        const char* front; // class of the window in front; null: none
        uint32_t owner;
        uint8_t fullScreenApp, notification;
        const char* description;
    };
    // States 1 to 3 come back unchanged as the notification, while 5 and an unreadable state give
    // 0. States 2 and 3 mean a full-screen application, except that state 2 with the taskbar in
    // front does not. The description is the class in front, with "ours, " before it when the
    // owner is process 500; it is "none" with nothing in front and empty when the state is
    // unreadable.
    const Case cases[] = {
        {"presentation with our window in front", 3, "OrvaneWindow", 500, 1, 3, "ours, OrvaneWindow"},
        {"full-screen graphics, the taskbar in front", 2, "Shell_TrayWnd", kShell, 0, 2, "Shell_TrayWnd"},
        {"full-screen graphics, a game in front", 2, "Game", 9, 1, 2, "Game"},
        {"busy, our window in front", 1, "OrvaneWindow", 500, 0, 1, "ours, OrvaneWindow"},
        {"busy, nothing in front", 1, nullptr, 0, 0, 1, "none"},
        {"accepting notifications, a game in front", 5, "Game", 9, 0, 0, "Game"},
        {"the state unreadable", std::nullopt, "Game", 9, 0, 0, ""},
    };
    for (const Case& c : cases) {
        FakeDisplayServer d;
        d.notification = c.state;
        if (c.front) {
            const WindowId top = d.makeForeign(c.front, kScreen, 0, c.owner);
            // The focus is put on a child, while the expected description names the class of its
            // top-level window. The query must therefore climb from the focused window to the top
            // before it reads the class and the owner.
            d.focusWindow = d.makeForeign("Inner", {0, 0, 10, 10}, top, c.owner); // the root's child counts
        }
        const ForegroundState s = queryForeground(d, 500);
        EXPECT_EQ(s.fullScreenApp, c.fullScreenApp) << c.what;
        EXPECT_EQ(s.notification, c.notification) << c.what;
        EXPECT_EQ(s.description, c.description) << c.what;
    }
}

TEST(DesktopPower, OnBatteryReadsMainsAndBatteriesAndTheEnergySaver) {
    struct Supply {
        const char* name;
        const char* type;
        const char* file;
        const char* value;
    };
    struct Case {
        const char* what;
        std::vector<Supply> supplies;
        const char* profile; // null: no profile file
        bool battery;
    };
    // Mains supplies decide first: one that is online means not on battery, even beside a
    // discharging battery or a second mains that is offline. The battery's status counts when
    // there are no mains at all. The low-power profile gives true whatever the mains say.
    const Case cases[] = {
        {"mains online", {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}}, nullptr, false},
        {"mains offline", {{"AC", "Mains", "online", "0"}, {"BAT0", "Battery", "status", "Discharging"}}, nullptr, true},
        {"two mains, one online", {{"AC", "Mains", "online", "0"}, {"USB", "Mains", "online", "1"}}, nullptr, false},
        {"no mains, battery discharging", {{"BAT0", "Battery", "status", "Discharging"}}, nullptr, true},
        {"no mains, battery charging", {{"BAT0", "Battery", "status", "Charging"}}, nullptr, false},
        {"nothing at all (a desktop computer)", {}, nullptr, false},
        {"mains online but the energy saver on", {{"AC", "Mains", "online", "1"}}, "low-power", true},
        {"mains online, balanced profile", {{"AC", "Mains", "online", "1"}}, "balanced", false},
    };
    for (const Case& c : cases) {
        mollo::test::TempFolder tree;
        for (const Supply& s : c.supplies) {
            std::filesystem::create_directories(tree.path() + "/" + s.name);
            tree.write(std::string(s.name) + "/type", std::string(s.type) + "\n");
            tree.write(std::string(s.name) + "/" + s.file, std::string(s.value) + "\n");
        }
        // The profile is written into the same folder that is scanned for supplies, so the scan
        // also meets a plain file among the supply folders and must pass over it. Without a
        // profile the path names a file that was not made.
        const std::string profile = c.profile ? tree.write("profile", std::string(c.profile) + "\n") : tree.file("none");
        EXPECT_EQ(onBattery(tree.path(), profile), c.battery) << c.what;
    }
    EXPECT_FALSE(onBattery("/nonexistent/power_supply", "/nonexistent/profile")) << "unreadable: not on battery";
}

// The marker file.
struct MarkerDesktop {
    FakeDisplayServer d;
    // Built from d, so d must stay declared before it: members are initialised in the order of
    // their declaration.
    DesktopShape s = desktopShape(d);
    mollo::test::TempFolder folder;
    std::string note; // the last recovery's line for the log
    // Counts the redraws of Progman alone. A repair asks for 2, because the host and Progman are
    // the same window in this shape; an untouched desktop shows 0.
    uint32_t redraws() const { return d.find(s.progman)->redraws; }
    bool recover() { return recoverDesktop(d, folder.path(), note); }
};

TEST(DesktopMarker, HoldsOneLineForThisProcess) {
    EXPECT_EQ(markerLine(4321), "backdrop 4321\n");
    // Eight letters, a space, four digits and the line end: 8 + 1 + 4 + 1 = 14.
    EXPECT_EQ(markerLine(4321).size(), 14u);
    mollo::test::TempFolder folder;
    const std::string inner = folder.path() + "/data";
    markBackdrop(inner, true); // makes one level of folder
    EXPECT_EQ(mollo::test::readFile(markerPath(inner)), markerLine(uint32_t(getpid())));
    // The text is longer than the marker line, so writing over its start without cutting the file
    // would leave a tail behind, and the comparison below would fail.
    folder.write("data/backdrop.txt", "a much longer text that was there before and must go entirely");
    markBackdrop(inner, true);
    EXPECT_EQ(mollo::test::readFile(markerPath(inner)), markerLine(uint32_t(getpid()))) << "truncated";
    markBackdrop(inner, false);
    EXPECT_FALSE(std::filesystem::exists(markerPath(inner)));
    markBackdrop("", true); // nothing, no crash
}

TEST(DesktopMarker, MalformedContentsAreRepairedAndDeleted) {
    const std::string self = std::to_string(getpid());
    struct Case {
        std::string contents;
        bool namesUs; // well formed and naming this (running) process
    };
    // Refused are process 0, numbers beyond 32 bits (4294967296 is 2^32) or even beyond 64 bits, a
    // missing space, missing digits, a letter after the digits, and anything before the word.
    // Accepted are a line ending in CR LF, a line with no end, and any text after the first line.
    const Case cases[] = {
        {"backdrop 0\n", false},
        {"backdrop 4294967296\n", false},
        {"backdrop 99999999999999999999\n", false},
        {"backdrop " + self + "x\n", false},
        {"backdrop ", false},
        {"backdrop" + self + "\n", false},
        {"backdrop \n", false},
        {"", false},
        {"backdrop " + self + "\r\n", true},
        {"backdrop " + self, true},
        {"backdrop " + self + "\n", true},
        {"backdrop " + self + "\n" + std::string(100, 'z'), true},
        {std::string(60, ' ') + "backdrop " + self, false},
    };
    for (const Case& c : cases) {
        MarkerDesktop m;
        m.folder.write("backdrop.txt", c.contents);
        // Recovery answers true when it repaired something. A marker naming this running process
        // is respected, so the answer is false, the file stays and nothing is redrawn; the other
        // contents lead to a repair and the file goes.
        EXPECT_EQ(m.recover(), !c.namesUs) << '"' << c.contents << '"';
        EXPECT_EQ(std::filesystem::exists(markerPath(m.folder.path())), c.namesUs) << '"' << c.contents << '"';
        EXPECT_EQ(m.redraws(), c.namesUs ? 0u : 2u) << "the host and Progman, here the same window";
    }
    // The largest number that fits in 32 bits, 2^32 - 1, is still taken, here without a line end.
    EXPECT_EQ(markedProcess("backdrop 4294967295"), 4294967295u);
}

TEST(DesktopMarker, NoFileIsFalseAndNothingIsRedrawn) {
    MarkerDesktop m;
    EXPECT_FALSE(m.recover());
    EXPECT_FALSE(recoverDesktop(m.d, "", m.note));
    EXPECT_EQ(m.redraws(), 0u);
}

// The bytes this process has read so far (rchar), -1 when the system does not say.
long long bytesReadSoFar() {
    // The file holds pairs of a key and a number, which the loop reads two at a time. Reading it
    // adds to rchar as well, so the difference between two calls is slightly more than what was
    // read between them; the test compares it with a generous limit.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// What stands at the marker's name in a damaged or hostile per-user folder. Each case runs in a
// child, so that a read that blocks shows as a child that never ends; the child answers with the
// bits of what it saw.
TEST(DesktopMarker, OnlyTheHeadOfARegularFileIsReadAndNothingWaits) {
    // Each outcome has its own bit, so one number carries the whole result. For the pipe, 1 + 4 +
    // 8 + 16 = 29 is expected. The child adds 64 when a note appears or is missing against
    // expectation, and no expected value contains that bit.
    enum : int { recovered = 1, left = 2, redrawn = 4, noted = 8, readLittle = 16 };
    struct Case {
        const char* what;
        std::function<void(const std::string& marker)> make;
        int expected;
        const char* note; // in the line for the log; null: no line
    };
    const auto sparse = [](const std::string& marker, const std::string& head) {
        // The unnamed stream is closed at the end of this statement, so the head is in the file
        // before truncate extends it. The added part is a hole that reads as zeros and takes no
        // real writing.
        std::ofstream(marker, std::ios::binary) << head;
        ASSERT_EQ(::truncate(marker.c_str(), 2147483648LL), 0);
    };
    // Opening a pipe for reading normally waits for a writer, and the device never reaches an end,
    // so both would hold up a plain read. The two large files would exceed the limit on bytes read
    // if they were read whole. The folder cannot be read as a file, so it is left in place and the
    // desktop is not redrawn.
    const Case cases[] = {
        {"a pipe", [](const std::string& marker) { ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); },
         recovered | redrawn | noted | readLittle, "is not a regular file"},
        {"a link to the endless device",
         [](const std::string& marker) { std::filesystem::create_symlink("/dev/zero", marker); },
         recovered | redrawn | noted | readLittle, "is not a regular file"},
        {"2 GiB of nothing", [&](const std::string& marker) { sparse(marker, ""); },
         recovered | redrawn | readLittle, nullptr},
        {"this copy's line, then 2 GiB of nothing",
         [&](const std::string& marker) { sparse(marker, markerLine(uint32_t(getpid()))); }, left | readLittle,
         nullptr},
        {"a folder", [](const std::string& marker) { std::filesystem::create_directory(marker); },
         left | noted | readLittle, "cannot be read"},
    };
    for (const Case& c : cases) {
        const int seen = mollo::test::inChild([&] {
            MarkerDesktop m;
            const std::string marker = markerPath(m.folder.path());
            // Made inside the child, so that the case using getpid writes the child's own number.
            // That process is running, which is why its marker is expected to stay.
            c.make(marker);
            const long long before = bytesReadSoFar();
            const bool result = m.recover();
            const long long read = bytesReadSoFar() - before;
            // symlink_status looks at the link itself. A check that followed it would find
            // /dev/zero and say nothing about whether the link was removed.
            return (result ? recovered : 0) | (std::filesystem::symlink_status(marker).type() !=
                                                       std::filesystem::file_type::not_found
                                                   ? left
                                                   : 0) |
                   (m.redraws() == 2 ? redrawn : 0) |
                   (!m.note.empty() && c.note && m.note.find(c.note) != std::string::npos ? noted : 0) |
                   (m.note.empty() != !c.note ? 64 : 0) | (read >= 0 && read < 65536 ? readLittle : 0);
        });
        EXPECT_EQ(seen, c.expected) << c.what << " (-1: blocked)";
    }
    // Nor does writing a marker wait on a pipe standing at its name.
    mollo::test::TempFolder folder;
    // Nobody reads from this pipe, so an ordinary open for writing would wait for a reader. The
    // child returns 0 only if markBackdrop comes back.
    ASSERT_EQ(::mkfifo(markerPath(folder.path()).c_str(), 0600), 0);
    EXPECT_EQ(mollo::test::inChild([&] {
                  markBackdrop(folder.path(), true);
                  return 0;
              }),
              0);
}

// A process started from `path` with `args`; stopped and reaped at the end.
struct Started {
    pid_t pid = -1;
    // The arguments are taken by value because argv needs writable character pointers. These point
    // into the strings of args, which live until the constructor ends, and the closing null
    // pointer marks the end of the list.
    Started(const std::string& path, std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    }
    ~Started() {
        if (pid > 0) {
            // SIGKILL cannot be ignored, so the wait that follows ends. The wait is needed as
            // well: a killed child stays in the process table until its parent collects it.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The copy below runs this: it waits so that the test sees it running.
TEST(DesktopMarkerCopy, WaitsWhenAsked) {
    // In an ordinary run of all tests the variable is not set and the test is skipped at once, so
    // the 20 seconds are spent in the started copy alone. They also limit how long a copy can
    // outlive a parent that died.
    if (!std::getenv("DESKTOP_TEST_COPY_WAITS")) GTEST_SKIP() << "only as the running copy";
    std::this_thread::sleep_for(std::chrono::seconds(20));
}

TEST(DesktopMarker, ARunningCopyFromAnotherFolderIsLeftAloneOthersAreRepaired) {
    mollo::test::TempFolder other;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The copy keeps the file name and differs in its folder, which is the situation the test is
    // about.
    const std::string copy = other.path() + "/" + std::filesystem::path(self).filename().string();
    std::filesystem::copy_file(self, copy);
    // Set before the start, because the new process receives the environment as it is at that
    // moment, and removed right after so that the stranger does not inherit it.
    setenv("DESKTOP_TEST_COPY_WAITS", "1", 1);
    Started running(copy, {copy, "--gtest_filter=DesktopMarkerCopy.WaitsWhenAsked"});
    unsetenv("DESKTOP_TEST_COPY_WAITS");
    Started stranger("/bin/sleep", {"sleep", "20"});
    ASSERT_GT(running.pid, 0);
    ASSERT_GT(stranger.pid, 0);
    // The copy is running its own executable once exec is through.
    for (int i = 0; i < 200 && std::filesystem::read_symlink("/proc/" + std::to_string(running.pid) + "/exe") != copy; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(isRunningCopy(uint32_t(running.pid)));
    EXPECT_TRUE(isRunningCopy(uint32_t(getpid())));
    EXPECT_FALSE(isRunningCopy(uint32_t(stranger.pid)));

    {
        MarkerDesktop m;
        m.folder.write("backdrop.txt", markerLine(uint32_t(running.pid)));
        EXPECT_FALSE(m.recover());
        EXPECT_TRUE(std::filesystem::exists(markerPath(m.folder.path())));
        EXPECT_EQ(m.redraws(), 0u);
    }
    {
        MarkerDesktop m;
        // This process is alive, but it runs another program. A living process number alone must
        // not protect the marker, since numbers are used again after a process ends.
        m.folder.write("backdrop.txt", markerLine(uint32_t(stranger.pid)));
        EXPECT_TRUE(m.recover()) << "another program's process";
        EXPECT_FALSE(std::filesystem::exists(markerPath(m.folder.path())));
    }
    // An ended process: the copy, killed and reaped.
    const pid_t ended = running.pid;
    kill(ended, SIGKILL);
    waitpid(ended, nullptr, 0);
    running.pid = -1;
    EXPECT_FALSE(isRunningCopy(uint32_t(ended)));
    MarkerDesktop m;
    m.folder.write("backdrop.txt", markerLine(uint32_t(ended)));
    EXPECT_TRUE(m.recover());
    EXPECT_EQ(m.redraws(), 2u);
}

TEST(MonitorArea, PickMonitorRectChoosesByNameOverlapPrimaryOrFirst) {
    const auto monitor = [](const char* name, ScreenRect r, bool primary = false) {
        return Monitor{name, r, r, 96, primary};
    };
    // B is the primary but not the first, so the cases can tell the two fallbacks apart. C lies
    // left of the origin and is lower than the others.
    const std::vector<Monitor> three = {monitor("A", {0, 0, 1920, 1080}), monitor("B", {1920, 0, 3840, 1080}, true),
                                        monitor("C", {-1280, 0, 0, 1024})};
    struct Case {
        const char* what;
        std::string name;
        ScreenRect windowed;
        bool span;
        std::optional<ScreenRect> area;
    };
    // In the second case the window covers 120 columns of A and 280 of B, so B wins. In the third
    // it covers 100 of each, and A wins as the first although B is the primary. In the fourth it
    // overlaps none, which leaves the primary. The union runs from C's left edge at -1280 to B's
    // right edge at 3840, as tall as the tallest monitor, and the name A is ignored.
    const Case cases[] = {
        {"by name", "C", {0, 0, 100, 100}, false, ScreenRect{-1280, 0, 0, 1024}},
        {"unknown name: most overlapped", "X", {1800, 0, 2200, 100}, false, ScreenRect{1920, 0, 3840, 1080}},
        {"equal overlaps: the first", "", {1820, 0, 2020, 100}, false, ScreenRect{0, 0, 1920, 1080}},
        {"touching only: the primary", "", {5000, 0, 5100, 100}, false, ScreenRect{1920, 0, 3840, 1080}},
        {"span: the union", "A", {0, 0, 10, 10}, true, ScreenRect{-1280, 0, 3840, 1080}},
    };
    for (const Case& c : cases) EXPECT_EQ(pickMonitorRect(three, c.name, c.windowed, c.span), c.area) << c.what;
    const std::vector<Monitor> noPrimary = {monitor("P", {0, 0, 800, 600}), monitor("Q", {800, 0, 1600, 600})};
    EXPECT_EQ(pickMonitorRect(noPrimary, "", {4000, 0, 4100, 10}, false), (ScreenRect{0, 0, 800, 600})) << "the first";
    // With no monitors there is no rectangle to give, and a caller has to handle the empty result.
    EXPECT_EQ(pickMonitorRect({}, "A", {0, 0, 10, 10}, false), std::nullopt);
}

} // namespace
} // namespace orv::win
