/*
 * Opens the Vulkan loader library and fills the process-wide command table from its exported
 * symbols. loadVulkan runs openLoader once per process and keeps the outcome, so a failure lasts
 * for the run and later callers get the same reason. Nothing may be called through the table
 * before loadVulkan has returned true.
 */
#include "render/vulkan/VulkanDispatch.h"

#include <dlfcn.h>

#include <mutex>

namespace orv::vulkan::detail {

VulkanDispatch vk;

namespace {

struct LoadOutcome {
    bool loaded = false;
    std::string why;
};

LoadOutcome openLoader() {
    LoadOutcome outcome;
    // Kept open for the life of the process: the table points into it.
    void* library = dlopen(kVulkanLoaderName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        outcome.why = std::string("This computer's Vulkan loader (") + kVulkanLoaderName +
                      ") could not be opened (" + (reason ? reason : "no reason given") +
                      ").  Installing or updating the graphics driver, which brings the loader, is the remedy.";
        return outcome;
    }
    // Filled aside and copied to `vk` only when complete, so a missing symbol never leaves a
    // half-filled table behind. `missing` keeps the first absent name.
    VulkanDispatch table;
    const char* missing = nullptr;
    // Every command of the table is one the loader exports itself.
#define ORV_VULKAN_LOAD(name)                                                                      \
    table.name = reinterpret_cast<PFN_vk##name>(dlsym(library, "vk" #name));                      \
    if (!table.name && !missing) missing = "vk" #name;
    ORV_VULKAN_COMMANDS(ORV_VULKAN_LOAD)
#undef ORV_VULKAN_LOAD
    if (missing) {
        outcome.why = std::string("This computer's Vulkan loader is too old: it lacks ") + missing +
                      ".  Installing or updating the graphics driver, which brings the loader, is the remedy.";
        return outcome;
    }
    vk = table;
    outcome.loaded = true;
    return outcome;
}

} // namespace

bool loadVulkan(std::string& why) {
    static std::once_flag once;
    static LoadOutcome outcome;
    // Threads that arrive during the first load wait here until it ends, so the reads of outcome
    // below need no lock.
    std::call_once(once, [] { outcome = openLoader(); });
    if (!outcome.loaded) why = outcome.why;
    return outcome.loaded;
}

} // namespace orv::vulkan::detail
