// The pipeline-cache file on lavapipe's own cache data: the writer and the driver agree, a file
// kept by one context seeds the next, every check of the reader on the real bytes and their
// mutations, and a cache that never hands out its data whole. Runs with the validation layer;
// any error it reports fails the test.
#include "render/vulkan/context/PipelineCacheFile.h"

#include "render/vulkan/driver/VulkanDispatch.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include "CacheKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan::detail;
using orv::vulkan::test::MessageCapture;

// A context on lavapipe whose pipeline cache holds one compiled kernel.
class LavapipeCache : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(orv::vulkan::test::loadVulkanForTests());
        context = orv::vulkan::test::makeContext(orv::vulkan::test::lavapipeOptions(capture));
        ASSERT_TRUE(context);
        ASSERT_NE(context->pipelineCache, VK_NULL_HANDLE);
        device = context->device;
        cache = context->pipelineCache;
        identity = context->pipelineCacheIdentity;
        compileKernel(cache);
    }

    void TearDown() override {
        for (VkPipelineCache c : extraCaches) vk.DestroyPipelineCache(device, c, nullptr);
        context.reset();
        EXPECT_EQ(capture.validationErrors(), 0u);
    }

    // Makes the kernel's pipeline through `into`, so that the cache holds its compiled form.
    void compileKernel(VkPipelineCache into) {
        VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT};
        VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        setInfo.bindingCount = 1;
        setInfo.pBindings = &binding;
        VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
        ASSERT_EQ(vk.CreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout), VK_SUCCESS);
        VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        ASSERT_EQ(vk.CreatePipelineLayout(device, &layoutInfo, nullptr, &layout), VK_SUCCESS);
        VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        moduleInfo.codeSize = sizeof kCacheKernel;
        moduleInfo.pCode = kCacheKernel;
        VkShaderModule module = VK_NULL_HANDLE;
        ASSERT_EQ(vk.CreateShaderModule(device, &moduleInfo, nullptr, &module), VK_SUCCESS);
        VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
        pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = layout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        EXPECT_EQ(vk.CreateComputePipelines(device, into, 1, &pipelineInfo, nullptr, &pipeline), VK_SUCCESS);
        vk.DestroyPipeline(device, pipeline, nullptr);
        vk.DestroyShaderModule(device, module, nullptr);
        vk.DestroyPipelineLayout(device, layout, nullptr);
        vk.DestroyDescriptorSetLayout(device, setLayout, nullptr);
    }

    std::vector<uint8_t> driverData(VkPipelineCache from) {
        size_t size = 0;
        EXPECT_EQ(vk.GetPipelineCacheData(device, from, &size, nullptr), VK_SUCCESS);
        std::vector<uint8_t> data(size);
        EXPECT_EQ(vk.GetPipelineCacheData(device, from, &size, data.data()), VK_SUCCESS);
        data.resize(size);
        return data;
    }

    // A new cache made from `initial`, as the context makes it from a kept file.
    VkPipelineCache cacheFrom(std::span<const uint8_t> initial) {
        VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        info.initialDataSize = initial.size();
        info.pInitialData = initial.data();
        VkPipelineCache made = VK_NULL_HANDLE;
        EXPECT_EQ(vk.CreatePipelineCache(device, &info, nullptr, &made), VK_SUCCESS);
        if (made) extraCaches.push_back(made);
        return made;
    }

    MessageCapture capture;
    std::unique_ptr<VulkanContext> context;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache cache = VK_NULL_HANDLE;
    std::vector<VkPipelineCache> extraCaches;
    PipelineCacheIdentity identity;
};

TEST_F(LavapipeCache, WrittenFileReadsBackAndTheDriverTakesIt) {
    const std::vector<uint8_t> data = driverData(cache);
    ASSERT_GE(data.size(), 32u);
    EXPECT_EQ(pipelineCacheSize(device, cache), data.size());

    const std::vector<uint8_t> file = pipelineCacheFile(device, cache, identity, 7);
    ASSERT_GE(file.size(), 64 + data.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 64, file.begin() + 64 + data.size()), data);
    // lavapipe reports the whole room it was given as written, so the file may carry the zeros
    // of the unused room after the driver's data; a driver that reports what it wrote gives none.
    EXPECT_LE(file.size(), 64 + data.size() + data.size() / 16 + 4096);
    EXPECT_TRUE(std::all_of(file.begin() + 64 + data.size(), file.end(), [](uint8_t b) { return b == 0; }));

    const KeptCacheCheck check = readKeptPipelines(file, identity);
    ASSERT_TRUE(check.usable) << check.notice;
    EXPECT_EQ(check.notice, "");
    EXPECT_EQ(check.keptValue, 7u);
    EXPECT_EQ(check.payload.size(), file.size() - 64);

    // The context's own file is the same.
    EXPECT_EQ(pipelineCacheFile(*context, 7), file);
    EXPECT_EQ(pipelineCacheSize(*context), data.size());

    // The next run: a context made with the kept file takes it into its cache.
    MessageCapture nextCapture;
    auto options = orv::vulkan::test::lavapipeOptions(nextCapture);
    options.keptPipelines = file;
    const auto nextContext = orv::vulkan::test::makeContext(options);
    ASSERT_TRUE(nextContext);
    EXPECT_TRUE(nextContext->keptPipelines.used) << nextContext->keptPipelines.notice;
    EXPECT_EQ(nextContext->keptPipelines.keptValue, 7u);
    EXPECT_EQ(nextContext->keptPipelines.bytes, file.size() - 64);
    EXPECT_EQ(nextContext->keptPipelines.notice, "");

    // A cache made from the kept bytes, whose own data is kept again.
    const VkPipelineCache next = cacheFrom(check.payload);
    ASSERT_NE(next, VK_NULL_HANDLE);
    compileKernel(next);
    const std::vector<uint8_t> again = pipelineCacheFile(device, next, identity, 0);
    const KeptCacheCheck checkAgain = readKeptPipelines(again, identity);
    EXPECT_TRUE(checkAgain.usable) << checkAgain.notice;
    EXPECT_EQ(checkAgain.keptValue, 0u);
}

// Each check of the reader, in order, on the real file and a mutation of it.
TEST_F(LavapipeCache, ReaderChecksRealBytes) {
    const std::vector<uint8_t> kept = pipelineCacheFile(device, cache, identity, 0);
    ASSERT_GT(kept.size(), 64u + 32u);

    using Mutation = std::function<void(std::vector<uint8_t>&, PipelineCacheIdentity&)>;
    // After a change to the payload the header is written again, so that only the later
    // check can catch it.
    auto resign = [](std::vector<uint8_t>& f, const PipelineCacheIdentity& id) {
        std::vector<uint8_t> copy = f;
        uint64_t kept = 0;
        std::memcpy(&kept, f.data() + 40, 8);
        keepPipelinesHeader(copy, id, kept);
        f = copy;
    };
    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
    struct Case {
        const char* reason; // null: usable
        Mutation mutate;
    } cases[] = {
        {nullptr, [](auto&, auto&) {}},
        {"the file is shorter than its own header", [](auto& f, auto&) { f.resize(63); }},
        {"the file is not this program's", [](auto& f, auto&) { f[0] = 'X'; }},
        {"the file is not this program's", [](auto& f, auto&) { std::memcpy(f.data(), "ORVPCACh", 8); }},
        // Another version is set aside before the card is looked at.
        {"the file was kept by another version of the program",
         [&](auto& f, auto& id) {
             put32(f, 8, 2);
             id.vendorID ^= 1;
         }},
        {"they were kept on other graphics", [](auto&, auto& id) { id.vendorID ^= 1; }},
        {"they were kept on other graphics", [&](auto& f, auto&) { put32(f, 16, 0xBEEF); }},
        {"they were kept by another graphics driver (the driver was updated, or changed)",
         [](auto&, auto& id) { id.driverVersion += 1; }},
        {"they were kept by another graphics driver (the driver was updated, or changed)",
         [](auto& f, auto&) { f[24 + 15] ^= 0x40; }},
        {"the file is cut short, or has more than was kept", [](auto& f, auto&) { f.pop_back(); }},
        {"the file is cut short, or has more than was kept", [](auto& f, auto&) { f.push_back(0); }},
        {"the file is damaged (its sum is not what was kept)", [](auto& f, auto&) { f[64 + f.size() / 2 - 32] ^= 1; }},
        {"the file is damaged (its sum is not what was kept)", [](auto& f, auto&) { f.back() ^= 0x80; }},
        {"the driver's part is shorter than Vulkan's own header",
         [&](auto& f, auto& id) {
             f.resize(64);
             resign(f, id);
         }},
        {"the driver's part is shorter than Vulkan's own header",
         [&](auto& f, auto& id) {
             f.resize(64 + 31);
             resign(f, id);
         }},
        {"the driver's part does not begin with Vulkan's header",
         [&](auto& f, auto& id) {
             put32(f, 64, 31);
             resign(f, id);
         }},
        {"the driver's part does not begin with Vulkan's header",
         [&](auto& f, auto& id) {
             put32(f, 64, uint32_t(f.size() - 64 + 1));
             resign(f, id);
         }},
        {"the driver's part does not begin with Vulkan's header",
         [&](auto& f, auto& id) {
             put32(f, 68, 2);
             resign(f, id);
         }},
        {"the driver's part names other graphics, or another driver",
         [&](auto& f, auto& id) {
             put32(f, 72, id.vendorID + 1);
             resign(f, id);
         }},
        {"the driver's part names other graphics, or another driver",
         [&](auto& f, auto& id) {
             put32(f, 76, id.deviceID + 1);
             resign(f, id);
         }},
        {"the driver's part names other graphics, or another driver",
         [&](auto& f, auto& id) {
             f[80] ^= 1;
             resign(f, id);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason ? c.reason : "usable");
        std::vector<uint8_t> file = kept;
        PipelineCacheIdentity id = identity;
        c.mutate(file, id);
        const KeptCacheCheck check = readKeptPipelines(file, id);
        EXPECT_EQ(check.usable, c.reason == nullptr);
        EXPECT_EQ(check.notice, c.reason ? setAsideNotice(c.reason) : "");
        if (!check.usable) {
            EXPECT_TRUE(check.payload.empty());
            EXPECT_EQ(check.keptValue, 0u);
        }
    }

    // No file at all: set aside without a word.
    const KeptCacheCheck none = readKeptPipelines({}, identity);
    EXPECT_FALSE(none.usable);
    EXPECT_EQ(none.notice, "");
}

PFN_vkGetPipelineCacheData realCacheData = nullptr;
int dataCalls = 0;

// The driver's data call, except that every fetch of the data finds the cache grown.
VKAPI_ATTR VkResult VKAPI_CALL alwaysIncomplete(VkDevice device, VkPipelineCache cache, size_t* size, void* data) {
    if (!data) return realCacheData(device, cache, size, nullptr);
    ++dataCalls;
    return VK_INCOMPLETE;
}

TEST_F(LavapipeCache, DataNeverWholeGivesNoFile) {
    {
        orv::vulkan::test::ScopedCommand seam(vk.GetPipelineCacheData, alwaysIncomplete);
        realCacheData = seam.original();
        dataCalls = 0;
        EXPECT_TRUE(pipelineCacheFile(*context, 0).empty());
        EXPECT_EQ(dataCalls, 3);
    }
    EXPECT_FALSE(pipelineCacheFile(*context, 0).empty());
}

} // namespace
