#pragma once
// The window classes registered in this process. On X a class is only the WM_CLASS a window
// carries, so registering one just records its name; a name registered before says so, as the
// shell's start-up expects when a second window is made. Any thread.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace orv::win::detail {

class ClassRegistry {
public:
    // 0 when registered now, kClassAlreadyExists when it was before, 87 for an empty name.
    uint32_t add(const std::string& className);
    bool has(const std::string& className) const;

    // The registry of this process, which the X server's seam uses.
    static ClassRegistry& process();

private:
    mutable std::mutex mutex_;
    std::set<std::string> names_;
};

} // namespace orv::win::detail
