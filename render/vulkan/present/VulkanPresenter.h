#pragma once
// The presenter: shows the pictures of one window in that window's swap chain. Each `present`
// takes a screen image, lets the caller's picture callback add the frame's passes and hand back
// the finished picture, draws it into the screen image through the output pass (placed, converted
// from Display P3 to sRGB and sRGB-encoded), submits the frame and presents it. Pacing by present
// wait, remaking the swap chain when the window changes, and moving to a new window are here too.
//
// The application makes one at start-up, for its main window, right after the device, and keeps
// it until shutdown. Main thread only: the presenter takes no lock of its own; its presentations
// and queue waits take the device's queue mutex.

#include "render/PixelRect.h"
#include "render/PixelSize.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
class RenderTarget;
}

namespace orv::vulkan {

class Frame;
class VulkanDevice;
class WindowSurface;
struct ReadBack;

struct PresenterOptions {
    bool unpaced = false;              // MAILBOX, else IMMEDIATE, else FIFO; FIFO when false
    uint32_t framesInFlight = 2;       // 1, 2 or 3
    bool readableScreenImages = false; // screen images can be read back (when the surface allows it)
    bool barrierTexts = false;         // present copies the frame's barrier texts into its result
    bool presentWait = false;          // pace by present id and present wait when the device has them
    bool separateScreenWork = false;   // the screen work goes into a command buffer of its own
};

struct PresentResult {
    enum Status : uint8_t { shown = 0, nothingShown = 1, stopped = 2 };
    uint8_t status = nothingShown;
    uint64_t frameNumber = 0; // the presenter's frame number when the call began
    PixelSize size;           // the drawable size, then the swap chain's extent once one is in use
    double secondsToImage = 0;
    double secondsAcquiring = 0;
    double secondsPresenting = 0;
    std::shared_ptr<ReadBack> screenPixels; // when asked for and possible
    std::vector<std::string> barrierTexts;  // when PresenterOptions::barrierTexts is set
};

struct PresentWaitResult {
    bool pacing = false; // present-wait pacing is still in force
    bool shown = false;  // the awaited presentation was seen
    double seconds = 0;  // time spent waiting
};

// Adds the frame's passes to the frame and returns the picture to show, made for the size given.
using PictureCallback = std::function<std::shared_ptr<orv::RenderTarget>(Frame&, orv::PixelSize)>;

class VulkanPresenter {
public:
    // The presenter for `window` on `device`, which must have been made with that window; empty
    // with one sentence in `why` when it cannot be made.
    static std::unique_ptr<VulkanPresenter> make(VulkanDevice& device, WindowSurface& window,
                                                 const PresenterOptions& options, std::string& why);

    // Waits until idle and destroys the swap chain, the semaphores and the frames still held.
    virtual ~VulkanPresenter() = default;
    // One frame, from taking a screen image to presenting it. An empty callback, or an empty
    // picture, shows black.
    virtual PresentResult present(const PictureCallback& picture, bool readScreen) = 0;
    // Waits for every frame in flight and then for the queue.
    virtual void waitIdle() = 0;
    // Waits until the picture before last was shown, when pacing is in force.
    virtual PresentWaitResult waitForShown(double picturesPerSecond, bool countTimeOuts) = 0;
    // The rectangles, in the screen image's pixels, that the picture is fitted into; empty means
    // the whole screen image. Later frames use the new list.
    virtual void setOutputAreas(std::vector<orv::PixelRect> areas) = 0;
    // Pictures smaller than the output size are stretched over it with a cubic filter.
    virtual void setScaleUp(bool scaleUp) = 0;
    // The window has a new native window: makes the surface anew; false with `why` set, and the
    // presenter stopped, when it cannot.
    virtual bool moveToWindow(std::string& why) = 0;
    virtual const std::string& graphicsName() const = 0;
    // One line for the log: graphics, window, swap chain, format, mode, images, frames in flight.
    virtual std::string describe() = 0;
    // The swap chain's size that line tells.
    virtual PixelSize swapSize() const = 0;
};

// The width and height of the area with the largest area (the first of equal ones); 0 by 0 for
// an empty list. Any thread.
orv::PixelSize largestAreaSize(const std::vector<orv::PixelRect>& areas);

} // namespace orv::vulkan
