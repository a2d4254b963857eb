#include "platform/desktop/BackdropMarker.h"

#include "platform/desktop/DesktopHost.h"

#include "host/Files.h"
#include "host/OutsideText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace orv::win {
namespace {

using detail::DisplayServer;

// The most of a marker that is looked at.
constexpr uint64_t kMarkerLooked = 64;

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

// The path of the executable a process runs. A program file replaced or removed since the process
// started (a rebuild, an update) is still the one it runs: the system then names it with
// " (deleted)" after its path, which is left off.
std::string executableOf(const std::string& proc) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(proc + "/exe", error).string();
    if (error) return {};
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
    return target;
}

} // namespace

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
    // Not blocking: a pipe standing at the name would otherwise wait for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0600);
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
    const std::string text = contents.substr(0, kMarkerLooked);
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

bool recoverDesktop(DisplayServer& display, const std::string& folder, std::string& note) {
    note.clear();
    if (folder.empty()) return false;
    const std::string path = markerPath(folder);
    // Only what a marker can hold is read: a longer file costs no more than a short one.
    std::string contents;
    uint64_t size = 0;
    int error = 0;
    if (!orv::host::readFilePart(path, kMarkerLooked, orv::host::FilePart::first, contents, size, error)) {
        if (error == ENOENT || error == ENOTDIR) return false;
        if (error != EINVAL) {
            note = "backdrop: " + orv::host::outsideText(path) + " cannot be read (" +
                   std::generic_category().message(error) + "); it is left as it is";
            return false;
        }
        // A pipe or a device (or a link to one) is no marker a run wrote: nothing of it is read,
        // and it goes as an unreadable marker does.
        note = "backdrop: " + orv::host::outsideText(path) +
               " is not a regular file; it is removed and the desktop drawn again";
    }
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
