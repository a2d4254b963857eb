// The message box: a window on the display that a key or its button closes, and the line on the
// user's standard error when there is no display or ZQ_MESSAGES=stderr asks for it. Each box is
// shown by a copy of this test program (MOLLO_MESSAGE_CHILD), so a box that never closes cannot
// hang the test.

#include "host/Environment.h"
#include "host/Log.h"
#include "host/Processes.h"
#include "platform/message/MessageBox.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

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
// ZQ_LOG is set, and the exit code tells how the box was shown.
const bool childPart = [] {
    const char* title = std::getenv("MOLLO_MESSAGE_CHILD");
    if (title == nullptr)
        return false;
    const int terminal = ::open(std::getenv("MOLLO_MESSAGE_TERMINAL"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(terminal, 2);
    ::close(terminal);
    if (std::getenv("ZQ_LOG") != nullptr)
        host::openLog(host::logPath());
    MessageOptions options;
    options.errorIcon = true;
    const MessageShown shown = showMessageBox(title, kText, options);
    ::_exit(shown == MessageShown::window ? 10 : 11);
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

class MessageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the message box tests run on an X display (scripts/test starts Xvfb)";
    }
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
