#pragma once
// Catalogue scenes drawn headless through the program's own place (`zq::win::MolloPlace`) on
// lavapipe with the validation layer: a device over a Shaders folder with the parts the program
// attaches to it (the compute device, the structure maker), a place made from a
// catalogue row (with the program's bundle over the build's Resources folder when a scene reads
// files), and one frame of it submitted, waited for and read back. Test thread only.

#include "render/PixelSize.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "tests/scenes/support/SceneRenderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orv::vulkan {
class VulkanDevice;
}
namespace orv::win {
class ShellBundle;
}
namespace zq {
struct SceneEntry;
}
namespace zq::win {
class MolloPlace;
struct DeviceParts;
}

namespace zq::test {

// The catalogue's row for the id, or null.
const zq::SceneEntry* catalogueRow(std::string_view id);

class PlacePictures {
public:
    // Fails the running test when no device could be made (check `ok()`).
    explicit PlacePictures(const std::string& shaderFolder);
    ~PlacePictures();

    bool ok() const { return device != nullptr; }
    size_t validationErrors() const { return capture.validationErrors(); }

    // A place for the row at `size`, with the bundle when `withBundle`; null with the reason.
    std::unique_ptr<zq::win::MolloPlace> place(const zq::SceneEntry& row, orv::PixelSize size, bool withBundle,
                                               std::string& error);

    // One frame of the place at `size`: the final picture, and the scene picture before the dither
    // when asked. False (and the test failed) when the frame could not be drawn.
    bool draw(zq::win::MolloPlace& place, orv::PixelSize size, ScenePicture& final, ScenePicture* scene = nullptr);

    orv::vulkan::test::MessageCapture capture;
    std::unique_ptr<orv::vulkan::VulkanDevice> device;

private:
    std::unique_ptr<zq::win::DeviceParts> parts;
    std::unique_ptr<orv::win::ShellBundle> bundle;
    uint32_t keptAttempts; // the frame waits' one-second attempts before this
};

} // namespace zq::test
