// Contexts made on lavapipe without a window, and the context's own refusals.

#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/context/WindowSurface.h"
#include "tests/render/vulkan/support/ContextSeams.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

namespace orv::vulkan::test {
namespace {

using detail::createContext;
using detail::VulkanContext;

// The card as Vulkan lists it, "<name> (Vulkan <version>)", from a context made for the purpose.
std::string seenCard() {
    // Declared before the context so that it is destroyed after it, since locals go in reverse
    // order and the context may still report messages while it is torn down.
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture, false));
    // An empty string marks the failure. The caller must check for it, or the expected sentences
    // would be built without a card.
    if (!context) return {};
    return context->capabilities.name + " (Vulkan " + detail::apiVersionText(context->capabilities.deviceVersion) +
           ")";
}

TEST(VulkanContext, MadeOnLavapipeWithAndWithoutValidation) {
    for (bool validation : {false, true}) {
        SCOPED_TRACE(validation ? "with validation" : "without validation");
        MessageCapture capture;
        std::unique_ptr<VulkanContext> context = makeContext(lavapipeOptions(capture, validation));
        ASSERT_TRUE(context);
        const Capabilities& caps = context->capabilities;
        EXPECT_TRUE(caps.cpu);
        EXPECT_NE(caps.name.find("llvmpipe"), std::string::npos) << caps.name;
        EXPECT_EQ(caps.version, VK_API_VERSION_1_3) << "the smallest of 1.4 asked, the loader's and the card's";
        EXPECT_EQ(caps.summary.name, caps.name);
        EXPECT_NE(context->device, nullptr);
        EXPECT_NE(context->queue, nullptr);
        EXPECT_NE(context->commandPool, nullptr);
        EXPECT_NE(context->pipelineCache, nullptr);
        for (VkSampler sampler : context->samplers) EXPECT_NE(sampler, nullptr);
        // The messenger and the naming and labelling commands exist exactly when validation was
        // asked for, so code that uses them must allow for null.
        EXPECT_EQ(context->messenger != VK_NULL_HANDLE, validation);
        EXPECT_EQ(context->setObjectName != nullptr, validation);
        EXPECT_EQ(context->beginLabel != nullptr, validation);
        EXPECT_EQ(context->endLabel != nullptr, validation);
        EXPECT_EQ(context->validation, validation);
        // With no window in the options there is no surface, and everything to do with presenting
        // must stay off.
        EXPECT_EQ(context->surface, VK_NULL_HANDLE);
        EXPECT_FALSE(caps.canPresent);
        EXPECT_FALSE(caps.presentWait);
        EXPECT_EQ(context->waitForPresent, nullptr);
        // The two are strict opposites: a target read in place goes through local read where that
        // is in use, and through a render pass object otherwise.
        EXPECT_EQ(caps.readInPlaceByRenderPass, !caps.localRead);
        EXPECT_FALSE(context->keptPipelines.used);
        EXPECT_TRUE(context->keptPipelines.notice.empty());
        // The identity must repeat this very card's and driver's numbers; Vulkan uses the same
        // ones to tell whether stored pipeline data fit.
        EXPECT_EQ(context->pipelineCacheIdentity.vendorID, context->properties.vendorID);
        EXPECT_EQ(context->pipelineCacheIdentity.deviceID, context->properties.deviceID);
        EXPECT_EQ(context->pipelineCacheIdentity.driverVersion, context->properties.driverVersion);
        EXPECT_EQ(0, std::memcmp(context->pipelineCacheIdentity.cacheUUID, context->properties.pipelineCacheUUID, 16));
        EXPECT_FALSE(context->lost.load());
        // Destroyed before the counts are read, so that errors raised during teardown, such as
        // objects left undestroyed, are counted too.
        context.reset();
        EXPECT_EQ(capture.validationErrors(), 0u);
        EXPECT_TRUE(capture.engineTexts(2).empty());
    }
}

TEST(VulkanContext, AsksForTheEnginesNamesAndVersionAndNoSwapChainWithoutAWindow) {
    // Vulkan is loaded before the first ContextSeams is made, and the other tests here that use
    // the seams keep the same order.
    ASSERT_TRUE(loadVulkanForTests());
    // Pairs of the version asked for in the options and the one the instance must request. 0
    // leaves the choice to the engine, which asks for 1.4; 1.2 is raised to 1.3; and 1.3.239 loses
    // its patch number and becomes 1.3.0.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, VK_API_VERSION_1_4},
        {VK_MAKE_API_VERSION(0, 1, 2, 0), VK_API_VERSION_1_3},
        {VK_MAKE_API_VERSION(0, 1, 3, 239), VK_API_VERSION_1_3},
    };
    for (const auto& [asked, expected] : cases) {
        ContextSeams seams;
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture);
        options.vulkanVersion = asked;
        auto context = makeContext(options);
        ASSERT_TRUE(context);
        EXPECT_EQ(seams.instanceApiVersion(), expected);
        EXPECT_EQ(seams.applicationName(), "Orvane");
        EXPECT_EQ(seams.engineName(), "glimmerware");
        // The context settles on 1.3 in every row, whatever the instance asked for.
        EXPECT_EQ(context->capabilities.version, VK_API_VERSION_1_3);
        for (const std::string& name : seams.deviceExtensions()) EXPECT_NE(name, "VK_KHR_swapchain");
        for (const std::string& name : seams.instanceExtensions()) EXPECT_NE(name, "VK_KHR_surface");
        // The context has to be gone first, so that anything still listed as alive is a leftover.
        context.reset();
        EXPECT_EQ(seams.liveObjects(), "");
    }
}

TEST(VulkanContext, SamplersAreNamedOnlyWithValidation) {
    ASSERT_TRUE(loadVulkanForTests());
    for (bool validation : {true, false}) {
        ContextSeams seams;
        MessageCapture capture;
        auto context = makeContext(lavapipeOptions(capture, validation));
        ASSERT_TRUE(context);
        std::vector<std::string> expected;
        if (validation) {
            // Eighteen samplers, "sampler 0" to "sampler 17". The vectors are compared in order,
            // so the naming order counts as well. Without validation the list stays empty and no
            // name may be set.
            for (int i = 0; i < 18; ++i) expected.push_back("sampler " + std::to_string(i));
        }
        EXPECT_EQ(seams.objectNames(), expected);
        context.reset();
    }
}

TEST(VulkanContext, RefusesAsItsSentencesSay) {
    // The sentences quote the card's name and version, which depend on the installed driver, so
    // they are read from a live context instead of being written out.
    const std::string card = seenCard();
    ASSERT_FALSE(card.empty());
    struct Case {
        const char* what;
        void (*adjust)(DeviceOptions&);
        std::string error;
    };
    // Each row changes one thing in options that would otherwise succeed and expects the whole
    // sentence, so a change to a message must be made here too. With one card in the machine only
    // number 0 exists, which is why number 1 is refused with "below 1".
    const std::vector<Case> cases = {
        {"a processor-type card without allowCpuGraphics", [](DeviceOptions& o) { o.allowCpuGraphics = false; },
         "No graphics here offer Vulkan 1.3 (seen: " + card +
             ").  Updating the graphics driver is the remedy; a graphics card older than about 2016 cannot run this."},
        {"graphicsIndex out of range", [](DeviceOptions& o) { o.graphicsIndex = 1; },
         "Graphics number 1 (0 the first) of those named like \"\" was asked for, and there is one (seen: " + card +
             ").  Ask for a number below 1."},
        {"a name that matches no card", [](DeviceOptions& o) { o.graphicsName = "Radiant"; },
         "No graphics here named like \"Radiant\" offer Vulkan 1.3 (seen: " + card +
             ").  Updating the graphics driver is the remedy; a graphics card older than about 2016 cannot run this."},
        {"the shader heuristic without the synchronisation checks",
         [](DeviceOptions& o) { o.shaderReadHeuristic = true; },
         "The layers were asked to read each shader for the synchronisation checks, and the synchronisation checks "
         "were not asked for.  Ask for both (DeviceOptions)."},
        {"the shader heuristic, whose layer settings the installed layer lacks",
         [](DeviceOptions& o) {
             // Turned on so that the refusal of the row above does not apply and the missing layer
             // settings are what is met. The row holds only while the installed layer does not
             // offer VK_EXT_layer_settings.
             o.synchronisationChecks = true;
             o.shaderReadHeuristic = true;
         },
         "The validation layers here cannot be told to read each shader for the synchronisation checks (no "
         "VK_EXT_layer_settings), so a fragment reading its own target would go unchecked.  Installing a current "
         "Vulkan SDK is the remedy."},
    };
    for (const Case& c : cases) {
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture);
        c.adjust(options);
        // Starting from old text shows that a refusal replaces the string and does not add to it.
        std::string error = "left over";
        EXPECT_FALSE(createContext(options, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(capture.engineTexts(2).empty()) << "a refusal goes only into the error";
    }
}

TEST(VulkanContext, AcceptsWhatItShould) {
    struct Case {
        const char* what;
        void (*adjust)(DeviceOptions&);
    };
    const std::vector<Case> cases = {
        {"the processor card by name, without allowCpuGraphics",
         [](DeviceOptions& o) {
             // Naming the processor card is enough to choose it, although the switch that permits
             // such cards is off. The capitals show that case is ignored, since the card calls
             // itself "llvmpipe".
             o.allowCpuGraphics = false;
             o.graphicsName = "LLVMPIPE";
         }},
        {"the heuristic without validation is not looked at",
         [](DeviceOptions& o) {
             // The same lone heuristic is refused in the test above; with validation off there are
             // no layers to instruct, so it is passed over.
             o.validation = false;
             o.shaderReadHeuristic = true;
         }},
        {"synchronisation checks", [](DeviceOptions& o) { o.synchronisationChecks = true; }},
        {"every switch off",
         [](DeviceOptions& o) {
             // None of these features may be a condition for making a context, so turning them all
             // off together must still succeed.
             o.useLocalRead = o.useQuadOperations = o.useRayQuery = o.useArrayIndexing = o.useLargePoints = false;
             o.usePrimitiveId = o.useBarycentrics = o.useClipDistance = o.useDrawStores = o.useHalfFloats = false;
             o.useShortInts = o.useByteInts = o.useByteBuffers = o.useShortBuffers = o.useStencilExport = false;
             o.useLayerOutput = o.useFloatAtomics = false;
         }},
    };
    for (const Case& c : cases) {
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture);
        c.adjust(options);
        auto context = makeContext(options);
        EXPECT_TRUE(context) << c.what;
        // Resetting is harmless if no context was made, as the pointer is then already null.
        context.reset();
        EXPECT_EQ(capture.validationErrors(), 0u) << c.what;
    }
}

// A window of another system: its second extension is one this loader does not offer.
class ForeignWindow final : public WindowSurface {
public:
    std::vector<std::string> requiredInstanceExtensions() override {
        // The message must name the second entry, which shows that the whole list is checked and
        // that the one really missing is reported.
        return {"VK_KHR_surface", "VK_KHR_win32_surface"};
    }
    VkSurfaceKHR createSurface(VkInstance, std::string& why) override {
        // The missing extension must end the attempt before a surface is made. Were this called,
        // its text could reach the error and the exact comparison would fail.
        why = "it was never meant to be";
        return VK_NULL_HANDLE;
    }
    PixelSize drawableSize() override { return {}; }
    // The description goes word for word into the refusal, backslashes included.
    std::string describe() override { return "an X11 window on \\\\.\\DISPLAY1 at 96 DPI"; }
};

TEST(VulkanContext, AWindowNeedingAMissingExtensionIsRefusedByName) {
    ForeignWindow window;
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture);
    // The options hold a bare pointer, so the window has to live at least until createContext
    // returns.
    options.window = &window;
    std::string error;
    EXPECT_FALSE(createContext(options, error));
    EXPECT_EQ(error, "This computer's Vulkan cannot show pictures in an X11 window on \\\\.\\DISPLAY1 at 96 DPI: its "
                     "loader does not offer VK_KHR_win32_surface.  Installing or updating the graphics driver, which "
                     "brings the loader, is the remedy.");
}

TEST(VulkanContext, ContextsLiveSideBySide) {
    MessageCapture capture;
    auto first = makeContext(lavapipeOptions(capture));
    auto second = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->device, second->device);
    // The first context goes while the second is still alive, so anything they wrongly shared
    // would be pulled from under the second before its own teardown.
    first.reset();
    second.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

TEST(VulkanContext, AFeatureWhoseCommandIsMissingIsDroppedWithAWarning) {
    ASSERT_TRUE(loadVulkanForTests());
    ContextSeams seams;
    // Set before the context is made, because features are matched with their commands while it is
    // being created.
    seams.claimFeaturesWithoutCommands();
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(context);
    const Capabilities& caps = context->capabilities;
    // What the driver offers and what the context uses are kept apart: offered stays true while
    // localRead is false. Code that picks a way of drawing must go by the second.
    EXPECT_TRUE(caps.localReadOffered);
    EXPECT_FALSE(caps.localRead);
    EXPECT_TRUE(caps.localReadSource.empty());
    EXPECT_TRUE(caps.readInPlaceByRenderPass);
    EXPECT_EQ(context->setInputAttachmentIndices, nullptr);
    EXPECT_FALSE(caps.presentWait) << "no window: present wait is not even looked for";
    // The whole list is compared, so this one message must be all there is: a second dropped
    // feature would fail the test.
    EXPECT_EQ(capture.engineTexts(1),
              std::vector<std::string>{caps.name +
                                       "'s driver says it reads a target in place and gives no command to set it up, "
                                       "so it is not used, and a target read in place is read by a render pass "
                                       "object instead.  Updating the graphics driver is the remedy."});
    context.reset();
    EXPECT_EQ(seams.liveObjects(), "");
}

// Tests the capture itself: if it let validation errors pass in silence, the zero counts expected
// elsewhere would prove nothing.
TEST(VulkanTestSupport, AValidationErrorFailsTheTest) {
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(context);
    VkSampler sampler = VK_NULL_HANDLE;
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // maxLod keeps the 0 it got from the braces, so a minLod of 2 breaks Vulkan's rule that the
    // maximum is not below the minimum.
    info.minLod = 2.0f; // above maxLod: invalid
    // The macro catches the failure that the capture raises and passes only if there is exactly
    // one and it contains this text, so the expected error does not fail the test.
    EXPECT_NONFATAL_FAILURE(detail::vk.CreateSampler(context->device, &info, nullptr, &sampler), "validation error");
    EXPECT_EQ(capture.validationErrors(), 1u);
    // The layer reports the mistake, but the call may still reach the driver and make a sampler.
    // It is destroyed before the context, whose device it belongs to.
    if (sampler) detail::vk.DestroySampler(context->device, sampler, nullptr);
}

} // namespace
} // namespace orv::vulkan::test
