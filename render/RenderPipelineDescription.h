#pragma once
// A whole render-pipeline request: the two shader functions and everything the pipeline draws
// into. The device tests it, then turns it into a PipelineDescription with the names beside it.

#include "render/BlendMode.h"
#include "render/FunctionTable.h"
#include "render/PixelFormat.h"
#include "render/ShaderConstant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct RenderPipelineDescription {
    std::string vertexFunction;
    std::string fragmentFunction; // empty for a pipeline that draws depth alone
    std::vector<PixelFormat> colorFormats;
    BlendMode blending = BlendMode::None;
    bool hasDepth = false;
    PixelFormat depthFormat = PixelFormat::Depth32Float;
    bool hasStencil = false;
    std::vector<uint8_t> writeMasks; // ColorWriteMask values, one per colour target from the first
    uint32_t samples = 1;
    bool alphaToCoverage = false;
    std::vector<FunctionTable> functionTables; // must be empty on the Vulkan back end
    std::vector<ShaderConstant> constants;
};

} // namespace orv
