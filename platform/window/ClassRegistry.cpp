/*
 * Keeps one mutex-guarded set of class names for the process; the insertion itself tells a new
 * name from a repeat, so of two threads adding the same name only one gets 0.
 */
#include "platform/window/ClassRegistry.h"

#include "platform/window/DisplayServer.h"

namespace orv::win::detail {

uint32_t ClassRegistry::add(const std::string& className) {
    if (className.empty()) return 87; // an invalid parameter, as the system would say
    std::lock_guard lock(mutex_);
    return names_.insert(className).second ? 0 : kClassAlreadyExists;
}

bool ClassRegistry::has(const std::string& className) const {
    std::lock_guard lock(mutex_);
    return names_.count(className) != 0;
}

ClassRegistry& ClassRegistry::process() {
    static ClassRegistry registry;
    return registry;
}

} // namespace orv::win::detail
