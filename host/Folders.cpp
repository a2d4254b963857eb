/*
 * Finds folders from the environment and /proc and creates them on disk; the functions share no
 * state and report failure as an empty string or false.
 */
#include "host/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::host {

std::string localDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    std::string base = home;
    if (base.back() != '/')
        base += '/';
    return base + ".local/share";
}

std::string executablePath() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long target without an error, so a count that fills the buffer is taken as
    // cut.
    if (n <= 0 || size_t(n) >= path.size())
        return {};
    path.resize(size_t(n));
    return path;
}

bool makeFolders(const std::string& path) {
    if (path.empty())
        return false;
    // Starting at 1 passes over a leading slash: "/a/b" makes "/a", then "/a/b".
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string prefix = path.substr(0, at);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    // mkdir gives EEXIST for a plain file too, so this check, which follows links, decides.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace orv::host
