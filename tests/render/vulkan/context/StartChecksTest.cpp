// The start checks against a loader of the tests' own (fakeloader/), which plays what the
// machine's loader and lavapipe cannot: old loaders, missing commands, refusals and odd cards.
#include "render/vulkan/context/StartChecks.h"

#include "fakeloader/FakeLoader.h"
#include "render/CpuFeatures.h"

#include <vulkan/vulkan_core.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using orv::vulkan::StartChecks;
using orv::vulkan::detail::runStartChecksWith;

// The version the checks ask an instance for once the loader is at least 1.1; a 1.0 loader is
// asked for 1.0.
constexpr uint32_t k14 = VK_MAKE_API_VERSION(0, 1, 4, 0);
constexpr uint64_t kGiB = 1ull << 30;

// Writes the name into the next free slot and moves the count on. Setting extensionCount back to 0
// is therefore enough to start a card's list over, as the table tests do between cases.
void addExtension(FakeCard& card, const char* name) {
    std::strcpy(card.extensions[card.extensionCount++], name);
}

// Gives the card all that ray tracing needs except a high enough apiVersion. Passing false leaves
// the list one extension short while both features stay on. Since the features are set here too, a
// test that wants one off must clear it after this call.
void addRayExtensions(FakeCard& card, bool deferred = true) {
    addExtension(card, VK_KHR_RAY_QUERY_EXTENSION_NAME);
    addExtension(card, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
    if (deferred) addExtension(card, VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
    card.rayQuery = 1;
    card.accelerationStructure = 1;
}

// Read afresh from the processor, because the expected value differs from machine to machine and
// the fake loader has no part in it.
uint32_t processorMissing() {
    orv::CpuFeatures cpu;
    cpu.read();
    return cpu.missing();
}

// Holds the fake loader open for the test, so that its scenario lives across the checks' own
// loading and unloading of it.
class StartChecksOnFakeLoader : public testing::Test {
protected:
    void SetUp() override {
        // This handle raises the library's reference count, so the checks' own dlclose does not
        // unload it and its data survive from one run to the next within a test.
        library_ = dlopen(FAKE_LOADER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto reset = reinterpret_cast<FakeLoaderResetFn>(dlsym(library_, "fakeLoaderReset"));
        auto scenario = reinterpret_cast<FakeLoaderScenarioFn>(dlsym(library_, "fakeLoaderScenario"));
        // Both pointers are called straight away, so a missing symbol has to stop the test here.
        ASSERT_TRUE(reset && scenario);
        // The tests count on this call to begin from the same plain loader and card, whatever ran
        // before.
        reset();
        s = scenario();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the handle may still
        // be null here.
        if (library_) dlclose(library_);
    }
    // Opens the same path as SetUp, which gives the checks the copy already loaded, and with it
    // the scenario that s points to.
    StartChecks run() { return runStartChecksWith(FAKE_LOADER_PATH); }

    // Points into the loaded library, so it must not be used once TearDown has closed the handle.
    // Changes made through it are what the next run() meets, and the call counters are read back
    // through it.
    FakeLoaderScenario* s = nullptr;

private:
    void* library_ = nullptr;
};

TEST(StartChecks, NoLoaderGivesTheEmptyResult) {
    // Three ways to have no usable loader: a bare name the system's search does not find, a path
    // that does not exist, and a library that opens but lacks the entry point. All three must look
    // the same to the caller.
    for (const char* library : {"libvulkan-not-here.so.1", "/nonexistent/libvulkan.so.1", NO_ENTRY_LIBRARY_PATH}) {
        SCOPED_TRACE(library);
        const StartChecks checks = runStartChecksWith(library);
        EXPECT_EQ(checks.processorMissing, processorMissing());
        EXPECT_FALSE(checks.loaderFound);
        EXPECT_EQ(checks.instanceVersion, 0u);
        EXPECT_FALSE(checks.instanceMade);
        // A 0 here does not mean that an instance was made; instanceMade tells that.
        EXPECT_EQ(checks.instanceResult, 0);
        EXPECT_TRUE(checks.graphics.empty());
    }
    // The library without the entry point was let go again.
    EXPECT_EQ(dlopen(NO_ENTRY_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A plain TEST on purpose: the fixture's own handle would keep the library loaded, and the last
// line would then get a handle instead of null.
TEST(StartChecks, LoaderIsUnloadedAfterwards) {
    const StartChecks checks = runStartChecksWith(FAKE_LOADER_PATH);
    EXPECT_TRUE(checks.loaderFound);
    ASSERT_EQ(checks.graphics.size(), 1u);
    EXPECT_EQ(dlopen(FAKE_LOADER_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// The baseline for the other fixture tests: nothing in the scenario is changed, so these are the
// values they start from.
TEST_F(StartChecksOnFakeLoader, PlainLoaderAndCard) {
    const StartChecks checks = run();
    EXPECT_EQ(checks.processorMissing, processorMissing());
    EXPECT_TRUE(checks.loaderFound);
    EXPECT_EQ(checks.instanceVersion, VK_MAKE_API_VERSION(0, 1, 3, 250));
    EXPECT_TRUE(checks.instanceMade);
    EXPECT_EQ(checks.instanceResult, 0);
    ASSERT_EQ(checks.graphics.size(), 1u);
    const auto& g = checks.graphics[0];
    EXPECT_EQ(g.name, "Fake Graphics 1000");
    EXPECT_EQ(g.vendorID, 0x1234u);
    EXPECT_EQ(g.apiVersion, VK_MAKE_API_VERSION(0, 1, 3, 200));
    EXPECT_EQ(g.deviceType, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU);
    EXPECT_EQ(g.deviceLocalBytes, 4 * kGiB);
    EXPECT_FALSE(g.rayTracing);
    EXPECT_EQ(g.driverID, static_cast<uint32_t>(VK_DRIVER_ID_MESA_RADV));

    // The throwaway instance: named, no layers, no extensions, 1.4 asked, destroyed again.
    EXPECT_STREQ(s->askedApplicationName, "Orvane start checks");
    EXPECT_EQ(s->askedApplicationVersion, 0u);
    EXPECT_FALSE(s->askedEngineName);
    EXPECT_EQ(s->askedLayerCount, 0u);
    EXPECT_EQ(s->askedExtensionCount, 0u);
    EXPECT_EQ(s->askedApiVersion, k14);
    // One instance made and one destroyed: a second one, or one left behind, would show in these
    // two counts.
    EXPECT_EQ(s->instancesCreated, 1u);
    EXPECT_EQ(s->instancesDestroyed, 1u);
}

TEST_F(StartChecksOnFakeLoader, LoaderVersionDecidesTheVersionAskedFor) {
    // A loader without the version command and one whose command fails both count as 1.0, so the
    // 1.3.0 in the failing row must be ignored. 1.0.70 is reported as it stands but still asks for
    // plain 1.0, since a 1.0 implementation may refuse an instance that asks for more. From 1.1.0
    // on the checks ask for 1.4, even when the loader itself is older than that.
    struct Case {
        bool hasCommand;
        uint32_t version;
        VkResult result;
        uint32_t expectVersion;
        uint32_t expectAsked;
    } cases[] = {
        {false, 0, VK_SUCCESS, VK_API_VERSION_1_0, VK_API_VERSION_1_0},
        {true, VK_MAKE_API_VERSION(0, 1, 3, 0), VK_ERROR_OUT_OF_HOST_MEMORY, VK_API_VERSION_1_0, VK_API_VERSION_1_0},
        {true, VK_MAKE_API_VERSION(0, 1, 0, 70), VK_SUCCESS, VK_MAKE_API_VERSION(0, 1, 0, 70), VK_API_VERSION_1_0},
        {true, VK_MAKE_API_VERSION(0, 1, 1, 0), VK_SUCCESS, VK_MAKE_API_VERSION(0, 1, 1, 0), k14},
        {true, VK_MAKE_API_VERSION(0, 1, 4, 300), VK_SUCCESS, VK_MAKE_API_VERSION(0, 1, 4, 300), k14},
        {true, VK_MAKE_API_VERSION(0, 2, 0, 0), VK_SUCCESS, VK_MAKE_API_VERSION(0, 2, 0, 0), k14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << c.version << " result " << std::dec << c.result);
        // The scenario outlives each run, so every row sets all three fields and inherits nothing
        // from the row before.
        s->hasEnumerateInstanceVersion = c.hasCommand;
        s->instanceVersion = c.version;
        s->enumerateVersionResult = c.result;
        const StartChecks checks = run();
        EXPECT_EQ(checks.instanceVersion, c.expectVersion);
        EXPECT_EQ(s->askedApiVersion, c.expectAsked);
        EXPECT_TRUE(checks.instanceMade);
    }
}

TEST_F(StartChecksOnFakeLoader, OneZeroLoaderNeverAsksTheDriverAndNeedsNewerCardsForRays) {
    // Without this command the loader counts as 1.0, and so the instance is asked for at 1.0 too.
    s->hasEnumerateInstanceVersion = false;
    s->cardCount = 2;
    s->cards[0].apiVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    addRayExtensions(s->cards[0]);
    // Copied after the ray extensions were added, so the second card differs only in its version
    // and in the driver extension it gains below.
    s->cards[1] = s->cards[0];
    s->cards[1].apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 0);
    addExtension(s->cards[1], VK_KHR_DRIVER_PROPERTIES_EXTENSION_NAME);

    const StartChecks checks = run();
    EXPECT_EQ(s->askedApiVersion, VK_API_VERSION_1_0);
    ASSERT_EQ(checks.graphics.size(), 2u);
    // The second card is 1.3 and lists the driver extension, so on a newer loader it would be
    // asked. The 1.0 instance alone is what prevents the call.
    EXPECT_EQ(s->properties2Calls, 0u);
    EXPECT_EQ(checks.graphics[0].driverID, 0u);
    EXPECT_EQ(checks.graphics[1].driverID, 0u);
    EXPECT_FALSE(checks.graphics[0].rayTracing);
    EXPECT_TRUE(checks.graphics[1].rayTracing);
    // The single call is for the 1.3 card; the 1.0 card is ruled out before its features are
    // queried.
    EXPECT_EQ(s->features2Calls, 1u);
}

TEST_F(StartChecksOnFakeLoader, RefusedInstance) {
    // A loader without the create command is reported as -3, the value of
    // VK_ERROR_INITIALIZATION_FAILED, while real refusals pass their own code through. The last
    // row returns success with a null instance: the result stays 0 and yet instanceMade must be
    // false, so callers cannot judge by the result alone.
    struct Case {
        bool hasCreate;
        VkResult result;
        bool nullInstance;
        int32_t expectResult;
    } cases[] = {
        {false, VK_SUCCESS, false, -3},
        {true, VK_ERROR_INCOMPATIBLE_DRIVER, false, VK_ERROR_INCOMPATIBLE_DRIVER},
        {true, VK_ERROR_LAYER_NOT_PRESENT, false, VK_ERROR_LAYER_NOT_PRESENT},
        {true, VK_SUCCESS, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectResult);
        s->hasCreateInstance = c.hasCreate;
        s->createInstanceResult = c.result;
        s->giveNullInstance = c.nullInstance;
        const StartChecks checks = run();
        EXPECT_TRUE(checks.loaderFound);
        // The loader's version is still reported although no instance could be made.
        EXPECT_EQ(checks.instanceVersion, VK_MAKE_API_VERSION(0, 1, 3, 250));
        EXPECT_FALSE(checks.instanceMade);
        EXPECT_EQ(checks.instanceResult, c.expectResult);
        EXPECT_TRUE(checks.graphics.empty());
        // With no instance in hand there is nothing to destroy, and the destroy command must not
        // be called.
        EXPECT_EQ(s->instancesDestroyed, 0u);
    }
}

TEST_F(StartChecksOnFakeLoader, CardTypesAndHeaps) {
    s->cardCount = 4;
    // The copies are made before any edit, so each card differs from the plain one only in what is
    // set below. The last card keeps the discrete type, which is why 2 is expected for it.
    for (int i = 1; i < 4; ++i) s->cards[i] = s->cards[0];
    // A type past Vulkan's is recorded as 0; the CPU type stays.
    s->cards[0].deviceType = 5;
    s->cards[1].deviceType = VK_PHYSICAL_DEVICE_TYPE_CPU;
    // Cutting this value down to its lowest byte would leave 255, so the expected 0 shows that the
    // range is checked on the full number.
    s->cards[2].deviceType = 0x7fffffff;
    // Two device-local heaps: the larger counts.
    s->cards[0].heapCount = 3;
    s->cards[0].heapSizes[0] = 256ull << 20;
    s->cards[0].heapFlags[0] = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
    // The largest heap of this card is not device-local and must be passed over. Of the other two,
    // 256 MiB and 8 GiB, the answer is 8 GiB.
    s->cards[0].heapSizes[1] = 32 * kGiB;
    s->cards[0].heapFlags[1] = 0;
    s->cards[0].heapSizes[2] = 8 * kGiB;
    // A second flag beside the device-local one shows that the bit is tested, not the whole value
    // compared.
    s->cards[0].heapFlags[2] = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT | VK_MEMORY_HEAP_MULTI_INSTANCE_BIT;
    // Host heaps only.
    s->cards[1].heapCount = 2;
    s->cards[1].heapSizes[0] = 16 * kGiB;
    s->cards[1].heapFlags[0] = 0;
    s->cards[1].heapSizes[1] = 8 * kGiB;
    s->cards[1].heapFlags[1] = 0;
    // No heaps at all.
    s->cards[2].heapCount = 0;
    // A count past the array: only the sixteen heaps there are read.
    s->cards[3].heapCount = 40;
    // The sizes climb from 1 GiB to 16 GiB, so the largest sits in the last slot. Getting 16 GiB
    // back shows that the whole array was read, while the count of 40 was not followed.
    for (int i = 0; i < 16; ++i) {
        s->cards[3].heapSizes[i] = (i + 1) * kGiB;
        s->cards[3].heapFlags[i] = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
    }

    const StartChecks checks = run();
    ASSERT_EQ(checks.graphics.size(), 4u);
    EXPECT_EQ(checks.graphics[0].deviceType, 0);
    EXPECT_EQ(checks.graphics[1].deviceType, 4);
    EXPECT_EQ(checks.graphics[2].deviceType, 0);
    EXPECT_EQ(checks.graphics[3].deviceType, 2);
    EXPECT_EQ(checks.graphics[0].deviceLocalBytes, 8 * kGiB);
    EXPECT_EQ(checks.graphics[1].deviceLocalBytes, 0u);
    EXPECT_EQ(checks.graphics[2].deviceLocalBytes, 0u);
    EXPECT_EQ(checks.graphics[3].deviceLocalBytes, 16 * kGiB);
}

TEST_F(StartChecksOnFakeLoader, DriverIdIsAskedOnlyWhereTheCardKnowsIt) {
    // From 1.2 on, the driver properties belong to Vulkan itself, so the version is enough. Below
    // that the card must list the extension: 1.1.90 without it is not asked, and 1.1.90 or even
    // 1.0 with it is. The last row qualifies on both grounds but has no command to call.
    struct Case {
        uint32_t apiVersion;
        bool driverExtension;
        bool hasProperties2;
        bool expectAsked;
    } cases[] = {
        {VK_MAKE_API_VERSION(0, 1, 2, 0), false, true, true},
        {VK_MAKE_API_VERSION(0, 1, 1, 90), false, true, false},
        {VK_MAKE_API_VERSION(0, 1, 1, 90), true, true, true},
        {VK_MAKE_API_VERSION(0, 1, 0, 0), true, true, true},
        {VK_MAKE_API_VERSION(0, 1, 3, 0), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.apiVersion << " extension " << c.driverExtension);
        s->cards[0].apiVersion = c.apiVersion;
        // Empties the list, so that the extension added for one row does not carry over to the
        // next.
        s->cards[0].extensionCount = 0;
        if (c.driverExtension) addExtension(s->cards[0], VK_KHR_DRIVER_PROPERTIES_EXTENSION_NAME);
        s->hasGetProperties2 = c.hasProperties2;
        // The counter runs on across calls of run(), so it is cleared to count this row alone.
        s->properties2Calls = 0;
        const StartChecks checks = run();
        ASSERT_EQ(checks.graphics.size(), 1u);
        EXPECT_EQ(s->properties2Calls, c.expectAsked ? 1u : 0u);
        // A card that was not asked keeps the driver number 0, which stands for not known.
        EXPECT_EQ(checks.graphics[0].driverID, c.expectAsked ? static_cast<uint32_t>(VK_DRIVER_ID_MESA_RADV) : 0u);
    }
}

TEST_F(StartChecksOnFakeLoader, RayTracingNeedsAllThreeExtensionsAndBothFeatures) {
    struct Case {
        const char* what;
        bool deferred;
        uint32_t rayQuery, structures;
        bool hasFeatures2;
        uint32_t apiVersion;
        bool expect;
        // Tells apart where a refusal happens. A missing extension, a missing command or a 1.0
        // card must end the matter before any query, giving 0 calls, while a feature that is off
        // can be learnt only from the answer, giving 1.
        uint32_t expectFeatureCalls;
    } cases[] = {
        {"all there", true, 1, 1, true, VK_MAKE_API_VERSION(0, 1, 3, 0), true, 1},
        {"no deferred operations", false, 1, 1, true, VK_MAKE_API_VERSION(0, 1, 3, 0), false, 0},
        {"no ray query feature", true, 0, 1, true, VK_MAKE_API_VERSION(0, 1, 3, 0), false, 1},
        {"no structure feature", true, 1, 0, true, VK_MAKE_API_VERSION(0, 1, 3, 0), false, 1},
        {"no features command", true, 1, 1, false, VK_MAKE_API_VERSION(0, 1, 3, 0), false, 0},
        {"a 1.0 card", true, 1, 1, true, VK_MAKE_API_VERSION(0, 1, 0, 0), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->cards[0].extensionCount = 0;
        addRayExtensions(s->cards[0], c.deferred);
        // These follow addRayExtensions because it sets both features to 1; in the other order
        // each row's values would be lost.
        s->cards[0].rayQuery = c.rayQuery;
        s->cards[0].accelerationStructure = c.structures;
        s->cards[0].apiVersion = c.apiVersion;
        s->hasGetFeatures2 = c.hasFeatures2;
        s->features2Calls = 0;
        const StartChecks checks = run();
        ASSERT_EQ(checks.graphics.size(), 1u);
        EXPECT_EQ(checks.graphics[0].rayTracing, c.expect);
        EXPECT_EQ(s->features2Calls, c.expectFeatureCalls);
    }
}

TEST_F(StartChecksOnFakeLoader, FailedExtensionFetchLeavesTheListEmpty) {
    addRayExtensions(s->cards[0]);
    // 1.1 is new enough for the ray checks but too old to have driver properties of its own. Both
    // questions therefore hang on the extension list, and losing the list must silence both.
    s->cards[0].apiVersion = VK_MAKE_API_VERSION(0, 1, 1, 0);
    addExtension(s->cards[0], VK_KHR_DRIVER_PROPERTIES_EXTENSION_NAME);
    s->extensionFetchResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    const StartChecks checks = run();
    ASSERT_EQ(checks.graphics.size(), 1u);
    EXPECT_FALSE(checks.graphics[0].rayTracing);
    EXPECT_EQ(checks.graphics[0].driverID, 0u);
    // The sum is 0 only when neither command was called.
    EXPECT_EQ(s->features2Calls + s->properties2Calls, 0u);
}

TEST_F(StartChecksOnFakeLoader, Listing) {
    struct Case {
        const char* what;
        // Lambdas that capture nothing convert to this plain function pointer. Their parameter s
        // hides the fixture's member of the same name, so they work on what they are passed.
        void (*arrange)(FakeLoaderScenario&);
        size_t expectCards;
    } cases[] = {
        {"no enumeration", [](FakeLoaderScenario& s) { s.hasEnumeratePhysicalDevices = false; }, 0},
        {"no properties", [](FakeLoaderScenario& s) { s.hasGetProperties = false; }, 0},
        {"no memory properties", [](FakeLoaderScenario& s) { s.hasGetMemoryProperties = false; }, 0},
        {"no extensions", [](FakeLoaderScenario& s) { s.hasEnumerateDeviceExtensions = false; }, 0},
        {"no cards", [](FakeLoaderScenario& s) { s.cardCount = 0; }, 0},
        {"count refused", [](FakeLoaderScenario& s) { s.enumerateCountResult = VK_ERROR_INITIALIZATION_FAILED; }, 0},
        {"count incomplete", [](FakeLoaderScenario& s) { s.enumerateCountResult = VK_INCOMPLETE; }, 0},
        {"fetch refused", [](FakeLoaderScenario& s) { s.enumerateFetchResult = VK_ERROR_OUT_OF_HOST_MEMORY; }, 0},
        {"fetch incomplete",
         [](FakeLoaderScenario& s) {
             // An incomplete fetch keeps the cards that were written, here two of the three. An
             // incomplete answer to the count, in the row above, gives none.
             s.enumerateFetchResult = VK_INCOMPLETE;
             s.enumerateFetchLimit = 2;
         },
         2},
        {"no properties2, no features2",
         [](FakeLoaderScenario& s) {
             // These two commands serve only the driver number and the ray features, so the cards
             // are still listed without them.
             s.hasGetProperties2 = false;
             s.hasGetFeatures2 = false;
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *s = {};
        // Start each case from three plain cards, named apart to show Vulkan's order.
        s->hasEnumerateInstanceVersion = true;
        s->instanceVersion = VK_MAKE_API_VERSION(0, 1, 3, 0);
        // Every command that a row may take away is switched on first, so the one thing missing is
        // what the row itself removed.
        s->hasCreateInstance = s->hasDestroyInstance = s->hasEnumeratePhysicalDevices = true;
        s->hasGetProperties = s->hasGetMemoryProperties = s->hasEnumerateDeviceExtensions = true;
        s->hasGetFeatures2 = s->hasGetProperties2 = true;
        s->cardCount = 3;
        for (int i = 0; i < 3; ++i) {
            // The names carry the position, "card 0" to "card 2", so a list that was reordered or
            // began at the wrong card fails the name check below.
            std::snprintf(s->cards[i].name, sizeof s->cards[i].name, "card %d", i);
            s->cards[i].apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 0);
        }
        // Runs after the plain set-up, which would otherwise overwrite what the row arranges.
        c.arrange(*s);
        const StartChecks checks = run();
        EXPECT_TRUE(checks.instanceMade);
        ASSERT_EQ(checks.graphics.size(), c.expectCards);
        for (size_t i = 0; i < checks.graphics.size(); ++i) EXPECT_EQ(checks.graphics[i].name, "card " + std::to_string(i));
        // The instance must be destroyed even where the listing stops early, for instance when a
        // command is missing or the count is refused.
        EXPECT_EQ(s->instancesDestroyed, 1u);
    }
}

// The cards must still be reported when the instance cannot be given back, and the counter stays
// at 0 because there was no command to call.
TEST_F(StartChecksOnFakeLoader, MissingDestroyCommandIsNoCrash) {
    s->hasDestroyInstance = false;
    const StartChecks checks = run();
    EXPECT_TRUE(checks.instanceMade);
    EXPECT_EQ(checks.graphics.size(), 1u);
    EXPECT_EQ(s->instancesDestroyed, 0u);
}

} // namespace
