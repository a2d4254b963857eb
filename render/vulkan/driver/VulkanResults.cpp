/*
 * Turns a Vulkan result into a yes or no, and a failure into counts, a lost mark and one readable
 * message. A call's result enters checkResult, which sorts it by kind, raises counters on the
 * context and on the current watch, and builds a text from vkResultName and vkResultAdvice. The
 * text goes through reportError to VulkanContext::report, which hands it to the sink. checkResult
 * and report both read the same thread-local flag, so muting a thread stops its counting and its
 * delivery together.
 */
#include "render/vulkan/driver/VulkanResults.h"

#include "render/vulkan/driver/DriverCallWatch.h"
#include "render/vulkan/context/VulkanContext.h"

#include <utility>

namespace orv::vulkan::detail {

namespace {

// One flag per thread, so a scope opened on one thread leaves the others' reports and counts
// alone, and no lock is needed.
thread_local bool muted = false;

} // namespace

const char* vkResultName(VkResult result) {
    switch (result) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_INCOMPLETE: return "VK_INCOMPLETE";
    case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
    case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_INCOMPATIBLE_DISPLAY_KHR: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT: return "VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT";
    default: return "a Vulkan error with no name here";
    }
}

// The driver and memory groups here list the same results as the counting switch in checkResult.
// Move a result in one switch and not the other, and the advice shown no longer agrees with the
// counter raised.
const char* vkResultAdvice(VkResult result) {
    switch (result) {
    case VK_ERROR_INCOMPATIBLE_DRIVER:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_EXTENSION_NOT_PRESENT:
    case VK_ERROR_INITIALIZATION_FAILED:
        return "The graphics driver could not do what was asked.  Updating the graphics driver is the remedy.";
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
        return "The graphics card's memory, or the computer's, is full.  Closing other programs that draw is the thing to try.";
    case VK_ERROR_DEVICE_LOST:
        return "The graphics driver stopped this program's graphics (a driver reset or crash, or the card removed).  "
               "Nothing more can be drawn until the program makes its graphics again; if it repeats, updating the "
               "graphics driver is the remedy.";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
        return "Something else already draws into this window with Vulkan or another graphics library.  This is a "
               "fault in the program: one window, one swap chain.";
    case VK_ERROR_SURFACE_LOST_KHR:
        return "The window the pictures were shown in is gone (closed by the window system, or its display unplugged "
               "or ended).  Opening the program again shows them in a new window.";
    default:
        return "This is a fault in the program, not in this computer or anything you did.";
    }
}

// Only VK_SUCCESS passes. Codes such as VK_TIMEOUT, VK_INCOMPLETE or VK_SUBOPTIMAL_KHR are
// reported and return false too, so a caller that expects them must deal with them before calling.
bool VulkanContext::checkResult(VkResult result, std::string_view what) {
    if (result == VK_SUCCESS) return true;
    // A muted thread is trying something that may fail; its failures are not the device's.
    const uint64_t counted = muted ? 0 : 1;
    switch (result) {
    case VK_ERROR_INCOMPATIBLE_DRIVER:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_EXTENSION_NOT_PRESENT:
    case VK_ERROR_INITIALIZATION_FAILED:
        driverFailureCount.fetch_add(counted);
        if (!muted && currentWatch != nullptr)
            currentWatch->driverFailureCount.fetch_add(1);
        break;
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
        outOfMemoryCount.fetch_add(counted);
        if (!muted && currentWatch != nullptr)
            currentWatch->outOfMemoryCount.fetch_add(1);
        break;
    case VK_ERROR_DEVICE_LOST:
        // Set without looking at the mute flag, because a lost device ends the work of the whole
        // device and not just of the call being tried.
        lost.exchange(true);
        break;
    default:
        break;
    }
    // With `what` "vkQueueSubmit2" and VK_ERROR_DEVICE_LOST the text starts "vkQueueSubmit2 failed
    // (VK_ERROR_DEVICE_LOST).  The graphics driver stopped". A muted thread builds the text as
    // well; report then drops it.
    std::string text(what);
    text += " failed (";
    text += vkResultName(result);
    text += ").  ";
    text += vkResultAdvice(result);
    reportError(*this, std::move(text));
    return false;
}

void VulkanContext::report(uint8_t severity, uint8_t source, std::string id, std::string text) {
    if (muted || !sink) return;
    DeviceMessage message{severity, source, std::move(id), std::move(text)};
    // The sink runs on the calling thread before report returns, and the message is a local, so a
    // sink that wants it later has to keep a copy.
    sink(message);
}

void VulkanContext::nameObject(VkObjectType type, uint64_t handle, const std::string& name) {
    // Vulkan does not accept a null handle here, and the naming function may be absent, in which
    // case objects simply stay unnamed.
    if (handle == 0 || !setObjectName || name.empty()) return;
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name.c_str();
    setObjectName(device, &info); // a name is a courtesy to debuggers; its failure changes nothing
}

void reportError(VulkanContext& context, std::string text) {
    context.report(2, 2, std::string(), std::move(text));
}

bool muteReports() {
    // Nested scopes: the outer call returns false and the inner one true. The inner
    // unmuteReports(true) leaves the thread muted, and the outer unmuteReports(false) opens it
    // again.
    return std::exchange(muted, true);
}

void unmuteReports(bool kept) {
    muted = kept;
}

bool reportsMuted() {
    return muted;
}

} // namespace orv::vulkan::detail
