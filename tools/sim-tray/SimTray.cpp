// sim-tray: a system tray for tests. On the X display DISPLAY names it takes the tray selection
// _NET_SYSTEM_TRAY_S0, announces itself to the root with a MANAGER message (what a desktop's new
// taskbar does), docks the icons that ask (XEmbed: reparented into its bar, mapped, told they are
// embedded, kept in the save-set so they outlive the tray) and writes one line per happening to the
// log file it is given. Like the socket of a real panel it sizes an icon from the icon's size hints,
// never from the size the icon was made with: as wide as the hints' minimum (else their base, else
// one pixel) and as tall as its row of icons, 24 pixels; it names that size as the one it asks of its
// icons (_NET_SYSTEM_TRAY_ICON_SIZE), as current trays do.
//   ready <tray window>
//   dock <icon> class=<WM_CLASS class> size=<w>x<h> tip=<_NET_WM_NAME>     (an icon docked)
//   again <icon> tip=<_NET_WM_NAME>                           (a docked icon asked once more)
//   undock <icon>                                             (the icon went: destroyed or taken out)
//   exit
// SIGTERM or SIGINT ends it; a test restarts the tray by ending it and starting another.
//
// Usage: sim-tray <log file>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t ending = 0;
void onSignal(int) { ending = 1; }

xcb_connection_t* c = nullptr;
FILE* logFile = nullptr;

void logLine(const std::string& line) {
    std::fprintf(logFile, "%s\n", line.c_str());
    std::fflush(logFile);
}

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

std::string property(xcb_window_t w, xcb_atom_t name) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::string value;
    if (r && r->format == 8)
        value.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    std::free(r);
    return value;
}

// The width a panel's socket gives an embedded window: its minimum width, else its base width,
// else one pixel.
uint32_t hintedWidth(xcb_window_t w) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr);
    uint32_t width = 1;
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 17 * 4) {
        const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(r));
        if (hints[0] & 16) width = hints[5];        // PMinSize
        else if (hints[0] & 256) width = hints[15]; // PBaseSize
    }
    std::free(r);
    return std::clamp<uint32_t>(width, 1, 64);
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sim-tray <log file>\n");
        return 2;
    }
    logFile = std::fopen(argv[1], "a");
    if (!logFile) return 2;
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) return 3;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0"), manager = atom("MANAGER"),
                     opcode = atom("_NET_SYSTEM_TRAY_OPCODE"), xembed = atom("_XEMBED"),
                     netWmName = atom("_NET_WM_NAME");

    // The bar: a strip along the screen's top-right corner that holds the icons.
    const xcb_window_t bar = xcb_generate_id(c);
    const uint32_t values[] = {0x303030, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, bar, screen->root, int16_t(screen->width_in_pixels - 200), 0, 200, 32, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 18, "sim-tray\0SimTray\0");
    const uint32_t iconSize = 24;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, atom("_NET_SYSTEM_TRAY_ICON_SIZE"), XCB_ATOM_CARDINAL, 32, 1,
                        &iconSize);
    xcb_map_window(c, bar);
    xcb_set_selection_owner(c, bar, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owns = owner && owner->owner == bar;
    std::free(owner);
    if (!owns) {
        logLine("failed: the tray selection is taken");
        return 4;
    }
    xcb_client_message_event_t announce{};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = screen->root;
    announce.type = manager;
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = bar;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
    xcb_flush(c);
    logLine("ready " + hex(bar));

    struct Icon {
        xcb_window_t window;
        uint32_t width;
    };
    std::vector<Icon> icons;
    auto find = [&](xcb_window_t w) {
        return std::find_if(icons.begin(), icons.end(), [w](const Icon& i) { return i.window == w; });
    };
    auto place = [&] {
        uint32_t x = 4;
        for (const Icon& icon : icons) {
            const uint32_t geometry[] = {x, 4, icon.width, 24};
            xcb_configure_window(c, icon.window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 geometry);
            x += icon.width + 4;
        }
    };
    auto drop = [&](xcb_window_t icon) {
        const auto it = find(icon);
        if (it == icons.end()) return;
        icons.erase(it);
        logLine("undock " + hex(icon));
        place();
    };

    while (!ending) {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const uint8_t type = e->response_type & 0x7F;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                if (m->type == opcode && m->format == 32 && m->data.data32[1] == 0) {
                    const xcb_window_t icon = m->data.data32[2];
                    const std::string tip = property(icon, netWmName);
                    if (find(icon) != icons.end()) {
                        logLine("again " + hex(icon) + " tip=" + tip);
                    } else {
                        const std::string wmClass = property(icon, XCB_ATOM_WM_CLASS);
                        const size_t split = wmClass.find('\0');
                        const std::string className =
                            split == std::string::npos ? wmClass : std::string(wmClass.c_str() + split + 1);
                        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                        xcb_change_window_attributes(c, icon, XCB_CW_EVENT_MASK, &mask);
                        xcb_change_save_set(c, XCB_SET_MODE_INSERT, icon);
                        xcb_reparent_window(c, icon, bar, 0, 0);
                        const uint32_t width = hintedWidth(icon);
                        icons.push_back({icon, width});
                        place();
                        xcb_map_window(c, icon);
                        xcb_client_message_event_t notify{};
                        notify.response_type = XCB_CLIENT_MESSAGE;
                        notify.format = 32;
                        notify.window = icon;
                        notify.type = xembed;
                        notify.data.data32[0] = XCB_CURRENT_TIME;
                        notify.data.data32[1] = 0; // XEMBED_EMBEDDED_NOTIFY
                        notify.data.data32[3] = bar;
                        xcb_send_event(c, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
                        logLine("dock " + hex(icon) + " class=" + className + " size=" + std::to_string(width) +
                                "x24 tip=" + tip);
                    }
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                drop(reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
            } else if (type == XCB_REPARENT_NOTIFY) {
                const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
                if (r->parent != bar) drop(r->window);
            }
            std::free(e);
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c)) break;
    }
    logLine("exit");
    xcb_disconnect(c);
    return 0;
}
