// The desktop's colour scheme as the desktop portal's settings give it on the session bus
// (org.freedesktop.appearance: "color-scheme" 1 dark, 2 light, 0 no preference; "contrast" 1 high).

#include "platform/panel/PanelPalette.h"

#include <systemd/sd-bus.h>

namespace orv::win {
namespace {

constexpr uint64_t kAnswerMicroseconds = 250000; // a portal that takes longer is not asked again

// One unsigned setting of the appearance namespace; none when the bus, the portal or the key is missing.
std::optional<uint32_t> readAppearance(sd_bus* bus, const char* key) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", "Read") < 0)
        return std::nullopt;
    sd_bus_message_set_auto_start(call, 0); // a desktop without a running portal has none to ask
    sd_bus_message_append(call, "ss", "org.freedesktop.appearance", key);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int called = sd_bus_call(bus, call, kAnswerMicroseconds, &error, &reply);
    sd_bus_message_unref(call);
    sd_bus_error_free(&error);
    if (called < 0) return std::nullopt;
    std::optional<uint32_t> value;
    // The value comes in a variant, and from older portals in a variant inside it.
    int depth = 0;
    for (;;) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(reply, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT || depth > 2) break;
        if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, contents) < 0) break;
        ++depth;
        if (contents && contents[0] == SD_BUS_TYPE_UINT32) {
            uint32_t u = 0;
            if (sd_bus_message_read(reply, "u", &u) > 0) value = u;
            break;
        }
    }
    sd_bus_message_unref(reply);
    return value;
}

} // namespace

std::optional<PanelTheme> portalTheme() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return std::nullopt;
    std::optional<PanelTheme> theme;
    if (readAppearance(bus, "contrast") == 1u) {
        theme = PanelTheme::highContrast;
    } else if (const std::optional<uint32_t> scheme = readAppearance(bus, "color-scheme"); scheme == 1u) {
        theme = PanelTheme::dark;
    } else if (scheme == 2u) {
        theme = PanelTheme::light;
    }
    sd_bus_flush_close_unref(bus);
    return theme;
}

} // namespace orv::win
