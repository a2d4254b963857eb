// The checks a render pass goes through before it is begun, over pictures without images: every
// refusal with its words, the per-pass state of passes that are drawn, the uses they declare and
// the clear values of integer targets.

#include "render/RenderTarget.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/passes/PassChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

using namespace orv::vulkan;
using namespace orv::vulkan::detail;
using orv::LoadAction;
using orv::PixelFormat;

namespace {

// A target that stands for a picture of the test's own; never asked anything.
class FakeTarget final : public orv::RenderTarget {
public:
    // Gives an empty description. The sizes, formats and sample counts that the checks compare
    // come from the Picture behind a target, not from the target.
    const orv::TextureDescription& size() const override { return description_; }
    // Aborts, as targetView() does, so a check that went to the target itself instead of looking
    // up its Picture would end the run at once.
    const orv::TextureReadView& readView() const override { std::abort(); }
    orv::TextureTargetView& targetView() override { std::abort(); }

private:
    orv::TextureDescription description_;
};

// Plays the device for checkPass: a target's address is the key to the Picture that describes it.
// The targets vector owns the objects behind those addresses, so a target stays valid as long as
// its Bench does.
struct Bench {
    std::map<orv::RenderTarget*, std::unique_ptr<Picture>> pictures;
    std::vector<std::unique_ptr<FakeTarget>> targets;
    // The first value is the name that refusals print for the card. The limit of 8 colour targets
    // is what the pass of nine runs into, and local read starts switched off.
    PassFacts facts{"the card", 8, false};

    // A target of this device.
    orv::RenderTarget* make(const std::string& name, PixelFormat format, uint32_t side = 64, uint32_t samples = 1) {
        auto picture = std::make_unique<Picture>();
        picture->name = name;
        picture->description.width = side;
        picture->description.height = side;
        picture->description.format = format;
        picture->description.samples = samples;
        // A new picture may be drawn into, sampled and read in place. A case that wants a refusal
        // switches off only the flag it is about, so no other check can answer first.
        picture->target = true;
        picture->readInPlace = true;
        picture->sampled = true;
        targets.push_back(std::make_unique<FakeTarget>());
        // The key is the address of the heap object, which does not move when the vector grows.
        pictures[targets.back().get()] = std::move(picture);
        return targets.back().get();
    }
    // A target of another back end.
    orv::RenderTarget* foreign() {
        // Left out of the map on purpose: the lookup in check() then finds nothing, which is what
        // marks a target as another back end's.
        targets.push_back(std::make_unique<FakeTarget>());
        return targets.back().get();
    }
    // Only for targets from make(); at() throws for a foreign one. Changes through the reference
    // are seen by each check made afterwards.
    Picture& picture(orv::RenderTarget* target) { return *pictures.at(target); }

    std::string check(const PassDescription& d, PassInfo& info) {
        // A null answer means that the target is not of this device, and checkPass turns it into a
        // refusal.
        return checkPass(d, facts, [this](orv::RenderTarget& t) -> Picture* {
            auto found = pictures.find(&t);
            return found == pictures.end() ? nullptr : found->second.get();
        }, info);
    }
    std::string check(const PassDescription& d) {
        PassInfo info;
        return check(d, info);
    }
};

PassColorTarget colour(orv::RenderTarget* target, LoadAction load = LoadAction::clear) {
    PassColorTarget c;
    c.target = target;
    c.load = load;
    return c;
}

} // namespace

// Builds a table of descriptions, each with one thing wrong and the exact words expected, and runs
// it at the end against one Bench. Changes to a Picture must therefore suit all the cases, while a
// description is copied into its case and may be altered for the next.
TEST(PassChecks, PassesThatCannotBeDrawnAreRefusedWithTheirReason) {
    Bench b;
    auto* hdr = b.make("hdr", PixelFormat::RGBA16Float);
    auto* hdr2 = b.make("hdr2", PixelFormat::RGBA16Float);
    auto* small = b.make("small", PixelFormat::RGBA16Float, 32);
    auto* multi = b.make("multi", PixelFormat::RGBA16Float, 64, 4);
    auto* depth = b.make("depth", PixelFormat::Depth32Float);
    auto* stencil = b.make("stencil", PixelFormat::Stencil8);
    auto* both = b.make("both", PixelFormat::Depth32FloatStencil8);
    auto* tiles = b.make("tiles", PixelFormat::RGBA16Float);
    b.picture(tiles).description.tileOnly = true;
    auto* plain = b.make("plain", PixelFormat::RGBA8Unorm);
    b.picture(plain).readInPlace = false;
    b.picture(plain).sampled = false;
    auto* layered = b.make("layered", PixelFormat::RGBA16Float);
    b.picture(layered).layers = 2;
    auto* resolveInto = b.make("resolved", PixelFormat::RGBA16Float);
    auto* foreign = b.foreign();

    struct Case {
        const char* what;
        PassDescription d;
        std::string reason;
    };
    std::vector<Case> cases;
    // The name given here does not turn up in the expected words: checkPass returns the bare
    // reason, and passNotDrawn adds the name.
    const auto pass = [](std::vector<PassColorTarget> colours) {
        PassDescription d;
        d.name = "p";
        d.colorAttachments = std::move(colours);
        return d;
    };
    cases.push_back({"null colour", pass({colour(nullptr)}), "a colour attachment has no target"});
    cases.push_back({"foreign", pass({colour(foreign)}), "its colour target was not made by this Vulkan device"});
    // The second target is the one named, since it is measured against the first: 32 pixels a side
    // against 64.
    cases.push_back({"size", pass({colour(hdr), colour(small)}),
                     "its colour target is small, and every target of one pass must be the same size"});
    // Both are 64 pixels a side, so only the sample counts, 1 and 4, can cause the refusal.
    cases.push_back({"samples", pass({colour(hdr), colour(multi)}),
                     "its colour target is multi, and every target of one pass must hold as many samples a pixel"});
    cases.push_back({"layers", pass({colour(hdr), colour(layered)}),
                     "its colour target is layered, and every target of one pass must hold as many layers "
                     "(RenderPassDescription)"});
    cases.push_back({"twice", pass({colour(hdr), colour(hdr)}), "'hdr' is named twice among its targets"});
    cases.push_back({"depth as colour", pass({colour(depth)}), "'depth' is not a colour target"});
    {
        // Five different targets of one size, so that neither the size check nor the check for a
        // target named twice speaks first. Index 4 is the fifth target, just past the four that
        // can be read in place.
        PassDescription d = pass({colour(hdr), colour(hdr2), colour(b.make("c", PixelFormat::R8Unorm)),
                                  colour(b.make("d", PixelFormat::R8Unorm)), colour(b.make("e", PixelFormat::R8Unorm))});
        d.colorAttachments[4].readInPlace = true;
        cases.push_back({"in place at 4", d,
                         "it reads its colour target 4 ('e') in place, and only the first 4 can be "
                         "(render/vulkan/VulkanBindings): put it among the first"});
    }
    {
        PassDescription d = pass({colour(plain)});
        d.colorAttachments[0].readInPlace = true;
        cases.push_back({"not readable in place", d,
                         "it reads 'plain' in place, and the card cannot read a target of that format so; the effect "
                         "must draw it its second way, which reads a copy"});
    }
    {
        PassDescription d = pass({colour(hdr)});
        // The same description serves two cases: the foreign target is refused for its origin,
        // then replaced by one of this device, which is refused because 'hdr' has a single sample
        // and so nothing to resolve.
        d.colorAttachments[0].resolveTarget = foreign;
        cases.push_back({"foreign resolve", d, "a target it resolves into was not made by this Vulkan device"});
        d.colorAttachments[0].resolveTarget = resolveInto;
        cases.push_back({"one-sample resolve", d,
                         "it resolves 'hdr' into 'resolved'; a target of several samples resolves into one of one "
                         "sample, of its format and size"});
        // Here the source does have several samples, 4, but so does the destination, being the
        // same picture.
        d = pass({colour(multi)});
        d.colorAttachments[0].resolveTarget = multi;
        cases.push_back({"resolve into itself", d,
                         "it resolves 'multi' into 'multi'; a target of several samples resolves into one of one "
                         "sample, of its format and size"});
    }
    {
        PassDescription d;
        d.name = "p";
        d.depthTarget = stencil;
        cases.push_back({"stencil as depth", d,
                         "its depth target 'stencil' is not Depth32Float, Depth16Unorm or Depth32FloatStencil8"});
        // Starts afresh, or the stencil picture set as depth above would still be there and be
        // refused first.
        d = PassDescription{};
        d.depthTarget = depth;
        d.stencilTarget = stencil;
        cases.push_back({"separate depth and stencil", d,
                         "it has a depth target and a separate stencil target, which Vulkan cannot draw into at once "
                         "(it wants both in one picture: Depth32FloatStencil8, named as both)"});
        // Naming one picture as both is the right form, but Depth32Float has no stencil part, so
        // the stencil side is refused.
        d = PassDescription{};
        d.depthTarget = depth;
        d.stencilTarget = depth;
        cases.push_back({"depth alone as both", d, "its stencil target 'depth' is not Stencil8 or Depth32FloatStencil8"});
        d = PassDescription{};
        d.depthTarget = both;
        cases.push_back({"both as depth alone", d,
                         "it names depth and stencil in one picture as its depth or its stencil alone; a pass names "
                         "that target as both"});
        cases.push_back({"nothing", PassDescription{}, "it has no target to draw into"});
    }
    {
        // Nine is one more than the 8 in the Bench's facts. The names differ and the sizes agree,
        // which leaves the count as the only fault.
        std::vector<PassColorTarget> nine;
        for (int i = 0; i < 9; ++i)
            nine.push_back(colour(b.make("t" + std::to_string(i), PixelFormat::R8Unorm)));
        cases.push_back({"too many", pass(nine), "it draws into more colour targets than these graphics allow"});
    }
    cases.push_back({"tile-only loaded", pass({colour(tiles, LoadAction::load)}),
                     "'tiles' lives only in the graphics' tiles and so cannot be loaded"});
    // A value that is neither clear nor don't-care counts as a load, so it is refused for a
    // tile-only target in the same words.
    cases.push_back({"tile-only, a load byte of 7", pass({colour(tiles, LoadAction(7))}),
                     "'tiles' lives only in the graphics' tiles and so cannot be loaded"});
    {
        PassDescription d = pass({colour(hdr)});
        d.reads = {foreign};
        cases.push_back({"foreign read", d, "a target it reads was not made by this Vulkan device"});
        // The lookup takes a reference, so a null entry has to be settled before it is called. It
        // shares its words with a foreign target.
        d.reads = {nullptr};
        cases.push_back({"null read", d, "a target it reads was not made by this Vulkan device"});
        d.reads = {plain};
        cases.push_back({"unsampled read", d, "it reads 'plain', which was made to be drawn into only, never read"});
        // The picture may be sampled, so the refusal comes only from its also being a colour
        // target of the same pass.
        d.reads = {hdr};
        cases.push_back({"reads its own target", d,
                         "it both samples and draws into 'hdr'; a fragment that reads its own target reads it in "
                         "place (ColorAttachment::readInPlace), never by sampling it"});
    }

    // The expectation does not stop the loop, so one run shows all the cases that differ, each
    // labelled by its `what`.
    for (const Case& c : cases)
        EXPECT_EQ(b.check(c.d), c.reason) << c.what;
    EXPECT_EQ(passNotDrawn("(unnamed)", "it has no target to draw into"),
              "The pass '(unnamed)' was not drawn: it has no target to draw into.  This is a fault in the program.");
}

// Takes one description through several stages: accepted without local read, accepted with it,
// then given odd load values. The indices into the uses follow the order sampled pictures, colour
// targets, depth and stencil.
TEST(PassChecks, DrawnPassesFillTheirState) {
    Bench b;
    auto* hdr = b.make("hdr", PixelFormat::RGBA16Float);
    auto* inPlace = b.make("in place", PixelFormat::RGBA8Unorm);
    auto* both = b.make("both", PixelFormat::Depth32FloatStencil8);
    auto* tiles = b.make("tiles", PixelFormat::RGBA16Float);
    b.picture(tiles).description.tileOnly = true;
    auto* sampled = b.make("sampled", PixelFormat::RGBA16Float, 16); // reads need not match the size

    PassDescription d;
    // The tile-only target is accepted here because its contents are not asked for: don't-care,
    // where load was refused.
    d.colorAttachments = {colour(hdr), colour(inPlace, LoadAction::load), colour(tiles, LoadAction::dontCare)};
    d.colorAttachments[1].readInPlace = true;
    d.depthTarget = both;
    d.stencilTarget = both;
    d.depthLoad = LoadAction::load;
    d.reads = {sampled};
    PassInfo info;
    // An empty string means accepted. The test stops here otherwise, because what follows reads
    // the info that the check fills in.
    ASSERT_EQ(b.check(d, info), "");
    EXPECT_EQ(info.name, "(unnamed)");
    EXPECT_EQ(info.colorFormats,
              (std::vector<PixelFormat>{PixelFormat::RGBA16Float, PixelFormat::RGBA8Unorm, PixelFormat::RGBA16Float}));
    // One bit for each colour target, by index: only target 1 is read in place, so the mask is 1
    // << 1 = 2.
    EXPECT_EQ(info.readInPlaceMask, 2u);
    EXPECT_EQ(info.depthPicture, &b.picture(both));
    EXPECT_EQ(info.stencilPicture, &b.picture(both));
    // Taken from the targets, not from the sampled picture, which is 16 wide.
    EXPECT_EQ(info.width, 64u);
    EXPECT_TRUE(info.classic); // the card has no local read
    EXPECT_EQ(info.sampled.size(), 1u);
    // Three colour targets and one for 'both', which counts once although it is named as depth and
    // as stencil.
    EXPECT_EQ(info.targets.size(), 4u);

    // Sampled first; the in-place target in GENERAL keeps its contents (load); one use for depth and
    // stencil, kept because depth loads.
    const std::vector<PictureUse> uses = passPictureUses(d, info);
    // One sampled picture, three colour targets and one depth and stencil picture make five. The
    // test must stop on any other count, since it goes on to index them.
    ASSERT_EQ(uses.size(), 5u);
    EXPECT_EQ(uses[0].picture, &b.picture(sampled));
    EXPECT_EQ(uses[0].layout, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL);
    // Use 1 is 'hdr': a target that is cleared needs none of its old contents. The don't-care
    // target, use 3, is discarded likewise.
    EXPECT_TRUE(uses[1].discard);
    EXPECT_EQ(uses[1].layout, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(uses[2].layout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_FALSE(uses[2].discard);
    EXPECT_NE(uses[2].access & VK_ACCESS_2_INPUT_ATTACHMENT_READ_BIT, 0u);
    EXPECT_TRUE(uses[3].discard);
    EXPECT_EQ(uses[4].picture, &b.picture(both));
    EXPECT_FALSE(uses[4].discard);

    // With local read the in-place target is in the local-read layout and the pass is not classic.
    b.facts.localRead = true;
    // The same description is checked again after the facts change, since the choice between
    // classic and local read is made in the check and kept in info.
    ASSERT_EQ(b.check(d, info), "");
    EXPECT_FALSE(info.classic);
    EXPECT_EQ(passPictureUses(d, info)[2].layout, VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR);

    // A load byte outside clear and don't-care keeps the contents, as load does.
    d.colorAttachments[0].load = LoadAction(7);
    d.depthLoad = LoadAction::clear;
    d.stencilLoad = LoadAction(9);
    // No new check is needed: only load values changed, and those are read from the description.
    // Depth now clears but stencil's 9 counts as a load, and one part that must be kept keeps the
    // whole picture.
    const std::vector<PictureUse> kept = passPictureUses(d, info);
    EXPECT_FALSE(kept[1].discard);
    EXPECT_FALSE(kept[4].discard);
    EXPECT_EQ(loadOperation(LoadAction(7)), VK_ATTACHMENT_LOAD_OP_LOAD);
    // Unknown values go opposite ways: an unknown load keeps the contents, an unknown store drops
    // them.
    EXPECT_EQ(storeOperation(orv::StoreAction(7)), VK_ATTACHMENT_STORE_OP_DONT_CARE);

    // A depth-only pass is drawn.
    PassDescription depthOnly;
    depthOnly.depthTarget = b.make("depth", PixelFormat::Depth32Float);
    EXPECT_EQ(b.check(depthOnly), "");
}

// Converting a negative, too large or NaN float to an unsigned integer is undefined in C++, so
// each needs an answer of its own: -1 becomes 0, 5e9 stops at 4294967295, the largest 32-bit
// value, 7.9 loses its fraction and NaN becomes 0.
TEST(PassChecks, IntegerTargetsClearToWholeNumbers) {
    const VkClearColorValue u = clearColorOf(PixelFormat::R32Uint, {-1.0f, 5e9f, 7.9f, NAN});
    EXPECT_EQ(u.uint32[0], 0u);
    EXPECT_EQ(u.uint32[1], 4294967295u);
    EXPECT_EQ(u.uint32[2], 7u);
    EXPECT_EQ(u.uint32[3], 0u);
    // A float format takes the values as they are, the negative one included.
    const VkClearColorValue f = clearColorOf(PixelFormat::RGBA16Float, {-1.0f, 0.5f, 2.0f, 1.0f});
    EXPECT_EQ(f.float32[0], -1.0f);
    EXPECT_EQ(f.float32[2], 2.0f);
}
