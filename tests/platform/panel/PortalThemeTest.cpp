// The desktop's colour scheme from a stand-in desktop portal on a private session bus: its
// colour-scheme and contrast settings decide, a portal with no preference leaves the word to the
// XSETTINGS manager, and without a portal the panel is light.

#include "platform/panel/PanelPalette.h"
#include "platform/window/FakeDisplayServer.h"

#include "tests/platform/window/PrivateBus.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace orv::win {
namespace {

using test::PrivateBus;

// The portal's settings interface, answering Read for the appearance namespace as older portals
// do (the value in a variant inside the variant); a key it does not hold is an error.
class StandInPortal {
public:
    // Connects to the bus and claims the portal's name before returning, so a caller may ask as
    // soon as ok() is true. Requests that arrive before the thread runs wait in the connection's
    // queue.
    StandInPortal(const std::string& address, int colourScheme, int contrast)
        : colourScheme_(colourScheme), contrast_(contrast) {
        sd_bus_new(&bus_);
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        // The name is requested last, so whoever finds it on the bus also finds the settings
        // object behind it. The first failing step skips the rest and leaves ok_ false.
        ok_ = sd_bus_start(bus_) >= 0 &&
              sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", kTable, this) >= 0 &&
              sd_bus_request_name(bus_, "org.freedesktop.portal.Desktop", 0) >= 0;
        // The test blocks while it waits for an answer, so another thread has to serve the bus.
        // From here until the join, that thread alone uses bus_.
        thread_ = std::thread([this] {
            while (!stop_) {
                while (sd_bus_process(bus_, nullptr) > 0) {}
                // The wait is in microseconds: at most 20 ms pass before stop_ is looked at again.
                sd_bus_wait(bus_, 20000);
            }
        });
    }
    // The thread must be gone before the connection is closed under it. Closing also gives up the
    // bus name, which the next case's portal needs.
    ~StandInPortal() {
        stop_ = true;
        thread_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool ok() const { return ok_; }

private:
    static int read(sd_bus_message* m, void* self, sd_bus_error* error) {
        auto* portal = static_cast<StandInPortal*>(self);
        const char* space = nullptr;
        const char* key = nullptr;
        if (sd_bus_message_read(m, "ss", &space, &key) < 0) return -EINVAL;
        // -1 stands for a key that is not held, so a portal built with a contrast of -1 answers
        // that key with the error below.
        int value = -1;
        if (std::string(space) == "org.freedesktop.appearance" && std::string(key) == "color-scheme")
            value = portal->colourScheme_;
        if (std::string(space) == "org.freedesktop.appearance" && std::string(key) == "contrast") value = portal->contrast_;
        if (value < 0) return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(m, &reply);
        // The outer variant is the declared return value and the inner one holds the number: a
        // scheme of 1 goes out as a variant holding a variant holding 1.
        sd_bus_message_open_container(reply, 'v', "v");
        sd_bus_message_open_container(reply, 'v', "u");
        sd_bus_message_append(reply, "u", uint32_t(value));
        sd_bus_message_close_container(reply);
        sd_bus_message_close_container(reply);
        const int sent = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return sent;
    }
    // The bus keeps a pointer to this table, so it must outlive the connection.
    static constexpr sd_bus_vtable kTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Read", "ss", "v", read, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    int colourScheme_, contrast_;
    sd_bus* bus_ = nullptr;
    bool ok_ = false;
    // Set by the test's thread and read by the bus thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PortalTheme : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "no dbus-daemon";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        // A settings manager that says dark, for the cases the portal leaves open.
        manager = display.makeForeign("xsettingsd", {0, 0, 1, 1}, 0, 77);
        display.selectionOwners["_XSETTINGS_S0"] = manager;
        std::vector<uint8_t> b = {0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 1, 0, 13, 0};
        const std::string name = "Net/ThemeName", value = "Adwaita-dark";
        b.insert(b.end(), name.begin(), name.end());
        // The 16 bytes so far and the 13 of the name make 29, padded with zeros to the next
        // multiple of four.
        b.resize(32, 0);
        // The length is written into a single byte, so the value may have at most 255 characters.
        // These 12 need no padding after them.
        b.insert(b.end(), {0, 0, 0, 0, uint8_t(value.size()), 0, 0, 0});
        b.insert(b.end(), value.begin(), value.end());
        display.setProperty(manager, "_XSETTINGS_SETTINGS", {"_XSETTINGS_SETTINGS", 8, b});
    }
    // The private bus goes away with the fixture, so later tests must not be pointed at it.
    void TearDown() override { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }

    PrivateBus bus;
    detail::FakeDisplayServer display;
    detail::WindowId manager = 0;
};

TEST_F(PortalTheme, TheColourSchemeDecidesAndNoPreferenceLeavesItToTheSettingsManager) {
    EXPECT_FALSE(portalTheme()) << "no portal on the bus";
    EXPECT_EQ(desktopTheme(display), PanelTheme::dark) << "the settings manager's word";
    struct Case {
        int scheme, contrast;
        std::optional<PanelTheme> portal;
        PanelTheme desktop;
    };
    // The settings manager says dark throughout, so a light result shows that the portal outranks
    // it. Where both say dark, only the separate check of portalTheme tells whose word it was.
    // Contrast 1 overrides even a light scheme.
    const Case cases[] = {
        {1, 0, PanelTheme::dark, PanelTheme::dark},
        {2, 0, PanelTheme::light, PanelTheme::light},
        {0, 0, std::nullopt, PanelTheme::dark},
        {2, 1, PanelTheme::highContrast, PanelTheme::highContrast},
        {1, -1, PanelTheme::dark, PanelTheme::dark}, // a portal without the contrast setting
    };
    for (const Case& c : cases) {
        StandInPortal portal(bus.address(), c.scheme, c.contrast);
        ASSERT_TRUE(portal.ok());
        EXPECT_EQ(portalTheme(), c.portal) << c.scheme << " " << c.contrast;
        EXPECT_EQ(desktopTheme(display), c.desktop) << c.scheme << " " << c.contrast;
    }
    // The last portal went with its loop pass. Removing the selection's owner silences the manager
    // too, though its property is still set.
    display.selectionOwners.clear();
    EXPECT_EQ(desktopTheme(display), PanelTheme::light) << "neither has a word";
}

} // namespace
} // namespace orv::win
