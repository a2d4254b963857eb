// Capabilities, device extensions and feature chains made from described cards, and the samplers.

#include "render/vulkan/context/CardFacts.h"
#include "render/vulkan/context/SamplerTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orv::vulkan::detail {
namespace {

// A card that offers everything this engine can use, on Vulkan 1.3.
CardFacts richCard() {
    // The facts are filled in by hand, so no graphics card is needed. Each caller gets its own
    // copy and can take away single facts without touching the other tests.
    CardFacts f;
    std::strcpy(f.properties.deviceName, "Verdant RTX 4070");
    f.properties.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 280);
    f.properties.deviceType = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    f.properties.vendorID = 0x10de;
    f.properties.limits.maxImageDimension2D = 32768;
    f.properties.limits.maxColorAttachments = 8;
    f.properties.limits.maxTessellationGenerationLevel = 64;
    f.properties.limits.timestampPeriod = 1.0f;
    f.properties.limits.pointSizeRange[0] = 1.0f;
    f.properties.limits.pointSizeRange[1] = 2047.0f;
    f.properties.limits.pointSizeGranularity = 0.0625f;
    f.version = VK_API_VERSION_1_3;
    f.driverName = "Verdant";
    f.driverInfo = "550.1";
    f.subgroupSize = 32;
    f.subgroupStages = 0x3f;
    f.subgroupOperations = 0xff;
    f.subgroupQuadInAllStages = true;
    f.queueTimestampBits = 64;
    f.queueFamilyKnown = true;
    // f.version has to be set before this call: on 1.4 the local read extension is not looked for,
    // so the answer depends on the version.
    readCardExtensions(f,
                       {"VK_KHR_dynamic_rendering_local_read", "VK_KHR_acceleration_structure", "VK_KHR_ray_query",
                        "VK_KHR_deferred_host_operations", "VK_KHR_fragment_shader_barycentric",
                        "VK_EXT_shader_stencil_export", "VK_EXT_shader_atomic_float", "VK_KHR_present_id",
                        "VK_KHR_present_wait", "VK_KHR_swapchain"},
                       true);
    VkPhysicalDeviceFeatures& core = f.core;
    core.largePoints = core.geometryShader = core.shaderClipDistance = core.shaderCullDistance = VK_TRUE;
    core.fragmentStoresAndAtomics = core.vertexPipelineStoresAndAtomics = core.shaderInt16 = VK_TRUE;
    // shaderInt64 matters beyond itself: without it ray queries do not count as offered, whatever
    // the extensions say.
    core.shaderInt64 = core.samplerAnisotropy = core.tessellationShader = core.alphaToOne = VK_TRUE;
    core.shaderSampledImageArrayDynamicIndexing = VK_TRUE;
    f.v11.storageBuffer16BitAccess = f.v11.uniformAndStorageBuffer16BitAccess = VK_TRUE;
    f.v12.shaderFloat16 = f.v12.shaderInt8 = f.v12.storageBuffer8BitAccess = VK_TRUE;
    f.v12.uniformAndStorageBuffer8BitAccess = f.v12.shaderOutputLayer = f.v12.bufferDeviceAddress = VK_TRUE;
    f.v12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    f.v13.dynamicRendering = f.v13.synchronization2 = VK_TRUE;
    f.localReadFeature = f.presentId = f.presentWait = f.floatAtomicAdd = f.barycentric = true;
    f.accelerationStructure = f.rayQuery = true;
    f.maxInstanceCount = 1u << 24;
    f.maxPrimitiveCount = 1u << 29;
    f.minScratchOffsetAlignment = 128;
    f.maxPerStageAccelerationStructures = 16;
    // By reference, so that the array itself is filled. Its places follow the order of the tested
    // formats, not their bit numbers: the tested bits are 0, 1, 3, 4, 6, 10 to 14, 16, 17 and 18,
    // so place 11 is bit 17 and place 12 is bit 18.
    for (VkFormatFeatureFlags& features : f.formatFeatures) {
        features = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
    }
    f.formatFeatures[11] = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT; // R8Uint renders, does not blend
    f.formatFeatures[12] = 0;                                      // RGB10A2Unorm: neither
    return f;
}

// As strings the lists compare by their text; const char* elements would compare by address.
std::vector<std::string> names(const std::vector<const char*>& list) {
    return {list.begin(), list.end()};
}

// Walks the pNext links through VkBaseInStructure, which has the sType and pNext that each
// structure of such a chain begins with. The walk starts behind chain.features, so the head is not
// in the list, and the types come in the order they are linked.
std::vector<VkStructureType> chainOf(const DeviceFeatureChain& chain) {
    std::vector<VkStructureType> types;
    for (auto* s = static_cast<const VkBaseInStructure*>(chain.features.pNext); s; s = s->pNext) {
        types.push_back(s->sType);
    }
    return types;
}

TEST(CardFacts, EverythingOfferedAndSwitchedOn) {
    const CardFacts facts = richCard();
    // Default options leave the switches on, and the last argument says there is a window, without
    // which canPresent and presentWait would be false.
    const Capabilities c = fillCapabilities(facts, DeviceOptions{}, true);
    EXPECT_EQ(c.name, "Verdant RTX 4070");
    EXPECT_EQ(c.driver, "Verdant 550.1");
    EXPECT_EQ(c.summary.name, c.name);
    EXPECT_EQ(c.summary.maxColorAttachments, 8u);
    EXPECT_TRUE(c.localRead);
    EXPECT_EQ(c.localReadSource, "VK_KHR_dynamic_rendering_local_read");
    // With local read in use the render pass way of reading in place is off; the next test
    // switches local read off and sees the reverse.
    EXPECT_FALSE(c.readInPlaceByRenderPass);
    EXPECT_TRUE(c.presentWait);
    EXPECT_TRUE(c.canPresent);
    EXPECT_TRUE(c.rayQuery);
    EXPECT_EQ(c.maxInstanceCount, 1u << 24);
    EXPECT_EQ(c.minScratchOffsetAlignment, 128u);
    EXPECT_TRUE(c.floatAtomics);
    EXPECT_EQ(c.timestampValidBits, 64u);
    EXPECT_TRUE(c.timestamps);
    EXPECT_EQ(c.subgroupOperations, 0xffu);
    EXPECT_TRUE(c.quadInAllStages);
    EXPECT_FALSE(c.quadSwitchedOff);
    EXPECT_EQ(c.pointSizeRange[1], 2047.0f);
    EXPECT_EQ(c.pointSizeGranularity, 0.0625f);
    EXPECT_EQ(c.formatsTested, 0x77c5bu) << "every colour format but the depth, stencil and ASTC ones";
    // Bit 18 got no features in richCard(), which leaves 0x37c5b. Bit 17 renders but does not
    // blend, so the blendable mask loses it too and is 0x17c5b.
    EXPECT_EQ(c.formatsRenderable, 0x77c5bu & ~(1u << 18));
    EXPECT_EQ(c.formatsBlendable, 0x77c5bu & ~(1u << 18) & ~(1u << 17));
    const FeaturePairs pairs = c.featurePairs();
    // The pointers lead into pairs, which therefore has to be a variable that lives through the
    // loop and not a temporary.
    for (const FeaturePair* p : {&pairs.largePoints, &pairs.geometryShader, &pairs.fragmentShaderBarycentric,
                                 &pairs.shaderClipDistance, &pairs.shaderCullDistance, &pairs.fragmentStoresAndAtomics,
                                 &pairs.vertexPipelineStoresAndAtomics, &pairs.shaderFloat16, &pairs.shaderInt16,
                                 &pairs.shaderInt8, &pairs.storageBuffer8BitAccess,
                                 &pairs.uniformAndStorageBuffer8BitAccess, &pairs.storageBuffer16BitAccess,
                                 &pairs.uniformAndStorageBuffer16BitAccess, &pairs.stencilExport,
                                 &pairs.shaderOutputLayer}) {
        EXPECT_TRUE(p->inUse);
        EXPECT_FALSE(p->switchedOff);
    }
    // The order counts in this comparison, not just the set of names; an extension added to
    // deviceExtensions() has to be entered here at its own place.
    EXPECT_EQ(names(deviceExtensions(c, true)),
              (std::vector<std::string>{"VK_KHR_swapchain", "VK_KHR_dynamic_rendering_local_read",
                                        "VK_KHR_acceleration_structure", "VK_KHR_ray_query",
                                        "VK_KHR_deferred_host_operations", "VK_KHR_fragment_shader_barycentric",
                                        "VK_EXT_shader_stencil_export", "VK_EXT_shader_atomic_float",
                                        "VK_KHR_present_id", "VK_KHR_present_wait"}));
    DeviceFeatureChain chain;
    planDeviceFeatures(chain, facts, c);
    // Order again: the types are listed from the link next to the head onwards, so present wait,
    // first here, is what chain.features.pNext points at.
    EXPECT_EQ(chainOf(chain),
              (std::vector<VkStructureType>{
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_ATOMIC_FLOAT_FEATURES_EXT,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FRAGMENT_SHADER_BARYCENTRIC_FEATURES_KHR,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES,
                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_LOCAL_READ_FEATURES_KHR}));
    EXPECT_TRUE(chain.features.features.shaderInt64);
    EXPECT_TRUE(chain.v12.bufferDeviceAddress);
    EXPECT_TRUE(chain.v13.dynamicRendering && chain.v13.synchronization2);
}

TEST(CardFacts, SwitchesTurnFeaturesOffAndSaySo) {
    const CardFacts facts = richCard();
    DeviceOptions options;
    // The card stays the rich one, so what is found missing below was taken away by an option or
    // by the absent window, not by the card.
    options.useQuadOperations = options.useRayQuery = options.useArrayIndexing = options.useLargePoints = false;
    options.useBarycentrics = options.useStencilExport = options.useFloatAtomics = options.useLocalRead = false;
    options.useByteBuffers = false;
    const Capabilities c = fillCapabilities(facts, options, false);
    EXPECT_TRUE(c.quadSwitchedOff);
    EXPECT_EQ(c.subgroupOperations, 0x7fu) << "the quad bit is taken out";
    EXPECT_FALSE(c.quadInAllStages);
    EXPECT_TRUE(c.rayQueryOffered);
    EXPECT_FALSE(c.rayQuery);
    // The four are unsigned, so a sum of 0 shows that each is 0; one left over from the card, such
    // as its alignment of 128, would show.
    EXPECT_EQ(c.maxInstanceCount + c.maxPrimitiveCount + c.minScratchOffsetAlignment +
                  c.maxPerStageAccelerationStructures,
              0u);
    EXPECT_FALSE(c.dynamicArrayIndexing);
    EXPECT_FALSE(c.nonUniformArrayIndexing);
    EXPECT_TRUE(c.arrayIndexingSwitchedOff);
    EXPECT_TRUE(c.largePoints.switchedOff);
    EXPECT_FALSE(c.largePoints.inUse);
    // A single size of 1.0 and no step, though the card gives 1.0 to 2047.0: 1.0 is the one point
    // size Vulkan allows without largePoints.
    EXPECT_EQ(c.pointSizeRange[0], 1.0f);
    EXPECT_EQ(c.pointSizeRange[1], 1.0f);
    EXPECT_EQ(c.pointSizeGranularity, 0.0f);
    EXPECT_TRUE(c.stencilExport.switchedOff);
    EXPECT_TRUE(c.storageBuffer8BitAccess.switchedOff);
    EXPECT_TRUE(c.uniformAndStorageBuffer8BitAccess.switchedOff);
    // useByteBuffers covers the 8-bit pairs only, so the 16-bit one has to stay in use.
    EXPECT_TRUE(c.storageBuffer16BitAccess.inUse);
    EXPECT_FALSE(c.floatAtomics);
    EXPECT_TRUE(c.localReadOffered);
    EXPECT_FALSE(c.localRead);
    EXPECT_TRUE(c.localReadSource.empty());
    EXPECT_TRUE(c.readInPlaceByRenderPass);
    // Without a window: no swap chain, no present wait, no surface.
    EXPECT_FALSE(c.canPresent);
    EXPECT_FALSE(c.presentWait);
    EXPECT_TRUE(deviceExtensions(c, false).empty());
    DeviceFeatureChain chain;
    planDeviceFeatures(chain, facts, c);
    // The structures for extensions drop out of the chain, while those of Vulkan 1.1, 1.2 and 1.3
    // stay and merely have single fields turned off.
    EXPECT_EQ(chainOf(chain), (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES,
                                                            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES,
                                                            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES}));
    EXPECT_FALSE(chain.features.features.shaderInt64);
    EXPECT_FALSE(chain.features.features.largePoints);
    EXPECT_FALSE(chain.v12.bufferDeviceAddress);
    EXPECT_FALSE(chain.v12.storageBuffer8BitAccess);
    EXPECT_TRUE(chain.v11.storageBuffer16BitAccess);
}

// Each switch turns off exactly the pairs the table gives it, and the shader checks' copy of the
// pairs says the same as the capabilities.
TEST(CardFacts, EachSwitchTurnsOffItsOwnPairs) {
    using Pair = FeaturePair FeaturePairs::*;
    // Both fields hold pointers to members, so one loop can clear any switch and read any pair
    // without a branch for each.
    struct Row {
        bool DeviceOptions::*option;
        std::vector<Pair> pairs;
    };
    const std::vector<Row> rows = {
        {&DeviceOptions::useLargePoints, {&FeaturePairs::largePoints}},
        {&DeviceOptions::usePrimitiveId, {&FeaturePairs::geometryShader}},
        {&DeviceOptions::useBarycentrics, {&FeaturePairs::fragmentShaderBarycentric}},
        {&DeviceOptions::useClipDistance, {&FeaturePairs::shaderClipDistance, &FeaturePairs::shaderCullDistance}},
        {&DeviceOptions::useDrawStores,
         {&FeaturePairs::fragmentStoresAndAtomics, &FeaturePairs::vertexPipelineStoresAndAtomics}},
        {&DeviceOptions::useHalfFloats, {&FeaturePairs::shaderFloat16}},
        {&DeviceOptions::useShortInts, {&FeaturePairs::shaderInt16}},
        {&DeviceOptions::useByteInts, {&FeaturePairs::shaderInt8}},
        {&DeviceOptions::useByteBuffers,
         {&FeaturePairs::storageBuffer8BitAccess, &FeaturePairs::uniformAndStorageBuffer8BitAccess}},
        {&DeviceOptions::useShortBuffers,
         {&FeaturePairs::storageBuffer16BitAccess, &FeaturePairs::uniformAndStorageBuffer16BitAccess}},
        {&DeviceOptions::useStencilExport, {&FeaturePairs::stencilExport}},
        {&DeviceOptions::useLayerOutput, {&FeaturePairs::shaderOutputLayer}},
    };
    // The 12 rows name 16 pairs and this list holds the same 16. It is what the inner loop walks,
    // so a new pair has to be entered here as well as in its row, or it is not checked.
    const std::vector<Pair> all = {
        &FeaturePairs::largePoints, &FeaturePairs::geometryShader, &FeaturePairs::fragmentShaderBarycentric,
        &FeaturePairs::shaderClipDistance, &FeaturePairs::shaderCullDistance, &FeaturePairs::fragmentStoresAndAtomics,
        &FeaturePairs::vertexPipelineStoresAndAtomics, &FeaturePairs::shaderFloat16, &FeaturePairs::shaderInt16,
        &FeaturePairs::shaderInt8, &FeaturePairs::storageBuffer8BitAccess,
        &FeaturePairs::uniformAndStorageBuffer8BitAccess, &FeaturePairs::storageBuffer16BitAccess,
        &FeaturePairs::uniformAndStorageBuffer16BitAccess, &FeaturePairs::stencilExport,
        &FeaturePairs::shaderOutputLayer};
    const CardFacts facts = richCard();
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        // Fresh options for each row, so that one switch alone is off and those of earlier rows
        // are on again.
        DeviceOptions options;
        options.*rows[r].option = false;
        const Capabilities c = fillCapabilities(facts, options, false);
        const FeaturePairs pairs = c.featurePairs();
        for (size_t p = 0; p < all.size(); ++p) {
            // In the row of useClipDistance this is true for two pairs, shaderClipDistance and
            // shaderCullDistance, and the other 14 must stay in use. A switch that turns off too
            // much fails just as one that turns off too little.
            const bool off = std::find(rows[r].pairs.begin(), rows[r].pairs.end(), all[p]) != rows[r].pairs.end();
            EXPECT_EQ((pairs.*all[p]).inUse, !off) << "pair " << p;
            EXPECT_EQ((pairs.*all[p]).switchedOff, off) << "pair " << p;
        }
        // Spot checks that the copy in pairs and the fields of c agree, one for each of the two
        // flags.
        EXPECT_EQ(c.largePoints.switchedOff, pairs.largePoints.switchedOff);
        EXPECT_EQ(c.shaderOutputLayer.inUse, pairs.shaderOutputLayer.inUse);
    }
}

TEST(CardFacts, NothingOfferedIsNothingSwitchedOff) {
    // A card with only the two features of Vulkan 1.3 set below. Some switches are off as well,
    // and still nothing is reported as switched off: that takes an offered feature and an option
    // against it.
    CardFacts facts;
    facts.version = VK_API_VERSION_1_3;
    facts.v13.dynamicRendering = facts.v13.synchronization2 = VK_TRUE;
    DeviceOptions options;
    options.useQuadOperations = options.useLargePoints = options.useRayQuery = false;
    const Capabilities c = fillCapabilities(facts, options, false);
    EXPECT_FALSE(c.quadSwitchedOff);
    EXPECT_FALSE(c.largePoints.inUse || c.largePoints.switchedOff);
    EXPECT_FALSE(c.rayQueryOffered);
    EXPECT_FALSE(c.arrayIndexingSwitchedOff);
    EXPECT_FALSE(c.timestamps);
    // Ray queries need all four features besides the extensions: one missing means not offered.
    CardFacts partial = richCard();
    partial.core.shaderInt64 = VK_FALSE;
    EXPECT_FALSE(fillCapabilities(partial, DeviceOptions{}, false).rayQueryOffered);
    // Timestamps need a period above 0 and a known family, and say at most 64 bits.
    CardFacts timing = richCard();
    timing.queueTimestampBits = 80;
    EXPECT_EQ(fillCapabilities(timing, DeviceOptions{}, false).timestampValidBits, 64u);
    // The 80 bits are still set here, so the 0 comes from the period alone.
    timing.properties.limits.timestampPeriod = 0.0f;
    EXPECT_EQ(fillCapabilities(timing, DeviceOptions{}, false).timestampValidBits, 0u);
    // Starts again from the rich card, because the period of 0 would hide what the unknown family
    // does.
    timing = richCard();
    timing.queueFamilyKnown = false;
    EXPECT_FALSE(fillCapabilities(timing, DeviceOptions{}, false).timestamps);
}

TEST(CardFacts, OnVulkan14TheCoreFeatureDecidesLocalRead) {
    CardFacts facts = richCard();
    // richCard() has read its extensions as a 1.3 card and found the local read one, so the
    // version is moved first and the list read again; the second reading has to clear what the
    // first one set.
    facts.version = VK_API_VERSION_1_4;
    facts.properties.apiVersion = VK_MAKE_API_VERSION(0, 1, 4, 303);
    readCardExtensions(facts, {"VK_KHR_dynamic_rendering_local_read"}, false);
    EXPECT_FALSE(facts.localReadExtension) << "the extension is not looked for on 1.4";
    facts.localReadFeature = true;
    const Capabilities c = fillCapabilities(facts, DeviceOptions{}, false);
    EXPECT_TRUE(c.localRead);
    EXPECT_EQ(c.localReadSource, "Vulkan 1.4");
    for (const std::string& name : names(deviceExtensions(c, false))) {
        EXPECT_NE(name, "VK_KHR_dynamic_rendering_local_read");
    }
    DeviceFeatureChain chain;
    planDeviceFeatures(chain, facts, c);
    const std::vector<VkStructureType> types = chainOf(chain);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_FEATURES);
    EXPECT_TRUE(chain.v14.dynamicRenderingLocalRead);

    DeviceOptions off;
    off.useLocalRead = false;
    const Capabilities without = fillCapabilities(facts, off, false);
    DeviceFeatureChain offChain;
    planDeviceFeatures(offChain, facts, without);
    // Unlike the extension's structure on 1.3, which is left out of the chain when local read is
    // off, the 1.4 structure stays in it and only its field is false.
    EXPECT_EQ(chainOf(offChain).back(), VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_4_FEATURES);
    EXPECT_FALSE(offChain.v14.dynamicRenderingLocalRead);
}

TEST(CardFacts, StencilFormatFallsBackInOrder) {
    CardFacts facts;
    // Both formats qualify, so the result shows the order of preference and not just what is
    // offered.
    facts.s8Features = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    facts.d24s8Features = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    EXPECT_EQ(chooseStencilFormat(facts), VK_FORMAT_S8_UINT);
    EXPECT_TRUE(fillCapabilities(facts, DeviceOptions{}, false).stencil8);
    // The mask is not 0 but lacks the attachment bit, so a format that can only be sampled must be
    // passed over.
    facts.s8Features = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    EXPECT_EQ(chooseStencilFormat(facts), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_FALSE(fillCapabilities(facts, DeviceOptions{}, false).stencil8);
    facts.d24s8Features = 0;
    EXPECT_EQ(chooseStencilFormat(facts), VK_FORMAT_D32_SFLOAT_S8_UINT);
}

TEST(SamplerTable, EachKindChangesOnlyItsRow) {
    const VkSamplerAddressMode E = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, B = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
                               R = VK_SAMPLER_ADDRESS_MODE_REPEAT, M = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    const VkFilter L = VK_FILTER_LINEAR, N = VK_FILTER_NEAREST;
    const VkCompareOp A = VK_COMPARE_OP_ALWAYS;
    // One expected sampler: u, v and w are the address modes of the three axes, and pixels stands
    // for coordinates in pixels instead of 0 to 1.
    struct Row {
        VkFilter filter;
        VkSamplerMipmapMode mip;
        VkSamplerAddressMode u, v, w;
        float maxLod;
        bool compare;
        VkCompareOp op;
        VkBorderColor border;
        bool pixels;
    };
    const VkSamplerMipmapMode mN = VK_SAMPLER_MIPMAP_MODE_NEAREST, mL = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    const VkBorderColor black = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, white = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    // The place in the table is the numeric value of the SamplerKind, so the order must follow the
    // enum. A maxLod of 0 holds a sampler to the first level, while 1000 is VK_LOD_CLAMP_NONE,
    // which lets it use the whole chain. Kinds 8 and 9 read in pixels, which Vulkan allows only
    // with equal filters, nearest mip mode, both level limits at 0, u and v clamped, and neither
    // comparison nor anisotropy; their rows keep to that.
    const Row rows[18] = {
        {L, mN, E, E, E, 0, false, A, black, false},    {N, mN, E, E, E, 0, false, A, black, false},
        {L, mN, B, B, B, 0, false, A, black, false},    {L, mL, B, B, B, 1000, false, A, black, false},
        {L, mL, E, E, E, 1000, false, A, black, false}, {L, mN, R, R, R, 0, false, A, black, false},
        {L, mL, R, R, R, 1000, false, A, black, false}, {L, mN, M, M, M, 0, false, A, black, false},
        {L, mN, E, E, E, 0, false, A, black, true},     {N, mN, E, E, E, 0, false, A, black, true},
        {L, mN, E, E, E, 0, true, VK_COMPARE_OP_LESS, black, false},
        {L, mN, E, E, E, 0, true, VK_COMPARE_OP_LESS_OR_EQUAL, black, false},
        {L, mN, B, B, B, 0, true, VK_COMPARE_OP_LESS_OR_EQUAL, white, false},
        {L, mL, E, E, E, 1000, false, A, black, false}, {L, mL, R, R, R, 1000, false, A, black, false},
        {L, mN, R, E, E, 0, false, A, black, false},    {L, mN, R, B, E, 0, false, A, black, false},
        {N, mN, R, B, E, 0, false, A, black, false},
    };
    for (uint32_t kind = 0; kind < kSamplerKindCount; ++kind) {
        // The table is indexed by the kind, so a kind added to the enum needs a row of its own
        // before kSamplerKindCount goes past 18.
        const Row& row = rows[kind];
        const VkSamplerCreateInfo s = samplerInfo(static_cast<SamplerKind>(kind), true);
        SCOPED_TRACE("sampler " + std::to_string(kind));
        EXPECT_EQ(s.magFilter, row.filter);
        EXPECT_EQ(s.minFilter, row.filter);
        EXPECT_EQ(s.mipmapMode, row.mip);
        EXPECT_EQ(s.addressModeU, row.u);
        EXPECT_EQ(s.addressModeV, row.v);
        EXPECT_EQ(s.addressModeW, row.w);
        EXPECT_EQ(s.maxLod, row.maxLod);
        EXPECT_EQ(s.minLod, 0.0f);
        EXPECT_EQ(s.mipLodBias, 0.0f);
        EXPECT_EQ(s.compareEnable, row.compare ? VK_TRUE : VK_FALSE);
        EXPECT_EQ(s.compareOp, row.op);
        // Only kind 12 has a white border: outside the picture it compares against a depth of 1.0,
        // so a reference of 0.7 passes less-or-equal there.
        EXPECT_EQ(s.borderColor, row.border);
        EXPECT_EQ(s.unnormalizedCoordinates, row.pixels ? VK_TRUE : VK_FALSE);
        // Rows 13 and 14 equal rows 4 and 6, so anisotropy is all that sets these kinds apart, and
        // it is checked here rather than in a column.
        const bool anisotropic = kind == 13 || kind == 14;
        EXPECT_EQ(s.anisotropyEnable, anisotropic ? VK_TRUE : VK_FALSE);
        EXPECT_EQ(s.maxAnisotropy, anisotropic ? 8.0f : 0.0f);
    }
    // Without anisotropic filtering 13 and 14 stay trilinear, with anisotropy off and 1.0.
    for (SamplerKind kind : {SamplerKind::AnisotropicClamp, SamplerKind::AnisotropicRepeat}) {
        const VkSamplerCreateInfo s = samplerInfo(kind, false);
        EXPECT_EQ(s.anisotropyEnable, VK_FALSE);
        EXPECT_EQ(s.maxAnisotropy, 1.0f);
        EXPECT_EQ(s.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
        EXPECT_EQ(s.maxLod, 1000.0f);
    }
}

} // namespace
} // namespace orv::vulkan::detail
