/*
 * Decides whether a described render pass can be drawn, and turns its description into the facts
 * and Vulkan values that recording needs. checkPass comes first: a Checker goes over the colour
 * targets, then depth and stencil, and gathers their pictures and common size in PassInfo; rules
 * that span several targets and the sampled reads follow. The first broken rule ends the check
 * with its reason. Only a PassInfo that passed may go to passPictureUses, which walks it in step
 * with the description's colour attachments.
 */
#include "render/vulkan/passes/PassChecks.h"

#include "render/RenderTarget.h"
#include "render/vulkan/pictures/Picture.h"

#include <algorithm>
#include <cmath>

namespace orv::vulkan::detail {

namespace {

using orv::PixelFormat;

bool isDepthFormat(PixelFormat f) {
    return f == PixelFormat::Depth32Float || f == PixelFormat::Depth16Unorm || f == PixelFormat::Depth32FloatStencil8;
}

bool isStencilFormat(PixelFormat f) {
    return f == PixelFormat::Stencil8 || f == PixelFormat::Depth32FloatStencil8;
}

bool isColourFormat(PixelFormat f) {
    return !isDepthFormat(f) && !isStencilFormat(f);
}

// Chooses the union member that clearColorOf fills. An unsigned format missing here would be
// cleared with the bit pattern of a float: 1.0 would arrive as 1065353216.
bool isIntegerFormat(PixelFormat f) {
    return f == PixelFormat::R16Uint || f == PixelFormat::R32Uint || f == PixelFormat::R8Uint;
}

// Carries what the target checks share: the first target to pass through sets the size, samples
// and layers in info_, and later ones are held to them. It keeps references, so the facts, the
// lookup and the info must outlive it.
class Checker {
public:
    Checker(const PassFacts& facts, const PictureLookup& lookup, PassInfo& info)
        : facts_(facts), lookup_(lookup), info_(info) {}

    // The checks every target goes through; a null target passes with a null picture.
    std::string target(orv::RenderTarget* target, const std::string& word, Picture*& picture) {
        picture = nullptr;
        if (!target)
            return {};
        Picture* p = lookup_(*target);
        if (!p)
            return "its " + word + " target was not made by this Vulkan device";
        const uint32_t samples = std::max(1u, p->description.samples);
        const uint32_t layers = std::max(1u, p->layers);
        // The first target present sets the measure, whichever kind it is: a pass with only depth
        // takes its size from the depth target. With colour 0 at 1920 by 1080, a depth target of
        // 1280 by 720 is refused here.
        if (!known_) {
            known_ = true;
            info_.width = p->description.width;
            info_.height = p->description.height;
            info_.samples = samples;
            info_.layers = layers;
        } else {
            const std::string start = "its " + word + " target is " + p->name;
            if (p->description.width != info_.width || p->description.height != info_.height)
                return start + ", and every target of one pass must be the same size";
            if (samples != info_.samples)
                return start + ", and every target of one pass must hold as many samples a pixel";
            if (layers != info_.layers)
                return start + ", and every target of one pass must hold as many layers (RenderPassDescription)";
        }
        // The set holds resolve targets too, so a picture cannot be colour target 1 and also
        // receive the resolve of colour target 0. checkPass asks the same set later about the
        // sampled reads.
        if (!info_.targets.insert(p).second)
            return "'" + p->name + "' is named twice among its targets";
        picture = p;
        return {};
    }

    // Fills colorPictures, colorFormats and resolvePictures in step, with a null where nothing is
    // resolved, so index i means colour attachment i in the three of them and bit i in the
    // in-place mask. The first fault returns at once and leaves them partly filled.
    std::string colourTargets(const PassDescription& d) {
        for (size_t i = 0; i < d.colorAttachments.size(); ++i) {
            const PassColorTarget& colour = d.colorAttachments[i];
            if (!colour.target)
                return "a colour attachment has no target";
            Picture* p = nullptr;
            if (std::string why = target(colour.target, "colour", p); !why.empty())
                return why;
            if (!isColourFormat(p->description.format))
                return "'" + p->name + "' is not a colour target";
            if (colour.readInPlace) {
                // The index counts from 0, so targets 0 to 3 pass. Reading targets 0 and 2 in
                // place gives the mask 1 | 4 = 5.
                if (i >= 4)
                    return "it reads its colour target " + std::to_string(i) + " ('" + p->name +
                           "') in place, and only the first 4 can be (render/vulkan/VulkanBindings): put it among "
                           "the first";
                if (!p->readInPlace)
                    return "it reads '" + p->name + "' in place, and " + facts_.graphicsName +
                           " cannot read a target of that format so; the effect must draw it its second way, which "
                           "reads a copy";
                info_.readInPlaceMask |= 1u << i;
            }
            Picture* resolve = nullptr;
            if (colour.resolveTarget) {
                // Looked up directly and not through target(): a resolve target holds one sample,
                // and the equal-samples rule there would refuse it beside a source of four.
                resolve = lookup_(*colour.resolveTarget);
                if (!resolve)
                    return "a target it resolves into was not made by this Vulkan device";
                const bool fits = p->description.samples >= 2 && resolve->description.samples == 1 &&
                                  p->description.format == resolve->description.format &&
                                  p->description.width == resolve->description.width &&
                                  p->description.height == resolve->description.height;
                if (!fits)
                    return "it resolves '" + p->name + "' into '" + resolve->name +
                           "'; a target of several samples resolves into one of one sample, of its format and size";
                if (!info_.targets.insert(resolve).second)
                    return "'" + resolve->name + "' is named twice among its targets";
            }
            info_.colorPictures.push_back(p);
            info_.colorFormats.push_back(p->description.format);
            info_.resolvePictures.push_back(resolve);
        }
        return {};
    }

private:
    const PassFacts& facts_;
    const PictureLookup& lookup_;
    PassInfo& info_;
    bool known_ = false;
};

} // namespace

bool loadDiscards(orv::LoadAction action) {
    return orv::actingLoad(action) != orv::LoadAction::load;
}

VkAttachmentLoadOp loadOperation(orv::LoadAction action) {
    switch (orv::actingLoad(action)) {
    case orv::LoadAction::clear:
        return VK_ATTACHMENT_LOAD_OP_CLEAR;
    case orv::LoadAction::dontCare:
        return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    default:
        return VK_ATTACHMENT_LOAD_OP_LOAD;
    }
}

// Only an acting store keeps the target's own samples. A resolve happens whatever this says, so a
// target of several samples can be dropped once it is resolved.
VkAttachmentStoreOp storeOperation(orv::StoreAction action) {
    return orv::actingStore(action) == orv::StoreAction::store ? VK_ATTACHMENT_STORE_OP_STORE
                                                               : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

std::string passNotDrawn(const std::string& passName, const std::string& reason) {
    return "The pass '" + passName + "' was not drawn: " + reason + ".  This is a fault in the program.";
}

std::string checkPass(const PassDescription& d, const PassFacts& facts, const PictureLookup& lookup, PassInfo& info) {
    info = PassInfo{};
    // Set before the checks, because the caller names the pass in its error text even when they
    // fail.
    info.name = d.name.empty() ? "(unnamed)" : d.name;
    Checker check(facts, lookup, info);
    if (std::string why = check.colourTargets(d); !why.empty())
        return why;

    if (std::string why = check.target(d.depthTarget, "depth", info.depthPicture); !why.empty())
        return why;
    // One target named as both must skip target(), which would find it already in the set and
    // refuse it as named twice.
    if (d.stencilTarget && d.stencilTarget == d.depthTarget) {
        info.stencilPicture = info.depthPicture;
    } else if (std::string why = check.target(d.stencilTarget, "stencil", info.stencilPicture); !why.empty()) {
        return why;
    }
    Picture* depth = info.depthPicture;
    Picture* stencil = info.stencilPicture;
    if (depth && !isDepthFormat(depth->description.format))
        return "its depth target '" + depth->name + "' is not Depth32Float, Depth16Unorm or Depth32FloatStencil8";
    if (stencil && !isStencilFormat(stencil->description.format))
        return "its stencil target '" + stencil->name + "' is not Stencil8 or Depth32FloatStencil8";
    if (depth && stencil && depth != stencil)
        return "it has a depth target and a separate stencil target, which Vulkan cannot draw into at once (it wants "
               "both in one picture: Depth32FloatStencil8, named as both)";
    if (depth && depth == stencil && depth->description.format != PixelFormat::Depth32FloatStencil8)
        return "it names '" + depth->name +
               "' as its depth and its stencil, and only depth and stencil in one picture (Depth32FloatStencil8) can "
               "be both";
    const bool alone = (depth && !stencil && depth->description.format == PixelFormat::Depth32FloatStencil8) ||
                       (stencil && !depth && stencil->description.format == PixelFormat::Depth32FloatStencil8);
    if (alone)
        return "it names depth and stencil in one picture as its depth or its stencil alone; a pass names that "
               "target as both";
    if (info.colorPictures.empty() && !depth && !stencil)
        return "it has no target to draw into";
    if (info.colorPictures.size() > facts.maxColorAttachments)
        return "it draws into more colour targets than these graphics allow";

    const auto tileOnlyLoaded = [](Picture* p, orv::LoadAction load) {
        return p && p->description.tileOnly && !loadDiscards(load);
    };
    for (size_t i = 0; i < info.colorPictures.size(); ++i)
        if (tileOnlyLoaded(info.colorPictures[i], d.colorAttachments[i].load))
            return "'" + info.colorPictures[i]->name + "' lives only in the graphics' tiles and so cannot be loaded";
    if (tileOnlyLoaded(depth, d.depthLoad))
        return "'" + depth->name + "' lives only in the graphics' tiles and so cannot be loaded";
    // With one picture as both, the two load actions are judged apart: clearing depth but loading
    // stencil is still refused for a tile-only picture.
    if (tileOnlyLoaded(stencil, d.stencilLoad))
        return "'" + stencil->name + "' lives only in the graphics' tiles and so cannot be loaded";

    for (orv::RenderTarget* read : d.reads) {
        Picture* p = read ? lookup(*read) : nullptr;
        if (!p)
            return "a target it reads was not made by this Vulkan device";
        if (!p->sampled)
            return "it reads '" + p->name + "', which was made to be drawn into only, never read";
        // Sampling needs the read-only layout and drawing needs an attachment layout, and the
        // picture is declared in one layout for the whole pass. Since the set includes resolve
        // targets, sampling one of those is refused as well.
        if (info.targets.count(p))
            return "it both samples and draws into '" + p->name +
                   "'; a fragment that reads its own target reads it in place (ColorAttachment::readInPlace), never by "
                   "sampling it";
        info.sampled.insert(p);
    }
    // True when a target is read in place but dynamic rendering cannot do it. The pass then runs
    // as a render pass object with a framebuffer, and its in-place targets use the general layout.
    info.classic = info.readInPlaceMask != 0 && !facts.localRead;
    return {};
}

std::vector<PictureUse> passPictureUses(const PassDescription& d, const PassInfo& info) {
    std::vector<PictureUse> uses;
    for (Picture* p : info.sampled)
        uses.push_back({p, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL,
                        VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                        VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false});
    for (size_t i = 0; i < info.colorPictures.size(); ++i) {
        const bool discard = loadDiscards(d.colorAttachments[i].load);
        if (info.readInPlaceMask & (1u << i)) {
            // These layouts must match those that localReadBarrier and the recording of the
            // attachments use; otherwise the picture would be in another layout than the draws
            // expect. Both stages appear because the fragment shader reads what colour output
            // wrote.
            uses.push_back({info.colorPictures[i],
                            info.classic ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR,
                            VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                            VK_ACCESS_2_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT |
                                VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                            discard});
        } else {
            uses.push_back({info.colorPictures[i], VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                            VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, discard});
        }
        // The resolve overwrites the whole picture, as checkPass required equal sizes, so its old
        // contents can go.
        if (info.resolvePictures[i])
            uses.push_back({info.resolvePictures[i], VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                            VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                            true});
    }
    // Depth and stencil are loaded at the early tests and stored at the late ones, so a use must
    // span both.
    const auto depthUse = [](Picture* p, bool discard) {
        return PictureUse{p, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL,
                          VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
                          VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                              VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                          discard};
    };
    // One picture gets one use, and its contents may go only if both halves let them: clearing
    // depth while loading stencil must keep the picture.
    if (info.depthPicture && info.depthPicture == info.stencilPicture) {
        uses.push_back(depthUse(info.depthPicture, loadDiscards(d.depthLoad) && loadDiscards(d.stencilLoad)));
    } else {
        if (info.depthPicture)
            uses.push_back(depthUse(info.depthPicture, loadDiscards(d.depthLoad)));
        if (info.stencilPicture)
            uses.push_back(depthUse(info.stencilPicture, loadDiscards(d.stencilLoad)));
    }
    return uses;
}

VkClearColorValue clearColorOf(orv::PixelFormat format, const std::array<float, 4>& colour) {
    VkClearColorValue value{};
    if (!isIntegerFormat(format)) {
        for (int i = 0; i < 4; ++i)
            value.float32[i] = colour[i];
        return value;
    }
    for (int i = 0; i < 4; ++i) {
        // Widened to double because a float cannot hold 4294967295 exactly. The clamp comes before
        // the cast, which is undefined for values out of range: -2 gives 0, 3.7 gives 3 and 5e9
        // gives 4294967295.
        const double c = colour[i];
        // A channel that is not a number clears to 0, as a value below the range does.
        value.uint32[i] = !(c > 0) ? 0u : c >= 4294967295.0 ? 4294967295u : uint32_t(c);
    }
    return value;
}

} // namespace orv::vulkan::detail
