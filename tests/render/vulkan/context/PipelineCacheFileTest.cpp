// The pipeline-cache file without graphics: the payload sum, the header's layout, the reader's
// size bounds, and the writer against a scripted vkGetPipelineCacheData put into the dispatch
// table. The reader's checks on real driver data are in PipelineCacheFileLavapipeTest.cpp.
#include "render/vulkan/context/PipelineCacheFile.h"

#include "render/vulkan/driver/VulkanDispatch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan::detail;

std::span<const uint8_t> bytesOf(const char* text) {
    return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

PipelineCacheIdentity someIdentity() {
    PipelineCacheIdentity id;
    id.vendorID = 0x10005;
    id.deviceID = 0x1234;
    id.driverVersion = 0x00400001;
    for (int i = 0; i < 16; ++i) id.cacheUUID[i] = uint8_t(0xA0 + i);
    return id;
}

// Vulkan's data as a driver of `identity` would hand it out: its 32-byte header, then `extra`
// bytes of pipelines.
std::vector<uint8_t> vulkanData(const PipelineCacheIdentity& id, size_t extra) {
    std::vector<uint8_t> data(32 + extra);
    const uint32_t words[4] = {32, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, id.vendorID, id.deviceID};
    std::memcpy(data.data(), words, sizeof words);
    std::memcpy(data.data() + 16, id.cacheUUID, 16);
    for (size_t i = 0; i < extra; ++i) data[32 + i] = uint8_t(i * 7 + 1);
    return data;
}

TEST(PipelineCacheFile, PayloadSums) {
    struct Case {
        std::vector<uint8_t> payload;
        uint64_t sum;
    } cases[] = {
        {{}, 0xcbf29ce484222325ull},
        // No whole word: three single bytes from the seed XOR 3.
        {{'a', 'b', 'c'}, 0x00431519134165f2ull},
        // One word and one byte.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0xf72db7fd2813431aull},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0x7190d0c0a4f5b6e5ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.size());
        EXPECT_EQ(pipelineCachePayloadSum(c.payload), c.sum);
    }
    // The 3-byte sum, step by step.
    uint64_t h = 0xcbf29ce484222325ull ^ 3;
    for (uint8_t b : {'a', 'b', 'c'}) h = (h ^ b) * 0x100000001b3ull;
    EXPECT_EQ(h, 0x00431519134165f2ull);
}

TEST(PipelineCacheFile, HeaderLayout) {
    const auto id = someIdentity();
    const uint8_t payload[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> file(64 + sizeof payload, 0xEE);
    std::memcpy(file.data() + 64, payload, sizeof payload);
    ASSERT_TRUE(keepPipelinesHeader(file, id, 0x1122334455667788ull));

    const uint8_t expected[64] = {
        'O', 'R', 'V', 'P', 'C', 'A', 'C', 'H',          // magic
        1, 0, 0, 0,                                      // format version
        0x05, 0x00, 0x01, 0x00,                          // vendor
        0x34, 0x12, 0, 0,                                // device
        0x01, 0x00, 0x40, 0x00,                          // driver version
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // cache UUID
        0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  //
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  // kept value
        9, 0, 0, 0, 0, 0, 0, 0,                          // payload length
        0x1a, 0x43, 0x13, 0x28, 0xfd, 0xb7, 0x2d, 0xf7,  // payload sum
    };
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 64), std::vector<uint8_t>(expected, expected + 64));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 64, file.end()), std::vector<uint8_t>(payload, payload + 9));

    // Too short for a header: nothing is written.
    std::vector<uint8_t> shortFile(63, 0xEE);
    EXPECT_FALSE(keepPipelinesHeader(shortFile, id, 0));
    EXPECT_EQ(shortFile, std::vector<uint8_t>(63, 0xEE));
}

TEST(PipelineCacheFile, SetAsideNotice) {
    EXPECT_EQ(setAsideNotice("the file is not this program's"),
              "the pipelines kept from an earlier run are set aside: the file is not this program's; "
              "they are made again, and kept again");
}

// A file of exactly 1 GiB goes on to the next checks; one byte more is set aside. The bytes are
// untouched anonymous pages, so nothing of the size is really held.
TEST(PipelineCacheFile, ReaderSizeBounds) {
    const size_t size = kPipelineCacheFileLimit + 1;
    void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const std::span<const uint8_t> all(static_cast<const uint8_t*>(pages), size);
    const auto id = someIdentity();

    auto tooLarge = readKeptPipelines(all, id);
    EXPECT_FALSE(tooLarge.usable);
    EXPECT_EQ(tooLarge.notice, setAsideNotice("the file is larger than any this program keeps"));
    auto exactlyTheLimit = readKeptPipelines(all.first(kPipelineCacheFileLimit), id);
    EXPECT_EQ(exactlyTheLimit.notice, setAsideNotice("the file is not this program's"));
    munmap(pages, size);

    EXPECT_FALSE(readKeptPipelines({}, id).usable);
    EXPECT_EQ(readKeptPipelines({}, id).notice, "");
    EXPECT_EQ(readKeptPipelines(bytesOf("ORVPCACH"), id).notice,
              setAsideNotice("the file is shorter than its own header"));
}

// Judged before the file is read, the header's payload length must match the file's size: a
// right head on other bytes (cut, grown, or copied onto 1 GiB of zeros) is set aside from its 64
// bytes. The reader of the whole file keeps its order: the identity is looked at first.
TEST(PipelineCacheFile, TheHeadsLengthIsJudgedAgainstTheSize) {
    const auto id = someIdentity();
    std::vector<uint8_t> file(64);
    const auto data = vulkanData(id, 100);
    file.insert(file.end(), data.begin(), data.end());
    ASSERT_TRUE(keepPipelinesHeader(file, id, 0));
    const std::span<const uint8_t> head(file.data(), 64);
    const std::string wrongLength = setAsideNotice("the file is cut short, or has more than was kept");
    struct Case {
        const char* what;
        uint64_t size;
        std::string notice;
    };
    const Case cases[] = {
        {"whole", file.size(), ""},
        {"one byte cut off", file.size() - 1, wrongLength},
        {"one byte more", file.size() + 1, wrongLength},
        {"the head alone", 64, wrongLength},
        {"1 GiB", kPipelineCacheFileLimit, wrongLength},
        {"over 1 GiB", kPipelineCacheFileLimit + 1, setAsideNotice("the file is larger than any this program keeps")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keptPipelinesHeadNotice(head, c.size), c.notice) << c.what;

    // A head of its own that promises nothing passes, to be set aside by the driver's checks.
    std::vector<uint8_t> empty(64);
    ASSERT_TRUE(keepPipelinesHeader(empty, id, 0));
    EXPECT_EQ(keptPipelinesHeadNotice(empty, 64), "");
    EXPECT_EQ(readKeptPipelines(empty, id).notice, setAsideNotice("the driver's part is shorter than Vulkan's own header"));

    // Cut and from other graphics: the whole file's reader names the graphics first.
    file.pop_back();
    auto other = id;
    other.deviceID += 1;
    EXPECT_EQ(readKeptPipelines(file, other).notice, setAsideNotice("they were kept on other graphics"));
    EXPECT_EQ(readKeptPipelines(file, id).notice, wrongLength);
}

// The writer over a scripted vkGetPipelineCacheData: each call takes the next step of the script.
struct Step {
    VkResult result;
    size_t size; // the size the call reports
};
std::deque<Step> script;
std::vector<size_t> capacities; // the capacity each data call was given
int calls = 0;
PipelineCacheIdentity scriptedIdentity = someIdentity();

VKAPI_ATTR VkResult VKAPI_CALL scriptedCacheData(VkDevice, VkPipelineCache, size_t* size, void* data) {
    ++calls;
    if (script.empty()) return VK_ERROR_UNKNOWN;
    const Step step = script.front();
    script.pop_front();
    if (data) {
        capacities.push_back(*size);
        const auto bytes = vulkanData(scriptedIdentity, step.size > 32 ? step.size - 32 : 0);
        std::memcpy(data, bytes.data(), std::min({*size, step.size, bytes.size()}));
    }
    *size = step.size;
    return step.result;
}

class PipelineCacheWriter : public testing::Test {
protected:
    void SetUp() override {
        saved_ = vk.GetPipelineCacheData;
        vk.GetPipelineCacheData = scriptedCacheData;
        script.clear();
        capacities.clear();
        calls = 0;
    }
    void TearDown() override { vk.GetPipelineCacheData = saved_; }

    VkPipelineCache cache = reinterpret_cast<VkPipelineCache>(uintptr_t(0xCAC4E));
    VkDevice device = reinterpret_cast<VkDevice>(uintptr_t(0xDE71CE));

private:
    PFN_vkGetPipelineCacheData saved_ = nullptr;
};

TEST_F(PipelineCacheWriter, WritesHeaderAndDataAndReadsBack) {
    script = {{VK_SUCCESS, 1000}, {VK_SUCCESS, 1000}};
    const auto file = pipelineCacheFile(device, cache, scriptedIdentity, 0xABCDEF);
    ASSERT_EQ(file.size(), 64u + 1000u);
    EXPECT_EQ(capacities, std::vector<size_t>{1000 + 1000 / 16 + 4096});
    const auto check = readKeptPipelines(file, scriptedIdentity);
    EXPECT_TRUE(check.usable) << check.notice;
    EXPECT_EQ(check.notice, "");
    EXPECT_EQ(check.keptValue, 0xABCDEFu);
    EXPECT_EQ(check.payload.data(), file.data() + 64);
    EXPECT_EQ(std::vector<uint8_t>(check.payload.begin(), check.payload.end()), vulkanData(scriptedIdentity, 968));
}

TEST_F(PipelineCacheWriter, Attempts) {
    struct Case {
        const char* what;
        std::deque<Step> script;
        size_t fileSize; // 0: nothing to keep
        int calls;
    } cases[] = {
        {"incomplete three times", {{VK_SUCCESS, 100}, {VK_INCOMPLETE, 100}, {VK_SUCCESS, 200}, {VK_INCOMPLETE, 200},
                                    {VK_SUCCESS, 300}, {VK_INCOMPLETE, 300}}, 0, 6},
        {"incomplete twice", {{VK_SUCCESS, 100}, {VK_INCOMPLETE, 100}, {VK_SUCCESS, 200}, {VK_INCOMPLETE, 200},
                              {VK_SUCCESS, 300}, {VK_SUCCESS, 300}}, 64 + 300, 6},
        {"grew between the calls", {{VK_SUCCESS, 1600}, {VK_SUCCESS, 1600 + 100 + 4096}}, 64 + 1600 + 100 + 4096, 2},
        {"shrank between the calls", {{VK_SUCCESS, 1600}, {VK_SUCCESS, 40}}, 64 + 40, 2},
        {"size refused", {{VK_ERROR_OUT_OF_HOST_MEMORY, 0}}, 0, 1},
        {"size incomplete", {{VK_INCOMPLETE, 100}}, 0, 1},
        {"empty cache", {{VK_SUCCESS, 0}}, 0, 1},
        {"data refused", {{VK_SUCCESS, 100}, {VK_ERROR_DEVICE_LOST, 100}}, 0, 2},
        {"more than the capacity", {{VK_SUCCESS, 1600}, {VK_SUCCESS, 1600 + 100 + 4097}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = c.script;
        calls = 0;
        const auto file = pipelineCacheFile(device, cache, scriptedIdentity, 0);
        EXPECT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(calls, c.calls);
        if (!file.empty()) {
            EXPECT_TRUE(readKeptPipelines(file, scriptedIdentity).usable);
        }
    }
}

TEST_F(PipelineCacheWriter, NoCacheNoFile) {
    EXPECT_TRUE(pipelineCacheFile(device, VK_NULL_HANDLE, scriptedIdentity, 0).empty());
    EXPECT_EQ(pipelineCacheSize(device, VK_NULL_HANDLE), 0u);
    EXPECT_EQ(calls, 0);
}

TEST_F(PipelineCacheWriter, Size) {
    script = {{VK_SUCCESS, 12345}};
    EXPECT_EQ(pipelineCacheSize(device, cache), 12345u);
    script = {{VK_ERROR_OUT_OF_HOST_MEMORY, 12345}};
    EXPECT_EQ(pipelineCacheSize(device, cache), 0u);
}

// No file is made that the reader would refuse: the data's size is held to the limit when it is
// asked, and again when the data call reports what it wrote (a cache that grew past the limit
// between the two calls).
TEST_F(PipelineCacheWriter, DataLimit) {
    constexpr uint64_t limit = 10000;
    struct Case {
        const char* what;
        std::deque<Step> script;
        size_t fileSize;
    } cases[] = {
        {"at the limit", {{VK_SUCCESS, limit}, {VK_SUCCESS, limit}}, 64 + limit},
        {"asked above the limit", {{VK_SUCCESS, limit + 1}}, 0},
        {"grew past the limit", {{VK_SUCCESS, limit - 10}, {VK_SUCCESS, limit + 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = c.script;
        EXPECT_EQ(pipelineCacheFileWithin(device, cache, scriptedIdentity, 0, limit).size(), c.fileSize);
    }
    // The real limit: a file of 1 GiB at most.
    EXPECT_EQ(kPipelineCacheDataLimit + 64, kPipelineCacheFileLimit);
    script = {{VK_SUCCESS, kPipelineCacheDataLimit + 1}};
    calls = 0;
    EXPECT_TRUE(pipelineCacheFile(device, cache, scriptedIdentity, 0).empty());
    EXPECT_EQ(calls, 1);
}

} // namespace
