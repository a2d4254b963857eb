/*
 * Opens an X connection, maps a plain black window on it and wraps that window in a Vulkan
 * surface. The window id stays zero if connecting, finding the screen or flushing fails, and
 * ready() reads just that. The object owns both connection and window, so a surface made from them
 * must be destroyed first.
 */
#include "tests/render/vulkan/support/XcbTestWindow.h"

#include "render/Texts.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <xcb/xcb.h>

#include <vulkan/vulkan_xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace orv::vulkan::test {

XcbTestWindow::XcbTestWindow(uint16_t width, uint16_t height) : width_(width), height_(height) {
    // Kept for describe() alone; xcb_connect reads DISPLAY itself when given null.
    const char* display = std::getenv("DISPLAY");
    display_ = display ? display : "";
    int screenNumber = 0;
    // A server that resets when its last client leaves refuses connections for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // xcb_connect returns an object even on failure, so the failed one is released before the
        // next try. Twenty tries with 50 ms pauses wait about a second; the last failed connection
        // is left to the destructor.
        if (connection_) xcb_disconnect(connection_);
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (!xcb_connection_has_error(connection_)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // For a display such as ":0.1" screenNumber is 1 and the iterator advances once; rem at zero
    // means there is no such screen.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return;
    const xcb_screen_t* screen = screens.data;
    const uint32_t window = xcb_generate_id(connection_);
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(connection_, window);
    // The id is kept only once the queued requests have been written out.
    if (xcb_flush(connection_) > 0) window_ = window;
}

XcbTestWindow::~XcbTestWindow() {
    if (window_) xcb_destroy_window(connection_, window_);
    if (connection_) {
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

std::vector<std::string> XcbTestWindow::requiredInstanceExtensions() {
    return {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_XCB_SURFACE_EXTENSION_NAME};
}

VkSurfaceKHR XcbTestWindow::createSurface(VkInstance instance, std::string& why) {
    // An extension command has to be looked up through the instance, and the result is null unless
    // the instance enabled the extensions from requiredInstanceExtensions().
    auto create = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        detail::vk.GetInstanceProcAddr(instance, "vkCreateXcbSurfaceKHR"));
    if (!create) {
        why = translate("The graphics driver offers no way to show a picture in an X window (vkCreateXcbSurfaceKHR "
                        "is missing).  Install the newest graphics driver from your graphics card maker's web site.");
        return VK_NULL_HANDLE;
    }
    VkXcbSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
    info.connection = connection_;
    info.window = window_;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    const VkResult result = create(instance, &info, nullptr, &surface);
    if (result != VK_SUCCESS) {
        // The result's number replaces {1}, so VK_ERROR_OUT_OF_HOST_MEMORY reads as -1.
        why = fillPlaceholders(translate("The graphics driver would not show a picture in the window (Vulkan's answer "
                                         "{1}).  Install the newest graphics driver from your graphics card maker's "
                                         "web site."),
                               {std::to_string(static_cast<int>(result))});
        return VK_NULL_HANDLE;
    }
    return surface;
}

std::string XcbTestWindow::describe() {
    return "a test window on the X display " + (display_.empty() ? std::string("(unnamed)") : display_);
}

} // namespace orv::vulkan::test
