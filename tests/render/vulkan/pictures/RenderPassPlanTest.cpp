/*
 * Checks the render pass plan that planReadInPlacePass works out from a ReadInPlacePassKey, and
 * the order of such keys. The plan tests fill in a key by hand, call the planner and compare the
 * returned Vulkan structures field by field, so no device is made. Attachments are expected in one
 * order: colour targets, then the resolve targets, then depth. The reference lists point into that
 * array by index, so a change in the order shows up in several tests at once. The last test
 * compares pairs of keys in both directions.
 */
#include "render/vulkan/pictures/RenderPassPlan.h"

#include <gtest/gtest.h>

namespace {

using orv::vulkan::detail::planReadInPlacePass;
using orv::vulkan::detail::ReadInPlacePassKey;

// Held as int32_t because the key lists formats as plain signed numbers, not as VkFormat.
constexpr int32_t kRgba16 = VK_FORMAT_R16G16B16A16_SFLOAT;

// Checks the layout as well as the index, so a placeholder that still carries a real layout fails.
bool unused(const VkAttachmentReference& r) {
    return r.attachment == VK_ATTACHMENT_UNUSED && r.layout == VK_IMAGE_LAYOUT_UNDEFINED;
}

TEST(RenderPassPlan, OnlyTheTargetsReadInPlaceAreGeneralAndInputs) {
    ReadInPlacePassKey key;
    key.colorFormats = {kRgba16, kRgba16, kRgba16};
    // Bit i stands for colour target i, so 0b010 picks target 1 alone.
    key.inPlaceMask = 0b010;
    const auto plan = planReadInPlacePass(key);

    ASSERT_EQ(plan.attachments.size(), 3u);
    ASSERT_EQ(plan.colorReferences.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // A target that is drawn into and read in the same subpass needs the general layout.
        // Initial, final and reference layout are the same, so the pass itself changes no layout.
        const VkImageLayout expected = i == 1 ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
        EXPECT_EQ(plan.attachments[i].initialLayout, expected) << i;
        EXPECT_EQ(plan.attachments[i].finalLayout, expected) << i;
        EXPECT_EQ(plan.colorReferences[i].attachment, i);
        EXPECT_EQ(plan.colorReferences[i].layout, expected) << i;
        // Missing load and store entries load and store.
        EXPECT_EQ(plan.attachments[i].loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
        EXPECT_EQ(plan.attachments[i].storeOp, VK_ATTACHMENT_STORE_OP_STORE);
        EXPECT_EQ(plan.attachments[i].samples, VK_SAMPLE_COUNT_1_BIT);
    }
    // The input list ends at the highest bit set: bit 1 gives two entries. Entry 0 is a
    // placeholder, which keeps an input's index equal to its colour target's index.
    ASSERT_EQ(plan.inputReferences.size(), 2u);
    EXPECT_TRUE(unused(plan.inputReferences[0]));
    EXPECT_EQ(plan.inputReferences[1].attachment, 1u);
    EXPECT_EQ(plan.inputReferences[1].layout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_TRUE(plan.resolveReferences.empty());
    EXPECT_FALSE(plan.hasDepthReference);
}

TEST(RenderPassPlan, TargetsFrom32OnAreNeverReadInPlace) {
    ReadInPlacePassKey key;
    // Two targets more than the mask has bits. Shifting a 32-bit value by 32 or more is undefined
    // in C++, so targets 32 and 33 have to be settled without testing a bit.
    key.colorFormats.assign(34, kRgba16);
    key.inPlaceMask = 0xFFFFFFFFu;
    const auto plan = planReadInPlacePass(key);

    ASSERT_EQ(plan.inputReferences.size(), 32u);
    EXPECT_EQ(plan.inputReferences[31].attachment, 31u);
    EXPECT_EQ(plan.colorReferences[31].layout, VK_IMAGE_LAYOUT_GENERAL);
    for (uint32_t i : {32u, 33u}) {
        EXPECT_EQ(plan.colorReferences[i].layout, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL) << i;
        EXPECT_EQ(plan.attachments[i].initialLayout, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL) << i;
    }
}

TEST(RenderPassPlan, OnlyTheSecondTargetResolves) {
    ReadInPlacePassKey key;
    key.colorFormats = {kRgba16, VK_FORMAT_R8G8B8A8_UNORM};
    // Load 1 clears and 2 is don't care; store 1 is don't care. The store list is one entry short,
    // so the second target falls back to storing.
    key.colorLoads = {1, 2};
    key.colorStores = {1};
    key.colorResolves = {false, true};
    key.inPlaceMask = 0b01;
    key.samples = 4;
    const auto plan = planReadInPlacePass(key);

    // Two colour targets and one resolve target, which follows the colours at index 2.
    ASSERT_EQ(plan.attachments.size(), 3u);
    EXPECT_EQ(plan.attachments[0].samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(plan.attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(plan.attachments[0].storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(plan.attachments[1].loadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(plan.attachments[1].storeOp, VK_ATTACHMENT_STORE_OP_STORE);

    // Vulkan reads the resolve list in parallel with the colour list, so target 0 needs a
    // placeholder although it resolves nothing.
    ASSERT_EQ(plan.resolveReferences.size(), 2u);
    EXPECT_TRUE(unused(plan.resolveReferences[0]));
    EXPECT_EQ(plan.resolveReferences[1].attachment, 2u);
    EXPECT_EQ(plan.resolveReferences[1].layout, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL);
    // The resolve target takes the format of the colour it resolves, but one sample where that has
    // four. Its old content is overwritten, so nothing is loaded.
    const VkAttachmentDescription& resolve = plan.attachments[2];
    EXPECT_EQ(resolve.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(resolve.samples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(resolve.loadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(resolve.storeOp, VK_ATTACHMENT_STORE_OP_STORE);
}

TEST(RenderPassPlan, DepthTakesItsOperationsOnlyForTheAspectsItHas) {
    ReadInPlacePassKey key;
    key.colorFormats = {kRgba16};
    key.colorResolves = {true};
    key.inPlaceMask = 1;
    key.samples = 4;
    key.depthFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;
    key.hasDepth = true;
    key.depthLoad = 1;
    key.depthStore = 0;
    // Zero would mean load and store if it were heeded, so the don't care expected below can only
    // come from hasStencil being unset. The format does have a stencil part.
    key.stencilLoad = 0;
    key.stencilStore = 0;
    const auto plan = planReadInPlacePass(key);

    ASSERT_EQ(plan.attachments.size(), 3u); // colour, its resolve, depth
    ASSERT_TRUE(plan.hasDepthReference);
    EXPECT_EQ(plan.depthReference.attachment, 2u);
    EXPECT_EQ(plan.depthReference.layout, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL);
    const VkAttachmentDescription& depth = plan.attachments[2];
    EXPECT_EQ(depth.samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(depth.loadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(depth.storeOp, VK_ATTACHMENT_STORE_OP_STORE);
    // No stencil target: its operations are don't care, whatever the key holds.
    EXPECT_EQ(depth.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(depth.stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);

    // The same key with the aspects swapped: the clear in depthLoad is now ignored, and the
    // stencil zeros become load and store.
    key.hasDepth = false;
    key.hasStencil = true;
    const auto stencilOnly = planReadInPlacePass(key);
    EXPECT_EQ(stencilOnly.attachments[2].loadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(stencilOnly.attachments[2].storeOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(stencilOnly.attachments[2].stencilLoadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(stencilOnly.attachments[2].stencilStoreOp, VK_ATTACHMENT_STORE_OP_STORE);
}

TEST(RenderPassPlan, TheSubpassDependsOnItselfByRegion) {
    ReadInPlacePassKey key;
    key.colorFormats = {kRgba16};
    key.inPlaceMask = 1;
    // Vulkan allows a barrier inside a subpass only if the pass declares a dependency of that
    // subpass on itself, here from 0 to 0.
    const VkSubpassDependency d = planReadInPlacePass(key).dependency;
    const VkPipelineStageFlags stages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    EXPECT_EQ(d.srcSubpass, 0u);
    EXPECT_EQ(d.dstSubpass, 0u);
    EXPECT_EQ(d.srcStageMask, stages);
    EXPECT_EQ(d.dstStageMask, stages);
    // Earlier colour writes are made visible to input reads, and to the colour reads and writes of
    // later drawing such as blending.
    EXPECT_EQ(d.srcAccessMask, VkAccessFlags(VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT));
    EXPECT_EQ(d.dstAccessMask, VkAccessFlags(VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                                             VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT));
    EXPECT_EQ(d.dependencyFlags, VkDependencyFlags(VK_DEPENDENCY_BY_REGION_BIT));
}

TEST(RenderPassPlan, KeysAreOrderedListsFirstThenScalars) {
    // Fields not named here keep their defaults, so two keys differ only in what the case spells
    // out.
    auto key = [](std::vector<int32_t> formats, std::vector<int32_t> loads, std::vector<bool> resolves,
                  uint32_t mask) {
        ReadInPlacePassKey k;
        k.colorFormats = std::move(formats);
        k.colorLoads = std::move(loads);
        k.colorResolves = std::move(resolves);
        k.inPlaceMask = mask;
        return k;
    };
    struct Case {
        const char* what;
        ReadInPlacePassKey a, b;
        int order; // the sign of a.compare(b)
    };
    // Differs from a default key in stencilStore alone; 0 is expected to sort before the default.
    ReadInPlacePassKey stencilled = key({kRgba16}, {}, {}, 1);
    stencilled.stencilStore = 0;
    const Case cases[] = {
        {"alike", key({kRgba16}, {0}, {false}, 1), key({kRgba16}, {0}, {false}, 1), 0},
        // A list that begins a longer one comes first, also where the longer one only adds a default.
        {"shorter formats", key({kRgba16}, {}, {}, 1), key({kRgba16, kRgba16}, {}, {}, 1), -1},
        {"shorter loads", key({kRgba16}, {}, {}, 1), key({kRgba16}, {0}, {}, 1), -1},
        {"shorter resolves", key({kRgba16}, {}, {true}, 1), key({kRgba16}, {}, {}, 1), 1},
        // Element by element as signed numbers.
        {"signed", key({-1}, {}, {}, 1), key({0}, {}, {}, 1), -1},
        {"loads", key({kRgba16}, {2}, {}, 1), key({kRgba16}, {1}, {}, 1), 1},
        // The lists decide before any scalar.
        {"lists before scalars", key({kRgba16}, {0}, {}, 9), key({kRgba16}, {1}, {}, 1), -1},
        {"mask", key({kRgba16}, {}, {}, 1), key({kRgba16}, {}, {}, 2), -1},
        {"last scalar", stencilled, key({kRgba16}, {}, {}, 1), -1},
    };
    // Reduces a result to -1, 0 or 1, so the cases don't depend on its size: 7 gives 1 - 0 = 1,
    // and -7 gives 0 - 1 = -1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(c.a.compare(c.b)), c.order) << c.what;
        // Swapping the sides must flip the sign. A comparison that answered -1 both ways would
        // pass the line above and fail here.
        EXPECT_EQ(sign(c.b.compare(c.a)), -c.order) << c.what;
    }
}

} // namespace
