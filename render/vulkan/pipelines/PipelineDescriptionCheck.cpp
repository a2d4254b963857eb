/*
 * Turns down a render pipeline description that contradicts itself or asks more of the graphics
 * than its summary and format masks allow. checkPipelineDescription runs its tests in a fixed
 * order and returns at the first that fails: depth and stencil, samples, color targets, alpha to
 * coverage, then tessellation. The order decides which problem is reported when a description has
 * several. inMask answers the format questions from the three bit masks, and no state is kept
 * between calls.
 */
#include "render/vulkan/pipelines/PipelineDescriptionCheck.h"

namespace orv::vulkan::detail {

namespace {

// A format numbered 32 or more has no bit in the mask and counts as absent. The range test must
// come first, because shifting a 32-bit value by 32 or more is undefined. With mask 0b101, formats
// 0 and 2 are in and format 1 is not.
bool inMask(uint32_t mask, orv::PixelFormat format) {
    const uint32_t bit = static_cast<uint8_t>(format);
    return bit < 32 && (mask >> bit & 1u) != 0;
}

} // namespace

std::string checkPipelineDescription(const orv::PipelineDescription& d, bool depthAlone,
                                     const CapabilitySummary& summary, uint32_t formatsTested,
                                     uint32_t formatsRenderable, uint32_t formatsBlendable, FormatNamer formatName) {
    using orv::PixelFormat;
    const std::string& graphics = summary.name;
    // Read from depthFormat even when there is no depth target, so the tests below pair it with
    // hasDepth.
    const bool combinedDepth = d.depthFormat == PixelFormat::Depth32FloatStencil8;

    if (d.hasDepth && !combinedDepth && d.hasStencil)
        return "it draws into a depth target and a separate stencil target, which Vulkan cannot do in one pass (it "
               "wants both in one picture: Depth32FloatStencil8, named as both)";
    if (d.hasDepth && combinedDepth && !d.hasStencil)
        return "it names depth and stencil in one (Depth32FloatStencil8) as a depth alone; a pipeline names that "
               "format with its stencil too.  This is a fault in the program";
    if (d.samples != 1 && d.samples != 2 && d.samples != 4 && d.samples != 8)
        return "it asks for " + std::to_string(d.samples) + " samples a pixel, which is not 1, 2, 4 or 8";
    if (d.hasDepth && d.depthFormat != PixelFormat::Depth32Float && d.depthFormat != PixelFormat::Depth16Unorm &&
        !combinedDepth)
        return "its depth is not Depth32Float or Depth16Unorm";
    if (depthAlone && (!d.hasDepth || !d.colorFormats.empty()))
        return "it has no fragment function and so draws depth alone, and was asked with a color target or no depth";
    if (d.colorFormats.size() > summary.maxColorAttachments)
        return "it writes " + std::to_string(d.colorFormats.size()) + " targets and " + graphics + " writes at most " +
               std::to_string(summary.maxColorAttachments);
    for (PixelFormat format : d.colorFormats) {
        // The tested mask goes first, so that a format which is no color target here is told apart
        // from one the graphics lacks; the two tests after it blame the graphics by name.
        if (!inMask(formatsTested, format))
            return "it draws into " + formatName(format) + ", which is not a color format it can draw into";
        if (d.blend && (!inMask(formatsRenderable, format) || !inMask(formatsBlendable, format)))
            return graphics + " cannot " + "blend into " + formatName(format);
        if (!d.blend && !inMask(formatsRenderable, format))
            return graphics + " cannot draw into " + formatName(format);
    }
    if (d.alphaToCoverage) {
        if (d.samples < 2)
            return "its alpha covers its samples, and it draws one sample a pixel (alpha to coverage is for a pipeline "
                   "of several).  This is a fault in the program";
        if (!summary.alphaToOne)
            return graphics + " does not set a fragment's alpha to one after it covers its samples (Vulkan's "
                              "alphaToOne), which this pipeline needs; an updated graphics driver is the remedy to try";
    }
    if (d.tessellated) {
        if (!summary.tessellation)
            return graphics + " does not tessellate (Vulkan's tessellationShader feature), so the surface it draws is "
                              "not made; updating the graphics driver may bring it";
        // Nought and odd ceilings fail before the device's limit is looked at: 7 is refused as
        // odd, 6 goes on. The comparison below is strict, so with a limit of 64 a ceiling of 64
        // passes and 66 does not.
        if (d.tessellationCeiling == 0 || d.tessellationCeiling % 2 != 0)
            return "its ceiling, " + std::to_string(d.tessellationCeiling) +
                   ", is not an even number above nought, which a pipeline cut fractional even must have (the Metal "
                   "framework refuses an odd one too).  This is a fault in the program";
        if (d.tessellationCeiling > summary.maxTessellationLevel)
            return "it may cut a patch's side into " + std::to_string(d.tessellationCeiling) + ", and " + graphics +
                   " cuts into at most " + std::to_string(summary.maxTessellationLevel);
    }
    return {};
}

} // namespace orv::vulkan::detail
