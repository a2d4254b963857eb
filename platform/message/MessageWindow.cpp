// The message box's window: xcb for the window and its events, cairo and pango to paint the text,
// the error or information sign and the OK button. The box lives on a display connection of its
// own, so it can be shown before the program's window exists or after it is gone.

#include "platform/message/MessageBox.h"
#include "platform/message/MessagePlace.h"
#include "platform/window/DisplayServer.h"
#include "platform/window/SessionEndSignals.h"

#include <algorithm>
#include <cairo-xcb.h>
#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <pango/pangocairo.h>
#include <vector>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <poll.h>

namespace orv::win::detail {

namespace {

constexpr int kMargin = 16;
constexpr int kIconSide = 32;
constexpr int kIconGap = 12;
constexpr int kTextWidth = 460;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kBandHeight = kButtonHeight + 2 * 12;
constexpr int kLeastWidth = 220;

// The keys that close the box, as X keysyms: Return, the keypad's Enter, Escape and space.
constexpr uint32_t kClosingKeys[] = {0xff0d, 0xff8d, 0xff1b, 0x0020};

enum class Sign { none, error, information };

struct Rect {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The box's next event; null when the display went away, or when the session ends: nobody answers
// a box then, and the program goes on to end as after a plain quit.
xcb_generic_event_t* nextEvent(xcb_connection_t* c) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            return event;
        if (xcb_connection_has_error(c))
            return nullptr;
        if (SessionEndSignals::pending())
            return nullptr;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {SessionEndSignals::fd(), POLLIN, 0}};
        ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    }
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

xcb_visualtype_t* visualOf(xcb_screen_t* screen) {
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data;
    return nullptr;
}

// The first keysym of every keycode, to tell the closing keys without a keyboard library.
class KeyMap {
public:
    explicit KeyMap(xcb_connection_t* c) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        first_ = setup->min_keycode;
        const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first_, count), nullptr);
        if (reply == nullptr)
            return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int per = reply->keysyms_per_keycode;
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        for (int i = 0; per > 0 && i + per <= length; i += per)
            keysyms_.push_back(syms[i]);
        std::free(reply);
    }
    uint32_t keysym(xcb_keycode_t code) const {
        const size_t at = static_cast<size_t>(code - first_);
        return code >= first_ && at < keysyms_.size() ? keysyms_[at] : 0;
    }

private:
    xcb_keycode_t first_ = 0;
    std::vector<uint32_t> keysyms_;
};

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

Layout makeLayout(PangoContext* context, std::string_view text, int wrapWidth, bool bold) {
    Layout layout(pango_layout_new(context));
    PangoFontDescription* font = pango_font_description_from_string(bold ? "Sans Bold 10" : "Sans 10");
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    if (wrapWidth > 0) {
        pango_layout_set_width(layout.get(), wrapWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

// The box window's cairo surface, kept for the window's life. cairo keeps what it made for a display
// connection (its pictures, glyph sets, the server's formats) in a list found by the connection's
// address, and the next box's connection often gets the address of the last one: the device is
// finished before the connection closes, else the next box paints with resources that died with
// this connection and shows only what needs none of them.
class BoxSurface {
public:
    BoxSurface(xcb_connection_t* c, xcb_window_t window, xcb_visualtype_t* visual, int width, int height)
        : surface_(cairo_xcb_surface_create(c, window, visual, width, height)) {}
    ~BoxSurface() {
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface_));
        cairo_surface_destroy(surface_);
        if (device != nullptr) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
    }
    BoxSurface(const BoxSurface&) = delete;
    BoxSurface& operator=(const BoxSurface&) = delete;
    cairo_surface_t* get() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

void paint(xcb_connection_t* c, cairo_surface_t* surface, int width, int height, PangoLayout* text,
           PangoLayout* label, const Rect& textArea, const Rect& button, Sign sign, bool pressed) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The band under the text that holds the button.
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    cairo_rectangle(cr, 0, height - kBandHeight, width, kBandHeight);
    cairo_fill(cr);

    if (sign == Sign::information) {
        // A blue disc with a white "i".
        const double r = kIconSide / 2.0;
        const double cx = kMargin + r, cy = kMargin + r;
        cairo_set_source_rgb(cr, 0.0, 0.47, 0.83);
        cairo_arc(cr, cx, cy, r, 0, 2 * G_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, cx, cy - r * 0.48, r * 0.14, 0, 2 * G_PI);
        cairo_fill(cr);
        cairo_rectangle(cr, cx - r * 0.12, cy - r * 0.22, r * 0.24, r * 0.78);
        cairo_fill(cr);
    }
    if (sign == Sign::error) {
        const double r = kIconSide / 2.0;
        const double cx = kMargin + r, cy = kMargin + r;
        cairo_set_source_rgb(cr, 0.78, 0.11, 0.11);
        cairo_arc(cr, cx, cy, r, 0, 2 * G_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 3);
        const double d = r * 0.42;
        cairo_move_to(cr, cx - d, cy - d);
        cairo_line_to(cr, cx + d, cy + d);
        cairo_move_to(cr, cx + d, cy - d);
        cairo_line_to(cr, cx - d, cy + d);
        cairo_stroke(cr);
    }

    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, textArea.x, textArea.y);
    pango_cairo_show_layout(cr, text);

    // The OK button, the default one: a blue edge.
    cairo_set_source_rgb(cr, pressed ? 0.80 : 0.88, pressed ? 0.86 : 0.88, pressed ? 0.94 : 0.88);
    cairo_rectangle(cr, button.x, button.y, button.width, button.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.0, 0.47, 0.83);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, button.x + 1, button.y + 1, button.width - 2, button.height - 2);
    cairo_stroke(cr);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(label, &ink, &logical);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, button.x + (button.width - logical.width) / 2.0, button.y + (button.height - logical.height) / 2.0);
    pango_cairo_show_layout(cr, label);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    xcb_flush(c);
}

void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::string_view text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<uint32_t>(text.size()), text.data());
}

void setAtoms(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, std::initializer_list<xcb_atom_t> atoms) {
    const std::vector<xcb_atom_t> list(atoms);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(list.size()),
                        list.data());
}

// The monitors as RandR lists them, each trimmed by the desktop's work area when one is told; the
// screen as one monitor without RandR's list.
std::vector<Monitor> monitorsOf(xcb_connection_t* c, xcb_screen_t* screen) {
    std::vector<Monitor> list;
    const xcb_get_property_cookie_t areaCookie =
        xcb_get_property(c, 0, screen->root, atom(c, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4);
    if (xcb_randr_get_monitors_reply_t* reply =
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr)) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
            Monitor m;
            m.monitorRect = {it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height};
            m.primary = it.data->primary != 0;
            list.push_back(m);
        }
        std::free(reply);
    }
    if (list.empty())
        list.push_back({"screen", {0, 0, screen->width_in_pixels, screen->height_in_pixels}, {}, 96, true});
    ScreenRect work;
    if (xcb_get_property_reply_t* area = xcb_get_property_reply(c, areaCookie, nullptr)) {
        if (area->format == 32 && xcb_get_property_value_length(area) >= 16) {
            const auto* v = static_cast<const int32_t*>(xcb_get_property_value(area));
            work = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
        }
        std::free(area);
    }
    for (Monitor& m : list) {
        const ScreenRect trimmed = work.empty() ? ScreenRect{} : intersection(m.monitorRect, work);
        m.workRect = trimmed.empty() ? m.monitorRect : trimmed;
    }
    return list;
}

// A window's area in screen pixels; none when it is gone.
std::optional<ScreenRect> placeOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    std::optional<ScreenRect> rect;
    if (size && at)
        rect = ScreenRect{at->dst_x, at->dst_y, at->dst_x + size->width, at->dst_y + size->height};
    std::free(size);
    std::free(at);
    return rect;
}

// The window among the root's children that holds `window` (a window manager's frame, or itself).
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    for (int depth = 0; window && depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t up = tree->parent;
        std::free(tree);
        if (up == root || up == XCB_NONE)
            return window;
        window = up;
    }
    return 0;
}

// An owner kept from the window manager (a full screen over several monitors the program spans
// itself) lies in front of every window the manager stacks, the box's frame too: the owner steps
// behind the box while it is open and comes back in front with the keyboard once it closes.
bool keptFromManager(xcb_connection_t* c, xcb_window_t owner, xcb_window_t root) {
    if (owner == 0)
        return false;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, owner), nullptr);
    const bool kept = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return kept && topLevelOf(c, owner, root) == owner;
}

// The window that takes the owner's clicks in its place, when there is one: just in front of it,
// taking input and showing nothing. It stays just in front of the owner wherever the owner goes.
xcb_window_t clickCatcherOf(xcb_connection_t* c, xcb_window_t owner, xcb_window_t root) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree); // bottom to top
    const int count = xcb_query_tree_children_length(tree);
    const xcb_window_t* at = std::find(children, children + count, owner);
    const xcb_window_t above = at + 1 < children + count ? at[1] : 0;
    std::free(tree);
    if (!above)
        return 0;
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, above), nullptr);
    const bool inputOnly = a && a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    std::free(a);
    if (!inputOnly)
        return 0;
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, above, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    bool ours = false;
    if (p) {
        const std::string_view value(static_cast<const char*>(xcb_get_property_value(p)),
                                     size_t(xcb_get_property_value_length(p)));
        ours = value.substr(0, value.find('\0')) == orv::win::detail::kClickCatcherClass; // instance, class
    }
    std::free(p);
    return ours ? above : 0;
}

// The owner just behind `sibling` (in front of every window without one), with the window that
// takes its clicks just in front of it: that one first, the owner then just behind it.
void stackOwner(xcb_connection_t* c, xcb_window_t owner, xcb_window_t catcher, xcb_window_t sibling) {
    const xcb_window_t first = catcher ? catcher : owner;
    const uint32_t behind[] = {sibling, XCB_STACK_MODE_BELOW};
    const uint32_t top = XCB_STACK_MODE_ABOVE;
    if (sibling)
        xcb_configure_window(c, first, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, behind);
    else
        xcb_configure_window(c, first, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    if (catcher) {
        const uint32_t behindCatcher[] = {catcher, XCB_STACK_MODE_BELOW};
        xcb_configure_window(c, owner, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, behindCatcher);
    }
}

} // namespace

bool showMessageWindow(std::string_view title, std::string_view text, const MessageOptions& options) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (c == nullptr || xcb_connection_has_error(c)) {
        if (c != nullptr)
            xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.rem ? screens.data : nullptr;
    xcb_visualtype_t* visual = screen ? visualOf(screen) : nullptr;
    if (visual == nullptr) {
        xcb_disconnect(c);
        return false;
    }

    // Measure first: the window takes the size of its text.
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    pango_cairo_context_set_resolution(context, 96);
    const Layout body = makeLayout(context, text, kTextWidth, false);
    const Layout label = makeLayout(context, "OK", 0, false);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(body.get(), &ink, &logical);
    const Sign sign = options.errorIcon ? Sign::error : options.informationIcon ? Sign::information : Sign::none;
    const int iconSpace = sign != Sign::none ? kIconSide + kIconGap : 0;
    const Rect textArea{kMargin + iconSpace, kMargin, logical.width, logical.height};
    const int width = std::max(kLeastWidth, textArea.x + textArea.width + kMargin);
    const int top = kMargin + std::max(textArea.height, sign != Sign::none ? kIconSide : 0) + kMargin;
    const int height = top + kBandHeight;
    const Rect button{width - kMargin - kButtonWidth, top + (kBandHeight - kButtonHeight) / 2, kButtonWidth,
                      kButtonHeight};

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                   XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // On the owner's monitor, else the primary one.
    const std::optional<ScreenRect> ownerPlace =
        options.owner != 0 ? placeOf(c, options.owner, screen->root) : std::nullopt;
    const ScreenRect place = messageBoxRect(width, height, ownerPlace, monitorsOf(c, screen),
                                            {0, 0, screen->width_in_pixels, screen->height_in_pixels});
    const int x = place.left, y = place.top;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    setText(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    setText(c, window, atom(c, "_NET_WM_NAME"), utf8, title);
    setText(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string_view("OrvaneMessage\0OrvaneMessage\0", 28));
    setAtoms(c, window, protocols, {deleteWindow});
    setAtoms(c, window, atom(c, "_NET_WM_WINDOW_TYPE"), {atom(c, "_NET_WM_WINDOW_TYPE_DIALOG")});
    setAtoms(c, window, atom(c, "_NET_WM_STATE"), {atom(c, "_NET_WM_STATE_MODAL")});
    if (options.owner != 0)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &options.owner);
    // A fixed size, placed in the middle (flags: the position as the user's and the program's, least
    // and largest size). A manager that honours only a user's position (twm) would otherwise have
    // the user place the box by hand, holding the whole display meanwhile.
    uint32_t hints[18] = {};
    hints[0] = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5);
    hints[1] = static_cast<uint32_t>(x);
    hints[2] = static_cast<uint32_t>(y);
    hints[5] = hints[7] = static_cast<uint32_t>(width);
    hints[6] = hints[8] = static_cast<uint32_t>(height);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

    const KeyMap keys(c);
    auto surface = std::make_unique<BoxSurface>(c, window, visual, width, height);
    xcb_map_window(c, window);
    xcb_flush(c);

    bool pressed = false;
    bool done = false;
    while (!done) {
        xcb_generic_event_t* event = nextEvent(c);
        if (event == nullptr)
            break; // the display went away, or the session ends: nobody can answer the box any more
        switch (event->response_type & 0x7F) {
        case XCB_EXPOSE:
            if (reinterpret_cast<xcb_expose_event_t*>(event)->count == 0)
                paint(c, surface->get(), width, height, body.get(), label.get(), textArea, button, sign, pressed);
            break;
        case XCB_MAP_NOTIFY:
            if (keptFromManager(c, options.owner, screen->root)) {
                if (const xcb_window_t frame = topLevelOf(c, window, screen->root); frame != 0)
                    stackOwner(c, options.owner, clickCatcherOf(c, options.owner, screen->root), frame);
            }
            // Without a window manager nobody else gives the box the keyboard.
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            xcb_flush(c);
            break;
        case XCB_KEY_PRESS: {
            const uint32_t sym = keys.keysym(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            done = std::find(std::begin(kClosingKeys), std::end(kClosingKeys), sym) != std::end(kClosingKeys);
            break;
        }
        case XCB_BUTTON_PRESS: {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (press->detail == 1 && button.contains(press->event_x, press->event_y)) {
                pressed = true;
                paint(c, surface->get(), width, height, body.get(), label.get(), textArea, button, sign, pressed);
            }
            break;
        }
        case XCB_BUTTON_RELEASE: {
            const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
            if (release->detail == 1 && pressed) {
                done = button.contains(release->event_x, release->event_y);
                pressed = false;
                if (!done)
                    paint(c, surface->get(), width, height, body.get(), label.get(), textArea, button, sign,
                          pressed);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            done = true; // someone else took the box away
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            done = message->type == protocols && message->data.data32[0] == deleteWindow;
            break;
        }
        default:
            break;
        }
        std::free(event);
    }

    if (keptFromManager(c, options.owner, screen->root)) {
        stackOwner(c, options.owner, clickCatcherOf(c, options.owner, screen->root), 0);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, options.owner, XCB_CURRENT_TIME);
    }
    surface.reset(); // what cairo holds on the server goes before the window and the connection
    xcb_destroy_window(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
    g_object_unref(context);
    return true;
}

} // namespace orv::win::detail
