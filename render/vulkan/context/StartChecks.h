#pragma once
// The pre-flight probe made before any window or device: can this computer run the engine, and
// which graphics cards does it have? It loads the Vulkan loader by itself, makes a throwaway
// instance, lists the cards with the facts the graphics choice needs, and unloads the loader
// again. It changes nothing and reports nothing: what went wrong is read from which fields are
// set. It does not use or disturb a device made meanwhile (it has its own copy of the commands).

#include <cstdint>
#include <string>
#include <vector>

namespace orv::vulkan {

struct StartChecks {
    struct Graphics {
        std::string name;
        uint32_t vendorID = 0;
        uint32_t apiVersion = 0;       // packed as Vulkan packs versions
        uint8_t deviceType = 0;        // VkPhysicalDeviceType; a type above 4 is recorded as 0
        uint64_t deviceLocalBytes = 0; // the largest device-local heap; 0 without one
        bool rayTracing = false;       // ray queries and acceleration structures offered
        uint32_t driverID = 0;         // VkDriverId; 0 when it could not be asked
    };

    uint32_t processorMissing = 0; // required processor features the processor lacks
    bool loaderFound = false;      // the loader was loaded and exports vkGetInstanceProcAddr
    uint32_t instanceVersion = 0;  // the loader's version, packed; 0 without a loader
    bool instanceMade = false;
    int32_t instanceResult = 0;    // VkResult of a refused instance; 0 otherwise
    std::vector<Graphics> graphics; // every card, in Vulkan's order
};

// Probes the system's loader. Never fails: every failure is a field left empty.
// Main thread at start-up; may run again at any time.
StartChecks runStartChecks();

namespace detail {
// The probe over the named loader library (a file name searched in the system's folders, or a
// path); runStartChecks uses the system's loader. Tests hand it loaders of their own.
StartChecks runStartChecksWith(const char* loaderLibrary);
} // namespace detail

} // namespace orv::vulkan
