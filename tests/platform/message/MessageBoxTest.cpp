// The message box: a window on the display that a key or its button closes, and the line on the
// user's standard error when there is no display or ZQ_MESSAGES=stderr asks for it. Each box is
// shown by a copy of this test program (MOLLO_MESSAGE_CHILD), so a box that never closes cannot
// hang the test.

#include "host/Environment.h"
#include "host/Log.h"
#include "host/Processes.h"
#include "platform/message/MessageBox.h"

#include "tests/platform/window/XvfbServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace orv::win {
namespace {

using mollo::test::readFile;
using mollo::test::TempFolder;
using host::ProcessWait;

const char* const kText =
    "Orvane needs more of this computer than it has.  It needs:\n\n  \u2022  Graphics that Vulkan can draw with: "
    "none was found.\n\nWhat you can do:\n\n  \u2022  Install the newest graphics driver from the web site of your "
    "computer's maker or your graphics card's maker, then start Orvane again.\n";

// The child's part: the terminal's standard error is MOLLO_MESSAGE_TERMINAL, the log is opened when
// ZQ_LOG is set, and the exit code tells how the boxes were shown. MOLLO_MESSAGE_BOXES asks for
// that many boxes one after the other, titled "<title> 1", "<title> 2" and so on.
const bool childPart = [] {
    const char* title = std::getenv("MOLLO_MESSAGE_CHILD");
    if (title == nullptr)
        return false;
    const int terminal = ::open(std::getenv("MOLLO_MESSAGE_TERMINAL"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(terminal, 2);
    ::close(terminal);
    if (std::getenv("ZQ_LOG") != nullptr)
        host::openLog(host::logPath());
    const char* boxes = std::getenv("MOLLO_MESSAGE_BOXES");
    const int count = boxes != nullptr ? std::atoi(boxes) : 0;
    MessageOptions options;
    options.errorIcon = true;
    bool allInWindows = true;
    for (int k = 1; k <= std::max(count, 1); ++k) {
        const std::string shownTitle = count > 0 ? std::string(title) + " " + std::to_string(k) : std::string(title);
        allInWindows = showMessageBox(shownTitle, kText, options) == MessageShown::window && allInWindows;
    }
    ::_exit(allInWindows ? 10 : 11);
}();

struct Box {
    int64_t pid = -1;
    std::string terminal;
};

// Starts a copy that shows a box titled `title`, with `settings` ("NAME", value or null to remove)
// in its environment only.
Box showInCopy(const TempFolder& temp, const std::string& title,
               const std::vector<std::pair<std::string, const char*>>& settings) {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, value] : settings) {
        saved.emplace_back(name, host::readEnvironment(name, 4096));
        if (value)
            host::setEnvironment(name, value);
        else
            host::removeEnvironment(name);
    }
    Box box;
    box.terminal = temp.file("terminal.txt");
    host::setEnvironment("MOLLO_MESSAGE_CHILD", title);
    host::setEnvironment("MOLLO_MESSAGE_TERMINAL", box.terminal);
    box.pid = host::startCopyOfProgram().pid;
    host::removeEnvironment("MOLLO_MESSAGE_CHILD");
    host::removeEnvironment("MOLLO_MESSAGE_TERMINAL");
    for (const auto& [name, value] : saved) {
        if (value)
            host::setEnvironment(name, *value);
        else
            host::removeEnvironment(name);
    }
    return box;
}

int reap(int64_t pid) {
    int status = 0;
    if (::waitpid(static_cast<pid_t>(pid), &status, 0) != pid)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The id of the visible window titled `title`, looked for up to 10 s; empty when none came.
std::string findWindow(const std::string& title) {
    for (int i = 0; i < 100; ++i) {
        const std::string id = run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
        if (!id.empty())
            return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// Sends the window the close request a window manager sends (WM_PROTOCOLS, WM_DELETE_WINDOW).
bool askToClose(uint32_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(c);
    return sent;
}

// Takes the window's picture as the screen shows it into `path`.
bool shoot(const std::string& id, const std::string& path) {
    return std::system(("import -window " + id + " " + path + " 2>/dev/null").c_str()) == 0;
}

// The shot has black ink: the text (the sign and the button's edge are lighter).
bool hasText(const std::string& shot) {
    const std::string darkest = run("convert " + shot + " -colorspace gray -format '%[fx:minima]' info:");
    return !darkest.empty() && std::atof(darkest.c_str()) < 0.2;
}

// Pixels darker than middle grey: the text, the sign and the button's edge.
long darkPixels(const std::string& shot) {
    return std::atol(
        run("convert " + shot + " -colorspace gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:").c_str());
}

// Pixels of `b` that differ from `a` by more than a few per cent; -1 when they cannot be compared
// (another size, a shot missing).
long differingPixels(const std::string& a, const std::string& b) {
    const std::string out = run("compare -metric AE -fuzz 4% " + a + " " + b + " null: 2>&1");
    char* end = nullptr;
    const long n = std::strtol(out.c_str(), &end, 10);
    return !out.empty() && end != nullptr && *end == '\0' ? n : -1;
}

// Asks `done` every tenth of a second for up to ten seconds.
template <typename Done> bool waitFor(Done done) {
    for (int i = 0; i < 100; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Lays a black window over the whole screen and takes it away again, as a window dragged across
// the box would: the box is uncovered and paints once more.
bool passAWindowOver() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t cover = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_destroy_window(c, cover);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return true;
}

// Each test has an X server of its own: the boxes take the keyboard, and the keys the tests type
// go to whichever window has it.
class MessageWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(test::sharedXvfbDisplay().empty()); }
};

TEST_F(MessageWindow, ShownAndClosedByKeysAndItsButton) {
    struct Case {
        const char* name;
        std::string close; // the xdotool command, "{}" standing for the window's id; empty: click OK
        bool screenshot;
    };
    const Case cases[] = {
        {"Return", "xdotool key Return", true},
        {"Escape", "xdotool key Escape", false},
        {"space", "xdotool key space", false},
        {"the OK button", "", false},
        {"the window manager's close", "delete", false},
        {"the window taken away", "xdotool windowclose {}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string title = "Orvane cannot run on this computer " + std::to_string(::getpid());
        const Box box = showInCopy(temp, title, {{"ZQ_MESSAGES", nullptr}, {"ZQ_LOG", nullptr}});
        ASSERT_GT(box.pid, 0);
        const std::string id = findWindow(title);
        ASSERT_FALSE(id.empty()) << "no window came";
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // its first paint

        if (c.screenshot) {
            std::filesystem::create_directories(MOLLO_ARTEFACTS);
            const std::string shot = std::string(MOLLO_ARTEFACTS) + "/message-box.png";
            ASSERT_EQ(std::system(("import -window " + id + " " + shot).c_str()), 0);
            std::istringstream facts(run("convert " + shot + " -colorspace gray -format '%w %h %[fx:minima] %[fx:maxima]' info:"));
            int width = 0, height = 0;
            double darkest = 1, lightest = 0;
            facts >> width >> height >> darkest >> lightest;
            EXPECT_GE(width, 220);
            EXPECT_GE(height, 100);
            EXPECT_LT(darkest, 0.2);  // the text
            EXPECT_GT(lightest, 0.9); // the paper
        }

        // A key that does not answer the box leaves it open.
        ASSERT_EQ(std::system("xdotool key a"), 0);
        EXPECT_EQ(host::waitForProcess(box.pid, 300), ProcessWait::timedOut);

        std::string command = c.close;
        if (command.empty()) {
            // Click in the middle of the button: 16 from the right edge, 88 wide, in the bottom band.
            std::istringstream geometry(run("xdotool getwindowgeometry --shell " + id));
            std::string line;
            int width = 0, height = 0;
            while (std::getline(geometry, line)) {
                if (line.rfind("WIDTH=", 0) == 0)
                    width = std::atoi(line.c_str() + 6);
                if (line.rfind("HEIGHT=", 0) == 0)
                    height = std::atoi(line.c_str() + 7);
            }
            command = "xdotool mousemove --window " + id + " " + std::to_string(width - 16 - 44) + " " +
                      std::to_string(height - 25) + " click 1";
        }
        for (size_t at; (at = command.find("{}")) != std::string::npos;)
            command.replace(at, 2, id);
        if (command == "delete")
            ASSERT_TRUE(askToClose(static_cast<uint32_t>(std::stoul(id))));
        else
            ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(host::waitForProcess(box.pid, 5000), ProcessWait::ended);
        if (::kill(static_cast<pid_t>(box.pid), 0) == 0 && host::waitForProcess(box.pid, 0) != ProcessWait::ended)
            ::kill(static_cast<pid_t>(box.pid), SIGKILL);
        EXPECT_EQ(reap(box.pid), 10);
        EXPECT_EQ(readFile(box.terminal), "");
    }
}

TEST_F(MessageWindow, EveryBoxOfARunShowsItsText) {
    // Each box has a display connection of its own, and the next connection is often given the
    // address of the last: every box of the run must paint as the first did, the first also once
    // more after a window passed over it.
    constexpr int kBoxes = 4;
    const TempFolder temp;
    const std::string title = "About Orvane " + std::to_string(::getpid());
    const Box box = showInCopy(temp, title,
                               {{"ZQ_MESSAGES", nullptr}, {"ZQ_LOG", nullptr}, {"MOLLO_MESSAGE_BOXES", "4"}});
    ASSERT_GT(box.pid, 0);
    struct EndsTheCopy {
        int64_t pid;
        ~EndsTheCopy() {
            if (host::waitForProcess(pid, 0) != ProcessWait::ended)
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    } endsTheCopy{box.pid};
    std::filesystem::create_directories(MOLLO_ARTEFACTS);
    const std::string first = std::string(MOLLO_ARTEFACTS) + "/message-box-1.png";
    long firstDark = 0;
    for (int k = 1; k <= kBoxes; ++k) {
        SCOPED_TRACE("box " + std::to_string(k));
        const std::string id = findWindow(title + " " + std::to_string(k));
        ASSERT_FALSE(id.empty()) << "no window came";
        const std::string shot = std::string(MOLLO_ARTEFACTS) + "/message-box-" + std::to_string(k) + ".png";
        if (k == 1) {
            ASSERT_TRUE(waitFor([&] { return shoot(id, shot) && hasText(shot); })) << "the first box shows no text";
            ASSERT_TRUE(passAWindowOver());
            ASSERT_TRUE(waitFor([&] { return shoot(id, shot) && hasText(shot); }))
                << "the first box lost its text when it was uncovered";
            firstDark = darkPixels(first);
        } else {
            // The same box again, so the same picture, give or take a few pixels of the text's edges.
            const bool same = waitFor([&] {
                if (!shoot(id, shot))
                    return false;
                const long differing = differingPixels(first, shot);
                return differing >= 0 && differing * 50 <= firstDark;
            });
            EXPECT_TRUE(same) << "dark pixels: " << darkPixels(shot) << " against the first box's " << firstDark
                              << "; see " << shot;
            EXPECT_TRUE(hasText(shot));
        }
        RecordProperty("darkPixels" + std::to_string(k), std::to_string(darkPixels(shot)));
        ASSERT_EQ(std::system("xdotool key Return"), 0);
    }
    EXPECT_EQ(host::waitForProcess(box.pid, 5000), ProcessWait::ended);
    EXPECT_EQ(reap(box.pid), 10);
}

TEST(MessageLine, StandsForTheBoxWithoutADisplay) {
    const std::string line = std::string("Mollo cannot draw: ") + kText + "\n";
    EXPECT_EQ(messageLine("Mollo cannot draw", kText), line);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, const char*>> settings;
        bool withLog;
    };
    const Case cases[] = {
        {"no display", {{"DISPLAY", nullptr}, {"ZQ_MESSAGES", nullptr}}, false},
        {"a display that cannot be opened", {{"DISPLAY", ":977"}, {"ZQ_MESSAGES", nullptr}}, false},
        {"lines asked for under a display", {{"DISPLAY", ":0"}, {"ZQ_MESSAGES", "stderr"}}, false},
        {"lines, past the log", {{"DISPLAY", nullptr}, {"ZQ_MESSAGES", "stderr"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        auto settings = c.settings;
        const std::string log = temp.file("mollo.log");
        settings.emplace_back("ZQ_LOG", c.withLog ? log.c_str() : nullptr);
        const Box box = showInCopy(temp, "Mollo cannot draw", settings);
        ASSERT_GT(box.pid, 0);
        EXPECT_EQ(host::waitForProcess(box.pid, 10000), ProcessWait::ended);
        EXPECT_EQ(reap(box.pid), 11);
        EXPECT_EQ(readFile(box.terminal), line);
        if (c.withLog) {
            EXPECT_EQ(readFile(log), "");
        }
    }
}

} // namespace
} // namespace orv::win
