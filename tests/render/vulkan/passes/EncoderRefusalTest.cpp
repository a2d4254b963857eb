// Every refusal of the live encoder, reported once per pass with the pass's name in front while
// the pass goes on; the silent minimums; and a pass that cannot be begun, reported as not drawn and
// dropped whole.

#include "render/Texture.h"
#include "render/TextureReadView.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanReadView.h"
#include "render/vulkan/pictures/VulkanRenderTarget.h"
#include "tests/render/vulkan/passes/support/PassRig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;
using orv::vulkan::test::ForeignBuffer;
using orv::vulkan::test::PassRig;
using orv::vulkan::test::ScopedCommand;
using Scope = orv::EncodeScope;

namespace {

// Targets in these tests are this many pixels a side. The scissor refusal quotes the number, and
// the quarter that kCorners covers is 32 by 32 pixels because of it.
constexpr uint32_t kSide = 64;
const std::array<float, 4> kPaint = {1.0f, 0.5f, 0.25f, 1.0f};
// Six x, y pairs in clip space: two triangles that together fill x and y from -1 to 0. The size
// matters as much as the shape. Twelve floats are 48 bytes, and the case "a buffer at its end"
// binds at byte 48, so a corner more or less would change what that case tests.
const std::vector<float> kCorners = {-1, -1, 0, -1, -1, 0, -1, 0, 0, -1, 0, 0};

// A read view that derives from the engine's interface but not from VulkanReadView, so the encoder
// has no Vulkan picture to bind for it. It gives the "foreign texture" case a real object to hand
// over, since setTexture takes a reference and cannot be passed null.
class ForeignView final : public orv::TextureReadView {
public:
    const orv::TextureDescription& description() const override { return description_; }

private:
    orv::TextureDescription description_;
};

// Counts the calls that reach vkCmdDraw and passes each one on. The members are static because a
// plain Vulkan function pointer carries no object with it. realDraw has to hold the real command
// before draw is put in its place. Indexed and indirect draws are other Vulkan commands and do not
// show up in this count.
struct DrawCalls {
    static inline int count = 0;
    static inline PFN_vkCmdDraw realDraw = nullptr;
    static VKAPI_ATTR void VKAPI_CALL draw(VkCommandBuffer c, uint32_t v, uint32_t i, uint32_t fv, uint32_t fi) {
        ++count;
        // The real command still runs, so the command buffer holds the same draws as it would
        // without the counter.
        realDraw(c, v, i, fv, fi);
    }
};

} // namespace

// Runs the whole table of faults inside one pass, calling each case twice, then compares the
// collected refusals with the expected texts in order and in number. A second report of the same
// fault, a missing one or an unexpected one all break the comparison. A painted pixel then shows
// that drawing still worked after the refusals, and a second pass shows that what was already
// reported is remembered for one pass only.
TEST(EncoderRefusals, EachIsReportedOncePerPassAndThePassGoesOn) {
    PassRig rig;
    ASSERT_TRUE(rig.ok());
    VulkanContext& context = rig.context();
    const std::string card = context.capabilities.name;
    const uint64_t step = context.properties.limits.minStorageBufferOffsetAlignment;
    // The step a buffer offset must keep to is the card's storage buffer alignment, but at least
    // 16 bytes. A card that reports 4 gives "16" here, and one that reports 256 gives "256". The
    // expected text has to be built from the card at hand, or the test would pass on some cards
    // and fail on others.
    const std::string leastStep = std::to_string(std::max<uint64_t>(16, step));
    const std::string side = std::to_string(kSide);
    auto target = rig.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
    auto sampledTarget = rig.target(kSide, kSide, orv::PixelFormat::RGBA16Float, true);
    // One RGBA16Float texel is four channels of 2 bytes, hence 8 bytes for the data and for the
    // row.
    const uint8_t texel[8] = {};
    orv::TextureDescription one;
    one.width = one.height = 1;
    one.format = orv::PixelFormat::RGBA16Float;
    auto texture = rig.device->createTexture(one, texel, 8);
    ASSERT_TRUE(target && sampledTarget && texture);
    auto corners = rig.bufferOf(kCorners);
    // Six indices of 4 bytes fill these 24 bytes exactly, so a draw of 6 is taken and a draw of 7,
    // which needs 28, is refused.
    auto indices24 = rig.bufferOf(std::vector<uint32_t>{0, 1, 2, 3, 4, 5});
    // Room for three indirect draws of four 32-bit numbers, 16 bytes each. Two draws from byte 16
    // end at 48 and fit, while two from byte 20 would end at 52. The numbers are all zero, so a
    // draw that is taken has no vertices and leaves the target as it was.
    auto records48 = rig.bufferOf(std::vector<uint32_t>(12, 0));
    // Tessellation factors take 12 bytes a patch, so 96 bytes serve 8 patches, and the case that
    // asks for 10 is refused.
    auto factors96 = rig.bufferOf(std::vector<uint8_t>(96, 0));
    auto foreign = std::make_shared<ForeignBuffer>();
    // Unlike the buffers from bufferOf, these two get past the storage buffer check of the listed
    // patches. One case pairs numbers with records48 and is refused at that check; the next pairs
    // it with draws80 and reaches the bounds check. There, 4 indexed draws of 20 bytes from byte
    // 20 need 100 bytes, and the buffer has 80.
    auto numbers = std::make_shared<orv::vulkan::test::TrackedRigBuffer>(context, 16);
    auto draws80 = std::make_shared<orv::vulkan::test::TrackedRigBuffer>(context, 80);
    ForeignView foreignView;
    // The refusal quotes the picture's own name, so the test reads it from the picture and does
    // not spell it out. The cast is unchecked and relies on the rig's targets being
    // VulkanRenderTarget objects.
    const std::string sampledName = static_cast<VulkanRenderTarget&>(*sampledTarget).picture->name;
    // Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot stand in a lambda
    // that returns the pipeline. A failed build therefore comes back as null, and the ASSERT_TRUE
    // lines further down stop the test before such a pipeline is used.
    const auto make = [&](const char* vertex, const char* fragment, orv::PixelFormat format) {
        auto made = rig.device->createPipeline(vertex, fragment, format, false, false, false, false, 1);
        EXPECT_TRUE(made) << vertex << "/" << fragment << ::testing::PrintToString(rig.capture.engineTexts(2));
        return made;
    };
    auto paint = make("ps_corners", "ps_paint", orv::PixelFormat::RGBA16Float);
    // The same two shaders as paint but another colour format. The pass draws into RGBA16Float, so
    // only the format makes this pipeline unfit for it.
    auto forBgra = make("ps_corners", "ps_paint", orv::PixelFormat::BGRA8Unorm);
    auto sample = make("ps_full", "ps_sample", orv::PixelFormat::RGBA16Float);
    auto mark = make("ps_full", "ps_mark", orv::PixelFormat::RGBA16Float);
    auto brighten = make("ps_full", "ps_brighten", orv::PixelFormat::RGBA16Float);
    auto compare = make("ps_full", "ps_compare", orv::PixelFormat::RGBA16Float);
    auto pixels = make("ps_full", "ps_pixels", orv::PixelFormat::RGBA16Float);
    orv::TextureDescription sixteen;
    sixteen.width = sixteen.height = 16;
    sixteen.format = orv::PixelFormat::RGBA16Float;
    const std::vector<uint8_t> texels(16 * 16 * 8, 0);
    // A full chain for a side of 16: levels of 16, 8, 4, 2 and 1 pixels. More than one level is
    // what the "five levels by pixels and a sampler" case needs, since reading by pixel
    // coordinates is refused there for a picture of several levels.
    auto levels = rig.device->createMippedTexture(sixteen, texels.data(), 16 * 8, 5);
    ASSERT_TRUE(compare && pixels && levels);
    const auto nameOf = [](const orv::TextureReadView& view) {
        return static_cast<const VulkanReadView&>(view).picture->name;
    };
    auto patches = rig.device->createTessellationPipeline("ps_quarter", "ps_paint", orv::PixelFormat::RGBA16Float,
                                                          false, 64, false, 1);
    ASSERT_TRUE(paint && forBgra && sample && mark && brighten && patches);
    // Throws away whatever was reported while the objects were made, so that the list taken after
    // the pass holds the pass's own refusals alone.
    rig.takeRefusals();

    // Puts the encoder in a state from which a triangle draw succeeds. What it sets stays for the
    // cases that follow, until one of them sets something else.
    const auto ready = [&](Scope& s) {
        s.setPipeline(paint);
        s.setVertexBuffer(corners, 1);
        s.setUniforms(kPaint.data(), sizeof kPaint);
    };
    // One byte more than the largest uniform block, so the same storage serves the 4096 bytes that
    // are taken and the 4097 that are refused.
    std::vector<uint8_t> big(4097, 0);
    struct Case {
        // Not just a label: run compares it with the title of the last case to decide when to take
        // a capability away, so that title has to be changed in both places.
        const char* what;
        std::function<void(Scope&)> call;
        std::string text; // empty: nothing is reported
    };
    // The cases share one encoder and run in this order, so each starts from the state the ones
    // before it left. "No pipeline" has to come before the first call of ready. "Patches of a
    // plain pipeline" names ps_corners/ps_paint because ready set it several cases earlier. "An
    // undeclared target sampled" draws with the pipeline set by "an unbound texture", which in
    // turn needs fragment texture 0 to be still empty. Moving or removing a case can change the
    // text another one gets. Cases with limits come in pairs, such as slot 63 and slot 64, to hold
    // both sides of the edge.
    const std::vector<Case> cases = {
        {"foreign pipeline", [&](Scope& s) { s.setPipeline(nullptr); }, "a draw was handed a pipeline this "
         "Vulkan device did not make (or none), so its draws are not made.  This is a fault in the program."},
        {"no pipeline", [&](Scope& s) { s.drawTriangles(6, 0); }, "a draw was asked for with no pipeline "
         "set, so it is not made.  This is a fault in the program."},
        {"foreign texture", [&](Scope& s) { ready(s); s.setTexture(foreignView, 0); }, "a texture this "
         "Vulkan device did not make was bound, and is not.  This is a fault in the program."},
        {"texture slot 63", [&](Scope& s) { s.setTexture(texture->readView(), 63); }, ""},
        {"texture slot 64", [&](Scope& s) { s.setVertexTexture(texture->readView(), 64); }, "a texture was bound "
         "at index 64; this backend has 64 a stage (VulkanBindings.h).  This is a fault in the program."},
        {"foreign buffer", [&](Scope& s) { s.setFragmentBuffer(foreign, 0); }, "a buffer this Vulkan device "
         "did not make (or none) was bound, and is not.  This is a fault in the program."},
        {"buffer slot 31", [&](Scope& s) { s.setFragmentBuffer(corners, 31); }, ""},
        {"buffer slot 32", [&](Scope& s) { s.setVertexBuffer(corners, 32); }, "a buffer was bound at index "
         "32; this backend has 32 a stage (VulkanBindings.h).  This is a fault in the program."},
        {"uniforms of 4,096 bytes", [&](Scope& s) { s.setUniforms(big.data(), 4096); }, ""},
        {"uniforms of 4,097 bytes", [&](Scope& s) { s.setUniforms(big.data(), 4097); }, "a uniform block of "
         "4097 bytes was set; a block is at most 4096 bytes, and anything larger is a buffer the device "
         "makes once.  This is a fault in the program."},
        {"no uniforms", [&](Scope& s) { s.setUniforms(nullptr, 64); s.setUniforms(big.data(), 0); }, ""},
        {"fragment bytes at 32", [&](Scope& s) { s.setFragmentBytes(big.data(), 4, 32); },
         "4 bytes were set at fragment buffer 32; bytes are at most 4096, at an index below 32 "
         "(VulkanBindings.h).  This is a fault in the program."},
        {"a buffer 8 bytes in", [&](Scope& s) { s.setVertexBufferAt(corners, 8, 3); },
         "a buffer was bound 8 bytes in, which is past its end or not a multiple of " + leastStep +
             ", the least step " + card + " binds a buffer at; "
         "it is not bound.  Bind it from its start, or keep its parts at multiples of 256 bytes."},
        {"a buffer at its end", [&](Scope& s) { s.setVertexBufferAt(corners, 48, 3); },
         "a buffer was bound 48 bytes in, which is past its end or not a multiple of " + leastStep +
             ", the least step " + card + " binds a buffer at; "
         "it is not bound.  Bind it from its start, or keep its parts at multiples of 256 bytes."},
        {"foreign factors", [&](Scope& s) { s.setTessellationFactorBuffer(foreign); }, "tessellation factors "
         "in a buffer this Vulkan device did not make (or none) were bound, and are not.  This is a fault "
         "in the program."},
        {"foreign structure", [&](Scope& s) { s.setFragmentRayStructure(nullptr, 0); }, "a ray structure "
         "this Vulkan device did not make (or none) was bound, and is not.  This is a fault in the program."},
        {"foreign depth state", [&](Scope& s) { s.setDepthState(nullptr); }, "a depth state this Vulkan "
         "device did not make (or none) was set, and is not.  This is a fault in the program."},
        {"viewport without area", [&](Scope& s) { s.setViewport(0, 0, 0, 10); s.setViewport(NAN, 0, 1, 1); },
         "a viewport with no area (or not a number) was set, and is not.  This is a fault in the program."},
        {"scissor 0 by 5", [&](Scope& s) { s.setScissor({0, 0, 0, 5}); },
         "a scissor of 0 by 5 at (0, 0) is not wholly inside the targets (" + side + " by " + side +
             "), and is not set.  This is a fault in the program."},
        {"cull mode 3", [&](Scope& s) { s.setCullMode(Scope::CullMode(3)); }, ""},
        {"6 indices of 24 bytes", [&](Scope& s) { ready(s); s.drawIndexedTriangles(indices24, 6); }, ""},
        {"7 indices of 24 bytes", [&](Scope& s) { s.drawIndexedTriangles(indices24, 7); },
         "a draw asked for 7 indices from the 0-th, which needs 28 bytes, from a buffer holding only 24; it "
         "was refused rather than read past the end.  This is a fault in the program."},
        {"foreign indices", [&](Scope& s) { s.drawIndexedLines(foreign, 2); }, "an indexed draw was handed "
         "an index buffer this Vulkan device did not make (or none), so it is not made.  This is a fault in "
         "the program."},
        {"no instances of foreign indices", [&](Scope& s) { s.drawIndexedTrianglesInstanced(foreign, 6, 0); }, ""},
        {"indirect from 16", [&](Scope& s) { s.drawTrianglesIndirect(records48, 16, 2); }, ""},
        {"indirect from 20", [&](Scope& s) { s.drawTrianglesIndirect(records48, 20, 2); },
         "2 indirect draws were asked for from byte 20 of a buffer of 48 bytes, which needs 52 and a place "
         "a multiple of 4; they were refused rather than read past the end.  This is a fault in the program."},
        {"indirect from 18", [&](Scope& s) { s.drawTrianglesIndirect(records48, 18, 2); },
         "2 indirect draws were asked for from byte 18 of a buffer of 48 bytes, which needs 50 and a place "
         "a multiple of 4; they were refused rather than read past the end.  This is a fault in the program."},
        {"foreign indirect", [&](Scope& s) { s.drawTrianglesIndirect(foreign, 0, 1); }, "an indirect draw "
         "was handed a buffer this Vulkan device did not make (or none), so it is not made.  This is a "
         "fault in the program."},
        {"listed patches from a buffer no kernel writes",
         [&](Scope& s) { s.drawIndexedQuadPatchesIndirect(numbers, records48, 0, 1); },
         "patches whose numbers a kernel wrote were asked for from a buffer that is not a storage buffer "
         "(ComputeDevice::createStorageBuffer), whose writes the frame orders before the draws that read them, "
         "so the draw is not made.  This is a fault in the program."},
        {"listed patches past their draws' end",
         [&](Scope& s) { s.drawIndexedQuadPatchesIndirect(numbers, draws80, 20, 4); },
         "4 indirect draws were asked for from byte 20 of a buffer of 80 bytes, which needs 100 and a place a "
         "multiple of 4; they were refused rather than read past the end.  This is a fault in the program."},
        {"patches past the factors", [&](Scope& s) { s.setTessellationFactorBuffer(factors96); s.drawQuadPatches(10); },
         "a draw of 10 patches was asked, and the tessellation factors bound hold 8; it was refused rather "
         "than read past their end.  This is a fault in the program."},
        {"patches of a plain pipeline", [&](Scope& s) { s.drawQuadPatches(8); },
         "patches were asked of 'ps_corners/ps_paint', which is not a tessellated pipeline "
         "(RenderDevice::createTessellationPipeline), so the draw is not made.  This is a fault in the "
         "program."},
        {"triangles of a patch pipeline", [&](Scope& s) { s.setPipeline(patches); s.drawTriangles(3, 0); },
         "'ps_quarter/ps_paint' is a tessellated pipeline, which draws patches alone (drawQuadPatches), so "
         "the draw is not made.  This is a fault in the program."},
        {"pipeline of other targets", [&](Scope& s) { s.setPipeline(forBgra); s.drawTriangles(6, 0); },
         "the pipeline 'ps_corners/ps_paint' was made for other targets than this pass's (RGBA16Float, 1 samples a "
         "pixel), so its draws are not made.  This is a fault in the program."},
        {"an unbound texture", [&](Scope& s) { s.setPipeline(sample); s.drawFullscreenTriangle(); },
         "'ps_full/ps_sample' reads fragment texture 0 ('picture'), and nothing was bound there, so the "
         "draw is not made.  This is a fault in the program."},
        {"an undeclared target sampled", [&](Scope& s) { s.setTexture(sampledTarget->readView(), 0); s.drawFullscreenTriangle(); },
         "'ps_full/ps_sample' samples '" + sampledName + "', which the pass did not declare among what it "
         "reads, so no barrier orders it after what drew it, and the draw is not made.  Name it in the "
         "pass's reads."},
        {"a colour picture compared", [&](Scope& s) { s.setPipeline(compare); s.setTexture(texture->readView(), 0); s.drawFullscreenTriangle(); },
         "'ps_full/ps_compare' compares '" + nameOf(texture->readView()) + "' ('depths') with a depth, and it is not a "
         "depth picture, so the draw is not made.  Bind a Depth32Float or Depth16Unorm target there."},
        {"five levels by pixels and a sampler",
         [&](Scope& s) { s.setPipeline(pixels); s.setTexture(levels->readView(), 0); s.drawFullscreenTriangle(); },
         "'ps_full/ps_pixels' samples '" + nameOf(levels->readView()) + "' ('picture') both by pixel coordinates, "
         "which Vulkan allows on one level alone, and through a sampler of its levels, so the draw is not made.  "
         "Sample it one way, or bind a picture of one level there."},
        {"an undeclared write", [&](Scope& s) { s.setPipeline(mark); s.setFragmentBuffer(corners, 1); s.drawFullscreenTriangle(); },
         "'ps_full/ps_mark' writes fragment buffer 1, and the buffer bound there is not one the pass declares it "
         "writes, so nothing orders its writes and the draw is not made.  Name it in the pass's "
         "PassDescription::buffersWritten (a buffer made by ComputeDevice::createStorageBuffer)."},
        {"an unmarked read in place", [&](Scope& s) { s.setPipeline(brighten); s.drawFullscreenTriangle(); },
         "'ps_full/ps_brighten' reads its colour target 0 in place, which the pass did not mark so "
         "(ColorAttachment::readInPlace), so nothing orders it after the draws before it, and the draw is not made.  "
         "Mark that target readInPlace."},
        {"wireframe, and uniforms refused again", [&](Scope& s) {
             // Needed because the cases before left another pipeline set and have put zeros in the
             // uniforms along the way. This brings back the pipeline, the corners and the paint
             // that the pixel check after the pass looks for.
             ready(s);
             s.setUniforms(big.data(), 4097); // reported before in this pass; the paint stays
             s.setFillMode(Scope::FillMode::Lines);
             s.drawTriangles(6, 0);
         },
         "wireframe was asked for, which these graphics cannot draw, so triangles are filled."},
        {"a clamped bias", [&](Scope& s) { s.setDepthBias(1, 1, 0.5f); }, "a depth bias asked for a clamp, "
         "which these graphics cannot do, so it is unclamped."},
        {"indirect without first instance", [&](Scope& s) { s.drawTrianglesIndirect(records48, 0, 1); },
         "draws whose numbers a kernel wrote were asked for, and " + card + " does not offer "
         "drawIndirectFirstInstance, which they need; an updated graphics driver is the remedy."},
    };

    // Graphics without wireframe, bias clamps or first instances in indirect draws.
    context.capabilities.fillModeNonSolid = false;
    // Both flags are cleared after the pipelines are built and before the pass is recorded, so the
    // refusals come from the encoder's own calls and not from making a pipeline.
    context.capabilities.depthBiasClamp = false;
    // Keeps what the card really offers, because run changes the flag for single cases and it has
    // to be put back afterwards.
    const bool firstInstance = context.capabilities.drawIndirectFirstInstance;
    // Records the given cases as one pass named name, the name each refusal then starts with. The
    // pass declares target and nothing else, which is why sampling sampledTarget or writing
    // corners counts as undeclared. The draw is expected to return true even when every call in it
    // was refused: a refusal drops a call, not the pass.
    const auto run = [&](const std::string& name, const std::vector<Case>& which) {
        EXPECT_TRUE(rig.draw(PassRig::passInto(*target, name), [&](Scope& s) {
            for (const Case& c : which) {
                // The flag is off for that one case only, as the other indirect cases must get as
                // far as their bounds checks. It is set inside the pass, between calls, so it
                // works only as long as the encoder looks at the capability at the draw and not
                // once when the pass begins.
                context.capabilities.drawIndirectFirstInstance =
                    std::string(c.what) != "indirect without first instance" && firstInstance;
                c.call(s);
                c.call(s); // the same fault again in the same pass is not reported again
            }
        }));
    };
    run("refusals", cases);
    // The table ends with the case that clears the flag, so without this line it would stay off
    // after the pass.
    context.capabilities.drawIndirectFirstInstance = firstInstance;
    std::vector<std::string> want;
    // Silent cases add nothing to the list. The rest keep the table's order, so the comparison
    // also checks that refusals are reported in the order the faults were made.
    for (const Case& c : cases)
        if (!c.text.empty())
            want.push_back("In the pass 'refusals': " + c.text);
    const std::vector<std::string> got = rig.takeRefusals();
    EXPECT_EQ(got.size(), want.size());
    // Goes on to the end of the longer list, with an empty text standing for what the shorter one
    // lacks. One refusal too many or too few is then shown by its text and index and not only as a
    // difference in size, and neither list is read past its end.
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "", i < want.size() ? want[i] : "") << i;

    // The wireframe refusal drew filled: the last draw painted the bottom-left quarter.
    const auto p = rig.pixel16(rig.readBack(*target), kSide, 12, 52);
    // Pixel (12, 52) is in columns 0 to 31 and rows 32 to 63, well inside the quarter the corners
    // cover. Red 1 and green 0.5 are the first two values of kPaint. Had the refused block of 4097
    // zeros replaced the uniforms, both would read 0.
    EXPECT_NEAR(p[0], 1.0f, 0.01f);
    EXPECT_NEAR(p[1], 0.5f, 0.01f);

    // The same fault in the next pass is reported again.
    run("again", {cases[0]});
    // Exactly one refusal is expected although run makes the call twice, and its text carries the
    // new pass's name.
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{"In the pass 'again': " + cases[0].text});
    context.capabilities.fillModeNonSolid = true;
    context.capabilities.depthBiasClamp = true;
}

// Draws with too few vertices, instances, patches or records are dropped without a word, unlike
// the faults of the first test. Several calls pass a null buffer or ask patches of a plain
// pipeline, which would be reported at a larger count, so the count has to be checked before
// anything else.
TEST(EncoderRefusals, DrawsBelowTheirLeastCountsDoNothing) {
    PassRig rig;
    ASSERT_TRUE(rig.ok());
    auto target = rig.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
    auto paint = rig.device->createPipeline("ps_corners", "ps_paint", orv::PixelFormat::RGBA16Float, false, false,
                                            false, false, 1);
    ASSERT_TRUE(target && paint);
    auto corners = rig.bufferOf(kCorners);
    DrawCalls::count = 0;
    // Must come before the swap on the next line. Taken afterwards, realDraw would be the counter
    // itself, and the first draw would call itself without end.
    DrawCalls::realDraw = vk.CmdDraw;
    ScopedCommand<PFN_vkCmdDraw> watch(vk.CmdDraw, DrawCalls::draw);
    ASSERT_TRUE(rig.draw(PassRig::passInto(*target, "minimums"), [&](Scope& s) {
        s.setPipeline(paint);
        s.setVertexBuffer(corners, 1);
        s.setUniforms(kPaint.data(), sizeof kPaint);
        // A line needs 2 vertices and a triangle 3, and the calls below stay one short of that or
        // ask for no instances, patches or records at all.
        s.drawLines(1);
        s.drawTriangles(2, 0);
        s.drawTrianglesInstanced(3, 0, 0, 0);
        s.drawTriangleStripInstanced(2, 0, 1);
        s.drawQuadPatches(0);
        s.drawIndexedTriangles(nullptr, 2);
        s.drawIndexedLines(nullptr, 1);
        s.drawTrianglesIndirect(nullptr, 0, 0);
        s.drawIndexedQuadPatchesIndirect(nullptr, nullptr, 0, 0);
        // Two vertices are the least that make a line, so this draw is made. It also shows that
        // the counter is in place, since a count of 0 would otherwise prove nothing.
        s.drawLines(2);
    }));
    EXPECT_EQ(DrawCalls::count, 1); // the one line
    EXPECT_EQ(rig.takeRefusals(), std::vector<std::string>{});
}

// One bad attachment is enough to keep the whole pass from starting. The test checks that the
// encoding callback is not run, that one refusal says why, and that the frame recorded no barriers
// on the pass's behalf.
TEST(EncoderRefusals, APassThatCannotBeBegunIsReportedAndDroppedWhole) {
    PassRig rig;
    ASSERT_TRUE(rig.ok());
    auto target = rig.target(kSide, kSide, orv::PixelFormat::RGBA16Float);
    ASSERT_TRUE(target);
    PassDescription broken = PassRig::passInto(*target, "");
    // Added after a valid attachment, so the good target in front of it must not get the pass
    // begun or half prepared.
    broken.colorAttachments.push_back(PassColorTarget{});
    bool called = false;
    // The result is true although nothing was drawn: a pass that is dropped is reported and does
    // not make the frame fail.
    ASSERT_TRUE(rig.draw(broken, [&](Scope&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(rig.takeRefusals(),
              std::vector<std::string>{"The pass '(unnamed)' was not drawn: a colour attachment has no target.  This "
                                       "is a fault in the program."});
    // The valid first target would need preparing for drawing if the pass went ahead. An empty
    // list shows that the attachments are checked before any barrier is recorded.
    EXPECT_TRUE(rig.frame->barrierTexts.empty());
}
