/*
 * Reads and changes the process's environment through the C library, with one mutex shared by
 * lookups, changes and callers that copy the whole block.
 */
#include "host/Environment.h"

#include <cstdlib>

namespace orv::host {

namespace {

std::mutex& environmentLock() {
    static std::mutex lock;
    return lock;
}

bool validName(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace

size_t utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation bytes belong to the unit their lead byte counted
        // The four bytes F0 9F 98 80 add 2, 0, 0 and 0: two units.
        units += (byte >= 0xF0 && byte <= 0xF4) ? 2 : 1; // beyond the first plane: a surrogate pair
    }
    return units;
}

std::optional<std::string> readEnvironment(std::string_view name, size_t bufferUnits) {
    if (!validName(name))
        return std::nullopt;
    const std::string key(name);
    std::string value;
    {
        // A later setenv may invalidate getenv's pointer, so the text is copied before the lock is
        // released.
        const std::lock_guard<std::mutex> hold(environmentLock());
        const char* found = std::getenv(key.c_str());
        if (found == nullptr)
            return std::nullopt;
        value = found;
    }
    // One unit is left for the terminator: with bufferUnits 4, "abc" fits and "abcd" does not.
    if (utf16Length(value) >= bufferUnits)
        return std::nullopt;
    return value;
}

bool setEnvironment(std::string_view name, std::string_view value) {
    // setenv would stop at an embedded NUL and store a shortened value.
    if (!validName(name) || value.find('\0') != std::string_view::npos)
        return false;
    const std::string key(name);
    const std::string text(value);
    const std::lock_guard<std::mutex> hold(environmentLock());
    return ::setenv(key.c_str(), text.c_str(), 1) == 0;
}

bool removeEnvironment(std::string_view name) {
    if (!validName(name))
        return false;
    const std::string key(name);
    const std::lock_guard<std::mutex> hold(environmentLock());
    return ::unsetenv(key.c_str()) == 0;
}

// The mutex is not recursive, so the holder must release it before calling the read, set or remove
// functions here.
std::unique_lock<std::mutex> holdEnvironment() {
    return std::unique_lock<std::mutex>(environmentLock());
}

} // namespace orv::host
