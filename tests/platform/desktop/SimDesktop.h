#pragma once
// The simulated desktop program as tests drive it: started on the tests' X server with its
// standard input and output on pipes, its lines read with a time limit, its commands written, and
// ended (killed and reaped) with the test.

#include "platform/window/ScreenRect.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::win::test {

class SimDesktop {
public:
    // The windows a "ready" line names.
    struct Windows {
        uint32_t progman = 0, icons = 0, worker = 0, host = 0;
    };

    SimDesktop() = default;
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // Starts it with `arguments` and waits for its first "ready" line; false when it does not come.
    bool start(const std::vector<std::string>& arguments);
    void send(const std::string& line);
    // The next line beginning with `prefix` within `limit`; none when it does not come.
    std::optional<std::string> waitFor(const std::string& prefix,
                                       std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Kills and reaps it.
    void stop();
    pid_t pid() const { return pid_; }

    Windows windows; // from the last "ready" line seen

private:
    pid_t pid_ = -1;
    int in_ = -1;  // its standard input
    int out_ = -1; // its standard output
    std::string buffer_;
};

// What the tests' X server shows in `area` (screen pixels), as 0x00RRGGBB rows from the top, read
// by a client of its own.
std::vector<uint32_t> screenshot(const ScreenRect& area);
// Writes such pixels as a PNG at `path`, making its folder.
bool keepPicture(const std::vector<uint32_t>& pixels, int width, int height, const std::string& path);

} // namespace orv::win::test
