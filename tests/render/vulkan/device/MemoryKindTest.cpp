/*
 * Checks how a memory type is picked for each kind of use, on made-up cards, so no graphics device
 * is needed. A type must be allowed by the bit mask and have all the flags the kind requires;
 * among those, one with the preferred flags wins, and otherwise the first one found. The last test
 * pins the two flag sets that this choice rests on.
 */
#include "render/vulkan/memory/MemoryKind.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace orv::vulkan::detail;

namespace {

constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
constexpr VkMemoryPropertyFlags kLazy = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;

// The zeroed structure leaves each type in heap 0, the one heap counted. The list must fit
// Vulkan's fixed array of 32 types.
VkPhysicalDeviceMemoryProperties memoryOf(std::vector<VkMemoryPropertyFlags> types) {
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryTypeCount = static_cast<uint32_t>(types.size());
    for (size_t i = 0; i < types.size(); ++i)
        properties.memoryTypes[i].propertyFlags = types[i];
    properties.memoryHeapCount = 1;
    return properties;
}

// Bit i of typeBits allows type i, as in Vulkan's memory requirements. An empty chosen means that
// no type qualifies.
struct ChoiceCase {
    const char* name;
    std::vector<VkMemoryPropertyFlags> types;
    uint32_t typeBits;
    MemoryKind kind;
    std::optional<uint32_t> chosen;
};

TEST(MemoryKind, ChoiceOverSyntheticCards) {
    // A discrete card: local, upload, cached read-back, lazily allocated.
    const std::vector<VkMemoryPropertyFlags> discrete = {kLocal, kVisible | kCoherent, kVisible | kCoherent | kCached,
                                                         kLocal | kLazy};
    // A card with one type for everything, as the software renderer has.
    const std::vector<VkMemoryPropertyFlags> single = {kLocal | kVisible | kCoherent | kCached};
    // A card without cached or lazy memory.
    const std::vector<VkMemoryPropertyFlags> plain = {kVisible | kCoherent, kLocal, kVisible, kLocal};
    // A value outside the named kinds, which requires and prefers no flags.
    const auto kindAbove = static_cast<MemoryKind>(7);

    // For example, 0b0111 bars the lazy type 3 of the discrete card, so the transient kind settles
    // for type 0, the only local one left. On the plain card, 0b1110 bars type 0, the only
    // coherent one: upload then finds nothing, while readback, which needs only visible memory,
    // takes type 2.
    const std::vector<ChoiceCase> cases = {
        {"device", discrete, ~0u, MemoryKind::Device, 0},
        {"upload", discrete, ~0u, MemoryKind::Upload, 1},
        {"readback prefers cached", discrete, ~0u, MemoryKind::Readback, 2},
        {"transient prefers lazy", discrete, ~0u, MemoryKind::Transient, 3},
        {"transient without lazy in the allowed bits", discrete, 0b0111, MemoryKind::Transient, 0},
        {"readback without cached falls back to the first visible", plain, ~0u, MemoryKind::Readback, 0},
        {"transient without lazy takes the first local", plain, ~0u, MemoryKind::Transient, 1},
        {"upload needs coherent", plain, 0b1110, MemoryKind::Upload, std::nullopt},
        {"readback takes plain visible when coherent is not allowed", plain, 0b1110, MemoryKind::Readback, 2},
        {"allowed bits leave nothing with the required flags", discrete, 0b0110, MemoryKind::Device, std::nullopt},
        {"no bits at all", discrete, 0, MemoryKind::Upload, std::nullopt},
        {"a kind above 3 takes the first allowed type", discrete, 0b1100, kindAbove, 2},
        {"single type serves device", single, ~0u, MemoryKind::Device, 0},
        {"single type serves upload", single, ~0u, MemoryKind::Upload, 0},
        {"single type serves readback", single, ~0u, MemoryKind::Readback, 0},
        {"single type serves transient", single, ~0u, MemoryKind::Transient, 0},
        {"no types", {}, ~0u, MemoryKind::Device, std::nullopt},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A mask of ~0u also sets bits past the last type; the case without types shows that the
        // type count ends the search.
        EXPECT_EQ(chooseMemoryType(memoryOf(c.types), c.typeBits, c.kind), c.chosen);
    }
}

// Required flags rule a type out when they are missing; preferred flags only steer the choice
// among the types that remain.
TEST(MemoryKind, FlagsPerKind) {
    EXPECT_EQ(requiredMemoryFlags(MemoryKind::Device), kLocal);
    EXPECT_EQ(requiredMemoryFlags(MemoryKind::Upload), kVisible | kCoherent);
    EXPECT_EQ(requiredMemoryFlags(MemoryKind::Readback), kVisible);
    EXPECT_EQ(requiredMemoryFlags(MemoryKind::Transient), kLocal);
    EXPECT_EQ(preferredMemoryFlags(MemoryKind::Readback), kCached);
    EXPECT_EQ(preferredMemoryFlags(MemoryKind::Transient), kLazy);
    EXPECT_EQ(preferredMemoryFlags(MemoryKind::Upload), 0u);
    // A value past the named kinds gets empty flag sets, which is why the choice above takes the
    // first allowed type for it.
    EXPECT_EQ(requiredMemoryFlags(static_cast<MemoryKind>(4)), 0u);
    EXPECT_EQ(preferredMemoryFlags(static_cast<MemoryKind>(4)), 0u);
}

} // namespace
