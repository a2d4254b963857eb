#pragma once
// A small window on the X display for tests that show pictures: it maps one 256 by 256 window
// and hands it to Vulkan through VK_KHR_xcb_surface. The real window comes with the window layer.

#include "render/vulkan/context/WindowSurface.h"

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace orv::vulkan::test {

class XcbTestWindow final : public WindowSurface {
public:
    // Opens the display named by DISPLAY; `ready` says whether a window is up.
    explicit XcbTestWindow(uint16_t width = 256, uint16_t height = 256);
    ~XcbTestWindow() override;
    XcbTestWindow(const XcbTestWindow&) = delete;
    XcbTestWindow& operator=(const XcbTestWindow&) = delete;

    bool ready() const { return window_ != 0; }

    std::vector<std::string> requiredInstanceExtensions() override;
    VkSurfaceKHR createSurface(VkInstance instance, std::string& why) override;
    PixelSize drawableSize() override { return {width_, height_}; }
    std::string describe() override;

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::string display_;
};

} // namespace orv::vulkan::test
