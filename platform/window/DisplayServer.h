#pragma once
// The display-server seam: every request the window shell makes of the display, in one interface.
// XcbDisplayServer speaks to a real X server; FakeDisplayServer keeps an in-memory window tree
// with monitors and a scripted clock, so the shell's rules run unchanged on both.
//
// Windows are X window ids. A window's rectangle here is always its own area (the client area)
// in screen pixels; any frame a window manager adds lies outside it (`frameInsets`).
//
// Threads: the window that owns the server calls everything on the main thread, except `post`,
// which any thread may call to wake that thread with a message.

#include "platform/window/Monitor.h"
#include "platform/window/ScreenRect.h"
#include "platform/window/WindowFitting.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::win::detail {

using WindowId = uint32_t; // 0 is no window

// The answer of `registerClass` when the class was registered before; any other non-zero answer
// is a failure's number.
inline constexpr uint32_t kClassAlreadyExists = 1410;

struct WindowSpec {
    std::string className;         // the WM_CLASS the window carries
    std::string title;             // UTF-8
    ScreenRect rect;               // its area in screen pixels (relative to `parent` when set)
    WindowId parent = 0;           // 0: a top-level window
    bool overrideRedirect = false; // not managed by the window manager (popups, companions)
    bool inputOnly = false;        // takes the pointer and shows nothing: what lies below shows
};

// Where `restack` puts a window among its siblings.
enum class StackMode : uint8_t {
    Above,  // just in front of the sibling
    Below,  // just behind the sibling
    Top,    // in front of all (no sibling)
    Bottom, // behind all (no sibling)
};

// A window property's value: its type's name, bits per item (8, 16 or 32) and the items in the
// machine's byte order.
struct Property {
    std::string type;
    uint8_t format = 8;
    std::vector<uint8_t> bytes;

    bool operator==(const Property&) const = default;
};

// Modifier keys held at an input event.
inline constexpr uint32_t kModShift = 1;
inline constexpr uint32_t kModControl = 2;
inline constexpr uint32_t kModAlt = 4;

enum class EventKind : uint8_t {
    KeyPress,
    KeyRelease,
    ButtonPress,
    ButtonRelease,
    PointerMotion,
    Configured,     // the window's rectangle changed (or was stated again)
    Mapped,
    Unmapped,       // hidden or iconified
    Destroyed,
    CloseRequest,   // the window manager asks the window to close
    Posted,         // a message `post` sent
    ClientMessage,  // another client's message: `name` is its type, `data` its items
    PropertyChanged, // `name` is the property's name
    Reparented,     // `parentWindow` is the new parent
    ChildChanged,   // a child of a window under `watchChildren` was made, shown, hidden or restacked;
                    // `window` is the child, `parentWindow` the watched window
    DisplayChanged, // monitors, their outputs or the screen's size changed
    FocusOut,
    Exposed,
};

// The class of the window that takes the clicks of a full-screen picture kept from a window manager
// that left its own hold on them; it lies just in front of the picture.
inline constexpr const char* kClickCatcherClass = "OrvaneClicks";

// What became of a child under `watchChildren`, when the event says.
enum class ChildChange : uint8_t { other, shown, hidden };

struct DisplayEvent {
    EventKind kind = EventKind::Exposed;
    WindowId window = 0;
    uint32_t timeMs = 0;    // the server's clock in milliseconds (wraps)
    uint32_t keysym = 0;    // keys: the key's unshifted symbol
    uint32_t button = 0;    // buttons: 1 left, 2 middle, 3 right, 4 and 5 the wheel
    uint32_t modifiers = 0; // keys, buttons, motion: kMod* held at the event
    bool repeat = false;    // key presses: an auto-repeat of a held key
    int32_t x = 0;          // pointer events: window coordinates
    int32_t y = 0;
    ScreenRect rect;        // Configured: the window's area in screen pixels
    uint32_t message = 0;   // Posted
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    std::string name;       // ClientMessage, PropertyChanged
    std::array<uint32_t, 5> data{}; // ClientMessage
    WindowId parentWindow = 0;      // Reparented
    ChildChange childChange = ChildChange::other; // ChildChanged: shown or hidden, as it was then
    // The program's requests the display had handled when it made the event (`requestMark`).
    uint32_t mark = 0;
};

// Whether an event marked `eventMark` was made once the display had handled the requests up to
// `requestMark` (marks wrap).
inline bool madeAfter(uint32_t eventMark, uint32_t requestMark) { return int32_t(eventMark - requestMark) >= 0; }

// How a window shows itself to the desktop, as the census reads it.
struct WindowTraits {
    bool viewable = false;   // mapped (or iconified: a minimised window still counts as shown)
    bool iconic = false;     // minimised
    bool cloaked = false;    // on another virtual desktop than the current one
    bool layered = false;    // blended with what lies below (an opacity of its own)
    bool transparent = false; // clicks pass through it (an empty input shape)
    bool noActivate = false; // it never takes the keyboard
    bool alphaKnown = false; // `alpha` was read
    uint8_t alpha = 255;     // its constant opacity
    bool colourKey = false;  // parts of it are cut out by a colour
    uint16_t border = 0;     // the width of the border drawn around its rectangle
    bool inputOnly = false;  // takes input only and draws nothing
    bool emptyShape = false; // shaped to nothing: nothing of it shows
    bool managersOwn = false; // made by the window manager (its frames, its bars)
};

// One child window as the desktop census reads it (`DisplayServer::childFacts`). A window
// manager's frame is read as the screen shows it (its rectangle, its border, whether it is shown)
// and as the program inside it says (the client's state, workspace, opacity, process and class).
struct ChildFacts {
    WindowId window = 0;
    WindowTraits traits;            // only `viewable` and `iconic` for a window that is not viewable
    std::optional<ScreenRect> rect; // `geometry`; read for viewable windows only
    uint32_t process = 0;           // `processOf`; viewable windows only
    std::string className;          // viewable windows only
    WindowId client = 0;            // `clientOf`; viewable windows only
    std::string type;               // the client's first _NET_WM_WINDOW_TYPE; viewable windows only
};

inline constexpr const char* kDesktopType = "_NET_WM_WINDOW_TYPE_DESKTOP";
inline constexpr const char* kDockType = "_NET_WM_WINDOW_TYPE_DOCK";

// The notification states a shell reports, as numbers.
inline constexpr uint8_t kNotificationBusy = 1;       // a full-screen application is in front
inline constexpr uint8_t kNotificationFullScreen = 2; // a full-screen graphics application
inline constexpr uint8_t kNotificationPresentation = 3;
inline constexpr uint8_t kNotificationAcceptsAll = 5;

// What Vulkan needs to make a surface on a window: the xcb connection and the window; a null
// connection when the server is not an X server.
struct SurfaceTarget {
    void* connection = nullptr; // xcb_connection_t*
    uint32_t window = 0;
};

class DisplayServer {
public:
    virtual ~DisplayServer() = default;

    // The display's name for sentences (":99").
    virtual std::string name() = 0;
    virtual WindowId root() = 0;

    // Classes: names registered in this process. 0 on success, kClassAlreadyExists when it was
    // registered before, another number on failure.
    virtual uint32_t registerClass(const std::string& className) = 0;

    // Windows. `createWindow` gives 0 and the failure's number in `error` when it fails.
    virtual WindowId createWindow(const WindowSpec& spec, uint32_t& error) = 0;
    virtual void destroyWindow(WindowId window) = 0;
    virtual void mapWindow(WindowId window) = 0;
    virtual void unmapWindow(WindowId window) = 0;
    virtual void setTitle(WindowId window, const std::string& utf8) = 0;
    // `rect` is relative to the window's parent: screen pixels for a top-level window.
    virtual void moveResize(WindowId window, const ScreenRect& rect) = 0;
    // The least size the window manager lets the user give the window's area; also the window's base
    // size, which is what an embedding parent (a system tray) reads as the size it asks for.
    virtual void setMinimumSize(WindowId window, uint32_t width, uint32_t height) = 0;
    // The greatest size the window manager lets the user give the window's area. Both sizes join
    // what the window's size hints said before: its position stays the program's own.
    virtual void setMaximumSize(WindowId window, uint32_t width, uint32_t height) = 0;
    // The window's type as window managers read it ("_NET_WM_WINDOW_TYPE_UTILITY", ...).
    virtual void setWindowType(WindowId window, const std::string& type) = 0;
    // Moves `window` into `parent` (0: the root) at (x, y) relative to it; destroying the parent then
    // destroys it. 0 when it moved, else the display's error number.
    virtual uint32_t reparent(WindowId window, WindowId parent, int32_t x, int32_t y) = 0;
    virtual void restack(WindowId window, WindowId sibling, StackMode mode) = 0;
    // A hidden pointer over the window, or the usual one.
    virtual void setCursorVisible(WindowId window, bool visible) = 0;
    // Clicks pass through the window to whatever lies below it.
    virtual void setClickThrough(WindowId window, bool through) = 0;
    // Whether another client holds a grab of a pointer button on the window (a window manager may
    // leave its own on a window it let go): a click there goes to that client first.
    virtual bool othersHoldClicks(WindowId window) = 0;
    // Shows a picture of `width` x `height` pixels (0x00RRGGBB, rows top to bottom) in the window,
    // from its top-left corner. The window keeps no copy: it is put again when exposed.
    virtual void putImage(WindowId window, uint32_t width, uint32_t height, std::span<const uint32_t> pixels) = 0;

    // Keeps what the window shows now and has the server show it again wherever the window is
    // uncovered, until released: for a window whose painter waits (a menu or a message box holds
    // the loop). Released, uncovered parts are the window's to paint again.
    virtual void holdPicture(WindowId /*window*/, bool /*on*/) {}

    // Takes the pointer and the keyboard for `window` (a popup of the program's) until released:
    // clicks and keys on the program's own windows still go to them, all others to `window`, the
    // pointer's position relative to it. False when another program holds them.
    virtual bool grabInput(WindowId /*window*/) { return false; }
    virtual void releaseInput() {}

    // The tree. A window that is gone reads as absent, empty or 0.
    virtual bool exists(WindowId window) = 0;
    virtual std::optional<ScreenRect> geometry(WindowId window) = 0; // screen pixels
    virtual bool isMapped(WindowId window) = 0;
    virtual std::string className(WindowId window) = 0;              // WM_CLASS's class part
    virtual WindowId parent(WindowId window) = 0;
    virtual std::vector<WindowId> children(WindowId window) = 0;     // front to back
    // The process of the client that made the window; 0 when the server cannot tell.
    virtual uint32_t processOf(WindowId window) = 0;
    virtual WindowTraits traits(WindowId window) = 0;
    // The children of `window`, front to back, with what `traits`, `geometry`, `processOf` and
    // `className` say of each (the last three only of the viewable ones). A server may ask about
    // all of them at once rather than window by window.
    virtual std::vector<ChildFacts> childFacts(WindowId window);
    // Events about `window`'s children (ChildChanged) from now on, or no longer.
    virtual void watchChildren(WindowId window, bool on) = 0;
    // A count that moves whenever what `childFacts` of the root, `monitors` or the window in front
    // would say may have changed, as the server's events tell (windows shown, hidden, moved,
    // restacked, their states; monitors; the focus); counted from the first call. None when the
    // server cannot tell: every answer must then be asked again.
    virtual std::optional<uint64_t> desktopChanges() { return std::nullopt; }
    // Makes the window and all below it paint themselves again at once.
    virtual void redraw(WindowId window) = 0;
    // The user's notification state (kNotification*); none when it cannot be read.
    virtual std::optional<uint8_t> notificationState() = 0;
    // A socket of a connection of its own, opened on the first call and kept, on which a prepared
    // request can be written from a signal handler (write(2) only); -1 when there is none.
    virtual int crashSocket() = 0;

    // The window manager. Whether one runs (it owns _NET_SUPPORTING_WM_CHECK).
    virtual bool windowManaged() = 0;
    // The names of an ATOM-list property's items (_NET_WM_STATE, _NET_WM_WINDOW_TYPE); empty
    // without it.
    virtual std::vector<std::string> atomNames(WindowId window, const std::string& name) = 0;
    // Adds or removes items of _NET_WM_STATE ("_NET_WM_STATE_FULLSCREEN", ...): asked of the
    // window manager while it manages the shown window, else written into the property.
    virtual void changeWindowState(WindowId window, bool add, const std::vector<std::string>& states) = 0;
    // Makes a top-level window the desktop's wallpaper as window managers know it (of the desktop
    // type, on every workspace, out of taskbars and pagers, below other windows), or an ordinary
    // window again. Managers read these when a window is shown, so a shown window managed by one
    // is hidden and shown again around the change.
    virtual void setDesktopRole(WindowId window, bool on) = 0;
    // Hides a top-level window and waits (briefly) until a window manager has let it go, so that
    // what the manager reads when it is shown again (its type, states, frame, place) counts.
    virtual void withdrawWindow(WindowId window) = 0;
    // Takes a top-level window out of the window manager's hands (override-redirect: placed and
    // stacked by the program alone, as with no manager), or gives it back. Taking it out, a shown
    // window is let go by the manager and shown again; giving it back leaves it hidden, to be shown
    // once what the manager reads on showing it is written.
    virtual void keepFromManager(WindowId window, bool on) = 0;
    // The program's window inside a top-level window: a reparenting window manager's frame holds
    // it (the window that carries WM_STATE). The window itself when it is one or holds none.
    virtual WindowId clientOf(WindowId topLevel) = 0;
    // Destroyed, Configured, Mapped and Unmapped events of another program's window from now on,
    // or no longer.
    virtual void followWindow(WindowId window, bool on) = 0;

    // Properties by name.
    virtual void setProperty(WindowId window, const std::string& name, const Property& value) = 0;
    virtual std::optional<Property> property(WindowId window, const std::string& name) = 0;
    virtual void deleteProperty(WindowId window, const std::string& name) = 0;

    // Sends a client message of type `type` about `about` to `target`: to the window's owner, or
    // with `toManagers` to whoever manages `target`'s children (the window manager at the root).
    virtual void sendClientMessage(WindowId target, WindowId about, const std::string& type,
                                   const std::array<uint32_t, 5>& data, bool toManagers) = 0;

    // The window that owns a selection ("_NET_SYSTEM_TRAY_S0"); 0 when nobody owns it. Client
    // messages sent to the root for its structure listeners (a new owner's MANAGER message) come
    // back as ClientMessage events about the root.
    virtual WindowId selectionOwner(const std::string& /*selection*/) { return 0; }

    // Sends a client message to `target`'s owner carrying a window of the sender's in data[4] and
    // waits up to `milliseconds` for the owner to answer with a message of type `type` + "_DONE"
    // to that window. True when it answered in time. Other events that arrive meanwhile are kept.
    virtual bool sendAndWait(WindowId target, const std::string& type, const std::array<uint32_t, 5>& data,
                             uint32_t milliseconds) = 0;

    // The pointer's position in screen pixels; none when it is on another screen.
    virtual std::optional<std::array<int32_t, 2>> pointer() = 0;
    // The innermost shown window under a point in screen pixels, passing through windows that let
    // clicks through; 0 when only the root is there.
    virtual WindowId windowAt(int32_t x, int32_t y) = 0;
    // The window that has the keyboard (the one in front); 0 when none or unknown.
    virtual WindowId focus() = 0;
    // Gives the keyboard to a shown window of the program's that no window manager looks after
    // (one kept from the manager, which would otherwise give it the keyboard itself).
    virtual void giveFocus(WindowId window) = 0;

    // Monitors in the server's order, and the frame a managed top-level window gets at a DPI.
    virtual std::vector<Monitor> monitors() = 0;
    virtual FrameInsets frameInsets(uint32_t dpi) = 0;
    // The frame `frameInsets` gives while the manager has told none, in place of the one assumed of
    // every manager: the frame it was seen to draw before.
    virtual void assumeFrame(const FrameInsets& insets) = 0;
    // The window manager's name: its own word on the window that tells it runs, else the name of
    // the program that made that window; printable ASCII (other bytes left out, blanks at either end
    // too), at most 64 characters. Empty without a manager or for one that names itself nowhere.
    virtual std::string windowManagerName() = 0;

    // Keeps the screen saver and display sleep away while on.
    virtual void keepDisplayOn(bool on) = 0;

    // Events: the next one already received, without blocking.
    virtual std::optional<DisplayEvent> nextEvent() = 0;
    // The mark of the requests sent so far: an event made once the display had handled them
    // carries a mark no smaller (`madeAfter`). A window manager answers a request later still,
    // so such an event may yet tell of what it did before.
    virtual uint32_t requestMark() = 0;
    // Blocks until an event is there, one of `wakeFds` (-1 entries ignored) is readable, or
    // `milliseconds` passed. Returns at once when an event is already queued.
    virtual void wait(uint32_t milliseconds, std::span<const int> wakeFds) = 0;
    // The connection to the display is gone for good (the server ended or dropped it).
    virtual bool closed() = 0;
    // Queues a message for `window`'s owner, who reads it as a Posted event. Any thread.
    virtual bool post(WindowId window, uint32_t message, uint32_t wParam, uint32_t lParam) = 0;

    virtual SurfaceTarget surfaceTarget(WindowId window) = 0;
};

inline std::vector<ChildFacts> DisplayServer::childFacts(WindowId window) {
    std::vector<ChildFacts> facts;
    for (WindowId child : children(window)) {
        ChildFacts f;
        f.window = child;
        f.traits = traits(child);
        if (f.traits.viewable) {
            f.client = clientOf(child);
            if (f.client != child) {
                // Shown as the frame is; the rest as the program inside says.
                const WindowTraits frame = f.traits;
                f.traits = traits(f.client);
                f.traits.viewable = true;
                f.traits.border = frame.border;
                f.traits.inputOnly = frame.inputOnly;
                f.traits.emptyShape = frame.emptyShape;
                f.traits.managersOwn = frame.managersOwn;
            }
            f.rect = geometry(child);
            f.process = processOf(f.client);
            f.className = className(f.client);
            const std::vector<std::string> types = atomNames(f.client, "_NET_WM_WINDOW_TYPE");
            if (!types.empty()) f.type = types.front();
        }
        facts.push_back(std::move(f));
    }
    return facts;
}

} // namespace orv::win::detail
