// The two tessellation stages carried inside the program declare what the pipeline maker and the
// draws rely on: SPIR-V 1.5, their entry names and stages, binding 212 read-only in set 0, the
// quad domain cut fractional even, one output vertex, and the ceiling as float constant 65536
// with its default of 64.

#include "render/vulkan/shaders/SpirvModule.h"
#include "render/vulkan/pipelines/TessellationBuiltins.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <set>
#include <utility>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;

namespace {

constexpr uint32_t kOpExecutionMode = 16;
constexpr uint32_t kOpSpecConstant = 50;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kDecorationSpecId = 1;

SpirvModule readBuiltin(std::span<const uint32_t> words) {
    std::string error;
    std::optional<SpirvModule> module = readSpirvModule(std::as_bytes(words), error);
    EXPECT_TRUE(module) << error;
    return module ? std::move(*module) : SpirvModule{};
}

// The instructions of one opcode, each as its operand words.
std::vector<std::vector<uint32_t>> instructions(std::span<const uint32_t> words, uint32_t opcode) {
    std::vector<std::vector<uint32_t>> found;
    for (size_t at = 5; at < words.size();) {
        const uint32_t count = words[at] >> 16;
        if (count == 0 || at + count > words.size())
            break;
        if ((words[at] & 0xFFFF) == opcode)
            found.emplace_back(words.begin() + at + 1, words.begin() + at + count);
        at += count;
    }
    return found;
}

} // namespace

TEST(TessellationBuiltins, PatchVertexDeclaresItsIndexAndNoResource) {
    const SpirvModule module = readBuiltin(tessellationPatchVertexWords());
    EXPECT_EQ(module.version, 0x00010500u);
    ASSERT_EQ(module.entryPoints.size(), 1u);
    EXPECT_EQ(module.entryPoints[0].name, kTessellationPatchVertex);
    EXPECT_EQ(module.entryPoints[0].stage, ShaderStage::Vertex);
    EXPECT_TRUE(module.bindings.empty());
    EXPECT_TRUE(module.hasBuiltIn(42)); // VertexIndex
}

TEST(TessellationBuiltins, FactorsDeclareTheDomainTheBufferAndTheCeiling) {
    const std::span<const uint32_t> words = tessellationFactorsWords();
    const SpirvModule module = readBuiltin(words);
    EXPECT_EQ(module.version, 0x00010500u);
    ASSERT_EQ(module.entryPoints.size(), 1u);
    EXPECT_EQ(module.entryPoints[0].name, kTessellationFactors);
    EXPECT_EQ(module.entryPoints[0].stage, ShaderStage::TessellationControl);
    for (uint32_t builtIn : {8u /* InvocationId */, 11u /* TessLevelOuter */, 12u /* TessLevelInner */})
        EXPECT_TRUE(module.hasBuiltIn(builtIn)) << builtIn;

    ASSERT_EQ(module.bindings.size(), 1u);
    const SpirvModule::Binding& factors = module.bindings[0];
    EXPECT_EQ(factors.name, "tessellationFactors");
    EXPECT_EQ(factors.set, 0u);
    EXPECT_EQ(factors.binding, 212u);
    EXPECT_EQ(factors.kind, BindingKind::StorageBuffer);
    EXPECT_FALSE(factors.written);

    // Quads (24), SpacingFractionalEven (2), VertexOrderCcw (5), OutputVertices (26) 1.
    std::set<std::vector<uint32_t>> modes;
    for (std::vector<uint32_t>& mode : instructions(words, kOpExecutionMode))
        modes.insert(std::vector<uint32_t>(mode.begin() + 1, mode.end()));
    EXPECT_EQ(modes, (std::set<std::vector<uint32_t>>{{24}, {2}, {5}, {26, 1}}));

    // One specialization constant, id 65536, a float whose default is 64.
    uint32_t specTarget = 0;
    for (const std::vector<uint32_t>& decoration : instructions(words, kOpDecorate))
        if (decoration.size() == 3 && decoration[1] == kDecorationSpecId) {
            EXPECT_EQ(specTarget, 0u) << "a second specialization constant";
            EXPECT_EQ(decoration[2], kTessellationCeilingId);
            specTarget = decoration[0];
        }
    ASSERT_NE(specTarget, 0u);
    bool defaultSeen = false;
    for (const std::vector<uint32_t>& constant : instructions(words, kOpSpecConstant))
        if (constant.size() == 3 && constant[1] == specTarget) {
            EXPECT_EQ(std::bit_cast<float>(constant[2]), 64.0f);
            defaultSeen = true;
        }
    EXPECT_TRUE(defaultSeen);
}
