// Contexts made with a small window under the X server: a queue that shows pictures in it and the
// swap-chain extension, with and without validation; refusals leave the surface destroyed.

#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "tests/render/vulkan/support/ContextSeams.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/render/vulkan/support/XcbTestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::vulkan::test {
namespace {

using detail::createContext;

// Makes contexts for a small window and checks what was asked of Vulkan, what the context then
// claims, and that nothing outlives it. ContextSeams tells which extensions were requested, forces
// failures and lists the objects still alive; MessageCapture keeps the warnings and validation
// errors. Each test loads Vulkan and opens the window first, and sets up the seams before the
// context they are to observe. A context has to be gone before liveObjects() is compared with an
// empty text, since a living one still owns its objects.
bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(WindowContext, ShowsInTheWindowWithAndWithoutValidation) {
    ASSERT_TRUE(loadVulkanForTests());
    XcbTestWindow window;
    ASSERT_TRUE(window.ready()) << "no X display (DISPLAY)";
    for (bool validation : {false, true}) {
        SCOPED_TRACE(validation ? "with validation" : "without validation");
        ContextSeams seams;
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture, validation);
        options.window = &window;
        auto context = makeContext(options);
        ASSERT_TRUE(context);
        EXPECT_NE(context->surface, VK_NULL_HANDLE);
        EXPECT_EQ(context->window, &window);
        EXPECT_TRUE(context->capabilities.canPresent);
        // Read by position: Vulkan gives the order of extensions no meaning, but this test fixes
        // it, so one put in front of these two fails here.
        EXPECT_EQ(seams.instanceExtensions()[0], "VK_KHR_surface");
        EXPECT_EQ(seams.instanceExtensions()[1], "VK_KHR_xcb_surface");
        const std::vector<std::string> extensions = seams.deviceExtensions();
        ASSERT_FALSE(extensions.empty());
        EXPECT_EQ(extensions[0], "VK_KHR_swapchain");
        // Waiting for a picture to be shown is optional, so the test does not demand it. It
        // demands agreement: the capability is on exactly when the extension was asked for and
        // exactly when its command is there, so either may be tested before a wait.
        EXPECT_EQ(context->capabilities.presentWait, contains(extensions, "VK_KHR_present_wait"));
        EXPECT_EQ(context->waitForPresent != nullptr, context->capabilities.presentWait);

        // The chosen family shows pictures in this window.
        VkBool32 supported = VK_FALSE;
        // Puts the question to the driver directly instead of believing canPresent. VK_SUCCESS
        // says only that the question was answered; the answer itself is in supported.
        ASSERT_EQ(detail::vk.GetPhysicalDeviceSurfaceSupportKHR(context->physicalDevice, context->queueFamily,
                                                                 context->surface, &supported),
                  VK_SUCCESS);
        EXPECT_TRUE(supported);
        // Destroyed by hand while the window, seams and capture still exist, so that the two
        // checks below also cover the teardown.
        context.reset();
        EXPECT_EQ(seams.liveObjects(), "");
        EXPECT_EQ(capture.validationErrors(), 0u);
    }
}

TEST(WindowContext, PresentWaitWithoutItsCommandIsDroppedWithAWarning) {
    ASSERT_TRUE(loadVulkanForTests());
    XcbTestWindow window;
    ASSERT_TRUE(window.ready()) << "no X display (DISPLAY)";
    ContextSeams seams;
    // Has to come before the context is made, because the features are asked for and their
    // commands fetched while it is being made.
    seams.claimFeaturesWithoutCommands();
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture);
    options.window = &window;
    auto context = makeContext(options);
    ASSERT_TRUE(context);
    // A device's extensions are named when it is created, and its commands can be fetched only
    // afterwards. So the extension stays on the list even though the capability is then taken
    // back.
    EXPECT_TRUE(contains(seams.deviceExtensions(), "VK_KHR_present_wait")) << "asked for, as the card claimed it";
    EXPECT_FALSE(context->capabilities.presentWait);
    EXPECT_EQ(context->waitForPresent, nullptr);
    const std::vector<std::string> warnings = capture.engineTexts(1);
    // Two warnings are expected and the one about waiting comes second; the order is part of the
    // check, and the first one's text is not compared.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1], context->capabilities.name +
                               "'s driver says it tells when a picture is shown and gives no command to wait for it, "
                               "so each frame waits on a screen image as before.  Updating the graphics driver is "
                               "the remedy.");
    context.reset();
    EXPECT_EQ(seams.liveObjects(), "");
}

TEST(WindowContext, RefusalsAfterTheSurfaceLeaveNothingAlive) {
    ASSERT_TRUE(loadVulkanForTests());
    XcbTestWindow window;
    ASSERT_TRUE(window.ready()) << "no X display (DISPLAY)";
    std::string name;
    std::string seen;
    {
        MessageCapture capture;
        auto context = makeContext(lavapipeOptions(capture));
        ASSERT_TRUE(context);
        name = context->capabilities.name;
        seen = name + " (Vulkan " + detail::apiVersionText(context->capabilities.deviceVersion) + ")";
    }
    struct Case {
        const char* what;
        ContextCommand command;
        std::string error;
    };
    const std::string suffix = "  Install the newest graphics driver from your graphics card maker's web site.";
    // The cases fail ever later in the setup: at the surface, at the search for a queue family, at
    // the device. The -3 in the first text is the number of VK_ERROR_INITIALIZATION_FAILED, the
    // result forced in all three; the last text gives its name, and the middle one speaks only of
    // the window.
    const std::vector<Case> cases = {
        {"the surface", ContextCommand::CreateXcbSurface,
         "No Vulkan surface could be made for " + window.describe() +
             ": The graphics driver would not show a picture in the window (Vulkan's answer -3)." + suffix},
        {"no family shows in the window", ContextCommand::GetPhysicalDeviceSurfaceSupport,
         "No graphics here offer Vulkan 1.3 and can show in " + window.describe() + " (seen: " + seen +
             " cannot show in this window).  Updating the graphics driver is the "
             "remedy; a graphics card older than about 2016 cannot run this.  Graphics that cannot show in this "
             "window may still show on a display they drive themselves."},
        {"the device", ContextCommand::CreateDevice,
         name + " would not start (VK_ERROR_INITIALIZATION_FAILED).  Updating the graphics driver is the remedy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContextSeams seams;
        // The card has one family: failing its support question once leaves no family.
        seams.failAt(c.command, 1, VK_ERROR_INITIALIZATION_FAILED);
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture);
        options.window = &window;
        std::string error;
        // Calls createContext directly because the reason comes back in its second argument, and
        // that sentence is what the cases compare.
        EXPECT_FALSE(createContext(options, error));
        EXPECT_EQ(error, c.error);
        // The later the failure, the more there is to undo: when the device is refused, the
        // instance and the surface already exist and both must be destroyed.
        EXPECT_EQ(seams.liveObjects(), "");
        EXPECT_EQ(capture.validationErrors(), 0u);
    }
}

} // namespace
} // namespace orv::vulkan::test
