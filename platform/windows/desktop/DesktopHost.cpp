#include "platform/windows/desktop/DesktopHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orv::win {
namespace {

using detail::DisplayServer;

// The first child of `window` of that class, front to back; 0 when none.
WindowHandle childOfClass(DisplayServer& display, WindowHandle window, const std::string& className) {
    for (WindowHandle child : display.children(window))
        if (display.className(child) == className) return child;
    return 0;
}

// The file name of an executable's path: after its last "/" (or "\").
std::string fileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool sameNameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string executableOf(const std::string& proc) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(proc + "/exe", error);
    return error ? std::string() : target.string();
}

// A line of a small file, without its line end; empty when it cannot be read.
std::string firstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

} // namespace

const char* describeKind(DesktopHost::Kind kind) {
    switch (kind) {
    case DesktopHost::Kind::desktopWindow: return "the desktop's own window, below its icons";
    case DesktopHost::Kind::behindIcons: return "the window behind the desktop's icons";
    default: return "nowhere: no desktop to go behind";
    }
}

DesktopHost findDesktopHost(DisplayServer& display) {
    DesktopHost found;
    const WindowHandle root = display.root();
    const std::vector<WindowHandle> top = display.children(root);
    WindowHandle progman = 0;
    for (WindowHandle w : top)
        if (display.className(w) == "Progman") {
            progman = w;
            break;
        }
    if (!progman) return found;

    // Asks the desktop to make the window that draws its still wallpaper if it has none; what it
    // answers does not matter, only what exists afterwards.
    display.sendAndWait(progman, kDesktopRequest, {kDesktopRequestMessage, 13, 1, 0, 0}, kDesktopRequestWaitMs);
    display.sendAndWait(progman, kDesktopRequest, {kDesktopRequestMessage, 0, 0, 0, 0}, kDesktopRequestWaitMs);

    const WindowHandle worker = childOfClass(display, progman, "WorkerW");
    const WindowHandle icons = childOfClass(display, progman, "SHELLDLL_DefView");

    // A top-level window holding the icons, and the next top-level "WorkerW" behind it; the last
    // such pair wins.
    WindowHandle behind = 0;
    const std::vector<WindowHandle> now = display.children(root); // the request may have made windows
    for (size_t i = 0; i < now.size(); ++i) {
        if (!childOfClass(display, now[i], "SHELLDLL_DefView")) continue;
        for (size_t j = i + 1; j < now.size(); ++j)
            if (display.className(now[j]) == "WorkerW") {
                behind = now[j];
                break;
            }
    }
    if (worker && icons) {
        found.kind = DesktopHost::Kind::desktopWindow;
        found.host = progman;
        found.iconsView = icons;
        found.workerW = worker;
    } else if (behind) {
        found.kind = DesktopHost::Kind::behindIcons;
        found.host = behind;
    }
    return found;
}

bool isShellClass(const std::string& className) {
    return className == "Shell_TrayWnd" || className == "Shell_SecondaryTrayWnd" || className == "WorkerW" ||
           className == "Progman";
}

bool isSeeThrough(const detail::WindowTraits& t) {
    if (!t.layered) return false;
    if (t.transparent) return true;
    if (!t.noActivate) return false;
    return !t.alphaKnown || t.colourKey || t.alpha != 255;
}

std::vector<TopWindow> listTopWindows(DisplayServer& display, uint32_t ownProcess) {
    std::vector<TopWindow> census;
    for (WindowHandle w : display.children(display.root())) {
        const detail::WindowTraits t = display.traits(w);
        if (!t.viewable) continue;
        TopWindow entry;
        entry.rect = display.geometry(w).value_or(ScreenRect{});
        entry.iconic = t.iconic;
        entry.cloaked = t.cloaked;
        entry.ours = display.processOf(w) == ownProcess;
        entry.className = display.className(w);
        entry.shell = isShellClass(entry.className);
        entry.seeThrough = isSeeThrough(t);
        census.push_back(std::move(entry));
    }
    return census;
}

ForegroundState queryForeground(DisplayServer& display, uint32_t ownProcess) {
    ForegroundState state;
    const std::optional<uint8_t> notification = display.notificationState();
    if (!notification) return state;
    switch (*notification) {
    case detail::kNotificationBusy:
    case detail::kNotificationFullScreen:
    case detail::kNotificationPresentation: state.notification = *notification; break;
    default: break;
    }
    // The front window's root: the top-level window holding it.
    WindowHandle front = display.focus();
    const WindowHandle root = display.root();
    if (front == root) front = 0;
    for (int depth = 0; front && depth < 64; ++depth) {
        const WindowHandle up = display.parent(front);
        if (!up || up == root) break;
        front = up;
    }
    const bool ours = front && display.processOf(front) == ownProcess;
    const std::string className = front ? display.className(front) : std::string();
    if (state.notification == detail::kNotificationPresentation)
        state.fullScreenApp = 1;
    else if (state.notification == detail::kNotificationBusy || state.notification == detail::kNotificationFullScreen)
        state.fullScreenApp = front && !ours && !isShellClass(className);
    state.description = !front ? "none" : (ours ? "ours, " : "") + className;
    return state;
}

bool onBattery(const std::string& powerSupplies, const std::string& powerProfile) {
    if (firstLine(powerProfile) == "low-power") return true; // the energy saver
    std::error_code error;
    bool mainsSeen = false, mainsOnline = false, discharging = false;
    for (const auto& entry : std::filesystem::directory_iterator(powerSupplies, error)) {
        const std::string type = firstLine(entry.path() / "type");
        if (type == "Mains") {
            mainsSeen = true;
            mainsOnline = mainsOnline || firstLine(entry.path() / "online") == "1";
        } else if (type == "Battery") {
            discharging = discharging || firstLine(entry.path() / "status") == "Discharging";
        }
    }
    if (error) return false;
    return mainsSeen ? !mainsOnline : discharging;
}

void redrawDesktop(DisplayServer& display, WindowHandle window) {
    if (!window || !display.exists(window)) return;
    display.redraw(window);
}

bool isRunningCopy(uint32_t pid) {
    if (pid == 0) return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    // Still running: a process that ended but was not yet reaped is a zombie ("Z").
    std::ifstream stat(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x') return false;
    const std::string theirs = executableOf(proc);
    const std::string mine = executableOf("/proc/self");
    if (theirs.empty() || mine.empty()) return false;
    return sameNameIgnoringAsciiCase(fileNameOf(mine), fileNameOf(theirs));
}

std::string markerPath(const std::string& folder) { return folder + "/backdrop.txt"; }

std::string markerLine(uint32_t pid) { return "backdrop " + std::to_string(pid) + "\n"; }

void markBackdrop(const std::string& folder, bool on) {
    if (folder.empty()) return;
    const std::string path = markerPath(folder);
    if (!on) {
        ::unlink(path.c_str());
        return;
    }
    ::mkdir(folder.c_str(), 0700); // one level; one that exists is fine
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = markerLine(static_cast<uint32_t>(::getpid()));
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    ::close(fd);
}

uint32_t markedProcess(const std::string& contents) {
    const std::string text = contents.substr(0, 64);
    const std::string word = "backdrop ";
    if (text.size() <= word.size() || text.compare(0, word.size(), word) != 0) return 0;
    uint64_t value = 0;
    size_t at = word.size();
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + uint64_t(text[at] - '0');
        if (value > 0xFFFFFFFFull) return 0;
        ++at;
    }
    if (at == digits || value == 0) return 0;
    if (at != text.size() && text[at] != '\r' && text[at] != '\n') return 0;
    return static_cast<uint32_t>(value);
}

bool recoverDesktop(DisplayServer& display, const std::string& folder) {
    if (folder.empty()) return false;
    const std::string path = markerPath(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string contents;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (contents.size() < 64) contents.append(buffer, size_t(n));
    }
    ::close(fd);
    const uint32_t pid = markedProcess(contents);
    if (pid && isRunningCopy(pid)) return false; // another run is the live wallpaper now

    // The last run ended behind the icons: its picture may still show there.
    redrawDesktop(display, findDesktopHost(display).host);
    for (WindowHandle w : display.children(display.root()))
        if (display.className(w) == "Progman") {
            redrawDesktop(display, w);
            break;
        }
    ::unlink(path.c_str());
    return true;
}

} // namespace orv::win
