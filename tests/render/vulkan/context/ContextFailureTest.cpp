// Each step of the context's making failed through the dispatch table: the whole context is
// refused with that step's sentence and nothing made before it stays alive.

#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/context/PipelineCacheFile.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "tests/render/vulkan/support/ContextSeams.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::vulkan::test {
namespace {

using detail::createContext;

// Makes Vulkan contexts on lavapipe while a ContextSeams object bends chosen driver answers: a
// call fails, an extension is hidden or offered, or a version is changed. The seams are set before
// createContext or makeContext runs, because the calls they bend are made in there. Expected
// refusals are read from createContext's error text, and made contexts are inspected through their
// fields. The seams then tell what is still alive, and the MessageCapture counts what the
// validation layer complained of. The last test passes the pipeline data of one context on to
// later ones.
struct FailureCase {
    const char* what;
    ContextCommand command;
    int at;
    VkResult result;
    bool validation;
    std::string error; // the whole sentence, or its beginning when `prefixOnly`
    bool prefixOnly = false;
};

// The rows run in the order a context is built, so a later row has more to undo. A failure at the
// sixth sampler comes after five samplers, the command pool, the device and the instance, and all
// of them must be gone again.
TEST(ContextFailure, EachStepRefusesTheWholeContextAndLeavesNothingAlive) {
    ASSERT_TRUE(loadVulkanForTests());
    // The refusal of the instance quotes the loader's version. Asking for it here keeps the
    // expected sentence right on a machine with another loader.
    uint32_t loader = 0;
    ASSERT_EQ(detail::vk.EnumerateInstanceVersion(&loader), VK_SUCCESS);
    std::string cardName;
    {
        // A healthy context supplies the card's name, with which the device refusals begin. It is
        // made before any seam is set, and the block ends it before the table runs, so it cannot
        // be counted among a row's live objects.
        MessageCapture capture;
        auto context = makeContext(lavapipeOptions(capture, false));
        ASSERT_TRUE(context);
        cardName = context->capabilities.name;
    }
    // The number after the command says which call of it fails, counted from 1: CreateSampler with
    // 18 lets seventeen samplers through first. A layer list that cannot be read is told like
    // layers that are not installed, and a card list that cannot be read like an empty one ("seen:
    // none"). The device fails once with validation and once without, since the messenger is there
    // to be undone in the first case only.
    const std::vector<FailureCase> cases = {
        {"the layer list", ContextCommand::EnumerateInstanceLayerProperties, 1, VK_ERROR_OUT_OF_HOST_MEMORY, true,
         "Vulkan's validation layers (VK_LAYER_KHRONOS_validation) are not installed on this computer, and this run "
         "asked for them.  Install the Vulkan SDK (or, on Linux, the package vulkan-validationlayers), or run without "
         "validation."},
        {"the instance", ContextCommand::CreateInstance, 1, VK_ERROR_INCOMPATIBLE_DRIVER, true,
         "Vulkan could not be started here (VK_ERROR_INCOMPATIBLE_DRIVER; the loader offers Vulkan " +
             detail::apiVersionText(loader) +
             ").  This computer's graphics driver does not offer Vulkan 1.3, or none is installed: installing or "
             "updating the graphics driver is the remedy."},
        {"the messenger", ContextCommand::CreateDebugUtilsMessenger, 1, VK_ERROR_OUT_OF_HOST_MEMORY, true,
         "The validation layers' messages could not be routed here, so a run with validation cannot be trusted.  "
         "Installing a current Vulkan SDK is the remedy."},
        {"the card list", ContextCommand::EnumeratePhysicalDevices, 1, VK_ERROR_INITIALIZATION_FAILED, true,
         "No graphics here offer Vulkan 1.3 (seen: none).  Updating the graphics driver is the remedy; a graphics "
         "card older than about 2016 cannot run this."},
        {"the device", ContextCommand::CreateDevice, 1, VK_ERROR_FEATURE_NOT_PRESENT, true,
         cardName + " would not start (VK_ERROR_FEATURE_NOT_PRESENT).  Updating the graphics driver is the remedy."},
        {"the device, without validation", ContextCommand::CreateDevice, 1, VK_ERROR_DEVICE_LOST, false,
         cardName + " would not start (VK_ERROR_DEVICE_LOST).  Updating the graphics driver is the remedy."},
        {"the command pool", ContextCommand::CreateCommandPool, 1, VK_ERROR_OUT_OF_DEVICE_MEMORY, true,
         "The graphics would not make a command pool, so nothing can be uploaded.  Updating the graphics driver is "
         "the remedy."},
        {"the first sampler", ContextCommand::CreateSampler, 1, VK_ERROR_OUT_OF_DEVICE_MEMORY, true,
         "The graphics would not make the samplers every picture is read through.  Updating the graphics driver is "
         "the remedy."},
        {"the sixth sampler", ContextCommand::CreateSampler, 6, VK_ERROR_OUT_OF_HOST_MEMORY, true,
         "The graphics would not make the samplers every picture is read through.  Updating the graphics driver is "
         "the remedy."},
        {"the last sampler", ContextCommand::CreateSampler, 18, VK_ERROR_TOO_MANY_OBJECTS, false,
         "The graphics would not make the samplers every picture is read through.  Updating the graphics driver is "
         "the remedy."},
    };
    for (const FailureCase& c : cases) {
        // The rows share their assertions, so the trace is what names the failing row in the
        // output.
        SCOPED_TRACE(c.what);
        // New seams for each row keep one row's failure and its call count out of the next.
        ContextSeams seams;
        seams.failAt(c.command, c.at, c.result);
        MessageCapture capture;
        std::string error;
        // The returned pointer is a temporary. Were a context made after all, it would be gone by
        // the end of this statement, before the live objects are asked for.
        EXPECT_FALSE(createContext(lavapipeOptions(capture, c.validation), error));
        EXPECT_EQ(error, c.error);
        // The answer is text and not a number, so a failure prints what liveObjects found.
        EXPECT_EQ(seams.liveObjects(), "");
        // With validation on, this also covers the undoing: destroying things in a wrong order
        // would be reported by the layer even when nothing stays alive.
        EXPECT_EQ(capture.validationErrors(), 0u);
    }
}

// What the validation layer offers decides the instance's extensions and the chain behind its
// create info; what it lacks refuses the context before any instance is made.
TEST(ContextFailure, ValidationAsTheLayerOffersIt) {
    ASSERT_TRUE(loadVulkanForTests());
    const std::string kDebugUtils = "VK_EXT_debug_utils";
    const std::string kFeatures = "VK_EXT_validation_features";
    // A row's layers, chain and enabled features are compared only when a context is made, so
    // refused rows leave them empty.
    struct Case {
        const char* what;
        bool validation;
        bool synchronisationChecks;
        std::vector<std::string> hidden;
        std::string error; // empty when the context is made
        std::vector<std::string> layers;
        std::vector<VkStructureType> chain;
        std::vector<VkValidationFeatureEnableEXT> enabled;
    };
    // The order matters, as the chains are compared element by element: the messenger's create
    // info comes first, the validation features behind it.
    const std::vector<VkStructureType> messengerOnly = {VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    const std::vector<VkStructureType> withFeatures = {VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
                                                       VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    const std::vector<std::string> layer = {"VK_LAYER_KHRONOS_validation"};
    // Synchronisation checks count only together with validation: the first row asks for them
    // without it and still gets a plain instance. Hiding the validation features is harmless as
    // long as no synchronisation checks are wanted, and then the chain shrinks to the messenger.
    // Once they are wanted, the same lack refuses the context. Without debug utilities, validation
    // is refused even in its plain form.
    const std::vector<Case> cases = {
        {"no validation", false, true, {}, "", {}, {}, {}},
        {"validation", true, false, {}, "", layer, withFeatures, {}},
        {"validation with its synchronisation checks", true, true, {}, "", layer, withFeatures,
         {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT}},
        {"a layer without validation features", true, false, {kFeatures}, "", layer, messengerOnly, {}},
        {"synchronisation checks from a layer without validation features", true, true, {kFeatures},
         "The validation layers here cannot switch on their synchronisation checks (no VK_EXT_validation_features).  "
         "Installing a current Vulkan SDK is the remedy.",
         {}, {}, {}},
        {"no debug utilities from the loader or the layer", true, false, {kDebugUtils},
         "Vulkan's validation layers are installed but cannot report what they find (no VK_EXT_debug_utils).  "
         "Installing a current Vulkan SDK is the remedy.",
         {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContextSeams seams;
        // Hidden before createContext runs, which looks at the extensions while it decides on the
        // instance.
        for (const std::string& name : c.hidden) seams.hideInstanceExtension(name);
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture, c.validation);
        options.synchronisationChecks = c.synchronisationChecks;
        std::string error;
        auto context = createContext(options, error);
        EXPECT_EQ(error, c.error);
        // One column serves both outcomes: an empty error expects a context, any other text
        // expects none.
        EXPECT_EQ(context != nullptr, c.error.empty());
        if (context) {
            EXPECT_EQ(seams.instanceLayers(), c.layers);
            EXPECT_EQ(seams.instanceChain(), c.chain);
            // Kept in a local so that begin and end in the searches below belong to the same
            // vector.
            const std::vector<std::string> extensions = seams.instanceExtensions();
            const bool debugUtils = std::find(extensions.begin(), extensions.end(), kDebugUtils) != extensions.end();
            const bool features = std::find(extensions.begin(), extensions.end(), kFeatures) != extensions.end();
            EXPECT_EQ(debugUtils, c.validation);
            // The extension and its structure go together: it is enabled exactly when the chain
            // carries the validation features, so the row that hides it expects neither.
            EXPECT_EQ(features, c.chain == withFeatures);
            // Plain validation also carries this structure, with nothing enabled in it, because
            // the shader validation cache is switched off whether or not synchronisation checks
            // are on.
            if (c.chain == withFeatures) {
                EXPECT_EQ(seams.enabledValidationFeatures(), c.enabled);
                EXPECT_EQ(seams.disabledValidationFeatures(),
                          std::vector<VkValidationFeatureDisableEXT>{
                              VK_VALIDATION_FEATURE_DISABLE_SHADER_VALIDATION_CACHE_EXT});
            }
        }
        // The context goes first, or its own objects would count as left over. The validation
        // errors are read after that, so complaints made during destruction are included. For a
        // refused row the reset does nothing.
        context.reset();
        EXPECT_EQ(seams.liveObjects(), "");
        EXPECT_EQ(capture.validationErrors(), 0u);
    }
}

// The installed layer cannot be told settings; a layer that could gets the one setting behind the
// validation features. No driver here honours the extension, so the instance is refused after the
// chain has been looked at.
TEST(ContextFailure, TheShaderReadHeuristicIsOneLayerSetting) {
    ASSERT_TRUE(loadVulkanForTests());
    ContextSeams seams;
    // Offering the extension is what brings the third structure into the chain. The failure set
    // next stops the real driver from having to accept an extension it does not know.
    seams.offerInstanceExtension("VK_EXT_layer_settings");
    seams.failAt(ContextCommand::CreateInstance, 1, VK_ERROR_EXTENSION_NOT_PRESENT);
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture, true);
    options.synchronisationChecks = true;
    options.shaderReadHeuristic = true;
    std::string error;
    EXPECT_FALSE(createContext(options, error));
    // rfind from position 0 asks whether the text begins this way. The sentence goes on with the
    // loader's version, which differs between machines.
    EXPECT_EQ(error.rfind("Vulkan could not be started here (VK_ERROR_EXTENSION_NOT_PRESENT; ", 0), 0u) << error;
    EXPECT_EQ(seams.instanceChain(),
              (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT,
                                            VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT,
                                            VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT}));
    // The whole list is compared, so a second setting would fail here as surely as a wrong one.
    EXPECT_EQ(seams.layerSettings(),
              std::vector<std::string>{"VK_LAYER_KHRONOS_validation syncval_shader_accesses_heuristic 0 1"});
    const std::vector<std::string> extensions = seams.instanceExtensions();
    // The extension is expected at the end of the list, so one added behind it fails here.
    EXPECT_EQ(extensions.back(), "VK_EXT_layer_settings");
    EXPECT_EQ(seams.liveObjects(), "");
}

TEST(ContextFailure, AnOldLoaderOrADriverShortOfVulkan13IsRefused) {
    ASSERT_TRUE(loadVulkanForTests());
    {
        ContextSeams seams;
        // The version is packed as major 1, minor 2, patch 198, and the refusal must unpack it
        // again as 1.2.198.
        seams.pretendLoaderVersion(VK_MAKE_API_VERSION(0, 1, 2, 198));
        MessageCapture capture;
        std::string error;
        EXPECT_FALSE(createContext(lavapipeOptions(capture), error));
        EXPECT_EQ(error, "This computer's Vulkan loader offers only Vulkan 1.2.198, and this program needs 1.3.  "
                         "Updating the graphics driver, which brings its loader, is the remedy.");
        EXPECT_EQ(seams.liveObjects(), "");
    }
    {
        ContextSeams seams;
        // This refusal depends on the features and not on the version, so a driver that calls
        // itself 1.3 is still turned away when it lacks dynamic rendering.
        seams.hideDynamicRendering();
        MessageCapture capture;
        std::string error;
        EXPECT_FALSE(createContext(lavapipeOptions(capture), error));
        // The card's name stands in front of this text and carries version details of the driver.
        // The fixed part is therefore searched for, and only the first word of the name is checked
        // below.
        EXPECT_NE(error.find("'s driver does not offer what Vulkan 1.3 promises (dynamic rendering and "
                             "synchronization2).  Updating the graphics driver is the remedy."),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.rfind("llvmpipe", 0), 0u) << error;
        EXPECT_EQ(seams.liveObjects(), "");
    }
}

TEST(ContextFailure, ARefusedPipelineCacheIsNoRefusal) {
    ASSERT_TRUE(loadVulkanForTests());
    ContextSeams seams;
    // Only the first call fails, so a second attempt would have produced a handle. The null handle
    // expected below shows that no second attempt is made when there were no kept pipelines to
    // drop.
    seams.failAt(ContextCommand::CreatePipelineCache, 1, VK_ERROR_OUT_OF_HOST_MEMORY);
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->pipelineCache, VK_NULL_HANDLE);
    // A notice is about kept pipelines set aside, and this run was given none.
    EXPECT_TRUE(context->keptPipelines.notice.empty());
    EXPECT_TRUE(capture.engineTexts(2).empty()) << "nothing is reported";
    for (VkSampler sampler : context->samplers) EXPECT_NE(sampler, nullptr);
    context.reset();
    EXPECT_EQ(seams.liveObjects(), "");
}

// A file kept by an earlier context on this card, with one compute pipeline's worth of data.
std::vector<uint8_t> keptFile(uint64_t keptValue) {
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture, false));
    // An empty result is enough to report the failure: the caller asserts a minimum size and stops
    // there.
    if (!context) return {};
    // The bytes are gathered while the context still lives, and the returned vector outlasts it.
    return detail::pipelineCacheFile(*context, keptValue);
}

TEST(ContextPipelineCache, TakesKeptPipelinesThatFitAndSetsAsideWhatTheDriverRefuses) {
    ASSERT_TRUE(loadVulkanForTests());
    const std::vector<uint8_t> file = keptFile(42);
    // At least 96 bytes: a context counts the file's size less 64 as pipeline data, which leaves
    // 32 or more, the size of the header Vulkan puts before cache data. The assertion also stops
    // an empty file from reaching the damage done to its last byte further down.
    ASSERT_GE(file.size(), 64u + 32u) << "lavapipe keeps a header even for an empty cache";
    {
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture);
        options.keptPipelines = file;
        auto context = makeContext(options);
        ASSERT_TRUE(context);
        EXPECT_TRUE(context->keptPipelines.used);
        EXPECT_EQ(context->keptPipelines.keptValue, 42u);
        // A file of 96 bytes would give 32 here.
        EXPECT_EQ(context->keptPipelines.bytes, file.size() - 64);
        EXPECT_TRUE(context->keptPipelines.notice.empty());
        EXPECT_NE(context->pipelineCache, VK_NULL_HANDLE);
    }
    {
        ContextSeams seams;
        // The first call is the one that offers the kept data. The second, with an empty cache,
        // goes through, which is why a handle is expected at the end although the driver refused.
        seams.failAt(ContextCommand::CreatePipelineCache, 1, VK_ERROR_INITIALIZATION_FAILED);
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture);
        options.keptPipelines = file;
        auto context = makeContext(options);
        ASSERT_TRUE(context);
        EXPECT_FALSE(context->keptPipelines.used);
        // The value 42 was read from the file, but it must not survive once the pipelines it came
        // with are set aside.
        EXPECT_EQ(context->keptPipelines.keptValue, 0u);
        EXPECT_EQ(context->keptPipelines.bytes, 0u);
        EXPECT_EQ(context->keptPipelines.notice,
                  "the pipelines kept from an earlier run are set aside: the graphics driver would not take them; "
                  "they are made again, and kept again");
        EXPECT_NE(context->pipelineCache, VK_NULL_HANDLE) << "an empty cache in its place";
        context.reset();
        EXPECT_EQ(seams.liveObjects(), "");
    }
    {
        std::vector<uint8_t> damaged = file;
        // One flipped bit in the last byte leaves the size as it was, so the sum has to catch it.
        damaged.back() ^= 1;
        MessageCapture capture;
        DeviceOptions options = lavapipeOptions(capture);
        options.keptPipelines = damaged;
        auto context = makeContext(options);
        ASSERT_TRUE(context);
        EXPECT_FALSE(context->keptPipelines.used);
        // The reason is wrapped by the same function the context's notice is compared with, so
        // this checks which reason was chosen and not the wording around it.
        EXPECT_EQ(context->keptPipelines.notice, detail::setAsideNotice("the file is damaged (its sum is not what was kept)"));
        EXPECT_NE(context->pipelineCache, VK_NULL_HANDLE);
    }
}

} // namespace
} // namespace orv::vulkan::test
