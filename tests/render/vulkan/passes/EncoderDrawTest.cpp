// The live encoder draws: every kind of draw into an RGBA16Float target, read back; descriptor sets
// written only when a binding changed; pools that run out; the viewport's scissor; and a pass that
// reads its target in place through a classic render pass.

#include "render/CompareFunction.h"
#include "render/DepthState.h"
#include "render/RenderPipelineDescription.h"
#include "render/StencilMode.h"
#include "render/Texture.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "tests/render/vulkan/passes/support/PassRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;
using orv::vulkan::test::PassRig;
using orv::vulkan::test::ScopedCommand;

namespace {

// The target's side in pixels. Each quarter is 32 by 32, so samples at 12 and 52 fall well inside
// the first and second half of an axis.
constexpr uint32_t kSide = 64;
// The first three channels differ, so swapped channels would show, and all the values are exact in
// half floats.
const std::array<float, 4> kPaint = {1.0f, 0.5f, 0.25f, 1.0f};

// Clip-space corners: a list of two triangles over the bottom-left quarter (0 to 5), the same
// quarter as a strip (6 to 9).
const std::vector<float> kCorners = {-1, -1, 0, -1, -1, 0, -1, 0, 0, -1, 0, 0,
                                     -1, -1, 0, -1, -1, 0, 0, 0};

// Which quarters of the target were painted: bottom-left, bottom-right, top-left, top-right.
struct Quarters {
    bool bottomLeft, bottomRight, topLeft, topRight;
    // Lets EXPECT_EQ compare the four flags at once.
    bool operator==(const Quarters&) const = default;
};

// GoogleTest prints a failed comparison through this: the bottom-left quarter alone reads {1000}.
std::ostream& operator<<(std::ostream& out, const Quarters& q) {
    return out << "{" << q.bottomLeft << q.bottomRight << q.topLeft << q.topRight << "}";
}

// Compares red, green and blue within 0.01 and leaves alpha out.
bool painted(const std::array<float, 4>& p) {
    return std::abs(p[0] - kPaint[0]) < 0.01f && std::abs(p[1] - kPaint[1]) < 0.01f &&
           std::abs(p[2] - kPaint[2]) < 0.01f;
}

// Exact on purpose, alpha included: an untouched pixel still holds the clear colour bit for bit,
// so the slightest stray colour makes this false.
bool black(const std::array<float, 4>& p) {
    return p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && p[3] == 1.0f;
}

// The quarters' centres must be wholly painted or wholly the clear colour.
Quarters quartersOf(PassRig& rig, orv::RenderTarget& target) {
    const std::vector<uint8_t> bytes = rig.readBack(target);
    const auto at = [&](uint32_t x, uint32_t y) {
        const auto p = rig.pixel16(bytes, kSide, x, y);
        // A pixel that is neither colour fails the test here, with its place and value. Without
        // this, a half-blended or wrongly coloured pixel would pass for an unpainted quarter.
        EXPECT_TRUE(painted(p) || black(p)) << x << "," << y << ": " << p[0] << " " << p[1] << " " << p[2];
        return painted(p);
    };
    // Row 0 is the top of the picture, so y = 52 samples the bottom quarters and y = 12 the top
    // ones. The point (12, 52) lies in the first triangle of the bottom-left quarter, eight pixels
    // from the diagonal, so neither the second triangle alone nor a line along the diagonal
    // reaches it.
    return {at(12, 52), at(52, 52), at(12, 12), at(52, 12)};
}

// Gives each test a 64 by 64 half-float target, the corner buffer and a single-sample pipeline
// that paints kPaint. Tests either hand a few calls to drawn(), which binds all of these, or use
// the rig directly when they need other pipelines or attachments.
struct DrawFixture : ::testing::Test {
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // members below without checking them again.
        ASSERT_TRUE(rig.ok());
        target = rig.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
        ASSERT_TRUE(target);
        corners = rig.bufferOf(kCorners);
        pipeline = rig.device->createPipeline("ps_corners", "ps_paint", orv::PixelFormat::RGBA16Float, false, false,
                                              false, false, 1);
        ASSERT_TRUE(pipeline) << ::testing::PrintToString(rig.capture.engineTexts(2));
    }

    // Draws with the corners and the paint bound, then reads the quarters back.
    Quarters drawn(const std::function<void(orv::EncodeScope&)>& draw, const std::string& name = "draws") {
        // The bindings are made before the caller's draw, so a case may replace them or add state
        // of its own. The pass starts from the clear colour, so nothing painted by an earlier call
        // counts.
        EXPECT_TRUE(rig.draw(PassRig::passInto(*target, name), [&](orv::EncodeScope& scope) {
            scope.setPipeline(pipeline);
            scope.setVertexBuffer(corners, 1);
            scope.setUniforms(kPaint.data(), sizeof kPaint);
            draw(scope);
        }));
        return quartersOf(rig, *target);
    }

    // Declared first and so destroyed last: the target, the buffer and the pipeline made through
    // the rig are let go while it still stands.
    PassRig rig;
    std::shared_ptr<orv::RenderTarget> target;
    std::shared_ptr<orv::Buffer> corners;
    std::shared_ptr<orv::Pipeline> pipeline;
};

// Vulkan commands the tests count, through the dispatch table.
struct Counts {
    // All of this is static because the functions below go into the dispatch table as plain
    // function pointers, which carry no object. The counts therefore outlive a test, and one that
    // uses them calls reset() first.
    static inline int allocations = 0;
    static inline int draws = 0;
    static inline int indirectCommands = 0;
    static inline int indexedIndirectCommands = 0;
    // Byte offsets in the order the commands were recorded. Plain and indexed indirect draws share
    // the list.
    static inline std::vector<VkDeviceSize> indirectOffsets;
    static inline VkRect2D scissor{};
    static inline int framebuffersMade = 0;
    static inline int framebuffersDestroyed = 0;
    static inline VkResult allocationResult = VK_SUCCESS; // VK_SUCCESS: the real call
    static inline PFN_vkAllocateDescriptorSets realAllocate = nullptr;
    static inline PFN_vkCmdDrawIndirect realDrawIndirect = nullptr;
    static inline PFN_vkCmdDrawIndexedIndirect realDrawIndexedIndirect = nullptr;
    static inline PFN_vkCmdSetScissor realScissor = nullptr;
    static inline PFN_vkCreateFramebuffer realCreateFramebuffer = nullptr;
    static inline PFN_vkDestroyFramebuffer realDestroyFramebuffer = nullptr;

    static VKAPI_ATTR VkResult VKAPI_CALL allocate(VkDevice d, const VkDescriptorSetAllocateInfo* i, VkDescriptorSet* s) {
        // Counted before the result is chosen, so a refused attempt counts as well as one that
        // succeeds.
        ++allocations;
        return allocationResult != VK_SUCCESS ? allocationResult : realAllocate(d, i, s);
    }
    static VKAPI_ATTR void VKAPI_CALL drawIndirect(VkCommandBuffer c, VkBuffer b, VkDeviceSize o, uint32_t n,
                                                   uint32_t stride) {
        ++indirectCommands;
        indirectOffsets.push_back(o);
        realDrawIndirect(c, b, o, n, stride);
    }
    static VKAPI_ATTR void VKAPI_CALL drawIndexedIndirect(VkCommandBuffer c, VkBuffer b, VkDeviceSize o, uint32_t n,
                                                          uint32_t stride) {
        ++indexedIndirectCommands;
        indirectOffsets.push_back(o);
        realDrawIndexedIndirect(c, b, o, n, stride);
    }
    static VKAPI_ATTR void VKAPI_CALL setScissor(VkCommandBuffer c, uint32_t first, uint32_t n, const VkRect2D* r) {
        // Keeps the first rectangle of the latest call, so after a pass it holds the last scissor
        // that was set.
        scissor = r[0];
        realScissor(c, first, n, r);
    }
    static VKAPI_ATTR VkResult VKAPI_CALL createFramebuffer(VkDevice d, const VkFramebufferCreateInfo* i,
                                                            const VkAllocationCallbacks* a, VkFramebuffer* f) {
        ++framebuffersMade;
        return realCreateFramebuffer(d, i, a, f);
    }
    static VKAPI_ATTR void VKAPI_CALL destroyFramebuffer(VkDevice d, VkFramebuffer f, const VkAllocationCallbacks* a) {
        ++framebuffersDestroyed;
        realDestroyFramebuffer(d, f, a);
    }
    // Clears the counts and takes the real commands from the table. Call it before a ScopedCommand
    // puts one of these functions there: taken afterwards, the "real" pointer would be the
    // counting function itself, which would then call itself without end.
    static void reset() {
        allocations = draws = indirectCommands = indexedIndirectCommands = framebuffersMade = framebuffersDestroyed = 0;
        indirectOffsets.clear();
        allocationResult = VK_SUCCESS;
        realAllocate = vk.AllocateDescriptorSets;
        realDrawIndirect = vk.CmdDrawIndirect;
        realDrawIndexedIndirect = vk.CmdDrawIndexedIndirect;
        realScissor = vk.CmdSetScissor;
        realCreateFramebuffer = vk.CreateFramebuffer;
        realDestroyFramebuffer = vk.DestroyFramebuffer;
    }
};

} // namespace

TEST_F(DrawFixture, EveryKindOfDrawPaintsItsQuarters) {
    // The strip's four corners, 6 to 9, written out as a list of two triangles.
    const std::vector<uint32_t> indices = {6, 7, 8, 8, 7, 9};
    // The case that uses these skips the two leading zeros and adds -6 to each index: 12, 13, 14,
    // 14, 13, 15 become 6, 7, 8, 8, 7, 9, the same quarter as above. It draws one instance
    // starting at instance 1, so the paint lands on the right.
    const std::vector<uint32_t> offsetIndices = {0, 0, 12, 13, 14, 14, 13, 15}; // from index 2, 6 below
    auto indexBuffer = rig.bufferOf(indices);
    auto offsetBuffer = rig.bufferOf(offsetIndices);
    struct Case {
        const char* what;
        std::function<void(orv::EncodeScope&)> draw;
        Quarters want;
    } cases[] = {
        {"triangles", [](orv::EncodeScope& s) { s.drawTriangles(6, 0); }, {true, false, false, false}},
        {"four vertices: one whole triangle", [](orv::EncodeScope& s) { s.drawTriangles(4, 3); },
         {false, false, false, false}},
        {"instanced", [](orv::EncodeScope& s) { s.drawTrianglesInstanced(6, 0, 2, 0); },
         {true, true, false, false}},
        {"from instance 1", [](orv::EncodeScope& s) { s.drawTrianglesInstanced(6, 0, 1, 1); },
         {false, true, false, false}},
        {"strip", [](orv::EncodeScope& s) { s.drawTriangleStripInstanced(4, 6, 2); }, {true, true, false, false}},
        {"indexed", [&](orv::EncodeScope& s) { s.drawIndexedTriangles(indexBuffer, 6); },
         {true, false, false, false}},
        {"indexed instanced", [&](orv::EncodeScope& s) { s.drawIndexedTrianglesInstanced(indexBuffer, 6, 2); },
         {true, true, false, false}},
        {"wireframe: the quarter's edges alone",
         [](orv::EncodeScope& s) {
             // Lines cover about a pixel along each edge and the diagonal, all well away from the
             // sampled points, so the quarter counts as unpainted.
             s.setFillMode(orv::EncodeScope::FillMode::Lines);
             s.drawTriangles(6, 0);
         },
         {false, false, false, false}},
        {"setPipeline fills again", [&](orv::EncodeScope& s) {
             s.setFillMode(orv::EncodeScope::FillMode::Lines);
             // Binding a pipeline puts the fill mode back to filled, so a caller that wants lines
             // has to ask for them after setPipeline.
             s.setPipeline(pipeline);
             s.drawTriangles(6, 0);
         },
         {true, false, false, false}},
        {"indexed from, negative offset",
         [&](orv::EncodeScope& s) { s.drawIndexedTrianglesInstancedFrom(offsetBuffer, 6, 2, -6, 1, 1); },
         {false, true, false, false}},
    };
    // The cases use EXPECT, so one that fails is reported under its name and the rest still run.
    for (const Case& c : cases)
        EXPECT_EQ(drawn(c.draw), c.want) << c.what;
    // The four-vertex list drew its one triangle (vertices 3 to 5): half of the quarter.
    const std::vector<uint8_t> bytes = rig.readBack(*target);
    EXPECT_TRUE(black(rig.pixel16(bytes, kSide, 4, 60)));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, IndirectDrawsReadTheirRecordsWithAndWithoutMultiDrawIndirect) {
    // Two records from byte 16: the quarter at instance 0, then at instance 1.
    const std::vector<uint32_t> records = {0, 0, 0, 0, 6, 1, 0, 0, 6, 1, 0, 1};
    // A record is four words, 16 bytes: vertex count, instance count, first vertex, first
    // instance. The first four zeros are no record but padding, which makes the draw start at a
    // byte offset other than 0.
    auto arguments = rig.bufferOf(records);
    Counts::reset();
    // Put in place after reset(), which needed the table to hold the real command.
    ScopedCommand<PFN_vkCmdDrawIndirect> watch(vk.CmdDrawIndirect, Counts::drawIndirect);
    ASSERT_TRUE(rig.context().capabilities.multiDrawIndirect);
    EXPECT_EQ(drawn([&](orv::EncodeScope& s) { s.drawTrianglesIndirect(arguments, 16, 2); }),
              (Quarters{true, true, false, false}));
    // With multiDrawIndirect both records go out in a single command.
    EXPECT_EQ(Counts::indirectCommands, 1);

    // Cleared by hand rather than with reset(), which would now take the counting function for the
    // real command.
    Counts::indirectCommands = 0;
    Counts::indirectOffsets.clear();
    // Pretends the device lacks the feature, which forces the encoder to record one command for
    // each record. The picture must come out the same.
    rig.context().capabilities.multiDrawIndirect = false;
    EXPECT_EQ(drawn([&](orv::EncodeScope& s) { s.drawTrianglesIndirect(arguments, 16, 2); }),
              (Quarters{true, true, false, false}));
    rig.context().capabilities.multiDrawIndirect = true;
    EXPECT_EQ(Counts::indirectCommands, 2);
    // The second command starts one record further on: 16 + 16 = 32.
    EXPECT_EQ(Counts::indirectOffsets, (std::vector<VkDeviceSize>{16, 32}));

    // Records the caller lets go of once the draw is recorded are still read when the frame runs.
    std::weak_ptr<orv::Buffer> watched;
    EXPECT_EQ(drawn([&](orv::EncodeScope& s) {
                  std::shared_ptr<orv::Buffer> own = rig.bufferOf(records);
                  watched = own;
                  s.drawTrianglesIndirect(own, 16, 2);
                  own.reset();
                  // The caller's own reference is gone, so what keeps the buffer alive here was
                  // taken when the draw was recorded. Without it the GPU would read freed memory,
                  // as the frame has not been submitted yet.
                  EXPECT_FALSE(watched.expired());
              }),
              (Quarters{true, true, false, false}));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, TessellatedPatchesAndTheFullScreenTriangle) {
    auto patches = rig.device->createTessellationPipeline("ps_quarter", "ps_paint", orv::PixelFormat::RGBA16Float,
                                                          false, 64, false, 1);
    ASSERT_TRUE(patches) << ::testing::PrintToString(rig.capture.engineTexts(2));
    // Six halves of 1.0 a patch; patch 1's factors are 0, so the tessellator drops it.
    std::vector<uint16_t> factors(24, 0x3C00);
    // Six factors a patch, four for the edges and two for the inside, so patch 1 owns elements 6
    // to 11. An edge factor of 0 makes the tessellator discard the whole patch.
    for (int i = 6; i < 12; ++i)
        factors[i] = 0;
    auto factorBuffer = rig.bufferOf(factors);
    ASSERT_TRUE(rig.draw(PassRig::passInto(*target, "patches"), [&](orv::EncodeScope& s) {
        s.setPipeline(patches);
        s.setTessellationFactorBuffer(factorBuffer);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        s.drawQuadPatches(4);
    }));
    // The first four samples sit four pixels right of and four above the bottom-left corner of a
    // quarter, one for each patch in order: bottom-left, bottom-right, top-left, top-right.
    const std::vector<uint8_t> bytes = rig.readBack(*target);
    EXPECT_TRUE(painted(rig.pixel16(bytes, kSide, 4, 60)));  // patch 0, the bottom-left corner
    EXPECT_TRUE(black(rig.pixel16(bytes, kSide, 36, 60)));   // patch 1, dropped
    EXPECT_TRUE(painted(rig.pixel16(bytes, kSide, 4, 28)));  // patch 2
    EXPECT_TRUE(painted(rig.pixel16(bytes, kSide, 36, 28))); // patch 3
    EXPECT_TRUE(black(rig.pixel16(bytes, kSide, 60, 4)));    // the far half of patch 3's quarter

    auto full = rig.device->createPipeline("ps_full", "ps_paint", orv::PixelFormat::RGBA16Float, false, false, false,
                                           false, 1);
    ASSERT_TRUE(full);
    ASSERT_TRUE(rig.draw(PassRig::passInto(*target, "full"), [&](orv::EncodeScope& s) {
        s.setPipeline(full);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        // Set after setPipeline, which would otherwise put the mode back to filled and leave
        // nothing to test. If the mode were obeyed, the triangle's edges would miss the sampled
        // points and the quarters would read as unpainted.
        s.setFillMode(orv::EncodeScope::FillMode::Lines); // the full-screen triangle is always filled
        s.drawFullscreenTriangle();
    }));
    EXPECT_EQ(quartersOf(rig, *target), (Quarters{true, true, true, true}));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, PatchesAKernelListedAreDrawnByTheirNumbersWithAndWithoutMultiDrawIndirect) {
    auto patches = rig.device->createTessellationPipeline("ps_quarter", "ps_paint", orv::PixelFormat::RGBA16Float,
                                                          false, 64, false, 1);
    ASSERT_TRUE(patches) << ::testing::PrintToString(rig.capture.engineTexts(2));
    // All four patches could be drawn this time, so the ones missing from the picture are missing
    // because the records did not name them.
    auto factorBuffer = rig.bufferOf(std::vector<uint16_t>(24, 0x3C00)); // four patches cut once
    // The numbers as a kernel's groups list them, and from byte 20 three draws: patch 3, an empty
    // group's draw, then patch 1 from the third slot (the second is a slot left unused).
    const std::vector<uint32_t> numbers = {3, 2, 1};
    // A record is five words, 20 bytes: index count, instance count, first index, vertex offset,
    // first instance. The nines before byte 20 would draw nonsense if they were read. Record one
    // takes slot 0, which is patch 3; record two has no indices; record three takes slot 2, which
    // is patch 1. Patch 2, in slot 1, must stay undrawn.
    const std::vector<uint32_t> records = {9, 9, 9, 9, 9, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 2, 0, 0};
    auto indices = std::make_shared<orv::vulkan::test::TrackedRigBuffer>(rig.context(), 12);
    auto arguments = std::make_shared<orv::vulkan::test::TrackedRigBuffer>(rig.context(), 80);
    // Written straight into the mapped memory before any frame reads it: three words are 12 bytes
    // and twenty are 80.
    std::memcpy(indices->mapped(), numbers.data(), 12);
    std::memcpy(arguments->mapped(), records.data(), 80);
    const auto draw = [&] {
        EXPECT_TRUE(rig.draw(PassRig::passInto(*target, "listed patches"), [&](orv::EncodeScope& s) {
            s.setPipeline(patches);
            s.setTessellationFactorBuffer(factorBuffer);
            s.setUniforms(kPaint.data(), sizeof kPaint);
            s.drawIndexedQuadPatchesIndirect(indices, arguments, 20, 3);
        }));
        return quartersOf(rig, *target);
    };
    Counts::reset();
    ScopedCommand<PFN_vkCmdDrawIndexedIndirect> watch(vk.CmdDrawIndexedIndirect, Counts::drawIndexedIndirect);
    ASSERT_TRUE(rig.context().capabilities.multiDrawIndirect);
    // Patch 1 is the bottom-right quarter and patch 3 the top-right one.
    EXPECT_EQ(draw(), (Quarters{false, true, false, true}));
    EXPECT_EQ(Counts::indexedIndirectCommands, 1);

    Counts::indexedIndirectCommands = 0;
    Counts::indirectOffsets.clear();
    rig.context().capabilities.multiDrawIndirect = false;
    EXPECT_EQ(draw(), (Quarters{false, true, false, true}));
    rig.context().capabilities.multiDrawIndirect = true;
    EXPECT_EQ(Counts::indexedIndirectCommands, 3);
    // One command for each 20-byte record. The empty one at byte 40 is recorded too, since its
    // count is in GPU memory and not known to the encoder.
    EXPECT_EQ(Counts::indirectOffsets, (std::vector<VkDeviceSize>{20, 40, 60}));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, DescriptorSetsAreWrittenOnlyWhenABindingChanged) {
    Counts::reset();
    ScopedCommand<PFN_vkAllocateDescriptorSets> watch(vk.AllocateDescriptorSets, Counts::allocate);
    drawn([](orv::EncodeScope& s) {
        s.drawTriangles(6, 0);
        s.drawTrianglesInstanced(6, 0, 1, 1);
    });
    // Both draws see the same bindings, so the set written for the first serves the second.
    EXPECT_EQ(Counts::allocations, 1);
    drawn([](orv::EncodeScope& s) {
        s.drawTriangles(6, 0);
        // The bytes are the same as before, yet setting them counts as a change: the encoder goes
        // by the call and does not compare contents.
        s.setUniforms(kPaint.data(), sizeof kPaint);
        s.drawTrianglesInstanced(6, 0, 1, 1);
        s.drawTrianglesInstanced(6, 0, 1, 1);
    });
    // Running total: one from the pass above, one for this pass's first draw, one after
    // setUniforms. The last draw reuses the set before it.
    EXPECT_EQ(Counts::allocations, 3);

    // A pipeline without bindings takes no set at all.
    auto white = rig.device->createPipeline("ps_full", "ps_white", orv::PixelFormat::RGBA16Float, false, false, false,
                                            false, 1);
    ASSERT_TRUE(white);
    Counts::allocations = 0;
    ASSERT_TRUE(rig.draw(PassRig::passInto(*target, "white"), [&](orv::EncodeScope& s) {
        s.setPipeline(white);
        s.drawFullscreenTriangle();
    }));
    // The table still holds the counting function, so 0 means that no allocation was even
    // attempted.
    EXPECT_EQ(Counts::allocations, 0);
    const auto p = rig.pixel16(rig.readBack(*target), kSide, 30, 30);
    EXPECT_EQ(p, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, UnboundElementsOfAnArrayReadTheStandInPicture) {
    auto array = rig.device->createPipeline("ps_full", "ps_array", orv::PixelFormat::RGBA16Float, false, false, false,
                                            false, 1);
    ASSERT_TRUE(array) << ::testing::PrintToString(rig.capture.engineTexts(2));
    orv::TextureDescription one;
    one.width = one.height = 1;
    one.format = orv::PixelFormat::RGBA16Float;
    // Half floats: 0x3400 is 0.25 and 0x3C00 is 1. One texel takes four of them, hence the row of
    // 8 bytes.
    const uint16_t quarterRed[4] = {0x3400, 0, 0, 0x3C00};
    auto texture = rig.device->createTexture(one, quarterRed, 8);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(rig.draw(PassRig::passInto(*target, "array"), [&](orv::EncodeScope& s) {
        s.setPipeline(array);
        // The same view fills two elements of the array and the others are left alone, so 0.25 +
        // 0.25 = 0.5 is the red to expect.
        s.setTexture(texture->readView(), 0);
        s.setTexture(texture->readView(), 1);
        s.drawFullscreenTriangle();
    }));
    // Elements 0 and 1 give half a red; the stand-in adds no colour of its own.
    const auto p = rig.pixel16(rig.readBack(*target), kSide, 30, 30);
    EXPECT_NEAR(p[0], 0.5f, 0.01f);
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, DepthAndStencilStatesTestTheirTargets) {
    // Depth cleared to 1; the quarter lies at depth 0.
    auto depth = rig.target(kSide, kSide, orv::PixelFormat::Depth32Float);
    auto withDepth = rig.device->createPipeline("ps_corners", "ps_paint", orv::PixelFormat::RGBA16Float, true, false,
                                                false, false, 1);
    ASSERT_TRUE(depth && withDepth);
    PassDescription d = PassRig::passInto(*target, "depth");
    d.depthTarget = depth.get();
    const auto draw = [&](const std::shared_ptr<orv::Pipeline>& p, const std::shared_ptr<orv::DepthState>& state) {
        // The pipeline and the state are captured by value because the returned function runs
        // after this call's parameters are gone. What it takes by reference belongs to the test
        // and lives long enough.
        return [&, p, state](orv::EncodeScope& s) {
            s.setPipeline(p);
            s.setVertexBuffer(corners, 1);
            s.setUniforms(kPaint.data(), sizeof kPaint);
            s.setDepthState(state);
            s.drawTriangles(6, 0);
            s.setDepthBias(0.5f, 0, 0);
            // On the right the depth target still holds its cleared 1, and the quarter at depth 0
            // is not greater than that. Paint there would mean that the state set between the two
            // draws had not taken effect.
            s.setDepthState(rig.device->createDepthTestState(orv::CompareFunction::Greater, false));
            s.drawTrianglesInstanced(6, 0, 1, 1); // fails the test: nothing on the right
        };
    };
    ASSERT_TRUE(rig.draw(d, draw(withDepth, rig.device->createDepthState(true, true))));
    EXPECT_EQ(quartersOf(rig, *target), (Quarters{true, false, false, false}));

    // Depth and stencil in one picture, named as both, marked where the quarter is drawn.
    auto both = rig.target(kSide, kSide, orv::PixelFormat::Depth32FloatStencil8);
    orv::RenderPipelineDescription request;
    request.vertexFunction = "ps_corners";
    request.fragmentFunction = "ps_paint";
    request.colorFormats = {orv::PixelFormat::RGBA16Float};
    // The pipeline has to name the depth and stencil format of the attachments it is used with,
    // here one format that serves as both.
    request.hasDepth = request.hasStencil = true;
    request.depthFormat = orv::PixelFormat::Depth32FloatStencil8;
    auto withStencil = rig.device->createDescribedPipeline(request);
    ASSERT_TRUE(both && withStencil) << ::testing::PrintToString(rig.capture.engineTexts(2));
    d.depthTarget = d.stencilTarget = both.get();
    // Cleared to 0 while the reference below is 1, so marked and unmarked pixels can be told
    // apart.
    d.stencilClear = 0;
    ASSERT_TRUE(rig.draw(d, [&](orv::EncodeScope& s) {
        s.setPipeline(withStencil);
        s.setVertexBuffer(corners, 1);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        s.setStencilReference(1);
        s.setDepthState(rig.device->createStencilState(orv::StencilMode::Mark));
        s.drawTriangles(6, 0);
        // Outside the mark: the left instance falls on it and is dropped; the right is drawn.
        s.setDepthState(rig.device->createStencilState(orv::StencilMode::Outside));
        s.drawTrianglesInstanced(6, 0, 2, 0);
    }));
    // The left paint comes from the marking draw. The right paint comes from the second draw,
    // where the stencil still holds 0.
    EXPECT_EQ(quartersOf(rig, *target), (Quarters{true, true, false, false}));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, DrawsWriteTheBuffersTheirPassDeclares) {
    auto mark = rig.device->createPipeline("ps_full", "ps_mark", orv::PixelFormat::RGBA16Float, false, false, false,
                                           false, 1);
    ASSERT_TRUE(mark);
    auto marks = std::make_shared<orv::vulkan::test::TrackedRigBuffer>(rig.context(), 16);
    PassDescription d = PassRig::passInto(*target, "writes");
    // The pass has to be told which buffers its draws write. The description holds a plain
    // pointer, so the shared pointer in the test must outlive the draw.
    d.buffersWritten = {marks.get()};
    ASSERT_TRUE(rig.draw(d, [&](orv::EncodeScope& s) {
        s.setPipeline(mark);
        s.setFragmentBuffer(marks, 1);
        s.drawFullscreenTriangle();
    }));
    uint32_t first = 0;
    // The mapped memory is read directly, after the draw has been run through the rig.
    std::memcpy(&first, marks->mapped(), 4);
    EXPECT_EQ(first, 1u);
    {
        // The set of tracked buffers is shared state of the context, so even a look at it takes
        // the mutex.
        std::lock_guard lock(rig.context().trackedBuffersMutex);
        EXPECT_EQ(rig.context().trackedBuffers.count(marks.get()), 1u); // live from its first pass on
    }
    // A buffer the frames do not track cannot be declared written: the pass is not drawn.
    auto plain = rig.bufferOf(std::vector<uint32_t>(4, 0));
    d.buffersWritten = {plain.get()};
    bool called = false;
    // The frame itself still succeeds. Only the pass is dropped, before its callback is called, so
    // a caller learns of it from the report and not from the return value.
    ASSERT_TRUE(rig.draw(d, [&](orv::EncodeScope&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(rig.takeRefusals(),
              std::vector<std::string>{
                  "The pass 'writes' was not drawn: it declares a buffer its draws write that is not one the frame "
                  "graph keeps track of; a buffer a draw writes is made by ComputeDevice::createStorageBuffer.  This "
                  "is a fault in the program."});
}

TEST_F(DrawFixture, ATargetOfFourSamplesResolvesIntoOneOfOne) {
    orv::TextureDescription desc;
    desc.width = desc.height = kSide;
    desc.format = orv::PixelFormat::RGBA16Float;
    desc.samples = 4;
    auto many = rig.device->createRenderTarget(desc);
    // The last argument is the sample count, which has to match the target's four. The fixture's
    // own pipeline has one and cannot be used here.
    auto fourSamples = rig.device->createPipeline("ps_corners", "ps_paint", orv::PixelFormat::RGBA16Float, false,
                                                  false, false, false, 4);
    ASSERT_TRUE(many && fourSamples) << ::testing::PrintToString(rig.capture.engineTexts(2));
    PassDescription d = PassRig::passInto(*many, "resolved");
    // The four-sample contents may be thrown away at the end of the pass, because the resolve has
    // by then written the averaged pixels into the other target.
    d.colorAttachments[0].store = orv::StoreAction::dontCare;
    d.colorAttachments[0].resolveTarget = target.get();
    ASSERT_TRUE(rig.draw(d, [&](orv::EncodeScope& s) {
        s.setPipeline(fourSamples);
        s.setVertexBuffer(corners, 1);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        s.drawTriangles(6, 0);
    }));
    // Read from the one-sample target, so paint here shows that the resolve took place.
    EXPECT_EQ(quartersOf(rig, *target), (Quarters{true, false, false, false}));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, ExhaustedPoolsAreTriedOnceMoreAndReportedEveryTime) {
    Counts::reset();
    // Makes the counting function refuse each allocation without calling the driver.
    Counts::allocationResult = VK_ERROR_OUT_OF_POOL_MEMORY;
    ScopedCommand<PFN_vkAllocateDescriptorSets> watch(vk.AllocateDescriptorSets, Counts::allocate);
    const std::string exhausted =
        "A draw's resources could not be given to the graphics (descriptor pools exhausted).  This is a fault in the "
        "program.";
    EXPECT_EQ(drawn([](orv::EncodeScope& s) {
                  s.drawTriangles(6, 0);
                  s.drawTriangles(6, 0);
              }),
              (Quarters{false, false, false, false}));
    // Each of the two draws tries, gets another pool and tries once more: 2 times 2 is 4. The
    // second draw does not give up early because the first one failed.
    EXPECT_EQ(Counts::allocations, 4);
    // One report for each lost draw, not for each failed attempt. The pass itself goes on, so the
    // target is still cleared and its quarters read black.
    EXPECT_EQ(rig.takeRefusals(), (std::vector<std::string>{exhausted, exhausted}));
    EXPECT_TRUE(rig.frame->descriptorPools.empty()); // given back at completion

    // A pool that runs out once is replaced and the draw made.
    Counts::allocations = 0;
    Counts::allocationResult = VK_SUCCESS;
    // Static because the replacement below must be a lambda without captures to become a function
    // pointer.
    static int failures = 0;
    failures = 1;
    // Laid over the replacement above. Locals are destroyed in reverse order, so this one goes
    // first.
    ScopedCommand<PFN_vkAllocateDescriptorSets> once(
        vk.AllocateDescriptorSets,
        [](VkDevice d, const VkDescriptorSetAllocateInfo* i, VkDescriptorSet* s) -> VkResult {
            // The first call finds 1 and fails; the second finds 0 and goes to the driver. The
            // error differs from the one above, which shows that a fragmented pool is also
            // answered with a new one.
            if (failures-- > 0)
                return VK_ERROR_FRAGMENTED_POOL;
            // Calls the saved pointer, as going through the table would lead straight back here.
            return Counts::realAllocate(d, i, s);
        });
    EXPECT_EQ(drawn([](orv::EncodeScope& s) { s.drawTriangles(6, 0); }), (Quarters{true, false, false, false}));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST_F(DrawFixture, ViewportsSetTheScissorOfTheirPixels) {
    Counts::reset();
    ScopedCommand<PFN_vkCmdSetScissor> watch(vk.CmdSetScissor, Counts::setScissor);
    // Runs a pass with the given calls and returns the last scissor recorded as x, y, width,
    // height. The 64-bit elements hold signed offsets and unsigned extents alike without a
    // narrowing conversion.
    const auto scissorAfter = [&](const std::function<void(orv::EncodeScope&)>& calls) {
        EXPECT_TRUE(rig.draw(PassRig::passInto(*target, "viewports"), calls));
        const VkRect2D r = Counts::scissor;
        return std::array<int64_t, 4>{r.offset.x, r.offset.y, r.extent.width, r.extent.height};
    };
    // A pass that sets nothing still gets a scissor, one that covers the whole target.
    EXPECT_EQ(scissorAfter([](orv::EncodeScope&) {}), (std::array<int64_t, 4>{0, 0, kSide, kSide}));
    // The viewport runs from 0.5 to 10.5. Rounding outwards gives 0 to 11, so pixels it covers in
    // part are kept.
    EXPECT_EQ(scissorAfter([](orv::EncodeScope& s) { s.setViewport(0.5, 0.5, 10, 10); }),
              (std::array<int64_t, 4>{0, 0, 11, 11}));
    // From -10 to 74, cut to the target's 0 to 64. Vulkan does not allow a negative scissor
    // offset.
    EXPECT_EQ(scissorAfter([](orv::EncodeScope& s) { s.setViewport(-10, -10, kSide + 20, kSide + 20); }),
              (std::array<int64_t, 4>{0, 0, kSide, kSide}));
    // The scissor and the viewport are intersected: 8 to 64 with 0 to 32 leaves 8 to 32, which is
    // 24 wide. The scissor set first survives the later viewport.
    EXPECT_EQ(scissorAfter([](orv::EncodeScope& s) {
                  s.setScissor({8, 8, 56, 56}); // ends on the right and bottom edges
                  s.setViewport(0, 0, 32, 32);
              }),
              (std::array<int64_t, 4>{8, 8, 24, 24}));
    // An empty rectangle lifts the scissor rather than hiding everything, so the whole target is
    // open again.
    EXPECT_EQ(scissorAfter([](orv::EncodeScope& s) {
                  s.setScissor({8, 8, 8, 8});
                  s.setScissor({0, 0, 0, 0});
              }),
              (std::array<int64_t, 4>{0, 0, kSide, kSide}));

    // Drawing is clipped to the viewport's pixels: the lower half of a viewport over the top-left
    // quarter, both instances, the second of which lies past the viewport's right edge.
    ASSERT_TRUE(rig.draw(PassRig::passInto(*target, "clipped"), [&](orv::EncodeScope& s) {
        s.setPipeline(pipeline);
        s.setVertexBuffer(corners, 1);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        // Clip space now maps to pixels 0 to 32 on both axes. Instance 0 fills x from 0 to 16 and
        // instance 1 from 16 to 32, both with y from 16 to 32.
        s.setViewport(0, 0, kSide / 2, kSide / 2);
        s.drawTrianglesInstanced(6, 0, 2, 0);
    }));
    const std::vector<uint8_t> bytes = rig.readBack(*target);
    // Two points inside the painted strip, one in each instance, then one to the right of the
    // viewport, one in its upper half and one below it.
    EXPECT_TRUE(painted(rig.pixel16(bytes, kSide, 8, 24)));
    EXPECT_TRUE(painted(rig.pixel16(bytes, kSide, 24, 24)));
    EXPECT_TRUE(black(rig.pixel16(bytes, kSide, 40, 24)));
    EXPECT_TRUE(black(rig.pixel16(bytes, kSide, 24, 8)));
    EXPECT_TRUE(black(rig.pixel16(bytes, kSide, 24, 40)));
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST(EncoderInPlace, ReadInPlaceRunsThroughAClassicRenderPassWithBarriersBetweenDraws) {
    PassRig rig;
    ASSERT_TRUE(rig.ok());
    // The classic render pass is the path for devices without local read. On a device that has it,
    // this test would exercise something else, so it stops here.
    ASSERT_FALSE(rig.context().capabilities.localRead) << "lavapipe was expected to lack local read";
    auto target = rig.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
    ASSERT_TRUE(target);
    Picture& picture = *static_cast<VulkanRenderTarget&>(*target).picture;
    ASSERT_TRUE(picture.readInPlace);
    auto brighten = rig.device->createPipeline("ps_full", "ps_brighten", orv::PixelFormat::RGBA16Float, false, false,
                                               false, false, 1);
    auto white = rig.device->createPipeline("ps_full", "ps_white", orv::PixelFormat::RGBA16Float, false, false, false,
                                            false, 1);
    ASSERT_TRUE(brighten && white);

    // Taken before the two replacements below go in, so that the saved pointers are the real
    // commands.
    Counts::reset();
    ScopedCommand<PFN_vkCreateFramebuffer> made(vk.CreateFramebuffer, Counts::createFramebuffer);
    ScopedCommand<PFN_vkDestroyFramebuffer> destroyed(vk.DestroyFramebuffer, Counts::destroyFramebuffer);
    PassDescription d = PassRig::passInto(*target, "in place", {0, 0, 0, 1});
    d.colorAttachments[0].readInPlace = true;
    // Stays at -1 if the callback never runs, which the check for 1 below then catches.
    int framebuffersDuringPass = -1;
    ASSERT_TRUE(rig.draw(d, [&](orv::EncodeScope& s) {
        // Draw 1 waits for nothing; draw 2 reads, draw 3 follows a read; draw 4 neither.
        s.setPipeline(white);
        s.drawFullscreenTriangle();
        s.setPipeline(brighten);
        s.drawFullscreenTriangle();
        s.setPipeline(white);
        s.drawFullscreenTriangle();
        s.drawFullscreenTriangle();
        s.setPipeline(brighten);
        s.drawFullscreenTriangle();
        s.drawFullscreenTriangle();
        // Read while the pass is still being recorded: the framebuffer exists by then, and six
        // draws have shared the one.
        framebuffersDuringPass = Counts::framebuffersMade;
    }));
    EXPECT_EQ(framebuffersDuringPass, 1);
    // The GPU uses the framebuffer until the frame is done, so it must not be destroyed when the
    // pass ends.
    EXPECT_EQ(Counts::framebuffersDestroyed, 1); // at the frame's completion
    const std::vector<std::string>& texts = rig.frame->barrierTexts;
    // The frame's list also holds barriers of other kinds, so the ones between draws are picked
    // out by their text.
    std::vector<std::string> byRegion;
    for (const std::string& text : texts)
        if (text.find("by region") != std::string::npos)
            byRegion.push_back(text);
    const auto line = [](int draw) {
        return "pass 'in place', before draw " + std::to_string(draw) +
               ": 'target 1, 64 by 64 RGBA16Float' GENERAL -> GENERAL, by region, after fragment shaders and colour "
               "output, before fragment shaders and colour output";
    };
    // A draw needs a barrier if it reads the target or follows one that did. Draws 2, 5 and 6
    // read, and draw 3 overwrites what draw 2 read. Draw 4 is a plain write after a plain write,
    // which colour output already keeps in order.
    EXPECT_EQ(byRegion, (std::vector<std::string>{line(2), line(3), line(5), line(6)}));
    // White, then a quarter more red twice: red stays at 1, clamped by the half float only past 1.
    const auto p = rig.pixel16(rig.readBack(*target), kSide, 20, 20);
    // Draws 3 and 4 put red back to 1, wiping out draw 2. Draws 5 and 6 each add 0.25: 1, then
    // 1.25, then 1.5. A half-float target keeps values above 1, and a missed barrier could lose
    // one of the steps.
    EXPECT_NEAR(p[0], 1.5f, 0.01f);
    EXPECT_NEAR(p[1], 1.0f, 0.01f);
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

TEST(EncoderInFrame, TheFrameBeginsItsPassesOnTheLiveEncoder) {
    PassRig rig;
    ASSERT_TRUE(rig.ok());
    auto target = rig.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
    auto pipeline = rig.device->createPipeline("ps_corners", "ps_paint", orv::PixelFormat::RGBA16Float, false, false,
                                               false, false, 1);
    ASSERT_TRUE(target && pipeline);
    auto corners = rig.bufferOf(kCorners);
    // Builds a frame directly instead of using rig.draw, so that two passes and a read-back share
    // one submission.
    std::unique_ptr<Frame> frame = makeFrame(rig.support());
    ASSERT_TRUE(frame);
    // Two passes: the second loads what the first drew and adds the other bottom quarter.
    frame->addPass(PassRig::passInto(*target, "first"), [&](orv::EncodeScope& s) {
        s.setPipeline(pipeline);
        s.setVertexBuffer(corners, 1);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        s.drawTriangles(6, 0);
    });
    PassDescription second = PassRig::passInto(*target, "second");
    // Replaces the default clear. With it the second pass would wipe the bottom-left quarter that
    // the first one painted.
    second.colorAttachments[0].load = orv::LoadAction::load;
    frame->addPass(second, [&](orv::EncodeScope& s) {
        s.setPipeline(pipeline);
        s.setVertexBuffer(corners, 1);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        s.drawTrianglesInstanced(6, 0, 1, 1);
    });
    // Asked for after both passes and before submit, so the copy is part of the same frame and
    // sees the finished picture. The bytes may be used once wait() has succeeded and ready is set.
    const std::shared_ptr<ReadBack> pixels = frame->readBack(*target);
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    ASSERT_TRUE(pixels->ready);
    // Samples the bytes this frame copied, at the same points quartersOf uses, since quartersOf
    // would make a read-back of its own.
    const auto at = [&](uint32_t x, uint32_t y) { return rig.pixel16(pixels->bytes, kSide, x, y); };
    EXPECT_TRUE(painted(at(12, 52)));
    EXPECT_TRUE(painted(at(52, 52)));
    EXPECT_TRUE(black(at(12, 12)));
    EXPECT_TRUE(black(at(52, 12)));
    // Destroyed before the reports are taken, so that anything its destruction reports is caught
    // as well.
    frame.reset();
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}
