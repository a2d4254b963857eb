// The fake loader's commands. Handles are pointers into the scenario; nothing is allocated.
#include "FakeLoader.h"

#include <vulkan/vulkan_core.h>

#include <algorithm>
#include <cstring>

namespace {

// Plays the part of the Vulkan loader: vkGetInstanceProcAddr hands out the commands below, and two
// more exports reset and expose the one scenario they share. A test resets the scenario, adjusts
// it and lets the code under test call the commands, which answer from it and write into it what
// they were asked; the test then reads that back. The state is global and has no lock, so it
// serves one thread at a time.
FakeLoaderScenario scenario;
// Its value does not matter, only its address, which gives a handle that is not null and that
// destroyInstance can recognise.
int instanceObject; // the one instance handle points here

FakeCard plainCard() {
    FakeCard card{};
    std::strcpy(card.name, "Fake Graphics 1000");
    card.vendorID = 0x1234;
    card.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 200);
    card.deviceType = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    card.heapCount = 1;
    // 4 shifted by 30 is 4,294,967,296 bytes, or 4 GiB; that is one more than 32 bits can hold,
    // hence the 64-bit constant.
    card.heapSizes[0] = 4ull << 30;
    card.heapFlags[0] = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
    card.driverID = VK_DRIVER_ID_MESA_RADV;
    return card;
}

// Undoes the cast made in enumeratePhysicalDevices, so only handles from there may be passed in.
// The card is read at the time of the call, so later changes to the scenario show through a handle
// already given out.
const FakeCard* cardOf(VkPhysicalDevice device) { return reinterpret_cast<const FakeCard*>(device); }

VKAPI_ATTR VkResult VKAPI_CALL enumerateInstanceVersion(uint32_t* version) {
    *version = scenario.instanceVersion;
    // The version is written even when the result is a failure, so a caller that overlooked the
    // result would read 1.3.250 from the plain scenario.
    return static_cast<VkResult>(scenario.enumerateVersionResult);
}

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*,
                                              VkInstance* instance) {
    // Recorded before any failure is decided, so a test can see what was asked for even when the
    // instance is refused.
    scenario.askedLayerCount = info->enabledLayerCount;
    scenario.askedExtensionCount = info->enabledExtensionCount;
    if (const VkApplicationInfo* app = info->pApplicationInfo) {
        scenario.askedApiVersion = app->apiVersion;
        scenario.askedApplicationVersion = app->applicationVersion;
        scenario.askedEngineName = app->pEngineName != nullptr;
        if (app->pApplicationName)
            std::strncpy(scenario.askedApplicationName, app->pApplicationName,
                         sizeof scenario.askedApplicationName - 1);
    }
    if (scenario.createInstanceResult != VK_SUCCESS) return static_cast<VkResult>(scenario.createInstanceResult);
    // Success with a null handle, for callers that look only at the result. It is not counted as
    // created, so the created and destroyed counts can still agree.
    if (scenario.giveNullInstance) {
        *instance = VK_NULL_HANDLE;
        return VK_SUCCESS;
    }
    *instance = reinterpret_cast<VkInstance>(&instanceObject);
    ++scenario.instancesCreated;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroyInstance(VkInstance instance, const VkAllocationCallbacks*) {
    // Null or a foreign handle is not counted, so the counts match only if the caller gave back
    // the handle it received.
    if (instance == reinterpret_cast<VkInstance>(&instanceObject)) ++scenario.instancesDestroyed;
}

VKAPI_ATTR VkResult VKAPI_CALL enumeratePhysicalDevices(VkInstance, uint32_t* count, VkPhysicalDevice* devices) {
    // Vulkan's usual pair of calls: a null list asks for the count, a second call fetches. Each
    // has its own result in the scenario, so either can be made to fail alone.
    if (!devices) {
        *count = scenario.cardCount;
        return static_cast<VkResult>(scenario.enumerateCountResult);
    }
    uint32_t given = std::min(*count, scenario.cardCount);
    // Zero means no limit. With three cards, room for two and a limit of one, given is first 2 and
    // then 1, as if cards had vanished between the two calls.
    if (scenario.enumerateFetchLimit) given = std::min(given, scenario.enumerateFetchLimit);
    for (uint32_t i = 0; i < given; ++i) devices[i] = reinterpret_cast<VkPhysicalDevice>(&scenario.cards[i]);
    *count = given;
    // A list cut short does not become VK_INCOMPLETE by itself; a scenario that wants that answer
    // has to set it.
    return static_cast<VkResult>(scenario.enumerateFetchResult);
}

VKAPI_ATTR void VKAPI_CALL getProperties(VkPhysicalDevice device, VkPhysicalDeviceProperties* properties) {
    const FakeCard* card = cardOf(device);
    *properties = {};
    std::strcpy(properties->deviceName, card->name);
    properties->vendorID = card->vendorID;
    properties->apiVersion = card->apiVersion;
    properties->deviceType = static_cast<VkPhysicalDeviceType>(card->deviceType);
}

VKAPI_ATTR void VKAPI_CALL getMemoryProperties(VkPhysicalDevice device, VkPhysicalDeviceMemoryProperties* memory) {
    const FakeCard* card = cardOf(device);
    *memory = {};
    // The count is passed on as it stands while the copy stops at VK_MAX_MEMORY_HEAPS, which is
    // 16: a card claiming 20 heaps reports 20 with at most 16 filled in.
    memory->memoryHeapCount = card->heapCount;
    for (uint32_t i = 0; i < std::min<uint32_t>(card->heapCount, VK_MAX_MEMORY_HEAPS); ++i) {
        memory->memoryHeaps[i].size = card->heapSizes[i];
        memory->memoryHeaps[i].flags = card->heapFlags[i];
    }
}

VKAPI_ATTR VkResult VKAPI_CALL enumerateDeviceExtensions(VkPhysicalDevice device, const char*, uint32_t* count,
                                                         VkExtensionProperties* list) {
    const FakeCard* card = cardOf(device);
    // Asking for the count succeeds whatever the scenario says; extensionFetchResult applies only
    // to the call that brings a list.
    if (!list) {
        *count = card->extensionCount;
        return VK_SUCCESS;
    }
    const uint32_t given = std::min(*count, card->extensionCount);
    for (uint32_t i = 0; i < given; ++i) {
        list[i] = {};
        std::strcpy(list[i].extensionName, card->extensions[i]);
        list[i].specVersion = 1;
    }
    *count = given;
    return static_cast<VkResult>(scenario.extensionFetchResult);
}

VKAPI_ATTR void VKAPI_CALL getProperties2(VkPhysicalDevice device, VkPhysicalDeviceProperties2* properties) {
    // Counted so that a test can tell whether this query was made at all.
    ++scenario.properties2Calls;
    // This clears only the inner structure; the caller's pNext stays, and the walk below depends
    // on it.
    getProperties(device, &properties->properties);
    for (auto* s = static_cast<VkBaseOutStructure*>(properties->pNext); s; s = s->pNext)
        if (s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES)
            reinterpret_cast<VkPhysicalDeviceDriverProperties*>(s)->driverID =
                static_cast<VkDriverId>(cardOf(device)->driverID);
}

VKAPI_ATTR void VKAPI_CALL getFeatures2(VkPhysicalDevice device, VkPhysicalDeviceFeatures2* features) {
    ++scenario.features2Calls;
    const FakeCard* card = cardOf(device);
    // Walks the caller's chain by sType and casts only after a match, so structures it does not
    // know keep their contents. Both features are looked for on each link, so their order in the
    // chain is free.
    for (auto* s = static_cast<VkBaseOutStructure*>(features->pNext); s; s = s->pNext) {
        if (s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR)
            reinterpret_cast<VkPhysicalDeviceRayQueryFeaturesKHR*>(s)->rayQuery = card->rayQuery;
        if (s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR)
            reinterpret_cast<VkPhysicalDeviceAccelerationStructureFeaturesKHR*>(s)->accelerationStructure =
                card->accelerationStructure;
    }
}

// Null is a loader's way of saying that it lacks a command, so clearing a flag makes that command
// vanish. The cast drops the function's type, and the caller has to cast back to the right one
// before calling.
template <typename F> PFN_vkVoidFunction offer(bool present, F* function) {
    return present ? reinterpret_cast<PFN_vkVoidFunction>(function) : nullptr;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void fakeLoaderReset() {
    // Clears the records and counters of the last run as well as its settings, so adjustments must
    // come after the reset.
    scenario = {};
    scenario.hasEnumerateInstanceVersion = true;
    scenario.instanceVersion = VK_MAKE_API_VERSION(0, 1, 3, 250);
    scenario.hasCreateInstance = true;
    scenario.hasDestroyInstance = true;
    scenario.hasEnumeratePhysicalDevices = true;
    scenario.hasGetProperties = true;
    scenario.hasGetMemoryProperties = true;
    scenario.hasEnumerateDeviceExtensions = true;
    scenario.hasGetFeatures2 = true;
    scenario.hasGetProperties2 = true;
    scenario.cardCount = 1;
    scenario.cards[0] = plainCard();
}

// The address of the live object, not a copy: it stays good across resets, and writes through it
// take effect at the next command.
__attribute__((visibility("default"))) FakeLoaderScenario* fakeLoaderScenario() { return &scenario; }

__attribute__((visibility("default"))) VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL
vkGetInstanceProcAddr(VkInstance instance, const char* name) {
    const FakeLoaderScenario& s = scenario;
    // Without an instance only the two commands that can work before one exists are offered;
    // vkCreateInstance asked for with an instance gets null.
    if (!instance) {
        if (!std::strcmp(name, "vkEnumerateInstanceVersion"))
            return offer(s.hasEnumerateInstanceVersion, enumerateInstanceVersion);
        if (!std::strcmp(name, "vkCreateInstance")) return offer(s.hasCreateInstance, createInstance);
        return nullptr;
    }
    if (!std::strcmp(name, "vkDestroyInstance")) return offer(s.hasDestroyInstance, destroyInstance);
    if (!std::strcmp(name, "vkEnumeratePhysicalDevices"))
        return offer(s.hasEnumeratePhysicalDevices, enumeratePhysicalDevices);
    if (!std::strcmp(name, "vkGetPhysicalDeviceProperties")) return offer(s.hasGetProperties, getProperties);
    if (!std::strcmp(name, "vkGetPhysicalDeviceMemoryProperties"))
        return offer(s.hasGetMemoryProperties, getMemoryProperties);
    if (!std::strcmp(name, "vkEnumerateDeviceExtensionProperties"))
        return offer(s.hasEnumerateDeviceExtensions, enumerateDeviceExtensions);
    if (!std::strcmp(name, "vkGetPhysicalDeviceFeatures2")) return offer(s.hasGetFeatures2, getFeatures2);
    if (!std::strcmp(name, "vkGetPhysicalDeviceProperties2")) return offer(s.hasGetProperties2, getProperties2);
    // Names not listed above end here, vkGetDeviceProcAddr among them, so even the plain scenario
    // lacks it.
    return nullptr;
}

} // extern "C"

// A freshly loaded library starts from the plain scenario.
__attribute__((constructor)) static void startPlain() { fakeLoaderReset(); }
