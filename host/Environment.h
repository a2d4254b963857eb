#pragma once
// The process's environment variables, read and written by one lock. Threads other than the main
// thread write the variables a self-restart hands the new process, so every read, write and copy
// of the environment the program makes goes through here; libraries that read the environment on
// their own (the Vulkan loader, xcb) do so at start-up, before any second thread writes.
// Every function may be called from any thread.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orv::host {

// The value of `name` as a read into a buffer of `bufferUnits` UTF-16 units (room for the
// terminator included) gives it: nothing when the variable is unset or its value does not fit,
// that is when the value is `bufferUnits` UTF-16 units long or longer.
std::optional<std::string> readEnvironment(std::string_view name, size_t bufferUnits);

// Sets or replaces the variable; false when the name is empty or holds '=' or a NUL, or the value
// holds a NUL.
bool setEnvironment(std::string_view name, std::string_view value);

// Removes the variable (an unset one is no failure); false for a name setEnvironment refuses.
bool removeEnvironment(std::string_view name);

// Holds every writer off while the caller copies `environ` (starting a process with it).
std::unique_lock<std::mutex> holdEnvironment();

// The number of UTF-16 units the UTF-8 text takes (an ill-formed byte counts as one unit).
size_t utf16Length(std::string_view utf8);

} // namespace orv::host
