#pragma once
// What the chosen graphics card offers and what the device uses of it. Filled once when the
// device is made and constant afterwards, so any thread may read it without a lock.

#include <cstdint>
#include <string>

namespace orv::vulkan {

// An optional feature: in use (offered and its switch on), or offered and switched off. Both are
// false when the card does not offer it.
struct FeaturePair {
    bool inUse = false;
    bool switchedOff = false;
};

// The sixteen optional shader features, by name, in their one order: the shader checks take them
// as FeaturePairs, and Capabilities holds them among its own fields.
#define ORV_FEATURE_PAIRS(X)                                                                       \
    X(largePoints)                                                                                 \
    X(geometryShader)                                                                              \
    X(fragmentShaderBarycentric)                                                                   \
    X(shaderClipDistance)                                                                          \
    X(shaderCullDistance)                                                                          \
    X(fragmentStoresAndAtomics)                                                                    \
    X(vertexPipelineStoresAndAtomics)                                                              \
    X(shaderFloat16)                                                                               \
    X(shaderInt16)                                                                                 \
    X(shaderInt8)                                                                                  \
    X(storageBuffer8BitAccess)                                                                     \
    X(uniformAndStorageBuffer8BitAccess)                                                           \
    X(storageBuffer16BitAccess)                                                                    \
    X(uniformAndStorageBuffer16BitAccess)                                                          \
    X(stencilExport)                                                                               \
    X(shaderOutputLayer)

#define ORV_FEATURE_PAIR_FIELD(name) FeaturePair name;

struct FeaturePairs {
    ORV_FEATURE_PAIRS(ORV_FEATURE_PAIR_FIELD)
};

// The subgroup facts, as the shader checks take them.
struct SubgroupFacts {
    uint32_t subgroupOperations = 0;
    uint32_t subgroupStages = 0;
    bool quadInAllStages = false;
    bool quadSwitchedOff = false;
};

// What the pipeline description checks read of the card.
struct CapabilitySummary {
    std::string name;
    uint32_t maxColorAttachments = 0;
    bool tessellation = false;
    uint32_t maxTessellationLevel = 0;
    bool alphaToOne = false;
};

struct Capabilities {
    std::string name;   // the card's name
    std::string driver; // the driver's name, a blank, and its information text
    uint32_t deviceVersion = 0; // the card's own apiVersion
    uint32_t version = 0;       // the Vulkan version in use
    uint32_t vendorID = 0;
    bool cpu = false; // the card is of the processor type
    uint32_t maxImageDimension2D = 0;
    uint32_t subTexelPrecisionBits = 0;
    bool fillModeNonSolid = false;
    bool depthBiasClamp = false;
    bool multiDrawIndirect = false;
    bool drawIndirectFirstInstance = false;
    bool astcLdr = false;
    bool astcHdr = false;
    bool stencil8 = false; // VK_FORMAT_S8_UINT is a depth-stencil attachment with optimal tiling
    bool samplerAnisotropy = false;
    bool tessellation = false;
    uint32_t maxTessellationLevel = 0;
    bool alphaToOne = false;
    CapabilitySummary summary;
    uint32_t formatsTested = 0;     // bit i: orv::PixelFormat i was asked of the card
    uint32_t formatsRenderable = 0; // bit i: a colour attachment with optimal tiling
    uint32_t formatsBlendable = 0;  // bit i: can be blended into
    bool localReadOffered = false;
    bool localRead = false;
    std::string localReadSource; // "Vulkan 1.4" or "VK_KHR_dynamic_rendering_local_read"; empty when unused
    bool readInPlaceByRenderPass = false; // the opposite of localRead
    bool canPresent = false;   // the context has a surface
    bool presentWait = false;  // present id and present wait are usable
    bool timestamps = false;
    uint32_t timestampValidBits = 0;
    uint32_t subgroupOperations = 0; // without the quad bit when quad operations are switched off
    uint32_t subgroupStages = 0;
    bool quadInAllStages = false;
    bool quadSwitchedOff = false;
    uint32_t subgroupSize = 0;
    bool rayQueryOffered = false;
    bool rayQuery = false;
    uint64_t maxInstanceCount = 0;  // of acceleration structures; 0 unless rayQuery
    uint64_t maxPrimitiveCount = 0; // 0 unless rayQuery
    uint32_t minScratchOffsetAlignment = 0;         // 0 unless rayQuery
    uint32_t maxPerStageAccelerationStructures = 0; // 0 unless rayQuery
    bool dynamicArrayIndexing = false;
    bool nonUniformArrayIndexing = false;
    bool arrayIndexingSwitchedOff = false;
    ORV_FEATURE_PAIRS(ORV_FEATURE_PAIR_FIELD) // the sixteen, in the order above
    float pointSizeRange[2] = {1.0f, 1.0f}; // the card's when largePoints is in use
    float pointSizeGranularity = 0.0f;      // the card's when largePoints is in use
    bool floatAtomics = false;

    FeaturePairs featurePairs() const {
        FeaturePairs pairs;
#define ORV_FEATURE_PAIR_COPY(name) pairs.name = name;
        ORV_FEATURE_PAIRS(ORV_FEATURE_PAIR_COPY)
#undef ORV_FEATURE_PAIR_COPY
        return pairs;
    }

    SubgroupFacts subgroupFacts() const {
        return {subgroupOperations, subgroupStages, quadInAllStages, quadSwitchedOff};
    }
};

#undef ORV_FEATURE_PAIR_FIELD

} // namespace orv::vulkan
