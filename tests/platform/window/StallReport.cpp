#include "tests/platform/window/StallReport.h"

#include "platform/window/DisplayQuestion.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace orv::win::test {
namespace {

using mollo::test::readFile;

// What a shell command writes on its standard output and error. The commands here are made of
// numbers and fixed words only.
std::string outputOf(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// gdb attached to `pid` for the commands `ex` (each one -ex), for at most a minute.
std::string gdbAt(pid_t pid, const std::vector<std::string>& ex) {
    std::string command = "timeout -s KILL 60 gdb -batch -nx -p " + std::to_string(pid);
    for (const std::string& e : ex)
        command += " -ex '" + e + "'";
    return outputOf(command);
}

// The state letter of /proc/<pid>/stat (R, S, D, T for stopped, Z for ended); 0 when there is none.
char processState(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

std::string processName(pid_t pid) {
    std::string name = readFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name.empty() ? "?" : name;
}

// The number gdb printed as `$<n> = <number>`; `fallback` when it printed none.
long printed(const std::string& output, int n, long fallback) {
    const std::string mark = "$" + std::to_string(n) + " = ";
    const size_t at = output.find(mark);
    return at == std::string::npos ? fallback : std::strtol(output.c_str() + at + mark.size(), nullptr, 10);
}

// Who holds the server grabbed, asked of the server's own process: the index of the client it
// listens to alone (0 when none) and that client's process, through the symbols the server exports.
std::string grabHolder(pid_t server) {
    const std::string output =
        gdbAt(server, {"print (int)GrabInProgress",
                       "print (int)GetClientPid(((void**)&clients)[(int)GrabInProgress])"});
    const long client = printed(output, 1, -1);
    if (client < 0)
        return "the server could not be asked who holds it (gdb: " + output.substr(0, 300) + ")";
    if (client == 0)
        return "no client holds it grabbed";
    const long pid = printed(output, 2, -1);
    return "client " + std::to_string(client) + " holds it grabbed" +
           (pid > 0 ? ", process " + std::to_string(pid) + " (" + processName(pid_t(pid)) + ")"
                    : ", of an unknown process");
}

} // namespace

std::string threadStacks(pid_t pid) {
    const char state = processState(pid);
    if (state == 0 || state == 'Z')
        return "  (it has ended)\n";
    std::istringstream lines(gdbAt(pid, {"set print frame-arguments scalars", "thread apply all bt"}));
    std::string kept, line;
    constexpr size_t kMost = 24000;
    while (std::getline(lines, line) && kept.size() < kMost)
        if (line.rfind("Thread ", 0) == 0 || line.rfind('#', 0) == 0)
            kept += "  " + line.substr(0, 240) + "\n";
    if (kept.empty())
        return "  (no stacks: gdb gave none)\n";
    if (kept.size() >= kMost)
        kept += "  ...\n";
    return kept;
}

pid_t serverProcess(const std::string& display) {
    if (display.size() < 2 || display[0] != ':')
        return -1;
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1, display.find('.') - 1);
    // The socket the server listens on, by its inode (a server started with -displayfd leaves no
    // lock file); then the process that holds it open.
    std::istringstream table(readFile("/proc/net/unix"));
    std::string line, inode;
    while (inode.empty() && std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, node, path;
        if (fields >> slot >> references >> protocol >> flags >> type >> state >> node >> path &&
            (path == socket || path == "@" + socket) && (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000))
            inode = node;
    }
    if (inode.empty())
        return -1;
    const std::string target = "socket:[" + inode + "]";
    namespace fs = std::filesystem;
    std::error_code error;
    // Processes come and go meanwhile: one gone while it is looked through is passed over.
    for (fs::directory_iterator p("/proc", error), end; !error && p != end; p.increment(error)) {
        const std::string name = p->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code gone;
        for (fs::directory_iterator fd(p->path() / "fd", gone); !gone && fd != end; fd.increment(gone))
            if (fs::read_symlink(fd->path(), gone).string() == target)
                return pid_t(std::stol(name));
    }
    return -1;
}

std::string serverState(const std::string& display, unsigned timeoutMs) {
    const std::string name = "the X server " + display;
    switch (DisplayQuestion(display).ask(timeoutMs)) {
    case DisplayAnswer::answers:
        return name + " answers another client";
    case DisplayAnswer::unreachable:
        return name + " cannot be reached";
    case DisplayAnswer::silent:
        break;
    }
    std::string text = name + " does not answer another client within " + std::to_string(timeoutMs / 1000) + " s";
    const pid_t server = serverProcess(display);
    if (server <= 0)
        return text + "; its process is not known";
    if (processState(server) == 'T')
        return text + "; its process " + std::to_string(server) + " is stopped";
    return text + "; " + grabHolder(server);
}

std::string stallReport(const std::string& waited, const std::vector<Watched>& processes,
                        const std::string& display) {
    std::string report = waited + "\n";
    if (!display.empty())
        report += serverState(display) + "\n";
    for (const Watched& p : processes) {
        if (p.pid <= 0)
            continue;
        report += p.name + ", process " + std::to_string(p.pid) + ", where its threads stand:\n";
        report += threadStacks(p.pid);
    }
    return report;
}

void giveUp(const std::string& report) {
    ADD_FAILURE() << report;
    throw Stalled("the test gave up waiting; see the failure before this one");
}

} // namespace orv::win::test
