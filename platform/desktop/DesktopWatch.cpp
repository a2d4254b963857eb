#include "platform/desktop/DesktopWatch.h"

#include "platform/desktop/DesktopHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

namespace orv::win {
namespace {

using detail::WindowId;

// The process's one running watch.
std::atomic<DesktopWatch*> registered{nullptr};

// Messages on the wake-up channel.
constexpr char kWake = 'w';
constexpr char kQuit = 'q';

// A look waits this long for a message before it looks by itself.
constexpr uint32_t kLookEveryMs = 1000;

void send(const DesktopWatch& watch, char message) {
    if (watch.wakeWrite < 0) return;
    while (::write(watch.wakeWrite, &message, 1) < 0 && errno == EINTR) {
    }
}

// Takes every waiting message; true when one was the quit.
bool drain(const DesktopWatch& watch) {
    bool quit = false;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(watch.wakeRead, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) quit = quit || buffer[i] == kQuit;
    }
    return quit;
}

} // namespace

DesktopWatch::~DesktopWatch() {
    if (wakeRead >= 0) ::close(wakeRead);
    if (wakeWrite >= 0) ::close(wakeWrite);
}

void DesktopWatch::setWindows(WindowId newHost, WindowId newPicture, bool newTopLevel) {
    topLevel.store(newTopLevel);
    const WindowId before = host.exchange(newHost);
    picture.store(newPicture);
    if (before != newHost && threadId.load()) send(*this, kWake);
}

void DesktopWatch::setMark(WindowId newMark) { mark.store(newMark); }

bool startDesktopWatch(std::unique_ptr<DesktopWatch>& watch, std::shared_ptr<detail::DisplayServer> display) {
    watch = std::make_unique<DesktopWatch>();
    DesktopWatch* expected = nullptr;
    if (!registered.compare_exchange_strong(expected, watch.get())) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        expected = watch.get();
        registered.compare_exchange_strong(expected, nullptr);
        return false;
    }
    watch->wakeRead = fds[0];
    watch->wakeWrite = fds[1];
    watch->display = std::move(display);
    try {
        DesktopWatch* w = watch.get();
        watch->thread = std::thread([w] { watchDesktop(*w); });
    } catch (const std::system_error&) {
        // No thread: the watch stays without one, and the once-a-second look is gone with it.
        expected = watch.get();
        registered.compare_exchange_strong(expected, nullptr);
        return false;
    }
    return true;
}

void stopDesktopWatch(std::unique_ptr<DesktopWatch>& watch) {
    if (!watch) return;
    if (watch->thread.joinable()) {
        // The thread publishes its id first; the channel was there before it started, so the quit
        // reaches it whenever it comes.
        for (int i = 0; i < 200 && !watch->threadId.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        send(*watch, kQuit);
        watch->thread.join();
    }
    DesktopWatch* expected = watch.get();
    registered.compare_exchange_strong(expected, nullptr);
    watch.reset();
}

void watchDesktop(DesktopWatch& watch) {
    watch.threadId.store(static_cast<uint32_t>(::syscall(SYS_gettid)));
    detail::DisplayServer* display = watch.display.get();
    WindowId followed = 0; // the host whose children the thread follows
    auto lastLook = std::chrono::steady_clock::now();
    for (;;) {
        // Follow the host: its children's events from now on, the old one's no longer. A top-level
        // picture lies among the root's children.
        const WindowId host = watch.host.load();
        const WindowId watched = host && display && watch.topLevel.load() ? display->root() : host;
        if (display && watched != followed) {
            if (followed) display->watchChildren(followed, false);
            if (watched) display->watchChildren(watched, true);
            followed = watched;
        }
        bool quit = false;
        if (display) {
            const int wake[] = {watch.wakeRead};
            display->wait(kLookEveryMs, wake);
            bool changed = false;
            while (std::optional<detail::DisplayEvent> event = display->nextEvent()) {
                // The host itself or one of its own children.
                if (event->kind == detail::EventKind::ChildChanged && event->parentWindow == followed)
                    changed = true;
            }
            quit = drain(watch);
            // At once on a change; else once a second, for changes that come without an event.
            const auto now = std::chrono::steady_clock::now();
            if (!quit && (changed || now - lastLook >= std::chrono::milliseconds(kLookEveryMs))) {
                putPictureBack(watch, *display);
                lastLook = now;
            }
        } else {
            pollfd fd{watch.wakeRead, POLLIN, 0};
            ::poll(&fd, 1, kLookEveryMs);
            quit = drain(watch);
        }
        if (quit) break;
    }
    if (display && followed) display->watchChildren(followed, false);
}

bool putPictureBack(DesktopWatch& watch, detail::DisplayServer& display) {
    const WindowId host = watch.host.load();
    const WindowId mark = watch.mark.load();
    const WindowId picture = watch.picture.load();
    if (!host || !picture) return false;
    if (watch.topLevel.load()) {
        if (!wallpaperOutOfPlace(display, host, picture)) return false;
        // Back in its place at once, from here: the main thread may be drawing a picture for a
        // good while, and until then the desktop's window shows in front of the picture. The main
        // thread then lays out what goes with the picture.
        if (host == display.root())
            display.restack(picture, 0, detail::StackMode::Bottom);
        else
            display.restack(picture, host, detail::StackMode::Above);
        display.post(picture, kMessageKeepOrder, 0, 0);
        watch.looks.fetch_add(1);
        return true;
    }

    enum class Kind { picture, mark, worker };
    std::vector<std::pair<WindowId, Kind>> seen;
    const std::vector<WindowId> children = display.children(host);
    for (size_t i = 0; i < children.size() && i < kHostChildrenLooked; ++i) {
        const WindowId child = children[i];
        if (child == picture)
            seen.push_back({child, Kind::picture});
        else if (mark && child == mark)
            seen.push_back({child, Kind::mark});
        else if (display.className(child).substr(0, 16) == "WorkerW")
            seen.push_back({child, Kind::worker});
    }
    size_t at = seen.size();
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].second == Kind::picture) at = i;
    if (at == seen.size()) return false;
    bool workerInFront = false, markBehind = false;
    for (size_t i = 0; i < at; ++i) workerInFront = workerInFront || seen[i].second == Kind::worker;
    for (size_t i = at + 1; i < seen.size(); ++i) markBehind = markBehind || seen[i].second == Kind::mark;
    if (!workerInFront && !markBehind) return false;

    display.post(picture, kMessageKeepOrder, 0, 0);
    for (size_t i = 0; i < at; ++i)
        if (seen[i].second == Kind::worker) display.restack(seen[i].first, 0, detail::StackMode::Bottom);
    watch.looks.fetch_add(1);
    return true;
}

} // namespace orv::win
