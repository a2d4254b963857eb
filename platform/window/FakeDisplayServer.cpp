/*
 * Simulates a display server in memory: a request changes a map of windows on the spot and, where
 * the change is worth telling, queues an event that `nextEvent` hands out later. Many requests
 * also leave a line in `requests` and raise a counter, whose value `queue` stamps on each event.
 * What the user or another program does runs through the same map and queue but leaves no request
 * behind. Rectangles are kept in screen pixels, so positions given relative to a parent are
 * converted on the way in and a move shifts the whole subtree. Only the event queue is locked; the
 * window map must stay on one thread.
 */
#include "platform/window/FakeDisplayServer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orv::win::detail {

namespace {
constexpr WindowId kRoot = 0x100;
}

// Starts with a shown root and one primary monitor whose work area is 40 pixels shorter than its
// full height. The root's parent stays 0, which ends the walks up the tree.
FakeDisplayServer::FakeDisplayServer() {
    Window root;
    root.className = "";
    root.mapped = true;
    windows_[kRoot] = root;
    Monitor m;
    m.deviceName = "screen";
    m.monitorRect = {0, 0, 1920, 1080};
    m.workRect = {0, 0, 1920, 1040};
    m.primary = true;
    monitorList.push_back(m);
}

// Stamps the scripted clock, not real time, so two events made without a wait or advance between
// them carry the same time.
DisplayEvent FakeDisplayServer::event(EventKind kind, WindowId window) const {
    DisplayEvent e;
    e.kind = kind;
    e.window = window;
    e.timeMs = clockMs;
    return e;
}

// The mark is the number of requests handled up to now. A request that counts itself before
// queueing therefore marks its events with its own number: if a map is request 5, its Mapped event
// carries 5.
void FakeDisplayServer::queue(DisplayEvent e) {
    e.mark = sequence_.load();
    std::lock_guard lock(queueMutex_);
    events_.push_back(e);
}

size_t FakeDisplayServer::queued() const {
    std::lock_guard lock(queueMutex_);
    return events_.size();
}

// Holds until `registerClass` next meets this name; a second call for the same name before that
// replaces the error.
void FakeDisplayServer::failRegistration(const std::string& className, uint32_t error) {
    failingClasses_[className] = error;
}

void FakeDisplayServer::pressKey(WindowId window, uint32_t keysym, uint32_t modifiers, bool repeat) {
    DisplayEvent e = event(EventKind::KeyPress, window);
    e.keysym = keysym;
    e.modifiers = modifiers;
    e.repeat = repeat;
    queue(e);
}

void FakeDisplayServer::releaseKey(WindowId window, uint32_t keysym, uint32_t modifiers) {
    DisplayEvent e = event(EventKind::KeyRelease, window);
    e.keysym = keysym;
    e.modifiers = modifiers;
    queue(e);
}

// Queues the press and then the release at the same point and time. The coordinates are relative
// to `window`, as `nextEvent` assumes when it moves them to another window.
void FakeDisplayServer::click(WindowId window, int32_t x, int32_t y, uint32_t button) {
    for (EventKind kind : {EventKind::ButtonPress, EventKind::ButtonRelease}) {
        DisplayEvent e = event(kind, window);
        e.button = button;
        e.x = x;
        e.y = y;
        queue(e);
    }
}

void FakeDisplayServer::askToClose(WindowId window) { queue(event(EventKind::CloseRequest, window)); }

// Unlike `unmapWindow`, records and counts no request, since it is not the program that hides the
// window. A window already hidden gives no second event.
void FakeDisplayServer::minimise(WindowId window) {
    auto it = windows_.find(window);
    if (it == windows_.end() || !it->second.mapped) return;
    it->second.mapped = false;
    queue(event(EventKind::Unmapped, window));
}

void FakeDisplayServer::restore(WindowId window) {
    auto it = windows_.find(window);
    if (it == windows_.end() || it->second.mapped) return;
    it->second.mapped = true;
    queue(event(EventKind::Mapped, window));
}

// The one place where a window's rectangle changes after creation apart from `reparent`.
// `moveResize` and `changeWindowState` end here too, so each such change queues a Configured
// event, even when the rectangle is the same as before.
void FakeDisplayServer::resizeByUser(WindowId window, const ScreenRect& rect) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    // Children keep their places in the window: they move on the screen with it.
    const int32_t dx = rect.left - it->second.rect.left, dy = rect.top - it->second.rect.top;
    // Children are shifted only when the top left corner moves; a change of size alone leaves
    // them. Moving a window from left 100 to 150 takes a child at 110..210 to 160..260.
    if (dx || dy) {
        // A work list instead of recursion: each window taken off adds its own children, so the
        // shift reaches the whole subtree. `at` relies on each listed child still being in the
        // map, which `destroyTree` keeps true by unlinking before it erases.
        std::vector<WindowId> inside(it->second.children);
        while (!inside.empty()) {
            Window& child = windows_.at(inside.back());
            inside.pop_back();
            child.rect = {child.rect.left + dx, child.rect.top + dy, child.rect.right + dx, child.rect.bottom + dy};
            inside.insert(inside.end(), child.children.begin(), child.children.end());
        }
    }
    it->second.rect = rect;
    DisplayEvent e = event(EventKind::Configured, window);
    e.rect = rect;
    queue(e);
}

void FakeDisplayServer::destroyByOther(WindowId window) {
    if (windows_.count(window) && window != kRoot) destroyTree(window);
}

// Windows stay where they were, even if their monitor is gone; the program learns of the change
// only from the event on the root.
void FakeDisplayServer::changeMonitors(std::vector<Monitor> monitors) {
    monitorList = std::move(monitors);
    queue(event(EventKind::DisplayChanged, kRoot));
}

WindowId FakeDisplayServer::makeForeign(const std::string& className, const ScreenRect& rect, WindowId parent,
                                        uint32_t owner) {
    // `createWindow` stamps new windows with `processId`, so the other program's id stands in for
    // the moment of the call and must be put back before anything else compares against it.
    const uint32_t mine = std::exchange(processId, owner);
    WindowSpec spec;
    spec.className = className;
    spec.rect = rect;
    spec.parent = parent;
    uint32_t error = 0;
    const WindowId id = createWindow(spec, error);
    processId = mine;
    // `createWindow` records exactly one request, and does so before it can fail, so removing the
    // last one is right on failure as well.
    requests.pop_back(); // not a request of the shell's
    // Shown directly, with no Mapped event; a failed creation gives id 0, which `get` does not
    // find.
    if (Window* w = get(id)) w->mapped = true;
    return id;
}

// The frame belongs to process 0 and the client to `owner`. The client's rectangle is relative to
// the frame and starts at 0, 0 with the same size, so both cover the same pixels on the screen.
WindowId FakeDisplayServer::makeFramed(const std::string& className, const ScreenRect& rect, uint32_t owner) {
    const WindowId frame = makeForeign("", rect, kRoot, 0);
    const WindowId client = makeForeign(className, {0, 0, rect.right - rect.left, rect.bottom - rect.top}, frame, owner);
    get(client)->properties["WM_STATE"] = Property{"WM_STATE", 32, {1, 0, 0, 0, 0, 0, 0, 0}};
    return client;
}

// An unknown window and a list that was never set both read as empty.
std::vector<std::string> FakeDisplayServer::atomNames(WindowId window, const std::string& name) {
    const Window* w = find(window);
    if (!w) return {};
    const auto it = w->atomLists.find(name);
    return it == w->atomLists.end() ? std::vector<std::string>{} : it->second;
}

void FakeDisplayServer::changeWindowState(WindowId window, bool add, const std::vector<std::string>& states) {
    handled();
    Window* w = get(window);
    if (!w) return;
    std::vector<std::string>& now = w->atomLists["_NET_WM_STATE"];
    for (const std::string& state : states) {
        requests.push_back(std::string(add ? "state +" : "state -") + state);
        // Removing before adding keeps a state from being listed twice; one added again moves to
        // the end.
        now.erase(std::remove(now.begin(), now.end(), state), now.end());
        if (add) now.push_back(state);
    }
    // A new state can make the manager place the window elsewhere, for instance over one monitor
    // when full screen was added. The comparison avoids a Configured event when it already lies
    // there. Taking the state away does not bring the earlier rectangle back.
    if (const std::optional<ScreenRect> kept = managersPlace(window, w->rect); kept && *kept != w->rect)
        resizeByUser(window, *kept);
}

void FakeDisplayServer::setDesktopRole(WindowId window, bool on) {
    Window* w = get(window);
    if (!w) return;
    requests.push_back(std::string("desktop role ") + (on ? "on" : "off"));
    // A shown window a manager manages is hidden and shown again around the change (the requests
    // only: it is shown again at once).
    const bool around = w->mapped && windowManager;
    if (around) requests.push_back("unmap " + w->className);
    if (around) requests.push_back("map " + w->className);
    if (on) {
        w->atomLists["_NET_WM_WINDOW_TYPE"] = {kDesktopType};
        w->atomLists["_NET_WM_STATE"] = {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                         "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_BELOW"};
    } else {
        w->atomLists.erase("_NET_WM_WINDOW_TYPE");
        w->atomLists.erase("_NET_WM_STATE");
    }
}

void FakeDisplayServer::keepFromManager(WindowId window, bool on) {
    Window* w = get(window);
    if (!w) return;
    requests.push_back(std::string("keep from manager ") + (on ? "on" : "off"));
    // Handing the window back to the manager also hides it, with no Unmapped event, so it has to
    // be mapped again to be seen.
    if (!on) w->mapped = false;
    w->overrideRedirect = on;
}

// Looks for WM_STATE on the window itself and then on its direct children only. For a frame from
// `makeFramed` this gives the client; with no such child the window given comes back.
WindowId FakeDisplayServer::clientOf(WindowId topLevel) {
    const Window* w = find(topLevel);
    if (!w || w->properties.count("WM_STATE")) return topLevel;
    for (WindowId child : w->children)
        if (const Window* c = find(child); c && c->properties.count("WM_STATE")) return child;
    return topLevel;
}

void FakeDisplayServer::followWindow(WindowId window, bool on) {
    if (Window* w = get(window)) w->followed = on;
}

FakeDisplayServer::Window* FakeDisplayServer::get(WindowId window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

// Takes the window out of its parent's list but leaves its own `parent` field as it was, so the
// caller must erase the window or give it a new parent next.
void FakeDisplayServer::unlink(WindowId window) {
    Window& w = windows_.at(window);
    if (Window* parent = get(w.parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
}

const FakeDisplayServer::Window* FakeDisplayServer::find(WindowId window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

// Goes through the ids in rising order, so of several windows of one class the one made first is
// found. The root is left out because its class is empty: a search for "" would otherwise stop at
// it instead of at a frame.
WindowId FakeDisplayServer::findByClass(const std::string& className) const {
    for (const auto& [id, w] : windows_)
        if (id != kRoot && w.className == className) return id;
    return 0;
}

std::string FakeDisplayServer::name() { return "fake"; }
WindowId FakeDisplayServer::root() { return kRoot; }

uint32_t FakeDisplayServer::registerClass(const std::string& className) {
    requests.push_back("register " + className);
    if (auto it = failingClasses_.find(className); it != failingClasses_.end()) {
        const uint32_t error = it->second;
        // The scripted failure is used up here, so a second try for the same class reaches the
        // registry.
        failingClasses_.erase(it);
        return error;
    }
    return classes_.add(className);
}

// The new window starts hidden and queues no event. The request is recorded before the checks, so
// a failed creation shows up in `requests` too.
WindowId FakeDisplayServer::createWindow(const WindowSpec& spec, uint32_t& error) {
    requests.push_back("create " + spec.className);
    if (windowError) {
        // Hands the scripted error out once and clears it, so the following creation can succeed.
        error = std::exchange(windowError, 0u);
        return 0;
    }
    const WindowId parentId = spec.parent ? spec.parent : kRoot;
    auto parentIt = windows_.find(parentId);
    if (parentIt == windows_.end()) {
        error = 3; // a bad window
        return 0;
    }
    // Ids only count up, so that of a destroyed window is not given to a new one.
    const WindowId id = nextId_++;
    Window w;
    w.className = spec.className;
    w.title = spec.title;
    w.rect = spec.rect;
    if (parentId != kRoot) { // given relative to the parent; kept in screen pixels
        const ScreenRect& p = parentIt->second.rect;
        // With a parent at left 100, top 50, a rectangle of 10, 20, 110, 70 is kept as 110, 70,
        // 210, 120.
        w.rect = {p.left + spec.rect.left, p.top + spec.rect.top, p.left + spec.rect.right, p.top + spec.rect.bottom};
    }
    w.parent = parentId;
    w.overrideRedirect = spec.overrideRedirect;
    w.inputOnly = spec.inputOnly;
    w.processId = processId;
    windows_[id] = w;
    // `parentIt` is still good after the insertion above because a std::map keeps its iterators
    // then; a hash map might not. The front of the list is the top of the stack.
    parentIt->second.children.insert(parentIt->second.children.begin(), id);
    error = 0;
    return id;
}

// Works from the leaves up, so the events of children come before those of their parent, and for a
// shown window Unmapped comes before Destroyed. The window must exist, and callers keep the root
// out.
void FakeDisplayServer::destroyTree(WindowId window) {
    Window& w = windows_.at(window);
    // Goes through a copy, because each recursive call unlinks its window from the very list
    // `w.children`. The reference `w` itself survives the erasing of other map entries.
    for (WindowId child : std::vector<WindowId>(w.children)) destroyTree(child);
    unlink(window);
    if (w.mapped) queue(event(EventKind::Unmapped, window));
    if (grabWindow == window) grabWindow = 0; // a grab ends with its window
    windows_.erase(window);
    queue(event(EventKind::Destroyed, window));
}

void FakeDisplayServer::destroyWindow(WindowId window) {
    // The class name has to be read before the window goes; afterwards it would be empty.
    requests.push_back("destroy " + className(window));
    if (windows_.count(window) && window != kRoot) destroyTree(window);
}

// Recorded and counted even when the window is unknown or already shown, but only a real change
// queues events.
void FakeDisplayServer::mapWindow(WindowId window) {
    requests.push_back("map " + className(window));
    handled();
    auto it = windows_.find(window);
    if (it == windows_.end() || it->second.mapped) return;
    it->second.mapped = true;
    queue(event(EventKind::Mapped, window));
    DisplayEvent e = event(EventKind::Configured, window);
    e.rect = it->second.rect;
    queue(e);
    // Runs last, so what the hook queues follows the Mapped and Configured events and, unless the
    // hook makes a counted request, carries the same mark as the map itself.
    if (onMap) onMap(window);
}

void FakeDisplayServer::unmapWindow(WindowId window) {
    requests.push_back("unmap " + className(window));
    handled();
    auto it = windows_.find(window);
    if (it == windows_.end() || !it->second.mapped) return;
    it->second.mapped = false;
    queue(event(EventKind::Unmapped, window));
}

void FakeDisplayServer::setTitle(WindowId window, const std::string& utf8) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.title = utf8;
}

// Three answers are tried in order: the place the manager insists on, then the one the `onMove`
// hook gives, then the rectangle asked. The first two are already screen pixels and must skip the
// conversion below.
void FakeDisplayServer::moveResize(WindowId window, const ScreenRect& rect) {
    requests.push_back("move " + className(window));
    handled();
    // Given relative to the parent; kept in screen pixels.
    const Window* w = find(window);
    if (const std::optional<ScreenRect> kept = managersPlace(window, rect)) {
        resizeByUser(window, *kept);
        return;
    }
    // Only a shown top-level window that the manager manages is offered to the hook; children and
    // override-redirect windows go straight to the place asked.
    if (onMove && w && windowManager && w->parent == kRoot && w->mapped && !w->overrideRedirect)
        if (const std::optional<ScreenRect> moved = onMove(window, rect)) {
            resizeByUser(window, *moved);
            return;
        }
    const Window* p = w && w->parent != kRoot ? find(w->parent) : nullptr;
    // With a parent at 100, 50, a child asked to 10, 10, 60, 40 ends at 110, 60, 160, 90. Under
    // the root the offset is zero.
    const int32_t dx = p ? p->rect.left : 0, dy = p ? p->rect.top : 0;
    resizeByUser(window, {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy});
}

// Changes nothing itself; callers pass the result to `resizeByUser`. An empty result means no
// manager runs, the window is not its business, or no rule applies.
std::optional<ScreenRect> FakeDisplayServer::managersPlace(WindowId window, const ScreenRect& rect) {
    const Window* w = find(window);
    if (!w || !windowManager || w->parent != kRoot || w->overrideRedirect) return std::nullopt;
    // Tiling goes before the full-screen rule and holds for hidden windows as well.
    if (managerTilesAt) return managerTilesAt;
    const auto states = w->atomLists.find("_NET_WM_STATE");
    if (managerFullScreenIsOneMonitor && w->mapped && states != w->atomLists.end() &&
        std::find(states->second.begin(), states->second.end(), "_NET_WM_STATE_FULLSCREEN") != states->second.end())
        if (const Monitor* m = mostOverlapped(rect, monitorList)) return m->monitorRect;
    return std::nullopt;
}

void FakeDisplayServer::setMinimumSize(WindowId window, uint32_t width, uint32_t height) {
    if (auto it = windows_.find(window); it != windows_.end()) {
        it->second.minWidth = width;
        it->second.minHeight = height;
    }
}

void FakeDisplayServer::setMaximumSize(WindowId window, uint32_t width, uint32_t height) {
    if (auto it = windows_.find(window); it != windows_.end()) {
        it->second.maxWidth = width;
        it->second.maxHeight = height;
    }
}

// Shows up in `requests` as a plain "unmap".
void FakeDisplayServer::withdrawWindow(WindowId window) { unmapWindow(window); }

void FakeDisplayServer::setWindowType(WindowId window, const std::string& type) {
    if (Window* w = get(window)) w->atomLists["_NET_WM_WINDOW_TYPE"] = {type};
}

uint32_t FakeDisplayServer::reparent(WindowId window, WindowId parent, int32_t x, int32_t y) {
    requests.push_back("reparent " + className(window) + " into " + (parent && parent != kRoot ? className(parent) : "root"));
    handled();
    // Fails once with the scripted error, before the tree is touched, and then clears it.
    if (reparentError) return std::exchange(reparentError, 0u);
    const WindowId target = parent ? parent : kRoot;
    Window* w = get(window);
    Window* p = get(target);
    if (!w || !p || window == kRoot) return 3; // a bad window
    // Climbs from the new parent to the root, whose parent 0 ends the walk. Without this check,
    // putting a window into its own child would make a loop that walks through the tree never
    // leave.
    for (WindowId up = target; up; up = get(up) ? get(up)->parent : 0)
        if (up == window) return 8; // a bad match: not into itself
    // Must come before `w->parent` changes, since the old list is found through that field. Moving
    // within the same parent also works: the window leaves the list and returns at the front.
    unlink(window);
    const int64_t width = w->rect.width(), height = w->rect.height();
    const int32_t left = target == kRoot ? x : p->rect.left + x;
    const int32_t top = target == kRoot ? y : p->rect.top + y;
    // The size is kept and only the corner changes: at x = 20 in a parent whose left is 300, a
    // window 100 wide runs from 320 to 420.
    w->rect = {left, top, static_cast<int32_t>(left + width), static_cast<int32_t>(top + height)};
    w->parent = target;
    p->children.insert(p->children.begin(), window);
    DisplayEvent e = event(EventKind::Reparented, window);
    e.parentWindow = target;
    queue(e);
    return 0;
}

void FakeDisplayServer::restack(WindowId window, WindowId sibling, StackMode mode) {
    requests.push_back("restack " + className(window));
    handled();
    Window* w = get(window);
    Window* p = w ? get(w->parent) : nullptr;
    if (!p) return;
    // The request has been recorded and counted by now, so a test can see that it was made
    // although the manager ignored it.
    if (managerKeepsStacking && windowManager && w->parent == root() && !w->overrideRedirect) return;
    auto& order = p->children; // front to back
    const bool relative = (mode == StackMode::Above || mode == StackMode::Below) && sibling;
    // A window manager restacks by frames: a sibling inside one stands for its frame.
    for (const Window* s = find(sibling); relative && s && s->parent && s->parent != w->parent; s = find(s->parent))
        sibling = s->parent;
    // Checked before the window is taken out, so that a wrong sibling leaves the stacking as it
    // was.
    if (relative && std::find(order.begin(), order.end(), sibling) == order.end()) return; // not a sibling
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
    if (!relative) {
        // With no sibling, Bottom and Below mean the very back and the other modes the very front.
        order.insert(mode == StackMode::Bottom || mode == StackMode::Below ? order.end() : order.begin(), window);
        return;
    }
    // Looked up only after the erase, which shifts the positions. In the order A, B, C, putting C
    // above A gives C, A, B and putting it below A gives A, C, B.
    auto at = std::find(order.begin(), order.end(), sibling);
    order.insert(mode == StackMode::Above ? at : at + 1, window);
}

void FakeDisplayServer::setCursorVisible(WindowId window, bool visible) {
    if (Window* w = get(window)) w->cursorHidden = !visible;
}

void FakeDisplayServer::setClickThrough(WindowId window, bool through) {
    if (Window* w = get(window)) w->clickThrough = through;
}

bool FakeDisplayServer::othersHoldClicks(WindowId window) {
    const Window* w = find(window);
    return w && w->othersHoldClicks;
}

void FakeDisplayServer::putImage(WindowId window, uint32_t width, uint32_t height, std::span<const uint32_t> pixels) {
    Window* w = get(window);
    // Widening to `size_t` before multiplying keeps a large picture from wrapping to a small count
    // in 32 bits: 65536 by 65536 would give 0. Too few pixels leave the old picture and the paint
    // count alone; extra ones are ignored.
    if (!w || pixels.size() < size_t(width) * height) return;
    w->imageWidth = width;
    w->imageHeight = height;
    w->image.assign(pixels.begin(), pixels.begin() + ptrdiff_t(size_t(width) * height));
    ++w->paints;
}

uint32_t FakeDisplayServer::processOf(WindowId window) {
    const Window* w = find(window);
    return w ? w->processId : 0;
}

WindowTraits FakeDisplayServer::traits(WindowId window) {
    const Window* w = find(window);
    if (!w) return {};
    // Keeps only what follows from the window being shown or iconic; the remaining traits stay at
    // their defaults.
    if (w->traitsUnreadable) return {w->mapped || w->traits.iconic, w->traits.iconic};
    WindowTraits t = w->traits;
    t.viewable = w->mapped || t.iconic;
    return t;
}

void FakeDisplayServer::watchChildren(WindowId window, bool on) {
    if (Window* w = get(window)) w->childrenWatched = on;
}

// Only counts; no event is queued.
void FakeDisplayServer::redraw(WindowId window) {
    requests.push_back("redraw " + className(window));
    if (Window* w = get(window)) ++w->redraws;
}

std::optional<uint8_t> FakeDisplayServer::notificationState() { return notification; }

int FakeDisplayServer::crashSocket() { return -1; }

// The message is recorded whether or not it arrives. The result says that the target's process
// took it, not that the `answer` hook did anything.
bool FakeDisplayServer::sendAndWait(WindowId target, const std::string& type, const std::array<uint32_t, 5>& data,
                                    uint32_t milliseconds) {
    sentMessages.push_back({target, 0, type, data, false});
    const Window* w = find(target);
    if (!w) return false;
    if (std::find(stoppedProcesses.begin(), stoppedProcesses.end(), w->processId) != stoppedProcesses.end()) {
        // A stopped process costs the full time-out on the scripted clock: at 1000 with a time-out
        // of 500, the caller goes on at 1500.
        clockMs += milliseconds;
        return false;
    }
    if (answer) answer(target, data);
    return true;
}

void FakeDisplayServer::setProperty(WindowId window, const std::string& name, const Property& value) {
    handled();
    if (Window* w = get(window)) {
        w->properties[name] = value;
        // Motif hints: flags, functions, decorations, ...; the decorations count when flag 2 is set.
        uint32_t hints[3] = {};
        if (name == "_MOTIF_WM_HINTS" && value.format == 32 && value.bytes.size() >= sizeof hints) {
            std::memcpy(hints, value.bytes.data(), sizeof hints);
            // Hints of 2, 0, 0 take the frame away and 2, 0, 1 give it back; with flag 2 clear,
            // the third number is not looked at and the frame stays as it was.
            if (hints[0] & 2) w->framed = hints[2] != 0;
        }
        DisplayEvent e = event(EventKind::PropertyChanged, window);
        e.name = name;
        queue(e);
    }
}

std::optional<Property> FakeDisplayServer::property(WindowId window, const std::string& name) {
    const Window* w = find(window);
    if (!w) return std::nullopt;
    auto it = w->properties.find(name);
    if (it == w->properties.end()) return std::nullopt;
    return it->second;
}

void FakeDisplayServer::deleteProperty(WindowId window, const std::string& name) {
    // The event is queued only if there was something to erase, while `setProperty` queues one
    // even for an unchanged value.
    if (Window* w = get(window); w && w->properties.erase(name)) {
        DisplayEvent e = event(EventKind::PropertyChanged, window);
        e.name = name;
        queue(e);
    }
}

void FakeDisplayServer::sendClientMessage(WindowId target, WindowId about, const std::string& type,
                                          const std::array<uint32_t, 5>& data, bool toManagers) {
    sentMessages.push_back({target, about, type, data, toManagers});
    handled();
    // Without a mask it goes to the window's owner: here, when that is the shell.
    const Window* w = find(target);
    if (toManagers || !w || w->processId != processId) return;
    // The event names `about`, which may differ from the window the message was sent to.
    DisplayEvent e = event(EventKind::ClientMessage, about);
    e.name = type;
    e.data = data;
    queue(e);
}

// An owner whose window has been destroyed counts as none, though its entry stays in the map.
WindowId FakeDisplayServer::selectionOwner(const std::string& selection) {
    const auto it = selectionOwners.find(selection);
    return it != selectionOwners.end() && windows_.count(it->second) ? it->second : 0;
}

std::optional<std::array<int32_t, 2>> FakeDisplayServer::pointer() { return pointerAt; }

WindowId FakeDisplayServer::windowAt(int32_t x, int32_t y) {
    // Down the tree through the frontmost shown child holding the point; windows clicks pass
    // through are not there for the pointer.
    WindowId at = 0;
    for (const Window* w = find(kRoot); w;) {
        const Window* next = nullptr;
        for (WindowId child : w->children) {
            const Window* c = find(child);
            const ScreenRect& r = c ? c->rect : ScreenRect{};
            // The right and bottom edges are outside: a window from 0 to 100 holds 99 but not 100.
            // A window passed over here hides its children from the search as well.
            if (c && c->mapped && !c->clickThrough && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                at = child;
                next = c;
                break;
            }
        }
        w = next;
    }
    return at;
}

// A destroyed window is never reported, even while `focusWindow` still names it.
WindowId FakeDisplayServer::focus() { return exists(focusWindow) ? focusWindow : 0; }

void FakeDisplayServer::giveFocus(WindowId window) {
    handled();
    requests.push_back("focus " + className(window));
    // A hidden or unknown window does not take the focus, though the request is recorded.
    if (isMapped(window)) focusWindow = window;
}

void FakeDisplayServer::holdPicture(WindowId window, bool on) {
    Window* w = get(window);
    if (!w) return;
    w->held = on;
    requests.push_back((on ? "hold " : "release ") + std::to_string(window));
}

// A refused grab leaves no line in `requests`. A second successful one simply replaces the holder,
// with no "ungrab" between them.
bool FakeDisplayServer::grabInput(WindowId window) {
    if (grabRefused || !get(window)) return false;
    grabWindow = window;
    requests.push_back("grab " + std::to_string(window));
    return true;
}

void FakeDisplayServer::releaseInput() {
    if (!grabWindow) return;
    grabWindow = 0;
    requests.push_back("ungrab");
}

bool FakeDisplayServer::exists(WindowId window) { return window && windows_.count(window); }

std::optional<ScreenRect> FakeDisplayServer::geometry(WindowId window) {
    const Window* w = find(window);
    if (!w) return std::nullopt;
    return w->rect;
}

bool FakeDisplayServer::isMapped(WindowId window) {
    const Window* w = find(window);
    return w && w->mapped;
}

std::string FakeDisplayServer::className(WindowId window) {
    const Window* w = find(window);
    return w ? w->className : std::string();
}

WindowId FakeDisplayServer::parent(WindowId window) {
    const Window* w = find(window);
    return w ? w->parent : 0;
}

std::vector<WindowId> FakeDisplayServer::children(WindowId window) {
    const Window* w = find(window);
    return w ? w->children : std::vector<WindowId>{};
}

std::vector<Monitor> FakeDisplayServer::monitors() { return monitorList; }

FrameInsets FakeDisplayServer::frameInsets(uint32_t) { return frame; }

void FakeDisplayServer::assumeFrame(const FrameInsets& insets) {
    if (!frameTold) frame = insets;
}

void FakeDisplayServer::keepDisplayOn(bool on) {
    requests.push_back(on ? "display on" : "display off");
    displayKeptOn = on;
}

// Takes events in the order they were queued and may drop several before it returns one. The lock
// is held throughout, so nothing called here may use `queue` or `queued`, which lock the same
// mutex; `get` does not.
std::optional<DisplayEvent> FakeDisplayServer::nextEvent() {
    std::lock_guard lock(queueMutex_);
    while (!events_.empty()) {
        DisplayEvent e = events_.front();
        events_.pop_front();
        const bool input = e.kind == EventKind::KeyPress || e.kind == EventKind::KeyRelease ||
                           e.kind == EventKind::ButtonPress || e.kind == EventKind::ButtonRelease ||
                           e.kind == EventKind::PointerMotion;
        const Window* target = input ? get(e.window) : nullptr;
        // Events other than input pass whoever owns the window, and so does input whose window has
        // since been destroyed.
        if (!target || target->processId == processId) return e;
        // Another program's input: the program sees it only while it holds the input, at the
        // window that holds it.
        const Window* holder = get(grabWindow);
        if (!holder) continue;
        // Turns the position from the target's corner to the holder's by way of the screen. A
        // click at x = 5 in a window at left 400 becomes 305 for a holder at left 100.
        e.x += target->rect.left - holder->rect.left;
        e.y += target->rect.top - holder->rect.top;
        e.window = grabWindow;
        return e;
    }
    return std::nullopt;
}

void FakeDisplayServer::wait(uint32_t milliseconds, std::span<const int>) {
    // With an event waiting, the call returns at once: no time passes, nothing is added to `waits`
    // and the hook does not run.
    if (queued()) return;
    waits.push_back(milliseconds);
    clockMs += milliseconds;
    // Runs after `queued` has let go of the lock, so the hook is free to queue events for the
    // program to find next.
    if (onWait) onWait();
}

// Builds the event by hand instead of through `event`, which reads `clockMs`, a plain number the
// owning thread changes. What is left to share is the atomic counter and the locked queue, so
// another thread may call this. The event therefore carries no clock time.
bool FakeDisplayServer::post(WindowId window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    DisplayEvent e;
    e.kind = EventKind::Posted;
    e.window = window;
    e.message = message;
    e.wParam = wParam;
    e.lParam = lParam;
    queue(e);
    return true;
}

SurfaceTarget FakeDisplayServer::surfaceTarget(WindowId window) { return {nullptr, window}; }

} // namespace orv::win::detail
