/*
 * Reads and writes the kept pipelines as one block of bytes, and treats each failure as the loss
 * of a cache: the caller gets no value or no result at all, and the reason goes to the standard
 * output. While reading, judgeHead looks at the header first and leaves its objection in `notice`,
 * which the reporting below prefers to the error number.
 */
#include "app/PipelinesFile.h"

#include "app/Files.h"

#include "render/vulkan/context/PipelineCacheFile.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace zq::win {

namespace {

std::string nameOf(const std::string& path) {
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

std::optional<std::string> readPipelinesFile(const std::string& path, const orv::host::StopCheck& stopped) {
    // A file that is not this program's kept pipelines, or whose header promises another length,
    // is set aside from its header, before up to 1 GiB of it is read and held.
    std::string notice;
    // `notice` is captured by reference because the bool result can only say yes or no; the words
    // have to outlive the call.
    const auto judgeHead = [&notice](std::span<const std::byte> head, uint64_t size) {
        if (size == 0)
            return true; // nothing kept: no notice
        notice = orv::vulkan::detail::keptPipelinesHeadNotice(
            {reinterpret_cast<const uint8_t*>(head.data()), head.size()}, size);
        return notice.empty();
    };
    std::string bytes;
    int error = 0;
    if (orv::host::readWholeFile(path, kPipelinesFileCap, bytes, error, orv::vulkan::detail::kPipelineCacheHeaderBytes,
                                 judgeHead, stopped))
        return bytes;
    // Reached only when the read failed. ENOENT and ENOTDIR print nothing, since having no file
    // yet is an ordinary start.
    const std::string name = nameOf(path);
    if (!notice.empty())
        std::printf("pipelines: %s\n", notice.c_str());
    else if (error == ECANCELED)
        std::printf("pipelines: the reading of %s was given up: the session is ending\n", name.c_str());
    else if (error != ENOENT && error != ENOTDIR)
        std::printf("pipelines: %s is not read: %s; the pipelines are made again\n", name.c_str(),
                    orv::host::readFailure(error, kPipelinesFileCap).c_str());
    return std::nullopt;
}

void writePipelinesFile(const std::string& path, std::span<const uint8_t> bytes) {
    if (orv::host::writeFileReplacing(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
        return;
    // Copied at once: the calls that build and print the message may change errno.
    const int error = errno;
    std::printf("pipelines: %s could not be written%s (%s); the pipelines made in this run are not kept\n",
                nameOf(path).c_str(), throughLink(path).c_str(), std::generic_category().message(error).c_str());
}

} // namespace zq::win
