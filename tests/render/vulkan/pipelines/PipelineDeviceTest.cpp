// The device's pipeline requests on lavapipe: the single-flight cache, refusals and their
// sentences, the recipe list and its operations, and the stand-in picture for arrays.

#include "render/FunctionTable.h"
#include "render/RenderPipelineDescription.h"
#include "render/vulkan/device/VulkanDeviceImpl.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "tests/render/vulkan/support/PipelineTestDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;
using orv::PixelFormat;
using orv::vulkan::test::PipelineTestDevice;
using orv::vulkan::test::ScopedCommand;

namespace {

// Atomic because the making may run on any of the threads that ask, and one test asks from eight
// at once. SetUp puts it back to 0, so each test counts from its own start.
std::atomic<int> driverCalls{0};
// The driver's own entry, which countedCreate hands on to. SetUp reads it from the table before
// the wrapper goes in; read afterwards it would be countedCreate itself, calling itself without
// end.
PFN_vkCreateGraphicsPipelines forwardTo = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL countedCreate(VkDevice device, VkPipelineCache cache, uint32_t count,
                                             const VkGraphicsPipelineCreateInfo* infos,
                                             const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    // Counted before the forwarding, so a call the driver turns down counts as well. One call is
    // one count, whatever number of pipelines it asks for.
    ++driverCalls;
    return forwardTo(device, cache, count, infos, allocator, pipelines);
}

// Counts of the objects a half-made pipeline gives back, and a shader-module call that fails on
// its second use.
std::atomic<int> moduleCalls{0}, modulesDestroyed{0}, layoutsDestroyed{0}, setLayoutsDestroyed{0};
// These four stay null until AHalfMadePipelineGivesBackExactlyWhatWasMade fills them. The fixture
// does not set them, so a test that installs one of the wrappers below must save the original
// first or it calls through null.
PFN_vkCreateShaderModule makeModuleOriginal = nullptr;
PFN_vkDestroyShaderModule destroyModuleOriginal = nullptr;
PFN_vkDestroyPipelineLayout destroyLayoutOriginal = nullptr;
PFN_vkDestroyDescriptorSetLayout destroySetLayoutOriginal = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL secondModuleFails(VkDevice device, const VkShaderModuleCreateInfo* info,
                                                 const VkAllocationCallbacks* allocator, VkShaderModule* module) {
    // The first call raises the count to 1 and is forwarded; the second raises it to 2 and fails
    // without reaching the driver, leaving the module handle unwritten. A third would be forwarded
    // again.
    if (++moduleCalls == 2)
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    return makeModuleOriginal(device, info, allocator, module);
}
VKAPI_ATTR void VKAPI_CALL countedModuleDestroy(VkDevice device, VkShaderModule module,
                                                const VkAllocationCallbacks* allocator) {
    // A destroy call with a null handle, which Vulkan permits, would count too. A count of 1
    // therefore also shows that the module that was never made was not handed over.
    ++modulesDestroyed;
    destroyModuleOriginal(device, module, allocator);
}
VKAPI_ATTR void VKAPI_CALL countedLayoutDestroy(VkDevice device, VkPipelineLayout layout,
                                                const VkAllocationCallbacks* allocator) {
    ++layoutsDestroyed;
    destroyLayoutOriginal(device, layout, allocator);
}
VKAPI_ATTR void VKAPI_CALL countedSetLayoutDestroy(VkDevice device, VkDescriptorSetLayout layout,
                                                   const VkAllocationCallbacks* allocator) {
    ++setLayoutsDestroyed;
    destroySetLayoutOriginal(device, layout, allocator);
}

// A shader-module call that throws, as a making that fails on a thrown exception.
struct NotAStandardException {};
VKAPI_ATTR VkResult VKAPI_CALL throwsStandard(VkDevice, const VkShaderModuleCreateInfo*, const VkAllocationCallbacks*,
                                              VkShaderModule*) {
    // The report is expected to end with this text, so changing it here means changing the
    // sentence in AThrownMakingIsReportedOrPassedOnAndForgotten.
    throw std::runtime_error("out of patience");
}
VKAPI_ATTR VkResult VKAPI_CALL throwsOther(VkDevice, const VkShaderModuleCreateInfo*, const VkAllocationCallbacks*,
                                           VkShaderModule*) {
    // The type does not derive from std::exception, so a handler for standard exceptions cannot
    // take it, and it travels on to whoever asked for the pipeline.
    throw NotAStandardException{};
}

// Gives each test a fresh device with the driver's pipeline creation counted. The count tells a
// pipeline found in the cache from one made anew, which the returned pointer alone cannot always
// show.
class PipelineRequests : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once and the test body is skipped, but TearDown
        // still runs. It then resets an empty pointer, which does nothing.
        ASSERT_TRUE(t.ok());
        driverCalls = 0;
        forwardTo = vk.CreateGraphicsPipelines;
        counted = std::make_unique<ScopedCommand<PFN_vkCreateGraphicsPipelines>>(vk.CreateGraphicsPipelines,
                                                                                countedCreate);
    }
    void TearDown() override { counted.reset(); }

    // With its defaults this is the one key that most cache checks repeat; blend and additive vary
    // it. The closing 1 is the sample count: the same call with 4 finds the pipeline prepared from
    // a recipe whose samples are 4.
    std::shared_ptr<orv::Pipeline> plain(bool blend = false, bool additive = false) {
        return t.device->createPipeline("pl_half", "pl_solid", PixelFormat::RGBA8Unorm, false, blend, false, additive,
                                        1);
    }
    // An unchecked downcast to reach requestPipeline and placeholderPicture, so the test device
    // must really hold a VulkanDeviceImpl.
    VulkanDeviceImpl& impl() { return static_cast<VulkanDeviceImpl&>(*t.device); }

    // Declared before the wrapper below, so the wrapper is destroyed first and the device outlives
    // it even where TearDown has not emptied it.
    PipelineTestDevice t;
    std::unique_ptr<ScopedCommand<PFN_vkCreateGraphicsPipelines>> counted;
};

} // namespace

TEST_F(PipelineRequests, ManyThreadsAskingOneKeyGetOnePipelineMadeOnce) {
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<orv::Pipeline>> got(kThreads);
    // Holds every thread until all eight have arrived. Without it the first could finish the
    // making before the last was started, and the test would see plain cache hits instead of
    // requests that overlap.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    // Each thread takes its own copy of i and writes its own slot of a vector already at full
    // size, so the results need no lock. Joining below makes the writes visible to the checks.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = plain();
        });
    for (auto& thread : threads)
        thread.join();
    // Eight null results would all equal one another, so the first must be a real pipeline before
    // the comparison means anything.
    ASSERT_TRUE(got[0]);
    for (const auto& pipeline : got)
        EXPECT_EQ(pipeline.get(), got[0].get());
    // Equal pointers alone would also come from threads that each made a pipeline and dropped all
    // but one. The single driver call rules that out.
    EXPECT_EQ(driverCalls.load(), 1);
    // Additive without blending is the same request.
    EXPECT_EQ(plain(false, true).get(), got[0].get());
    EXPECT_EQ(driverCalls.load(), 1);
    EXPECT_EQ(t.device->recipes().size(), 1u);
}

TEST_F(PipelineRequests, AFailedMakingIsTriedAgainByTheNextRequest) {
    // Two identical requests must leave two identical sentences, so the second is refused and
    // reported in its own right and not answered silently from a kept failure.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(t.device->createPipeline("pl_half", "pl_missing", PixelFormat::RGBA8Unorm, false, false, false,
                                              false, 1));
    const std::vector<std::string> texts = t.capture.engineTexts(2);
    ASSERT_EQ(texts.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the sentence. The reason that follows is left open.
    EXPECT_EQ(texts[0].rfind("The render pipeline 'pl_half/pl_missing' cannot be made: ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1], texts[0]);
    // The missing function is noticed before the driver is asked for a pipeline.
    EXPECT_EQ(driverCalls.load(), 0);
}

TEST_F(PipelineRequests, RefusalsOfTheOperationsAndTheMaking) {
    // An array cannot have length zero, so a one-element array stands behind a span of length 0.
    const PixelFormat none[1] = {};
    EXPECT_FALSE(t.device->createPipelineForTargets("pl_half", "pl_solid", std::span<const PixelFormat>(none, 0)));
    EXPECT_FALSE(t.device->createPipelineWithFunctionTables("pl_half", "pl_solid", {}));
    orv::RenderPipelineDescription wholeNumbers;
    wholeNumbers.vertexFunction = "pl_half";
    wholeNumbers.fragmentFunction = "pl_solid";
    wholeNumbers.colorFormats = {PixelFormat::R8Uint};
    wholeNumbers.blending = orv::BlendMode::PremultipliedOver;
    EXPECT_FALSE(t.device->createDescribedPipeline(wholeNumbers));
    EXPECT_FALSE(t.device->createPipeline("pl_solid", "pl_solid", PixelFormat::RGBA8Unorm, false, false, false, false,
                                          1));
    // The ceiling of 8 is even and above nought, so it is not what the refusal is about: 'pl_half'
    // is an ordinary vertex function where a post-tessellation one is needed.
    EXPECT_FALSE(t.device->createTessellationPipeline("pl_half", "pl_solid", PixelFormat::RGBA8Unorm, false, 8, false, 1));
    EXPECT_FALSE(t.device->createPipeline("pl_half", "pl_half", PixelFormat::RGBA8Unorm, false, false, false, false,
                                          1));
    // The whole list is compared, so the six requests above must stay in this order, and one
    // further sentence from any of them would fail the test.
    EXPECT_EQ(t.capture.engineTexts(2),
              (std::vector<std::string>{
                  "A pipeline was asked for that writes to no targets at all, which would draw nowhere, so it was "
                  "refused.  This is a fault in the program.",
                  "'pl_solid' asks for tables of functions, which Vulkan does not have in a draw.  The effect that "
                  "needed it cannot be drawn this way.",
                  "The pipeline 'pl_half/pl_solid' blends into a target of whole numbers, which is never blended "
                  "(RenderDevice.h, pipelineBlendsWholeNumbers); it is not made.  This is a fault in the program.",
                  "The render pipeline 'pl_solid/pl_solid' cannot be made: 'pl_solid' is a fragment function, not a "
                  "vertex function.",
                  "The render pipeline 'pl_half/pl_solid' cannot be made: 'pl_half' is a vertex function, not a "
                  "post-tessellation vertex function.",
                  "The render pipeline 'pl_half/pl_half' cannot be made: 'pl_half' is a vertex function, not a "
                  "fragment function.",
              }));
    EXPECT_EQ(driverCalls.load(), 0);
    EXPECT_TRUE(t.device->recipes().size() >= 3u); // refused inside the making, after the recipe was written
}

TEST_F(PipelineRequests, ModesOtherThanRecordAndWaitRecordNothing) {
    // The last argument is where a request that does not wait says the pipeline is still being
    // made. The waiting requests here pass null for it.
    auto made = impl().requestPipeline("pl_half", "pl_solid", singleTargetDescription(PixelFormat::RGBA8Unorm, false,
                                                                                      false, false, false, 1),
                                       PipelineRequestMode::WaitUnrecorded, nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(t.device->recipes().empty());
    // Any other value waits, unrecorded, and gives the pipeline made.
    EXPECT_EQ(impl().requestPipeline("pl_half", "pl_solid",
                                     singleTargetDescription(PixelFormat::RGBA8Unorm, false, false, false, false, 1),
                                     static_cast<PipelineRequestMode>(7), nullptr),
              made);
    bool stillBeingMade = false;
    EXPECT_FALSE(impl().requestPipeline("pl_half", "pl_solid",
                                        singleTargetDescription(PixelFormat::RGBA8Unorm, false, false, false, false, 1),
                                        PipelineRequestMode::NoWait, &stillBeingMade));
    EXPECT_TRUE(stillBeingMade);
    EXPECT_TRUE(t.device->recipes().empty());
    // Writing a recipe belongs to the request, not to the making: this one finds the pipeline
    // already made, and the list still grows from 0 to 1 with no second driver call.
    EXPECT_EQ(plain(), made);
    EXPECT_EQ(t.device->recipes().size(), 1u);
    EXPECT_EQ(driverCalls.load(), 1);
}

TEST_F(PipelineRequests, ADepthAlonePipelineHasNoFragmentStage) {
    orv::RenderPipelineDescription depthAlone;
    depthAlone.vertexFunction = "pl_half";
    // Depth is the sole target here, with no colour formats and no fragment function. Such a
    // description is accepted, while createPipelineForTargets refuses an empty list of colour
    // targets.
    depthAlone.hasDepth = true;
    auto pipeline = t.device->createDescribedPipeline(depthAlone);
    ASSERT_TRUE(pipeline) << ::testing::PrintToString(t.capture.engineTexts(2));
    const auto& made = static_cast<const VulkanPipeline&>(*pipeline);
    // The name is the two function names joined by a slash, so an empty fragment name leaves the
    // slash at the end.
    EXPECT_EQ(made.name, "pl_half/");
    EXPECT_EQ(made.fragmentModule, VK_NULL_HANDLE);
    EXPECT_NE(made.vertexModule, VK_NULL_HANDLE);
    EXPECT_TRUE(made.bindings.empty());
}

TEST_F(PipelineRequests, RecipesAreKeptOncePerLabelAndKey) {
    ASSERT_TRUE(plain());
    ASSERT_TRUE(plain());
    t.device->setRecipeLabel("second");
    ASSERT_TRUE(plain());
    ASSERT_TRUE(plain(true, true));
    const std::vector<PipelineRecipe> recipes = t.device->recipes();
    // Four requests give three recipes. The second repeats label and key and adds nothing; the
    // third has an old key under a new label and is written down; the fourth has a new key.
    ASSERT_EQ(recipes.size(), 3u);
    EXPECT_EQ(recipes[0].label, "");
    EXPECT_EQ(recipes[1].label, "second");
    EXPECT_EQ(recipes[0].vertex, "pl_half");
    EXPECT_EQ(recipes[0].fragment, "pl_solid");
    EXPECT_EQ(recipes[0].kind, 0);
    EXPECT_TRUE(recipes[2].description.blend && recipes[2].description.additive);
    // The label is no part of the pipeline's key, so the request under "second" reused the first
    // pipeline. The blended one is the second making.
    EXPECT_EQ(driverCalls.load(), 2);

    // A recipe of a made key makes nothing; one of a new key is made, kept in the cache and not
    // written down again.
    EXPECT_EQ(t.device->prepareRecipe(recipes[0]), 0);
    EXPECT_EQ(driverCalls.load(), 2);
    // Changing the sample count alone gives a new key, so preparing it costs the third driver
    // call.
    PipelineRecipe fresh = recipes[0];
    fresh.description.samples = 4;
    EXPECT_EQ(t.device->prepareRecipe(fresh), 0);
    EXPECT_EQ(driverCalls.load(), 3);
    EXPECT_TRUE(t.device->createPipeline("pl_half", "pl_solid", PixelFormat::RGBA8Unorm, false, false, false, false,
                                         4));
    EXPECT_EQ(driverCalls.load(), 3);
    EXPECT_EQ(t.device->recipes().size(), 4u); // that last request, not the preparation

    // Trying makes outside the cache, every time.
    EXPECT_EQ(t.device->tryRecipe(recipes[0]), 0);
    // The key of recipes[0] has been in the cache since the first request, and yet the count rises
    // from 3 to 4.
    EXPECT_EQ(driverCalls.load(), 4);

    PipelineRecipe missing = recipes[0];
    missing.fragment = "pl_missing";
    // The answers told apart here are 0 for a recipe that works, 1 for one whose function or
    // compute device is not there, and 2 for one whose making is refused.
    EXPECT_EQ(t.device->tryRecipe(missing), 1);
    EXPECT_EQ(t.device->prepareRecipe(missing), 1);
    PipelineRecipe kernel;
    kernel.kind = 1;
    kernel.vertex = "pl_solid";
    EXPECT_EQ(t.device->tryRecipe(kernel), 1); // no compute device attached
    EXPECT_EQ(t.device->prepareRecipe(kernel), 1);

    // A refused making: 2, and tryRecipe reports nothing.
    PipelineRecipe refused = recipes[0];
    // Vulkan's sample counts are powers of two, so 3 can never be made.
    refused.description.samples = 3;
    // The recipes above may have left sentences behind. They are cleared so that the empty list
    // after tryRecipe speaks for that call alone.
    t.capture.clear();
    EXPECT_EQ(t.device->tryRecipe(refused), 2);
    EXPECT_TRUE(t.capture.engineTexts(2).empty());
    EXPECT_EQ(t.device->prepareRecipe(refused), 2);
    EXPECT_EQ(t.capture.engineTexts(2).size(), 1u);

    t.context().lost = true;
    // The pipeline of recipes[0] was made and cached earlier, and both calls still answer 2: a
    // lost device is noticed before the cache can help.
    EXPECT_EQ(t.device->tryRecipe(recipes[0]), 2);
    EXPECT_EQ(t.device->prepareRecipe(recipes[0]), 2);
    t.capture.clear();
    // The fourth argument is true here and in no earlier request, so the key is new and the cache
    // holds nothing for it.
    EXPECT_FALSE(t.device->createPipeline("pl_half", "pl_solid", PixelFormat::RGBA8Unorm, true, false, false, false,
                                          1));
    EXPECT_EQ(t.capture.engineTexts(2),
              std::vector<std::string>{"The render pipeline 'pl_half/pl_solid' cannot be made: the graphics were lost "
                                       "earlier, and the device must be made again."});
    t.context().lost = false;
}

TEST_F(PipelineRequests, OnlyPipelinesWithArraysMakeTheStandInPicture) {
    ASSERT_TRUE(plain());
    EXPECT_EQ(impl().placeholderPicture(), nullptr);
    auto arrays = t.device->createPipeline("pl_half", "pl_arrays", PixelFormat::RGBA8Unorm, false, false, false,
                                           false, 1);
    ASSERT_TRUE(arrays) << ::testing::PrintToString(t.capture.engineTexts(2));
    Picture* standIn = impl().placeholderPicture();
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(static_cast<const VulkanPipeline&>(*arrays).bindings[0].count, 4u);
    auto again = t.device->createPipeline("pl_half", "pl_arrays", PixelFormat::RGBA16Float, false, false, false,
                                          false, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(impl().placeholderPicture(), standIn);
    EXPECT_EQ(t.capture.validationErrors(), 0u);
}

TEST_F(PipelineRequests, AHalfMadePipelineGivesBackExactlyWhatWasMade) {
    // The fixture resets driverCalls but not these four, so the test has to clear them itself.
    moduleCalls = modulesDestroyed = layoutsDestroyed = setLayoutsDestroyed = 0;
    // The originals are saved before the block below replaces them; saved inside it, the wrappers
    // would forward to themselves.
    makeModuleOriginal = vk.CreateShaderModule;
    destroyModuleOriginal = vk.DestroyShaderModule;
    destroyLayoutOriginal = vk.DestroyPipelineLayout;
    destroySetLayoutOriginal = vk.DestroyDescriptorSetLayout;
    {
        // The four replacements last until the closing brace, so the counts are read, and the last
        // request is made, with the driver's own calls back in the table.
        ScopedCommand failing(vk.CreateShaderModule, secondModuleFails);
        ScopedCommand modules(vk.DestroyShaderModule, countedModuleDestroy);
        ScopedCommand layouts(vk.DestroyPipelineLayout, countedLayoutDestroy);
        ScopedCommand setLayouts(vk.DestroyDescriptorSetLayout, countedSetLayoutDestroy);
        EXPECT_FALSE(plain());
    }
    EXPECT_EQ(moduleCalls.load(), 2); // the vertex module was made, the fragment module failed
    EXPECT_EQ(modulesDestroyed.load(), 1);
    // Both layouts already exist when the second module fails, so each kind must be given back
    // exactly once.
    EXPECT_EQ(layoutsDestroyed.load(), 1);
    EXPECT_EQ(setLayoutsDestroyed.load(), 1);
    EXPECT_EQ(driverCalls.load(), 0);
    const std::vector<std::string> texts = t.capture.engineTexts(2);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Handing the shaders of 'pl_half/pl_solid' to the driver failed "
                             "(VK_ERROR_OUT_OF_HOST_MEMORY).  ",
                             0),
              0u)
        << texts[0];
    // Nothing of it was kept: the next request makes it.
    EXPECT_TRUE(plain());
}

TEST_F(PipelineRequests, AThrownMakingIsReportedOrPassedOnAndForgotten) {
    {
        ScopedCommand throwing(vk.CreateShaderModule, throwsStandard);
        EXPECT_FALSE(plain());
    }
    // The report is built from the exception's what() text with a full stop added, and the caller
    // gets a null pipeline instead of the exception.
    EXPECT_EQ(t.capture.engineTexts(2),
              std::vector<std::string>{"The render pipeline 'pl_half/pl_solid' could not be made: out of patience."});
    {
        ScopedCommand throwing(vk.CreateShaderModule, throwsOther);
        EXPECT_THROW(plain(), NotAStandardException);
    }
    // Neither making left an entry: the next request makes the pipeline.
    EXPECT_TRUE(plain());
    // Both throws came from the shader-module call, before pipeline creation, so the one driver
    // call belongs to the last request.
    EXPECT_EQ(driverCalls.load(), 1);
}
