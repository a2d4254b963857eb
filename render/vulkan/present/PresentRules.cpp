/*
 * Makes the presenter's decisions from arguments alone, without calling Vulkan or keeping state.
 * One group turns what the surface reports into swap chain settings; another sorts results, limits
 * the present wait and writes descriptive text. Placement takes two steps: clipOutputAreas cuts
 * the areas to the image, then placePicture makes one block for each clipped area, in the same
 * order, or a single block when there are none. The output pass relies on that shared index to
 * pair each block with its viewport.
 */
#include "render/vulkan/present/PresentRules.h"

#include "render/vulkan/present/VulkanPresenter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orv::vulkan::detail {

// BGRA wins wherever it stands in the list, and RGBA is taken only while no BGRA has been seen, so
// RGBA followed by BGRA ends as BGRA. When neither is listed, the choice keeps its defaults apart
// from the HDR flag.
SurfaceFormatChoice chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    SurfaceFormatChoice choice;
    bool bgra = false;
    for (const VkSurfaceFormatKHR& f : formats) {
        const bool srgb = f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        if (f.format == VK_FORMAT_B8G8R8A8_UNORM && srgb && !bgra) {
            bgra = true;
            // This replaces the whole choice, so an HDR offer found earlier in the list has to be
            // carried over.
            choice = {true, f.format, f.colorSpace, orv::PixelFormat::BGRA8Unorm, choice.hdrOffered};
        } else if (f.format == VK_FORMAT_R8G8B8A8_UNORM && srgb && !bgra) {
            choice = {true, f.format, f.colorSpace, orv::PixelFormat::RGBA8Unorm, choice.hdrOffered};
        }
        if (((f.format == VK_FORMAT_A2R10G10B10_UNORM_PACK32 || f.format == VK_FORMAT_A2B10G10R10_UNORM_PACK32) &&
             f.colorSpace == VK_COLOR_SPACE_HDR10_ST2084_EXT) ||
            (f.format == VK_FORMAT_R16G16B16A16_SFLOAT && f.colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT))
            choice.hdrOffered = true;
    }
    // A single undefined entry is the surface's way of saying that it has no preferred format, so
    // BGRA may be asked for although it is not listed.
    if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED)
        choice = {true, VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR, orv::PixelFormat::BGRA8Unorm,
                  choice.hdrOffered};
    return choice;
}

VkPresentModeKHR choosePresentMode(bool unpaced, const std::vector<VkPresentModeKHR>& modes) {
    // FIFO is the mode Vulkan requires of surfaces, so it needs no look-up in the list.
    if (!unpaced || modes.empty()) return VK_PRESENT_MODE_FIFO_KHR;
    const auto listed = [&](VkPresentModeKHR mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    if (listed(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
    if (listed(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities) {
    uint32_t count = capabilities.minImageCount + 1;
    // A maximum of 0 means no limit. With a minimum of 2, a maximum of 2 gives 2 images and a
    // maximum of 0 gives 3.
    if (capabilities.maxImageCount != 0 && count > capabilities.maxImageCount) count = capabilities.maxImageCount;
    return std::max(count, 1u);
}

// The written order is the preference: a surface that offers inherit and pre-multiplied gets
// inherit. One bit is returned, since a swap chain does not accept a mask here.
VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
    for (VkCompositeAlphaFlagBitsKHR bit :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
        if (supported & bit) return bit;
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

ExtentChoice chooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, orv::PixelSize drawable) {
    ExtentChoice choice;
    // This width is Vulkan's mark for a surface whose size follows the swap chain, so the drawable
    // decides; otherwise the surface's own extent is binding.
    if (capabilities.currentExtent.width == 0xFFFFFFFFu) {
        // This must come before the clamp, which could raise a zero side to the minimum and make
        // an empty window seem to have area.
        if (drawable.width == 0 || drawable.height == 0) return choice;
        // std::clamp is undefined when its upper bound lies below its lower one, so the maximum is
        // first raised to at least the minimum.
        choice.extent.width = std::clamp(drawable.width, capabilities.minImageExtent.width,
                                         std::max(capabilities.minImageExtent.width, capabilities.maxImageExtent.width));
        choice.extent.height =
            std::clamp(drawable.height, capabilities.minImageExtent.height,
                       std::max(capabilities.minImageExtent.height, capabilities.maxImageExtent.height));
    } else {
        choice.extent = capabilities.currentExtent;
    }
    choice.hasArea = choice.extent.width != 0 && choice.extent.height != 0;
    return choice;
}

// Suboptimal is kept apart from out of date because the call still did its work, and running out
// of time is kept apart from the errors. Results not listed, such as running out of memory, fall
// into 6.
uint8_t presentResultClass(VkResult result) {
    switch (result) {
        case VK_SUCCESS: return 0;
        case VK_SUBOPTIMAL_KHR: return 1;
        case VK_ERROR_OUT_OF_DATE_KHR:
        case VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT: return 2;
        case VK_NOT_READY:
        case VK_TIMEOUT: return 3;
        case VK_ERROR_SURFACE_LOST_KHR: return 4;
        case VK_ERROR_DEVICE_LOST: return 5;
        default: return 6;
    }
}

uint64_t presentWaitTimeout(double picturesPerSecond) {
    constexpr uint64_t kLongest = 100'000'000;
    // Written as a negated comparison so that NaN, which is not greater than 0, is caught too.
    if (!(picturesPerSecond > 0) || !std::isfinite(picturesPerSecond)) return kLongest;
    const double seconds = 4.0 / picturesPerSecond;
    // Tested before the conversion, because a tiny rate gives a quotient too large for llround.
    if (seconds > 0.1) return kLongest;
    return static_cast<uint64_t>(std::llround(std::max(seconds, 0.02) * 1e9));
}

// Values that the choosers above do not return still get a wording, so an unexpected format or
// mode shows up in the text as another one.
std::string describePresenter(const PresenterFacts& f) {
    std::string text = f.graphicsName + ", " + f.windowDescription + ": " + std::to_string(f.width) + " by " +
                       std::to_string(f.height) + ", ";
    text += f.format == VK_FORMAT_B8G8R8A8_UNORM   ? "8-bit BGRA (B8G8R8A8_UNORM)"
            : f.format == VK_FORMAT_R8G8B8A8_UNORM ? "8-bit RGBA (R8G8B8A8_UNORM)"
                                                   : "another format";
    text += " in ";
    text += f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR ? "sRGB, SDR" : "another colour space";
    if (f.hdrOffered) text += " (the screen offers HDR, not used yet)";
    text += ", ";
    switch (f.presentMode) {
        case VK_PRESENT_MODE_IMMEDIATE_KHR: text += "IMMEDIATE (unpaced, may tear)"; break;
        case VK_PRESENT_MODE_MAILBOX_KHR: text += "MAILBOX (unpaced, the newest frame shown, no tearing)"; break;
        case VK_PRESENT_MODE_FIFO_KHR: text += "FIFO (each frame waits for the display)"; break;
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR: text += "FIFO_RELAXED"; break;
        default: text += "another present mode"; break;
    }
    text += ", " + std::to_string(f.imageCount) + " screen images, " + std::to_string(f.framesInFlight) +
            " frames in flight";
    if (f.pacingActive) text += ", each begun when the display has shown the picture before last";
    return text;
}

// The position is printed as given: for "screen image 1 of 3" the caller passes 1.
std::string screenImageName(uint32_t position, uint32_t count, VkExtent2D extent, orv::PixelFormat format) {
    return "screen image " + std::to_string(position) + " of " + std::to_string(count) + ", " +
           std::to_string(extent.width) + " by " + std::to_string(extent.height) + " " + orv::pixelFormatName(format);
}

// ---- placement

const float kDisplayP3ToSrgb[3][3] = {
    {1.2249402f, -0.2249402f, std::bit_cast<float>(0xA5000000u)},
    {-0.0420570f, 1.0420569f, std::bit_cast<float>(0x23C00000u)},
    {-0.0196376f, -0.0786360f, 1.0982736f},
};

std::vector<orv::PixelRect> clipOutputAreas(const std::vector<orv::PixelRect>& areas, uint32_t width,
                                            uint32_t height) {
    std::vector<orv::PixelRect> clipped;
    for (const orv::PixelRect& a : areas) {
        // Unsigned arithmetic throughout: a corner left of or above the image wraps to a large
        // number and is dropped with the areas that lie wholly outside.
        const uint32_t x = static_cast<uint32_t>(a.x);
        const uint32_t y = static_cast<uint32_t>(a.y);
        // For example, an x of -10 has become 4294967286; adding a width of 100 wraps to 90, which
        // is below x, so the area is dropped whole. An area at 1800 that is 400 wide keeps 120
        // pixels of a 1920 wide image.
        const uint32_t right = std::min(x + a.width, width);
        const uint32_t bottom = std::min(y + a.height, height);
        if (x >= right || y >= bottom) continue;
        clipped.push_back({a.x, a.y, right - x, bottom - y});
    }
    return clipped;
}

std::vector<PresentBlock> placePicture(orv::PixelSize picture, orv::PixelSize output,
                                       const std::vector<orv::PixelRect>& clipped, bool scaleUp) {
    orv::PixelSize effective = picture;
    bool scaled = false;
    // One short side is enough: 1280 by 1440 against an output of 1920 by 1080 is scaled because
    // of its width. The output's size then stands in for the picture's in the fitting below, while
    // the block still carries the picture's real size.
    if (scaleUp && picture.width != 0 && picture.height != 0 && output.width != 0 && output.height != 0 &&
        (picture.width < output.width || picture.height < output.height)) {
        effective = output;
        scaled = true;
    }
    PresentBlock base{};
    // Rows start four floats apart, so row 1 begins at index 4, and the fourth float of each row
    // stays zero.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) base.toScreen[row * 4 + column] = kDisplayP3ToSrgb[row][column];
    base.picture[0] = picture.width;
    base.picture[1] = picture.height;
    // OutputPipelines::forBlock reads this flag to choose between the cubic and the fitted
    // pipeline.
    base.picture[2] = scaled ? 1u : 0u;

    std::vector<PresentBlock> blocks;
    if (clipped.empty()) {
        PresentBlock block = base;
        // An unscaled block keeps a zero area, which forBlock takes to mean pixel for pixel.
        if (scaled) {
            block.area[2] = static_cast<float>(output.width);
            block.area[3] = static_cast<float>(output.height);
        }
        blocks.push_back(block);
        return blocks;
    }
    for (const orv::PixelRect& a : clipped) {
        PresentBlock block = base;
        block.area[0] = static_cast<float>(a.x);
        block.area[1] = static_cast<float>(a.y);
        // A zero side would lead to a division by zero. Such a block keeps a zero size but is
        // still added, so that blocks and areas stay in step.
        if (effective.width != 0 && effective.height != 0 && a.width != 0 && a.height != 0) {
            const uint64_t pw = effective.width, ph = effective.height, w = a.width, h = a.height;
            uint64_t fw, fh;
            // Compares the two shapes without dividing, in 64 bits so that the products fit. For
            // 1920 by 1080 in an area of 1000 by 1000, 1,920,000 exceeds 1,080,000, so the width
            // is filled and the height becomes 562.
            if (pw * h <= ph * w) {
                fw = pw * h / ph;
                fh = h;
            } else {
                fw = w;
                fh = ph * w / pw;
            }
            // Neither gap is negative, as the fitted size never exceeds the area. Whole-number
            // halves keep the edges on pixel borders: a height of 562 in 1000 starts 219 down, and
            // an odd gap leaves its extra pixel at the right or bottom.
            block.area[0] = static_cast<float>(static_cast<int64_t>(a.x) + static_cast<int64_t>((w - fw) / 2));
            block.area[1] = static_cast<float>(static_cast<int64_t>(a.y) + static_cast<int64_t>((h - fh) / 2));
            block.area[2] = static_cast<float>(fw);
            block.area[3] = static_cast<float>(fh);
        }
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace orv::vulkan::detail

namespace orv::vulkan {

// Returns the size of the area with the most pixels, the earlier one on a tie, and a default size
// for an empty list. The product is 64-bit because 65536 by 65536 would wrap to 0 in 32 bits.
orv::PixelSize largestAreaSize(const std::vector<orv::PixelRect>& areas) {
    orv::PixelSize best;
    uint64_t bestArea = 0;
    bool any = false;
    for (const orv::PixelRect& a : areas) {
        const uint64_t area = uint64_t(a.width) * a.height;
        // The flag lets the first area in even when its product is 0, which the comparison alone
        // would refuse.
        if (!any || area > bestArea) {
            best = {a.width, a.height};
            bestArea = area;
            any = true;
        }
    }
    return best;
}

} // namespace orv::vulkan
