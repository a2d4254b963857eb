#pragma once
// The desktop watch: a thread of its own that keeps the picture behind the desktop's icons. The
// desktop sometimes brings the window that draws its still wallpaper ("WorkerW") in front of the
// picture inside the host; the watch follows the host's children (their events, and one look a
// second), sends such a "WorkerW" to the bottom at once and asks the main thread to put the
// picture back in its place (kMessageKeepOrder to the picture window). A picture that is a
// top-level window of its own the watch puts back itself, as soon as the event comes.
//
// The window owns one watch: made and started the first time it goes behind the icons, told the
// host and the picture on every change (`setWindows`, `setMark`), stopped when the window goes.
// Its wake-up channel is made before its thread starts, so a stop right after a start never
// waits for anything but the thread's end.
//
// Threads: `setWindows` and `setMark` on the main thread; the thread reads the handles
// atomically and speaks to the display on a connection of its own.

#include "platform/window/DisplayServer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace orv::win {

// Posted to the picture window: put the picture back behind the icons view.
inline constexpr uint32_t kMessageKeepOrder = 0x802A;
// How many of the host's children, front to back, a look reads.
inline constexpr size_t kHostChildrenLooked = 32;

struct DesktopWatch {
    std::atomic<detail::WindowId> host{0};
    std::atomic<detail::WindowId> picture{0};
    std::atomic<detail::WindowId> mark{0};
    // The picture is a top-level window kept directly above the host (below all when the host is
    // the root), not a child inside it.
    std::atomic<bool> topLevel{false};
    std::atomic<uint32_t> threadId{0}; // the thread's id once it runs
    std::thread thread;

    // The thread's connection to the display; null: the thread only wakes and waits.
    std::shared_ptr<detail::DisplayServer> display;
    int wakeRead = -1; // the wake-up channel: one byte a message
    int wakeWrite = -1;
    std::atomic<uint32_t> looks{0}; // looks that found the picture out of place

    DesktopWatch() = default;
    ~DesktopWatch();
    DesktopWatch(const DesktopWatch&) = delete;
    DesktopWatch& operator=(const DesktopWatch&) = delete;

    // Stores both (the host first); wakes the thread when the host changed.
    void setWindows(detail::WindowId newHost, detail::WindowId newPicture, bool newTopLevel = false);
    // The mark label's child window in the host: the program's own, in front of the picture.
    void setMark(detail::WindowId newMark);
};

// Makes the watch and registers it as the process's one watch; only then starts its thread
// (on `display`, which the thread alone uses). A second watch while one is registered gets no
// thread. False when no thread runs.
bool startDesktopWatch(std::unique_ptr<DesktopWatch>& watch, std::shared_ptr<detail::DisplayServer> display);
// Ends and joins the thread, unregisters the watch and destroys it. Never waits for a thread that
// was never told to end.
void stopDesktopWatch(std::unique_ptr<DesktopWatch>& watch);
// The thread's body.
void watchDesktop(DesktopWatch& watch);
// One look: true when the picture was out of place (a "WorkerW" in front of it, or the mark
// behind it); then the main thread is asked to restore the order and each "WorkerW" in front is
// sent to the bottom. A top-level picture is out of place as `wallpaperOutOfPlace` says; it goes
// back above the host (to the bottom when the host is the root) at once.
bool putPictureBack(DesktopWatch& watch, detail::DisplayServer& display);

} // namespace orv::win
