#pragma once
// A window for the presenter's tests and benchmarks at the X screen's top-left corner, which the
// test can resize, unmap (it then has nothing to show, as a minimised window) or make report a
// drawable size of its choosing. Opens the display DISPLAY names.

#include "render/PixelSize.h"
#include "render/vulkan/context/WindowSurface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace orv::vulkan::test {

class PresentWindow final : public WindowSurface {
public:
    PresentWindow(uint32_t width, uint32_t height);
    ~PresentWindow() override;
    PresentWindow(const PresentWindow&) = delete;
    PresentWindow& operator=(const PresentWindow&) = delete;

    bool ready() const { return window_ != 0; }
    // Resizes the window and waits until the server has done it.
    void resize(uint32_t width, uint32_t height);
    // Unmapped, the window has nothing to show, as a minimised one.
    void setMapped(bool mapped);
    // The size the window reports from now on instead of its own; none puts its own back.
    void forceDrawable(std::optional<PixelSize> size) { forced_ = size; }

    std::vector<std::string> requiredInstanceExtensions() override;
    VkSurfaceKHR createSurface(VkInstance instance, std::string& why) override;
    PixelSize drawableSize() override;
    std::string describe() override { return "the test window"; }

    uint32_t surfacesMade = 0;

private:
    void sync();

    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    uint32_t width_;
    uint32_t height_;
    bool mapped_ = true;
    std::optional<PixelSize> forced_;
};

} // namespace orv::vulkan::test
