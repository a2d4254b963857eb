/*
 * The parent polls for the child's end without blocking, which lets it keep a deadline of its own.
 */
#include "tests/support/InChild.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace mollo::test {

int inChild(const std::function<int()>& work) {
    const pid_t child = ::fork();
    // _exit keeps the child from flushing stdio buffers copied from the parent; only the low 8
    // bits of the result survive, so 256 reads as 0.
    if (child == 0)
        ::_exit(work());
    if (child < 0)
        return -1;
    for (int waited = 0; waited < 2000; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

} // namespace mollo::test
