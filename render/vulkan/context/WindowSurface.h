#pragma once
// A window the device can show pictures in, as the Vulkan context sees it. The window layer
// implements it over its real window; tests implement it over a small xcb window.

#include "render/PixelSize.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <string>
#include <vector>

namespace orv::vulkan {

class WindowSurface {
public:
    virtual ~WindowSurface() = default;

    // The instance extensions the window needs, in the order they are required. Cannot fail.
    virtual std::vector<std::string> requiredInstanceExtensions() = 0;

    // A new surface for the window on `instance`, which the caller destroys with
    // vkDestroySurfaceKHR; null with `why` set to a sentence for the user when it cannot be made.
    virtual VkSurfaceKHR createSurface(VkInstance instance, std::string& why) = 0;

    // The size in pixels the swap chain should have now; {0, 0} when nothing can be shown (the
    // window is minimised or has no area). Cheap: the presenter asks it every frame.
    virtual PixelSize drawableSize() = 0;

    // The window in a few words, for sentences such as "cannot show pictures in <this>".
    virtual std::string describe() = 0;
};

} // namespace orv::vulkan
