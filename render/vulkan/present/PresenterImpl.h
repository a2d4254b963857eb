#pragma once
// The one implementation of the presenter, private to the back end: reached from outside only
// through `VulkanPresenter::make`. Its making and swap chain, its presenting and pacing, and its
// output pass live in three source files of this folder. Main thread only.

#include "render/PixelFormat.h"
#include "render/PixelRect.h"
#include "render/PixelSize.h"
#include "render/vulkan/device/DeviceCore.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/present/PresentCalls.h"
#include "render/vulkan/present/VulkanPresenter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {
class Pipeline;
class RenderTarget;
} // namespace orv

namespace orv::vulkan::detail {

struct VulkanContext;
struct PresentBlock;

// The output pass's pipelines, one for each way it places the picture: each fragment function
// holds only its own way's work, as software graphics run every branch of a shader for every
// pixel, taken or not.
struct OutputPipelines {
    std::shared_ptr<orv::Pipeline> pixels; // pixel for pixel, from the block's rectangle's corner
    std::shared_ptr<orv::Pipeline> fitted; // into the block's rectangle, bilinear
    std::shared_ptr<orv::Pipeline> cubic;  // scaled up into it with the cubic filter

    explicit operator bool() const { return pixels && fitted && cubic; }
    // The one that draws `block` (as placePicture made it).
    const std::shared_ptr<orv::Pipeline>& forBlock(const PresentBlock& block) const;
};

struct FrameSlot {
    std::unique_ptr<Frame> frame;          // the frame last presented through this slot
    VkSemaphore acquired = VK_NULL_HANDLE; // signalled when the slot's screen image may be drawn into
};

struct SwapChainImage {
    std::shared_ptr<orv::RenderTarget> target;
    VkSemaphore rendered = VK_NULL_HANDLE; // signalled when the frame's work on the image is done
    bool presentedBefore = false;
};

class PresenterImpl final : public VulkanPresenter {
public:
    PresenterImpl(VulkanDevice& device, const DeviceCore& core, WindowSurface& window,
                  const PresenterOptions& options, PresentCalls calls);
    ~PresenterImpl() override;
    PresenterImpl(const PresenterImpl&) = delete;
    PresenterImpl& operator=(const PresenterImpl&) = delete;

    PresentResult present(const PictureCallback& picture, bool readScreen) override;
    void waitIdle() override;
    PresentWaitResult waitForShown(double picturesPerSecond, bool countTimeOuts) override;
    void setOutputAreas(std::vector<orv::PixelRect> areas) override { outputAreas = std::move(areas); }
    void setScaleUp(bool on) override { scaleUp = on; }
    bool moveToWindow(std::string& why) override;
    const std::string& graphicsName() const override { return graphicsName_; }
    std::string describe() override;
    PixelSize swapSize() const override { return {swapWidth, swapHeight}; }

    // Making, in order: the built-in shaders, the output pipeline, the frame slots, the swap chain.
    // Each returns false with the reason.
    bool registerShaders(std::string& why);
    OutputPipelines makeOutputPipeline(orv::PixelFormat format);
    bool makeFrameSlots(std::string& why);
    // Makes the swap chain for the window as it is now; true also when the window has no area
    // (then `hasArea` is false and nothing was touched).
    bool makeSwapChain(std::string& why);
    // Draws the picture into the screen image as the frame's last pass.
    void addOutputPass(Frame& frame, orv::RenderTarget& screen, const std::shared_ptr<orv::RenderTarget>& picture,
                       orv::PixelSize outputSize);

    VulkanDevice* device;
    DeviceCore core;
    VulkanContext* context;
    WindowSurface* window;
    PresenterOptions options;
    PresentCalls calls;
    std::string graphicsName_;
    std::string windowDescription;
    VkFormat surfaceFormat = VK_FORMAT_UNDEFINED;
    VkColorSpaceKHR colorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    uint32_t imageCount = 0;
    uint32_t swapWidth = 0;
    uint32_t swapHeight = 0;
    uint32_t framesInFlight = 0;
    uint64_t swapChainsRetired = 0;
    bool readableGranted = false;
    bool hdrOffered = false;
    bool pacingActive = false;
    OutputPipelines outputPipeline;
    orv::PixelFormat outputFormat = orv::PixelFormat::BGRA8Unorm;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    orv::PixelSize extent;
    orv::PixelSize drawableAtMaking;
    bool hasArea = false;
    std::vector<FrameSlot> slots;
    std::vector<SwapChainImage> images;
    uint64_t frameNumber = 0;
    bool needsRemaking = false;
    bool stopped = false;
    std::vector<orv::PixelRect> outputAreas;
    bool scaleUp = false;
    bool noImageReported = false;
    double firstMissedAcquire = -1;
    bool presentWaitInUse = false;
    uint64_t lag = 2;
    uint64_t lastPresentId = 0;
    uint64_t highestShownId = 0;
    uint32_t timeOutsInARow = 0;
    bool presentWaitOff = false;
    bool presentWaitOffForGood = false;
    bool presentWaitReported = false;

private:
    void dropScreenImages();
    void retireSwapChain();
    // Waits for the slot's frame; false (and the frame let go, not destroyed) when it was given up
    // under a stuck device.
    bool settleSlot(FrameSlot& slot);
    void switchPacingOff(VkResult result);
    void warn(std::string text);
};

// Sets the draw stamp for the outermost present or wait on this thread and clears it on every way
// out of the scope.
class DrawStamp {
public:
    DrawStamp();
    ~DrawStamp();
    DrawStamp(const DrawStamp&) = delete;
    DrawStamp& operator=(const DrawStamp&) = delete;

private:
    bool set_ = false;
};

} // namespace orv::vulkan::detail
