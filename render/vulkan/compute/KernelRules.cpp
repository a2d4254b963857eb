/*
 * Judges whether a SPIR-V module can run as a kernel and turns its resources into a plan of
 * bindings and descriptor layout. planKernel runs the checks in a fixed order; each gives an empty
 * string to pass or the reason for a refusal, and the first reason ends the work. The plan is
 * filled along the way, so it is complete only when planKernel returns true. The reasons are
 * worded to follow a prefix and carry no final full stop.
 */
#include "render/vulkan/compute/KernelRules.h"

#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/pipelines/RayTracingCheck.h"
#include "render/vulkan/shaders/ModuleChecks.h"

#include <algorithm>

namespace orv::vulkan {

namespace {

// Opcodes, execution model and execution modes as the SPIR-V standard numbers them;
// readKernelGroup compares raw module words with them.
constexpr uint32_t kOpEntryPoint = 15;
constexpr uint32_t kOpExecutionMode = 16;
constexpr uint32_t kOpExecutionModeId = 331;
constexpr uint32_t kGLCompute = 5;
constexpr uint32_t kLocalSize = 17;
constexpr uint32_t kLocalSizeId = 38;

constexpr uint32_t kFirstSimdCapability = 61; // GroupNonUniform
constexpr uint32_t kLastSimdCapability = 68;  // GroupNonUniformQuad
constexpr uint32_t kReadWithoutFormat = 55;
constexpr uint32_t kWriteWithoutFormat = 56;
constexpr uint32_t kFloatAtomicAdd = 6033;

// The first three values are stored in KernelBinding::range and must keep the numbers given there.
// kNone is never stored, because placeResource refuses such a binding.
enum Range : uint8_t { kBuffer = 0, kTexture = 1, kSampler = 2, kNone = 3 };

Range rangeOf(uint32_t binding) {
    if (binding < kKernelBuffers)
        return kBuffer;
    // The subtraction is unsigned, so a binding below the texture base wraps to a huge number and
    // fails this one comparison too.
    if (binding - kKernelTextureBase < kKernelTextures)
        return kTexture;
    if ((binding >= 160 && binding <= 175) || binding == 213 || binding == 214)
        return kSampler;
    return kNone;
}

// Packs the two separate runs of sampler bindings into one index: 160 to 175 become 0 to 15, and
// 213 and 214 become 16 and 17. Only for bindings that rangeOf calls samplers.
int32_t fixedSampler(uint32_t binding) {
    return static_cast<int32_t>(binding >= 213 ? binding - 197 : binding - 160);
}

std::string groupText(orv::GridSize g) {
    return std::to_string(g.width) + " by " + std::to_string(g.height) + " by " + std::to_string(g.depth);
}

std::string slotText(uint64_t slot) {
    return "[[texture(" + std::to_string(slot) + ")]]";
}

// The capabilities of the module once each, in ascending order.
std::vector<uint32_t> sortedCapabilities(const SpirvModule& module) {
    std::vector<uint32_t> sorted = module.capabilities;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// Besides refusing, this notes in the plan whether the kernel reads or writes pictures without a
// named format. Those two capabilities are not refused here.
std::string checkCapabilities(const SpirvModule& module, const KernelFacts& facts, KernelPlan& plan) {
    // In ascending order, a module with several unsupported capabilities is refused for the lowest
    // one, whatever order it declares them in.
    for (uint32_t capability : sortedCapabilities(module)) {
        if (capability >= kFirstSimdCapability && capability <= kLastSimdCapability) {
            // A reason here refuses every SIMD-group capability at once, before the single
            // operations are looked at.
            if (!facts.limits.plainTwinReason.empty())
                return "it uses SIMD-group operations, and " + facts.limits.plainTwinReason;
            // Capability 61 is bit 0 and 68 is bit 7, so 64 is tested with the mask 8.
            const uint32_t bit = 1u << (capability - kFirstSimdCapability);
            if ((facts.limits.simdOperations & bit) == 0)
                return "it uses a SIMD-group operation (SPIR-V capability " + std::to_string(capability) +
                       ") these graphics do not offer; the effect takes its plain twin";
        } else if (capability == kReadWithoutFormat) {
            plan.readsWithoutFormat = true;
        } else if (capability == kWriteWithoutFormat) {
            plan.writesWithoutFormat = true;
        } else if (capability == kFloatAtomicAdd && !facts.floatAtomics) {
            return "it adds floats atomically, and " + facts.graphics +
                   " does not (VK_EXT_shader_atomic_float's shaderBufferFloat32AtomicAdd); a newer graphics driver "
                   "may offer it";
        }
    }
    return {};
}

// Lays out one resource; a reason when the plan has no place for it.
std::string placeResource(const SpirvModule::Binding& resource, const KernelFacts& facts, KernelPlan& plan) {
    std::string what = kindName(resource.kind);
    if (!resource.name.empty())
        what += " '" + resource.name + "'";

    // Push constants have no descriptor, so they are settled before the test for a binding and add
    // nothing to the layout or the bindings.
    if (resource.kind == BindingKind::PushConstants) {
        if (plan.usesPushConstants)
            return "it declares two push-constant blocks; the grid (VulkanComputeBindings) is the only one";
        plan.usesPushConstants = true;
        return {};
    }
    if (!resource.hasBinding || resource.set != 0)
        return "it declares " + what + " without a binding in set 0 (render/vulkan/VulkanComputeBindings)";

    // Wraps to a huge number for a binding below the texture base, so an array of buffers fails
    // the slot test below just as one past the textures does.
    const uint32_t slot = resource.binding - kKernelTextureBase;
    if (resource.count != 1) {
        if (slot >= kKernelTextures)
            return "it declares " + what +
                   " as an array; only pictures a kernel reads are taken as arrays here (VULKAN.md, \"Arrays of "
                   "pictures\")";
        // Added in 64 bits so that a huge count cannot wrap past the test. With 64 slots, an array
        // of 4 from slot 60 just fits and one of 8 does not.
        if (uint64_t(slot) + resource.count > kKernelTextures)
            return "it declares " + what + " as an array of " + std::to_string(resource.count) + " from " +
                   slotText(slot) + ", past a kernel's 64 slots (VulkanComputeBindings, ORV_VK_KERNEL_TEXTURES)";
        std::string reason = checkTextureArrays(resource, slot, kKernelTextures, facts.indexing, facts.graphics);
        if (!reason.empty())
            return reason;
    }

    KernelBinding binding;
    binding.binding = resource.binding;
    binding.kind = static_cast<uint8_t>(resource.kind);
    binding.written = resource.written;
    binding.name = resource.name;
    // Each sampler used with the picture sets one of the two flags, so a picture read through both
    // sorts has both set, and one used with no sampler sets neither.
    for (uint32_t sampler : resource.samplerBindings)
        (isPixelSampler(sampler) ? binding.readsByCoordinates : binding.samples) = true;
    binding.volume = resource.dimension == 2;
    binding.count = resource.count;
    KernelLayoutBinding layout;
    layout.binding = resource.binding;
    layout.count = resource.count;

    const std::string at = "it declares " + what + " at binding " + std::to_string(resource.binding);
    switch (rangeOf(resource.binding)) {
    case kBuffer:
        binding.range = kBuffer;
        if (resource.kind == BindingKind::StorageBuffer) {
            layout.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        } else if (resource.kind == BindingKind::RayScene) {
            layout.descriptorType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
            // A scene counts as read only, whatever the module's own `written` says.
            binding.written = false;
        } else {
            return at + ", where VulkanComputeBindings places a kernel's buffers (StructuredBuffer or "
                        "RWStructuredBuffer)";
        }
        break;
    case kTexture:
        binding.range = kTexture;
        if (resource.kind == BindingKind::WritableTexture) {
            layout.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            // A writable picture counts as written even if the module did not mark it so, so later
            // tests treat it as a target.
            binding.written = true;
        } else if (resource.kind == BindingKind::Texture) {
            layout.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        } else {
            return at + ", where VulkanComputeBindings places a kernel's textures (Texture2D or RWTexture2D)";
        }
        break;
    case kSampler:
        binding.range = kSampler;
        if (resource.kind != BindingKind::Sampler)
            return at + ", where the samplers are";
        if (std::string reason = checkSamplerAnisotropy(resource.binding, facts.samplerAnisotropy, facts.graphics);
            !reason.empty())
            return reason;
        layout.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
        // The index compileKernel uses to find the fixed sampler in the context's list.
        layout.sampler = fixedSampler(resource.binding);
        break;
    default:
        return at + ", which no part of render/vulkan/VulkanComputeBindings fills";
    }
    // Both lists grow together and only here, so the same index in each describes the same
    // resource, and a refused resource is in neither.
    plan.layout.push_back(layout);
    plan.bindings.push_back(std::move(binding));
    return {};
}

// An array's slots are its own: the first picture that sits inside another's array.
std::string checkArrayOverlaps(const KernelPlan& plan) {
    for (size_t a = 0; a < plan.bindings.size(); ++a) {
        const KernelBinding& array = plan.bindings[a];
        if (array.range != kTexture || array.count < 2)
            continue;
        const uint64_t first = array.binding - kKernelTextureBase;
        const uint64_t last = first + array.count - 1;
        for (size_t b = 0; b < plan.bindings.size(); ++b) {
            const KernelBinding& other = plan.bindings[b];
            if (b == a || other.range != kTexture)
                continue;
            const uint64_t slot = other.binding - kKernelTextureBase;
            // Testing only the other's first slot is enough for two arrays as well, since each
            // takes its turn as `array`: with 4 to 7 and 6 to 9, slot 6 lies inside the first.
            if (slot >= first && slot <= last)
                return "it declares a picture at " + slotText(slot) + ", inside its array of " +
                       std::to_string(array.count) + " at " + slotText(first) + " to " + slotText(last) +
                       "; an array's slots are its own";
        }
    }
    return {};
}

} // namespace

// An empty answer means that the kernels with SIMD groups may be used: the operations must be
// offered and the width must be exactly 32. The wording fits after "it uses SIMD-group operations,
// and", as checkCapabilities joins its own twin reason.
std::string checkSimdGroups(uint32_t simdWidth, bool simdGroupsInKernels) {
    if (!simdGroupsInKernels)
        return "these graphics run no SIMD-group (subgroup) operations in a kernel; the effect takes its plain twin";
    if (simdWidth == 32)
        return {};
    return "these graphics run SIMD groups of " + std::to_string(simdWidth) +
           " threads, and its sums were written for groups of 32, Apple's width (COMPUTE.md, \"SIMD groups\"); the "
           "effect takes its plain twin";
}

// Walks the raw words once, first finding the entry point by name and then the execution mode that
// carries its id. One pass is enough because SPIR-V places entry points before execution modes.
// `group` is set only when a LocalSize is found, and `reason` is left alone on success.
bool readKernelGroup(std::span<const uint32_t> words, std::string_view name, orv::GridSize& group,
                     std::string& reason) {
    if (words.size() < 5) {
        reason = "the module is too short to hold an entry point";
        return false;
    }
    bool found = false;
    uint32_t id = 0;
    bool sizedById = false;
    bool sized = false;
    // Five header words come before the first instruction. Each instruction starts with its length
    // in the high half and its opcode in the low half: 0x00060010 is 6 words of opcode 16.
    for (size_t at = 5; at < words.size();) {
        const uint32_t length = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFF;
        // A length of 0 would keep the loop in place for ever, and one past the end would read
        // outside the words. Comparing with what remains avoids adding to `at` first.
        if (length == 0 || length > words.size() - at) {
            reason = "the module has an instruction that runs past its end";
            return false;
        }
        // The model is tested before the name, so an entry point of another stage with the same
        // name is passed over. The name starts at the fourth word, after the model and the id.
        if (opcode == kOpEntryPoint && length >= 4 && words[at + 1] == kGLCompute && !found) {
            std::string entry;
            size_t taken = 0;
            readSpirvString(words, at + 3, at + length, entry, taken);
            if (entry == name) {
                found = true;
                id = words[at + 2];
            }
        } else if (found && opcode == kOpExecutionMode && length >= 6 && words[at + 1] == id &&
                   words[at + 2] == kLocalSize) {
            group = {words[at + 3], words[at + 4], words[at + 5]};
            sized = true;
        } else if (found && opcode == kOpExecutionModeId && length >= 3 && words[at + 1] == id &&
                   words[at + 2] == kLocalSizeId) {
            // Noted without reading the sizes, which are ids and not numbers. It wins over a plain
            // LocalSize below.
            sizedById = true;
        }
        at += length;
    }
    if (!found)
        reason = "it holds no compute entry point named '" + std::string(name) + "'";
    else if (sizedById)
        reason = "its group is sized by specialisation constants (LocalSizeId), which this backend never sets; write "
                 "[numthreads(x, y, z)] with numbers";
    else if (sized)
        return true;
    else
        reason = "its compute entry point '" + std::string(name) + "' states no group size ([numthreads])";
    return false;
}

std::string checkGroupSize(orv::GridSize g, const ComputeLimits& limits) {
    const std::string group = "its group of " + groupText(g) + " threads";
    if (g.width == 0 || g.height == 0 || g.depth == 0)
        return group + " holds none";
    if (g.width > limits.maxGroupSize[0] || g.height > limits.maxGroupSize[1] || g.depth > limits.maxGroupSize[2])
        return group + " is wider than these graphics take (at most " +
               groupText({limits.maxGroupSize[0], limits.maxGroupSize[1], limits.maxGroupSize[2]}) + ")";
    // A group may fit on each axis and still hold too many threads: 32 by 32 by 2 is 2048, too
    // many where the limit is 1024. The product is taken in 64 bits, after the axis limits have
    // bounded its factors.
    const uint64_t threads = uint64_t(g.width) * g.height * g.depth;
    if (threads > limits.maxThreadsPerGroup)
        return group + " (" + std::to_string(threads) + ") is more than these graphics run in one group (" +
               std::to_string(limits.maxThreadsPerGroup) + ")";
    return {};
}

bool planKernel(const SpirvModule& module, std::string_view name, const KernelFacts& facts, KernelPlan& plan,
                std::string& reason) {
    // Clears what an earlier kernel left in the plan, since the steps below only add to its lists
    // and set its flags.
    plan = KernelPlan{};
    const SpirvModule::EntryPoint* entry = module.findEntryPoint(name);
    if (!entry) {
        reason = "its entry point is a missing function, not a kernel";
        return false;
    }
    if (entry->stage != ShaderStage::Compute) {
        reason = std::string("its entry point is a ") + stageName(entry->stage) + " function, not a kernel";
        return false;
    }
    if (!readKernelGroup(module.words, name, plan.group, reason))
        return false;
    // Assigned, not tested first, so that text the caller left in `reason` cannot pass for a
    // refusal in the chain below.
    reason = checkGroupSize(plan.group, facts.limits);
    if (reason.empty())
        reason = checkCapabilities(module, facts, plan);
    if (reason.empty())
        reason = checkNarrowStorage(module, facts.pairs, facts.graphics);
    if (reason.empty())
        reason = checkRayTracing(module, facts.rayQueryInUse, facts.rayQueryOffered, facts.graphics);
    // Stops at the first resource that has no place, so `reason` names that one and is not
    // overwritten by a later pass.
    for (size_t i = 0; reason.empty() && i < module.bindings.size(); ++i)
        reason = placeResource(module.bindings[i], facts, plan);
    // Waits until every resource is placed, because a picture declared later may lie inside an
    // array declared earlier.
    if (reason.empty())
        reason = checkArrayOverlaps(plan);
    return reason.empty();
}

} // namespace orv::vulkan
