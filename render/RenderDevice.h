#pragma once
// The render device as scenes see it: buffers, pictures, depth states, pipelines, kernels, traced
// scenes and the questions a scene asks of the graphics. Every operation may be called from any
// thread unless it says otherwise; makers answer an empty pointer when they refuse, and say why
// through the device's message sink.

#include "render/CompareFunction.h"
#include "render/DepthStencilDescription.h"
#include "render/DeviceLimits.h"
#include "render/StencilMode.h"
#include "render/TextureDescription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace orv {

class Buffer;
class DynamicBuffer;
class DepthState;
class FramePasses;
class KernelPipeline;
class Pipeline;
class RayStructure;
class RenderTarget;
class Texture;
class TracedScene;
struct FunctionTable;
struct RenderPipelineDescription;

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    virtual DeviceLimits limits() const = 0;
    // The graphics' name.
    virtual std::string_view name() const = 0;
    virtual void setWireframe(bool on) = 0;
    virtual bool wireframe() const = 0;

    virtual std::shared_ptr<Pipeline> createPipeline(std::string_view vertex, std::string_view fragment,
                                                     PixelFormat color, bool hasDepth, bool blend,
                                                     bool hasStencil, bool additive, uint32_t samples) = 0;
    virtual std::shared_ptr<Pipeline> createTessellationPipeline(std::string_view vertex,
                                                                 std::string_view fragment, PixelFormat color,
                                                                 bool hasDepth, uint32_t tessellationCeiling,
                                                                 bool blend, uint32_t samples) = 0;
    virtual std::shared_ptr<Pipeline> createPipelineForTargets(std::string_view vertex, std::string_view fragment,
                                                               std::span<const PixelFormat> colors) = 0;
    virtual std::shared_ptr<Pipeline> createPipelineWithFunctionTables(std::string_view vertex,
                                                                       std::string_view fragment,
                                                                       std::span<const FunctionTable> tables) = 0;
    // Draws pick shader functions from tables at run time (never on this device).
    virtual bool hasFunctionTables() const = 0;
    // Shaders read their vertices from storage buffers rather than from vertex inputs.
    virtual bool readsVerticesFromBuffers() const = 0;
    virtual bool hasShaderFunction(std::string_view name) = 0;
    // Shaders can read the tile's memory directly (never on this device).
    virtual bool hasTileShaders() const = 0;

    virtual std::shared_ptr<Buffer> createBuffer(const void* bytes, uint64_t size) = 0;
    virtual std::shared_ptr<DynamicBuffer> createDynamicBuffer(uint64_t size) = 0;
    virtual std::shared_ptr<DepthState> createDepthState(bool write, bool test) = 0;
    virtual std::shared_ptr<DepthState> createStencilState(StencilMode mode) = 0;
    virtual std::shared_ptr<RenderTarget> createRenderTarget(const TextureDescription& desc) = 0;
    virtual std::shared_ptr<Texture> createTexture(const TextureDescription& desc, const void* bytes,
                                                   uint64_t rowBytes) = 0;
    virtual std::shared_ptr<Pipeline> createDescribedPipeline(const RenderPipelineDescription& request) = 0;
    virtual std::shared_ptr<DepthState> createDepthTestState(CompareFunction compare, bool write) = 0;
    virtual std::shared_ptr<DepthState> createDepthStencilState(const DepthStencilDescription& desc) = 0;
    virtual std::shared_ptr<KernelPipeline> createKernel(std::string_view name) = 0;
    // A table of functions for draws to pick from (always empty on this device).
    virtual std::shared_ptr<FunctionTable> createFunctionTable() = 0;
    virtual std::shared_ptr<Buffer> createStorageBuffer(const void* bytes, uint64_t size) = 0;
    // One frame of passes, run on the graphics and waited for. True when it ran to the end.
    virtual bool runPassesNow(const std::function<void(FramePasses&)>& work) = 0;

    virtual bool hasRayQuery() const = 0;
    virtual bool hasStencilExport() const = 0;
    virtual bool hasClipDistance() const = 0;
    virtual bool hasAlphaToOne() const = 0;
    virtual bool filtersRgba32Float() const = 0;

    // Triangles for rays to meet: three corners each, as indexes into the points.
    virtual std::shared_ptr<RayStructure> createRayStructure(std::span<const float> points,
                                                             std::span<const uint32_t> corners) = 0;
    virtual std::shared_ptr<TracedScene> createTracedScene(uint64_t instances) = 0;
};

} // namespace orv
