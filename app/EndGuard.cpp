/*
 * Runs a thread that sleeps until an end is asked for, grants a grace time, then looks at
 * intervals until the destructor stops it or a look finds the end held. The main thread reaches it
 * through atomics and a pipe to itself: each flag is set before its byte is written, so the woken
 * thread sees it. Settings cross under knownLock_, and a forced end saves that copy.
 */
#include "app/EndGuard.h"

#include "host/OutsideText.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace zq::win {

EndGuard::EndGuard(const RestartSystem& system, int toldFd, std::function<void(const Settings&)> save,
                   EndBounds bounds)
    : system_(system), toldFd_(toldFd), save_(std::move(save)), bounds_(bounds) {
    // Both ends are non-blocking: the drains read until the pipe is empty and must not hang there,
    // and a full pipe must not stall the writer.
    if (pipe2(wakeEnds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeEnds_[0] = wakeEnds_[1] = -1;
        system_.log(std::string("quit: the end's guard could not be started (") + std::strerror(errno) +
                    "); Mollo runs without it\n");
        return;
    }
    try {
        thread_ = std::thread(&EndGuard::guard, this);
    } catch (const std::system_error& e) {
        system_.log(std::string("quit: the end's guard could not be started (") + e.what() +
                    "); Mollo runs without it\n");
    }
}

EndGuard::~EndGuard() {
    stop_.store(true);
    if (wakeEnds_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wakeEnds_[1], &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    // Closed only after the join, since the thread polls the read end until it returns.
    for (const int end : wakeEnds_)
        if (end >= 0)
            close(end);
}

void EndGuard::know(const Settings& settings) {
    std::lock_guard hold(knownLock_);
    if (!(known_ == settings))
        known_ = settings;
}

void EndGuard::endAsked(int exitCode) {
    exitCode_.store(exitCode);
    asked_.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeEnds_[1], &byte, 1);
}

bool EndGuard::stoppedWithin(uint32_t ms) {
    // The deadline is fixed once, so a wake that is no stop, such as endAsked's byte during the
    // grace time, does not restart the wait: woken 400 ms into 1000, it polls for the remaining
    // 600.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (stop_.load())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wake{wakeEnds_[0], POLLIN, 0};
        if (::poll(&wake, 1, int(left.count())) > 0) {
            char bytes[16];
            while (read(wakeEnds_[0], bytes, sizeof bytes) > 0) {
            }
        }
    }
}

void EndGuard::guard() {
    // Until an end is asked for: the session's (a signal), or the main loop's.
    for (;;) {
        if (stop_.load())
            return;
        if (asked_.load())
            break;
        pollfd waits[2] = {{wakeEnds_[0], POLLIN, 0}, {toldFd_, POLLIN, 0}};
        // Without a toldFd_ only the pipe is polled; waits[1].revents then keeps the zero it was
        // initialised with.
        const int ready = ::poll(waits, toldFd_ >= 0 ? 2 : 1, -1);
        if (ready > 0 && (waits[1].revents & POLLIN))
            break;
        if (ready > 0 && (waits[0].revents & POLLIN)) {
            char bytes[16];
            while (read(wakeEnds_[0], bytes, sizeof bytes) > 0) {
            }
        }
    }
    // Seconds count from here, grace included: an untakenSeconds of 3 leaves about 2 s after a
    // 1000 ms grace.
    const auto asked = std::chrono::steady_clock::now();
    if (stoppedWithin(bounds_.graceMs))
        return;
    for (;;) {
        const Held held = look(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
        // A look can wait on the display, so a stop that came meanwhile wins over what it found.
        if (stop_.load())
            return;
        if (held != Held::no) {
            endNow(held);
            return; // only where the system's end returns (tests)
        }
        if (stoppedWithin(bounds_.lookEveryMs))
            return;
    }
}

EndGuard::Held EndGuard::look(double seconds) {
    // Tested before mostSeconds, so an end still untaken after 10 s is reported as untaken, not
    // tooLong. Once either limit is reached the display is not asked.
    if (seconds >= bounds_.untakenSeconds && system_.sessionEnd() == SessionEnd::untaken)
        return Held::untaken;
    if (seconds >= bounds_.mostSeconds)
        return Held::tooLong;
    // A display that answers nobody holds every request the main thread makes of it.
    return system_.askDisplay() == orv::win::DisplayAnswer::silent ? Held::byDisplay : Held::no;
}

void EndGuard::endNow(Held why) {
    char line[512];
    constexpr const char* kKept = "with its settings as it last knew them";
    switch (why) {
    case Held::byDisplay:
        std::snprintf(line, sizeof line,
                      "quit: Mollo is ending and the X display %s does not answer; it ends without waiting for it, %s\n",
                      orv::host::outsideText(system_.displayName()).c_str(), kKept);
        break;
    case Held::untaken:
        std::snprintf(line, sizeof line,
                      "quit: the session is ending and the main loop has not taken it in %.0f s; Mollo ends %s\n",
                      bounds_.untakenSeconds, kKept);
        break;
    default:
        std::snprintf(line, sizeof line, "quit: Mollo is still ending %.0f s after it was asked to; it ends at once, %s\n",
                      bounds_.mostSeconds, kKept);
        break;
    }
    system_.log(line);
    Settings known;
    {
        // Copied out so that the lock is not held while save_ writes.
        std::lock_guard hold(knownLock_);
        known = known_;
    }
    save_(known);
    // endAsked stores the code before it sets asked_, so a true flag guarantees the run's own
    // code.
    system_.endProcess(asked_.load() ? exitCode_.load() : 0);
}

} // namespace zq::win
