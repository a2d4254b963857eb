/*
 * Turns SIGTERM and SIGHUP into bytes on a pipe, so that ordinary code can wait on fd() and
 * collect them with take(). Objects are counted under a mutex: the first installs the handlers,
 * the last restores the earlier ones.
 */
#include "platform/windows/window/SessionEndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orv::win::detail {
namespace {

// The pipe lives as long as the process: a signal may come in the moment the handlers go back.
int pipeEnds[2] = {-1, -1};
int holders = 0;
std::mutex holdersMutex;
struct sigaction previousTerm {};
struct sigaction previousHup {};

void onSessionEnd(int) {
    // The signal may land between a failed call and its errno check, so write must leave no trace
    // there.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(pipeEnds[1], &byte, 1); // a full pipe already says it
    errno = saved;
}

} // namespace

SessionEndSignals::SessionEndSignals() {
    std::lock_guard lock(holdersMutex);
    if (holders++ > 0) return;
    // Non-blocking ends keep the handler from stalling on a full pipe and take() on an empty one.
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSessionEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);
}

SessionEndSignals::~SessionEndSignals() {
    std::lock_guard lock(holdersMutex);
    // Without a pipe no handlers were installed, so there are no saved actions to restore.
    if (--holders > 0 || pipeEnds[0] < 0) return;
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
}

int SessionEndSignals::fd() const { return pipeEnds[0]; }

bool SessionEndSignals::take() {
    if (pipeEnds[0] < 0) return false;
    bool any = false;
    char bytes[64];
    // Drains everything, so three signals before one call give a single true.
    for (ssize_t n; (n = read(pipeEnds[0], bytes, sizeof bytes)) > 0;) any = true;
    return any;
}

} // namespace orv::win::detail
