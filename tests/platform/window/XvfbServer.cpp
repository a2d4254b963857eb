/*
 * Runs Xvfb as a child process and gives tests the means to hold, kill, grab, split into monitors
 * and read back its screen. Starting forks the server, learns its display number through a pipe
 * and keeps the process id, which the signalling methods use and which is -1 when there is no
 * child to act on. The shared server is made on first use and lives in a static, so its destructor
 * stops it at exit. Monitors are set by running xrandr, while grabs and pixel reads use xcb
 * connections of their own.
 */
#include "tests/platform/window/XvfbServer.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern char** environ;

namespace orv::win::test {

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(std::string& why, const std::string& size) {
    const std::string screen = size + "x24";
    int ends[2];
    // O_CLOEXEC keeps both ends out of other programs this process runs; a stray copy of the
    // writing end would keep the pipe from ending when Xvfb does.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = "no pipe for Xvfb's display number";
        return false;
    }
    const std::string fd = std::to_string(ends[1]);
    pid_ = fork();
    if (pid_ < 0) {
        why = "cannot start Xvfb (fork)";
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid_ == 0) {
        // The child keeps the pipe's writing end across exec; -displayfd writes the number it chose.
        fcntl(ends[1], F_SETFD, 0);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        // -noreset keeps the server's state when its last client leaves, so monitors set through a
        // short-lived xrandr survive.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", "96", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, which must not run a second time here.
        _exit(127);
    }
    // While the parent held a writing end of its own, the read below would never see the end of
    // the pipe after Xvfb failed.
    close(ends[1]);
    std::string number;
    // The pipe ends when Xvfb does, so the wait only outlasts a server that neither starts nor
    // fails; a machine busy enough to take a minute to start one still gets its display.
    pollfd p{ends[0], POLLIN, 0};
    // The limit counts for each byte and not the whole number. The bytes '4', '2', newline give
    // number "42" and the display ":42".
    while (poll(&p, 1, 120000) > 0) {
        char c;
        if (read(ends[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ends[0]);
    // Covers a failed exec, a server that ended early and a wait that ran out; stop() then ends
    // and reaps whatever child there is.
    if (number.empty()) {
        why = "Xvfb did not say which display it took (is it installed?)";
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XvfbServer::hold() {
    if (pid_ <= 0 || held_) return;
    EXPECT_EQ(kill(pid_, SIGSTOP), 0);
    held_ = true;
}

void XvfbServer::release() {
    if (!held_) return;
    EXPECT_EQ(kill(pid_, SIGCONT), 0);
    held_ = false;
}

// SIGKILL ends even a stopped process, so no SIGCONT is needed. Reaping it and setting pid_ to -1
// turns a later stop() into nothing, and keeps signals from a process that is given the same id
// afterwards.
void XvfbServer::die() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    held_ = false;
}

void XvfbServer::stop() {
    if (pid_ <= 0) return;
    // A stopped process does not act on SIGTERM until it is continued, so a held server would use
    // up the whole wait below.
    release();
    kill(pid_, SIGTERM);
    // A server that lets SIGTERM go unanswered would hold a test that passed until its time limit
    // (the shared one stops as the test binary exits): it gets ten seconds, then SIGKILL.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // With WNOHANG the result is 0 while the child still runs; its process id, or -1 on an error,
    // ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "Xvfb %s did not end within ten seconds of SIGTERM: killed\n", display_.c_str());
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(10000);
    }
    pid_ = -1;
}

ServerGrab::ServerGrab(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    // held_ stays false here, so release() sends nothing; the destructor still disconnects, as a
    // failed connection has to be freed too.
    if (xcb_connection_has_error(connection_))
        return;
    xcb_grab_server(connection_);
    // The reply comes after the grab is in force.
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    held_ = reply != nullptr;
    std::free(reply);
}

ServerGrab::~ServerGrab() {
    release();
    xcb_disconnect(connection_);
}

void ServerGrab::release() {
    if (!held_)
        return;
    xcb_ungrab_server(connection_);
    // The round trip makes sure that the ungrab has reached the server before release() returns,
    // so other clients are served again from then on.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    held_ = false;
}

const std::string& sharedXvfbDisplay() {
    static std::unique_ptr<XvfbServer> server;
    static std::string display;
    // The start is tried once. After a failure the object stays, so later calls return the empty
    // display without a second attempt or a second failure message.
    if (!server) {
        server = std::make_unique<XvfbServer>();
        std::string why;
        if (!server->start(why)) {
            ADD_FAILURE() << why;
            return display;
        }
        display = server->display();
        setenv("DISPLAY", display.c_str(), 1); // stopped with the static server at exit
    }
    return display;
}

namespace {

// Runs xrandr on `display` with `arguments`; its exit code, and what it wrote on its standard error
// in `said`.
int xrandr(const std::string& display, std::vector<std::string> arguments, std::string& said) {
    arguments.insert(arguments.begin(), {"xrandr", "-display", display});
    // These pointers lead into the strings of `arguments`, which must not change or go away before
    // the spawn.
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The copy made on descriptor 2 does not inherit close-on-exec, so xrandr keeps it while the
    // pipe's original ends close.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xrandr", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    char buffer[512];
    // Reads to the end before waiting for the process: an xrandr blocked on a full pipe would
    // never exit. The end comes only because our writing end is closed above.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(ends[0]);
    if (spawned != 0) {
        said = "xrandr could not be started (is x11-xserver-utils installed?)";
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An xrandr ended by a signal has no exit code and counts as -1, a failure to the callers, who
    // accept only 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Handles the monitors in the order given and stops at the first one refused; those set before it
// stay in place.
bool setMonitors(const std::string& display, const std::vector<MonitorSpec>& monitors, std::string& why) {
    for (const MonitorSpec& m : monitors) {
        std::string said;
        xrandr(display, {"--delmonitor", m.name}, said); // refused when there is none
        said.clear();
        if (xrandr(display, {"--setmonitor", m.name, m.geometry, m.output}, said) != 0) {
            why = "xrandr would not set the monitor " + m.name + " " + m.geometry + ": " + said;
            return false;
        }
    }
    return true;
}

bool removeMonitor(const std::string& display, const std::string& name, std::string& why) {
    std::string said;
    if (xrandr(display, {"--delmonitor", name}, said) == 0) return true;
    why = "xrandr would not remove the monitor " + name + ": " + said;
    return false;
}

std::vector<uint32_t> screenPixels(const std::string& display, int left, int top, int width, int height) {
    std::vector<uint32_t> pixels;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return pixels;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(left), int16_t(top), uint16_t(width),
                      uint16_t(height), ~0u),
        nullptr);
    // There is no reply when the server refuses the request, as for a rectangle reaching beyond
    // the screen, and the result stays empty.
    if (reply) {
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
        pixels.assign(data, data + size_t(width) * size_t(height));
        // At depth 24 the top byte of each 32-bit pixel carries no colour, so it is cleared to let
        // tests compare exactly: 0xFF336699 becomes 0x00336699.
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFF;
        std::free(reply);
    }
    xcb_disconnect(c);
    return pixels;
}

} // namespace orv::win::test
