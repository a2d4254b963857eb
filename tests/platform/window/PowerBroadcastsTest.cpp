// The login manager's sleep announcements, on a private bus standing for the system bus: only the
// login manager's own signals count, in order, and they reach the window as `suspending` and
// `resumed` with `moved`, waking its wait.

#include "platform/window/PowerBroadcasts.h"
#include "platform/window/Win32Window.h"
#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/window/XvfbServer.h"

#include "tests/platform/window/PrivateBus.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace orv::win::detail {
namespace {

using Clock = std::chrono::steady_clock;

// A wait's limit that no test here comes near: a wait that ends before it was woken by what it waits
// for, however busy the machine.
constexpr uint32_t kFarLimit = 120000;

using test::PrivateBus;

// A client of the private bus, under a name or not, that announces sleep.
class Announcer {
public:
    Announcer(const std::string& address, const char* name) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        ok_ = sd_bus_start(bus_) >= 0 && (!name || sd_bus_request_name(bus_, name, 0) >= 0);
    }
    ~Announcer() { sd_bus_flush_close_unref(bus_); }
    bool ok() const { return ok_; }
    void prepareForSleep(bool start) {
        sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                           int(start));
        sd_bus_flush(bus_);
    }

private:
    sd_bus* bus_ = nullptr;
    bool ok_ = false;
};

class PowerBroadcastsOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "no dbus-daemon";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    }
    void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    PrivateBus bus;
};

TEST_F(PowerBroadcastsOnABus, OnlyTheLoginManagersAnnouncementsCountInOrder) {
    PowerBroadcasts watch;
    ASSERT_TRUE(watch.connected());
    Announcer impostor(bus.address(), nullptr);
    Announcer login(bus.address(), "org.freedesktop.login1");
    ASSERT_TRUE(impostor.ok());
    ASSERT_TRUE(login.ok());
    impostor.prepareForSleep(true);
    login.prepareForSleep(true);
    impostor.prepareForSleep(false);
    login.prepareForSleep(false);

    std::vector<bool> heard;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (heard.size() < 2 && Clock::now() < deadline) {
        pollfd p{watch.fd(), POLLIN, 0};
        poll(&p, 1, 50);
        for (bool b : watch.take()) heard.push_back(b);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (bool b : watch.take()) heard.push_back(b);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(PowerBroadcastsOnABus, TheWindowHearsSleepAndWakingAndWakesForThem) {
    std::string why;
    std::shared_ptr<DisplayServer> display = XcbDisplayServer::open(test::sharedXvfbDisplay().c_str(), why);
    ASSERT_TRUE(display) << why;
    auto window = Win32Window::create(display, {}, why);
    ASSERT_TRUE(window) << why;
    window->collectEvents();
    Announcer login(bus.address(), "org.freedesktop.login1");
    ASSERT_TRUE(login.ok());

    for (bool goingToSleep : {true, false}) {
        SCOPED_TRACE(goingToSleep ? "going to sleep" : "waking");
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            login.prepareForSleep(goingToSleep);
        });
        const auto start = Clock::now();
        window->waitForInput(kFarLimit);
        const auto waited = Clock::now() - start;
        later.join();
        EXPECT_LT(waited, std::chrono::milliseconds(kFarLimit)) << "the announcement ends the wait";
        WindowEvents events;
        for (auto deadline = Clock::now() + std::chrono::seconds(30);
             !(events.suspending || events.resumed) && Clock::now() < deadline;) {
            events = window->collectEvents();
            window->waitForInput(20);
        }
        EXPECT_EQ(events.suspending, goingToSleep ? 1 : 0);
        EXPECT_EQ(events.resumed, goingToSleep ? 0 : 1);
        EXPECT_EQ(events.moved, goingToSleep ? 0 : 1);
    }
}

} // namespace
} // namespace orv::win::detail
