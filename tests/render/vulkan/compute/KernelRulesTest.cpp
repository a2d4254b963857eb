// The kernel rules without graphics: the group a module states, the group against the limits, the
// SIMD-group reason, and the binding plan's refusals of fixture kernels, with their sentences.

#include "render/vulkan/compute/KernelRules.h"
#include "render/vulkan/driver/VulkanCompat.h"
#include "render/vulkan/shaders/SpirvModule.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan;
using mollo::test::SpirvWriter;

// Compiled fixture kernels are read from disk here, parsed into modules and handed to planKernel
// together with a KernelFacts that describes imaginary graphics. writtenFor supplies facts under
// which the well-formed kernels are accepted, and tests that need weaker graphics copy them and
// change what the case is about. The group-size, SIMD-group and module-reading rules are also
// called directly, on plain numbers or on SPIR-V words assembled in the test. Refusals are
// compared as whole sentences, so rewording a rule's message means changing the expected text here
// as well. No state is shared between tests, as each builds its own facts, plan and reason.
SpirvModule kernelModule(const std::string& name) {
    const std::string bytes = mollo::test::readFile(std::string(MOLLO_KERNEL_FIXTURES) + "/" + name + ".spv");
    std::string error;
    // The span only views the characters, so bytes has to stay alive until the parse returns.
    std::optional<SpirvModule> module = readSpirvModule(std::as_bytes(std::span(bytes.data(), bytes.size())), error);
    EXPECT_TRUE(module) << name << ": " << error;
    // A failed EXPECT does not stop the test, so an unreadable fixture yields an empty module
    // here. The caller then goes on and usually reports a second failure, while the first one
    // names the file and the parse error.
    return module ? *module : SpirvModule{};
}

// Graphics much like the ones the kernels were written for: 1024 by 1024 by 64, 1024 threads, SIMD
// groups of 32 with every operation.
KernelFacts writtenFor() {
    KernelFacts facts;
    facts.limits.maxGroupSize[0] = 1024;
    facts.limits.maxGroupSize[1] = 1024;
    facts.limits.maxGroupSize[2] = 64;
    facts.limits.maxThreadsPerGroup = 1024;
    facts.limits.simdWidth = 32;
    facts.limits.simdGroupsInKernels = true;
    // The low eight bits cover Vulkan's core subgroup features, from VK_SUBGROUP_FEATURE_BASIC_BIT
    // (1) to VK_SUBGROUP_FEATURE_QUAD_BIT (128).
    facts.limits.simdOperations = 0xFF;
    // This name comes back inside expected refusals, such as "Test Graphics does not offer
    // samplerAnisotropy", so changing it breaks those comparisons.
    facts.graphics = "Test Graphics";
    facts.floatAtomics = true;
    facts.indexing = {true, true, false};
    facts.samplerAnisotropy = true;
    return facts;
}

// An empty reason means the width is accepted. Missing kernel support is reported ahead of a wrong
// width: 64 threads without support gives the same sentence as 32 without it, and says nothing
// about the width.
TEST(KernelRules, SimdGroupReasons) {
    const std::string none =
        "these graphics run no SIMD-group (subgroup) operations in a kernel; the effect takes its plain twin";
    const auto width = [](const char* n) {
        return std::string("these graphics run SIMD groups of ") + n +
               " threads, and its sums were written for groups of 32, Apple's width (COMPUTE.md, \"SIMD groups\"); "
               "the effect takes its plain twin";
    };
    struct Case {
        uint32_t width;
        bool inKernels;
        std::string reason;
    } cases[] = {
        {32, true, ""}, {64, true, width("64")}, {16, true, width("16")}, {8, true, width("8")},
        {32, false, none},    {64, false, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkSimdGroups(c.width, c.inKernels), c.reason) << c.width << " " << c.inKernels;
}

// The cases fix the order of the checks. A zero side is refused first, then a side over its own
// limit, then the product. 2048 by 1 by 1 breaks both the width limit and the thread limit and
// must get the width sentence, while 1024 by 2 by 1 fits on every side and fails only because 1024
// * 2 = 2048 exceeds 1024.
TEST(KernelRules, GroupSizesAgainstTheLimits) {
    const ComputeLimits limits = writtenFor().limits;
    struct Case {
        orv::GridSize group;
        std::string reason;
    } cases[] = {
        {{8, 8, 1}, ""},
        {{1024, 1, 1}, ""},
        {{8, 8, 0}, "its group of 8 by 8 by 0 threads holds none"},
        {{0, 1, 1}, "its group of 0 by 1 by 1 threads holds none"},
        {{1, 1, 65}, "its group of 1 by 1 by 65 threads is wider than these graphics take (at most 1024 by 1024 by 64)"},
        {{2048, 1, 1},
         "its group of 2048 by 1 by 1 threads is wider than these graphics take (at most 1024 by 1024 by 64)"},
        {{1024, 2, 1},
         "its group of 1024 by 2 by 1 threads (2048) is more than these graphics run in one group (1024)"},
        // The product is taken in 64 bits: it does not wrap back under the limit.
        {{1024, 1024, 64},
         "its group of 1024 by 1024 by 64 threads (67108864) is more than these graphics run in one group (1024)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkGroupSize(c.group, limits), c.reason)
            << c.group.width << "x" << c.group.height << "x" << c.group.depth;
}

TEST(KernelRules, TheGroupAModuleStates) {
    // Opcode 15 is OpEntryPoint, and its operands are the execution model, the function's id (4)
    // and the name. Model 5 is GLCompute and 0 is Vertex. The writer is taken by value, so a case
    // can pass one that already holds instructions and have the entry point follow them.
    const auto entry = [](SpirvWriter w, uint32_t model = 5) { return w.op(15, {model, 4}, "k"); };
    const std::string sizedById = "its group is sized by specialisation constants (LocalSizeId), which this backend "
                                  "never sets; write [numthreads(x, y, z)] with numbers";
    const std::string notFound = "it holds no compute entry point named 'k'";
    const std::string noSize = "its compute entry point 'k' states no group size ([numthreads])";
    // Opcode 16 is OpExecutionMode with mode 17, LocalSize, and opcode 331 is OpExecutionModeId
    // with mode 38, LocalSizeId. The first operand is the entry point's id, which is why a size
    // given for id 5 does not count for 'k' at id 4. LocalSizeId is refused even beside a usable
    // LocalSize. The short module has four words where a SPIR-V header takes five. The runaway
    // instruction claims six words in its upper half but only three are present, and a length of
    // zero would never move a reader forward.
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        std::string reason; // empty: found, 8 by 4 by 2
    } cases[] = {
        {"LocalSize", entry(SpirvWriter()).op(16, {4, 17, 8, 4, 2}).words(), ""},
        {"LocalSizeId alone", entry(SpirvWriter()).op(331, {4, 38, 10, 11, 12}).words(), sizedById},
        {"LocalSizeId beside LocalSize",
         entry(SpirvWriter()).op(16, {4, 17, 8, 4, 2}).op(331, {4, 38, 10, 11, 12}).words(), sizedById},
        {"no size", entry(SpirvWriter()).words(), noSize},
        {"a size for another entry point", entry(SpirvWriter()).op(16, {5, 17, 8, 4, 2}).words(), noSize},
        {"a size before the entry point", entry(SpirvWriter().op(16, {4, 17, 8, 4, 2})).words(), noSize},
        {"a vertex entry point of that name", entry(SpirvWriter(), 0).op(16, {4, 17, 8, 4, 2}).words(), notFound},
        {"another name", SpirvWriter().op(15, {5, 4}, "j").op(16, {4, 17, 8, 4, 2}).words(), notFound},
        {"a module too short", {0x07230203, 0x00010500, 0, 10}, "the module is too short to hold an entry point"},
        {"a runaway instruction", entry(SpirvWriter()).raw({6u << 16 | 16, 4, 17}).words(),
         "the module has an instruction that runs past its end"},
        {"an instruction of no length", entry(SpirvWriter()).raw({0, 4, 17}).words(),
         "the module has an instruction that runs past its end"},
    };
    for (const Case& c : cases) {
        orv::GridSize group;
        std::string reason;
        const bool found = readKernelGroup(c.words, "k", group, reason);
        // Success and an empty reason must go together, so a refusal without a sentence fails
        // here, and so does a success that leaves one behind.
        EXPECT_EQ(found, c.reason.empty()) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // The group is compared only on success; what a refusal leaves in it is not part of the
        // contract tested here.
        if (found) {
            EXPECT_EQ(group, (orv::GridSize{8, 4, 2})) << c.what;
        }
    }
}

TEST(KernelRules, AKernelOfEveryKindIsLaidOutByThePlan) {
    KernelPlan plan;
    std::string reason;
    ASSERT_TRUE(planKernel(kernelModule("fx_plain"), "fx_plain", writtenFor(), plan, reason)) << reason;
    EXPECT_EQ(plan.group, (orv::GridSize{8, 8, 1}));
    EXPECT_TRUE(plan.usesPushConstants);
    ASSERT_EQ(plan.bindings.size(), 4u);
    // Besides the count, this guards the indexing below, where a position found in bindings is
    // used to read layout.
    ASSERT_EQ(plan.layout.size(), 4u);
    // A sampler of -1 marks a binding that takes none of the device's fixed samplers. Binding 160
    // takes number 0, so zero cannot stand for "no sampler".
    struct Expected {
        uint32_t binding;
        uint8_t range;
        BindingKind kind;
        bool written;
        uint32_t type;
        int32_t sampler;
    } expected[] = {
        {0, 0, BindingKind::StorageBuffer, true, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, -1},
        {32, 1, BindingKind::WritableTexture, true, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, -1},
        {33, 1, BindingKind::Texture, false, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, -1},
        {160, 2, BindingKind::Sampler, false, VK_DESCRIPTOR_TYPE_SAMPLER, 0},
    };
    for (const Expected& e : expected) {
        // Looking bindings up by number keeps the test independent of the order in which the plan
        // lists them.
        const auto found = std::find_if(plan.bindings.begin(), plan.bindings.end(),
                                        [&](const KernelBinding& b) { return b.binding == e.binding; });
        ASSERT_NE(found, plan.bindings.end()) << e.binding;
        // The two lists run in parallel: entry n of layout has to describe the same binding as
        // entry n of bindings.
        const size_t at = size_t(found - plan.bindings.begin());
        EXPECT_EQ(found->range, e.range) << e.binding;
        EXPECT_EQ(found->kind, uint8_t(e.kind)) << e.binding;
        EXPECT_EQ(found->written, e.written) << e.binding;
        EXPECT_EQ(found->count, 1u) << e.binding;
        EXPECT_EQ(plan.layout[at].binding, e.binding);
        EXPECT_EQ(plan.layout[at].descriptorType, e.type) << e.binding;
        EXPECT_EQ(plan.layout[at].sampler, e.sampler) << e.binding;
    }
}

// Every refusal of the plan, each from a fixture kernel that breaks one rule. A block without an
// instance name is named by nothing.
TEST(KernelRules, RefusalsOfFixtureKernels) {
    // The width stays at 32, so fx_simd is refused for the missing operation alone. Capability 63
    // in the expected sentence is SPIR-V's GroupNonUniformArithmetic, which the basic bit does not
    // cover.
    KernelFacts simdBasicOnly = writtenFor();
    simdBasicOnly.limits.simdOperations = VK_SUBGROUP_FEATURE_BASIC_BIT;
    KernelFacts wide = writtenFor();
    wide.limits.simdWidth = 64;
    // writtenFor leaves this reason unset, so it is filled in along with the width. The expected
    // refusal is this same sentence with "it uses SIMD-group operations, and " in front.
    wide.limits.plainTwinReason = checkSimdGroups(64, true);
    KernelFacts noAnisotropy = writtenFor();
    noAnisotropy.samplerAnisotropy = false;

    // Two refusals turn on slot arithmetic. An array of 8 from texture 58 would reach slot 65,
    // while a kernel's 64 slots end at 63. A picture at texture 3 falls within an array that holds
    // slots 0 to 7.
    struct Case {
        const char* file;
        const char* name; // the kernel asked for
        KernelFacts facts;
        std::string reason;
    } cases[] = {
        {"fx_misnamed", "fx_misnamed", writtenFor(), "its entry point is a missing function, not a kernel"},
        {"fx_vertex", "fx_vertex", writtenFor(), "its entry point is a vertex function, not a kernel"},
        {"fx_plain_16", "fx_plain_16", writtenFor(),
         "its group is sized by specialisation constants (LocalSizeId), which this backend never sets; write "
         "[numthreads(x, y, z)] with numbers"},
        {"fx_simd", "fx_simd", simdBasicOnly,
         "it uses a SIMD-group operation (SPIR-V capability 63) these graphics do not offer; the effect takes its "
         "plain twin"},
        {"fx_simd", "fx_simd", wide, "it uses SIMD-group operations, and " + checkSimdGroups(64, true)},
        {"fx_buffer_at_40", "fx_buffer_at_40", writtenFor(),
         "it declares a storage buffer at binding 40, where VulkanComputeBindings places a kernel's "
         "textures (Texture2D or RWTexture2D)"},
        {"fx_sampler_at_200", "fx_sampler_at_200", writtenFor(),
         "it declares a sampler 'stray' at binding 200, which no part of render/vulkan/VulkanComputeBindings fills"},
        {"fx_buffer_in_set_1", "fx_buffer_in_set_1", writtenFor(),
         "it declares a storage buffer without a binding in set 0 (render/vulkan/VulkanComputeBindings)"},
        {"fx_buffer_array", "fx_buffer_array", writtenFor(),
         "it declares a storage buffer 'manyBuffers' as an array; only pictures a kernel reads are taken as arrays here "
         "(VULKAN.md, \"Arrays of pictures\")"},
        {"fx_uniform_block", "fx_uniform_block", writtenFor(),
         "it declares a uniform buffer at binding 0, where VulkanComputeBindings places a kernel's buffers "
         "(StructuredBuffer or RWStructuredBuffer)"},
        {"fx_texture_at_sampler", "fx_texture_at_sampler", writtenFor(),
         "it declares a texture 'picture' at binding 160, where the samplers are"},
        {"fx_array_past_slots", "fx_array_past_slots", writtenFor(),
         "it declares a texture 'pictures' as an array of 8 from [[texture(58)]], past a kernel's 64 slots "
         "(VulkanComputeBindings, ORV_VK_KERNEL_TEXTURES)"},
        {"fx_array_overlap", "fx_array_overlap", writtenFor(),
         "it declares a picture at [[texture(3)]], inside its array of 8 at [[texture(0)]] to [[texture(7)]]; an "
         "array's slots are its own"},
        {"fx_anisotropic_sampler", "fx_anisotropic_sampler", noAnisotropy,
         "it reads the sampler at binding 173, anisotropic to 8, and Test Graphics does not offer samplerAnisotropy "
         "(Vulkan 1.0's, offered by every desktop graphics driver); updating the graphics driver is the remedy"},
    };
    // Plan and reason are made anew for each case, so no sentence can carry over from the one
    // before.
    for (const Case& c : cases) {
        KernelPlan plan;
        std::string reason;
        EXPECT_FALSE(planKernel(kernelModule(c.file), c.name, c.facts, plan, reason)) << c.file;
        EXPECT_EQ(reason, c.reason) << c.file;
    }

    // With every operation of a 32-wide group the same kernel is taken.
    KernelPlan plan;
    std::string reason;
    EXPECT_TRUE(planKernel(kernelModule("fx_simd"), "fx_simd", writtenFor(), plan, reason)) << reason;
    EXPECT_EQ(plan.group, (orv::GridSize{32, 1, 1}));

    // The last two samplers are the device's fixed samplers 16 and 17.
    ASSERT_TRUE(planKernel(kernelModule("fx_late_sampler"), "fx_late_sampler", writtenFor(), plan, reason)) << reason;
    // The plan object was last filled for fx_simd, and this count is for fx_late_sampler alone.
    ASSERT_EQ(plan.layout.size(), 3u);
    const auto late = std::find_if(plan.layout.begin(), plan.layout.end(),
                                   [](const KernelLayoutBinding& b) { return b.binding == 214; });
    ASSERT_NE(late, plan.layout.end());
    // The sampler number is not the binding's distance from 160: binding 160 gives 0 and 214 gives
    // 17, although they lie 54 apart.
    EXPECT_EQ(late->sampler, 17);
    EXPECT_EQ(late->descriptorType, uint32_t(VK_DESCRIPTOR_TYPE_SAMPLER));
}

TEST(KernelRules, FloatsAddedAtomicallyNeedTheGraphicsToAddThem) {
    // The optional always holds a value, because kernelModule returns a module even after a failed
    // read, so dereferencing it below is valid.
    const std::optional<SpirvModule> module = kernelModule("fx_float_atomics");
    KernelFacts facts = writtenFor();
    KernelPlan plan;
    std::string reason;
    EXPECT_TRUE(planKernel(*module, "fx_float_atomics", facts, plan, reason)) << reason;
    // This is the only fact that changes between the two calls, which ties the refusal to it.
    facts.floatAtomics = false;
    EXPECT_FALSE(planKernel(*module, "fx_float_atomics", facts, plan, reason));
    EXPECT_EQ(reason, "it adds floats atomically, and Test Graphics does not (VK_EXT_shader_atomic_float's "
                      "shaderBufferFloat32AtomicAdd); a newer graphics driver may offer it");
}

// How a kernel reads each picture, from what the compiled module does with it: through the sampler
// of pixel coordinates (followed into the helper it is handed to), through a sampler of its levels,
// or with neither. A use in a function the kernel never calls does not count.
TEST(KernelRules, APictureIsMarkedByTheSamplersTheKernelReadsItThrough) {
    // The two flags are independent: fx_pixel_reads_smooth sets both for one picture, and
    // fx_mip_step sets neither.
    struct Case {
        const char* kernel;
        uint32_t binding;
        bool byCoordinates;
        bool samples;
    } cases[] = {
        {"fx_pixel_reads", 32, true, false},
        {"fx_pixel_reads_smooth", 32, true, true},
        {"fx_pixel_reads_uncalled", 32, true, false},
        {"fx_plain", 33, false, true},
        {"fx_mip_step", 32, false, false}, // fetched texels need no sampler
        {"fx_mip_step", 33, false, false}, // written
    };
    for (const Case& c : cases) {
        KernelPlan plan;
        std::string reason;
        // A failed ASSERT leaves the whole test, so the cases after it are not run.
        ASSERT_TRUE(planKernel(kernelModule(c.kernel), c.kernel, writtenFor(), plan, reason)) << c.kernel << reason;
        const auto found = std::find_if(plan.bindings.begin(), plan.bindings.end(),
                                        [&](const KernelBinding& b) { return b.binding == c.binding; });
        ASSERT_NE(found, plan.bindings.end()) << c.kernel << " " << c.binding;
        EXPECT_EQ(found->readsByCoordinates, c.byCoordinates) << c.kernel << " " << c.binding;
        EXPECT_EQ(found->samples, c.samples) << c.kernel << " " << c.binding;
    }
}

} // namespace
