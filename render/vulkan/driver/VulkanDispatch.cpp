#include "render/vulkan/driver/VulkanDispatch.h"

#include "host/SharedLibrary.h"
#include "render/vulkan/context/GraphicsChoice.h"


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
    VulkanDispatch table;
    outcome.loaded = openVulkanLoader(kVulkanLoaderName, table, outcome.why);
    if (outcome.loaded) vk = table;
    return outcome;
}

// The loader's own version; 1.0.0 when it cannot say.
uint32_t loaderVersion(PFN_vkGetInstanceProcAddr getProc) {
    auto enumerate =
        reinterpret_cast<PFN_vkEnumerateInstanceVersion>(getProc(VK_NULL_HANDLE, "vkEnumerateInstanceVersion"));
    uint32_t version = VK_API_VERSION_1_0;
    if (!enumerate || enumerate(&version) != VK_SUCCESS) version = VK_API_VERSION_1_0;
    return version;
}

} // namespace

bool openVulkanLoader(const char* name, VulkanDispatch& table, std::string& why) {
    // Kept open for the life of the process once the table is filled: the table points into it.
    std::string reason;
    void* library = orv::host::openLibrary(name, reason);
    if (!library) {
        why = std::string("This computer's Vulkan loader (") + name + ") could not be opened (" + reason +
              ").  Installing or updating the graphics driver, which brings the loader, is the remedy.";
        return false;
    }
    VulkanDispatch found;
    const char* missing = nullptr;
    // Every command of the table is one the loader exports itself.
#define ORV_VULKAN_LOAD(command)                                                                   \
    found.command = reinterpret_cast<PFN_vk##command>(orv::host::librarySymbol(library, "vk" #command));             \
    if (!found.command && !missing) missing = "vk" #command;
    ORV_VULKAN_COMMANDS(ORV_VULKAN_LOAD)
#undef ORV_VULKAN_LOAD
    if (missing) {
        // A loader older than 1.3 lacks the 1.3 commands: say so in the words the context uses for
        // an old loader, rather than naming the first command it lacks.
        const uint32_t version = found.GetInstanceProcAddr ? loaderVersion(found.GetInstanceProcAddr) : 0;
        if (found.GetInstanceProcAddr && version < VK_API_VERSION_1_3) {
            why = "This computer's Vulkan loader offers only Vulkan " + apiVersionText(version) +
                  ", and this program needs 1.3.  Updating the graphics driver, which brings its loader, is the "
                  "remedy.";
        } else {
            why = std::string("This computer's Vulkan loader is too old: it lacks ") + missing +
                  ".  Installing or updating the graphics driver, which brings the loader, is the remedy.";
        }
        orv::host::closeLibrary(library);
        return false;
    }
    table = found;
    return true;
}

bool loadVulkan(std::string& why) {
    static std::once_flag once;
    static LoadOutcome outcome;
    std::call_once(once, [] { outcome = openLoader(); });
    if (!outcome.loaded) why = outcome.why;
    return outcome.loaded;
}

} // namespace orv::vulkan::detail
