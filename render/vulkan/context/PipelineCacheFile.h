#pragma once
// The file "pipelines.bin" that keeps the driver's compiled pipelines between runs: a 64-byte
// header of our own, then the bytes Vulkan hands out for the context's pipeline cache. The header
// ties the bytes to one card and one driver and carries their length and sum, so that a file of
// other graphics, another driver or another version, or a damaged or cut file, is set aside
// instead of being handed to the driver. Nothing here touches the file system: the application
// reads and writes the file whole.

#include "render/vulkan/context/KeptPipelines.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

struct VulkanContext;

// The header's layout; every number little-endian. The payload follows at offset 64.
struct PipelineCacheFile {
    char magic[8];          // "ORVPCACH", no terminator
    uint32_t formatVersion; // 1
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t driverVersion;
    uint8_t cacheUUID[16];
    uint64_t keptValue;     // the application's own value; this program writes 0
    uint64_t payloadLength; // the bytes from offset 64 to the end of the file
    uint64_t payloadSum;    // pipelineCachePayloadSum of the payload
};
static_assert(sizeof(PipelineCacheFile) == 64);
static_assert(offsetof(PipelineCacheFile, cacheUUID) == 24);
static_assert(offsetof(PipelineCacheFile, keptValue) == 40);
static_assert(offsetof(PipelineCacheFile, payloadSum) == 56);

inline constexpr size_t kPipelineCacheHeaderBytes = 64;
inline constexpr uint32_t kPipelineCacheFormatVersion = 1;
// The largest file the reader takes, and the most data the writer keeps (the file less its header).
inline constexpr uint64_t kPipelineCacheFileLimit = 1073741824;
inline constexpr uint64_t kPipelineCacheDataLimit = kPipelineCacheFileLimit - kPipelineCacheHeaderBytes;

// What readKeptPipelines found.
struct KeptCacheCheck {
    bool usable = false;
    std::span<const uint8_t> payload; // into the caller's bytes, from offset 64
    uint64_t keptValue = 0;
    std::string notice; // empty, or why the kept pipelines are set aside
};

// A 64-bit FNV-1a over the payload's whole 8-byte words, then its last bytes one by one, seeded
// with the offset basis XOR the length. Any thread.
uint64_t pipelineCachePayloadSum(std::span<const uint8_t> payload);

// Writes the header into the first 64 bytes of `file`, whose Vulkan data already lies from offset
// 64 to its end. False, writing nothing, when `file` is shorter than 64 bytes. Any thread.
bool keepPipelinesHeader(std::span<uint8_t> file, const PipelineCacheIdentity& identity, uint64_t keptValue);

// The checks of a kept file that need neither the card nor the driver, from its first 64 bytes
// (`head`, all of them when it is shorter) and its size: its length, its magic and its format's
// version in readKeptPipelines' order, then the header's payload length against the size. The
// notice of the first that fails; empty when they pass, so that a file that is not this program's,
// or is not whole, is set aside before the rest of it is read.
std::string keptPipelinesHeadNotice(std::span<const uint8_t> head, uint64_t size);

// Checks a kept file against the card and driver; the first failing check sets it aside with its
// notice. Empty bytes (no file) are set aside without a notice. Any thread.
KeptCacheCheck readKeptPipelines(std::span<const uint8_t> file, const PipelineCacheIdentity& identity);

// "the pipelines kept from an earlier run are set aside: <reason>; they are made again, and kept again"
std::string setAsideNotice(const char* reason);

// The bytes Vulkan's data of the cache has now; 0 without a cache or when the call fails.
// Any thread (Vulkan's pipeline cache may be read while pipelines are made).
uint64_t pipelineCacheSize(VkDevice device, VkPipelineCache cache);
uint64_t pipelineCacheSize(const VulkanContext& context);

// The whole file to keep: the header and Vulkan's data of the cache, or nothing when there is no
// cache, Vulkan's data cannot be read whole in three attempts, or it would make a file larger than
// the reader takes. Main thread at shutdown, after every making has ended.
std::vector<uint8_t> pipelineCacheFile(VkDevice device, VkPipelineCache cache,
                                       const PipelineCacheIdentity& identity, uint64_t keptValue);
std::vector<uint8_t> pipelineCacheFile(const VulkanContext& context, uint64_t keptValue);
// The same with another limit on Vulkan's data, so that tests can reach it with small caches.
std::vector<uint8_t> pipelineCacheFileWithin(VkDevice device, VkPipelineCache cache,
                                             const PipelineCacheIdentity& identity, uint64_t keptValue,
                                             uint64_t dataLimit);

} // namespace orv::vulkan::detail
