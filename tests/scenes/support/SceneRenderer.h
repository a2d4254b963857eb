#pragma once
// Draws a full-screen scene's pipeline headless on lavapipe, one frame at a time, and reads the
// RGBA16Float picture back as floats; writes a picture for people to look at. Test thread only.

#include "render/EffectModule.h"
#include "render/Pipeline.h"
#include "tests/render/vulkan/support/PipelineTestDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zq::test {

struct ScenePicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgba; // linear, four floats a pixel, rows from the top
};

class SceneRenderer {
public:
    SceneRenderer();
    bool ok() const { return device.ok(); }
    orv::RenderDevice* renderDevice() { return device.device.get(); }
    size_t validationErrors() { return device.capture.validationErrors(); }

    // One full-screen triangle with the block as the fragment stage's buffer 0, into a cleared
    // RGBA16Float target of that size.
    ScenePicture draw(const std::shared_ptr<orv::Pipeline>& pipeline, const void* block, size_t bytes,
                      uint32_t width, uint32_t height);

    orv::vulkan::test::PipelineTestDevice device;
};

// Four IEEE halves a pixel (an RGBA16Float read-back: `bytes` tightly packed, rows from the top) as
// floats.
ScenePicture pictureOfHalves(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes);

// Share of pixels whose colour differs from the other picture's by more than `tolerance` in a
// channel (alpha aside); the pictures have one size.
double differing(const ScenePicture& a, const ScenePicture& b, float tolerance);

// Each `factor` x `factor` block of the picture averaged into one pixel.
ScenePicture reduced(const ScenePicture& large, uint32_t factor);

// Linear Display P3 as a viewer sees it: sRGB primaries and curve, three values from 0 to 1 a
// pixel.
std::vector<float> viewingValues(const ScenePicture& picture);

// The 8-bit sRGB bytes of the viewing values, three a pixel: what writeViewingPng writes.
std::vector<uint8_t> viewingBytes(const ScenePicture& picture);

// Linear Display P3 to an sRGB-encoded 8-bit PNG, for viewing only.
bool writeViewingPng(const ScenePicture& picture, const std::string& path);

// Three bytes a pixel, rows from the top, written to or read from a PNG.
struct RgbBytes {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};
bool writeRgbPng(const RgbBytes& picture, const std::string& path);
// False when the file is missing or not a PNG.
bool readRgbPng(const std::string& path, RgbBytes& picture);

} // namespace zq::test
