#pragma once
// The program's end, held to a few seconds. From just before its window is made the program carries
// out the session's end itself (SIGTERM, SIGHUP and Ctrl+C become a message of its window's), and
// every request its main thread makes of the X server waits without a bound: on a server that is
// stopped, or that another client holds grabbed, it waits for good, and so does the graphics
// driver's present. The end guard is a thread that waits for an end to be asked for (the session's
// end, or the main loop's end for any reason), lets the program end its own way for a second, and
// then looks once a second. It ends the process itself when
// - the X display does not answer another client: the main thread may be waiting on it;
// - the main loop has not taken the session's end 3 s after it came: the main loop is held;
// - the end is still under way 10 s after it was asked for.
// A forced end logs why, writes the settings as the program last knew them (handed over by the main
// thread with `know`, so nothing is asked of the display), and ends the process with the exit code
// the run would have had: 0 after the session's end.
//
// What the guard does to the system goes through a RestartSystem (its log, its display question,
// the session's state, the end of the process), so tests run it on their own.

#include "app/Settings.h"
#include "app/Watchdog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zq::win {

struct EndBounds {
    uint32_t graceMs = 1000;     // the end's own time before the first look
    uint32_t lookEveryMs = 1000; // between looks
    double untakenSeconds = 3;   // a session's end the main loop has not taken
    double mostSeconds = 10;     // an end still under way
};

class EndGuard {
public:
    // `toldFd` is readable once the session's end has come (SessionEndSignals::watchFd; -1 for
    // none). `save` writes the settings, one writer at a time with the main thread's saves. A thread
    // the system refuses leaves the end unguarded, logged. Main thread.
    EndGuard(const RestartSystem& system, int toldFd, std::function<void(const Settings&)> save,
             EndBounds bounds = {});
    // The process ends its own way: the guard stops (an ask under way is waited for,
    // kDisplayAnswerMs at most). Main thread.
    ~EndGuard();
    EndGuard(const EndGuard&) = delete;
    EndGuard& operator=(const EndGuard&) = delete;

    // The settings as the program knows them now, with the window's placement as the display last
    // told it. Main thread.
    void know(const Settings& settings);
    // The main loop has ended, for whatever reason: the end is under way, and `exitCode` is the
    // run's. Main thread.
    void endAsked(int exitCode);

private:
    enum class Held { no, byDisplay, untaken, tooLong };

    void guard();
    // Waits up to `ms` for the guard to be stopped; true when it is.
    bool stoppedWithin(uint32_t ms);
    Held look(double seconds);
    void endNow(Held why);

    const RestartSystem& system_;
    const int toldFd_;
    const std::function<void(const Settings&)> save_;
    const EndBounds bounds_;
    int wakeEnds_[2] = {-1, -1}; // written by endAsked and the destructor
    std::atomic<bool> stop_{false};
    std::atomic<bool> asked_{false};
    std::atomic<int> exitCode_{0};
    std::mutex knownLock_;
    Settings known_;
    std::thread thread_;
};

} // namespace zq::win
