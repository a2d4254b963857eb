// The graphics card, its capabilities, the device and its queue: the middle of createContext.

#include "render/vulkan/context/CardFacts.h"
#include "render/vulkan/context/ContextSteps.h"
#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/context/WindowSurface.h"

#include <algorithm>

namespace orv::vulkan::detail {

namespace {

// Picks a physical device, gathers what it offers into a plain record, and creates the logical
// device with one queue from that record. makeDeviceAndQueue describes each card, lets chooseCard
// pick one, and stores the card, its queue family and its properties in the context. readCardFacts
// then reads those from the context, so they must be set before it runs. Capabilities made from
// the facts decide both the extensions and the features of the device. Last, the commands of
// optional features are looked up, and a capability is withdrawn if its command is absent.
std::vector<std::string> cardExtensions(VkPhysicalDevice card) {
    uint32_t count = 0;
    if (vk.EnumerateDeviceExtensionProperties(card, nullptr, &count, nullptr) != VK_SUCCESS) return {};
    std::vector<VkExtensionProperties> list(count);
    const VkResult result = vk.EnumerateDeviceExtensionProperties(card, nullptr, &count, list.data());
    // VK_INCOMPLETE means the list grew between the two calls. The entries that were written are
    // still valid, so they are kept; any other failure gives an empty list.
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) return {};
    // The second call sets count to the number written. If it drops from 5 to 4, the fifth entry
    // is still zeroed and would otherwise become an empty name.
    list.resize(std::min<size_t>(count, list.size()));
    std::vector<std::string> names;
    for (const VkExtensionProperties& e : list) names.emplace_back(e.extensionName);
    return names;
}

// The query returns no result code, so there is no failure to test; a card that reports no
// families gives an empty vector. Positions in the vector are the family indices Vulkan uses, so
// the order must not change.
std::vector<VkQueueFamilyProperties> queueFamilies(VkPhysicalDevice card) {
    uint32_t count = 0;
    vk.GetPhysicalDeviceQueueFamilyProperties(card, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vk.GetPhysicalDeviceQueueFamilyProperties(card, &count, families.data());
    families.resize(std::min<size_t>(count, families.size()));
    return families;
}

CardDescription describeCard(VkPhysicalDevice card, VkSurfaceKHR surface) {
    VkPhysicalDeviceProperties properties{};
    vk.GetPhysicalDeviceProperties(card, &properties);
    CardDescription description;
    description.name = properties.deviceName;
    description.apiVersion = properties.apiVersion;
    description.type = properties.deviceType;
    const std::vector<VkQueueFamilyProperties> families = queueFamilies(card);
    // The first family that can draw, and can also present when there is a surface, wins. One
    // family has to do both because the device is made with a single queue. If none fits,
    // queueFamily keeps its initial value.
    for (uint32_t i = 0; i < families.size(); ++i) {
        if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
        if (surface) {
            VkBool32 supported = VK_FALSE;
            // A failed query counts as no support, so the search moves on to the next family.
            if (vk.GetPhysicalDeviceSurfaceSupportKHR(card, i, surface, &supported) != VK_SUCCESS || !supported) {
                continue;
            }
        }
        description.queueFamily = static_cast<int32_t>(i);
        break;
    }
    if (surface) {
        const std::vector<std::string> extensions = cardExtensions(card);
        description.swapchain =
            std::find(extensions.begin(), extensions.end(), VK_KHR_SWAPCHAIN_EXTENSION_NAME) != extensions.end();
    }
    return description;
}

// Clears the patch and variant so that versions compare by major and minor alone: 1.3.280 becomes
// 1.3.0, which equals VK_API_VERSION_1_3.
uint32_t withoutPatch(uint32_t version) {
    return VK_MAKE_API_VERSION(0, VK_API_VERSION_MAJOR(version), VK_API_VERSION_MINOR(version), 0);
}

// Everything the capabilities are made of, read from the chosen card.
void readCardFacts(CardFacts& facts, const VulkanContext& context, bool hasSurface) {
    const VkPhysicalDevice card = context.physicalDevice;
    facts.properties = context.properties;
    // Has to come before the chain is linked, because the flags it sets choose the structures.
    // facts.version must be set by the caller already, as it decides whether the 1.4 structure is
    // asked.
    readCardExtensions(facts, cardExtensions(card), hasSurface);

    // The same structures, in the same order, as the device is made with; only those of the
    // extensions the card offers.
    DeviceFeatureChain asked;
    asked.link({.present = facts.presentExtensions,
                .floatAtomics = facts.floatAtomicsExtension,
                .barycentric = facts.barycentricExtension,
                .rayQuery = facts.rayQueryExtensions,
                .vulkan14 = facts.version >= VK_API_VERSION_1_4,
                .localRead = facts.localReadExtension});
    vk.GetPhysicalDeviceFeatures2(card, &asked.features);

    facts.core = asked.features.features;
    facts.v11 = asked.v11;
    // The copied pointer leads into `asked`, which ends with this function, so it is cleared here
    // and in the two copies below.
    facts.v11.pNext = nullptr;
    facts.v12 = asked.v12;
    facts.v12.pNext = nullptr;
    facts.v13 = asked.v13;
    facts.v13.pNext = nullptr;
    // Each optional answer counts only if its extension flag is set, since only then was its
    // structure chained and filled by the driver.
    facts.presentId = facts.presentExtensions && asked.presentId.presentId;
    facts.presentWait = facts.presentExtensions && asked.presentWait.presentWait;
    facts.floatAtomicAdd = facts.floatAtomicsExtension && asked.floatAtomics.shaderBufferFloat32AtomicAdd;
    facts.barycentric = facts.barycentricExtension && asked.barycentric.fragmentShaderBarycentric;
    facts.accelerationStructure = facts.rayQueryExtensions && asked.accelerationStructure.accelerationStructure;
    facts.rayQuery = facts.rayQueryExtensions && asked.rayQuery.rayQuery;
    // Local read is part of core Vulkan from 1.4, so the answer comes from the 1.4 structure there
    // and from the extension's own structure below it.
    facts.localReadFeature = facts.version >= VK_API_VERSION_1_4
                                 ? asked.v14.dynamicRenderingLocalRead != VK_FALSE
                                 : facts.localReadExtension && asked.localRead.dynamicRenderingLocalRead;

    // Results are stored by position in kTestedFormats, not by pixel format bit: formatFeatures[2]
    // belongs to VK_FORMAT_R8_UNORM, whose bit is 3.
    for (size_t i = 0; i < kTestedFormats.size(); ++i) {
        VkFormatProperties format{};
        vk.GetPhysicalDeviceFormatProperties(card, kTestedFormats[i].format, &format);
        facts.formatFeatures[i] = format.optimalTilingFeatures;
    }
    VkFormatProperties s8{};
    vk.GetPhysicalDeviceFormatProperties(card, VK_FORMAT_S8_UINT, &s8);
    facts.s8Features = s8.optimalTilingFeatures;
    VkFormatProperties d24s8{};
    vk.GetPhysicalDeviceFormatProperties(card, VK_FORMAT_D24_UNORM_S8_UINT, &d24s8);
    facts.d24s8Features = d24s8.optimalTilingFeatures;

    const std::vector<VkQueueFamilyProperties> families = queueFamilies(card);
    // A family index outside the list leaves the timestamp bits at 0 instead of reading past the
    // end.
    facts.queueFamilyKnown = context.queueFamily < families.size();
    if (facts.queueFamilyKnown) facts.queueTimestampBits = families[context.queueFamily].timestampValidBits;

    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    VkPhysicalDeviceVulkan11Properties v11Properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES};
    VkPhysicalDeviceAccelerationStructurePropertiesKHR accelerationProperties{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR};
    properties.pNext = &driver;
    driver.pNext = &v11Properties;
    // This structure belongs to an extension, so it is chained only where the card has it. Without
    // it the limits copied below keep their zeros.
    if (facts.rayQueryExtensions) v11Properties.pNext = &accelerationProperties;
    vk.GetPhysicalDeviceProperties2(card, &properties);
    facts.driverName = driver.driverName;
    facts.driverInfo = driver.driverInfo;
    facts.subgroupSize = v11Properties.subgroupSize;
    facts.subgroupStages = v11Properties.subgroupSupportedStages;
    facts.subgroupOperations = v11Properties.subgroupSupportedOperations;
    facts.subgroupQuadInAllStages = v11Properties.subgroupQuadOperationsInAllStages;
    if (facts.rayQueryExtensions) {
        facts.maxInstanceCount = accelerationProperties.maxInstanceCount;
        facts.maxPrimitiveCount = accelerationProperties.maxPrimitiveCount;
        facts.minScratchOffsetAlignment = accelerationProperties.minAccelerationStructureScratchOffsetAlignment;
        facts.maxPerStageAccelerationStructures =
            accelerationProperties.maxPerStageDescriptorAccelerationStructures;
    }
}

} // namespace

// Returns false with `error` filled when no card is chosen, the version is below 1.3, a required
// feature is missing or the device cannot be made. A missing command of an optional feature is
// only reported, and the result is still true.
bool makeDeviceAndQueue(VulkanContext& context, const DeviceOptions& options, uint32_t requestedVersion,
                        uint32_t loaderVersion, std::string& error) {
    const bool hasSurface = context.surface != VK_NULL_HANDLE;

    // Choosing the card.
    std::vector<VkPhysicalDevice> cards;
    uint32_t count = 0;
    if (vk.EnumeratePhysicalDevices(context.instance, &count, nullptr) == VK_SUCCESS) {
        cards.resize(count);
        const VkResult listed = vk.EnumeratePhysicalDevices(context.instance, &count, cards.data());
        // Handles from a failed call must not be used, so a count of 0 empties the list. The empty
        // list still goes to chooseCard, whose answer decides what happens.
        if (listed != VK_SUCCESS && listed != VK_INCOMPLETE) count = 0;
        cards.resize(std::min<size_t>(count, cards.size()));
    }
    std::vector<CardDescription> descriptions;
    // Descriptions keep the order of `cards`, so the index chooseCard returns picks the matching
    // handle below.
    for (VkPhysicalDevice card : cards) descriptions.push_back(describeCard(card, context.surface));
    // The window is read only when there is a surface, so a context with a surface must have its
    // window set too.
    const CardChoice choice =
        chooseCard(descriptions, options, hasSurface, hasSurface ? context.window->describe() : std::string());
    if (choice.card < 0) {
        error = choice.error;
        return false;
    }
    context.physicalDevice = cards[static_cast<size_t>(choice.card)];
    context.queueFamily = choice.queueFamily;
    vk.GetPhysicalDeviceProperties(context.physicalDevice, &context.properties);
    vk.GetPhysicalDeviceMemoryProperties(context.physicalDevice, &context.memoryProperties);

    // The version in use: only the loader can bring it below 1.3, since older cards were passed over.
    CardFacts facts;
    // The lowest of the three wins. With 1.4 requested, a 1.4 loader and a card at 1.3.280, the
    // result is 1.3.0, and local read then depends on the extension.
    facts.version = std::min({withoutPatch(requestedVersion), withoutPatch(loaderVersion),
                              withoutPatch(context.properties.apiVersion)});
    if (facts.version < VK_API_VERSION_1_3) {
        error = "This computer's Vulkan loader offers only Vulkan " + apiVersionText(loaderVersion) +
                ", and this program needs 1.3.  Updating the graphics driver, which brings its loader, is the remedy.";
        return false;
    }

    readCardFacts(facts, context, hasSurface);
    const std::string cardName = context.properties.deviceName;
    // Tested before the device is made, so this failure leaves no device behind.
    if (!facts.v13.dynamicRendering || !facts.v13.synchronization2) {
        error = cardName +
                "'s driver does not offer what Vulkan 1.3 promises (dynamic rendering and synchronization2).  "
                "Updating the graphics driver is the remedy.";
        return false;
    }
    // A reference, so capabilities withdrawn after device creation change the context itself.
    Capabilities& caps = context.capabilities;
    caps = fillCapabilities(facts, options, hasSurface);
    context.stencilFormat = chooseStencilFormat(facts);

    // The device, with exactly what it uses.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = context.queueFamily;
    queueInfo.queueCount = 1;
    // The device info refers to this local, the extension names and the feature chain by pointer,
    // so all of them must live until CreateDevice returns.
    queueInfo.pQueuePriorities = &priority;
    // Extensions and features are both derived from the same capabilities, which keeps each
    // chained structure matched with an enabled extension or version.
    const std::vector<const char*> extensions = deviceExtensions(caps, hasSurface);
    DeviceFeatureChain chain;
    planDeviceFeatures(chain, facts, caps);
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    // Features travel in the pNext chain, so pEnabledFeatures must stay null; Vulkan does not
    // allow both.
    deviceInfo.pNext = &chain.features;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    deviceInfo.ppEnabledExtensionNames = extensions.data();
    const VkResult made = vk.CreateDevice(context.physicalDevice, &deviceInfo, nullptr, &context.device);
    if (made != VK_SUCCESS) {
        // The output handle is not defined after a failure, so it is reset to null.
        context.device = VK_NULL_HANDLE;
        error = cardName + " would not start (" + vkResultName(made) + ").  Updating the graphics driver is the remedy.";
        return false;
    }
    vk.GetDeviceQueue(context.device, context.queueFamily, 0, &context.queue);

    // Commands of the optional features; a driver that offers a feature and not its command loses
    // the feature, not the device.
    if (caps.localRead) {
        // The command lost its KHR suffix when it joined core in 1.4. Both names have the same
        // signature, so one pointer type serves for either.
        const char* name = caps.version >= VK_API_VERSION_1_4 ? "vkCmdSetRenderingInputAttachmentIndices"
                                                               : "vkCmdSetRenderingInputAttachmentIndicesKHR";
        context.setInputAttachmentIndices =
            reinterpret_cast<PFN_vkCmdSetRenderingInputAttachmentIndicesKHR>(vk.GetDeviceProcAddr(context.device, name));
        if (!context.setInputAttachmentIndices) {
            caps.localRead = false;
            caps.localReadSource.clear();
            context.report(1, 2, std::string(),
                           cardName + "'s driver says it reads a target in place and gives no command to set it up, "
                                      "so it is not used, and a target read in place is read by a render pass object "
                                      "instead.  Updating the graphics driver is the remedy.");
        }
    }
    // Set after the lookup above, which may have withdrawn localRead. Set earlier, both flags
    // could end up false and neither way of reading in place would be chosen.
    caps.readInPlaceByRenderPass = !caps.localRead;
    if (caps.presentWait) {
        context.waitForPresent =
            reinterpret_cast<PFN_vkWaitForPresentKHR>(vk.GetDeviceProcAddr(context.device, "vkWaitForPresentKHR"));
        if (!context.waitForPresent) {
            // Only the capability is withdrawn; the device already exists with the feature
            // enabled.
            caps.presentWait = false;
            context.report(1, 2, std::string(),
                           cardName + "'s driver says it tells when a picture is shown and gives no command to wait "
                                      "for it, so each frame waits on a screen image as before.  Updating the "
                                      "graphics driver is the remedy.");
        }
    }
    return true;
}

} // namespace orv::vulkan::detail
