// Making the presenter, its output pipeline, frame slots and swap chain, and taking them apart.

#include "render/vulkan/present/PresenterImpl.h"

#include "render/Pipeline.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/context/WindowSurface.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "render/vulkan/present/PresentBuiltins.h"
#include "render/vulkan/present/PresentRules.h"
#include "render/vulkan/shaders/BuiltinShaders.h"

#include <cstddef>
#include <span>

namespace orv::vulkan {

// Makes a presenter for a device and window, and makes or remakes the swap chain behind it. The
// static maker refuses a foreign device, a wrong window, a bad frame count or lost graphics first,
// then runs shaders, frame slots and swap chain in that order; the shaders come first because the
// swap chain step compares the surface's format with the one the output pipelines were built for.
// Presenting calls the swap chain step again when the window's size changes or a result asks for
// it, so that step waits for the graphics, replaces the old images and records the new facts last.
std::unique_ptr<VulkanPresenter> VulkanPresenter::make(VulkanDevice& device, WindowSurface& window,
                                                       const PresenterOptions& options, std::string& why) {
    const detail::DeviceCore core = detail::coreOf(device);
    if (core.context == nullptr) {
        why = "The device was not made by this Vulkan backend, so it cannot show pictures in a window.  This is a "
              "fault in the program.";
        return nullptr;
    }
    detail::VulkanContext& context = *core.context;
    if (context.surface == VK_NULL_HANDLE || context.window != &window) {
        why = std::string("The device was made ") +
              (context.surface != VK_NULL_HANDLE ? "for another window" : "without a window") +
              ", so it cannot show pictures in " + window.describe() +
              ".  Make the device with this window (DeviceOptions::window).  This is a fault in the program.";
        return nullptr;
    }
    if (options.framesInFlight < 1 || options.framesInFlight > 3) {
        why = "A presenter was asked for " + std::to_string(options.framesInFlight) +
              " frames in flight; 1, 2 or 3 are allowed.  This is a fault in the program.";
        return nullptr;
    }
    if (device.lost()) {
        why = "The graphics were lost earlier, and the device must be made again before anything is shown.";
        return nullptr;
    }
    // An installed maker supplies the calls in place of the default ones. The surface queries, the
    // swap chain calls, acquiring, presenting and the clock in this class go through that set.
    auto& maker = detail::presentCallsMaker();
    detail::PresentCalls calls = maker ? maker(context) : detail::defaultPresentCalls(context);
    auto presenter = std::make_unique<detail::PresenterImpl>(device, core, window, options, std::move(calls));
    std::string reason;
    // The first step that fails ends the chain and leaves its reason. The half-made presenter is
    // then destroyed on return, which is why its destructor tests each handle for null.
    if (!presenter->registerShaders(reason) || !presenter->makeFrameSlots(reason) ||
        !presenter->makeSwapChain(reason)) {
        why = "Nothing can be shown in " + presenter->windowDescription + ": " + reason;
        return nullptr;
    }
    return presenter;
}

} // namespace orv::vulkan

namespace orv::vulkan::detail {

PresenterImpl::PresenterImpl(VulkanDevice& device_, const DeviceCore& core_, WindowSurface& window_,
                             const PresenterOptions& options_, PresentCalls calls_)
    : device(&device_), core(core_), context(core_.context), window(&window_), options(options_),
      calls(std::move(calls_)) {
    graphicsName_ = context->capabilities.name;
    windowDescription = window->describe();
    framesInFlight = options.framesInFlight;
    // Pacing needs the option, the device's capability, the context's function and the call
    // itself. It is decided once here; a wait that fails later sets the `presentWaitOff` flags and
    // leaves this one alone.
    presentWaitInUse = options.presentWait && context->capabilities.presentWait && context->waitForPresent &&
                       calls.waitForPresent;
}

PresenterImpl::~PresenterImpl() {
    // Frames in flight may still use the semaphores and screen images, so the wait comes before
    // anything is destroyed. The images go before the swap chain that owns them.
    waitIdle();
    dropScreenImages();
    if (swapChain != VK_NULL_HANDLE) {
        calls.destroySwapchain(context->device, swapChain);
        swapChain = VK_NULL_HANDLE;
    }
    for (FrameSlot& slot : slots)
        if (slot.acquired != VK_NULL_HANDLE) vk.DestroySemaphore(context->device, slot.acquired, nullptr);
    outputAreas.clear();
    for (FrameSlot& slot : slots) slot.frame.reset();
    outputPipeline = {};
}

bool PresenterImpl::registerShaders(std::string& why) {
    const struct {
        const char* name;
        std::span<const uint32_t> words;
    } builtins[] = {{kPresentVertex, presentVertexWords()},
                    {kPresentOutputVertex, presentOutputVertexWords()},
                    {kPresentPixels, presentPixelsWords()},
                    {kPresentFitted, presentFittedWords()},
                    {kPresentCubic, presentCubicWords()}};
    for (const auto& builtin : builtins) {
        std::string refusal;
        if (!addBuiltinShader(*device, builtin.name, std::as_bytes(builtin.words), refusal)) {
            why = "the presenter's own shader could not be used: " + refusal + ".  This is a fault in the program's "
                  "build.";
            return false;
        }
    }
    // The surface's format is not known yet, so the pipelines are made for BGRA8Unorm, the first
    // choice. `makeSwapChain` makes them again only when the surface settles on another format,
    // such as RGBA.
    outputPipeline = makeOutputPipeline(orv::PixelFormat::BGRA8Unorm);
    if (!outputPipeline) {
        why = "the output pass's pipeline could not be made (the device's messages say why).  Updating the graphics "
              "driver is the remedy.";
        return false;
    }
    outputFormat = orv::PixelFormat::BGRA8Unorm;
    return true;
}

OutputPipelines PresenterImpl::makeOutputPipeline(orv::PixelFormat format) {
    const auto make = [&](const char* fragment) {
        return device->createPipeline(kPresentOutputVertex, fragment, format, false, false, false, false, 1);
    };
    // The order is that of the fields of `OutputPipelines`: pixels, fitted, cubic. One empty
    // pointer makes the whole set test false, so callers check the set once and not each pipeline.
    return {make(kPresentPixels), make(kPresentFitted), make(kPresentCubic)};
}

bool PresenterImpl::makeFrameSlots(std::string& why) {
    // One semaphore for each frame slot and not for each screen image: acquiring needs the
    // semaphore before it is known which image will come.
    slots.resize(options.framesInFlight);
    for (FrameSlot& slot : slots) {
        VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        if (!context->checkResult(vk.CreateSemaphore(context->device, &info, nullptr, &slot.acquired),
                                  "Making a frame's semaphore for its screen image")) {
            // After a failed creation the handle's value cannot be relied on; null keeps the
            // destructor from destroying it.
            slot.acquired = VK_NULL_HANDLE;
            why = "a semaphore could not be made (the device's messages say why)";
            return false;
        }
    }
    return true;
}

void PresenterImpl::dropScreenImages() {
    // The graphics must be done with these semaphores, so each caller waits first. Each caller
    // also does this before destroying the swap chain, as the pictures hold views of its images.
    for (SwapChainImage& image : images)
        if (image.rendered != VK_NULL_HANDLE) vk.DestroySemaphore(context->device, image.rendered, nullptr);
    images.clear(); // the pictures let their images be: the swap chain owns them
}

void PresenterImpl::retireSwapChain() {
    // Forgotten as it is destroyed, so that nothing destroys it twice.
    const VkSwapchainKHR old = swapChain;
    swapChain = VK_NULL_HANDLE;
    if (old != VK_NULL_HANDLE) {
        calls.destroySwapchain(context->device, old);
        ++swapChainsRetired;
    }
}

bool PresenterImpl::makeSwapChain(std::string& why) {
    // There are three outcomes: false with a reason, true with `hasArea` false and the old swap
    // chain kept, or true with a new swap chain. A failure before the creation call leaves the old
    // swap chain in place; after that call it is gone in every case.
    waitIdle();
    needsRemaking = false;
    const orv::PixelSize drawable = window->drawableSize();
    // Presenting compares the window's size with this one and not with `extent`. The surface may
    // fix an extent that differs from the drawable size, and comparing with that would remake the
    // swap chain on every frame.
    drawableAtMaking = drawable;

    VkSurfaceCapabilitiesKHR capabilities{};
    if (!context->checkResult(calls.surfaceCapabilities(context->physicalDevice, context->surface, capabilities),
                              "Asking the window what it can show")) {
        why = "the window would not say what it can show";
        return false;
    }
    const ExtentChoice extentChoice = chooseExtent(capabilities, drawable);
    hasArea = extentChoice.hasArea;
    if (!hasArea) {
        // A window without area is no failure. The flag makes the next present with a drawable
        // size above zero ask the surface again.
        needsRemaking = true;
        return true;
    }

    std::vector<VkSurfaceFormatKHR> formats;
    if (!context->checkResult(calls.surfaceFormats(context->physicalDevice, context->surface, formats),
                              "Asking the window for the formats it can show")) {
        why = "the window would not say what it can show";
        return false;
    }
    const SurfaceFormatChoice format = chooseSurfaceFormat(formats);
    if (!format.found) {
        why = windowDescription + " offers no 8-bit BGRA or RGBA format in sRGB to draw into, which this program needs; "
                                  "updating the graphics driver is the remedy";
        return false;
    }
    // A pipeline is tied to the format it draws into. The new set is made into a local first, so a
    // failure leaves `outputPipeline` and `outputFormat` still matching each other.
    if (format.pixelFormat != outputFormat) {
        OutputPipelines remade = makeOutputPipeline(format.pixelFormat);
        if (!remade) {
            why = "the output pass's pipeline for " + orv::pixelFormatName(format.pixelFormat) +
                  " could not be made (the device's messages say why).  Updating the graphics driver is the remedy.";
            return false;
        }
        outputPipeline = std::move(remade);
        outputFormat = format.pixelFormat;
    }

    std::vector<VkPresentModeKHR> modes;
    // Only an unpaced presenter needs the list, as FIFO is there on every surface that can
    // present. A failed question empties the list, so the choice falls back to FIFO and the making
    // goes on.
    if (options.unpaced &&
        !context->checkResult(calls.presentModes(context->physicalDevice, context->surface, modes),
                              "Asking the window how it can present"))
        modes.clear();
    const VkPresentModeKHR mode = choosePresentMode(options.unpaced, modes);

    // Reading the screen back needs the images to be made as transfer sources, which the surface
    // may not allow. The presenter then still works, and a request to read the screen is passed
    // over in `present`.
    const bool readable =
        options.readableScreenImages && (capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = context->surface;
    // This is a least number; the driver may make more. Asked for 3 it may give 4, so `imageCount`
    // is later taken from the list of images and not from here.
    info.minImageCount = chooseImageCount(capabilities);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extentChoice.extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (readable ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // With the identity transform the presentation engine does any turning the display needs. With
    // the current transform it turns nothing, and the picture appears as drawn.
    info.preTransform = (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : capabilities.currentTransform;
    info.compositeAlpha = chooseCompositeAlpha(capabilities.supportedCompositeAlpha);
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    // Naming the old swap chain lets the driver reuse what it holds; on the first making it is
    // null. Vulkan retires it by this call even when the creation fails, so it could not be
    // presented to afterwards.
    info.oldSwapchain = swapChain;
    VkSwapchainKHR made = VK_NULL_HANDLE;
    // The answer is looked at only after the old swap chain is gone. A refusal therefore leaves
    // `swapChain` null and `images` empty.
    const VkResult result = calls.createSwapchain(context->device, info, made);

    // The old swap chain goes whatever the answer, with its images.
    dropScreenImages();
    retireSwapChain();
    if (!context->checkResult(result, "Making the window's swap chain")) {
        why = std::string("the swap chain was refused (") + vkResultName(result) + ")";
        return false;
    }
    // The presenter owns the new swap chain from here on. If a later step fails, the handle and
    // the images finished so far stay in their members, and the destructor frees them.
    swapChain = made;
    extent = {extentChoice.extent.width, extentChoice.extent.height};
    calls.labelSwapchain(swapChain, "the window's swap chain");

    std::vector<VkImage> vkImages;
    if (!context->checkResult(calls.swapchainImages(context->device, swapChain, vkImages),
                              "Asking the swap chain for its images")) {
        why = "the swap chain would not give its images";
        return false;
    }
    const uint32_t count = static_cast<uint32_t>(vkImages.size());
    for (uint32_t i = 0; i < count; ++i) {
        orv::TextureDescription description;
        description.width = extent.width;
        description.height = extent.height;
        description.format = format.pixelFormat;
        std::unique_ptr<Picture> picture(newPicture(context, description));
        picture->image = vkImages[i];
        picture->owned = false;
        picture->target = true;
        // Must agree with the usage the swap chain was made with: copying from an image without
        // the transfer source bit is not valid in Vulkan.
        picture->copyable = readable;
        picture->vkFormat = format.format;
        picture->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        // Names count from 1 and indices from 0, so index 1 of 4 is called "screen image 2 of 4".
        picture->name = screenImageName(i + 1, count, extentChoice.extent, format.pixelFormat);
        VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        viewInfo.image = picture->image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = format.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (!context->checkResult(vk.CreateImageView(context->device, &viewInfo, nullptr, &picture->view),
                                  "Making a view of a screen image")) {
            // No render target holds the picture yet, so it is taken apart here by hand, with the
            // view set to null because the failed call gave none.
            picture->view = VK_NULL_HANDLE;
            destroyPicture(*picture);
            why = "a screen image's view could not be made";
            return false;
        }
        context->nameObject(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<uint64_t>(picture->image), picture->name);
        SwapChainImage image;
        image.target = makeVulkanRenderTarget(std::move(picture));
        VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        // This semaphore belongs to the image and not to the frame slot. Waiting for a frame does
        // not tell when the presentation engine has finished waiting on it; getting the same image
        // again does.
        if (!context->checkResult(vk.CreateSemaphore(context->device, &semaphoreInfo, nullptr, &image.rendered),
                                  "Making a screen image's semaphore")) {
            why = "a semaphore could not be made";
            return false;
        }
        images.push_back(std::move(image));
    }

    // Recorded only once every image has its view and semaphore, so after a failed remake
    // `describe` still speaks of the last swap chain that was completed.
    surfaceFormat = format.format;
    colorSpace = format.colorSpace;
    presentMode = mode;
    imageCount = count;
    swapWidth = extent.width;
    swapHeight = extent.height;
    readableGranted = readable;
    hdrOffered = format.hdrOffered;
    // Present ids belong to one swap chain. Counting starts again with it, or `waitForShown` would
    // wait for an id the new swap chain has not been given.
    lastPresentId = 0;
    highestShownId = 0;
    timeOutsInARow = 0;
    // Pacing lost to time-outs gets another try with each new swap chain; pacing lost to an error
    // stays off.
    presentWaitOff = presentWaitOffForGood;
    pacingActive = presentWaitInUse && !presentWaitOffForGood;
    return true;
}

} // namespace orv::vulkan::detail
