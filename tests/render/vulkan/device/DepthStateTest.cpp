/*
 * Checks, with no graphics device, the two steps from a wanted depth and stencil setting to what a
 * pass sets. The makers first turn modes or descriptions into a stored VulkanDepthState and
 * replace numbers out of range; applied() then combines that state with which targets the pass
 * has. Both steps are tables of named cases, with the expected values written as raw numbers in
 * the order of the fields.
 */
#include "render/vulkan/device/VulkanDepthState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orv::vulkan::detail;
using orv::CompareFunction;

namespace {

// The rows below fill this by position, so reordering the members changes what every expected row
// means.
struct Fields {
    bool depthTest, depthWrite;
    uint32_t depthCompare, stencilMode;
    bool describedStencil;
    uint32_t stencilCompare, stencilFail, stencilDepthFail, stencilPass;
    uint8_t readMask, writeMask;
};

// Uses EXPECT throughout, so a failing case shows all its wrong fields at once.
void expectFields(const VulkanDepthState& s, const Fields& f) {
    EXPECT_EQ(s.depthTest, f.depthTest);
    EXPECT_EQ(s.depthWrite, f.depthWrite);
    EXPECT_EQ(s.depthCompare, f.depthCompare);
    EXPECT_EQ(s.stencilMode, f.stencilMode);
    EXPECT_EQ(s.describedStencil, f.describedStencil);
    EXPECT_EQ(s.stencilCompare, f.stencilCompare);
    EXPECT_EQ(s.stencilFail, f.stencilFail);
    EXPECT_EQ(s.stencilDepthFail, f.stencilDepthFail);
    EXPECT_EQ(s.stencilPass, f.stencilPass);
    EXPECT_EQ(s.readMask, f.readMask);
    EXPECT_EQ(s.writeMask, f.writeMask);
}

struct MakerCase {
    const char* name;
    std::shared_ptr<VulkanDepthState> state;
    Fields expected;
};

// Takes the comparisons as plain bytes and casts them, so that a case can give numbers past the
// end of CompareFunction, such as 9 or 200.
orv::DepthStencilDescription description(uint8_t depthCompare, bool write, uint8_t stencilCompare, uint8_t fail,
                                         uint8_t depthFail, uint8_t pass, uint8_t readMask, uint8_t writeMask) {
    orv::DepthStencilDescription d;
    d.depthCompare = static_cast<CompareFunction>(depthCompare);
    d.depthWrite = write;
    d.stencilCompare = static_cast<CompareFunction>(stencilCompare);
    d.stencilFail = fail;
    d.stencilDepthFail = depthFail;
    d.stencilPass = pass;
    d.readMask = readMask;
    d.writeMask = writeMask;
    return d;
}

TEST(VulkanDepthState, Makers) {
    // The fallbacks differ by maker. forDepthTest given 8 or 9 stays at 3, LessEqual, while
    // described turns a depth comparison of 9 or a stencil one of 200 into 7, Always. Stencil
    // operations above 7 become 0, Keep, and 7 itself is let through. forDepth takes write before
    // test, so (false, true) expects test on and write off.
    const std::vector<MakerCase> cases = {
        {"depth written and tested", VulkanDepthState::forDepth(true, true),
         {true, true, 3, 0, false, 7, 0, 0, 0, 255, 255}},
        {"depth neither", VulkanDepthState::forDepth(false, false), {false, false, 3, 0, false, 7, 0, 0, 0, 255, 255}},
        {"depth tested only", VulkanDepthState::forDepth(false, true), {true, false, 3, 0, false, 7, 0, 0, 0, 255, 255}},
        {"stencil mark", VulkanDepthState::forStencil(orv::StencilMode::Mark),
         {false, false, 3, 1, false, 7, 0, 0, 0, 255, 255}},
        {"stencil outside", VulkanDepthState::forStencil(orv::StencilMode::Outside),
         {false, false, 3, 2, false, 7, 0, 0, 0, 255, 255}},
        {"compare greater, written", VulkanDepthState::forDepthTest(CompareFunction::Greater, true),
         {true, true, 4, 0, false, 7, 0, 0, 0, 255, 255}},
        {"compare never", VulkanDepthState::forDepthTest(CompareFunction::Never, false),
         {true, false, 0, 0, false, 7, 0, 0, 0, 255, 255}},
        {"compare 8 keeps LessEqual", VulkanDepthState::forDepthTest(static_cast<CompareFunction>(8), false),
         {true, false, 3, 0, false, 7, 0, 0, 0, 255, 255}},
        {"compare 9 keeps LessEqual", VulkanDepthState::forDepthTest(static_cast<CompareFunction>(9), true),
         {true, true, 3, 0, false, 7, 0, 0, 0, 255, 255}},
        {"described in range", VulkanDepthState::described(description(1, true, 2, 3, 6, 7, 0x0f, 0xf0)),
         {true, true, 1, 0, true, 2, 3, 6, 7, 0x0f, 0xf0}},
        {"described depth compare 9 becomes Always",
         VulkanDepthState::described(description(9, false, 5, 1, 2, 4, 255, 255)),
         {true, false, 7, 0, true, 5, 1, 2, 4, 255, 255}},
        {"described stencil compare 200 becomes Always",
         VulkanDepthState::described(description(0, false, 200, 0, 0, 0, 1, 2)),
         {true, false, 0, 0, true, 7, 0, 0, 0, 1, 2}},
        {"described stencil operations above 7 become Keep",
         VulkanDepthState::described(description(3, true, 7, 8, 9, 255, 255, 255)),
         {true, true, 3, 0, true, 7, 0, 0, 0, 255, 255}},
    };
    for (const MakerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the test on a null state, which the next line would dereference.
        ASSERT_TRUE(c.state);
        expectFields(*c.state, c.expected);
    }
}

struct ApplyCase {
    const char* name;
    std::shared_ptr<VulkanDepthState> state;
    bool depthTarget, stencilTarget;
    // The order here is not that of Fields: the stencil operations come as fail, pass, depth fail,
    // and the comparison follows them.
    AppliedDepthState expected;
};

TEST(VulkanDepthState, AsAPassSetsIt) {
    // The four stencil numbers and the two masks all differ, so swapped fields show up. Compare 2,
    // fail 1, depth fail 3 and pass 6 are expected below as 1, 6, 3, 2.
    const auto described = VulkanDepthState::described(description(4, true, 2, 1, 3, 6, 0x11, 0x22));
    // With a depth target, an untested state keeps the test on but compares with 7, Always, and
    // writes nothing. Without one, test and write go off while the comparison stays, as in the row
    // that still expects 3. The stencil test likewise needs its target, yet the operations are
    // filled in regardless: mark expects 2 and 2 either way. Outside has a write mask of 0, so it
    // leaves the stencil as it found it.
    const std::vector<ApplyCase> cases = {
        {"untested, unwritten depth compares Always and writes nothing", VulkanDepthState::forDepth(false, false),
         true, false, {true, false, 7, false, 0, 0, 0, 7, 255, 255}},
        {"tested and written", VulkanDepthState::forDepth(true, true), true, false,
         {true, true, 3, false, 0, 0, 0, 7, 255, 255}},
        {"no depth target: no test, no write", VulkanDepthState::forDepth(true, true), false, false,
         {false, false, 3, false, 0, 0, 0, 7, 255, 255}},
        {"mark with a stencil target", VulkanDepthState::forStencil(orv::StencilMode::Mark), false, true,
         {false, false, 7, true, 0, 2, 2, 7, 255, 255}},
        {"outside with a stencil target", VulkanDepthState::forStencil(orv::StencilMode::Outside), false, true,
         {false, false, 7, true, 0, 0, 0, 5, 255, 0}},
        {"mark without a stencil target", VulkanDepthState::forStencil(orv::StencilMode::Mark), false, false,
         {false, false, 7, false, 0, 2, 2, 7, 255, 255}},
        {"stencil off", VulkanDepthState::forStencil(orv::StencilMode::Off), true, true,
         {true, false, 7, false, 0, 0, 0, 7, 255, 255}},
        {"described, both targets", described, true, true, {true, true, 4, true, 1, 6, 3, 2, 0x11, 0x22}},
        {"described, no stencil target", described, true, false, {true, true, 4, false, 1, 6, 3, 2, 0x11, 0x22}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows share the described state, so applied() must give its answer without changing
        // the state it is called on.
        const AppliedDepthState a = c.state->applied(c.depthTarget, c.stencilTarget);
        const AppliedDepthState& e = c.expected;
        EXPECT_EQ(a.depthTest, e.depthTest);
        EXPECT_EQ(a.depthWrite, e.depthWrite);
        EXPECT_EQ(a.depthCompare, e.depthCompare);
        EXPECT_EQ(a.stencilTest, e.stencilTest);
        EXPECT_EQ(a.stencilFail, e.stencilFail);
        EXPECT_EQ(a.stencilPass, e.stencilPass);
        EXPECT_EQ(a.stencilDepthFail, e.stencilDepthFail);
        EXPECT_EQ(a.stencilCompare, e.stencilCompare);
        EXPECT_EQ(a.readMask, e.readMask);
        EXPECT_EQ(a.writeMask, e.writeMask);
    }
}

} // namespace
