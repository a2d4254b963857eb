/*
 * Builds and checks the bytes that carry the driver's pipeline cache from one run to the next. For
 * writing, pipelineCacheFileWithin fetches the data behind room left for the header, and
 * keepPipelinesHeader then fills that room in. For reading, readKeptPipelines goes from the cheap
 * checks to the costly ones and hands out the payload only when all pass. Both directions share
 * the field offsets and the little-endian helpers, so a change of layout needs a new format
 * version, or files already kept would be misread.
 */
#include "render/vulkan/context/PipelineCacheFile.h"

#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <cstring>

namespace orv::vulkan::detail {
namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'P', 'C', 'A', 'C', 'H'};
// Changing either number, or the way the sum is taken, makes the files already kept fail their
// check.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// Vulkan's own header at the start of its data: size, version, vendor, device, cache UUID.
constexpr size_t kVulkanHeaderBytes = 32;
constexpr int kDataAttempts = 3;

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters: 01 02 00
// 00 gives 513. Each byte is widened before its shift, as a plain int shifted by 24 could run into
// the sign bit.
uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t loadU64(const uint8_t* p) { return uint64_t(loadU32(p)) | uint64_t(loadU32(p + 4)) << 32; }
void storeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void storeU64(uint8_t* p, uint64_t v) {
    storeU32(p, uint32_t(v));
    storeU32(p + 4, uint32_t(v >> 32));
}

// The struct serves only for its offsets; the bytes are never read through a pointer to it, so
// they need no alignment.
#define FIELD(name) offsetof(PipelineCacheFile, name)

KeptCacheCheck setAside(const char* reason) {
    KeptCacheCheck check;
    check.notice = setAsideNotice(reason);
    return check;
}

} // namespace

uint64_t pipelineCachePayloadSum(std::span<const uint8_t> payload) {
    uint64_t h = kFnvOffsetBasis ^ uint64_t(payload.size());
    const size_t words = payload.size() / 8;
    // For 20 bytes this takes two words, and the next loop takes bytes 16 to 19. A routine that
    // hashes byte by byte gives another value for the same data.
    for (size_t i = 0; i < words; ++i) h = (h ^ loadU64(payload.data() + 8 * i)) * kFnvPrime;
    for (size_t i = words * 8; i < payload.size(); ++i) h = (h ^ payload[i]) * kFnvPrime;
    return h;
}

bool keepPipelinesHeader(std::span<uint8_t> file, const PipelineCacheIdentity& identity, uint64_t keptValue) {
    if (file.size() < kPipelineCacheHeaderBytes) return false;
    // Length and sum come from the span itself, so it must already be cut to the data; spare room
    // at its end would count as payload.
    const auto payload = file.subspan(kPipelineCacheHeaderBytes);
    uint8_t* h = file.data();
    std::memcpy(h + FIELD(magic), kMagic, sizeof kMagic);
    storeU32(h + FIELD(formatVersion), kPipelineCacheFormatVersion);
    storeU32(h + FIELD(vendorID), identity.vendorID);
    storeU32(h + FIELD(deviceID), identity.deviceID);
    storeU32(h + FIELD(driverVersion), identity.driverVersion);
    std::memcpy(h + FIELD(cacheUUID), identity.cacheUUID, sizeof identity.cacheUUID);
    storeU64(h + FIELD(keptValue), keptValue);
    storeU64(h + FIELD(payloadLength), payload.size());
    storeU64(h + FIELD(payloadSum), pipelineCachePayloadSum(payload));
    return true;
}

std::string setAsideNotice(const char* reason) {
    return std::string("the pipelines kept from an earlier run are set aside: ") + reason +
           "; they are made again, and kept again";
}

namespace {

// The checks that tell a file of ours from any other: its length, its magic and its version.
std::string formatNotice(std::span<const uint8_t> head, uint64_t size) {
    // `size` is that of the whole file, while `head` may be just its beginning. Both are tested
    // before any field is read.
    if (size < kPipelineCacheHeaderBytes || head.size() < kPipelineCacheHeaderBytes)
        return setAsideNotice("the file is shorter than its own header");
    if (size > kPipelineCacheFileLimit) return setAsideNotice("the file is larger than any this program keeps");
    const uint8_t* h = head.data();
    if (std::memcmp(h + FIELD(magic), kMagic, sizeof kMagic) != 0) return setAsideNotice("the file is not this program's");
    // Tested before the fields after it, since another version may lay those out differently.
    if (loadU32(h + FIELD(formatVersion)) != kPipelineCacheFormatVersion)
        return setAsideNotice("the file was kept by another version of the program");
    return {};
}

constexpr const char* kWrongLength = "the file is cut short, or has more than was kept";

} // namespace

std::string keptPipelinesHeadNotice(std::span<const uint8_t> head, uint64_t size) {
    // Passing this also proves that size is at least 64, so the subtraction below cannot wrap.
    if (std::string notice = formatNotice(head, size); !notice.empty()) return notice;
    // A head copied onto other bytes promises a length the file does not have: up to 1 GiB would
    // be read and held only for the sum to fail.
    if (loadU64(head.data() + FIELD(payloadLength)) != size - kPipelineCacheHeaderBytes)
        return setAsideNotice(kWrongLength);
    return {};
}

KeptCacheCheck readKeptPipelines(std::span<const uint8_t> file, const PipelineCacheIdentity& identity) {
    if (file.empty()) return {};
    if (std::string notice = formatNotice(file, file.size()); !notice.empty()) {
        KeptCacheCheck check;
        // The notice is already a full sentence; setAside would wrap it a second time.
        check.notice = std::move(notice);
        return check;
    }
    const uint8_t* h = file.data();
    // Card and driver are compared before the sum, so a file from other graphics gets its own
    // notice without a pass over the whole payload.
    if (loadU32(h + FIELD(vendorID)) != identity.vendorID || loadU32(h + FIELD(deviceID)) != identity.deviceID)
        return setAside("they were kept on other graphics");
    if (loadU32(h + FIELD(driverVersion)) != identity.driverVersion ||
        std::memcmp(h + FIELD(cacheUUID), identity.cacheUUID, sizeof identity.cacheUUID) != 0)
        return setAside("they were kept by another graphics driver (the driver was updated, or changed)");
    const auto payload = file.subspan(kPipelineCacheHeaderBytes);
    if (loadU64(h + FIELD(payloadLength)) != payload.size())
        return setAside(kWrongLength);
    if (loadU64(h + FIELD(payloadSum)) != pipelineCachePayloadSum(payload))
        return setAside("the file is damaged (its sum is not what was kept)");
    // The reads below reach up to offset 32, so a shorter payload must stop here even when its sum
    // is right.
    if (payload.size() < kVulkanHeaderBytes) return setAside("the driver's part is shorter than Vulkan's own header");

    const uint8_t* v = payload.data();
    // Vulkan also stores this header with the least significant byte first, so loadU32 fits. A
    // stated size above 32 is accepted as long as it stays within the payload.
    const uint32_t vulkanHeaderSize = loadU32(v);
    if (vulkanHeaderSize < kVulkanHeaderBytes || vulkanHeaderSize > payload.size() ||
        loadU32(v + 4) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE)
        return setAside("the driver's part does not begin with Vulkan's header");
    // Our header and the driver's each name a card; both must agree with the chosen one, as a
    // matching outer header does not prove what lies inside.
    if (loadU32(v + 8) != identity.vendorID || loadU32(v + 12) != identity.deviceID ||
        std::memcmp(v + 16, identity.cacheUUID, sizeof identity.cacheUUID) != 0)
        return setAside("the driver's part names other graphics, or another driver");

    KeptCacheCheck check;
    check.usable = true;
    // A view, not a copy: the file's bytes must stay alive until the cache has been made from
    // them.
    check.payload = payload;
    check.keptValue = loadU64(h + FIELD(keptValue));
    return check;
}

uint64_t pipelineCacheSize(VkDevice device, VkPipelineCache cache) {
    if (cache == VK_NULL_HANDLE) return 0;
    size_t size = 0;
    if (vk.GetPipelineCacheData(device, cache, &size, nullptr) != VK_SUCCESS) return 0;
    return size;
}

uint64_t pipelineCacheSize(const VulkanContext& context) {
    return pipelineCacheSize(context.device, context.pipelineCache);
}

std::vector<uint8_t> pipelineCacheFile(VkDevice device, VkPipelineCache cache,
                                       const PipelineCacheIdentity& identity, uint64_t keptValue) {
    return pipelineCacheFileWithin(device, cache, identity, keptValue, kPipelineCacheDataLimit);
}

std::vector<uint8_t> pipelineCacheFileWithin(VkDevice device, VkPipelineCache cache,
                                             const PipelineCacheIdentity& identity, uint64_t keptValue,
                                             uint64_t dataLimit) {
    if (cache == VK_NULL_HANDLE) return {};
    // The size is asked again each round, so a cache that outgrew its buffer gets a larger one.
    for (int attempt = 0; attempt < kDataAttempts; ++attempt) {
        size_t n = 0;
        if (vk.GetPipelineCacheData(device, cache, &n, nullptr) != VK_SUCCESS || n == 0 ||
            n > dataLimit)
            return {};
        // Room for a cache that grew since the size was asked.
        const size_t capacity = n + n / 16 + 4096;
        // For n = 16000 the capacity is 16000 + 1000 + 4096 = 21096, and the buffer has 21160
        // bytes with the header.
        std::vector<uint8_t> file(kPipelineCacheHeaderBytes + capacity, 0);
        // Goes in as the room available and comes back as the bytes written.
        size_t written = capacity;
        const VkResult result = vk.GetPipelineCacheData(device, cache, &written, file.data() + kPipelineCacheHeaderBytes);
        // The room was too small and the data is cut off, so it is dropped and fetched anew.
        if (result == VK_INCOMPLETE) continue;
        if (result != VK_SUCCESS) return {};
        // The cache may have grown past the limit between the two calls: such a file would be
        // refused when read back, so none is written and the old file stays.
        if (written > capacity || written > dataLimit) return {};
        // The cut must come before the header, which takes its length and sum from the file's
        // size. At least 64 bytes remain, so writing the header cannot fail.
        file.resize(kPipelineCacheHeaderBytes + written);
        keepPipelinesHeader(file, identity, keptValue);
        return file;
    }
    return {};
}

std::vector<uint8_t> pipelineCacheFile(const VulkanContext& context, uint64_t keptValue) {
    return pipelineCacheFile(context.device, context.pipelineCache, context.pipelineCacheIdentity, keptValue);
}

} // namespace orv::vulkan::detail
