/*
 * Holds the binding checks to the exact sentences they return, where an empty string means that a
 * binding, stage or sampler is accepted. Each table sets a made-up binding or count against
 * made-up facts about a card, so no graphics device is needed. The arrays are then tried again on
 * a compiled module read through readSpirvModule. The last test fixes the numbers behind the
 * binding macros, which the other tests use to turn a binding into a slot and back.
 */
#include <gtest/gtest.h>

#include "render/vulkan/shaders/BindingChecks.h"
#include "render/vulkan/shaders/VulkanBindings.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"

using namespace orv::vulkan;

namespace {

// Passed to each check as the graphics' name, and written out again inside the expected sentences,
// so the two must change together.
const std::string kCard = "Testcard 9";

// A binding that passes the picture checks as it stands, from which the rows below depart by one
// property each. Dimension 1 is SPIR-V's number for 2D, as 3 is for a cube, and a count of 0
// stands for an array without a stated length.
SpirvModule::Binding pictures(uint32_t count, std::string name = "leaves") {
    SpirvModule::Binding b;
    b.name = std::move(name);
    b.kind = BindingKind::Texture;
    b.hasBinding = true;
    b.count = count;
    b.dimension = 1;
    b.floatSampled = true;
    return b;
}

// Takes the binding by value and returns the altered copy, so a row of a table can state its one
// difference in place without touching a shared binding.
template <class Change>
SpirvModule::Binding changed(SpirvModule::Binding b, Change change) {
    change(b);
    return b;
}

} // namespace

TEST(BindingChecks, ArraysOfPictures) {
    // The three values are computed indexing, indexing that varies from pixel to pixel, and
    // whether the device was made with these switched off. The third matters when the needed one
    // is false: it turns "does not offer it" into "offers and this device was made without it".
    const ArrayIndexingFacts all{true, true, false};
    const ArrayIndexingFacts none{};
    const ArrayIndexingFacts switchedOff{false, false, true};
    const ArrayIndexingFacts dynamicOnly{true, false, false};
    const ArrayIndexingFacts nonUniformOnly{false, true, false};
    const std::string notFlat =
        " that are not 2D pictures of floats (one of layers, multisampled, of whole numbers, or "
        "not "
        "flat); only arrays of texture2d<float> and texture2d<half> are taken here, as every array "
        "our shaders declare is";
    // Level 0 is a constant index, 1 a computed one and 2 one that differs between pixels. Level 2
    // asks for the non-uniform feature alone: it passes where just that is offered, and is refused
    // where just the dynamic one is.
    auto indexed = [](uint8_t level) {
        return changed(pictures(4), [=](auto& b) { b.indexing = level; });
    };

    struct Case {
        const char* what;
        SpirvModule::Binding binding;
        uint32_t firstSlot;
        ArrayIndexingFacts facts;
        std::string reason;
    };
    // The last slot is first + count - 1: 8 pictures from slot 60 end at 67, past 63, while from
    // 56 they end at 63 and fit. For the unnamed array 1 + 4294967295 wraps to 0 in 32 bits, so a
    // plain sum held against 64 would let it through. The runtime array of integer pictures has
    // two faults and reports its length, so length is judged before format.
    const std::vector<Case> cases = {
        {"8 at slot 60", pictures(8), 60, all,
         "it declares an array of 8 pictures ('leaves') at the Metal framework's slots 60 to 67, "
         "past the stage's 64 (VulkanBindings.h, ORV_VK_TEXTURES_PER_STAGE)"},
        {"8 at slot 56", pictures(8), 56, all, ""},
        {"unnamed, far past", pictures(0xFFFFFFFFu, ""), 1, all,
         "it declares an array of 4294967295 pictures at the Metal framework's slots 1 to "
         "4294967295, past the stage's 64 (VulkanBindings.h, ORV_VK_TEXTURES_PER_STAGE)"},
        {"a runtime array of integer pictures",
         changed(pictures(0), [](auto& b) { b.floatSampled = false; }), 0, all,
         "it declares an array of pictures of no stated length; every array here is of the length "
         "its shader states, as the Metal framework's array<texture2d<T>, N> is"},
        {"integer pictures", changed(pictures(2), [](auto& b) { b.floatSampled = false; }), 0, all,
         "it declares an array of 2 pictures ('leaves')" + notFlat},
        {"layered pictures", changed(pictures(2), [](auto& b) { b.arrayed = true; }), 0, all,
         "it declares an array of 2 pictures ('leaves')" + notFlat},
        {"multisampled pictures", changed(pictures(2), [](auto& b) { b.multisampled = true; }), 0,
         all, "it declares an array of 2 pictures ('leaves')" + notFlat},
        {"cube pictures", changed(pictures(2), [](auto& b) { b.dimension = 3; }), 0, all,
         "it declares an array of 2 pictures ('leaves')" + notFlat},
        {"depth pictures are pictures", changed(pictures(2), [](auto& b) { b.depth = true; }), 0,
         all, ""},
        {"samplers", changed(pictures(2), [](auto& b) { b.kind = BindingKind::Sampler; }), 0, all,
         "it declares a sampler as an array; only pictures that are sampled or read are taken as "
         "arrays here (VULKAN.md, \"Arrays of pictures\")"},
        {"buffers", changed(pictures(0), [](auto& b) { b.kind = BindingKind::StorageBuffer; }), 0,
         all,
         "it declares a storage buffer as an array; only pictures that are sampled or read are "
         "taken as arrays here (VULKAN.md, \"Arrays of pictures\")"},
        {"constant index, nothing offered", indexed(0), 0, none, ""},
        {"non-uniform index, non-uniform only", indexed(2), 0, nonUniformOnly, ""},
        {"non-uniform index, dynamic only", indexed(2), 0, dynamicOnly,
         "it reads an array of 4 pictures ('leaves') by an index that differs from pixel to pixel, "
         "which needs Vulkan 1.2's shaderSampledImageArrayNonUniformIndexing, Testcard 9 does not "
         "offer it; updating the graphics driver may bring it, or graphics that do"},
        {"non-uniform index, switched off", indexed(2), 0, switchedOff,
         "it reads an array of 4 pictures ('leaves') by an index that differs from pixel to pixel, "
         "which needs Vulkan 1.2's shaderSampledImageArrayNonUniformIndexing, which Testcard 9 "
         "offers and this device was made without it (DeviceOptions::useArrayIndexing)"},
        {"computed index, dynamic only", indexed(1), 0, dynamicOnly, ""},
        {"computed index, non-uniform only", indexed(1), 0, nonUniformOnly,
         "it reads an array of 4 pictures ('leaves') by an index that is not a constant, which "
         "needs shaderSampledImageArrayDynamicIndexing, Testcard 9 does not offer it; updating the "
         "graphics driver may bring it"},
        {"computed index, switched off", indexed(1), 0, switchedOff,
         "it reads an array of 4 pictures ('leaves') by an index that is not a constant, which "
         "needs shaderSampledImageArrayDynamicIndexing, which Testcard 9 offers and this device "
         "was made without it (DeviceOptions::useArrayIndexing)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            checkTextureArrays(c.binding, c.firstSlot, ORV_VK_TEXTURES_PER_STAGE, c.facts, kCard),
            c.reason)
            << c.what;
    }

    // The compiled arrays: the constant one passes anywhere, the others by their indexing.
    std::string error;
    // Made-up bindings carry whatever level a row gives them. This module shows that the reader
    // finds the same levels in compiled words.
    const auto words = mollo::test::fixtureWords("fx_texture_arrays");
    auto module = readSpirvModule(mollo::test::asBytes(words), error);
    ASSERT_TRUE(module) << error;
    for (const auto& b : module->bindings) {
        // Leaves out single bindings, which are not arrays, and whole-number pictures, which would
        // be refused for their format whatever their index.
        if (b.count == 1 || b.kind != BindingKind::Texture || !b.floatSampled) continue;
        // Fragment pictures start at binding 96, so binding 100 would be slot 4. The check wants
        // the slot, since its limit of 64 counts slots within a stage.
        const uint32_t slot = b.binding - ORV_VK_FRAGMENT_TEXTURE(0);
        EXPECT_EQ(checkTextureArrays(b, slot, 64, all, kCard), "") << b.name;
        // On a card that offers no indexing feature, an array passes exactly when its index is
        // constant.
        EXPECT_EQ(checkTextureArrays(b, slot, 64, none, kCard).empty(), b.indexing == 0) << b.name;
    }
}

TEST(BindingChecks, StageAndPipelineLimits) {
    // In order: buffers 8, pictures 16, samplers 4, targets read in place 2, resources together
    // 26, ray-traced scenes 1, and pictures in a whole pipeline 40. The counts below run buffers,
    // pictures, samplers, targets read, scenes and targets drawn into.
    const StageLimits limits{8, 16, 4, 2, 26, 1, 40};
    // Each count equals its limit, and the resources come to 8 + 16 + 2 + 0 = 26, also exactly the
    // limit. Equal is allowed; one more is refused.
    const StageCounts atLimits{8, 16, 4, 2, 1, 0};
    EXPECT_EQ(checkStageLimits("fragment", atLimits, 40, limits, kCard), "");

    const std::string remedy = "; graphics that allow more, or a newer driver, is the remedy";
    struct Case {
        StageCounts counts;
        std::string reason;
    };
    // Each row breaks one limit, except the second, which has both 9 buffers and 17 pictures and
    // reports the buffers: the first limit broken is the one named.
    const std::vector<Case> cases = {
        {{9, 0, 0, 0, 0, 0},
         "its fragment stage reads 9 buffers, and Testcard 9 allows a stage 8 (its "
         "maxPerStageDescriptorStorageBuffers)" +
             remedy},
        {{9, 17, 0, 0, 0, 0},
         "its fragment stage reads 9 buffers, and Testcard 9 allows a stage 8 (its "
         "maxPerStageDescriptorStorageBuffers)" +
             remedy},
        {{0, 17, 0, 0, 0, 0},
         "its fragment stage reads 17 pictures, and Testcard 9 allows a stage 16 (its "
         "maxPerStageDescriptorSampledImages)" +
             remedy},
        {{0, 0, 5, 0, 0, 0},
         "its fragment stage reads 5 samplers, and Testcard 9 allows a stage 4 (its "
         "maxPerStageDescriptorSamplers)" +
             remedy},
        {{0, 0, 0, 3, 0, 0},
         "its fragment stage reads 3 of its own targets read in place, and Testcard 9 allows a "
         "stage 2 (its maxPerStageDescriptorInputAttachments)" +
             remedy},
        // Within every single limit, but 8 + 16 + 2 + 1 resources together; samplers and
        // ray-traced scenes are not counted among them.
        {{8, 16, 4, 2, 1, 1},
         "its fragment stage reads 27 resources (buffers, pictures, targets read and drawn into), "
         "and Testcard 9 allows a stage 26 (its maxPerStageResources)" +
             remedy},
        {{0, 0, 0, 0, 2, 0},
         "its fragment stage reads 2 ray-traced scenes, and Testcard 9 allows a stage 1 (its "
         "maxPerStageDescriptorAccelerationStructures)" +
             remedy},
    };
    for (const Case& c : cases) {
        // The pipeline's pictures are given as 0 here, so the limit of 40 cannot be the cause of a
        // refusal in this table.
        EXPECT_EQ(checkStageLimits("fragment", c.counts, 0, limits, kCard), c.reason);
    }

    // The stage itself is within bounds with 16 pictures, but 41 across the pipeline passes 40.
    // The sentence therefore speaks of the stages together and leaves out the stage's name.
    EXPECT_EQ(
        checkStageLimits("post-tessellation vertex", {0, 16, 0, 0, 0, 0}, 41, limits, kCard),
        "its stages read 41 pictures together, and Testcard 9 allows a pipeline's resources 40 "
        "(its maxDescriptorSetSampledImages)" +
            remedy);
}

TEST(BindingChecks, OnlyTheAnisotropicSamplersNeedAnisotropy) {
    std::vector<uint32_t> bindings;
    for (uint32_t i = 0; i < ORV_VK_SAMPLER_COUNT; ++i) bindings.push_back(ORV_VK_SAMPLER(i));
    // The samplers do not lie in one run, so the last binding is checked against a number. A
    // sampler added to the table changes it and stops the test here, before the list of
    // anisotropic ones can go stale.
    ASSERT_EQ(bindings.back(), 214u);
    for (uint32_t binding : bindings) {
        EXPECT_EQ(checkSamplerAnisotropy(binding, true, kCard), "") << binding;
        // Bindings 173 and 174 are samplers 13 and 14, counted from 160. The others pass with or
        // without the feature.
        const bool anisotropic = binding == 173 || binding == 174;
        EXPECT_EQ(checkSamplerAnisotropy(binding, false, kCard),
                  anisotropic ? "it reads the sampler at binding " + std::to_string(binding) +
                                    ", anisotropic to 8, and Testcard 9 does not offer "
                                    "samplerAnisotropy (Vulkan 1.0's, offered by every desktop "
                                    "graphics driver); updating the graphics driver is the remedy"
                              : "")
            << binding;
    }
}

// The numbers are written out, not computed, because shaders and the backend must agree on them.
// Vertex buffers fill 0 to 15 and fragment buffers start at 16, so vertex buffer 16 cannot follow
// on and moves to 180. Fragment buffer 16 moves to 196 in the same way, since vertex pictures lie
// between.
TEST(BindingChecks, BindingNumbersFollowTheTable) {
    EXPECT_EQ(ORV_VK_VERTEX_BUFFER(15), 15);
    EXPECT_EQ(ORV_VK_VERTEX_BUFFER(16), 180);
    EXPECT_EQ(ORV_VK_VERTEX_BUFFER(31), 195);
    EXPECT_EQ(ORV_VK_FRAGMENT_BUFFER(0), 16);
    EXPECT_EQ(ORV_VK_FRAGMENT_BUFFER(15), 31);
    EXPECT_EQ(ORV_VK_FRAGMENT_BUFFER(16), 196);
    EXPECT_EQ(ORV_VK_FRAGMENT_BUFFER(31), 211);
    EXPECT_EQ(ORV_VK_VERTEX_TEXTURE(63), 95);
    EXPECT_EQ(ORV_VK_FRAGMENT_TEXTURE(0), 96);
    EXPECT_EQ(ORV_VK_FRAGMENT_TEXTURE(63), 159);
    EXPECT_EQ(ORV_VK_SAMPLER(0), 160);
    EXPECT_EQ(ORV_VK_SAMPLER(15), 175);
    // Samplers 0 to 15 end at 175 and the input attachments take 176 to 179, so the seventeenth
    // sampler continues at 213, after the tessellation factors at 212.
    EXPECT_EQ(ORV_VK_SAMPLER(16), 213);
    EXPECT_EQ(ORV_VK_SAMPLER(ORV_VK_NEAREST_REPEAT_BORDER_V), 214);
    EXPECT_EQ(ORV_VK_SAMPLER(ORV_VK_LINEAR_PIXELS), 168);
    EXPECT_EQ(ORV_VK_INPUT_ATTACHMENT(0), 176);
    EXPECT_EQ(ORV_VK_INPUT_ATTACHMENT(3), 179);
    EXPECT_EQ(ORV_VK_TESSELLATION_FACTORS, 212);
    EXPECT_EQ(ORV_VK_SET, 0);
}
