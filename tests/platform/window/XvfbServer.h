#pragma once
// An X server of the tests' own: Xvfb on a display it picks itself (free at that moment), with
// one screen at 96 DPI (1920x1080 unless asked otherwise), stopped by its process id when the test
// program ends. Tests that need X geometry they can count on start it instead of using whatever
// DISPLAY names. A wider screen is split into monitors with `setMonitors`.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

namespace orv::win::test {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server with a screen of `size` ("3840x1080") and waits until it takes
    // connections; false with `why` when it cannot.
    bool start(std::string& why, const std::string& size = "1920x1080");
    void stop();
    // ":<n>" once started.
    const std::string& display() const { return display_; }
    // Stops the server's process (SIGSTOP), as a debugger or a machine swapping to a halt would:
    // it takes connections into its queue and answers nothing until it is continued. stop() and
    // the destructor continue a held server first, so that it can end.
    void hold();
    // Continues a held server (SIGCONT); nothing for one that is not held.
    void release();
    // Ends the server at once (SIGKILL), held or not, as a server that crashes ends: its clients'
    // connections close, and nothing takes new ones at its display.
    void die();

private:
    pid_t pid_ = -1;
    bool held_ = false;
    std::string display_;
};

// A client of the test's own that holds a server grabbed, as a window manager does while it works:
// the server serves no other client, a new client's connection setup included, until the grab ends.
class ServerGrab {
public:
    explicit ServerGrab(const std::string& display); // grabbed once the server has answered
    ~ServerGrab();                                   // releases
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;
    bool held() const { return held_; }
    void release();

private:
    xcb_connection_t* connection_ = nullptr;
    bool held_ = false;
};

// Monitors of the screen of `display` as RandR knows them, set by xrandr: each "name" with its
// geometry as xrandr takes it ("1920/508x1080/286+0+0": width/millimetres x height/millimetres
// + left + top) and its output ("screen", Xvfb's one, which it takes from the monitor the server
// made for it; "none"). A monitor of a name there already is removed and set anew (RandR refuses
// to change one in place). False, with what xrandr said, when it refuses.
struct MonitorSpec {
    std::string name;
    std::string geometry;
    std::string output = "none";
};
bool setMonitors(const std::string& display, const std::vector<MonitorSpec>& monitors, std::string& why);
// Removes the monitor `name` (xrandr --delmonitor).
bool removeMonitor(const std::string& display, const std::string& name, std::string& why);

// The process's own server, started on first use and stopped at exit; DISPLAY is set to it.
// Fails the running test when Xvfb cannot start.
const std::string& sharedXvfbDisplay();

// What the screen of `display` shows in the rectangle (left, top, width, height), read by a client
// of its own: rows from the top, each pixel 0x00RRGGBB. Empty when it cannot be read.
std::vector<uint32_t> screenPixels(const std::string& display, int left, int top, int width, int height);

} // namespace orv::win::test
