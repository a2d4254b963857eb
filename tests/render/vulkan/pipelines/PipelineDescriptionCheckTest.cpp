/*
 * Runs a table of pipeline descriptions past checkPipelineDescription and compares each answer
 * word for word. The graphics are made up: a summary of limits and three masks of formats, so no
 * Vulkan device is needed. Each case changes a fresh, valid description, and an empty answer means
 * it was accepted. Where a description has several problems, the expected answer also fixes which
 * one is reported first.
 */
#include "render/vulkan/pipelines/PipelineDescriptionCheck.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orv::vulkan::detail;
using orv::PixelFormat;

namespace {

// The format's number is its place in the mask. It has to be below 32, as a longer shift of a
// 32-bit value is undefined; the format numbered 40 below is therefore never passed through here.
constexpr uint32_t bit(PixelFormat f) {
    return 1u << static_cast<uint8_t>(f);
}

// Graphics that draw into and blend into every colour format except RGBA32Float, which they draw
// into without blending, and R16Uint, which they cannot draw into.
constexpr uint32_t kTested = ((1u << 19) - 1) & ~(bit(PixelFormat::Depth32Float) | bit(PixelFormat::Stencil8) |
                                                  bit(PixelFormat::ASTC4x4sRGB) | bit(PixelFormat::ASTC4x4HDR) |
                                                  bit(PixelFormat::Depth16Unorm) |
                                                  bit(PixelFormat::Depth32FloatStencil8));
// Each mask lies within the one before it, and the gap between two decides the answer.
// Depth32Float is not in kTested, so it is "not a color format it can draw into"; R16Uint is in
// kTested but not here, so the graphics are named as the ones that cannot draw into it.
constexpr uint32_t kRenderable = kTested & ~bit(PixelFormat::R16Uint);
// RGBA32Float is the only format between this mask and kRenderable, so it is accepted unblended
// and refused as soon as blending is on.
constexpr uint32_t kBlendable = kRenderable & ~bit(PixelFormat::RGBA32Float);

// The two switches cover the optional features the cases turn off. Four colour targets and a level
// of 64 are the limits that the cases of five targets and a ceiling of 66 go past.
orv::vulkan::CapabilitySummary graphics(bool alphaToOne = true, bool tessellation = true) {
    orv::vulkan::CapabilitySummary s;
    s.name = "Test Graphics";
    s.maxColorAttachments = 4;
    s.tessellation = tessellation;
    s.maxTessellationLevel = 64;
    s.alphaToOne = alphaToOne;
    return s;
}

// `change` works on the loop's starting description. `depthAlone` is not part of that description:
// it is handed to the check separately and says that the pipeline has no fragment function.
struct Case {
    const char* what;
    std::function<void(orv::PipelineDescription&)> change;
    bool depthAlone;
    orv::vulkan::CapabilitySummary summary;
    std::string answer;
};

} // namespace

TEST(PipelineDescriptionCheck, AnswersTheFirstProblem) {
    // Some cases break two rules to pin the order. Three samples along with a separate stencil is
    // answered for the stencil. A ceiling of 65 is both odd and above 64 and is answered as odd,
    // so only an even one such as 66 reaches the limit. A blended Depth32Float is refused as a
    // format to draw into before blending is considered. Other cases set a field that does not
    // count, such as a ceiling without tessellation, and expect no complaint.
    const Case cases[] = {
        {"plain", [](auto&) {}, false, graphics(), ""},
        {"depth16 with a separate stencil, before bad samples",
         [](auto& d) { d.hasDepth = true; d.depthFormat = PixelFormat::Depth16Unorm; d.hasStencil = true; d.samples = 3; },
         false, graphics(),
         "it draws into a depth target and a separate stencil target, which Vulkan cannot do in one pass (it wants "
         "both in one picture: Depth32FloatStencil8, named as both)"},
        {"combined format as depth alone",
         [](auto& d) { d.hasDepth = true; d.depthFormat = PixelFormat::Depth32FloatStencil8; }, false, graphics(),
         "it names depth and stencil in one (Depth32FloatStencil8) as a depth alone; a pipeline names that format "
         "with its stencil too.  This is a fault in the program"},
        {"combined format with its stencil",
         [](auto& d) { d.hasDepth = true; d.depthFormat = PixelFormat::Depth32FloatStencil8; d.hasStencil = true; },
         false, graphics(), ""},
        {"stencil without depth", [](auto& d) { d.hasStencil = true; }, false, graphics(), ""},
        {"samples 3", [](auto& d) { d.samples = 3; }, false, graphics(),
         "it asks for 3 samples a pixel, which is not 1, 2, 4 or 8"},
        {"samples 0", [](auto& d) { d.samples = 0; }, false, graphics(),
         "it asks for 0 samples a pixel, which is not 1, 2, 4 or 8"},
        {"samples 8", [](auto& d) { d.samples = 8; }, false, graphics(), ""},
        {"depth format R8Unorm", [](auto& d) { d.hasDepth = true; d.depthFormat = PixelFormat::R8Unorm; }, false,
         graphics(), "its depth is not Depth32Float or Depth16Unorm"},
        {"depth alone without depth", [](auto& d) { d.colorFormats.clear(); }, true, graphics(),
         "it has no fragment function and so draws depth alone, and was asked with a color target or no depth"},
        {"depth alone with a colour target", [](auto& d) { d.hasDepth = true; }, true, graphics(),
         "it has no fragment function and so draws depth alone, and was asked with a color target or no depth"},
        {"depth alone", [](auto& d) { d.colorFormats.clear(); d.hasDepth = true; }, true, graphics(), ""},
        {"five targets", [](auto& d) { d.colorFormats.assign(5, PixelFormat::R8Unorm); }, false, graphics(),
         "it writes 5 targets and Test Graphics writes at most 4"},
        {"Depth32Float as colour", [](auto& d) { d.colorFormats = {PixelFormat::Depth32Float}; }, false, graphics(),
         "it draws into Depth32Float, which is not a color format it can draw into"},
        {"Depth32Float as colour, blended",
         [](auto& d) { d.colorFormats = {PixelFormat::Depth32Float}; d.blend = true; }, false, graphics(),
         "it draws into Depth32Float, which is not a color format it can draw into"},
        {"RGBA32Float unblended", [](auto& d) { d.colorFormats = {PixelFormat::RGBA32Float}; }, false, graphics(), ""},
        {"RGBA32Float blended", [](auto& d) { d.colorFormats = {PixelFormat::RGBA32Float}; d.blend = true; }, false,
         graphics(), "Test Graphics cannot blend into RGBA32Float"},
        {"R16Uint", [](auto& d) { d.colorFormats = {PixelFormat::RGBA8Unorm, PixelFormat::R16Uint}; }, false,
         graphics(), "Test Graphics cannot draw into R16Uint"},
        {"a format number past every mask", [](auto& d) { d.colorFormats = {PixelFormat{40}}; }, false, graphics(),
         "it draws into ?, which is not a color format it can draw into"},
        {"alpha to coverage, one sample", [](auto& d) { d.alphaToCoverage = true; }, false, graphics(),
         "its alpha covers its samples, and it draws one sample a pixel (alpha to coverage is for a pipeline of "
         "several).  This is a fault in the program"},
        {"alpha to coverage without alpha to one", [](auto& d) { d.alphaToCoverage = true; d.samples = 4; }, false,
         graphics(false),
         "Test Graphics does not set a fragment's alpha to one after it covers its samples (Vulkan's alphaToOne), "
         "which this pipeline needs; an updated graphics driver is the remedy to try"},
        {"alpha to coverage", [](auto& d) { d.alphaToCoverage = true; d.samples = 4; }, false, graphics(), ""},
        {"no tessellation", [](auto& d) { d.tessellated = true; d.tessellationCeiling = 64; }, false,
         graphics(true, false),
         "Test Graphics does not tessellate (Vulkan's tessellationShader feature), so the surface it draws is not "
         "made; updating the graphics driver may bring it"},
        {"ceiling 64", [](auto& d) { d.tessellated = true; d.tessellationCeiling = 64; }, false, graphics(), ""},
        {"ceiling 65", [](auto& d) { d.tessellated = true; d.tessellationCeiling = 65; }, false, graphics(),
         "its ceiling, 65, is not an even number above nought, which a pipeline cut fractional even must have (the "
         "Metal framework refuses an odd one too).  This is a fault in the program"},
        {"ceiling 0", [](auto& d) { d.tessellated = true; }, false, graphics(),
         "its ceiling, 0, is not an even number above nought, which a pipeline cut fractional even must have (the "
         "Metal framework refuses an odd one too).  This is a fault in the program"},
        {"ceiling 66", [](auto& d) { d.tessellated = true; d.tessellationCeiling = 66; }, false, graphics(),
         "it may cut a patch's side into 66, and Test Graphics cuts into at most 64"},
        {"ceiling ignored untessellated", [](auto& d) { d.tessellationCeiling = 65; }, false, graphics(), ""},
    };
    // A number past the format table has an empty name, which would leave a hole in the sentence,
    // so it is shown as "?". The format numbered 40 takes this path.
    auto name = [](PixelFormat f) -> std::string {
        const std::string text = orv::pixelFormatName(f);
        return text.empty() ? "?" : text;
    };
    for (const Case& c : cases) {
        // Made anew in each turn, so no case sees another's changes.
        orv::PipelineDescription d;
        // One colour target is the starting point. Hence the depth-alone case has to clear the
        // list to be accepted, while the one refused for its colour target needs only to turn
        // depth on.
        d.colorFormats = {PixelFormat::RGBA16Float};
        c.change(d);
        // An expectation rather than an assertion, so one wrong answer does not stop the cases
        // after it; `what` names the case that differs.
        EXPECT_EQ(checkPipelineDescription(d, c.depthAlone, c.summary, kTested, kRenderable, kBlendable, name),
                  c.answer)
            << c.what;
    }
}
