#pragma once
// What the context reads of the chosen graphics card, and what it makes of it: the capabilities
// and the device's extensions and features. Reading is one step (Vulkan calls); the rest works
// on the plain record, so tests can describe a card that this machine does not have.

#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/driver/VulkanCompat.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

// The colour formats whose use is asked of the card: the bit of their orv::PixelFormat and the
// Vulkan format asked about.
struct TestedFormat {
    uint32_t bit;
    VkFormat format;
};
inline constexpr std::array<TestedFormat, 13> kTestedFormats{{
    {0, VK_FORMAT_R16G16B16A16_SFLOAT},
    {1, VK_FORMAT_B8G8R8A8_UNORM},
    {3, VK_FORMAT_R8_UNORM},
    {4, VK_FORMAT_R32G32B32A32_SFLOAT},
    {6, VK_FORMAT_R16_SFLOAT},
    {10, VK_FORMAT_R32_SFLOAT},
    {11, VK_FORMAT_R8G8B8A8_SRGB},
    {12, VK_FORMAT_R16_UINT},
    {13, VK_FORMAT_R16G16_SFLOAT},
    {14, VK_FORMAT_R8G8B8A8_UNORM},
    {16, VK_FORMAT_R32_UINT},
    {17, VK_FORMAT_R8_UINT},
    {18, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
}};

struct CardFacts {
    VkPhysicalDeviceProperties properties{};
    uint32_t version = 0; // the Vulkan version in use with this card
    std::string driverName;
    std::string driverInfo;
    // Vulkan 1.1 properties
    uint32_t subgroupSize = 0;
    uint32_t subgroupStages = 0;
    uint32_t subgroupOperations = 0;
    bool subgroupQuadInAllStages = false;
    // the queue family's timestamps; familyKnown is false when the family is not among the card's
    uint32_t queueTimestampBits = 0;
    bool queueFamilyKnown = false;
    // extensions
    bool localReadExtension = false; // looked for only below 1.4
    bool rayQueryExtensions = false; // all three
    bool barycentricExtension = false;
    bool stencilExportExtension = false;
    bool floatAtomicsExtension = false;
    bool presentExtensions = false; // both, looked for only with a surface
    // features (pNext of the copies is null)
    VkPhysicalDeviceFeatures core{};
    VkPhysicalDeviceVulkan11Features v11{};
    VkPhysicalDeviceVulkan12Features v12{};
    VkPhysicalDeviceVulkan13Features v13{};
    bool localReadFeature = false; // the 1.4 feature, or the extension's below 1.4
    bool presentId = false;
    bool presentWait = false;
    bool floatAtomicAdd = false; // shaderBufferFloat32AtomicAdd
    bool barycentric = false;
    bool accelerationStructure = false;
    bool rayQuery = false;
    // acceleration-structure properties, read only when ray queries are in use
    uint64_t maxInstanceCount = 0;
    uint64_t maxPrimitiveCount = 0;
    uint32_t minScratchOffsetAlignment = 0;
    uint32_t maxPerStageAccelerationStructures = 0;
    // optimal-tiling format features
    std::array<VkFormatFeatureFlags, kTestedFormats.size()> formatFeatures{};
    VkFormatFeatureFlags s8Features = 0;
    VkFormatFeatureFlags d24s8Features = 0;
};

// The card's extensions that decide the chains below, looked up by exact name.
void readCardExtensions(CardFacts& facts, const std::vector<std::string>& extensions, bool hasSurface);

// Capabilities and the stencil-only format from the facts and the switches.
Capabilities fillCapabilities(const CardFacts& facts, const DeviceOptions& options, bool hasSurface);
VkFormat chooseStencilFormat(const CardFacts& facts);

// The device's extensions, in the order they are enabled.
std::vector<const char*> deviceExtensions(const Capabilities& capabilities, bool hasSurface);

// The feature structures chained behind `features`: once to ask the card what it offers, and
// again, filled by planDeviceFeatures, to make the device with what it uses.
struct DeviceFeatureChain {
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    VkPhysicalDevicePresentWaitFeaturesKHR presentWait{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR};
    VkPhysicalDevicePresentIdFeaturesKHR presentId{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR};
    VkPhysicalDeviceShaderAtomicFloatFeaturesEXT floatAtomics{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT};
    VkPhysicalDeviceFragmentShaderBarycentricFeaturesKHR barycentric{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_BARYCENTRIC_FEATURES_KHR};
    VkPhysicalDeviceVulkan11Features v11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
    VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructure{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
    VkPhysicalDeviceRayQueryFeaturesKHR rayQuery{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR};
    VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan14Features v14{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_FEATURES};
    VkPhysicalDeviceDynamicRenderingLocalReadFeaturesKHR localRead{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_LOCAL_READ_FEATURES_KHR};

    // Which of the optional structures go into the chain; Vulkan 1.1, 1.2 and 1.3 always do.
    struct Links {
        bool present = false;      // present wait and present id
        bool floatAtomics = false;
        bool barycentric = false;
        bool rayQuery = false;     // acceleration structures and ray queries
        bool vulkan14 = false;     // the Vulkan 1.4 structure, at the end
        bool localRead = false;    // the local-read structure at the end, only below 1.4
    };

    DeviceFeatureChain() = default;
    DeviceFeatureChain(const DeviceFeatureChain&) = delete; // the chain points into itself
    DeviceFeatureChain& operator=(const DeviceFeatureChain&) = delete;

    // Chains the structures `links` names behind `features`, always in the same order, and ends
    // the chain there. A structure of an extension the card lacks must never be chained.
    void link(const Links& links);
};

// Switches on exactly what the device uses and links the chain: only the structures whose
// extension or version is enabled are chained.
void planDeviceFeatures(DeviceFeatureChain& chain, const CardFacts& facts, const Capabilities& capabilities);

} // namespace orv::vulkan::detail
