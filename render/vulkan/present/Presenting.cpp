// Presenting a frame, waiting for the frames in flight, pacing by present wait, moving to a new
// window and the description line.

#include "render/vulkan/present/PresenterImpl.h"

#include "render/ProcessFlags.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/context/WindowSurface.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "render/vulkan/present/PresentRules.h"

#include <algorithm>
#include <mutex>

namespace orv::vulkan::detail {

namespace {
// Shows frames one after another and keeps the program from running too far ahead of the graphics
// and the display. A present waits for the frame that last used its slot, takes a screen image,
// lets the callback draw, adds the output pass, submits and presents; the slot then holds the
// frame until its next turn. Waiting on present ids is a separate call that paces the caller by
// what the display has shown. Results that call for a new swap chain only set `needsRemaking`,
// which the next present acts on, while `stopped` ends showing until a move to a new window
// succeeds.
constexpr uint64_t kAcquireTimeout = 8'000'000; // never block the main loop for longer than this
} // namespace

// ---- the draw stamp

DrawStamp::DrawStamp() {
    if (presenting) return; // a wait inside a present leaves the stamp alone
    // The stamp is the counter's new value: a counter at 6 goes to 7 and the stamp is 7. Zero is
    // kept for no draw in progress, which the destructor stores.
    orv::drawInProgress.exchange(static_cast<int64_t>(orv::drawCounter.fetch_add(1) + 1));
    presenting = true;
    set_ = true;
}

DrawStamp::~DrawStamp() {
    // Only the stamp that was set clears it. A present that remakes the swap chain runs
    // `waitIdle`, whose own stamp would otherwise end the mark while the present is still going
    // on.
    if (!set_) return;
    presenting = false;
    orv::drawInProgress.store(0);
}

// ---- helpers

void PresenterImpl::warn(std::string text) { context->report(1, 2, std::string(), std::move(text)); }

bool PresenterImpl::settleSlot(FrameSlot& slot) {
    // The slot must hold a frame. The flag is read before the wait, so only a wait begun under a
    // device already known to be stuck can let the frame go undestroyed.
    const bool stuckBefore = orv::frameStuck.load();
    const bool ok = calls.waitForFrame(*slot.frame);
    if (stuckBefore && !ok) {
        // Given up under a stuck device: whatever it holds may still be touched by the graphics.
        (void)slot.frame.release();
        return false;
    }
    slot.frame.reset();
    return true;
}

void PresenterImpl::switchPacingOff(VkResult result) {
    // Changes only what `describe` reports; the callers set the flags that stop the waiting. The
    // warning is given once for each presenter, even if a new swap chain starts pacing again and
    // it fails again.
    pacingActive = false;
    if (presentWaitReported) return;
    presentWaitReported = true;
    warn(std::string("The display stopped saying when it has shown a picture (") + vkResultName(result) +
         "), so each frame now waits on a screen image, as before; nothing is needed of you.");
}

// ---- present

PresentResult PresenterImpl::present(const PictureCallback& pictureCallback, bool readScreen) {
    DrawStamp stamp;
    PresentResult result;
    result.status = PresentResult::nothingShown;
    result.frameNumber = frameNumber;
    // For failures that end the showing: `stopped` stays set, so later presents return at once
    // until `moveToWindow` clears it.
    const auto stop = [&] {
        stopped = true;
        result.status = PresentResult::stopped;
        return std::move(result);
    };
    if (stopped) {
        result.status = PresentResult::stopped;
        return result;
    }

    const double start = calls.now();
    const orv::PixelSize drawable = window->drawableSize();
    result.size = drawable;
    if (drawable.width == 0 || drawable.height == 0) return result;
    // With a swap chain made at 1280 by 720 and a window now 1280 by 800, the heights differ and
    // it is remade here, before an image is taken from the old one.
    if (swapChain == VK_NULL_HANDLE || !hasArea || needsRemaking || drawable.width != drawableAtMaking.width ||
        drawable.height != drawableAtMaking.height) {
        std::string why;
        if (!makeSwapChain(why)) {
            reportError(*context, "The window's swap chain could not be made again: " + why);
            return stop();
        }
        // The surface can report no area even though the window gave a drawable size; the frame is
        // skipped and the next present tries again.
        if (!hasArea) return result;
    }
    result.size = extent;

    // With 3 slots, frame 7 uses slot 1, last used by frame 4, so at most 3 frames are in flight.
    // The wait must come before acquiring, as it also frees the slot's semaphore for use again. A
    // skipped frame does not advance `frameNumber`, so the next try takes the same slot.
    FrameSlot& slot = slots[frameNumber % slots.size()];
    if (slot.frame && !settleSlot(slot)) return stop();

    const double beforeAcquire = calls.now();
    uint32_t index = 0;
    const VkResult acquired = calls.acquireImage(context->device, swapChain, kAcquireTimeout, slot.acquired, index);
    switch (presentResultClass(acquired)) {
        case 0: firstMissedAcquire = -1; break;
        case 1:
            firstMissedAcquire = -1;
            // The image was handed over all the same and its semaphore will be signalled, so this
            // frame is drawn and presented; the remaking waits for the next present.
            needsRemaking = true;
            break;
        case 3:
            // The time runs from before the first miss, and -1 means no miss is being timed.
            // Misses from 10.0 s on warn at 11.0 s, but an image at 10.5 s starts the count
            // afresh. The warning is given once.
            if (firstMissedAcquire < 0) firstMissedAcquire = beforeAcquire;
            if (!noImageReported && calls.now() - firstMissedAcquire >= 1.0) {
                noImageReported = true;
                warn("The screen has given no image to draw into for a second, so frames are skipped until it does; "
                     "the window still answers.  A graphics driver busy making pipelines can do this for a while; "
                     "nothing is needed of you.");
            }
            return result;
        case 2:
            firstMissedAcquire = -1;
            // No image was taken and the semaphore was left alone, so the frame can simply be
            // skipped; the next present makes the swap chain again.
            needsRemaking = true;
            return result;
        default:
            firstMissedAcquire = -1;
            context->checkResult(acquired, "Taking a screen image to draw into");
            return stop();
    }
    if (index >= images.size()) {
        reportError(*context, "The screen handed over image " + std::to_string(index) + " of " +
                                  std::to_string(images.size()) +
                                  ", which this program never made.  Updating the graphics driver is the remedy.");
        return stop();
    }
    const double gotImage = calls.now();
    // The first figure includes any remaking and the wait for the slot, the second only the
    // acquiring. Started at 0 ms, acquiring from 5 ms and done at 7 ms, they are 7 ms and 2 ms.
    result.secondsToImage = gotImage - start;
    result.secondsAcquiring = gotImage - beforeAcquire;

    std::unique_ptr<Frame> frame = device->createFrame();
    SwapChainImage& image = images[index];
    Picture* screen = pictureOf(*image.target);
    const auto failedSubmission = [&] {
        reportError(*context, "A frame could not be handed to the graphics (the device's messages say why), so "
                              "nothing more is shown in " +
                                  windowDescription + ".");
        frame.reset();
        return stop();
    };
    if (!frame) return failedSubmission();
    // Presenting changes the image outside the picture's own tracking, so the state is set afresh
    // for each frame. An image not yet presented has no contents, hence the undefined layout;
    // later it is in the layout presenting needs.
    screen->tracking = {};
    screen->tracking.layout = image.presentedBefore ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_UNDEFINED;
    screen->tracking.writeStages = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    setScreenImage(*frame, {slot.acquired, image.rendered, screen});

    orv::PixelSize outputSize = largestAreaSize(outputAreas);
    // The picture is asked for at the size of the largest output area. Without areas, or when that
    // size has a side of 0, it is the whole screen image.
    if (outputAreas.empty() || outputSize.width == 0 || outputSize.height == 0) outputSize = extent;
    std::shared_ptr<orv::RenderTarget> picture;
    if (pictureCallback) {
        orv::blockingWork.fetch_add(1);
        // The callback records into the same frame, so its work comes before the output pass.
        // Without a callback `picture` stays empty and the output pass is added all the same.
        picture = pictureCallback(*frame, outputSize);
        orv::blockingWork.fetch_sub(1);
    }
    if (options.separateScreenWork) markScreenWork(*frame);
    addOutputPass(*frame, *image.target, picture, outputSize);
    // Recorded after the output pass and before the submission, so that it reads the finished
    // screen image of this very frame.
    if (readScreen && readableGranted) result.screenPixels = frame->readBack(*image.target);
    if (!frame->submit()) return failedSubmission();
    if (options.barrierTexts) result.barrierTexts = frame->barrierTexts();
    image.presentedBefore = true;

    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &image.rendered;
    info.swapchainCount = 1;
    info.pSwapchains = &swapChain;
    info.pImageIndices = &index;
    // The present info points to `ids` and `presentId`, so both are declared outside the branch
    // and live until the call is made.
    VkPresentIdKHR ids{VK_STRUCTURE_TYPE_PRESENT_ID_KHR};
    uint64_t presentId = 0;
    if (presentWaitInUse && !presentWaitOff) {
        // The first present on a new swap chain gets id 1; an id of 0 would mean to Vulkan that
        // none was given.
        presentId = ++lastPresentId;
        ids.swapchainCount = 1;
        ids.pPresentIds = &presentId;
        info.pNext = &ids;
    }
    VkResult presented;
    {
        // Vulkan allows one thread at a time on a queue, so each use of it here takes the shared
        // lock.
        std::lock_guard lock(*core.queueMutex);
        presented = calls.present(core.queue, info);
    }
    // The slot takes the frame whatever presenting answered, as its work is already with the
    // graphics and has to be waited for.
    slot.frame = std::move(frame);
    ++frameNumber;
    switch (presentResultClass(presented)) {
        case 1:
        case 2: needsRemaking = true; break;
        case 4:
        case 5:
        case 6:
            context->checkResult(presented, "Showing a frame");
            // Takes effect from the next present on; this frame was submitted and is still
            // returned as shown.
            stopped = true;
            break;
        default: break;
    }
    result.status = PresentResult::shown;
    result.secondsPresenting = calls.now() - gotImage;
    return result;
}

// ---- waiting

void PresenterImpl::waitIdle() {
    DrawStamp stamp;
    for (FrameSlot& slot : slots)
        if (slot.frame && !settleSlot(slot)) stopped = true;
    // Waiting for the frames does not cover the presents queued after them, so the queue is
    // drained too before callers destroy semaphores or the swap chain. A lost device is not asked.
    if (context->device != VK_NULL_HANDLE && !device->lost()) {
        std::lock_guard lock(*core.queueMutex);
        vk.QueueWaitIdle(core.queue);
    }
}

PresentWaitResult PresenterImpl::waitForShown(double picturesPerSecond, bool countTimeOuts) {
    PresentWaitResult result;
    result.pacing = presentWaitInUse && !presentWaitOff;
    if (!result.pacing) return result;
    // With a lag of 2 and last id 7, id 6 is awaited, leaving one picture still on its way. With
    // last id 1 the result is 0, which the next test turns into no wait.
    const uint64_t awaited = lastPresentId >= lag ? lastPresentId - lag + 1 : 0;
    if (awaited <= highestShownId || stopped || swapChain == VK_NULL_HANDLE) return result;

    const double start = calls.now();
    const VkResult waited =
        calls.waitForPresent(context->device, swapChain, awaited, presentWaitTimeout(picturesPerSecond));
    result.seconds = calls.now() - start;
    // Raised after a time-out too, so no id is waited for twice; the next wait needs a newer
    // present.
    highestShownId = std::max(highestShownId, awaited);
    switch (waited) {
        case VK_SUCCESS:
        case VK_SUBOPTIMAL_KHR:
            result.shown = true;
            timeOutsInARow = 0;
            break;
        case VK_TIMEOUT:
            // Only time-outs the caller wants counted add up, and a picture shown sets the count
            // back to 0. The third in a row turns pacing off until the next swap chain.
            if (countTimeOuts && ++timeOutsInARow >= 3) {
                presentWaitOff = true;
                result.pacing = false;
                switchPacingOff(waited);
            }
            break;
        case VK_ERROR_OUT_OF_DATE_KHR:
        case VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT: needsRemaking = true; break;
        default:
            presentWaitOff = true;
            // Other errors are not expected to pass, so this flag carries the switch-off over to
            // later swap chains.
            presentWaitOffForGood = true;
            result.pacing = false;
            switchPacingOff(waited);
            break;
    }
    return result;
}

// ---- a new window

bool PresenterImpl::moveToWindow(std::string& why) {
    waitIdle();
    if (context->device != VK_NULL_HANDLE) {
        std::lock_guard lock(*core.queueMutex);
        vk.QueueWaitIdle(core.queue);
    }
    // The order matters: Vulkan wants the swap chain destroyed before its surface, and the screen
    // images go before the swap chain.
    dropScreenImages();
    retireSwapChain();
    for (FrameSlot& slot : slots) {
        // A present that stopped between acquiring and submitting can leave the semaphore
        // signalled, and acquiring needs an unsignalled one, so each slot gets a new one. Setting
        // the handle to null first keeps a failed creation from leaving a destroyed handle behind.
        if (slot.acquired != VK_NULL_HANDLE) vk.DestroySemaphore(context->device, slot.acquired, nullptr);
        slot.acquired = VK_NULL_HANDLE;
        VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore made = VK_NULL_HANDLE;
        if (!context->checkResult(vk.CreateSemaphore(context->device, &info, nullptr, &made),
                                  "Making a frame's semaphore for its screen image again")) {
            stopped = true;
            why = "a semaphore could not be made (the device's messages say why)";
            return false;
        }
        slot.acquired = made;
    }
    if (context->surface != VK_NULL_HANDLE) vk.DestroySurfaceKHR(context->instance, context->surface, nullptr);
    context->surface = VK_NULL_HANDLE;
    std::string reason;
    const VkSurfaceKHR surface = window->createSurface(context->instance, reason);
    if (surface == VK_NULL_HANDLE) {
        stopped = true;
        why = "no surface could be made for the new window: " + reason;
        return false;
    }
    context->surface = surface;
    VkBool32 supported = VK_FALSE;
    // The device and its queue stay as they are, and whether that queue family can present depends
    // on the surface, so the new one has to be asked.
    if (calls.surfaceSupport(context->physicalDevice, context->queueFamily, surface, supported) != VK_SUCCESS ||
        !supported) {
        stopped = true;
        why = "the graphics cannot show in the new window; start the program again";
        return false;
    }
    // The swap chain is left to the next present, which makes it at the window's size then.
    // Clearing `stopped` lets a presenter that had given up show again.
    needsRemaking = true;
    stopped = false;
    hasArea = false;
    windowDescription = window->describe();
    return true;
}

std::string PresenterImpl::describe() {
    // The facts are those of the last swap chain that was completed, so while the window has no
    // area the line still gives the earlier size; only the pacing flag can change in between.
    PresenterFacts facts;
    facts.graphicsName = graphicsName_;
    facts.windowDescription = windowDescription;
    facts.width = swapWidth;
    facts.height = swapHeight;
    facts.format = surfaceFormat;
    facts.colorSpace = colorSpace;
    facts.hdrOffered = hdrOffered;
    facts.presentMode = presentMode;
    facts.imageCount = imageCount;
    facts.framesInFlight = framesInFlight;
    facts.pacingActive = pacingActive;
    return describePresenter(facts);
}

} // namespace orv::vulkan::detail
