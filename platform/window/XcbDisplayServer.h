#pragma once
// The display-server seam over a real X server through xcb: RandR for monitors, XKB and
// xkbcommon for keys (with detectable auto-repeat, so a held key repeats as presses without
// releases), MIT-SCREEN-SAVER for keeping the display on. One connection, owned by the window
// shell on the main thread; `post` may be called from any thread (xcb serialises requests).

#include "platform/window/DisplayServer.h"

#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace orv::win::detail {

class XcbDisplayServer final : public DisplayServer {
public:
    // Connects to `display` (DISPLAY when null); null with a sentence in `why` when it cannot.
    static std::unique_ptr<XcbDisplayServer> open(const char* display, std::string& why);
    // The sentence `open` gives when it cannot reach `display` (DISPLAY when null). Any thread.
    static std::string unreachableReason(const char* display);
    // The sentence for a display that was reached and closed while the program started on it.
    static std::string closedReason(const char* display);
    ~XcbDisplayServer() override;
    XcbDisplayServer(const XcbDisplayServer&) = delete;
    XcbDisplayServer& operator=(const XcbDisplayServer&) = delete;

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
    std::vector<ChildFacts> childFacts(WindowId parent) override;
    void watchChildren(WindowId window, bool on) override;
    std::optional<uint64_t> desktopChanges() override;
    void redraw(WindowId window) override;
    std::optional<uint8_t> notificationState() override;
    int crashSocket() override;

    void setProperty(WindowId window, const std::string& name, const Property& value) override;
    std::optional<Property> property(WindowId window, const std::string& name) override;
    void deleteProperty(WindowId window, const std::string& name) override;
    bool windowManaged() override;
    std::vector<std::string> atomNames(WindowId window, const std::string& name) override;
    void changeWindowState(WindowId window, bool add, const std::vector<std::string>& states) override;
    void setDesktopRole(WindowId window, bool on) override;
    void withdrawWindow(WindowId window) override;
    uint32_t requestMark() override;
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
    std::string windowManagerName() override;
    void keepDisplayOn(bool on) override;

    std::optional<DisplayEvent> nextEvent() override;
    void wait(uint32_t milliseconds, std::span<const int> wakeFds) override;
    bool closed() override;
    bool post(WindowId window, uint32_t message, uint32_t wParam, uint32_t lParam) override;

    SurfaceTarget surfaceTarget(WindowId window) override;

private:
    XcbDisplayServer() = default;
    bool start(const char* display, std::string& why);
    void loadKeymap();
    uint32_t atom(const std::string& name); // interned once, then from the cache
    std::string atomName(uint32_t atom);
    uint32_t keysymOf(uint8_t keycode, uint16_t state);
    std::optional<DisplayEvent> convert(const void* event); // an xcb_generic_event_t
    // Moves what xcb has already read into `queued_`; true when anything is queued.
    bool pullQueued();
    bool windowManagerRunning();
    // The window the manager names itself with (_NET_SUPPORTING_WM_CHECK); 0 without one.
    WindowId managerWindow();
    // Whether two windows were made by the same client (connection) of the server.
    bool sameClient(WindowId a, WindowId b) const;
    // Fills the `client` of the facts at `framed` (shown top-level windows without WM_STATE).
    void findClients(std::vector<ChildFacts>& facts, std::span<const size_t> framed);
    // Hides a managed window and waits (2 s at most) until the manager has let it go.
    void withdraw(WindowId window);
    // Keeps the events read meanwhile, except the window's own unmap and reparent.
    void keepEventsBut(WindowId window);
    // Takes the frame a window manager gave `window` (`evenNone`: also when it gave none).
    void readFrameExtents(WindowId window, bool evenNone);
    // Writes the size hints with `flags` added and (width, height) at item `at`, keeping the rest.
    void changeSizeHints(WindowId window, uint32_t flags, size_t at, uint32_t width, uint32_t height);
    uint32_t claimedProcess(WindowId window); // the _NET_WM_PID the window carries; 0 without
    // Windows this connection made.
    bool ownWindow(WindowId window) const;
    // The event mask chosen on a window: this connection's own windows' mask, what callers asked
    // of another program's window (`asked_`) and what the census follows on it (`followed_`).
    void writeMask(WindowId window);
    // Adds `bits` to what was asked of `window`'s events, or takes them away.
    void askEvents(WindowId window, uint32_t bits, bool on);
    // Whether an event tells of a change the census, the monitors or the window in front would
    // show; counted in `desktopChanges_`. True when the event was only for that count.
    bool countDesktopChange(const void* event);
    // Follows the property and shape changes of the shown top-level windows in `facts` (the
    // root's children), and no longer those of windows that left the list.
    void followCensus(const std::vector<ChildFacts>& facts);

    uint32_t fallbackDpi();

    xcb_connection_t* connection_ = nullptr;
    xcb_connection_t* crashConnection_ = nullptr; // opened by crashSocket, kept to the end
    WindowId replyWindow_ = 0; // where answers to sendAndWait arrive; made on first use
    std::string name_;
    WindowId root_ = 0;
    uint32_t rootVisual_ = 0;
    uint8_t randrEvent_ = 0; // first event number of RandR; 0 without it
    uint8_t shapeEvent_ = 0; // first event number of SHAPE
    bool randrMonitors_ = false; // RandR 1.5 lists monitors
    bool hasScreenSaver_ = false;
    bool hasShape_ = false;
    bool hasResource_ = false; // X-Resource 1.2 tells a client's process
    uint32_t blankCursor_ = 0; // made on first use
    uint32_t imageContext_ = 0; // the graphics context pictures are put with; made on first use
    uint8_t rootDepth_ = 24;
    std::optional<FrameInsets> frameExtents_; // the manager's frame, as it last told for a window of ours
    FrameInsets assumedFrame_ = kAssumedFrameInsets; // taken when it tells none
    bool frameAssumed_ = false;                      // `frameExtents_` is that assumption
    int32_t keyboardDevice_ = -1;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::set<uint8_t> keysDown_;
    std::deque<void*> queued_; // xcb_generic_event_t, read and not yet handed out
    std::set<WindowId> mapAsked_; // windows of ours asked shown (by mapWindow) and not hidden since
    std::unordered_map<std::string, uint32_t> atomsByName_;
    std::unordered_map<uint32_t, std::string> namesByAtom_;
    std::unordered_map<WindowId, uint32_t> asked_;    // event masks asked on other programs' windows
    std::unordered_map<WindowId, uint32_t> followed_; // event masks the census follows
    bool followingDesktop_ = false; // desktopChanges was called: the root's children are followed
    uint64_t desktopChanges_ = 0;
    std::array<WindowId, 2> front_{}; // the focus, and the top-level window under the pointer
    std::vector<uint32_t> censusAtoms_; // properties whose changes the census would see
    struct Atoms {
        uint32_t protocols = 0, deleteWindow = 0, netWmName = 0, utf8String = 0, netWmPid = 0, workArea = 0,
                 supportingWmCheck = 0, message = 0, resourceManager = 0;
    } atoms_;
};

} // namespace orv::win::detail
