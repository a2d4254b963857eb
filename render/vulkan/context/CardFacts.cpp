/*
 * Works out what the device will use from what the card offers and what the options allow, without
 * calling Vulkan. `readCardExtensions` first turns the extension list into flags and needs the
 * version already set in the facts. `fillCapabilities` joins those flags, the card's features and
 * the switches into one record. `deviceExtensions` and `planDeviceFeatures` both read that record
 * and must be given the same one, or a feature could be turned on without its extension.
 * `chooseStencilFormat` stands apart and reads the facts alone.
 */
#include "render/vulkan/context/CardFacts.h"

#include <algorithm>

namespace orv::vulkan::detail {

namespace {

// Compares whole names by their text, not by pointer.
bool has(const std::vector<std::string>& extensions, const char* name) {
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

// Offered with the switch on gives {true, false}, offered with it off gives {false, true}. Not
// offered gives false twice, whatever the switch says.
FeaturePair pair(VkBool32 offered, bool switchOn) {
    return {offered && switchOn, offered && !switchOn};
}


} // namespace

void readCardExtensions(CardFacts& facts, const std::vector<std::string>& extensions, bool hasSurface) {
    // From Vulkan 1.4 on local read is part of the core, so the flag stays false there even if the
    // card lists the extension.
    facts.localReadExtension =
        facts.version < VK_API_VERSION_1_4 && has(extensions, VK_KHR_DYNAMIC_RENDERING_LOCAL_READ_EXTENSION_NAME);
    // All three are needed: the acceleration structure extension itself depends on deferred host
    // operations.
    facts.rayQueryExtensions = has(extensions, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME) &&
                               has(extensions, VK_KHR_RAY_QUERY_EXTENSION_NAME) &&
                               has(extensions, VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
    facts.barycentricExtension = has(extensions, VK_KHR_FRAGMENT_SHADER_BARYCENTRIC_EXTENSION_NAME);
    facts.stencilExportExtension = has(extensions, VK_EXT_SHADER_STENCIL_EXPORT_EXTENSION_NAME);
    facts.floatAtomicsExtension = has(extensions, VK_EXT_SHADER_ATOMIC_FLOAT_EXTENSION_NAME);
    // Waiting for a present means nothing without a surface, so the flag is false then, whatever
    // the card lists.
    facts.presentExtensions = hasSurface && has(extensions, VK_KHR_PRESENT_ID_EXTENSION_NAME) &&
                              has(extensions, VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
}

Capabilities fillCapabilities(const CardFacts& facts, const DeviceOptions& options, bool hasSurface) {
    const VkPhysicalDeviceProperties& p = facts.properties;
    const VkPhysicalDeviceLimits& limits = p.limits;
    const VkPhysicalDeviceFeatures& core = facts.core;
    Capabilities c;
    c.name = p.deviceName;
    c.driver = facts.driverName + " " + facts.driverInfo;
    c.deviceVersion = p.apiVersion;
    c.version = facts.version;
    c.vendorID = p.vendorID;
    c.cpu = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    c.maxImageDimension2D = limits.maxImageDimension2D;
    c.subTexelPrecisionBits = limits.subTexelPrecisionBits;
    c.fillModeNonSolid = core.fillModeNonSolid;
    c.depthBiasClamp = core.depthBiasClamp;
    c.multiDrawIndirect = core.multiDrawIndirect;
    c.drawIndirectFirstInstance = core.drawIndirectFirstInstance;
    c.astcLdr = core.textureCompressionASTC_LDR;
    c.astcHdr = facts.v13.textureCompressionASTC_HDR;
    // The features hold many bits; only use as a depth-stencil attachment counts here.
    c.stencil8 = (facts.s8Features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
    c.samplerAnisotropy = core.samplerAnisotropy;
    c.tessellation = core.tessellationShader;
    c.maxTessellationLevel = limits.maxTessellationGenerationLevel;
    c.alphaToOne = core.alphaToOne;
    // Copied from the fields above, so it must come after they are set. The attachment limit has
    // no field of its own in `c` and is taken from the limits.
    c.summary = {c.name, limits.maxColorAttachments, c.tessellation, c.maxTessellationLevel, c.alphaToOne};

    for (size_t i = 0; i < kTestedFormats.size(); ++i) {
        // Two numberings meet here: `i` finds the features in the facts, while the table's `bit`
        // gives the place in the masks. An entry with `bit` 3 sets the value 8 wherever it stands
        // in the table. The masks have 32 bits, so `bit` must stay below 32.
        const uint32_t bit = 1u << kTestedFormats[i].bit;
        c.formatsTested |= bit;
        if (facts.formatFeatures[i] & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) c.formatsRenderable |= bit;
        if (facts.formatFeatures[i] & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) c.formatsBlendable |= bit;
    }

    const bool v14 = facts.version >= VK_API_VERSION_1_4;
    // Below 1.4 both the extension and the feature are needed. From 1.4 on the feature decides
    // alone, because `readCardExtensions` leaves the extension flag false there.
    c.localReadOffered = v14 ? facts.localReadFeature : facts.localReadExtension && facts.localReadFeature;
    c.localRead = c.localReadOffered && options.useLocalRead;
    if (c.localRead) c.localReadSource = v14 ? "Vulkan 1.4" : VK_KHR_DYNAMIC_RENDERING_LOCAL_READ_EXTENSION_NAME;
    c.readInPlaceByRenderPass = !c.localRead;
    c.canPresent = hasSurface;
    // One flag covers both present id and present wait, so both features must be there;
    // `planDeviceFeatures` later turns on the two together.
    c.presentWait = hasSurface && facts.presentExtensions && facts.presentId && facts.presentWait;

    // If the queue family is unknown or the period is zero, the valid bits stay 0 and timestamps
    // count as missing. A queue with 36 valid bits gives 36 and true.
    if (facts.queueFamilyKnown && p.limits.timestampPeriod > 0.0f) {
        c.timestampValidBits = std::min<uint32_t>(facts.queueTimestampBits, 64);
    }
    c.timestamps = c.timestampValidBits != 0;

    c.subgroupSize = facts.subgroupSize;
    c.subgroupStages = facts.subgroupStages;
    c.subgroupOperations = facts.subgroupOperations;
    c.quadInAllStages = facts.subgroupQuadInAllStages;
    if (!options.useQuadOperations) {
        // Must be read before the next line clears the bit; afterwards it would be false even on a
        // card that offers quad operations.
        c.quadSwitchedOff = (c.subgroupOperations & VK_SUBGROUP_FEATURE_QUAD_BIT) != 0;
        c.subgroupOperations &= ~static_cast<uint32_t>(VK_SUBGROUP_FEATURE_QUAD_BIT);
        c.quadInAllStages = false;
    }

    // Buffer addresses and 64-bit integers count as part of ray queries: a card without either is
    // treated as not offering them, and `planDeviceFeatures` turns both on along with them.
    c.rayQueryOffered = facts.rayQueryExtensions && facts.accelerationStructure && facts.rayQuery &&
                        facts.v12.bufferDeviceAddress && core.shaderInt64;
    c.rayQuery = c.rayQueryOffered && options.useRayQuery;
    // With ray queries off the four limits keep their zeros.
    if (c.rayQuery) {
        c.maxInstanceCount = facts.maxInstanceCount;
        c.maxPrimitiveCount = facts.maxPrimitiveCount;
        c.minScratchOffsetAlignment = facts.minScratchOffsetAlignment;
        c.maxPerStageAccelerationStructures = facts.maxPerStageAccelerationStructures;
    }

    // One switch governs both kinds of indexing, though the card may offer only one of them. The
    // flag below says that the switch took away at least one.
    c.dynamicArrayIndexing = core.shaderSampledImageArrayDynamicIndexing && options.useArrayIndexing;
    c.nonUniformArrayIndexing = facts.v12.shaderSampledImageArrayNonUniformIndexing && options.useArrayIndexing;
    c.arrayIndexingSwitchedOff =
        (core.shaderSampledImageArrayDynamicIndexing || facts.v12.shaderSampledImageArrayNonUniformIndexing) &&
        !options.useArrayIndexing;

    // Some switches govern two pairs: clip and cull distances share one, and so do the stores of
    // the two stage groups. `geometryShader` hangs on the primitive id switch; in SPIR-V the
    // Geometry capability is one that permits `PrimitiveId`.
    c.largePoints = pair(core.largePoints, options.useLargePoints);
    c.geometryShader = pair(core.geometryShader, options.usePrimitiveId);
    // Here the extension and its feature bit must both be present. `stencilExport` below asks for
    // the extension alone, because that extension has no feature bit.
    c.fragmentShaderBarycentric = pair(facts.barycentricExtension && facts.barycentric, options.useBarycentrics);
    c.shaderClipDistance = pair(core.shaderClipDistance, options.useClipDistance);
    c.shaderCullDistance = pair(core.shaderCullDistance, options.useClipDistance);
    c.fragmentStoresAndAtomics = pair(core.fragmentStoresAndAtomics, options.useDrawStores);
    c.vertexPipelineStoresAndAtomics = pair(core.vertexPipelineStoresAndAtomics, options.useDrawStores);
    c.shaderFloat16 = pair(facts.v12.shaderFloat16, options.useHalfFloats);
    c.shaderInt16 = pair(core.shaderInt16, options.useShortInts);
    c.shaderInt8 = pair(facts.v12.shaderInt8, options.useByteInts);
    c.storageBuffer8BitAccess = pair(facts.v12.storageBuffer8BitAccess, options.useByteBuffers);
    c.uniformAndStorageBuffer8BitAccess = pair(facts.v12.uniformAndStorageBuffer8BitAccess, options.useByteBuffers);
    c.storageBuffer16BitAccess = pair(facts.v11.storageBuffer16BitAccess, options.useShortBuffers);
    c.uniformAndStorageBuffer16BitAccess =
        pair(facts.v11.uniformAndStorageBuffer16BitAccess, options.useShortBuffers);
    c.stencilExport = pair(facts.stencilExportExtension, options.useStencilExport);
    c.shaderOutputLayer = pair(facts.v12.shaderOutputLayer, options.useLayerOutput);

    // Without the feature Vulkan allows only points of size 1, which is what the defaults of the
    // range say.
    if (c.largePoints.inUse) {
        c.pointSizeRange[0] = limits.pointSizeRange[0];
        c.pointSizeRange[1] = limits.pointSizeRange[1];
        c.pointSizeGranularity = limits.pointSizeGranularity;
    }
    c.floatAtomics = facts.floatAtomicsExtension && facts.floatAtomicAdd && options.useFloatAtomics;
    return c;
}

// Prefers stencil alone, then the packed 24-bit depth format. The last one needs no test: Vulkan
// requires a card to support at least one of the two combined formats as an attachment, so if the
// second is missing the third is there.
VkFormat chooseStencilFormat(const CardFacts& facts) {
    if (facts.s8Features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_S8_UINT;
    if (facts.d24s8Features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) return VK_FORMAT_D24_UNORM_S8_UINT;
    return VK_FORMAT_D32_SFLOAT_S8_UINT;
}

// Asks only for what the capabilities mark as in use, not for all the card offers. The pointers
// are to string literals, so they stay valid after the return.
std::vector<const char*> deviceExtensions(const Capabilities& c, bool hasSurface) {
    std::vector<const char*> names;
    if (hasSurface) names.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // `localRead` can be true on 1.4 as well, where it is core and needs no extension name.
    if (c.localRead && c.version < VK_API_VERSION_1_4) names.push_back(VK_KHR_DYNAMIC_RENDERING_LOCAL_READ_EXTENSION_NAME);
    if (c.rayQuery) {
        names.push_back(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
        names.push_back(VK_KHR_RAY_QUERY_EXTENSION_NAME);
        names.push_back(VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
    }
    if (c.fragmentShaderBarycentric.inUse) names.push_back(VK_KHR_FRAGMENT_SHADER_BARYCENTRIC_EXTENSION_NAME);
    if (c.stencilExport.inUse) names.push_back(VK_EXT_SHADER_STENCIL_EXPORT_EXTENSION_NAME);
    if (c.floatAtomics) names.push_back(VK_EXT_SHADER_ATOMIC_FLOAT_EXTENSION_NAME);
    if (c.presentWait) {
        names.push_back(VK_KHR_PRESENT_ID_EXTENSION_NAME);
        names.push_back(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
    }
    return names;
}

void planDeviceFeatures(DeviceFeatureChain& chain, const CardFacts& facts, const Capabilities& c) {
    VkPhysicalDeviceFeatures& core = chain.features.features;
    // Starting from zeros means that a core feature not named below stays off, even if the card
    // offers it.
    core = VkPhysicalDeviceFeatures{};
    // Three features follow the card's facts directly. Those after them come from the
    // capabilities, where the options have had their say.
    core.depthBiasClamp = facts.core.depthBiasClamp;
    core.fillModeNonSolid = facts.core.fillModeNonSolid;
    core.textureCompressionASTC_LDR = facts.core.textureCompressionASTC_LDR;
    core.multiDrawIndirect = c.multiDrawIndirect;
    core.drawIndirectFirstInstance = c.drawIndirectFirstInstance;
    core.samplerAnisotropy = c.samplerAnisotropy;
    core.tessellationShader = c.tessellation;
    core.alphaToOne = c.alphaToOne;
    // 64-bit integers are turned on only for ray queries; a shader needing them for something else
    // would find them off.
    core.shaderInt64 = c.rayQuery;
    core.shaderSampledImageArrayDynamicIndexing = c.dynamicArrayIndexing;
    core.largePoints = c.largePoints.inUse;
    core.geometryShader = c.geometryShader.inUse;
    core.shaderClipDistance = c.shaderClipDistance.inUse;
    core.shaderCullDistance = c.shaderCullDistance.inUse;
    core.fragmentStoresAndAtomics = c.fragmentStoresAndAtomics.inUse;
    core.vertexPipelineStoresAndAtomics = c.vertexPipelineStoresAndAtomics.inUse;
    core.shaderInt16 = c.shaderInt16.inUse;

    chain.presentWait.presentWait = c.presentWait;
    // Takes the same flag as present wait on purpose: waiting refers to a present by its id.
    chain.presentId.presentId = c.presentWait;
    chain.floatAtomics.shaderBufferFloat32AtomicAdd = c.floatAtomics;
    chain.barycentric.fragmentShaderBarycentric = c.fragmentShaderBarycentric.inUse;

    // Taken as offered, with no switch, like `scalarBlockLayout` and `maintenance4` below.
    chain.v11.shaderDrawParameters = facts.v11.shaderDrawParameters;
    chain.v11.storageBuffer16BitAccess = c.storageBuffer16BitAccess.inUse;
    chain.v11.uniformAndStorageBuffer16BitAccess = c.uniformAndStorageBuffer16BitAccess.inUse;

    chain.v12.bufferDeviceAddress = c.rayQuery;
    chain.v12.shaderSampledImageArrayNonUniformIndexing = c.nonUniformArrayIndexing;
    chain.v12.shaderFloat16 = c.shaderFloat16.inUse;
    chain.v12.shaderInt8 = c.shaderInt8.inUse;
    chain.v12.storageBuffer8BitAccess = c.storageBuffer8BitAccess.inUse;
    chain.v12.uniformAndStorageBuffer8BitAccess = c.uniformAndStorageBuffer8BitAccess.inUse;
    chain.v12.shaderOutputLayer = c.shaderOutputLayer.inUse;
    chain.v12.scalarBlockLayout = facts.v12.scalarBlockLayout;

    chain.accelerationStructure.accelerationStructure = c.rayQuery;
    chain.rayQuery.rayQuery = c.rayQuery;

    // Turned on without asking the facts: Vulkan 1.3 requires both of every card that supports it.
    chain.v13.dynamicRendering = VK_TRUE;
    chain.v13.synchronization2 = VK_TRUE;
    chain.v13.textureCompressionASTC_HDR = facts.v13.textureCompressionASTC_HDR;
    chain.v13.maintenance4 = facts.v13.maintenance4;

    // Both forms of the local read feature are filled in, and `link` puts at most one of them in
    // the chain. The second can be true outright because it is linked only when local read is in
    // use.
    chain.v14.dynamicRenderingLocalRead = c.localRead;
    chain.localRead.dynamicRenderingLocalRead = VK_TRUE;

    // The conditions match those in `deviceExtensions`, so an extension's structure is chained
    // only when its name is requested too. The chain holds addresses of its own members, so a copy
    // made afterwards would still point into the original.
    chain.link({.present = c.presentWait,
                .floatAtomics = c.floatAtomics,
                .barycentric = c.fragmentShaderBarycentric.inUse,
                .rayQuery = c.rayQuery,
                .vulkan14 = c.version >= VK_API_VERSION_1_4,
                .localRead = c.localRead});
}

// Builds the `pNext` list by keeping `tail` on the pointer to be filled next. For a 1.3 card using
// barycentrics and local read, the order is `features`, `barycentric`, `v11`, `v12`, `v13`,
// `localRead`, null.
void DeviceFeatureChain::link(const Links& links) {
    void** tail = &features.pNext;
    // Generic because the structures have different types and share only the `pNext` field.
    // Clearing it first drops a link left by an earlier call.
    auto append = [&tail](auto& structure) {
        structure.pNext = nullptr;
        *tail = &structure;
        tail = &structure.pNext;
    };
    if (links.present) {
        append(presentWait);
        append(presentId);
    }
    if (links.floatAtomics) append(floatAtomics);
    if (links.barycentric) append(barycentric);
    append(v11);
    append(v12);
    if (links.rayQuery) {
        append(accelerationStructure);
        append(rayQuery);
    }
    append(v13);
    // Never both: Vulkan forbids chaining the 1.4 structure together with the separate one for a
    // feature it already contains. On 1.4 it is linked even with local read off, and its field
    // then says false.
    if (links.vulkan14) {
        append(v14);
    } else if (links.localRead) {
        append(localRead);
    }
    *tail = nullptr;
}

} // namespace orv::vulkan::detail
