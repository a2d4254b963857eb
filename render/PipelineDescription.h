#pragma once
// What a render pipeline draws into and how: its targets, blending, samples, constants and
// tessellation. Requests build one from these defaults; the pipeline key covers every field. The
// two shader function names travel beside it, not in it.

#include "render/PixelFormat.h"
#include "render/ShaderConstant.h"

#include <cstdint>
#include <vector>

namespace orv {

struct PipelineDescription {
    std::vector<PixelFormat> colorFormats; // colour targets in attachment order
    bool hasDepth = false;
    bool hasStencil = false;
    bool blend = false;
    bool additive = false; // with blend
    bool minimum = false;  // with blend
    uint32_t samples = 1;
    bool alphaToCoverage = false; // and with it alpha to one
    PixelFormat depthFormat = PixelFormat::Depth32Float;
    std::vector<uint8_t> writeMasks; // ColorWriteMask per colour target from the first; beyond the list all four
    std::vector<ShaderConstant> constants;
    bool tessellated = false;
    uint32_t tessellationCeiling = 0; // the largest tessellation factor, handed to the stages as a constant
};

} // namespace orv
