#pragma once
// A benchmark's graphics device with the parts the program attaches at start-up (the compute
// device, the structure maker), taken off again before the device goes (a kernel made on the
// compute device must not outlive it). One benchmark thread.

#include "app/DeviceParts.h"
#include "render/vulkan/device/VulkanDevice.h"

#include <memory>

namespace mollo::bench {

struct BenchDevice {
    std::unique_ptr<orv::vulkan::VulkanDevice> device;
    zq::win::DeviceParts parts;
    ~BenchDevice() {
        if (device)
            zq::win::detachDeviceParts(*device, parts);
    }
};

} // namespace mollo::bench
