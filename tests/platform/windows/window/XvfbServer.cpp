/*
 * Runs a 1920x1080 Xvfb as a child process and shares one among the tests of the program. start()
 * forks the server and reads the display number it chose from a pipe; stop() ends the child, and
 * the destructor calls it. The shared instance is a static made on first use, which also points
 * DISPLAY at itself.
 */
#include "tests/platform/windows/window/XvfbServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace orv::win::test {

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(std::string& why) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = "no pipe for Xvfb's display number";
        return false;
    }
    const std::string fd = std::to_string(ends[1]);
    pid_ = fork();
    if (pid_ < 0) {
        why = "cannot start Xvfb (fork)";
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid_ == 0) {
        // The child keeps the pipe's writing end across exec; -displayfd writes the number it chose.
        fcntl(ends[1], F_SETFD, 0);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-dpi", "96", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Only the child may hold the writing end now, so that the read below sees the pipe end if
    // Xvfb exits without a number.
    close(ends[1]);
    std::string number;
    pollfd p{ends[0], POLLIN, 0};
    // Ten seconds for each byte, up to the newline: '7' and newline give ":7".
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(ends[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ends[0]);
    if (number.empty()) {
        why = "Xvfb did not say which display it took (is it installed?)";
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XvfbServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child, so none is left as a zombie; pid_ -1 then makes another call do nothing.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

const std::string& sharedXvfbDisplay() {
    static std::unique_ptr<XvfbServer> server;
    static std::string display;
    // Tried only once: after a failed start, later calls get the empty display.
    if (!server) {
        server = std::make_unique<XvfbServer>();
        std::string why;
        if (!server->start(why)) {
            ADD_FAILURE() << why;
            return display;
        }
        display = server->display();
        setenv("DISPLAY", display.c_str(), 1); // stopped with the static server at exit
    }
    return display;
}

} // namespace orv::win::test
