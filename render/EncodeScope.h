#pragma once
// What everything that draws in a render pass says through: the pipeline, the pictures, buffers
// and bytes the shaders read, depth, stencil, culling, viewport and scissor, and the draws.
//
// Two encoders implement it, both through `PassScope`: the recorded scope that the per-frame door
// hands a scene, which keeps every call and replays it when the frame records, and the live
// encoder that the frame makes for each render pass, which records each call at once. Callers that
// hold an `EncodeScope&` of a live pass call the operations through it.
//
// No operation reports failure to its caller: a call that cannot be carried out is dropped and
// reported in words to the device's message sink, and the caller goes on. A scope is used by one
// thread from its making to its end and takes no lock.
//
// Conventions: counts, indexes and first elements are 32-bit; byte offsets and lengths are 64-bit;
// texture slots run 0 to 63 and buffer slots 0 to 31 per stage; "both stages" are the vertex and
// fragment stages. Pixel coordinates start at the targets' top-left corner with y down; clip space
// has y up.

#include "render/PixelRect.h"

#include <cstdint>
#include <memory>

namespace orv {

class Buffer;
class DepthState;
class Pipeline;
class RayStructure;
class TextureReadView;
class TracedScene;

class EncodeScope {
public:
    // Vulkan's cull-mode flags.
    enum class CullMode : uint32_t {
        None = 0,  // no face culled
        Front = 1, // front faces culled
        Back = 2,  // back faces culled
    };
    enum class FillMode : uint32_t {
        Fill = 0,  // triangles filled
        Lines = 1, // triangles drawn as their edges
    };
    // The order of a front face's corners as they appear in the target.
    enum class Winding : uint8_t {
        Clockwise = 0,
        CounterClockwise = 1,
    };

    // Ends the scope: the recorded scope hands its pass to the frame; the live encoder forgets the
    // texts it reported.
    virtual ~EncodeScope() = default;

    // The render pipeline of the following draws; also puts the fill mode back to the device's
    // wireframe switch.
    virtual void setPipeline(const std::shared_ptr<Pipeline>& pipeline) = 0;
    // The picture the fragment stage reads at the texture slot.
    virtual void setTexture(const TextureReadView& texture, uint32_t slot) = 0;
    // The picture the vertex stage reads at the texture slot.
    virtual void setVertexTexture(const TextureReadView& texture, uint32_t slot) = 0;
    // At most 4,096 bytes, copied at once, that both stages read as buffer slot 0.
    virtual void setUniforms(const void* bytes, uint64_t length) = 0;
    virtual void setDepthState(const std::shared_ptr<DepthState>& state) = 0;
    // The stencil reference of both faces.
    virtual void setStencilReference(uint32_t reference) = 0;
    // Bias and slope scale both 0 turn the bias off.
    virtual void setDepthBias(float bias, float slopeScale, float clamp) = 0;
    // The whole buffer, read by the vertex stage at the buffer slot.
    virtual void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, uint32_t slot) = 0;
    // The whole buffer, read by the fragment stage at the buffer slot.
    virtual void setFragmentBuffer(const std::shared_ptr<Buffer>& buffer, uint32_t slot) = 0;
    // Per-patch tessellation factors, 12 bytes a patch, that `drawQuadPatches` reads.
    virtual void setTessellationFactorBuffer(const std::shared_ptr<Buffer>& buffer) = 0;
    // Quad patches of a tessellated pipeline, one vertex a patch.
    virtual void drawQuadPatches(uint32_t patchCount) = 0;
    // `drawCount` draws of quad patches whose numbers a kernel wrote: 20 bytes a draw from the
    // offset in `arguments` (index count, instance count, first index, vertex offset, first
    // instance, which is 0), each index a 32-bit patch number read from `indices`; the factors
    // bound are read at that number. Both are storage buffers, which kernels write.
    virtual void drawIndexedQuadPatchesIndirect(const std::shared_ptr<Buffer>& indices,
                                                const std::shared_ptr<Buffer>& arguments, uint64_t offset,
                                                uint32_t drawCount) = 0;
    // Until the next `setPipeline`.
    virtual void setFillMode(FillMode mode) = 0;
    // A line list from vertex 0, two vertices a line.
    virtual void drawLines(uint32_t vertexCount) = 0;
    virtual void drawTriangles(uint32_t vertexCount, uint32_t firstVertex) = 0;
    virtual void drawTrianglesInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount,
                                        uint32_t firstInstance) = 0;
    // A triangle list of 32-bit indices from the buffer's first index.
    virtual void drawIndexedTriangles(const std::shared_ptr<Buffer>& indices, uint32_t indexCount) = 0;
    // A line list of 32-bit indices from the buffer's first index.
    virtual void drawIndexedLines(const std::shared_ptr<Buffer>& indices, uint32_t indexCount) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    // True when the winding was taken; the live encoder always takes it.
    virtual bool setFrontFacing(Winding winding) = 0;
    // One always-filled triangle of 3 vertices that the pipeline's vertex function places over
    // the whole viewport.
    virtual void drawFullscreenTriangle() = 0;
    // In pixels; drawing is also clipped to the viewport's pixel rectangle.
    virtual void setViewport(double x, double y, double width, double height) = 0;
    // Wholly inside the targets; width and height both 0 put the whole targets back.
    virtual void setScissor(const PixelRect& scissor) = 0;
    // At most 4,096 bytes, copied at once, that the vertex stage reads at the buffer slot.
    virtual void setVertexBytes(const void* bytes, uint64_t length, uint32_t slot) = 0;
    // The same for the fragment stage.
    virtual void setFragmentBytes(const void* bytes, uint64_t length, uint32_t slot) = 0;
    // The buffer from the byte offset to its end, read by the vertex stage at the buffer slot.
    virtual void setVertexBufferAt(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint32_t slot) = 0;
    // The same for the fragment stage.
    virtual void setFragmentBufferAt(const std::shared_ptr<Buffer>& buffer, uint64_t offset, uint32_t slot) = 0;
    virtual void drawIndexedTrianglesInstanced(const std::shared_ptr<Buffer>& indices, uint32_t indexCount,
                                               uint32_t instanceCount) = 0;
    // From `firstIndex`, `vertexOffset` added to every index, instances from `firstInstance`.
    virtual void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<Buffer>& indices, uint32_t indexCount,
                                                   uint32_t firstIndex, int32_t vertexOffset,
                                                   uint32_t instanceCount, uint32_t firstInstance) = 0;
    // `drawCount` triangle-list draws whose numbers a kernel wrote into the buffer: 16 bytes a
    // draw from the offset (vertex count, instance count, first vertex, first instance).
    virtual void drawTrianglesIndirect(const std::shared_ptr<Buffer>& arguments, uint64_t offset,
                                       uint32_t drawCount) = 0;
    virtual void drawTriangleStripInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount) = 0;
    // A ray structure the fragment stage traces, bound at the buffer slot.
    virtual void setFragmentRayStructure(const std::shared_ptr<RayStructure>& structure, uint32_t slot) = 0;
    // A traced scene for the fragment stage: its top level, instance records and mesh records at
    // the three buffer slots, in that order.
    virtual void setFragmentTracedScene(const std::shared_ptr<TracedScene>& scene, uint32_t topLevelSlot,
                                        uint32_t instancesSlot, uint32_t meshesSlot) = 0;
};

} // namespace orv
