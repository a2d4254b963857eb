#pragma once
// What the device's message sink receives: the validation layers' findings, other layers' and the
// driver's notes, and the engine's own warnings and refusals.

#include <cstdint>
#include <string>

namespace orv::vulkan {

struct DeviceMessage {
    uint8_t severity = 0; // 0 information, 1 warning, 2 error
    uint8_t source = 0;   // 0 a validation finding, 1 another layer, the loader or the driver, 2 the engine
    std::string id;       // the layer's message id; empty for the engine's own messages
    std::string text;
};

} // namespace orv::vulkan
