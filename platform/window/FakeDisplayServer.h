#pragma once
// An in-memory display server for tests of the window shell: a window tree with class names,
// titles, owners' process ids and stacking (children front to back), destroy cascades, several
// monitors each with its own DPI, a frame of chosen size, and a scripted clock that waiting
// advances instead of sleeping. Tests script input and the window manager's actions through the
// methods below and read back every request the shell made. Requests are counted as a real server
// numbers them (those that change something, and the question whether a manager runs), and an
// event carries the count when it was made, so a manager's answer made before the program's next
// request can be told from one made later.
//
// Threads: like the real one, everything on the thread that owns the window, except `post`.

#include "platform/window/ClassRegistry.h"
#include "platform/window/DisplayServer.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace orv::win::detail {

class FakeDisplayServer final : public DisplayServer {
public:
    struct Window {
        std::string className;
        std::string title;
        ScreenRect rect; // screen pixels; children move with their parent
        WindowId parent = 0;
        std::vector<WindowId> children; // front to back
        bool mapped = false;
        bool overrideRedirect = false;
        uint32_t minWidth = 0;
        uint32_t minHeight = 0;
        uint32_t maxWidth = 0; // 0: no greatest size
        uint32_t maxHeight = 0;
        uint32_t processId = 0;
        bool cursorHidden = false;
        bool clickThrough = false;
        bool inputOnly = false;
        bool othersHoldClicks = false; // another client's grab of a button on it
        uint32_t imageWidth = 0; // the last picture put in the window
        uint32_t imageHeight = 0;
        std::vector<uint32_t> image;
        uint32_t paints = 0; // pictures put so far
        bool held = false;   // `holdPicture`: the server shows its picture again where uncovered
        std::map<std::string, Property> properties;
        WindowTraits traits;   // `viewable` follows `mapped` unless `iconic`
        bool traitsUnreadable = false; // the census reads only defaults from it
        bool childrenWatched = false;
        bool followed = false; // `followWindow`
        uint32_t redraws = 0;
        // The window manager's frame as the Motif hints last asked it; taking the hints away
        // leaves it as it was, as some managers (xfwm4) do.
        bool framed = true;
        // ATOM-list properties by their items' names (_NET_WM_STATE, _NET_WM_WINDOW_TYPE).
        std::map<std::string, std::vector<std::string>> atomLists;
    };

    // A client message as it was sent.
    struct SentMessage {
        WindowId target = 0;
        WindowId about = 0;
        std::string type;
        std::array<uint32_t, 5> data{};
        bool toManagers = false;
    };

    FakeDisplayServer();

    // The scripted world.
    std::vector<Monitor> monitorList;
    // The frame `frameInsets` gives: the manager's word when `frameTold`, which `assumeFrame` leaves
    // alone; otherwise the one assumed, which it replaces.
    FrameInsets frame = kAssumedFrameInsets;
    bool frameTold = false;
    std::string managerName; // as `windowManagerName` gives it while a manager runs
    uint32_t processId = 1000;  // given to windows made through this server
    uint32_t clockMs = 0;       // advanced by `wait` and `advance`
    bool displayKeptOn = false; // the last keepDisplayOn
    std::vector<std::string> requests; // "create OrvaneWindow", "map 2", ... in order
    std::vector<uint32_t> waits;       // the time-out of each wait that slept
    std::vector<SentMessage> sentMessages;
    std::optional<std::array<int32_t, 2>> pointerAt = std::array<int32_t, 2>{0, 0};
    WindowId focusWindow = 0; // the window in front, as `focus` gives it
    std::map<std::string, WindowId> selectionOwners; // as `selectionOwner` gives them
    bool connectionClosed = false;                   // as `closed` gives it
    bool windowManager = false;                      // as `windowManaged` gives it
    // The window manager keeps the windows it manages where it stacked them: a restack of a
    // top-level window that is not override-redirect changes nothing while it runs.
    bool managerKeepsStacking = false;
    // A tiling manager: the program's moves of a managed top-level window leave it where the
    // manager tiled it, this rectangle.
    std::optional<ScreenRect> managerTilesAt;
    // A manager whose full screen is one monitor whatever is asked: a shown managed top-level window
    // in the full-screen state lies over the monitor holding most of it, wherever it is moved.
    bool managerFullScreenIsOneMonitor = false;
    // The window that holds the pointer and keyboard (`grabInput`); 0 when none. Clicks, keys and
    // moves queued for another program's windows (made by `makeForeign` or `makeFramed`) are
    // not the program's: dropped, or while it holds the input, given to that window instead.
    WindowId grabWindow = 0;
    bool grabRefused = false; // another program holds the input: `grabInput` fails

    std::optional<uint8_t> notification = kNotificationAcceptsAll; // none: cannot be read
    // What `desktopChanges` says, as the test scripts it; none: the fake cannot tell.
    std::optional<uint64_t> changes;
    // Processes that are stopped: a message to their windows waits out its time and fails.
    std::vector<uint32_t> stoppedProcesses;
    // Runs when a message sent with `sendAndWait` reaches a window of a process that answers
    // (the desktop's answer to its request, for instance); tests fill it.
    std::function<void(WindowId target, const std::array<uint32_t, 5>& data)> answer;
    uint32_t reparentError = 0; // the next reparent fails with it when non-zero
    // Runs at each wait that sleeps, once the clock has moved: what happens meanwhile.
    std::function<void()> onWait;
    // Runs when a window is mapped, before the map returns: a window manager that answers the
    // showing before the program sends anything else.
    std::function<void(WindowId)> onMap;
    // Runs when the program asks a shown top-level window moved while a manager runs: where the
    // manager puts it instead of the rectangle asked (none: where asked).
    std::function<std::optional<ScreenRect>(WindowId, const ScreenRect&)> onMove;

    // The next registration of `className` fails with `error`; the next window made fails with
    // `windowError` when non-zero.
    void failRegistration(const std::string& className, uint32_t error);
    uint32_t windowError = 0;

    // What the user, the window manager or another program does.
    void pressKey(WindowId window, uint32_t keysym, uint32_t modifiers = 0, bool repeat = false);
    void releaseKey(WindowId window, uint32_t keysym, uint32_t modifiers = 0);
    void click(WindowId window, int32_t x, int32_t y, uint32_t button = 1);
    void askToClose(WindowId window);
    void minimise(WindowId window);            // the manager unmaps (iconifies) it
    void restore(WindowId window);             // and maps it again
    void resizeByUser(WindowId window, const ScreenRect& rect);
    void destroyByOther(WindowId window);      // destroyed by someone else, with its children
    void changeMonitors(std::vector<Monitor> monitors);
    // A window of another program (`owner` is its process id), in front of its siblings.
    WindowId makeForeign(const std::string& className, const ScreenRect& rect, WindowId parent, uint32_t owner);
    // A window of another program as a reparenting window manager shows it: a frame (a top-level
    // window without a class) holding the program's window, which carries WM_STATE. The client.
    WindowId makeFramed(const std::string& className, const ScreenRect& rect, uint32_t owner);
    void advance(uint32_t milliseconds) { clockMs += milliseconds; }
    Window* edit(WindowId window) { return get(window); }
    void queue(DisplayEvent event);
    size_t queued() const;

    const Window* find(WindowId window) const;
    WindowId findByClass(const std::string& className) const;

    std::string name() override;
    WindowId root() override;
    uint32_t registerClass(const std::string& className) override;

    WindowId createWindow(const WindowSpec& spec, uint32_t& error) override;
    void destroyWindow(WindowId window) override;
    void mapWindow(WindowId window) override;
    void unmapWindow(WindowId window) override;
    void setTitle(WindowId window, const std::string& utf8) override;
    void moveResize(WindowId window, const ScreenRect& rect) override;
    void setMinimumSize(WindowId window, uint32_t width, uint32_t height) override;
    void setMaximumSize(WindowId window, uint32_t width, uint32_t height) override;
    void setWindowType(WindowId window, const std::string& type) override;
    uint32_t reparent(WindowId window, WindowId parent, int32_t x, int32_t y) override;
    void restack(WindowId window, WindowId sibling, StackMode mode) override;
    void setCursorVisible(WindowId window, bool visible) override;
    void setClickThrough(WindowId window, bool through) override;
    bool othersHoldClicks(WindowId window) override;
    void putImage(WindowId window, uint32_t width, uint32_t height, std::span<const uint32_t> pixels) override;
    void holdPicture(WindowId window, bool on) override;
    bool grabInput(WindowId window) override;
    void releaseInput() override;

    bool exists(WindowId window) override;
    std::optional<ScreenRect> geometry(WindowId window) override;
    bool isMapped(WindowId window) override;
    std::string className(WindowId window) override;
    WindowId parent(WindowId window) override;
    std::vector<WindowId> children(WindowId window) override;
    uint32_t processOf(WindowId window) override;
    WindowTraits traits(WindowId window) override;
    void watchChildren(WindowId window, bool on) override;
    void redraw(WindowId window) override;
    std::optional<uint8_t> notificationState() override;
    std::optional<uint64_t> desktopChanges() override { return changes; }
    int crashSocket() override;

    void setProperty(WindowId window, const std::string& name, const Property& value) override;
    std::optional<Property> property(WindowId window, const std::string& name) override;
    void deleteProperty(WindowId window, const std::string& name) override;
    bool windowManaged() override {
        handled();
        return windowManager;
    }
    std::vector<std::string> atomNames(WindowId window, const std::string& name) override;
    void changeWindowState(WindowId window, bool add, const std::vector<std::string>& states) override;
    void setDesktopRole(WindowId window, bool on) override;
    void withdrawWindow(WindowId window) override;
    // The fake handles every request at once: the last one sent, then the empty one.
    uint32_t requestMark() override { return handled() - 1; }
    void keepFromManager(WindowId window, bool on) override;
    WindowId clientOf(WindowId topLevel) override;
    void followWindow(WindowId window, bool on) override;
    void sendClientMessage(WindowId target, WindowId about, const std::string& type,
                           const std::array<uint32_t, 5>& data, bool toManagers) override;
    WindowId selectionOwner(const std::string& selection) override;
    bool sendAndWait(WindowId target, const std::string& type, const std::array<uint32_t, 5>& data,
                     uint32_t milliseconds) override;
    std::optional<std::array<int32_t, 2>> pointer() override;
    WindowId windowAt(int32_t x, int32_t y) override;
    WindowId focus() override;
    void giveFocus(WindowId window) override;

    std::vector<Monitor> monitors() override;
    FrameInsets frameInsets(uint32_t dpi) override;
    void assumeFrame(const FrameInsets& insets) override;
    std::string windowManagerName() override { return windowManager ? managerName : std::string(); }
    void keepDisplayOn(bool on) override;

    std::optional<DisplayEvent> nextEvent() override;
    void wait(uint32_t milliseconds, std::span<const int> wakeFds) override;
    bool closed() override { return connectionClosed; }
    bool post(WindowId window, uint32_t message, uint32_t wParam, uint32_t lParam) override;

    SurfaceTarget surfaceTarget(WindowId window) override;

private:
    void destroyTree(WindowId window);
    void unlink(WindowId window);
    Window* get(WindowId window);
    DisplayEvent event(EventKind kind, WindowId window) const;
    // One request more handled; its number.
    uint32_t handled() { return ++sequence_; }
    // Where the manager keeps a window asked onto `rect`: none when the program's move stands.
    std::optional<ScreenRect> managersPlace(WindowId window, const ScreenRect& rect);

    ClassRegistry classes_;
    std::map<std::string, uint32_t> failingClasses_;
    std::map<WindowId, Window> windows_;
    WindowId nextId_ = 0x200001;
    mutable std::mutex queueMutex_; // `post` may come from another thread
    std::deque<DisplayEvent> events_;
    std::atomic<uint32_t> sequence_{0}; // the requests handled so far; `post` reads it on any thread
};

} // namespace orv::win::detail
