#pragma once
// An X server of the tests' own: Xvfb on a display it picks itself (free at that moment), with
// one 1920x1080 screen at 96 DPI, stopped by its process id when the test program ends. Tests
// that need X geometry they can count on start it instead of using whatever DISPLAY names.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orv::win::test {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server and waits until it takes connections; false with `why` when it cannot.
    bool start(std::string& why);
    void stop();
    // ":<n>" once started.
    const std::string& display() const { return display_; }
    // Stops the server's process (SIGSTOP), as a debugger or a machine swapping to a halt would:
    // it takes connections into its queue and answers nothing until it is continued. stop() and
    // the destructor continue a held server first, so that it can end.
    void hold();
    // Continues a held server (SIGCONT); nothing for one that is not held.
    void release();

private:
    pid_t pid_ = -1;
    bool held_ = false;
    std::string display_;
};

// The process's own server, started on first use and stopped at exit; DISPLAY is set to it.
// Fails the running test when Xvfb cannot start.
const std::string& sharedXvfbDisplay();

// What the screen of `display` shows in the rectangle (left, top, width, height), read by a client
// of its own: rows from the top, each pixel 0x00RRGGBB. Empty when it cannot be read.
std::vector<uint32_t> screenPixels(const std::string& display, int left, int top, int width, int height);

} // namespace orv::win::test
