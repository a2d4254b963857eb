/*
 * Queues the login manager's sleep signals until the window asks for them. The caller waits on the
 * descriptor, then take() runs the bus, whose callback fills the queue that take() empties.
 */
#include "platform/window/PowerBroadcasts.h"

#include <systemd/sd-bus.h>

#include <utility>

namespace orv::win::detail {

struct PowerBroadcasts::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* match = nullptr;
    std::vector<bool> announced;

    // Both calls accept null, so a Bus whose setup stopped halfway is released too.
    ~Bus() {
        sd_bus_slot_unref(match);
        sd_bus_flush_close_unref(bus);
    }
};

namespace {

int onPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* bus = static_cast<PowerBroadcasts::Bus*>(userdata);
    int start = 0;
    // sd-bus writes a boolean "b" as an int, hence the type of start.
    if (sd_bus_message_read(message, "b", &start) >= 0) bus->announced.push_back(start != 0);
    return 0;
}

} // namespace

PowerBroadcasts::PowerBroadcasts() {
    auto bus = std::make_unique<Bus>();
    if (sd_bus_open_system(&bus->bus) < 0) return;
    // The bus delivers only the login manager's signals to this match: its well-known name is
    // the sender, which no other client can own.
    if (sd_bus_match_signal(bus->bus, &bus->match, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", onPrepareForSleep, bus.get()) < 0)
        return;
    // Moving the pointer leaves the Bus at the address the match holds as userdata.
    bus_ = std::move(bus);
}

PowerBroadcasts::~PowerBroadcasts() = default;

bool PowerBroadcasts::connected() const { return bus_ != nullptr; }

int PowerBroadcasts::fd() const { return bus_ ? sd_bus_get_fd(bus_->bus) : -1; }

std::vector<bool> PowerBroadcasts::take() {
    if (!bus_) return {};
    // Each call handles at most one message; 0 (nothing left) or an error ends the loop.
    while (sd_bus_process(bus_->bus, nullptr) > 0) {
    }
    return std::exchange(bus_->announced, {});
}

} // namespace orv::win::detail
