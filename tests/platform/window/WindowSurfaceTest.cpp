// The window as the device's window: a Vulkan context on lavapipe, with validation, makes its
// surface through VK_KHR_xcb_surface and can show pictures in it; the context goes before the
// window, as the application's order has it.

#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"
#include "platform/window/XcbDisplayServer.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "tests/platform/window/XvfbServer.h"
#include "tests/render/vulkan/support/ContextSeams.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <gtest/gtest.h>

namespace orv::win::test {
namespace {

using vulkan::test::ContextSeams;
using vulkan::test::MessageCapture;

// Makes a real X window on the shared Xvfb display and checks that a Vulkan context can be built
// on it and taken down cleanly. The tests pass the window to the context as a raw pointer in the
// device options, so the window must outlive the context. Seams record or refuse driver commands,
// and the message capture counts validation errors. One test follows the working path, one has the
// driver refuse the surface, and one asks windows for a surface that cannot be made and compares
// the reason given.
std::unique_ptr<Win32Window> windowOnXvfb() {
    const std::string& display = sharedXvfbDisplay();
    std::string why;
    std::shared_ptr<detail::DisplayServer> server = detail::XcbDisplayServer::open(display.c_str(), why);
    EXPECT_TRUE(server) << why;
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value;
    // the null result lets the caller's ASSERT_TRUE end the test.
    if (!server) return nullptr;
    auto window = Win32Window::create(server, {}, why);
    EXPECT_TRUE(window) << why;
    return window;
}

TEST(WindowSurface, TheContextShowsPicturesInTheWindow) {
    ASSERT_TRUE(vulkan::test::loadVulkanForTests());
    auto window = windowOnXvfb();
    ASSERT_TRUE(window);
    ContextSeams seams;
    MessageCapture capture;
    vulkan::DeviceOptions options = vulkan::test::lavapipeOptions(capture);
    options.window = window.get();
    auto context = vulkan::test::makeContext(options);
    ASSERT_TRUE(context);
    EXPECT_NE(context->surface, VK_NULL_HANDLE);
    EXPECT_TRUE(context->capabilities.canPresent);
    const std::vector<std::string> extensions = seams.instanceExtensions();
    // ASSERT rather than EXPECT, as the two lines below index the list and would read past a
    // shorter one.
    ASSERT_GE(extensions.size(), 2u);
    EXPECT_EQ(extensions[0], "VK_KHR_surface");
    EXPECT_EQ(extensions[1], "VK_KHR_xcb_surface");

    VkSurfaceCapabilitiesKHR caps{};
    ASSERT_EQ(vulkan::detail::vk.GetPhysicalDeviceSurfaceCapabilitiesKHR(context->physicalDevice, context->surface,
                                                                          &caps),
              VK_SUCCESS);
    // The surface's extent comes from the X server and the drawable size from the window's own
    // record, so this compares two separate sources.
    EXPECT_EQ(caps.currentExtent.width, window->drawableSize().width);
    EXPECT_EQ(caps.currentExtent.height, window->drawableSize().height);

    // The context goes first because its surface refers to the window; only then can the seams
    // show that no Vulkan object is left.
    context.reset();
    EXPECT_EQ(seams.liveObjects(), "");
    EXPECT_EQ(capture.validationErrors(), 0u);
    window.reset();
}

TEST(WindowSurface, ASurfaceTheDriverRefusesLeavesNothingAlive) {
    ASSERT_TRUE(vulkan::test::loadVulkanForTests());
    auto window = windowOnXvfb();
    ASSERT_TRUE(window);
    ContextSeams seams;
    // Set before createContext so that the first call to make the surface is the one refused;
    // VK_ERROR_INITIALIZATION_FAILED is the -3 in the message below.
    seams.failAt(vulkan::test::ContextCommand::CreateXcbSurface, 1, VK_ERROR_INITIALIZATION_FAILED);
    MessageCapture capture;
    vulkan::DeviceOptions options = vulkan::test::lavapipeOptions(capture);
    options.window = window.get();
    std::string error;
    EXPECT_FALSE(vulkan::detail::createContext(options, error));
    EXPECT_EQ(error, "No Vulkan surface could be made for " + window->describe() +
                         ": The graphics driver would not show a picture in the window (Vulkan's answer -3).  Install "
                         "the newest graphics driver from your graphics card maker's web site.");
    EXPECT_EQ(seams.liveObjects(), "");
    EXPECT_EQ(capture.validationErrors(), 0u);
}

TEST(WindowSurface, AWindowWithoutAnXDisplayOrADriverCommandSaysWhy) {
    ASSERT_TRUE(vulkan::test::loadVulkanForTests());
    MessageCapture capture;
    // No window is put in the options, so this instance comes without the surface extensions that
    // the second half of the test relies on.
    auto context = vulkan::test::makeContext(vulkan::test::lavapipeOptions(capture));
    ASSERT_TRUE(context);

    std::string why;
    auto fake = Win32Window::create(std::make_shared<detail::FakeDisplayServer>(), {}, why);
    ASSERT_TRUE(fake) << why;
    EXPECT_EQ(fake->createSurface(context->instance, why), VK_NULL_HANDLE);
    EXPECT_EQ(why, "The window is not on an X display, so no picture can be shown in it.");

    // An instance made without the surface extensions offers no command to make one.
    auto window = windowOnXvfb();
    ASSERT_TRUE(window);
    // Clears the fake window's reason, so that the text compared below can only come from the
    // second call.
    why.clear();
    EXPECT_EQ(window->createSurface(context->instance, why), VK_NULL_HANDLE);
    EXPECT_EQ(why, "The graphics driver offers no way to show a picture in an X window (vkCreateXcbSurfaceKHR is "
                   "missing).  Install the newest graphics driver from your graphics card maker's web site.");
    context.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

} // namespace
} // namespace orv::win::test
