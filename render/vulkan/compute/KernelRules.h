#pragma once
// The rules a kernel's module must meet before anything is made of it: its compute entry point
// and fixed group, the group against the graphics' limits, its capabilities, and its resources
// laid out by the kernels' binding plan (buffers at bindings 0-31, pictures at 32-95, the device's
// fixed samplers at 160-175, 213 and 214, one 16-byte grid push-constant block).
//
// No Vulkan call here: the kernel maker hands in what it read of the device, so every refusal can
// be tested without graphics. Every reason is one sentence without a final full stop, for
// "The kernel '<name>' cannot be used: <reason>.". Pure functions: any thread.

#include "render/GridSize.h"
#include "render/vulkan/compute/ComputeLimits.h"
#include "render/vulkan/compute/KernelBinding.h"
#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/shaders/BindingChecks.h"
#include "render/vulkan/shaders/SpirvModule.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::vulkan {

inline constexpr uint32_t kKernelBuffers = 32;
inline constexpr uint32_t kKernelTextureBase = 32;
inline constexpr uint32_t kKernelTextures = 64;
inline constexpr uint32_t kKernelGridBytes = 16;

// What the kernel rules read of the device.
struct KernelFacts {
    ComputeLimits limits;
    std::string graphics;   // the graphics' name
    bool floatAtomics = false; // the float atomic add is in use
    FeaturePairs pairs;        // 8- and 16-bit storage switches among them
    bool rayQueryInUse = false;
    bool rayQueryOffered = false;
    ArrayIndexingFacts indexing;
    bool samplerAnisotropy = false;
};

// One layout binding of the kernel's descriptor set; `sampler` is the device's fixed sampler for
// a sampler binding, -1 otherwise.
struct KernelLayoutBinding {
    uint32_t binding = 0;
    uint32_t descriptorType = 0; // VkDescriptorType
    uint32_t count = 1;
    int32_t sampler = -1;
};

// What the rules make of an accepted module.
struct KernelPlan {
    orv::GridSize group;
    std::vector<KernelBinding> bindings;
    std::vector<KernelLayoutBinding> layout;
    bool usesPushConstants = false;
    bool readsWithoutFormat = false;
    bool writesWithoutFormat = false;
};

// The group fixed by the compute entry point `name` (LocalSize); false with `reason` set when the
// module has no such entry point, sizes it by identifiers, states none or is damaged.
bool readKernelGroup(std::span<const uint32_t> words, std::string_view name, orv::GridSize& group,
                     std::string& reason);

// Why the group cannot run on graphics of these limits; empty when it fits.
std::string checkGroupSize(orv::GridSize group, const ComputeLimits& limits);

// The plan of the kernel `name` from its module (already the twin where one was taken); false with
// `reason` set at the first rule the module breaks.
bool planKernel(const SpirvModule& module, std::string_view name, const KernelFacts& facts, KernelPlan& plan,
                std::string& reason);

} // namespace orv::vulkan
