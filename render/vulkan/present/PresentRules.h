#pragma once
// The presenter's choices that need no graphics: the swap chain's format, present mode, image
// count, extent and composite alpha; how a Vulkan result is judged; the present-wait time-out;
// the description line; and the output pass's placement of the picture in the screen image (the
// clipped areas and the records the fragment function reads). Pure functions, any thread.

#include "render/PixelFormat.h"
#include "render/PixelRect.h"
#include "render/PixelSize.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct SurfaceFormatChoice {
    bool found = false;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkColorSpaceKHR colorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    orv::PixelFormat pixelFormat = orv::PixelFormat::BGRA8Unorm;
    bool hdrOffered = false; // reported, never chosen
};
// 8-bit BGRA in sRGB, else 8-bit RGBA in sRGB; a list of one UNDEFINED entry allows anything.
SurfaceFormatChoice chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);

// FIFO unless unpaced, then MAILBOX, else IMMEDIATE, else FIFO.
VkPresentModeKHR choosePresentMode(bool unpaced, const std::vector<VkPresentModeKHR>& modes);

// The surface's minimum plus one, held to its maximum (0: none), at least 1.
uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

// The first supported of opaque, inherit, pre-multiplied and post-multiplied; opaque when none is.
VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported);

struct ExtentChoice {
    bool hasArea = false;
    VkExtent2D extent{0, 0};
};
// The surface's current extent, or, when the surface leaves it to the swap chain (0xFFFFFFFF),
// the drawable size held within the surface's limits; no area when a side is 0.
ExtentChoice chooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, orv::PixelSize drawable);

// How the presenter judges a result: 0 fine, 1 remake soon, 2 remake now, 3 not yet, 4 surface
// lost, 5 device lost, 6 other error.
uint8_t presentResultClass(VkResult result);

// The present wait's time-out in nanoseconds: 4 / pictures per second, at least 0.02 s; 0.1 s
// when longer than that or when the rate is not a positive finite number.
uint64_t presentWaitTimeout(double picturesPerSecond);

struct PresenterFacts {
    std::string graphicsName;
    std::string windowDescription;
    uint32_t width = 0;
    uint32_t height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkColorSpaceKHR colorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    bool hdrOffered = false;
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    uint32_t imageCount = 0;
    uint32_t framesInFlight = 0;
    bool pacingActive = false;
};
std::string describePresenter(const PresenterFacts& facts);

// The screen image's name: "screen image 2 of 4, 1920 by 1080 BGRA8Unorm".
std::string screenImageName(uint32_t position, uint32_t count, VkExtent2D extent, orv::PixelFormat format);

// ---- the output pass's placement

// What the fragment function reads for one drawn area: the colour matrix as three rows of four,
// the picture's width, height and scaled-up flag, and the rectangle the picture fills (a width
// of 0: none). 80 bytes, as the shader lays it out.
struct PresentBlock {
    float toScreen[12];
    uint32_t picture[4];
    float area[4];
};
static_assert(sizeof(PresentBlock) == 80);

// Linear Display P3 to linear sRGB (both D65), row by row.
extern const float kDisplayP3ToSrgb[3][3];

// The areas cut to the image, in order; those with nothing inside are dropped.
std::vector<orv::PixelRect> clipOutputAreas(const std::vector<orv::PixelRect>& areas, uint32_t width,
                                            uint32_t height);

// One record per clipped area, or one for the whole image without areas.
std::vector<PresentBlock> placePicture(orv::PixelSize picture, orv::PixelSize output,
                                       const std::vector<orv::PixelRect>& clipped, bool scaleUp);

} // namespace orv::vulkan::detail
