#pragma once
// The graphics device of a benchmark that presents: an X server of the benchmark's own (one
// 1920x1080 screen), a window on it, and the device made for that window, lavapipe allowed.

#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "tests/platform/window/XvfbServer.h"
#include "tests/render/vulkan/present/support/PresentWindow.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace mollo::bench {

struct WindowedDevice {
    orv::win::test::XvfbServer server;
    std::unique_ptr<orv::vulkan::test::PresentWindow> window;
    std::unique_ptr<orv::vulkan::VulkanDevice> device;

    // Starts the server, points DISPLAY at it, opens a window of the size and makes the device,
    // reading shaders from `shaderFolder`; false with the reason in `why`.
    bool start(orv::PixelSize size, const char* shaderFolder, std::string& why) {
        if (!server.start(why))
            return false;
        setenv("DISPLAY", server.display().c_str(), 1);
        window = std::make_unique<orv::vulkan::test::PresentWindow>(size.width, size.height);
        if (!window->ready()) {
            why = "no window";
            return false;
        }
        orv::vulkan::DeviceOptions options;
        options.allowCpuGraphics = true;
        options.window = window.get();
        options.shaderFolder = shaderFolder;
        device = orv::vulkan::VulkanDevice::create(options, why);
        return device != nullptr;
    }
};

} // namespace mollo::bench
