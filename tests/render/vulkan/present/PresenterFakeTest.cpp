// The presenter against a window system the test plays: format lists, image counts and extents
// the software graphics never offer, runs of acquisitions and presentations that fail or come
// late, present-wait pacing with its time-outs, and the draw stamp on every way out of `present`.

#include "render/ProcessFlags.h"
#include "render/RenderTarget.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/pipelines/VulkanPipeline.h"
#include "tests/render/vulkan/present/support/FakePresentCalls.h"
#include "tests/render/vulkan/present/support/PresentRig.h"

#include <gtest/gtest.h>

namespace orv::vulkan::test {
namespace {

// The end of describe() while pacing is on. Without pacing the sentence stops at " frames in
// flight", so the tests read the state of pacing from how the text ends.
const std::string kPacing = ", each begun when the display has shown the picture before last";
// Compared whole with the logged warning, so the wording here must follow the presenter's.
const std::string kNoImage =
    "The screen has given no image to draw into for a second, so frames are skipped until it does; the window still "
    "answers.  A graphics driver busy making pipelines can do this for a while; nothing is needed of you.";

// The length is checked first because the sizes are unsigned: with a longer end the subtraction
// would wrap round and compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The tests here follow one pattern: a FakePresentCalls is declared before the presenter, scripted
// through its queues and settings, and read back through its records. The order of declaration
// matters, since locals go in reverse order and the presenter's teardown still calls into the
// fake.
class PresenterFake : public PresentRig {
protected:
    void SetUp() override {
        PresentRig::SetUp();
        // A failed ASSERT inside the base SetUp returns from that function alone, so without this
        // check makeDevice would run on a rig that is half set up.
        if (HasFatalFailure()) return;
        makeDevice(64, 64);
    }

    // A frame showing a picture of the output size cleared to grey.
    PresentResult frame(VulkanPresenter& presenter) {
        // present hands the callback the frame being recorded and the output size, and shows the
        // picture that comes back. An empty pointer is allowed too; the draw stamp test returns
        // one and is still told shown.
        return presenter.present(
            [&](Frame& f, PixelSize size) {
                auto picture = makePicture(size.width, size.height);
                fillPicture(f, *picture, nullptr, {0.5f, 0.5f, 0.5f, 1});
                return picture;
            },
            false);
    }
};

TEST_F(PresenterFake, TheFormatIsBgraBeforeRgbaAndAnythingWhenTheSurfaceAllowsAnything) {
    // Preference beats list order: in the first case RGBA is listed first and BGRA is taken. The
    // second skips the format that encodes to sRGB by itself. In the third, a lone
    // VK_FORMAT_UNDEFINED means the surface takes any format. The fourth passes over the HDR entry
    // but mentions it in the description.
    const struct {
        std::vector<VkSurfaceFormatKHR> offered;
        VkFormat chosen;
        const char* described;
    } cases[] = {
        {{{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
          {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         VK_FORMAT_B8G8R8A8_UNORM,
         "8-bit BGRA (B8G8R8A8_UNORM) in sRGB, SDR, "},
        {{{VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
          {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         VK_FORMAT_R8G8B8A8_UNORM,
         "8-bit RGBA (R8G8B8A8_UNORM) in sRGB, SDR, "},
        {{{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         VK_FORMAT_B8G8R8A8_UNORM,
         "8-bit BGRA (B8G8R8A8_UNORM) in sRGB, SDR, "},
        {{{VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_HDR10_ST2084_EXT},
          {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         VK_FORMAT_B8G8R8A8_UNORM,
         "8-bit BGRA (B8G8R8A8_UNORM) in sRGB, SDR (the screen offers HDR, not used yet), "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.described);
        FakePresentCalls fake;
        // Set before the presenter is made, because the format is chosen during the making.
        fake.formats = c.offered;
        auto presenter = makePresenter();
        ASSERT_TRUE(presenter);
        ASSERT_EQ(fake.made.size(), 1u);
        EXPECT_EQ(fake.made[0].imageFormat, c.chosen);
        EXPECT_NE(presenter->describe().find(c.described), std::string::npos) << presenter->describe();
        // The output pipeline draws into the format chosen (a mismatch fails validation).
        EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
        // Lets the frame just submitted finish before the presenter and the fake go at the end of
        // the loop body.
        presenter->waitIdle();
    }
    FakePresentCalls fake;
    fake.formats = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    std::string why;
    // Calls make directly because the refusal text is wanted. The surface does offer BGRA, but
    // only in the form that encodes to sRGB by itself, and that does not count.
    EXPECT_FALSE(VulkanPresenter::make(*device, *window, readable(), why));
    EXPECT_EQ(why, "Nothing can be shown in the test window: the test window offers no 8-bit BGRA or RGBA format in "
                   "sRGB to draw into, which this program needs; updating the graphics driver is the remedy");
}

TEST_F(PresenterFake, ImageCountsModesAndTheSwapChainAskedFor) {
    // One image more than the minimum is asked for, held to the maximum: 2 + 1 is cut to 2, and 1
    // + 1 stays 2. A maximum of 0 is Vulkan's way of saying there is no upper limit, so 3 + 1
    // gives 4.
    const struct {
        uint32_t minimum, maximum, images;
    } counts[] = {{2, 2, 2}, {3, 0, 4}, {1, 8, 2}};
    for (const auto& c : counts) {
        FakePresentCalls fake;
        fake.capabilities.minImageCount = c.minimum;
        fake.capabilities.maxImageCount = c.maximum;
        auto presenter = makePresenter();
        ASSERT_TRUE(presenter);
        // at() throws on an empty list, so a missing swap chain fails the test here and the plain
        // indexing below is reached with one present.
        EXPECT_EQ(fake.made.at(0).minImageCount, c.images);
        EXPECT_NE(presenter->describe().find(", " + std::to_string(c.images) + " screen images, "), std::string::npos);
        // Compared for equality, so an extra usage bit fails as much as a missing one.
        EXPECT_EQ(fake.made[0].imageUsage, VkImageUsageFlags(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                              VK_IMAGE_USAGE_TRANSFER_SRC_BIT));
        EXPECT_EQ(fake.made[0].compositeAlpha, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
        EXPECT_EQ(fake.made[0].presentMode, VK_PRESENT_MODE_FIFO_KHR);
    }
    // With unpaced set, MAILBOX is taken before IMMEDIATE, whatever the order of the list.
    // FIFO_RELAXED is not taken as an unpaced mode, so the first list falls back to FIFO.
    const struct {
        std::vector<VkPresentModeKHR> modes;
        VkPresentModeKHR chosen;
    } modes[] = {
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR}, VK_PRESENT_MODE_FIFO_KHR},
        {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, VK_PRESENT_MODE_MAILBOX_KHR},
    };
    for (const auto& c : modes) {
        FakePresentCalls fake;
        fake.modes = c.modes;
        PresenterOptions options = readable();
        options.unpaced = true;
        auto presenter = makePresenter(options);
        ASSERT_TRUE(presenter);
        EXPECT_EQ(fake.made.at(0).presentMode, c.chosen);
    }
}

TEST_F(PresenterFake, AWindowLeftToTheSwapChainWithNoAreaMakesNothingUntilItHasOne) {
    FakePresentCalls fake;
    // All ones leaves the size to the swap chain, so the window's drawable size, forced to 0 by 0
    // below, is what the presenter goes by.
    fake.capabilities.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    fake.capabilities.minImageExtent = {16, 16};
    fake.capabilities.maxImageExtent = {100, 100};
    window->forceDrawable(PixelSize{0, 0});
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter) << "a making without an area succeeds";
    EXPECT_TRUE(fake.made.empty());
    // A frame without an area is skipped and not counted as a failure, so the presenter can go on
    // once the window has a size.
    EXPECT_EQ(frame(*presenter).status, PresentResult::nothingShown);
    EXPECT_TRUE(fake.made.empty());

    // The next present sees the new size and makes the swap chain by itself. 300 is held to 100
    // and 8 is raised to 16.
    window->forceDrawable(PixelSize{300, 8});
    const PresentResult shown = frame(*presenter);
    EXPECT_EQ(shown.status, PresentResult::shown);
    ASSERT_EQ(fake.made.size(), 1u);
    EXPECT_EQ(fake.made[0].imageExtent.width, 100u) << "held to the surface's limits";
    EXPECT_EQ(fake.made[0].imageExtent.height, 16u);
    // The result reports the extent really used, not the window's 300.
    EXPECT_EQ(shown.size.width, 100u);

    // A surface whose current extent is 0 by 0 keeps the swap chain it has.
    fake.capabilities.currentExtent = {0, 0};
    // The window claims an area, but the surface's own 0 by 0 wins, so nothing is shown and
    // nothing is remade.
    window->forceDrawable(PixelSize{50, 50});
    EXPECT_EQ(frame(*presenter).status, PresentResult::nothingShown);
    EXPECT_EQ(fake.made.size(), 1u);
    EXPECT_TRUE(fake.destroyed.empty());
    presenter->waitIdle();
}

TEST_F(PresenterFake, OutOfDateAndSuboptimalRemakeAndEveryRetiredSwapChainIsDestroyedOnce) {
    FakePresentCalls fake;
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    // A script entry answers one call; once the queue is empty the fake goes back to success, as
    // the next frame shows.
    fake.acquireScript = {VK_ERROR_OUT_OF_DATE_KHR};
    EXPECT_EQ(frame(*presenter).status, PresentResult::nothingShown);
    // The failing call itself remakes nothing; it leaves that to the next present.
    EXPECT_EQ(fake.made.size(), 1u);
    EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
    ASSERT_EQ(fake.made.size(), 2u) << "remade at the next call";
    // The retired swap chain is handed over as oldSwapchain and destroyed afterwards, so the first
    // handle destroyed must be the one the new swap chain was made from. The fake keeps handles as
    // plain numbers, hence the cast.
    EXPECT_EQ(fake.made[1].oldSwapchain, reinterpret_cast<VkSwapchainKHR>(fake.destroyed.at(0)));

    // With this answer the image has been acquired and can be drawn into, so the frame goes
    // through and the remaking waits for the next call.
    fake.acquireScript = {VK_SUBOPTIMAL_KHR};
    EXPECT_EQ(frame(*presenter).status, PresentResult::shown) << "a suboptimal image is still shown";
    EXPECT_EQ(fake.made.size(), 2u);
    EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
    EXPECT_EQ(fake.made.size(), 3u);

    // By the time presentation fails the frame has been drawn and submitted, so it still counts as
    // shown; the remaking again falls to the next call.
    fake.presentScript = {VK_ERROR_OUT_OF_DATE_KHR};
    EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
    EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
    EXPECT_EQ(fake.made.size(), 4u);

    // A refused remaking destroys the old swap chain all the same and stops the presenter.
    fake.createAnswer = VK_ERROR_INITIALIZATION_FAILED;
    // The new window size forces a remaking, which is where the refusal set above takes effect.
    window->forceDrawable(PixelSize{32, 32});
    EXPECT_EQ(frame(*presenter).status, PresentResult::stopped);
    // texts(2) gives the logged errors; warnings are read with texts(1) in the tests below.
    const std::vector<std::string> errors = texts(2);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "The window's swap chain could not be made again: the swap chain was refused "
                             "(VK_ERROR_INITIALIZATION_FAILED)");
    const size_t logged = fake.log.size();
    const PresentResult stopped = frame(*presenter);
    EXPECT_EQ(stopped.status, PresentResult::stopped);
    // No image was asked for, so there is no time to report.
    EXPECT_EQ(stopped.secondsToImage, 0);
    EXPECT_EQ(fake.log.size(), logged) << "a stopped presenter calls nothing";
    // The teardown has to run before the count: if it destroyed the last swap chain a second time,
    // that would show below. Four were made in all, and the refused fifth adds none.
    presenter.reset();
    std::vector<uint64_t> destroyed = fake.destroyed;
    EXPECT_EQ(destroyed.size(), 4u);
    // std::unique removes just neighbouring duplicates, so the list is sorted first.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(std::unique(destroyed.begin(), destroyed.end()), destroyed.end()) << "nothing destroyed twice";
}

TEST_F(PresenterFake, MissingImagesWarnOnceAfterASecondAndNeverAgain) {
    FakePresentCalls fake;
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    // Moves the fake's clock on and then lets one acquisition time out, so seconds is the time
    // since the previous call. The run of missing images starts at its first failure.
    const auto noImage = [&](double seconds) {
        fake.acquireScript = {VK_TIMEOUT};
        fake.clock += seconds;
        return frame(*presenter).status;
    };
    EXPECT_EQ(noImage(0), PresentResult::nothingShown);
    EXPECT_EQ(noImage(0.5), PresentResult::nothingShown);
    // 0 + 0.5 + 0.49 = 0.99 s since the first failure, just short of the warning.
    EXPECT_EQ(noImage(0.49), PresentResult::nothingShown);
    EXPECT_TRUE(texts(1).empty()) << "a run shorter than a second";
    // VK_NOT_READY belongs to the same run as the time-outs; 0.99 + 0.02 = 1.01 s passes the
    // second and brings the warning.
    fake.acquireScript = {VK_NOT_READY};
    fake.clock += 0.02;
    EXPECT_EQ(frame(*presenter).status, PresentResult::nothingShown);
    EXPECT_EQ(texts(1), std::vector<std::string>{kNoImage});
    EXPECT_EQ(noImage(0.5), PresentResult::nothingShown);
    // An image that arrives ends the run, so the next failure starts counting from zero.
    EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
    // The first of these starts a new run and the other three take it to 1.8 s, well past a
    // second, yet the warning is not repeated.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(noImage(0.6), PresentResult::nothingShown);
    EXPECT_EQ(texts(1).size(), 1u) << "once in the presenter's life";
    presenter->waitIdle();
}

TEST_F(PresenterFake, FailuresThatEndPresentation) {
    // The three queues go straight into the fake's scripts, and an empty one leaves the fake's
    // normal answers in place.
    const struct {
        const char* name;
        std::deque<VkResult> acquire;
        std::deque<uint32_t> index;
        std::deque<VkResult> present;
        // A surface lost at presentation still gives shown, because the frame was already
        // submitted; the stop shows at the next call. The other two fail before anything is drawn
        // and stop at once.
        uint8_t status;
        std::string error;
    } cases[] = {
        {"a lost surface at acquisition", {VK_ERROR_SURFACE_LOST_KHR}, {}, {}, PresentResult::stopped,
         "Taking a screen image to draw into failed (VK_ERROR_SURFACE_LOST_KHR)"},
        {"an image never made", {}, {7}, {}, PresentResult::stopped,
         "The screen handed over image 7 of 4, which this program never made.  Updating the graphics driver is the "
         "remedy."},
        {"a lost surface at presentation", {}, {}, {VK_ERROR_SURFACE_LOST_KHR}, PresentResult::shown,
         "Showing a frame failed (VK_ERROR_SURFACE_LOST_KHR)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log between cases, so that errors[0] below belongs to this case.
        capture.clear();
        FakePresentCalls fake;
        auto presenter = makePresenter();
        ASSERT_TRUE(presenter);
        fake.acquireScript = c.acquire;
        // With 4 images the valid indexes are 0 to 3. The acquisition itself succeeds here, so the
        // index has to be checked before it is used.
        fake.acquireIndexes = c.index;
        fake.presentScript = c.present;
        EXPECT_EQ(frame(*presenter).status, c.status);
        const std::vector<std::string> errors = texts(2);
        ASSERT_FALSE(errors.empty());
        // Compares the opening alone, cut to the expected length, since a message may go on after
        // the part that matters.
        EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error);
        const size_t logged = fake.log.size();
        EXPECT_EQ(frame(*presenter).status, PresentResult::stopped);
        // An unchanged log shows that a stopped presenter makes no further calls to the window
        // system.
        EXPECT_EQ(fake.log.size(), logged);
        // The image never made leaves its semaphore signalled; the queue is drained so the
        // semaphore may go.
        presenter->waitIdle();
        presenter.reset();
    }
}

TEST_F(PresenterFake, WithOneFrameInFlightEachPresentWaitsForTheLastBeforeAcquiring) {
    for (uint32_t inFlight : {1u, 2u}) {
        FakePresentCalls fake;
        PresenterOptions options = readable();
        options.framesInFlight = inFlight;
        auto presenter = makePresenter(options);
        ASSERT_TRUE(presenter);
        // Drops what the making logged, so the lists below start at the first frame.
        fake.log.clear();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
        // With one frame in flight the wait comes before the second acquisition. With two, the
        // first wait comes before the third frame, when both places are taken. In both lists the
        // wait comes before the acquire, so no image is held while waiting for an older frame.
        const std::vector<std::string> one = {"acquire", "present", "wait for frame", "acquire", "present",
                                              "wait for frame", "acquire", "present"};
        const std::vector<std::string> two = {"acquire", "present", "acquire", "present", "wait for frame", "acquire",
                                              "present"};
        // Compared before waitIdle, so the waits that belong to the teardown are not in the list.
        EXPECT_EQ(fake.log, inFlight == 1 ? one : two);
        presenter->waitIdle();
    }
}

TEST_F(PresenterFake, PacingWaitsForThePictureBeforeLastWithTimeOutsByRate) {
    FakePresentCalls fake;
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    EXPECT_TRUE(endsWith(presenter->describe(), " frames in flight" + kPacing));
    // Pacing counts as on even though there is no picture before last yet; the call returns
    // without asking the display.
    EXPECT_TRUE(presenter->waitForShown(60, true).pacing);
    EXPECT_TRUE(fake.awaitedIds.empty()) << "nothing to wait for before two presentations";

    // The time-outs follow presentWaitTimeout: four picture times, held between 20 and 100 ms,
    // with the longest for a rate of 0.
    const struct {
        double rate;
        uint64_t timeout;
    } rates[] = {{60, 66'666'667}, {30, 100'000'000}, {0, 100'000'000}, {300, 20'000'000}};
    // One presentation ahead of the loop, so that from its first pass on there is a picture before
    // last to wait for.
    frame(*presenter);
    for (const auto& r : rates) {
        frame(*presenter);
        const PresentWaitResult waited = presenter->waitForShown(r.rate, true);
        EXPECT_TRUE(waited.pacing);
        EXPECT_TRUE(waited.shown);
        EXPECT_EQ(fake.waitTimeouts.back(), r.timeout) << r.rate;
    }
    // After pictures 1 and 2 the wait is for 1, and after 5 it is for 4. The display may thus be
    // one picture behind without holding up the next frame.
    EXPECT_EQ(fake.awaitedIds, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(fake.presentIds, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    // Waiting again for the same picture asks nothing.
    presenter->waitForShown(60, true);
    // Nothing was presented since the last wait, so the picture before last is still 4, which has
    // already been waited for.
    EXPECT_EQ(fake.awaitedIds.size(), 4u);
    presenter->waitIdle();
}

TEST_F(PresenterFake, ThreeTimeOutsInARowSwitchPacingOffUntilTheNextSwapChain) {
    FakePresentCalls fake;
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    frame(*presenter);
    // Presents a frame first, so there is a new picture to wait for; otherwise the call would
    // return without using the scripted answer. count is passed on and says whether a time-out
    // adds to the run.
    const auto waitOnce = [&](VkResult answer, bool count = true) {
        frame(*presenter);
        fake.waitScript = {answer};
        return presenter->waitForShown(60, count);
    };
    EXPECT_TRUE(waitOnce(VK_TIMEOUT).pacing);
    EXPECT_TRUE(waitOnce(VK_TIMEOUT).pacing);
    EXPECT_TRUE(waitOnce(VK_SUCCESS).shown) << "a success starts the count again";
    EXPECT_TRUE(waitOnce(VK_TIMEOUT).pacing);
    EXPECT_TRUE(waitOnce(VK_TIMEOUT).pacing);
    // An uncounted time-out neither adds to the run nor ends it: after two counted ones it leaves
    // two, and the next counted one is the third.
    EXPECT_TRUE(waitOnce(VK_TIMEOUT, false).pacing) << "an uncounted time-out";
    EXPECT_TRUE(texts(1).empty());
    const PresentWaitResult third = waitOnce(VK_TIMEOUT);
    // The third time-out in a row reports at once that pacing is off, so the caller need not wait
    // for another call to learn it.
    EXPECT_FALSE(third.pacing);
    EXPECT_FALSE(third.shown);
    EXPECT_EQ(texts(1), std::vector<std::string>{"The display stopped saying when it has shown a picture (VK_TIMEOUT), "
                                                 "so each frame now waits on a screen image, as before; nothing is "
                                                 "needed of you."});
    EXPECT_TRUE(endsWith(presenter->describe(), " frames in flight"));
    frame(*presenter);
    EXPECT_EQ(fake.presentIds.back(), 0u) << "no present id while pacing is off";
    EXPECT_FALSE(presenter->waitForShown(60, true).pacing);

    // A new swap chain brings pacing back, with present ids from 1; a second switch-off says nothing.
    window->forceDrawable(PixelSize{64, 63});
    fake.capabilities.currentExtent = {64, 63};
    frame(*presenter);
    EXPECT_EQ(fake.made.size(), 2u);
    EXPECT_EQ(fake.presentIds.back(), 1u);
    EXPECT_TRUE(endsWith(presenter->describe(), kPacing));
    frame(*presenter);
    // The count starts afresh with the new swap chain, so it takes three more time-outs to switch
    // pacing off again.
    for (int i = 0; i < 3; ++i) waitOnce(VK_TIMEOUT);
    EXPECT_TRUE(endsWith(presenter->describe(), " frames in flight"));
    EXPECT_EQ(texts(1).size(), 1u);

    // Another error switches it off for good.
    window->forceDrawable(PixelSize{64, 62});
    fake.capabilities.currentExtent = {64, 62};
    frame(*presenter);
    EXPECT_TRUE(endsWith(presenter->describe(), kPacing));
    // An error other than a time-out is not counted up to three; the first one ends pacing.
    const PresentWaitResult lost = waitOnce(VK_ERROR_SURFACE_LOST_KHR);
    EXPECT_FALSE(lost.pacing);
    window->forceDrawable(PixelSize{64, 61});
    fake.capabilities.currentExtent = {64, 61};
    frame(*presenter);
    // Unlike after time-outs, a fresh swap chain does not bring pacing back.
    EXPECT_TRUE(endsWith(presenter->describe(), " frames in flight"));
    EXPECT_FALSE(presenter->waitForShown(60, true).pacing);
    presenter->waitIdle();
}

TEST_F(PresenterFake, BarrierTextsAndSeparateScreenWorkOnRequest) {
    // Both options are switched together. The frame is shown either way, and the texts come back
    // in the result exactly when they were asked for.
    for (bool asked : {false, true}) {
        FakePresentCalls fake;
        PresenterOptions options = readable();
        options.barrierTexts = asked;
        options.separateScreenWork = asked;
        auto presenter = makePresenter(options);
        ASSERT_TRUE(presenter);
        const PresentResult result = frame(*presenter);
        EXPECT_EQ(result.status, PresentResult::shown);
        EXPECT_EQ(result.barrierTexts.empty(), !asked);
        presenter->waitIdle();
    }
}

TEST_F(PresenterFake, AFrameGivenUpUnderAStuckDeviceIsLetGoAndPresentingStops) {
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "stuck before the wait" : "not stuck");
        FakePresentCalls fake;
        PresenterOptions options = readable();
        // With one frame in flight the second frame has to wait for the first, and that wait is
        // where the scripted failure strikes.
        options.framesInFlight = 1;
        auto presenter = makePresenter(options);
        ASSERT_TRUE(presenter);
        EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
        fake.failFrameWaits = true;
        // frameStuck is shared by the whole process, so it is put back to false below before the
        // teardown and before later tests.
        orv::frameStuck.store(stuck);
        // A failed wait without the stuck flag is only a failed frame: it is destroyed and the
        // presenter goes on.
        EXPECT_EQ(frame(*presenter).status, stuck ? PresentResult::stopped : PresentResult::shown);
        // Counts both frames. A stuck device stops the second one before it acquires, which leaves
        // 1; without the flag it goes on and makes 2.
        EXPECT_EQ(fake.count("acquire"), stuck ? 1u : 2u);
        orv::frameStuck.store(false);
        fake.failFrameWaits = false;
        presenter->waitIdle();
        // A stuck frame is given up and not destroyed, because the device might still be using
        // what it holds. A frame whose wait merely failed is destroyed as usual and does not
        // appear here.
        EXPECT_EQ(fake.givenUp.size(), stuck ? 1u : 0u);
        presenter.reset();
        // The frames given up belong to nobody else by now, so the test deletes them, after the
        // presenter has gone.
        for (Frame* frame : fake.givenUp) delete frame;
    }
    // waitIdle gives up the same way.
    FakePresentCalls fake;
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    EXPECT_EQ(frame(*presenter).status, PresentResult::shown);
    fake.failFrameWaits = true;
    orv::frameStuck.store(true);
    presenter->waitIdle();
    orv::frameStuck.store(false);
    // waitIdle returns no status, so the stop is seen through the next frame.
    EXPECT_EQ(frame(*presenter).status, PresentResult::stopped);
    ASSERT_EQ(fake.givenUp.size(), 1u);
    presenter.reset();
    for (Frame* given : fake.givenUp) delete given;
}

TEST_F(PresenterFake, TheDescriptionSentence) {
    FakePresentCalls fake;
    // Without present-wait the sentence has no pacing part and ends at the number of frames.
    fake.presentWait = false;
    PresenterOptions options = readable();
    options.framesInFlight = 3;
    auto presenter = makePresenter(options);
    ASSERT_TRUE(presenter);
    // The graphics name depends on the machine, so it is taken from the presenter; the rest is
    // compared word for word.
    EXPECT_EQ(presenter->describe(), presenter->graphicsName() +
                                         ", the test window: 64 by 64, 8-bit BGRA (B8G8R8A8_UNORM) in sRGB, SDR, FIFO "
                                         "(each frame waits for the display), 4 screen images, 3 frames in flight");
}

TEST_F(PresenterFake, TheDrawStampIsHeldInsidePresentAndClearedOnEveryWayOut) {
    FakePresentCalls fake;
    auto presenter = makePresenter();
    ASSERT_TRUE(presenter);
    int64_t seenStamp = 0;
    bool seenFlag = false;
    int32_t seenBlocking = 0;
    // Reads the process-wide marks while present is running and returns no picture, which is still
    // a normal way through.
    const PictureCallback look = [&](Frame&, PixelSize) {
        seenStamp = orv::drawInProgress.load();
        seenFlag = detail::presenting;
        seenBlocking = orv::blockingWork.load();
        return std::shared_ptr<orv::RenderTarget>();
    };
    // Runs one present and checks what must hold on any way out: the counter has gone up by
    // exactly one, and both the stamp and the presenting flag are cleared. A return path that
    // skipped the clearing would leave the program looking as if it were still drawing.
    const auto check = [&](const char* way, uint8_t status) {
        SCOPED_TRACE(way);
        const uint64_t before = orv::drawCounter.load();
        EXPECT_EQ(presenter->present(look, false).status, status);
        EXPECT_EQ(orv::drawCounter.load(), before + 1);
        EXPECT_EQ(orv::drawInProgress.load(), 0);
        EXPECT_FALSE(detail::presenting);
    };
    check("shown", PresentResult::shown);
    // The stamp is the draw's own number, taken after the counter went up, so it equals the
    // counter once present has returned.
    EXPECT_EQ(seenStamp, int64_t(orv::drawCounter.load()));
    EXPECT_TRUE(seenFlag);
    // blockingWork is a count, raised by one around the callback and back at 0 afterwards.
    EXPECT_EQ(seenBlocking, 1);
    EXPECT_EQ(orv::blockingWork.load(), 0);
    fake.acquireScript = {VK_TIMEOUT};
    check("no image", PresentResult::nothingShown);
    fake.acquireScript = {VK_ERROR_OUT_OF_DATE_KHR};
    check("out of date", PresentResult::nothingShown);
    window->forceDrawable(PixelSize{0, 0});
    check("minimised", PresentResult::nothingShown);
    // Takes the forced size away again. The out-of-date answer left a remaking due, which the
    // window without an area held off, so the next call attempts it and meets the refusal set
    // below.
    window->forceDrawable(std::nullopt);
    fake.createAnswer = VK_ERROR_OUT_OF_HOST_MEMORY;
    check("a failed remaking", PresentResult::stopped);
    // A call to a presenter that has already stopped still counts as a draw and still clears its
    // stamp.
    check("stopped", PresentResult::stopped);

    // Within a stamp, a wait leaves it alone.
    detail::presenting = true;
    orv::drawInProgress.store(77);
    presenter->waitIdle();
    EXPECT_EQ(orv::drawInProgress.load(), 77);
    // These marks outlive the test, so they are put back for whatever runs next in the same
    // process.
    detail::presenting = false;
    orv::drawInProgress.store(0);
}

} // namespace
} // namespace orv::vulkan::test
