#pragma once
// What the login manager says of sleep: it announces on the system bus that the computer goes to
// sleep (PrepareForSleep true) and that it woke (false). Only the login manager's own messages
// count; any other sender on the bus is ignored. Without a system bus or a login manager nothing
// is ever announced, and the window falls back on noticing the sleep when it wakes.
//
// Threads: main thread only.

#include <memory>
#include <vector>

namespace orv::win::detail {

class PowerBroadcasts {
public:
    PowerBroadcasts(); // connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set)
    ~PowerBroadcasts();
    PowerBroadcasts(const PowerBroadcasts&) = delete;
    PowerBroadcasts& operator=(const PowerBroadcasts&) = delete;

    bool connected() const;
    // Readable when the bus has something for us; -1 without a bus.
    int fd() const;
    // Reads what the bus has sent, without blocking, and hands over the announcements since the
    // last call in order: true "going to sleep", false "woke up".
    std::vector<bool> take();

    struct Bus;

private:
    std::unique_ptr<Bus> bus_;
};

} // namespace orv::win::detail
