#include "app/LeftScratchFiles.h"

#include "host/Files.h"
#include "platform/desktop/BackdropMarker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace zq::win {

namespace {

// The files the program keeps in its folder through writeFileReplacing.
constexpr std::string_view kKeptFiles[] = {"settings.txt", "pipelines.bin"};

// The scratch files beside the kept files: in `folder`, and beside what a kept file that is a
// symbolic link leads to, where its replacements are written.
std::vector<orv::host::ScratchFile> scratchFilesOf(const std::string& folder) {
    std::vector<orv::host::ScratchFile> found = orv::host::scratchFilesIn(folder, kKeptFiles);
    if (folder.empty())
        return found;
    for (const std::string_view kept : kKeptFiles) {
        const std::string path = folder + "/" + std::string(kept);
        const std::string file = orv::host::replacedFile(path);
        const size_t slash = file.find_last_of('/');
        if (file.empty() || file == path || slash == std::string::npos)
            continue;
        const std::string_view name = std::string_view(file).substr(slash + 1);
        const std::string linked = file.substr(0, slash);
        for (orv::host::ScratchFile& scratch : orv::host::scratchFilesIn(linked.empty() ? "/" : linked, {&name, 1}))
            if (std::none_of(found.begin(), found.end(),
                             [&](const orv::host::ScratchFile& f) { return f.path == scratch.path; }))
                found.push_back(std::move(scratch));
    }
    return found;
}

} // namespace

std::string removeLeftScratchFiles(const std::string& folder) {
    size_t removed = 0;
    uint64_t bytes = 0;
    size_t kept = 0;
    int why = 0;
    for (const orv::host::ScratchFile& file : scratchFilesOf(folder)) {
        // A copy that runs may be writing it now. An id that another program has taken since
        // proves nothing of the file: its writer has ended. Nor does our own, before this run has
        // written anything.
        if (file.process != ::getpid() && orv::win::isRunningCopy(static_cast<uint32_t>(file.process)))
            continue;
        if (::unlink(file.path.c_str()) == 0) {
            ++removed;
            bytes += file.size;
        } else if (errno != ENOENT) { // ENOENT: another copy starting took it first
            ++kept;
            why = errno;
        }
    }
    if (removed == 0 && kept == 0)
        return {};
    std::string line = "files: scratch files left by runs that ended: " + std::to_string(removed) + " removed (" +
                       std::to_string(bytes) + " bytes)";
    if (kept > 0)
        line += ", " + std::to_string(kept) + " could not be (" + std::generic_category().message(why) + ")";
    return line;
}

} // namespace zq::win
