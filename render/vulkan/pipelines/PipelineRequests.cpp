/*
 * Turns pipeline requests into plain descriptions, and descriptions into text keys. The builder
 * functions fill a PipelineDescription from a request's fields, and appendPipelineKey writes those
 * fields out as names, numbers and flags; appendSingleTargetKey writes the same text straight from
 * its arguments. describedPipelineRefusal has to be asked before describedDescription, which
 * copies fields without testing them. The two key writers must stay in step with each other and
 * with the description: a field left out of the key would let different pipelines share one key.
 */
#include "render/vulkan/pipelines/PipelineRequests.h"

#include "render/ColorWriteMask.h"

#include <charconv>

namespace orv::vulkan::detail {

namespace {

// A uint32_t has at most 10 digits (4294967295), so 12 characters hold any value and to_chars
// cannot run out of room.
void appendNumber(std::string& key, uint32_t value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    key.append(digits, end);
}

uint32_t formatNumber(orv::PixelFormat format) {
    return static_cast<uint8_t>(format);
}

// An integer format added to PixelFormat must be added here too, or describedPipelineRefusal lets
// a blended request for it through.
bool isWholeNumberFormat(orv::PixelFormat format) {
    return format == orv::PixelFormat::R16Uint || format == orv::PixelFormat::R32Uint ||
           format == orv::PixelFormat::R8Uint;
}

} // namespace

std::string pipelineKey(std::string_view vertex, std::string_view fragment, const orv::PipelineDescription& d) {
    std::string key;
    // A format takes at most 3 digits and a comma, hence 4 a target. The 32 covers the fixed part:
    // 2 NULs, 5 flags, 2 commas, up to 10 digits of samples, 3 of depth format and 9 for
    // ",coverage" make 31. Masks, tessellation and constants may still make the string grow.
    key.reserve(vertex.size() + fragment.size() + 32 + 4 * d.colorFormats.size());
    appendPipelineKey(key, vertex, fragment, d);
    return key;
}

void appendSingleTargetKey(std::string& key, std::string_view vertex, std::string_view fragment,
                           orv::PixelFormat color, bool hasDepth, bool blend, bool hasStencil, bool additive,
                           uint32_t samples) {
    // What appendPipelineKey writes for singleTargetDescription: one target, no masks, no
    // constants, not tessellated, no coverage, the default depth format.
    static const orv::PixelFormat defaultDepth = orv::PipelineDescription{}.depthFormat;
    key.append(vertex);
    key += '\0';
    key.append(fragment);
    key += '\0';
    appendNumber(key, formatNumber(color));
    key += ',';
    // additive && blend mirrors singleTargetDescription, which drops additive without blending;
    // the bare flag would give one pipeline two keys. The last place is that of minimum.
    for (bool flag : {hasDepth, hasStencil, blend, additive && blend, false})
        key += flag ? '1' : '0';
    key += ',';
    appendNumber(key, samples);
    key += ',';
    appendNumber(key, formatNumber(defaultDepth));
}

// With one target numbered, say, 3, depth and blending on, one sample and a depth format numbered
// 7, the text after the names is "3,10100,1,7". The optional parts follow behind marks of their
// own.
void appendPipelineKey(std::string& key, std::string_view vertex, std::string_view fragment,
                       const orv::PipelineDescription& d) {
    key.append(vertex);
    // The NUL ends the name, so that "ab" with "c" and "a" with "bc" give different keys.
    key += '\0';
    key.append(fragment);
    key += '\0';
    for (orv::PixelFormat format : d.colorFormats) {
        appendNumber(key, formatNumber(format));
        key += ',';
    }
    for (bool flag : {d.hasDepth, d.hasStencil, d.blend, d.additive, d.minimum})
        key += flag ? '1' : '0';
    key += ',';
    appendNumber(key, d.samples);
    key += ',';
    appendNumber(key, formatNumber(d.depthFormat));
    if (d.alphaToCoverage)
        key += ",coverage";
    for (uint8_t mask : d.writeMasks) {
        key += '/';
        appendNumber(key, mask);
    }
    if (d.tessellated) {
        key += "|tessellated:";
        appendNumber(key, d.tessellationCeiling);
    }
    // Written in list order, so the same constants in another order make another key. A numeric
    // constant with id 3 and value 7 adds "|3:1:7".
    for (const orv::ShaderConstant& constant : d.constants) {
        key += '|';
        appendNumber(key, constant.id);
        key += ':';
        key += constant.numeric ? '1' : '0';
        key += ':';
        appendNumber(key, constant.value);
    }
}

orv::PipelineDescription singleTargetDescription(orv::PixelFormat color, bool hasDepth, bool blend, bool hasStencil,
                                                 bool additive, uint32_t samples) {
    orv::PipelineDescription d;
    d.colorFormats = {color};
    d.hasDepth = hasDepth;
    d.hasStencil = hasStencil;
    d.blend = blend;
    d.additive = additive && blend;
    d.samples = samples;
    return d;
}

orv::PipelineDescription tessellatedDescription(orv::PixelFormat color, bool hasDepth, uint32_t tessellationCeiling,
                                                bool blend, uint32_t samples) {
    orv::PipelineDescription d;
    d.colorFormats = {color};
    d.hasDepth = hasDepth;
    d.blend = blend;
    d.tessellated = true;
    d.tessellationCeiling = tessellationCeiling;
    d.samples = samples;
    return d;
}

orv::PipelineDescription targetsDescription(std::span<const orv::PixelFormat> colors) {
    orv::PipelineDescription d;
    d.colorFormats.assign(colors.begin(), colors.end());
    return d;
}

std::string describedPipelineRefusal(const orv::RenderPipelineDescription& r) {
    // The quotation mark is left open here; the sentences built on head close it themselves.
    const std::string head = "The pipeline '" + r.vertexFunction + "/" + r.fragmentFunction;
    if (r.blending != orv::BlendMode::None) {
        for (orv::PixelFormat format : r.colorFormats)
            if (isWholeNumberFormat(format))
                return head + "' blends into a target of whole numbers, which is never blended (RenderDevice.h, "
                              "pipelineBlendsWholeNumbers); it is not made.  This is a fault in the program.";
    }
    if (!r.functionTables.empty())
        return head + "' asks for tables of functions, which Vulkan does not have in a draw; the translator has "
                      "resolved them (tablesCompiledWhole), so ask for it with none.  This is a fault in the program.";
    if (r.fragmentFunction.empty() && !(r.colorFormats.empty() && r.hasDepth))
        return "The pipeline '" + r.vertexFunction +
               "/' has no fragment function, so it draws depth alone: it was asked with a colour target or with no "
               "depth, and is refused.  This is a fault in the program.";
    // Fewer masks than targets are allowed, more are not: two targets with one mask pass, one
    // target with two masks does not.
    bool masksFit = r.writeMasks.size() <= r.colorFormats.size();
    for (uint8_t mask : r.writeMasks)
        masksFit = masksFit && mask <= orv::ColorWriteMask::All;
    if (!masksFit)
        return head + "' names the channels of a colour target it does not have, or channels ColorWriteMask has no "
                      "bit for, and is refused.  This is a fault in the program.";
    return {};
}

// The blend mode becomes three flags: None clears them, Additive sets blend and additive, Minimum
// sets blend and minimum, and another mode sets blend alone. Function tables are not carried over,
// since a request that has them was refused before.
orv::PipelineDescription describedDescription(const orv::RenderPipelineDescription& r) {
    orv::PipelineDescription d;
    d.colorFormats = r.colorFormats;
    d.writeMasks = r.writeMasks;
    d.constants = r.constants;
    d.hasDepth = r.hasDepth;
    d.depthFormat = r.depthFormat;
    d.hasStencil = r.hasStencil;
    d.samples = r.samples;
    d.alphaToCoverage = r.alphaToCoverage;
    d.blend = r.blending != orv::BlendMode::None;
    d.additive = r.blending == orv::BlendMode::Additive;
    d.minimum = r.blending == orv::BlendMode::Minimum;
    return d;
}

} // namespace orv::vulkan::detail
