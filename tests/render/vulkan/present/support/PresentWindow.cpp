/*
 * Opens its own X connection, puts up one window and offers it to Vulkan as a surface. Each change
 * of size or visibility is sent, recorded in the object's own fields and followed by a round trip
 * to the server, so drawableSize answers from those fields without asking X. If the connection or
 * screen cannot be had, window_ stays 0 and ready() is false; the other calls expect a ready
 * window.
 */
#include "tests/render/vulkan/present/support/PresentWindow.h"

#include "render/vulkan/driver/VulkanDispatch.h"

#include <xcb/xcb.h>

#include <vulkan/vulkan_xcb.h>

#include <cstdlib>

namespace orv::vulkan::test {

PresentWindow::PresentWindow(uint32_t width, uint32_t height) : width_(width), height_(height) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, so the error has to be asked for; the
    // destructor disconnects it in either case.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen the display name selects; running out of screens leaves the window
    // unmade.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return;
    const xcb_screen_t* screen = screens.data;
    const uint32_t window = xcb_generate_id(connection_);
    // Placed by nobody but itself: there is no window manager on the tests' server.
    const uint32_t values[] = {screen->black_pixel, 1};
    // X reads the values in ascending order of their mask bits, so the background pixel must come
    // before override-redirect.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    window_ = window;
    sync();
}

PresentWindow::~PresentWindow() {
    if (window_) xcb_destroy_window(connection_, window_);
    if (connection_) {
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

void PresentWindow::sync() {
    // The server handles a connection's requests in order, so by the time this reply arrives the
    // earlier ones have been processed. The reply is allocated by xcb and freed here.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void PresentWindow::resize(uint32_t width, uint32_t height) {
    const uint32_t values[] = {width, height};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    width_ = width;
    height_ = height;
    sync();
}

void PresentWindow::setMapped(bool mapped) {
    if (mapped)
        xcb_map_window(connection_, window_);
    else
        xcb_unmap_window(connection_, window_);
    mapped_ = mapped;
    sync();
}

PixelSize PresentWindow::drawableSize() {
    // A forced size wins even over an unmapped window, which otherwise reports 0 by 0.
    if (forced_) return *forced_;
    if (!mapped_) return {0, 0};
    return {width_, height_};
}

std::vector<std::string> PresentWindow::requiredInstanceExtensions() {
    return {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_XCB_SURFACE_EXTENSION_NAME};
}

VkSurfaceKHR PresentWindow::createSurface(VkInstance instance, std::string& why) {
    // The function belongs to an extension, so it is looked up through the instance and is null
    // when that is not available; this counts as a failure below.
    auto create = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        detail::vk.GetInstanceProcAddr(instance, "vkCreateXcbSurfaceKHR"));
    VkXcbSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
    info.connection = connection_;
    info.window = window_;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!create || create(instance, &info, nullptr, &surface) != VK_SUCCESS) {
        why = "no xcb surface";
        return VK_NULL_HANDLE;
    }
    ++surfacesMade;
    return surface;
}

} // namespace orv::vulkan::test
