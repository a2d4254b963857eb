/*
 * Speaks to an X server for the program's windows: it opens the connection, makes and changes
 * windows, reads facts about other programs' windows and turns X events into DisplayEvent values.
 * start must succeed first, since nearly everything else needs the connection, the root window and
 * the atoms it sets up. Events reach the caller through nextEvent, which takes what queued_ holds
 * before reading the connection and passes each through convert. Methods that wait for an answer
 * in between put the events they meet into queued_, so that order is kept. The desktop census
 * (childFacts, followCensus, desktopChanges) shares the event masks in asked_ and followed_ with
 * the watching methods, and writeMask merges them.
 */
#include "platform/window/XcbDisplayServer.h"

#include "platform/window/ClassRegistry.h"
#include "host/OutsideText.h"
#include "host/Processes.h"
#include "render/Texts.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/screensaver.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
// The XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orv::win::detail {
namespace {

// Frees an xcb reply or event when it leaves scope.
template <typename T>
struct Reply {
    T* p = nullptr;
    // Takes over a malloc'ed reply, and T is worked out from the pointer, so callers write just
    // Reply name(...). Null is accepted, because free does nothing with it.
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    // A copy would free the same block twice.
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    // False means that the request failed or the connection broke; as callers pass no place for
    // the error, xcb frees that itself.
    explicit operator bool() const { return p != nullptr; }
};

// Apart from the rest, so that createWindow can take the key events out of a child window's mask.
constexpr uint32_t kKeyEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
// All that an input-only window is made with: it draws nothing and needs no exposures.
constexpr uint32_t kPointerEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
// What a top-level window of this program listens to. writeMask also starts from it for the
// program's own windows, because setting a mask replaces the one before.
constexpr uint32_t kEventMask = kKeyEvents | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE |
                                XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
                                XCB_EVENT_MASK_PROPERTY_CHANGE;

// WM_SIZE_HINTS: 18 cardinals; the flags say which hold.
constexpr uint32_t kHintUserPosition = 1, kHintUserSize = 2, kHintMinSize = 16, kHintMaxSize = 32, kHintBaseSize = 256,
                   kHintWinGravity = 512, kStaticGravity = 10;
// The places used here: 0 flags, 1 to 4 position and size, 5 and 6 minimum, 7 and 8 maximum, 15
// and 16 base size, 17 gravity.
constexpr size_t kSizeHintsLength = 18;

// Keeps Shift, Control and Mod1, which is taken as Alt, and drops the rest, such as the lock keys
// and held buttons. A state of 5 (Shift 1, Control 4) gives kModShift | kModControl.
uint32_t modifiersOf(uint16_t state) {
    return (state & XCB_MOD_MASK_SHIFT ? kModShift : 0) | (state & XCB_MOD_MASK_CONTROL ? kModControl : 0) |
           (state & XCB_MOD_MASK_1 ? kModAlt : 0);
}

// A 32-bit property's first item; false when the reply holds none.
bool firstCardinal(const xcb_get_property_reply_t* reply, uint32_t& value) {
    // The length is in bytes, so less than 4 means that not even one 32-bit item came. A property
    // that does not exist has format 0 and fails here too.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4) return false;
    std::memcpy(&value, xcb_get_property_value(reply), 4);
    return true;
}

// The class part of a WM_CLASS reply ("instance\0class\0"); empty when there is none.
std::string classPart(const xcb_get_property_reply_t* reply) {
    // On a failed request or a missing property the class is empty, not an error.
    if (!reply || reply->format != 8) return {};
    const char* value = static_cast<const char*>(xcb_get_property_value(reply));
    // Built with its length, since the value has zero bytes inside it and need not end with one.
    const std::string both(value, static_cast<size_t>(xcb_get_property_value_length(reply)));
    const size_t split = both.find('\0');
    // With no separator at all the whole value is taken as the class.
    if (split == std::string::npos) return both;
    // For "xterm\0XTerm\0" the split is at 5, the rest from 6 on is "XTerm\0", and the next line
    // cuts that at its zero byte, leaving "XTerm".
    std::string cls = both.substr(split + 1);
    if (const size_t end = cls.find('\0'); end != std::string::npos) cls.resize(end);
    return cls;
}

// The process id in an X-Resource client-ids reply; 0 when it holds none.
uint32_t processIn(xcb_res_query_client_ids_reply_t* reply) {
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
        // The value's length is in bytes: 4 is exactly one process id. An entry of another kind or
        // length is passed over.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length == 4)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

// WM_HINTS with the input hint given and no input: the window never takes the keyboard.
bool refusesKeyboard(const xcb_get_property_reply_t* hints) {
    // Two items are needed, the flags and the input field, hence 8 bytes.
    if (!hints || hints->format != 32 || xcb_get_property_value_length(hints) < 8) return false;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(hints));
    // Bit 0 of the flags says that the input field holds. Flags 1 with input 0 refuses the
    // keyboard; flags 0 with input 0 says nothing and gives false.
    return (v[0] & 1) && v[1] == 0;
}

// X positions are 16-bit signed. Clamping keeps a far position on its own side: 40000 becomes
// 32767, where a plain cast would wrap to -25536.
int16_t coordinate(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
// X refuses a window without width or height, so 0 or a negative size becomes 1; 70000 becomes
// 65535.
uint16_t extent(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 1, UINT16_MAX)); }

} // namespace

// Gives a started server, or null with the reason in `why`. When start fails, the half-made object
// is destroyed here, so the destructor has to cope with whatever start had not reached.
std::unique_ptr<XcbDisplayServer> XcbDisplayServer::open(const char* display, std::string& why) {
    std::unique_ptr<XcbDisplayServer> server(new XcbDisplayServer());
    if (!server->start(display, why)) return nullptr;
    return server;
}

namespace {

// `display` (DISPLAY when null) as a sentence names it.
std::string shownDisplayName(const char* display) {
    // The same choice xcb_connect makes: a null display means the DISPLAY variable. Unset and
    // empty both end as "(none named)".
    const char* named = display ? display : std::getenv("DISPLAY");
    return named && *named ? host::outsideText(named) : std::string("(none named)");
}

} // namespace

// The sentence for a connection that could not be made. It works from the display's name alone, so
// it needs no server object.
std::string XcbDisplayServer::unreachableReason(const char* display) {
    return fillPlaceholders(translate("The program could not reach the X display {1}.  Start it inside a graphical "
                                      "session, or name the display in DISPLAY."),
                            {shownDisplayName(display)});
}

std::string XcbDisplayServer::closedReason(const char* display) {
    return fillPlaceholders(translate("The X display {1} closed while the program was starting.  Start the program "
                                      "again once the display is back."),
                            {shownDisplayName(display)});
}

// Sets up all that the other methods rely on, in an order that matters: the connection, the screen
// with its root, the atoms, then the extensions. A missing extension is no failure; it leaves its
// flag or event number unset, and the methods that need it test for that. False leaves the reason
// in `why`.
bool XcbDisplayServer::start(const char* display, std::string& why) {
    const char* named = display ? display : std::getenv("DISPLAY");
    // Kept before connecting: name() gives it out, and crashSocket later connects to the same
    // display by it.
    name_ = named ? named : "";
    int screenNumber = 0;
    // xcb_connect gives a connection object even when it fails, never null, so the error has to be
    // asked for. The object still needs its xcb_disconnect, which the destructor does.
    connection_ = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        why = unreachableReason(display);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Screens can only be stepped through. For display ":0.1" the number is 1 and one step is
    // taken; `rem` at zero stops the walk when the display has fewer screens than the name asks
    // for.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        why = fillPlaceholders(translate("The X display {1} has no screen to show the program on."), {name_});
        return false;
    }
    root_ = screens.data->root;
    rootVisual_ = screens.data->root_visual;
    rootDepth_ = screens.data->root_depth;

    // Asked for once and kept, as createWindow, convert and monitors use them again and again. The
    // ones not in atoms_ go through atom() where they are needed, and its table spares later round
    // trips.
    atoms_.protocols = atom("WM_PROTOCOLS");
    atoms_.deleteWindow = atom("WM_DELETE_WINDOW");
    atoms_.netWmName = atom("_NET_WM_NAME");
    atoms_.utf8String = atom("UTF8_STRING");
    atoms_.netWmPid = atom("_NET_WM_PID");
    atoms_.workArea = atom("_NET_WORKAREA");
    atoms_.supportingWmCheck = atom("_NET_SUPPORTING_WM_CHECK");
    atoms_.message = atom("_ORVANE_MESSAGE");
    atoms_.resourceManager = atom("RESOURCE_MANAGER");

    // The extension data belongs to xcb's own cache and must not be freed, which is why it is a
    // plain pointer and not a Reply.
    if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
        randr && randr->present) {
        // Stating the version this client speaks comes before other RandR requests; the answer is
        // the version both sides can use.
        Reply version(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
        if (version) {
            // Extension events are numbered from a base the server gives out when it runs. Zero
            // stands for no RandR, and the tests for its events begin with that.
            randrEvent_ = randr->first_event;
            // The monitor list came with RandR 1.5; with less, monitors() takes the whole screen
            // as one monitor.
            randrMonitors_ = version->major_version > 1 || version->minor_version >= 5;
            // The screen's size, and its CRTCs and outputs coming, going or changing mode. Monitors
            // set by hand (xrandr --setmonitor) come as a configure of the root of the same size.
            xcb_randr_select_input(connection_, root_,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
    }
    // The root's structure events carry the messages new selection owners broadcast (a tray's MANAGER).
    asked_[root_] = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // writeMask sends what the tables say, so the entry in asked_ has to be there first. The root
    // is no window of this client and gets that entry's bits alone.
    writeMask(root_);
    if (const xcb_query_extension_reply_t* saver = xcb_get_extension_data(connection_, &xcb_screensaver_id);
        saver && saver->present) {
        Reply version(xcb_screensaver_query_version_reply(
            connection_, xcb_screensaver_query_version(connection_, 1, 1), nullptr));
        // Suspending the screen saver came with version 1.1; without it keepDisplayOn does
        // nothing.
        hasScreenSaver_ = version && (version->server_major_version > 1 || version->server_minor_version >= 1);
    }
    if (const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection_, &xcb_shape_id);
        shape && shape->present) {
        Reply version(xcb_shape_query_version_reply(connection_, xcb_shape_query_version(connection_), nullptr));
        hasShape_ = version && (version->major_version > 1 || version->minor_version >= 1); // input shapes
        shapeEvent_ = shape->first_event;
    }
    if (const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection_, &xcb_res_id);
        res && res->present) {
        Reply version(xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
        // Asking for a client's process id came with X-Resource 1.2. Without it processOf falls
        // back on what the window says of itself.
        hasResource_ = version && (version->server_major > 1 || version->server_minor >= 2);
    }
    // Without XKB the keymap stays null and keysymOf gives 0 for every key; the rest of the server
    // works on.
    if (xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        // May be -1 when no device is found; loadKeymap tests for that.
        keyboardDevice_ = xkb_x11_get_core_keyboard_device_id(connection_);
        xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        loadKeymap();
        // A held key then repeats as presses without releases between them.
        const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        // convert tells a repeat by a second press of a key still in keysDown_. Without this flag
        // a repeat could arrive as a release and a press, and would then look like a new press.
        Reply flags(xcb_xkb_per_client_flags_reply(
            connection_, xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    }
    xcb_flush(connection_);
    return true;
}

// Gives back what the connection holds before the connection itself goes: kept events, server-side
// objects and the keymap all come before the disconnect. After a failed start most of these are
// unset and are skipped.
XcbDisplayServer::~XcbDisplayServer() {
    // Events come from xcb as malloc'ed blocks; those still in the queue were never handed to a
    // Reply, so they are freed by hand.
    for (void* e : queued_) std::free(e);
    if (blankCursor_) xcb_free_cursor(connection_, blankCursor_);
    if (imageContext_) xcb_free_gc(connection_, imageContext_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (xkb_) xkb_context_unref(xkb_);
    // One round trip before hanging up, as Xlib's close does: a server busy with other clients
    // has been seen to drop what a client sent just before it hung up (a message posted to
    // another program's window never arrived). A reply means everything sent before it was taken.
    if (connection_ && !xcb_connection_has_error(connection_))
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // Also for a connection in error, since xcb allocated it all the same. Windows still open,
    // such as the reply window, go with it on the server's side.
    if (connection_) xcb_disconnect(connection_);
    if (crashConnection_) xcb_disconnect(crashConnection_);
}

// Called from start and again whenever the keyboard mapping changes. The new keymap is built
// before the old one is let go, so a failure leaves the keys working as they were.
void XcbDisplayServer::loadKeymap() {
    if (!xkb_ || keyboardDevice_ < 0) return;
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(xkb_, connection_, keyboardDevice_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return; // keep the one we have
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
}

// The atom for a name, made on the server if nobody has used it yet. The first call for a name
// costs a round trip; later ones are answered from the table, which is sound because an atom keeps
// its meaning as long as the server runs.
uint32_t XcbDisplayServer::atom(const std::string& name) {
    if (auto it = atomsByName_.find(name); it != atomsByName_.end()) return it->second;
    Reply reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    // 0 is no atom. It is not stored, so the next call asks again.
    if (!reply) return 0;
    // Both directions are filled, so that atomName need not ask for an atom that was looked up by
    // name.
    atomsByName_[name] = reply->atom;
    namesByAtom_[reply->atom] = name;
    return reply->atom;
}

// The reverse of atom(), with the same two tables. Atom 0 and an atom the server does not know
// both give an empty name.
std::string XcbDisplayServer::atomName(uint32_t atom) {
    if (!atom) return {};
    if (auto it = namesByAtom_.find(atom); it != namesByAtom_.end()) return it->second;
    Reply reply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!reply) return {};
    // The name in the reply has no zero byte at its end, so its length must be given.
    std::string name(xcb_get_atom_name_name(reply.p), static_cast<size_t>(xcb_get_atom_name_name_length(reply.p)));
    namesByAtom_[atom] = name;
    atomsByName_[name] = atom;
    return name;
}

// The keysym that names a key, whatever Shift or Caps Lock do to it; 0 when there is no keymap or
// the key has no symbol.
uint32_t XcbDisplayServer::keysymOf(uint8_t keycode, uint16_t state) {
    if (!keymap_) return 0;
    // The key's first level: the virtual key names the key, not what Shift makes of it. The
    // keypad is the exception: with Num Lock on its keys are digits, as their names say.
    const xkb_keysym_t* syms = nullptr;
    // Layout 0, level 0: the first layout counts even while another one is active.
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 0, &syms);
    if (count <= 0) return 0;
    const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_NUM);
    // The range the keypad's keys give at their first level, from KP_Home to KP_Delete. Keys such
    // as KP_Enter or KP_Add lie outside it and mean the same with or without Num Lock.
    const bool keypad = syms[0] >= XKB_KEY_KP_Home && syms[0] <= XKB_KEY_KP_Delete;
    // A core event's state has its modifiers in the low 8 bits, with the pointer buttons above
    // them. The bound also catches the "no such modifier" index, a huge number that must not be
    // used as a shift. With Num Lock at index 4 the bit tested is 16.
    if (keypad && numLock < 8 && (state & (1u << numLock))) {
        const xkb_keysym_t* digits = nullptr;
        // Level 1 holds the digits: the key that is KP_Home at level 0 is KP_7 here. A key without
        // a second level falls through to its first symbol.
        if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 1, &digits) > 0) return digits[0];
    }
    return syms[0];
}

std::string XcbDisplayServer::name() { return name_; }
WindowId XcbDisplayServer::root() { return root_; }

uint32_t XcbDisplayServer::registerClass(const std::string& className) {
    return ClassRegistry::process().add(className);
}

// Makes the window and sets what a window manager reads from it before it is shown; the window is
// not mapped here. On failure it gives 0 with the X error code in `error`, and on success `error`
// is 0.
WindowId XcbDisplayServer::createWindow(const WindowSpec& spec, uint32_t& error) {
    // The id is chosen on this side from the range the server gave the client, so it is known
    // before the server has seen the request.
    const WindowId window = xcb_generate_id(connection_);
    // Keys go to the window that holds the keyboard: a child of it (the menu bar) selects none, so
    // that they reach its top-level window even while the pointer rests over the child.
    const uint32_t mask = spec.inputOnly ? kPointerEvents
                          : spec.parent ? kEventMask & ~(kKeyEvents | XCB_EVENT_MASK_FOCUS_CHANGE)
                                        : kEventMask;
    // X reads the values in the order of their mask bits: background, override-redirect, event
    // mask. An input-only window may have no background, so its request starts from the second
    // value (values + 1) and leaves out that bit.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, spec.overrideRedirect ? 1u : 0u, mask};
    // One that shows nothing has no depth, visual or background of its own.
    const xcb_void_cookie_t cookie =
        spec.inputOnly
            ? xcb_create_window_checked(connection_, 0, window, spec.parent ? spec.parent : root_,
                                        coordinate(spec.rect.left), coordinate(spec.rect.top), extent(spec.rect.width()),
                                        extent(spec.rect.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                        XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values + 1)
            : xcb_create_window_checked(connection_, XCB_COPY_FROM_PARENT, window, spec.parent ? spec.parent : root_,
                                        coordinate(spec.rect.left), coordinate(spec.rect.top), extent(spec.rect.width()),
                                        extent(spec.rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_,
                                        XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // This waits for the server's verdict. Because of it no property below is set on a window that
    // was never made, and the caller learns of the failure here, not from a stray error event.
    if (xcb_generic_error_t* failure = xcb_request_check(connection_, cookie)) {
        error = failure->error_code;
        std::free(failure);
        return 0;
    }
    // WM_CLASS is two strings, each closed by a zero byte: instance and class, here the same.
    // "Pane" is sent as "Pane\0Pane\0", 10 bytes. The appended characters are needed, since a
    // literal would end at its first zero.
    std::string wmClass = spec.className + '\0' + spec.className + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    setTitle(window, spec.title);
    // With this a manager's close button sends a message, which convert turns into CloseRequest. A
    // manager may cut the connection of a client whose window does not offer it.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_.protocols, XCB_ATOM_ATOM, 32, 1,
                        &atoms_.deleteWindow);
    // The process id means something only with the machine it runs on.
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_.netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Zeroed, and gethostname is told one byte less than there is, so the name ends in a zero byte
    // even when it was cut short.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(std::strlen(host)), host);
    // The position is the program's choice, not a guess for the window manager to improve on.
    uint32_t hints[kSizeHintsLength] = {};
    // Static gravity: the position is the window's own area, not its frame's, so a window put back
    // where it was does not move by its frame each time.
    hints[0] = kHintUserPosition | kHintUserSize | kHintWinGravity;
    // The gravity has its place at the end of the list, and kHintWinGravity in the flags makes it
    // count.
    hints[17] = kStaticGravity;
    // A negative position keeps its bits through the cast: -10 is sent as 0xFFFFFFF6, which the
    // reader takes as signed again.
    hints[1] = static_cast<uint32_t>(spec.rect.left);
    hints[2] = static_cast<uint32_t>(spec.rect.top);
    hints[3] = extent(spec.rect.width());
    hints[4] = extent(spec.rect.height());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, kSizeHintsLength, hints);
    xcb_flush(connection_);
    error = 0;
    return window;
}

void XcbDisplayServer::destroyWindow(WindowId window) {
    mapAsked_.erase(window);
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

// The request is remembered because a window manager takes it over and shows the window when it
// gets to it. Until then isMapped says no, and keepFromManager has to tell "asked for" from "not
// wanted".
void XcbDisplayServer::mapWindow(WindowId window) {
    mapAsked_.insert(window);
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
}

// Forgets the request to show as well, so that keepFromManager does not wait for a window that is
// meant to stay hidden.
void XcbDisplayServer::unmapWindow(WindowId window) {
    mapAsked_.erase(window);
    xcb_unmap_window(connection_, window);
    xcb_flush(connection_);
}

// Written twice: _NET_WM_NAME for managers that know the newer convention, WM_NAME for the others.
// Both are marked as UTF-8 and sent with their length in bytes.
void XcbDisplayServer::setTitle(WindowId window, const std::string& utf8) {
    const auto length = static_cast<uint32_t>(utf8.size());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_.netWmName, atoms_.utf8String, 8, length,
                        utf8.data());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, atoms_.utf8String, 8, length,
                        utf8.data());
    xcb_flush(connection_);
}

// Asks for a place and size; for a window under a manager the manager has the last word. What came
// of it arrives as a Configured event.
void XcbDisplayServer::moveResize(WindowId window, const ScreenRect& rect) {
    // The values follow the mask bits: x, y, width, height. Clamping comes first and widening
    // second, so -5 travels as 0xFFFFFFFB.
    const uint32_t values[] = {static_cast<uint32_t>(coordinate(rect.left)), static_cast<uint32_t>(coordinate(rect.top)),
                               extent(rect.width()), extent(rect.height())};
    xcb_configure_window(connection_, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection_);
}

// `at` is the place of the width in the hints, with the height right after it. setMinimumSize with
// 200 by 100 writes 200 and 100 at 5 and 6, and through the base-size flag at 15 and 16 too; flags
// of 515 from createWindow become 787.
void XcbDisplayServer::changeSizeHints(WindowId window, uint32_t flags, size_t at, uint32_t width, uint32_t height) {
    // Read, changed and written back: the position and the sizes set before stay.
    uint32_t hints[kSizeHintsLength] = {};
    Reply reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kSizeHintsLength),
        nullptr));
    // When there are no hints yet, the list stays zero and only the flags added below are set. A
    // shorter list, as older clients write, fills its beginning.
    if (reply && reply->format == 32)
        std::memcpy(hints, xcb_get_property_value(reply.p),
                    std::min<size_t>(xcb_get_property_value_length(reply.p), sizeof hints));
    // Added to the flags already there: overwriting them would make the position and gravity set
    // by createWindow count no more.
    hints[0] |= flags;
    hints[at] = width;
    hints[at + 1] = height;
    if (flags & kHintBaseSize) {
        hints[15] = width;
        hints[16] = height;
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, kSizeHintsLength, hints);
    xcb_flush(connection_);
}

void XcbDisplayServer::setMinimumSize(WindowId window, uint32_t width, uint32_t height) {
    // The base size too: an embedding parent (a system tray's socket) sizes what it embeds from the
    // minimum, or failing that the base, and gives a window without either one pixel.
    changeSizeHints(window, kHintMinSize | kHintBaseSize, 5, width, height);
}

void XcbDisplayServer::setMaximumSize(WindowId window, uint32_t width, uint32_t height) {
    changeSizeHints(window, kHintMaxSize, 7, width, height);
}

// Managers look at the type when they take the window over, so it belongs before mapWindow;
// setDesktopRole hides and shows a managed window again for the same reason.
void XcbDisplayServer::setWindowType(WindowId window, const std::string& type) {
    const uint32_t item = atom(type);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &item);
    xcb_flush(connection_);
}

// Moves the window under another parent, or to the root when `parent` is 0, and waits for the
// verdict. 0 means done; otherwise the X error code comes back.
uint32_t XcbDisplayServer::reparent(WindowId window, WindowId parent, int32_t x, int32_t y) {
    const xcb_void_cookie_t cookie =
        xcb_reparent_window_checked(connection_, window, parent ? parent : root_, coordinate(x), coordinate(y));
    if (xcb_generic_error_t* failure = xcb_request_check(connection_, cookie)) {
        const uint32_t code = failure->error_code;
        std::free(failure);
        // A failure never comes back as 0, since the caller would read that as success.
        return code ? code : 1;
    }
    return 0;
}

// Changes the stacking order: Above and Below relate to `sibling`, the other modes to the whole
// stack. Which way is taken depends on who places the window, its own parent or a window manager
// through its frame.
void XcbDisplayServer::restack(WindowId window, WindowId sibling, StackMode mode) {
    const bool above = mode == StackMode::Above || mode == StackMode::Top;
    // A parent other than the root under a running manager is taken as a frame. Two windows with
    // the same parent can still be ordered directly; with different parents X would refuse,
    // because stacking is only defined among siblings.
    if (parent(window) != root_ && windowManagerRunning() && (!sibling || parent(window) != parent(sibling))) {
        // A window in a manager's frame is restacked by the manager, which moves the frames; it is
        // asked as a pager asks (source 2), which managers do not refuse.
        const uint32_t by = (mode == StackMode::Above || mode == StackMode::Below) ? sibling : 0;
        sendClientMessage(root_, window, "_NET_RESTACK_WINDOW", {2, by, above ? 0u : 1u, 0, 0}, true);
        return;
    }
    // Top and Above share one stack mode, and so do the other two; the difference is whether a
    // sibling is named.
    const uint32_t stack = above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
    // Above or Below without a sibling falls to the plain request, which puts the window over or
    // under all its siblings.
    if ((mode == StackMode::Above || mode == StackMode::Below) && sibling) {
        const uint32_t values[] = {sibling, stack};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &stack);
    }
    xcb_flush(connection_);
}

// The blank cursor is made the first time a window hides its pointer, then shared by later calls
// and freed with the connection.
void XcbDisplayServer::setCursorVisible(WindowId window, bool visible) {
    if (!visible && !blankCursor_) {
        // An empty one-pixel cursor; the server keeps its own copy of the pixmap.
        const uint32_t pixmap = xcb_generate_id(connection_);
        xcb_create_pixmap(connection_, 1, pixmap, root_, 1, 1);
        blankCursor_ = xcb_generate_id(connection_);
        xcb_create_cursor(connection_, blankCursor_, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
        xcb_free_pixmap(connection_, pixmap);
    }
    const uint32_t cursor = visible ? uint32_t(XCB_CURSOR_NONE) : blankCursor_; // none: the parent's, the arrow
    xcb_change_window_attributes(connection_, window, XCB_CW_CURSOR, &cursor);
    xcb_flush(connection_);
}

// True when another client has claimed the window's clicks, which is found out by trying to claim
// them. The ungrab takes back every button grab this connection has on the window, so the method
// must not be used on one where it means to keep such a grab.
bool XcbDisplayServer::othersHoldClicks(WindowId window) {
    if (!window) return false;
    // A grab of every button with any modifiers is refused while another client holds one of them;
    // granted, it is given straight back.
    xcb_generic_error_t* refused = xcb_request_check(
        connection_, xcb_grab_button_checked(connection_, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_ANY,
                                             XCB_MOD_MASK_ANY));
    if (!refused) {
        xcb_ungrab_button(connection_, XCB_BUTTON_INDEX_ANY, window, XCB_MOD_MASK_ANY);
        xcb_flush(connection_);
        return false;
    }
    // Only "access denied" means that somebody else holds a button. Another error, such as a
    // window that has gone, answers false.
    const bool access = refused->error_code == XCB_ACCESS;
    std::free(refused);
    return access;
}

// Works on the input shape alone: the window looks the same and only stops taking the pointer.
void XcbDisplayServer::setClickThrough(WindowId window, bool through) {
    // Without input shapes the call has no effect, and the window goes on taking clicks.
    if (!hasShape_) return;
    // An input shape of zero rectangles holds no point, so the pointer finds what lies below. A
    // shape mask of none takes the shape away again, and the window's whole area counts as before.
    // traits reads the same empty list back as `transparent`.
    if (through)
        xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                             0, 0, nullptr);
    else
        xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
    xcb_flush(connection_);
}

// Draws a width by height picture, row after row without gaps, at the window's upper left corner.
// It may take several requests, sent together by the one flush at the end.
void XcbDisplayServer::putImage(WindowId window, uint32_t width, uint32_t height, std::span<const uint32_t> pixels) {
    // The product is taken in size_t, since two 32-bit sizes could overflow. A span that is too
    // short draws nothing, so the pointer arithmetic below stays inside the pixels.
    if (!window || !width || !height || pixels.size() < size_t(width) * height) return;
    // Pixels go as they are: a 24-bit visual with 32 bits a pixel in the machine's byte order,
    // which is what X servers on this machine's kind offer.
    if (!imageContext_) {
        // One graphics context for all pictures, made on the first window drawn to. X ties a
        // context to a screen and a depth, so later windows have to share those with the first.
        imageContext_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, imageContext_, window, 0, nullptr);
    }
    // Rows in pieces that fit one request.
    const size_t limit = size_t(xcb_get_maximum_request_length(connection_)) * 4;
    const size_t rowBytes = size_t(width) * 4;
    const size_t header = 32;
    if (limit <= header + rowBytes) return; // wider than any request carries
    // With a limit of 262140 bytes and a width of 1000, a row is 4000 bytes and (262140 - 32) /
    // 4000 gives 65 rows. The check above makes sure of at least one, without which the loop below
    // would not advance.
    const uint32_t rowsAtOnce = static_cast<uint32_t>(std::min<size_t>((limit - header) / rowBytes, height));
    for (uint32_t row = 0; row < height; row += rowsAtOnce) {
        // The last piece may be shorter: 480 rows in pieces of 65 make seven full ones and one of
        // 25.
        const uint32_t rows = std::min(rowsAtOnce, height - row);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, imageContext_, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(row), 0, rootDepth_,
                      static_cast<uint32_t>(rows * rowBytes),
                      reinterpret_cast<const uint8_t*>(pixels.data() + size_t(row) * width));
    }
    xcb_flush(connection_);
}

// Switches between a window that shows a still copy of itself where it is uncovered and one with
// no background, which the server leaves untouched until the program paints. Turning it on again
// takes a fresh copy.
void XcbDisplayServer::holdPicture(WindowId window, bool on) {
    if (!window) return;
    uint32_t background = XCB_BACK_PIXMAP_NONE;
    if (on) {
        Reply geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        // Nothing is changed when the window has gone; the background it had stays.
        if (!geometry || !geometry->width || !geometry->height) return;
        // A copy of what the window shows becomes its background, which the server paints into
        // every part that is uncovered; the window keeps the copy alive until it is replaced.
        background = xcb_generate_id(connection_);
        // Same size and depth as the window, since an area can be copied only between drawables of
        // equal depth.
        xcb_create_pixmap(connection_, geometry->depth, background, window, geometry->width, geometry->height);
        const xcb_gcontext_t context = xcb_generate_id(connection_);
        // Otherwise each copy would send back an event about whether parts of the source were
        // missing, and nothing here waits for one.
        const uint32_t noExposures = 0;
        xcb_create_gc(connection_, context, background, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        xcb_copy_area(connection_, window, background, context, 0, 0, 0, 0, geometry->width, geometry->height);
        xcb_free_gc(connection_, context);
    }
    // With `on` false this sets the background to none, and the server then drops the copy it was
    // keeping.
    xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXMAP, &background);
    if (on) xcb_free_pixmap(connection_, background);
    xcb_flush(connection_);
}

// Takes pointer and keyboard together, or neither. It blocks while it tries: 20 times with 25 ms
// between them, about half a second at the most besides the round trips. The caller gives both
// back with releaseInput.
bool XcbDisplayServer::grabInput(WindowId window) {
    if (!window) return false;
    // Another program may hold the input a moment longer (a window manager finishing a click).
    for (int attempt = 0; attempt < 20; ++attempt) {
        constexpr uint16_t pointerEvents =
            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
        Reply pointer(xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 1, window, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             XCB_NONE, XCB_CURRENT_TIME),
            nullptr));
        if (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS) {
            Reply keyboard(xcb_grab_keyboard_reply(
                connection_,
                xcb_grab_keyboard(connection_, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr));
            if (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS) return true;
            // The keyboard was refused. The pointer is let go before the next try, so that the
            // program holding the keyboard is not left without a pointer.
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
            xcb_flush(connection_);
        }
        // No answer at all is an error, not a grab held by others, so trying again would not help.
        if (!pointer) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

void XcbDisplayServer::releaseInput() {
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

// Asks for something every window has; an error in place of an answer means there is no such
// window. The answer holds for the moment it was given, as another program can destroy its window
// right after.
bool XcbDisplayServer::exists(WindowId window) {
    if (!window) return false;
    Reply reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return static_cast<bool>(reply);
}

// The window's own area in root coordinates, without its border. Both questions are sent before
// the first answer is read, which makes one round trip of two.
std::optional<ScreenRect> XcbDisplayServer::geometry(WindowId window) {
    if (!window) return std::nullopt;
    const xcb_get_geometry_cookie_t g = xcb_get_geometry(connection_, window);
    const xcb_translate_coordinates_cookie_t t = xcb_translate_coordinates(connection_, window, root_, 0, 0);
    Reply size(xcb_get_geometry_reply(connection_, g, nullptr));
    Reply place(xcb_translate_coordinates_reply(connection_, t, nullptr));
    if (!size || !place) return std::nullopt;
    // The position is taken from the translation, since the one in the geometry is relative to the
    // parent, which may be a frame. Right and bottom lie just past the last pixel: 800 by 600 at
    // (100, 50) gives {100, 50, 900, 650}.
    return ScreenRect{place->dst_x, place->dst_y, place->dst_x + size->width, place->dst_y + size->height};
}

bool XcbDisplayServer::isMapped(WindowId window) {
    if (!window) return false;
    Reply reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // Mapped is less than visible: a mapped window inside an unmapped frame counts as well. traits
    // asks for the stricter state.
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

// Length limits in property requests count units of 4 bytes, so 256 allows 1024 bytes of class
// text.
std::string XcbDisplayServer::className(WindowId window) {
    if (!window) return {};
    Reply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    return classPart(reply.p);
}

WindowId XcbDisplayServer::parent(WindowId window) {
    if (!window) return 0;
    Reply reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    // The root has no parent and gives 0, as does a window that has gone.
    return reply ? reply->parent : 0;
}

// The children with the topmost first, which childFacts, clientOf and findClients build on when
// the first match should win.
std::vector<WindowId> XcbDisplayServer::children(WindowId window) {
    if (!window) return {};
    Reply reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!reply) return {};
    // The list lies inside the reply and is freed with it, so the ids are copied out before
    // returning.
    const xcb_window_t* list = xcb_query_tree_children(reply.p);
    // X lists them bottom to top.
    return std::vector<WindowId>(std::make_reverse_iterator(list + xcb_query_tree_children_length(reply.p)),
                                 std::make_reverse_iterator(list));
}

// Prefers what the server knows about the connection behind a window to what the window claims.
// The claim is used when the extension is missing or has no process id for that client.
uint32_t XcbDisplayServer::processOf(WindowId window) {
    if (!window) return 0;
    if (hasResource_) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Reply reply(xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &spec),
                                                   nullptr));
        if (const uint32_t pid = processIn(reply.p)) return pid;
    }
    return claimedProcess(window);
}

uint32_t XcbDisplayServer::claimedProcess(WindowId window) {
    // A client elsewhere, or an older server: what the window says of itself.
    const std::optional<Property> pid = property(window, "_NET_WM_PID");
    // The type is not looked at, only that there is one whole 32-bit item. The bytes are copied
    // out because the vector promises no alignment for a uint32_t.
    if (pid && pid->format == 32 && pid->bytes.size() >= 4) {
        uint32_t value = 0;
        std::memcpy(&value, pid->bytes.data(), 4);
        return value;
    }
    return 0;
}

// What one window is like, asked question by question. childFacts works out the same traits for
// many windows at once, so a change to a rule here belongs there too.
WindowTraits XcbDisplayServer::traits(WindowId window) {
    WindowTraits t;
    if (!window) return t;
    // Asks for a property's first item with whatever type it has; false leaves `value` as it was.
    const auto cardinal = [&](WindowId w, const char* name, uint32_t& value) {
        Reply reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
        return firstCardinal(reply.p, value);
    };
    Reply attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // The window has gone, or was none: the defaults come back and no further questions are sent.
    if (!attributes) return t;
    uint32_t state = 0;
    t.iconic = cardinal(window, "WM_STATE", state) && state == 3; // IconicState
    // A minimised window is unmapped but still counts as one the user has.
    t.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE || t.iconic;
    t.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    // Windows made over the same connection as the manager's check window are taken as the
    // manager's.
    t.managersOwn = sameClient(window, managerWindow());
    if (hasShape_ && !t.inputOnly) {
        Reply bounding(xcb_shape_get_rectangles_reply(
            connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_BOUNDING), nullptr));
        // A bounding shape without rectangles leaves nothing of the window on the screen. An
        // unanswered question does not count as empty.
        t.emptyShape = bounding && xcb_shape_get_rectangles_rectangles_length(bounding.p) == 0;
    }
    uint32_t desktop = 0, current = 0;
    // On another workspace than the current one. Desktop 2 while 0 is current makes it cloaked;
    // 0xFFFFFFFF means every workspace and does not. Without either property there are no
    // workspaces to tell apart, and the answer is false.
    t.cloaked = cardinal(window, "_NET_WM_DESKTOP", desktop) && desktop != 0xFFFFFFFF &&
                cardinal(root_, "_NET_CURRENT_DESKTOP", current) && desktop != current;
    Reply geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (geometry) t.border = geometry->border_width;
    uint32_t opacity = 0;
    if (cardinal(window, "_NET_WM_WINDOW_OPACITY", opacity)) {
        t.layered = true;
        t.alphaKnown = true;
        // The property spreads the opacity over 32 bits, and the top byte is kept: 0xFFFFFFFF
        // gives 255 and 0x80000000 gives 128.
        t.alpha = static_cast<uint8_t>(opacity >> 24);
    } else {
        t.layered = geometry && geometry->depth == 32; // blended through its own alpha channel
    }
    if (hasShape_) {
        Reply input(xcb_shape_get_rectangles_reply(
            connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT), nullptr));
        // The state setClickThrough makes, on whichever program's window it is found.
        t.transparent = input && xcb_shape_get_rectangles_rectangles_length(input.p) == 0;
    }
    Reply hints(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 2), nullptr));
    t.noActivate = refusesKeyboard(hints.p);
    return t;
}

std::vector<ChildFacts> XcbDisplayServer::childFacts(WindowId parent) {
    // The same questions as traits, geometry, processOf and className ask, but every request of
    // a round is sent before the first answer is awaited: a handful of round trips in all, not a
    // dozen for every window.
    std::vector<ChildFacts> facts;
    // In stacking order with the topmost first, as children gives them; the loops below keep to
    // indices into this list, so the order lasts to the end.
    for (WindowId child : children(parent)) facts.push_back({.window = child});
    if (facts.empty()) return facts;
    const uint32_t wmState = atom("WM_STATE"), desktopAtom = atom("_NET_WM_DESKTOP"),
                   currentAtom = atom("_NET_CURRENT_DESKTOP"), opacityAtom = atom("_NET_WM_WINDOW_OPACITY"),
                   typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const auto cardinalOf = [&](WindowId w, uint32_t name) {
        return xcb_get_property(connection_, 0, w, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
    };

    // Which are shown (or minimised).
    struct Shown {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t state;
    };
    // Runs parallel to `facts`: entry i holds the questions about window i.
    std::vector<Shown> shown;
    shown.reserve(facts.size());
    for (const ChildFacts& f : facts)
        shown.push_back({xcb_get_window_attributes(connection_, f.window), cardinalOf(f.window, wmState)});
    // Indices into `facts`: the windows that are shown, and those among them that may be frames
    // around a program's window.
    std::vector<size_t> viewable, framed;
    for (size_t i = 0; i < facts.size(); ++i) {
        // Both answers are fetched before anything is skipped. An answer that is neither read nor
        // discarded would stay in xcb's memory as long as the connection lasts.
        Reply attributes(xcb_get_window_attributes_reply(connection_, shown[i].attributes, nullptr));
        Reply stateReply(xcb_get_property_reply(connection_, shown[i].state, nullptr));
        if (!attributes) continue; // gone meanwhile: nothing to read
        WindowTraits& t = facts[i].traits;
        uint32_t state = 0;
        // Managers put WM_STATE on the program's windows and not on their frames, so having it
        // marks the window as the program's own.
        const bool client = firstCardinal(stateReply.p, state);
        t.iconic = client && state == 3; // IconicState
        t.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE || t.iconic;
        // Hidden windows keep their place in the list but get no further facts, and the second
        // round is sent without them.
        if (!t.viewable) continue;
        viewable.push_back(i);
        t.inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
        facts[i].client = facts[i].window;
        // A window manager's frame: the program's window is one of its children. Some managers
        // (i3, awesome) make their frames override-redirect.
        if (!client) framed.push_back(i);
    }
    if (viewable.empty()) {
        // Followed even when nothing is shown, so that windows which left the list drop out of
        // followed_.
        if (parent == root_ && followingDesktop_) followCensus(facts);
        return facts;
    }
    // Comes before the next round, whose questions go to the clients found here.
    findClients(facts, framed);

    // The rest of the shown ones: where and how the frame shows, what the program inside says.
    struct Rest {
        xcb_get_property_cookie_t desktop, opacity, frameOpacity, hints, wmClass, type, state;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t place;
        xcb_shape_get_rectangles_cookie_t input, bounding;
        xcb_res_query_client_ids_cookie_t client;
    };
    std::vector<Rest> rest;
    rest.reserve(viewable.size());
    const xcb_get_property_cookie_t currentCookie = cardinalOf(root_, currentAtom);
    // Takes round trips of its own, so it is asked once, outside the loop.
    const WindowId manager = managerWindow();
    for (size_t i : viewable) {
        // Two windows for each entry: `w` is the outer one, asked for place, shape and border; `c`
        // is the program's, asked for what programs and managers write on it. Without a frame they
        // are the same.
        const WindowId w = facts[i].window, c = facts[i].client;
        // Zeroed because some questions are sent only under a condition. The reading loop repeats
        // those conditions exactly: an answer must not be awaited for a question that was never
        // asked.
        Rest r{};
        r.desktop = cardinalOf(c, desktopAtom);
        r.geometry = xcb_get_geometry(connection_, w);
        r.opacity = cardinalOf(c, opacityAtom);
        r.frameOpacity = cardinalOf(w, opacityAtom);
        if (hasShape_) {
            r.input = xcb_shape_get_rectangles(connection_, w, XCB_SHAPE_SK_INPUT);
            if (!facts[i].traits.inputOnly) r.bounding = xcb_shape_get_rectangles(connection_, w, XCB_SHAPE_SK_BOUNDING);
        }
        r.hints = xcb_get_property(connection_, 0, c, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 2);
        r.place = xcb_translate_coordinates(connection_, w, root_, 0, 0);
        if (hasResource_) {
            xcb_res_client_id_spec_t spec{c, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            r.client = xcb_res_query_client_ids(connection_, 1, &spec);
        }
        r.wmClass = xcb_get_property(connection_, 0, c, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        r.type = xcb_get_property(connection_, 0, c, typeAtom, XCB_ATOM_ATOM, 0, 1);
        r.state = cardinalOf(c, wmState);
        rest.push_back(r);
    }
    Reply currentReply(xcb_get_property_reply(connection_, currentCookie, nullptr));
    uint32_t current = 0;
    const bool currentKnown = firstCardinal(currentReply.p, current);
    std::vector<size_t> unclaimed; // no process from the server: asked one by one afterwards
    // Entry k of `rest` belongs to entry viewable[k] of `facts`, as both were filled in one pass.
    for (size_t k = 0; k < viewable.size(); ++k) {
        ChildFacts& f = facts[viewable[k]];
        WindowTraits& t = f.traits;
        const Rest& r = rest[k];
        Reply desktopReply(xcb_get_property_reply(connection_, r.desktop, nullptr));
        Reply geometry(xcb_get_geometry_reply(connection_, r.geometry, nullptr));
        Reply opacityReply(xcb_get_property_reply(connection_, r.opacity, nullptr));
        Reply frameOpacityReply(xcb_get_property_reply(connection_, r.frameOpacity, nullptr));
        Reply input(hasShape_ ? xcb_shape_get_rectangles_reply(connection_, r.input, nullptr) : nullptr);
        Reply bounding(hasShape_ && !t.inputOnly ? xcb_shape_get_rectangles_reply(connection_, r.bounding, nullptr)
                                                 : nullptr);
        Reply hints(xcb_get_property_reply(connection_, r.hints, nullptr));
        Reply place(xcb_translate_coordinates_reply(connection_, r.place, nullptr));
        Reply client(hasResource_ ? xcb_res_query_client_ids_reply(connection_, r.client, nullptr) : nullptr);
        Reply wmClass(xcb_get_property_reply(connection_, r.wmClass, nullptr));
        Reply type(xcb_get_property_reply(connection_, r.type, nullptr));
        Reply stateReply(xcb_get_property_reply(connection_, r.state, nullptr));

        uint32_t desktop = 0, state = 0;
        // The first round asked the outer window; this adds the state of the program's window
        // inside a frame.
        t.iconic = t.iconic || (firstCardinal(stateReply.p, state) && state == 3);
        t.cloaked = firstCardinal(desktopReply.p, desktop) && desktop != 0xFFFFFFFF && currentKnown && desktop != current;
        if (geometry) t.border = geometry->border_width;
        uint32_t opacity = 0;
        // The program's window is looked at first and the frame second, as the property may sit on
        // either.
        if (firstCardinal(opacityReply.p, opacity) || firstCardinal(frameOpacityReply.p, opacity)) {
            t.layered = true;
            t.alphaKnown = true;
            t.alpha = static_cast<uint8_t>(opacity >> 24);
        } else {
            t.layered = geometry && geometry->depth == 32;
        }
        if (hasShape_) t.transparent = input && xcb_shape_get_rectangles_rectangles_length(input.p) == 0;
        t.emptyShape = bounding && xcb_shape_get_rectangles_rectangles_length(bounding.p) == 0;
        // Asked of the outer window, so a frame made over the manager's own connection answers
        // true.
        t.managersOwn = sameClient(f.window, manager);
        t.noActivate = refusesKeyboard(hints.p);
        // Both answers are needed for a rectangle; if the window went in between, it keeps the
        // default one.
        if (geometry && place)
            f.rect = ScreenRect{place->dst_x, place->dst_y, place->dst_x + geometry->width,
                                place->dst_y + geometry->height};
        f.process = processIn(client.p);
        // Collected, not asked at once, since each would cost a round trip in the middle of
        // answers that are already on their way.
        if (!f.process) unclaimed.push_back(viewable[k]);
        f.className = classPart(wmClass.p);
        uint32_t typeItem = 0;
        // A window may list several types in order of preference, and only the first is taken.
        // atomName asks the server once for each new type and remembers it.
        if (firstCardinal(type.p, typeItem)) f.type = atomName(typeItem);
    }
    for (size_t i : unclaimed) facts[i].process = claimedProcess(facts[i].client);
    if (parent == root_ && followingDesktop_) followCensus(facts);
    return facts;
}

// Fills in the program's window for each entry named by `framed`, which holds indices into
// `facts`. The entries come in naming themselves as their own client.
void XcbDisplayServer::findClients(std::vector<ChildFacts>& facts, std::span<const size_t> framed) {
    // The frames' children in one round, their WM_STATE in a second; a client deeper down (a
    // manager that wraps it twice) is looked for window by window.
    std::vector<xcb_query_tree_cookie_t> trees;
    for (size_t i : framed) trees.push_back(xcb_query_tree(connection_, facts[i].window));
    // One list for each frame, in the order of `framed`, pairing a child with the question sent
    // about it.
    std::vector<std::vector<std::pair<WindowId, xcb_get_property_cookie_t>>> inside(framed.size());
    const uint32_t wmState = atom("WM_STATE");
    for (size_t k = 0; k < framed.size(); ++k) {
        Reply tree(xcb_query_tree_reply(connection_, trees[k], nullptr));
        if (!tree) continue;
        const xcb_window_t* list = xcb_query_tree_children(tree.p);
        // Counts down because X lists the bottom child first; this way the topmost child with
        // WM_STATE is the one found. A length of 0 fetches no value, only whether the property is
        // there.
        for (int j = xcb_query_tree_children_length(tree.p) - 1; j >= 0; --j)
            inside[k].push_back({list[j], xcb_get_property(connection_, 0, list[j], wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0)});
    }
    for (size_t k = 0; k < framed.size(); ++k) {
        WindowId found = 0;
        for (auto& [child, cookie] : inside[k]) {
            Reply state(xcb_get_property_reply(connection_, cookie, nullptr));
            // Goes on reading after a match, so that no answer is left waiting in xcb; `found`
            // keeps the first one.
            if (!found && state && state->type != XCB_NONE) found = child;
        }
        // clientOf looks deeper, and gives the frame itself when there is no such window at all,
        // so the client is never 0.
        facts[framed[k]].client = found ? found : clientOf(facts[framed[k]].window);
    }
}

WindowId XcbDisplayServer::clientOf(WindowId topLevel) {
    // Down the tree, level by level, to the first window that carries WM_STATE.
    const uint32_t wmState = atom("WM_STATE");
    // Starts with the window itself: one that carries WM_STATE is its own client.
    std::vector<WindowId> level{topLevel};
    // Four levels at most: the window and three below it. The bound keeps a window with a deep
    // tree from costing a round trip for everything inside it.
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> cookies;
        for (WindowId w : level) cookies.push_back(xcb_get_property(connection_, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        WindowId found = 0;
        for (size_t i = 0; i < level.size(); ++i) {
            Reply state(xcb_get_property_reply(connection_, cookies[i], nullptr));
            // The first in the level wins, and the remaining answers are still read.
            if (!found && state && state->type != XCB_NONE) found = level[i];
        }
        if (found) return found;
        std::vector<WindowId> next;
        for (WindowId w : level)
            for (WindowId child : children(w)) next.push_back(child);
        level = std::move(next);
    }
    // Callers can go on with the answer in any case: with no client inside, the top-level window
    // stands for itself.
    return topLevel;
}

// From then on changes among the window's children come out of nextEvent as ChildChanged events.
void XcbDisplayServer::watchChildren(WindowId window, bool on) {
    askEvents(window, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, on);
}

// Adds or takes away event bits for one window. X keeps a single mask for each client and window
// and replaces it as a whole, so the wishes are gathered in asked_ and merged by writeMask. The
// bits are not counted: one call with `on` false undoes several with true.
void XcbDisplayServer::askEvents(WindowId window, uint32_t bits, bool on) {
    if (!window) return;
    uint32_t& mask = asked_[window];
    mask = on ? mask | bits : mask & ~bits;
    writeMask(window);
    xcb_flush(connection_);
}

// The server gives each client a base and a mask for its ids. With base 0x02400000 and mask
// 0x001FFFFF, window 0x02400007 without its mask bits is the base again, so it is this client's.
bool XcbDisplayServer::ownWindow(WindowId window) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Sends the union of three wishes: the standard mask for the program's own windows, what callers
// asked for, and what the census follows. Change the tables first, then call this; the flush is
// left to the caller.
void XcbDisplayServer::writeMask(WindowId window) {
    const auto asked = asked_.find(window), followed = followed_.find(window);
    uint32_t mask = ownWindow(window) ? kEventMask : 0;
    if (asked != asked_.end()) mask |= asked->second;
    if (followed != followed_.end()) mask |= followed->second;
    // An entry that asks for nothing is dropped only after it was read, so the request below still
    // goes out and clears the mask on the server.
    if (asked != asked_.end() && asked->second == 0) asked_.erase(asked);
    // The error for a window that has gone is not awaited here; it arrives as an event that
    // convert drops.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

// A count that grows when the desktop may have changed: a caller who finds the number it saw last
// time can keep its earlier census. The first call starts the following. Events count when convert
// sees them, so those still waiting in the queue are not in the number yet.
std::optional<uint64_t> XcbDisplayServer::desktopChanges() {
    if (!followingDesktop_) {
        // From now on the root's children's structure and the root's properties come as events.
        followingDesktop_ = true;
        followed_[root_] = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        writeMask(root_);
        for (const char* name : {"WM_STATE", "_NET_WM_STATE", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_OPACITY",
                                 "_NET_WM_WINDOW_TYPE", "_NET_WM_PID", "_NET_CURRENT_DESKTOP", "_NET_WORKAREA",
                                 "_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK", "RESOURCE_MANAGER"})
            censusAtoms_.push_back(atom(name));
        // These two are predefined in X and need no lookup by name.
        censusAtoms_.push_back(XCB_ATOM_WM_HINTS);
        censusAtoms_.push_back(XCB_ATOM_WM_CLASS);
        ++desktopChanges_;
    }
    // The focus moves without an event to this connection: it is asked, with the window under the
    // pointer for a focus that follows the pointer, in one round trip.
    const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(connection_);
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(connection_, root_);
    Reply focusReply(xcb_get_input_focus_reply(connection_, focusCookie, nullptr));
    Reply pointerReply(xcb_query_pointer_reply(connection_, pointerCookie, nullptr));
    // The focus, and beside it the window under the pointer, which stays 0 unless the focus
    // follows the pointer. Mere pointer movement therefore does not count as a change otherwise.
    std::array<WindowId, 2> front{};
    if (focusReply) front[0] = focusReply->focus;
    if (front[0] == XCB_INPUT_FOCUS_POINTER_ROOT && pointerReply) front[1] = pointerReply->child;
    if (front != front_) {
        front_ = front;
        ++desktopChanges_;
    }
    return desktopChanges_;
}

// Counts events that may change the census. True means that the event was used up here and convert
// must not give it out; false lets it go on to the caller, counted or not.
bool XcbDisplayServer::countDesktopChange(const void* raw) {
    if (!followingDesktop_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    // The top bit marks events sent by other clients with SendEvent; without it the type compares
    // as usual.
    const uint8_t type = event->response_type & 0x7f;
    switch (type) {
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CREATE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_GRAVITY_NOTIFY: {
        ++desktopChanges_;
        // The root's children as the census follows them, not as a caller asked to watch them.
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event); // `event` first in each
        const auto asked = asked_.find(root_);
        const bool watched = asked != asked_.end() && (asked->second & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        // Used up only when it is the root reporting on a child and no caller asked to watch the
        // root's children. Otherwise the event goes on and becomes a ChildChanged or the window's
        // own event.
        return e->event == root_ && e->window != root_ && !watched;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The program's own windows give their property events to the caller, and these do not
        // touch the count.
        if (ownWindow(e->window)) return false;
        // Just the properties that the census reads count. A program that keeps rewriting some
        // other one would otherwise make each census look stale.
        if (std::find(censusAtoms_.begin(), censusAtoms_.end(), e->atom) != censusAtoms_.end()) ++desktopChanges_;
        return true; // another program's window: only the census follows its properties
    }
    default:
        if (shapeEvent_ && type == shapeEvent_ + XCB_SHAPE_NOTIFY) {
            ++desktopChanges_;
            return true;
        }
        // Counted but not used up: convert still has to tell the caller that the display changed.
        if (randrEvent_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvent_ + XCB_RANDR_NOTIFY))
            ++desktopChanges_;
        return false;
    }
}

// Makes followed_ match the latest census, so that later property changes of those windows move
// the count. A new table is built up and swapped in at the end; windows missing from it are simply
// not carried over.
void XcbDisplayServer::followCensus(const std::vector<ChildFacts>& facts) {
    std::unordered_map<WindowId, uint32_t> now;
    now[root_] = followed_[root_];
    const auto follow = [&](WindowId w, bool frame) {
        // Own windows already send their property events through the standard mask. A window that
        // is its own client comes here twice, and the second time is skipped.
        if (!w || ownWindow(w) || now.contains(w)) return;
        now[w] = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (followed_.contains(w)) return; // chosen before
        // Entered into the old table as well, because writeMask reads that one and the new table
        // is not in place yet.
        followed_[w] = XCB_EVENT_MASK_PROPERTY_CHANGE;
        writeMask(w);
        if (frame && hasShape_) xcb_shape_select_input(connection_, w, 1); // its input shape
    };
    for (const ChildFacts& f : facts) {
        if (!f.traits.viewable) continue;
        follow(f.window, true);
        follow(f.client, false);
    }
    // Windows that left the list keep what was chosen on them until they go; their changes count
    // as changes, which asks the census again and no more.
    followed_ = std::move(now);
    xcb_flush(connection_);
}

void XcbDisplayServer::redraw(WindowId window) {
    if (!window) return;
    // The window and everything below it, as exposed; each paints itself at once.
    std::vector<WindowId> pending{window};
    // The list grows while it is walked, parents before children, so it is walked by index; an
    // iterator would not survive the growth. 4096 windows bound the work.
    for (size_t i = 0; i < pending.size() && i < 4096; ++i) {
        // A width and height of 0 mean the whole window, and the 1 asks for exposure events, which
        // is what makes the owner paint.
        xcb_clear_area(connection_, 1, pending[i], 0, 0, 0, 0);
        for (WindowId child : children(pending[i])) pending.push_back(child);
    }
    xcb_flush(connection_);
}

// Starts at the window with the focus and climbs to the root, since the full-screen state sits on
// the program's top-level window while the focus may be on a child of it. No focus at all counts
// as accepting.
std::optional<uint8_t> XcbDisplayServer::notificationState() {
    // No shell here says more than whether the window in front asked for full screen.
    const uint32_t netWmState = atom("_NET_WM_STATE"), fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
    WindowId front = focus();
    for (int depth = 0; front && depth < 64; ++depth) {
        // A window's state and its parent in one round trip.
        const xcb_get_property_cookie_t stateCookie =
            xcb_get_property(connection_, 0, front, netWmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 20);
        const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection_, front);
        Reply state(xcb_get_property_reply(connection_, stateCookie, nullptr));
        if (state && state->format == 32) {
            const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(state.p));
            // The length comes in bytes, four for each state.
            const int count = xcb_get_property_value_length(state.p) / 4;
            if (std::find(items, items + count, fullScreen) != items + count) {
                // The question about the parent is already on its way; without this its answer
                // would be kept for nobody.
                xcb_discard_reply(connection_, treeCookie.sequence);
                return kNotificationBusy;
            }
        }
        Reply tree(xcb_query_tree_reply(connection_, treeCookie, nullptr));
        const WindowId up = tree ? tree->parent : 0;
        // The root, or no parent at all: everything up to the top was looked at.
        if (!up || up == root_) break;
        front = up;
    }
    return kNotificationAcceptsAll;
}

// The descriptor of a second connection to the same display, separate from the one in daily use.
// It is opened on the first call and then kept. It stays this object's: the caller may write to it
// but must not close it. -1 means that it could not be opened.
int XcbDisplayServer::crashSocket() {
    if (!crashConnection_) {
        crashConnection_ = xcb_connect(name_.empty() ? nullptr : name_.c_str(), nullptr);
        if (xcb_connection_has_error(crashConnection_)) {
            // A failed connection is an object too and has to be released. Setting it back to null
            // lets the next call try again.
            xcb_disconnect(crashConnection_);
            crashConnection_ = nullptr;
            return -1;
        }
    }
    // What xcb still holds in its buffer goes out before the caller gets the bare descriptor.
    xcb_flush(crashConnection_);
    return xcb_get_file_descriptor(crashConnection_);
}

// Sends a message and waits until the target answers with a message of the type named `type` plus
// "_DONE", sent to the reply window. True is an answer in time; false is a time-out, a broken
// connection or no target. Other events that arrive meanwhile are kept for nextEvent.
bool XcbDisplayServer::sendAndWait(WindowId target, const std::string& type, const std::array<uint32_t, 5>& data,
                                   uint32_t milliseconds) {
    if (!target || xcb_connection_has_error(connection_)) return false;
    // An input-only window that is never shown, made once and used by all later calls. It only
    // gives the other side an address to answer to.
    if (!replyWindow_) {
        replyWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, 0, replyWindow_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = target;
    e.type = atom(type);
    std::copy(data.begin(), data.end(), e.data.data32);
    // The fifth item belongs to the protocol: whatever the caller put there is replaced by the
    // window to answer to.
    e.data.data32[4] = replyWindow_;
    xcb_send_event(connection_, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    const uint32_t done = atom(type + "_DONE");
    xcb_flush(connection_);

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Everything that has arrived is taken before sleeping, as poll sees just the socket and
        // not the events xcb has already read.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && m->type == done && m->window == replyWindow_) {
                std::free(event);
                return true;
            }
            queued_.push_back(event); // the window's, handed out later
        }
        const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Checked after the queue was emptied, so an answer that came at the last moment still
        // counts.
        if (passed.count() >= milliseconds || xcb_connection_has_error(connection_)) return false;
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // Waits for the rest of the time and no longer: with 500 ms asked for and 120 gone, 380.
        poll(&fd, 1, static_cast<int>(milliseconds - passed.count()));
    }
}

void XcbDisplayServer::setProperty(WindowId window, const std::string& name, const Property& value) {
    // A format other than 16 or 32 is sent as bytes. The request counts items, not bytes: 12 bytes
    // in format 32 are 3 items, and a remainder too short for an item is left out.
    const uint32_t itemBytes = value.format == 32 ? 4 : value.format == 16 ? 2 : 1;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), atom(value.type),
                        static_cast<uint8_t>(itemBytes * 8), static_cast<uint32_t>(value.bytes.size() / itemBytes),
                        value.bytes.data());
    xcb_flush(connection_);
}

// The whole property with its type by name, or nothing when the window or the property is missing.
// The limit of 1 << 20 units is 4 MiB; a longer value is cut there. Items stay in the machine's
// byte order, as setProperty expects them.
std::optional<Property> XcbDisplayServer::property(WindowId window, const std::string& name) {
    if (!window) return std::nullopt;
    Reply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 20),
        nullptr));
    if (!reply || reply->type == XCB_NONE) return std::nullopt;
    Property value;
    value.type = atomName(reply->type);
    value.format = reply->format;
    const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply.p));
    value.bytes.assign(bytes, bytes + xcb_get_property_value_length(reply.p)); // a length in bytes
    return value;
}

void XcbDisplayServer::deleteProperty(WindowId window, const std::string& name) {
    xcb_delete_property(connection_, window, atom(name));
    xcb_flush(connection_);
}

bool XcbDisplayServer::windowManaged() { return windowManagerRunning(); }

// The names behind a property that is a list of atoms, in the order given. The first sight of an
// atom costs a round trip in atomName, so a long list is slow once and quick afterwards.
std::vector<std::string> XcbDisplayServer::atomNames(WindowId window, const std::string& name) {
    std::vector<std::string> names;
    if (!window) return names;
    // The whole list: a manager's _NET_SUPPORTED runs past a hundred items.
    Reply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->format != 32) return names;
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
    for (int i = 0; i < xcb_get_property_value_length(reply.p) / 4; ++i) names.push_back(atomName(items[i]));
    return names;
}

// Adds or removes states such as full screen. There are two ways, because _NET_WM_STATE belongs to
// the manager while it has the window on show, and to the program before that.
void XcbDisplayServer::changeWindowState(WindowId window, bool add, const std::vector<std::string>& states) {
    if (!window || states.empty()) return;
    // A message carries two states: for three of them the first message names two, and the second
    // names one with 0 in the other place.
    if (isMapped(window) && windowManagerRunning()) {
        // The manager's request: add (1) or remove (0), two states at most, from an application (1).
        for (size_t i = 0; i < states.size(); i += 2)
            sendClientMessage(root_, window, "_NET_WM_STATE",
                              {add ? 1u : 0u, atom(states[i]), i + 1 < states.size() ? atom(states[i + 1]) : 0u, 1, 0},
                              true);
        return;
    }
    // Not shown, or nobody manages it: the property itself, which a manager reads when it shows it.
    std::vector<uint32_t> items;
    // The states named are taken out first in either case, then put at the end when adding, so
    // none is listed twice. {A, B} with {B, C} added becomes {A, B, C}; with {B} removed it is
    // {A}.
    for (const std::string& now : atomNames(window, "_NET_WM_STATE"))
        if (std::find(states.begin(), states.end(), now) == states.end()) items.push_back(atom(now));
    if (add)
        for (const std::string& state : states) items.push_back(atom(state));
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(items.size()), items.data());
    xcb_flush(connection_);
}

// Makes the window the desktop's background window, or an ordinary one again. Managers decide by
// type when they take a window over, so a managed one is withdrawn, rewritten and shown again.
void XcbDisplayServer::setDesktopRole(WindowId window, bool on) {
    if (!window) return;
    const bool shown = isMapped(window);
    const bool managed = shown && windowManagerRunning();
    // Before the properties are written, not after: a manager may clear the states of a window it
    // lets go.
    if (managed) withdraw(window);
    const uint32_t type = atom(on ? kDesktopType : "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &type);
    // Below the others on every workspace, in no taskbar or pager; neither full screen nor
    // maximised while it is the desktop.
    static const char* const desktopStates[] = {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                                "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_BELOW"};
    std::vector<uint32_t> items;
    // Turning the role on replaces the whole list, while turning it off removes the four desktop
    // states and leaves the others.
    if (on) {
        for (const char* state : desktopStates) items.push_back(atom(state));
    } else {
        for (const std::string& now : atomNames(window, "_NET_WM_STATE"))
            if (std::find(std::begin(desktopStates), std::end(desktopStates), now) == std::end(desktopStates))
                items.push_back(atom(now));
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(items.size()), items.data());
    // The value that stands for all workspaces. Turning the role off deletes the property, which
    // leaves the choice of workspace to the manager.
    const uint32_t everyWorkspace = 0xFFFFFFFF;
    if (on)
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32,
                            1, &everyWorkspace);
    else
        xcb_delete_property(connection_, window, atom("_NET_WM_DESKTOP"));
    if (managed) mapWindow(window);
    xcb_flush(connection_);
}

// A number to compare with the mark of an event. If the last request was number 41, the empty one
// gets 42 and 41 is returned; an event marked 41 or more was sent after the server had handled
// that request.
uint32_t XcbDisplayServer::requestMark() {
    // The request before an empty one: the last one sent. Events carry the last request the
    // server had handled.
    return xcb_no_operation(connection_).sequence - 1;
}

// A managed window has to be withdrawn in the way the manager expects; for one that is hidden or
// unmanaged a plain unmap is enough.
void XcbDisplayServer::withdrawWindow(WindowId window) {
    if (!window) return;
    if (isMapped(window) && windowManagerRunning())
        withdraw(window);
    else
        unmapWindow(window);
}

// With `on` the window goes past the manager, without frame or placement by it; without, it is the
// manager's again. The attribute is set between hiding and showing, because the server looks at it
// when the window is mapped.
void XcbDisplayServer::keepFromManager(WindowId window, bool on) {
    if (!window) return;
    bool shown = isMapped(window);
    if (on && !shown && mapAsked_.contains(window) && windowManagerRunning()) {
        // Asked shown, and not yet shown by the manager, which would still show it, framed, once
        // it was taken: it is waited for (2 s at most), then let go.
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             !shown && std::chrono::steady_clock::now() < end; shown = isMapped(window)) {
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, 20);
            // Moves what has arrived into the queue and drops nothing, since no window is named.
            // Events left unread on the socket would end each poll at once and turn the wait into
            // a busy loop.
            keepEventsBut(0);
        }
    }
    // The attribute counts when the window is next shown: a managed window is let go first.
    if (on && shown && windowManagerRunning())
        withdraw(window);
    else if (!on && shown)
        unmapWindow(window);
    const uint32_t value = on ? 1 : 0;
    xcb_change_window_attributes(connection_, window, XCB_CW_OVERRIDE_REDIRECT, &value);
    // Managers that draw no frame window (dwm, xmonad) give the window a border of the server's
    // own: the program's window has none, or it would lie a border's width off its place.
    if (on) {
        const uint32_t noBorder = 0;
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_BORDER_WIDTH, &noBorder);
    }
    // Shown again only when it was taken from the manager. Given back to the manager, it stays
    // hidden until mapWindow is called.
    if (on && shown) mapWindow(window);
    xcb_flush(connection_);
}

// Hides a managed window and waits until the manager has let it go, for 2 s at most. Going on
// sooner would race with the manager, which could still reparent the window or rewrite its state
// after the caller has changed it.
void XcbDisplayServer::withdraw(WindowId window) {
    mapAsked_.erase(window);
    xcb_unmap_window(connection_, window);
    // As the conventions between clients ask: a synthetic unmap to the root as well.
    xcb_unmap_notify_event_t e{};
    e.response_type = XCB_UNMAP_NOTIFY;
    e.event = root_;
    e.window = window;
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(connection_);
    const uint32_t wmState = atom("WM_STATE");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        // Let go: back in the root, and no longer in the normal or iconic state.
        const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection_, window);
        const xcb_get_property_cookie_t stateCookie =
            xcb_get_property(connection_, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
        Reply tree(xcb_query_tree_reply(connection_, treeCookie, nullptr));
        Reply state(xcb_get_property_reply(connection_, stateCookie, nullptr));
        uint32_t value = 0;
        // WM_STATE 0 is the withdrawn state; some managers write that and others remove the
        // property, and both count. The parent has to be the root again as well, since a window
        // still in its frame is not free yet.
        const bool released = tree && tree->parent == root_ && (!firstCardinal(state.p, value) || value == 0);
        // Runs in every round, the last one included, so that the unmap and reparent events of
        // this passage do not reach the caller as a minimise.
        keepEventsBut(window);
        // Without an answer about the tree the window no longer exists, and there is nothing left
        // to wait for.
        if (!tree || released || std::chrono::steady_clock::now() >= end) return;
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&fd, 1, 20);
    }
}

// Moves all events that have arrived to the end of queued_, in their order, and drops the unmap
// and reparent events of `window`. With 0 everything is kept. nextEvent reads queued_ first, so
// the order the server sent them in holds.
void XcbDisplayServer::keepEventsBut(WindowId window) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const uint8_t type = event->response_type & 0x7f;
        const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        const auto* reparented = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        // Both pointers look at the same block, and a field is read only after the type says which
        // layout it has.
        const bool its = window && ((type == XCB_UNMAP_NOTIFY && unmap->window == window) ||
                                    (type == XCB_REPARENT_NOTIFY && reparented->window == window));
        if (its)
            std::free(event); // the window's own passage, not a minimise
        else
            queued_.push_back(event);
    }
}

// Also for windows of other programs: their moves, showing, hiding and end then come as the same
// events as the program's own.
void XcbDisplayServer::followWindow(WindowId window, bool on) {
    askEvents(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, on);
}

// `target` is the window the event is sent to, `about` the one it names. Requests to a manager go
// to the root about some window.
void XcbDisplayServer::sendClientMessage(WindowId target, WindowId about, const std::string& type,
                                         const std::array<uint32_t, 5>& data, bool toManagers) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = about;
    e.type = atom(type);
    std::copy(data.begin(), data.end(), e.data.data32);
    // With this mask on the root the event reaches the clients that listen for changes to its
    // children, the manager among them. Without a mask it goes to the client that made the target.
    const uint32_t mask =
        toManagers ? XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_send_event(connection_, 0, target, mask, reinterpret_cast<const char*>(&e));
    xcb_flush(connection_);
}

WindowId XcbDisplayServer::selectionOwner(const std::string& selection) {
    Reply reply(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom(selection)), nullptr));
    return reply ? reply->owner : 0;
}

std::optional<std::array<int32_t, 2>> XcbDisplayServer::pointer() {
    Reply reply(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    // On a display with several screens the pointer may be on another one, where its position
    // means nothing here.
    if (!reply || !reply->same_screen) return std::nullopt;
    return std::array<int32_t, 2>{reply->root_x, reply->root_y};
}

WindowId XcbDisplayServer::windowAt(int32_t x, int32_t y) {
    // Down from the root through the child holding the point, as far as it goes.
    WindowId at = 0;
    xcb_window_t from = root_;
    int16_t px = static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
    int16_t py = static_cast<int16_t>(std::clamp<int32_t>(y, INT16_MIN, INT16_MAX));
    // The point is translated from the root afresh in each step, so it need not be carried from
    // window to window. The walk ends at a window with no child under the point; 64 bounds it if
    // the tree changes meanwhile.
    for (int depth = 0; depth < 64; ++depth) {
        Reply reply(xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, root_, from, px, py),
                                                    nullptr));
        if (!reply || !reply->child) break;
        at = from = reply->child;
    }
    // 0 when the point lies on the bare root.
    return at;
}

// The server refuses the focus to a window that is not viewable. The refusal is not awaited; it
// arrives as an error that convert drops.
void XcbDisplayServer::giveFocus(WindowId window) {
    if (!window) return;
    // Back to wherever the pointer is should the window go, until a manager gives it to another.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

// The window that gets the keys, or 0 for none. When the focus follows the pointer, the deepest
// window under the pointer is given.
WindowId XcbDisplayServer::focus() {
    // The pointer is asked for along with the focus, in case the focus follows it: one round
    // trip instead of two.
    const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(connection_);
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(connection_, root_);
    Reply reply(xcb_get_input_focus_reply(connection_, focusCookie, nullptr));
    if (!reply || reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
        // The pointer was asked for just in case; its answer must be given up, or xcb would keep
        // it.
        xcb_discard_reply(connection_, pointerCookie.sequence);
        return reply && reply->focus != XCB_NONE ? reply->focus : 0;
    }
    // With the focus following the pointer, the window in front is the one under it.
    Reply at(xcb_query_pointer_reply(connection_, pointerCookie, nullptr));
    if (!at || !at->same_screen) return 0;
    return windowAt(at->root_x, at->root_y);
}

uint32_t XcbDisplayServer::fallbackDpi() {
    // The desktop's font DPI (Xft.dpi in the resource database), else 96.
    Reply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atoms_.resourceManager, XCB_ATOM_STRING, 0, 16384),
        nullptr));
    if (!reply || reply->format != 8) return 96;
    // Copied into a string because strtod needs a zero byte at the end, which the property does
    // not promise.
    const std::string text(static_cast<const char*>(xcb_get_property_value(reply.p)),
                           static_cast<size_t>(xcb_get_property_value_length(reply.p)));
    const std::string key = "Xft.dpi:";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // The key has to begin a line, so that "other.Xft.dpi:" is not taken for it.
        if (at != 0 && text[at - 1] != '\n') continue;
        const double dpi = std::strtod(text.c_str() + at + key.size(), nullptr);
        // "Xft.dpi:\t144" gives 144. Text that is no number reads as 0, falls out of the range,
        // and the search goes on to the next such line.
        if (dpi >= 1 && dpi < 10000) return static_cast<uint32_t>(std::lround(dpi));
    }
    return 96;
}

// The monitors with their place, DPI and work area. The list is empty only when not even the
// screen can be found in the connection's setup.
std::vector<Monitor> XcbDisplayServer::monitors() {
    std::vector<Monitor> list;
    const auto dpiOf = [&](int64_t pixels, int64_t millimetres) {
        // Pixels over inches: 1920 pixels on 508 mm are 1920 * 25.4 / 508 = 96. Projectors and
        // virtual screens often give 0 mm, and then the desktop's font DPI stands in.
        return millimetres > 0 ? static_cast<uint32_t>(std::lround(pixels * 25.4 / millimetres)) : fallbackDpi();
    };
    // The monitors and the work area in one round trip.
    std::optional<xcb_randr_get_monitors_cookie_t> monitorsCookie;
    // The 1 asks for active monitors alone.
    if (randrMonitors_) monitorsCookie = xcb_randr_get_monitors(connection_, root_, 1);
    const xcb_get_property_cookie_t areaCookie =
        xcb_get_property(connection_, 0, root_, atoms_.workArea, XCB_ATOM_CARDINAL, 0, 4);
    if (monitorsCookie) {
        Reply reply(xcb_randr_get_monitors_reply(connection_, *monitorsCookie, nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.p); it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* info = it.data;
                Monitor m;
                m.deviceName = atomName(info->name); // an atom's name never changes: kept once read
                m.monitorRect = {info->x, info->y, info->x + info->width, info->y + info->height};
                m.dpi = dpiOf(info->width, info->width_in_millimeters);
                m.primary = info->primary != 0;
                list.push_back(std::move(m));
            }
        }
    }
    // Also reached when the server knows the request but gave no answer or no monitors.
    if (list.empty()) {
        // No RandR monitors: the screen is the one monitor.
        const xcb_screen_t* screen = nullptr;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem; xcb_screen_next(&it))
            if (it.data->root == root_) screen = it.data;
        if (!screen) {
            // The work area was asked for along with the monitors and is not read on this way out.
            xcb_discard_reply(connection_, areaCookie.sequence);
            return list;
        }
        Monitor m;
        m.deviceName = "screen";
        m.monitorRect = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
        m.dpi = dpiOf(screen->width_in_pixels, screen->width_in_millimeters);
        m.primary = true;
        list.push_back(std::move(m));
    }
    // The desktop's work area, when one says it, trims every monitor.
    ScreenRect work;
    Reply area(xcb_get_property_reply(connection_, areaCookie, nullptr));
    // Four items of 4 bytes, the first workspace's area; anything shorter is ignored.
    if (area && area->format == 32 && xcb_get_property_value_length(area.p) >= 16) {
        const auto* v = static_cast<const int32_t*>(xcb_get_property_value(area.p));
        // The property gives x, y, width and height, while the rectangle wants its far edges.
        work = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    }
    for (Monitor& m : list) {
        // With a 30-pixel panel on top, a monitor of 1920 by 1080 and an area of {0, 30, 1920,
        // 1080} give a work area from 30 to 1080. A monitor that the area does not touch keeps its
        // whole rectangle, so no monitor is left without a work area.
        const ScreenRect trimmed = work.empty() ? ScreenRect{} : intersection(m.monitorRect, work);
        m.workRect = trimmed.empty() ? m.monitorRect : trimmed;
    }
    return list;
}

bool XcbDisplayServer::windowManagerRunning() {
    if (managerWindow() != 0) return true;
    // A manager that does not name itself (twm; xmonad and others in their plain configurations)
    // still redirects the root's children: the root's events, as all clients chose them, say so.
    Reply reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    // Only one client at a time may redirect the root's children, and that one is the window
    // manager.
    return reply && (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
}

// The window a manager keeps open to say that it runs, or 0.
WindowId XcbDisplayServer::managerWindow() {
    Reply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atoms_.supportingWmCheck, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.p) < 4) return 0;
    const WindowId check = *static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
    // The property outlives a manager that crashed, so the window it names is looked for before it
    // is believed.
    return exists(check) ? check : 0;
}

bool XcbDisplayServer::sameClient(WindowId a, WindowId b) const {
    // The server hands every client the same mask and a base of its own.
    const uint32_t mask = xcb_get_setup(connection_)->resource_id_mask;
    // An id is the client's base plus a number within the mask. With mask 0x001FFFFF, 0x02400007
    // and 0x02400123 both come down to 0x02400000 and share a client. 0 matches nothing, so "no
    // manager" is nobody's.
    return a && b && (a & ~mask) == (b & ~mask);
}

FrameInsets XcbDisplayServer::frameInsets(uint32_t) {
    // Without a window manager nothing frames the window. With one, the frame it gave a window of
    // ours (_NET_FRAME_EXTENTS, read as it changes); before it gave one, it is asked for the frame
    // an ordinary window would get, and a frame is assumed when it does not say.
    if (!windowManagerRunning()) return FrameInsets{};
    if (!frameExtents_) {
        // A window that is never shown, with the normal visual, for the manager to measure. It is
        // destroyed below whether or not an answer came.
        const WindowId probe = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_, 0, nullptr);
        sendClientMessage(root_, probe, "_NET_REQUEST_FRAME_EXTENTS", {}, true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // Half a second at most. The answer is a property on the probe, so it is read again in
        // each round, while the events that come in are kept for later.
        while (!frameExtents_ && std::chrono::steady_clock::now() < end) {
            // Here zeros are an answer too: the manager says that it draws no frame.
            readFrameExtents(probe, true);
            if (frameExtents_) break;
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&fd, 1, 20);
            keepEventsBut(0);
        }
        xcb_destroy_window(connection_, probe);
        xcb_flush(connection_);
        // A manager that does not say is asked once; its frames, when it sets them, count later.
        if (!frameExtents_) {
            // Filling in the assumed frame ends the asking, so that a silent manager costs the
            // half second once. frameAssumed_ marks the value as one to be replaced by a later
            // assumeFrame or by real extents.
            frameExtents_ = assumedFrame_;
            frameAssumed_ = true;
        }
    }
    return *frameExtents_;
}

// The frame to go by when the manager does not tell. If an assumed one is already in use it
// changes at once; a frame the manager told stays.
void XcbDisplayServer::assumeFrame(const FrameInsets& insets) {
    assumedFrame_ = insets;
    if (frameAssumed_) frameExtents_ = insets;
}

// The manager's name for keeping and comparing, or empty when none names itself: printable ASCII,
// at most 64 characters, no spaces at either end.
std::string XcbDisplayServer::windowManagerName() {
    const WindowId check = managerWindow();
    if (!check) return {};
    std::string said;
    if (const std::optional<Property> name = property(check, "_NET_WM_NAME"); name && name->format == 8)
        said.assign(name->bytes.begin(), name->bytes.end());
    // Window Maker's window says nothing: the program that made it does.
    if (said.empty()) said = host::processName(processOf(check));
    std::string name;
    for (char c : said)
        if (c >= 0x20 && c <= 0x7E) name += c;
    // With nothing but spaces the search gives npos, and the erase then clears the whole name.
    name.erase(0, name.find_first_not_of(' '));
    name.resize(std::min<size_t>(name.size(), 64));
    // After the cut to 64, because the cut itself can leave a space at the end. In an empty name
    // npos + 1 is 0 and nothing is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// Takes the frame sizes the manager wrote on a window as those of an ordinary window, unless the
// window's state says that it is none now. Whatever is rejected leaves the earlier value in place.
void XcbDisplayServer::readFrameExtents(WindowId window, bool evenNone) {
    Reply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.p) < 16) return;
    // The property lists left, right, top, bottom, and the second and third change places below:
    // 4, 4, 24, 4 becomes left 4, top 24, right 4, bottom 4.
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
    // Left, right, top, bottom. None at all is what a full-screen or a desktop window has, not the
    // frame a window of ours gets back when it is ordinary again.
    const FrameInsets extents{int32_t(v[0]), int32_t(v[2]), int32_t(v[1]), int32_t(v[3])};
    if (!evenNone && extents == FrameInsets{}) return;
    // A maximised window's frame loses its borders: not the frame of a normal window either.
    for (const std::string& state : atomNames(window, "_NET_WM_STATE"))
        if (state.starts_with("_NET_WM_STATE_MAXIMIZED") || state == "_NET_WM_STATE_FULLSCREEN") return;
    frameExtents_ = extents;
    // From here on the value is one the manager told, and assumeFrame no longer replaces it.
    frameAssumed_ = false;
}

// The server counts suspensions for each client, so as many calls with false are needed as there
// were with true. It lifts them itself when the connection ends.
void XcbDisplayServer::keepDisplayOn(bool on) {
    if (!hasScreenSaver_) return;
    xcb_screensaver_suspend(connection_, on ? 1 : 0);
    xcb_flush(connection_);
}

namespace {
// An event about a child as its parent reports it. `change` names showing and hiding; moves,
// restacking, reparenting and creation stay `other`.
DisplayEvent childChanged(WindowId parent, WindowId child, ChildChange change = ChildChange::other) {
    DisplayEvent d;
    d.kind = EventKind::ChildChanged;
    d.window = child;
    d.parentWindow = parent;
    d.childChange = change;
    return d;
}
} // namespace

// Turns one X event into the program's own kind, and does what has to happen along the way: count
// desktop changes, track held keys, read frame sizes, reload the keymap. Nothing is returned when
// the event has no meaning for the caller. `raw` stays the caller's to free.
std::optional<DisplayEvent> XcbDisplayServer::convert(const void* raw) {
    // First of all, so that the count also sees events which are dropped further down.
    if (countDesktopChange(raw)) return std::nullopt;
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    const uint8_t type = event->response_type & 0x7f;
    DisplayEvent d;
    // xcb widens the 16-bit number on the wire to 32 bits, which makes it comparable with what
    // requestMark gives.
    d.mark = event->full_sequence;
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
        d.kind = type == XCB_KEY_PRESS ? EventKind::KeyPress : EventKind::KeyRelease;
        d.window = e->event;
        d.timeMs = e->time;
        d.keysym = keysymOf(e->detail, e->state);
        d.modifiers = modifiersOf(e->state);
        // Inserting fails when the key is already down, and that makes the press a repeat. A
        // release takes the key out again.
        if (type == XCB_KEY_PRESS)
            d.repeat = !keysDown_.insert(e->detail).second;
        else
            keysDown_.erase(e->detail);
        return d;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
        d.kind = type == XCB_BUTTON_PRESS ? EventKind::ButtonPress : EventKind::ButtonRelease;
        d.window = e->event;
        d.timeMs = e->time;
        d.button = e->detail;
        d.modifiers = modifiersOf(e->state);
        d.x = e->event_x;
        d.y = e->event_y;
        return d;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        d.kind = EventKind::PointerMotion;
        d.window = e->event;
        d.timeMs = e->time;
        d.modifiers = modifiersOf(e->state);
        d.x = e->event_x;
        d.y = e->event_y;
        return d;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // The two differ when the event was asked for on the parent, so it is news about a child
        // and not about the window itself.
        if (e->event != e->window) return childChanged(e->event, e->window);
        if (e->window == root_) {
            // The screen changed size, or its monitors were set anew (sent even when its size stays).
            d.kind = EventKind::DisplayChanged;
            d.window = root_;
            return d;
        }
        // A window manager's frame makes the event's position relative to the frame: ask the root.
        const std::optional<ScreenRect> rect = geometry(e->window);
        // The window went before the question reached the server. Otherwise the rectangle is the
        // one of now, which may be newer than the event.
        if (!rect) return std::nullopt;
        d.kind = EventKind::Configured;
        d.window = e->window;
        d.rect = *rect;
        return d;
    }
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (e->event != e->window) return childChanged(e->event, e->window, ChildChange::shown);
        d.kind = EventKind::Mapped;
        d.window = e->window;
        return d;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (e->event != e->window) return childChanged(e->event, e->window, ChildChange::hidden);
        d.kind = EventKind::Unmapped;
        d.window = e->window;
        return d;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // The parent's report of the end is dropped. A child that was on show was reported as
        // hidden just before, since the server unmaps a window when it destroys it.
        if (e->event != e->window) return std::nullopt;
        d.kind = EventKind::Destroyed;
        d.window = e->window;
        return d;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
        d.window = e->window;
        // Other messages under WM_PROTOCOLS go on and come out as a plain ClientMessage.
        if (e->format == 32 && e->type == atoms_.protocols && e->data.data32[0] == atoms_.deleteWindow) {
            d.kind = EventKind::CloseRequest;
            return d;
        }
        // What post sends, read back in the same order: message, wParam, lParam.
        if (e->format == 32 && e->type == atoms_.message) {
            d.kind = EventKind::Posted;
            d.message = e->data.data32[0];
            d.wParam = e->data.data32[1];
            d.lParam = e->data.data32[2];
            return d;
        }
        // Messages in format 8 or 16 cannot be read as five 32-bit items and are dropped.
        if (e->format != 32) return std::nullopt;
        d.kind = EventKind::ClientMessage;
        d.name = atomName(e->type);
        std::copy(e->data.data32, e->data.data32 + 5, d.data.begin());
        return d;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // Read before the event is given out, so that a caller who reacts to it already gets the
        // new sizes from frameInsets. When the property is deleted, the last known frame stays.
        if (e->atom == atom("_NET_FRAME_EXTENTS") && e->state == XCB_PROPERTY_NEW_VALUE) readFrameExtents(e->window, false);
        d.kind = EventKind::PropertyChanged;
        d.window = e->window;
        d.timeMs = e->time;
        d.name = atomName(e->atom);
        return d;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (e->event != e->window) return childChanged(e->event, e->window);
        d.kind = EventKind::Reparented;
        d.window = e->window;
        d.parentWindow = e->parent;
        return d;
    }
    case XCB_CREATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        // This event names the parent in a field of its own; the new window cannot have asked for
        // events yet.
        return childChanged(e->parent, e->window);
    }
    case XCB_FOCUS_OUT: {
        const auto* e = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        // A key held while the focus leaves would otherwise stay in the set, and its next press
        // would pass for a repeat.
        keysDown_.clear(); // their releases go elsewhere now
        d.kind = EventKind::FocusOut;
        d.window = e->event;
        return d;
    }
    case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        // `count` says how many exposures of the same batch follow. Waiting for the last one makes
        // one repaint out of a batch.
        if (e->count != 0) return std::nullopt;
        d.kind = EventKind::Exposed;
        d.window = e->window;
        return d;
    }
    case XCB_MAPPING_NOTIFY:
        // The keymap is a copy kept on this side; without reading it anew, keys would go on giving
        // their old symbols.
        loadKeymap();
        return std::nullopt;
    default:
        if (randrEvent_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvent_ + XCB_RANDR_NOTIFY)) {
            d.kind = EventKind::DisplayChanged;
            d.window = root_;
            return d;
        }
        return std::nullopt; // errors of requests on windows already gone, and the rest
    }
}

// Takes over the events xcb has already read while it waited for some answer, without touching the
// socket. True when there is something for nextEvent.
bool XcbDisplayServer::pullQueued() {
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(connection_)) queued_.push_back(e);
    return !queued_.empty();
}

// Gives the next event that means something to the caller, or nothing when none has arrived; it
// does not wait for one. Events that convert uses up are passed over in the same call.
std::optional<DisplayEvent> XcbDisplayServer::nextEvent() {
    for (;;) {
        void* raw = nullptr;
        // The kept events arrived before anything still in the connection, so they go first.
        if (!queued_.empty()) {
            raw = queued_.front();
            queued_.pop_front();
        } else {
            raw = xcb_poll_for_event(connection_);
        }
        if (!raw) return std::nullopt;
        // Frees the event when this round of the loop ends, after convert has copied out what it
        // needs.
        Reply event(static_cast<xcb_generic_event_t*>(raw));
        if (std::optional<DisplayEvent> d = convert(raw)) return d;
    }
}

// Sleeps until an event, one of the wake descriptors or the time-out. The wake descriptors are
// only watched: their owner has to read them empty, or the next wait returns at once.
void XcbDisplayServer::wait(uint32_t milliseconds, std::span<const int> wakeFds) {
    // Requests still in the buffer would never reach the server during the sleep, and the events
    // they cause could not wake it.
    xcb_flush(connection_);
    // Events that were already read no longer show on the socket, so poll would sleep in spite of
    // them.
    if (pullQueued()) return;
    std::vector<pollfd> fds;
    // A broken connection would wake the poll at once for ever; then only the time-out and the
    // wake descriptors end the wait.
    if (!xcb_connection_has_error(connection_)) fds.push_back({xcb_get_file_descriptor(connection_), POLLIN, 0});
    for (int fd : wakeFds)
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    // poll takes a signed number, and a negative one means to wait for ever: 0xFFFFFFFF is cut to
    // 2147483647 ms and does not become -1.
    poll(fds.data(), fds.size(), static_cast<int>(std::min<uint32_t>(milliseconds, INT32_MAX)));
}

// Once a connection has failed it stays failed, so true is final for this object.
bool XcbDisplayServer::closed() { return xcb_connection_has_error(connection_) != 0; }

// Leaves a message for the program that made the window, which gets it from nextEvent as a Posted
// event. It works for this program's own windows as well as another's.
bool XcbDisplayServer::post(WindowId window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atoms_.message;
    e.data.data32[0] = message;
    e.data.data32[1] = wParam;
    e.data.data32[2] = lParam;
    // No event mask: the event goes to the client that made the window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // True says that the message was written to the connection, not that the window exists or that
    // anyone has read it.
    return xcb_flush(connection_) > 0;
}

// Lends the connection and gives no ownership, so whatever is drawn through it has to end before
// this object does.
SurfaceTarget XcbDisplayServer::surfaceTarget(WindowId window) { return {connection_, window}; }

} // namespace orv::win::detail
