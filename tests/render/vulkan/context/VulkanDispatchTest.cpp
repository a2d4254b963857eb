// Opening the Vulkan loader for the back end's table: the system's loader fills every entry; a
// missing library, a library that is no loader, and loaders too old for the table are refused
// with a sentence for the user and leave the table as it was.

#include "render/vulkan/driver/VulkanDispatch.h"

#include "fakeloader/FakeLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv::vulkan::detail::openVulkanLoader;
using orv::vulkan::detail::VulkanDispatch;

// Opens loader libraries by path into a fresh dispatch table and checks both outcomes: success has
// to fill each entry that ORV_VULKAN_COMMANDS names, refusal has to return false, begin its reason
// with the expected sentence and leave those entries null. The refusals run from one list of
// cases, in which the fake library's scenario is reset, then adjusted, then read by the opening
// under test. This constant is the tail shared by the two "it lacks" sentences.
constexpr const char* kNewer = ".  Installing or updating the graphics driver, which brings the loader, is the remedy.";

// The command list expands the macro once per name, so a command added to the list is checked here
// without an edit; a single filled entry turns the answer false.
bool tableEmpty(const VulkanDispatch& table) {
    bool empty = true;
#define ORV_TEST_EMPTY(name) empty = empty && table.name == nullptr;
    ORV_VULKAN_COMMANDS(ORV_TEST_EMPTY)
#undef ORV_TEST_EMPTY
    return empty;
}

TEST(VulkanDispatch, TheSystemsLoaderFillsEveryEntry) {
    VulkanDispatch table;
    std::string why = "left over";
    ASSERT_TRUE(openVulkanLoader("libvulkan.so.1", table, why)) << why;
#define ORV_TEST_FULL(name) EXPECT_NE(table.name, nullptr) << #name;
    ORV_VULKAN_COMMANDS(ORV_TEST_FULL)
#undef ORV_TEST_FULL
}

TEST(VulkanDispatch, LoadersThatCannotServeAreRefusedInWords) {
    // Held open so that its scenario lives across the opening and closing under test.
    void* fake = dlopen(FAKE_LOADER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fake, nullptr) << dlerror();
    // Opening the same path again yields the same loaded library, so what is changed through
    // scenario() is what the opening under test reads.
    auto reset = reinterpret_cast<FakeLoaderResetFn>(dlsym(fake, "fakeLoaderReset"));
    auto scenario = reinterpret_cast<FakeLoaderScenarioFn>(dlsym(fake, "fakeLoaderScenario"));
    ASSERT_TRUE(reset && scenario);

    struct Case {
        const char* what;
        const char* library;
        void (*adjust)(FakeLoaderScenario&);
        // Only the beginning of the reason: the check cuts the real text to this length, which
        // lets the missing library's case stop at its opening bracket.
        std::string why;
    };
    // The last case needs no adjustment: the plain scenario claims 1.3.250 and passes the version
    // test, but the fake answers null for vkGetDeviceProcAddr.
    const std::vector<Case> cases = {
        {"no library", "/nonexistent/libvulkan.so.1", nullptr,
         "This computer's Vulkan loader (/nonexistent/libvulkan.so.1) could not be opened ("},
        {"a library that is no loader", NO_ENTRY_LIBRARY_PATH, nullptr,
         std::string("This computer's Vulkan loader is too old: it lacks vkGetInstanceProcAddr") + kNewer},
        {"a 1.2 loader", FAKE_LOADER_PATH,
         [](FakeLoaderScenario& s) { s.instanceVersion = VK_MAKE_API_VERSION(0, 1, 2, 198); },
         "This computer's Vulkan loader offers only Vulkan 1.2.198, and this program needs 1.3.  Updating the "
         "graphics driver, which brings its loader, is the remedy."},
        {"a 1.0 loader", FAKE_LOADER_PATH, [](FakeLoaderScenario& s) { s.hasEnumerateInstanceVersion = false; },
         "This computer's Vulkan loader offers only Vulkan 1.0.0, and this program needs 1.3.  Updating the graphics "
         "driver, which brings its loader, is the remedy."},
        {"a loader that cannot say its version", FAKE_LOADER_PATH,
         [](FakeLoaderScenario& s) { s.enumerateVersionResult = VK_ERROR_OUT_OF_HOST_MEMORY; },
         "This computer's Vulkan loader offers only Vulkan 1.0.0, and this program needs 1.3.  Updating the graphics "
         "driver, which brings its loader, is the remedy."},
        {"a 1.3 loader without the commands it should export", FAKE_LOADER_PATH, nullptr,
         std::string("This computer's Vulkan loader is too old: it lacks vkGetDeviceProcAddr") + kNewer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, one case's change, such as the 1.2.198 version, would carry over into the
        // next.
        reset();
        if (c.adjust) c.adjust(*scenario());
        VulkanDispatch table;
        std::string why;
        EXPECT_FALSE(openVulkanLoader(c.library, table, why));
        EXPECT_EQ(why.substr(0, c.why.size()), c.why);
        EXPECT_TRUE(tableEmpty(table));
    }
    // The test's own hold goes first: RTLD_NOLOAD gives a handle only for a library that is still
    // loaded, so null below shows that no refused opening kept one.
    dlclose(fake);
    // What was refused was let go again.
    EXPECT_EQ(dlopen(FAKE_LOADER_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(dlopen(NO_ENTRY_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
