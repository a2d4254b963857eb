#pragma once
// A D-Bus daemon of a test's own (a session-type bus on an address of its own), started on
// construction and stopped by its process id on destruction. Tests that stand in for a bus peer
// (the login manager, the desktop portal) talk over it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace orv::win::test {

// A bus daemon of the test's own, stopped by its process id.
class PrivateBus {
public:
    PrivateBus() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], 1);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 2); // it complains of the file limit when not root
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        pollfd p{ends[0], POLLIN, 0};
        while (poll(&p, 1, 120000) > 0) { // ends early when the daemon does
            char c;
            if (read(ends[0], &c, 1) != 1 || c == '\n') break;
            address_ += c;
        }
        close(ends[0]);
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace orv::win::test
