#include "platform/window/SessionEndSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace orv::win::detail {
namespace {

// The pipes live as long as the process: a signal may come in the moment the handlers go back. The
// main loop's is emptied by each take; the watchers' is only ever written.
int pipeEnds[2] = {-1, -1};
int watchEnds[2] = {-1, -1};
int holders = 0;
std::mutex holdersMutex;
struct sigaction previousTerm {};
struct sigaction previousHup {};
struct sigaction previousInt {};
// Signals that came, and of them the ones the main loop took (lock-free: the handler counts).
std::atomic<uint32_t> signalsCame{0};
std::atomic<uint32_t> signalsTaken{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

void onSessionEnd(int) {
    const int saved = errno;
    signalsCame.fetch_add(1);
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(pipeEnds[1], &byte, 1); // a full pipe already says it
    written = write(watchEnds[1], &byte, 1);
    errno = saved;
}

// Both pipes, made once; false when the system would not make them. Under holdersMutex.
bool makePipes() {
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) pipeEnds[0] = pipeEnds[1] = -1;
    if (watchEnds[0] < 0 && pipe2(watchEnds, O_CLOEXEC | O_NONBLOCK) != 0) watchEnds[0] = watchEnds[1] = -1;
    return pipeEnds[0] >= 0;
}

} // namespace

SessionEndSignals::SessionEndSignals() {
    std::lock_guard lock(holdersMutex);
    if (holders++ > 0 || !makePipes()) return;
    struct sigaction action {};
    action.sa_handler = onSessionEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);
    // Ctrl+C in the terminal that started the program closes it as a user expects; a program started
    // with SIGINT ignored (a shell's background job) leaves it ignored.
    sigaction(SIGINT, nullptr, &previousInt);
    if (previousInt.sa_handler != SIG_IGN) sigaction(SIGINT, &action, nullptr);
}

SessionEndSignals::~SessionEndSignals() {
    std::lock_guard lock(holdersMutex);
    if (--holders > 0 || pipeEnds[0] < 0) return;
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
}

int SessionEndSignals::fd() { return pipeEnds[0]; }

int SessionEndSignals::watchFd() {
    std::lock_guard lock(holdersMutex);
    makePipes();
    return watchEnds[0];
}

bool SessionEndSignals::take() {
    if (pipeEnds[0] < 0) return false;
    bool any = false;
    char bytes[64];
    for (ssize_t n; (n = read(pipeEnds[0], bytes, sizeof bytes)) > 0;) any = true;
    // After the pipe is empty: a signal counted meanwhile left its byte for the next take.
    signalsTaken.store(signalsCame.load());
    return any;
}

bool SessionEndSignals::told() { return signalsCame.load() != 0; }

bool SessionEndSignals::untaken() { return signalsCame.load() != signalsTaken.load(); }

bool SessionEndSignals::pending() {
    if (untaken()) return true;
    if (pipeEnds[0] < 0) return false;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    return ::poll(&readable, 1, 0) > 0;
}

} // namespace orv::win::detail
