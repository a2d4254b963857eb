/*
 * Joins the program's paths as plain text and hands replacing writes and link following to the
 * host layer. An empty result stands for an unknown folder and carries through from dataFolder to
 * dataFile, so an empty base does not turn into a path at the root.
 */
#include "app/Files.h"

#include "host/Files.h"
#include "host/Folders.h"
#include "host/OutsideText.h"

namespace zq::win {

namespace {

constexpr std::string_view kProductFolder = "Mollo";

bool endsInSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

} // namespace

std::string dataFolder(std::string_view base) {
    if (base.empty())
        return {};
    std::string folder(base);
    // Avoids a doubled separator: "/home/a" and "/home/a/" both give "/home/a/Mollo".
    if (!endsInSeparator(base))
        folder += '/';
    folder += kProductFolder;
    return folder;
}

std::string dataFile(std::string_view base, std::string_view name) {
    std::string path = dataFolder(base);
    if (path.empty())
        return {};
    path += '/';
    path += name;
    return path;
}

std::string exeFolder() {
    // Only "/" separates here: a backslash is an ordinary character of a Linux file name.
    const std::string path = orv::host::executablePath();
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // Keeps the slash: "/opt/m/run" gives "/opt/m/".
    return path.substr(0, slash + 1);
}

void writeFileReplacing(const std::string& path, std::string_view bytes) {
    orv::host::writeFileReplacing(path, bytes);
}

std::string throughLink(const std::string& path) {
    const std::string file = orv::host::replacedFile(path);
    // An unchanged path means no link to report; an empty one is worded as a loop.
    if (file == path)
        return {};
    return " through its link to " + (file.empty() ? std::string("a loop of links") : orv::host::outsideText(file));
}

} // namespace zq::win
