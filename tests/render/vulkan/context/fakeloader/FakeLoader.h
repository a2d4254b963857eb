#pragma once
// A Vulkan loader of the tests' own, built as a shared library, that plays the loaders and cards
// the machine cannot show: old loaders, missing commands, refused instances, odd cards. A test
// opens the library, fills its scenario, and points the start checks at the same file; the
// library also records what the checks asked of it.

#include <cstdint>

struct FakeCard {
    char name[256];
    uint32_t vendorID;
    uint32_t apiVersion;
    uint32_t deviceType; // raw, so that numbers past Vulkan's can be given
    uint32_t heapCount;  // may exceed 16: only 16 sizes and flags are stored
    uint64_t heapSizes[16];
    uint32_t heapFlags[16];
    uint32_t extensionCount;
    char extensions[8][256];
    uint32_t driverID;
    uint32_t rayQuery;
    uint32_t accelerationStructure;
};

struct FakeLoaderScenario {
    // What the loader offers.
    bool hasEnumerateInstanceVersion;
    uint32_t instanceVersion;
    int32_t enumerateVersionResult;
    bool hasCreateInstance;
    int32_t createInstanceResult;
    bool giveNullInstance; // succeed without an instance
    bool hasDestroyInstance;
    bool hasEnumeratePhysicalDevices;
    bool hasGetProperties;
    bool hasGetMemoryProperties;
    bool hasEnumerateDeviceExtensions;
    bool hasGetFeatures2;
    bool hasGetProperties2;
    int32_t enumerateCountResult;
    int32_t enumerateFetchResult; // the result of the fetching call
    uint32_t enumerateFetchLimit; // the most cards the fetching call hands out; 0: no limit
    int32_t extensionFetchResult;
    uint32_t cardCount;
    FakeCard cards[4];

    // What the checks asked.
    uint32_t askedApiVersion;
    char askedApplicationName[64];
    bool askedEngineName;
    uint32_t askedApplicationVersion;
    uint32_t askedLayerCount;
    uint32_t askedExtensionCount;
    uint32_t instancesCreated;
    uint32_t instancesDestroyed;
    uint32_t properties2Calls;
    uint32_t features2Calls;
};

extern "C" {
// The library's one scenario; reset by fakeLoaderReset.
typedef FakeLoaderScenario* (*FakeLoaderScenarioFn)();
// A Vulkan 1.3 loader with every command and one plain discrete card of Vulkan 1.3.
typedef void (*FakeLoaderResetFn)();
}
