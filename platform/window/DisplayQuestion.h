#pragma once
// Whether an X display answers a client now. A server that is stopped (a debugger, SIGSTOP, a
// machine swapping itself to a halt) still takes connections into its queue but answers nothing,
// and every client waiting on it waits with it: the graphics driver's present among them. The
// question connects afresh on a thread of its own, as any new client would, and waits a bounded
// time for the server's setup and one round trip; the program's own connection is left alone (a
// thread held in it may hold it for good).
//
// The stuck-draw watchdog asks it before it blames the driver, a copy started again asks it before
// it connects, the start asks it while it waits, and the end guard while the end waits. Any thread
// may ask, several at once: they wait on the same connection. The asking threads it starts may
// outlive the ask and the question both.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orv::win {

enum class DisplayAnswer {
    answers,     // the server set up the connection and answered a request
    silent,      // it took no part in the time given (stopped, or held)
    unreachable, // no server takes connections there, or it refused this one
};

class DisplayQuestion {
public:
    // `display` as DISPLAY names it; empty names none.
    explicit DisplayQuestion(std::string display);
    ~DisplayQuestion();
    DisplayQuestion(const DisplayQuestion&) = delete;
    DisplayQuestion& operator=(const DisplayQuestion&) = delete;

    // Asks the display and waits up to `timeoutMs` for its answer. A connection from an earlier
    // ask that the server has not answered yet is waited on again rather than joined by another,
    // so that a server stopped for long finds one connection of ours in its queue, not one per
    // ask. A thread the system refuses leaves the display unreachable as far as the ask knows.
    DisplayAnswer ask(uint32_t timeoutMs);

    const std::string& display() const { return display_; }

private:
    struct Asking; // shared with the asking thread
    // The asking thread's body: blocks as long as the server does, then says what it found.
    static void askOnce(const std::string& display, const std::shared_ptr<Asking>& asking);

    std::string display_;
    std::mutex lock_; // over pending_
    std::shared_ptr<Asking> pending_;
};

} // namespace orv::win
