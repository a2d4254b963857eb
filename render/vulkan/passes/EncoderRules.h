#pragma once
// The rules of the live pass encoder that need no graphics: the pixel rectangles of viewports and
// scissors, the bounds of index, indirect and tessellation-factor reads, the bind checks, whether a
// pipeline fits a pass's targets, when draws that read a target in place must wait for the draws
// before them, and the words of every refusal. The encoder calls them on the thread that records
// its frame; they hold no state, so any thread may.

#include "render/PixelFormat.h"
#include "render/vulkan/pipelines/PipelineBinding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::vulkan::detail {

// A rectangle of whole pixels from the targets' top-left corner.
struct EncoderRect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const EncoderRect&) const = default;
};

inline constexpr uint64_t kMaxBytesBlock = 4096; // setUniforms, setVertexBytes, setFragmentBytes
inline constexpr uint32_t kTextureSlots = 64;    // per stage
inline constexpr uint32_t kBufferSlots = 32;     // per stage
inline constexpr uint32_t kInPlaceTargets = 4;   // colour targets that can be read in place

// Every coordinate finite and both sides above 0.
bool viewportUsable(double x, double y, double width, double height);

// The pixels a viewport covers, rounded outward and clamped to targets of `passWidth` by
// `passHeight`.
EncoderRect viewportPixels(double x, double y, double width, double height, uint32_t passWidth,
                           uint32_t passHeight);

// The common part of two rectangles; empty sides are 0.
EncoderRect intersectRects(const EncoderRect& a, const EncoderRect& b);

// The scissor to record: the viewport's pixels while no scissor is set (a side of 0), else what
// both cover.
EncoderRect recordedScissor(const EncoderRect& scissor, const EncoderRect& viewportRect);

// Whether a scissor lies wholly inside targets of that size with both sides above 0 (the reset,
// 0 by 0, is decided by the caller first).
bool scissorInside(const EncoderRect& rect, uint32_t passWidth, uint32_t passHeight);

// Whether a buffer may be bound `offset` bytes into its range (which begins `base` bytes into the
// Vulkan buffer and holds `size` bytes), with storage buffers bound at multiples of `step`.
bool bufferAtTaken(uint64_t offset, uint64_t base, uint64_t size, uint64_t step);

// What a draw with such a pipeline needs of the pass: whether it fits the pass's targets.
struct PipelineTargets {
    std::vector<orv::PixelFormat> colorFormats;
    bool hasDepth = false;
    bool hasStencil = false;
    orv::PixelFormat depthFormat = orv::PixelFormat::Depth32Float;
    uint32_t samples = 1;
};
bool pipelineFitsPass(const PipelineTargets& pipeline, const PipelineTargets& pass);

// In a pass with a target read in place: whether a draw must wait for the draws before it.
bool needsInPlaceBarrier(bool drawnBefore, bool drawReadsInPlace, bool lastReadInPlace);

// The encoder slot a binding number of the fixed table stands for (a buffer, texture, sampler or
// target index); 0 for numbers that stand for no slot.
uint32_t slotOfBinding(uint32_t binding, BindingRange range);

// The label of a binding in refusals: " ('name')", or nothing for an unnamed one.
std::string bindingLabel(const std::string& name);

// Refusals of the encoder, without the pass's name in front. Those that return an empty text
// found nothing to refuse.
namespace refusal {

extern const char* const kForeignPipeline;
extern const char* const kNoPipeline;
extern const char* const kForeignTexture;
extern const char* const kForeignBuffer;
extern const char* const kForeignFactors;
extern const char* const kForeignStructure;
extern const char* const kForeignDepthState;
extern const char* const kNoUniformMemory;
extern const char* const kNoBytesMemory;
extern const char* const kUnclampedBias;
extern const char* const kBadViewport;
extern const char* const kWireframe;
extern const char* const kForeignIndices;
extern const char* const kForeignIndirect;
extern const char* const kUnwrittenPatchNumbers;
extern const char* const kPoolsExhausted; // reported without the pass's name

std::string pipelineMisfit(const std::string& pipelineName, const PipelineTargets& pass);
std::string textureSlot(uint32_t slot);
std::string bufferSlot(uint32_t slot);
std::string uniformsTooLong(uint64_t length);
std::string bytesRefused(uint64_t length, bool vertex, uint32_t slot);
std::string bufferAtRefused(uint64_t offset, uint64_t step, const std::string& graphicsName);
std::string scissorOutside(const EncoderRect& rect, uint32_t passWidth, uint32_t passHeight);

std::string patchesOfPlainPipeline(const std::string& pipelineName);
std::string plainDrawOfPatchPipeline(const std::string& pipelineName);
std::string undeclaredInPlaceRead(const std::string& pipelineName, uint32_t target);
std::string emptyBufferSlot(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label);
std::string sceneMismatch(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label,
                          bool shaderWantsScene);
std::string sceneNotBuilt(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label);
std::string undeclaredWrite(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label);
std::string emptyTextureSlot(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label);
std::string noPlaceholder(const std::string& pipelineName, const std::string& label);
std::string undeclaredSample(const std::string& pipelineName, const std::string& pictureName);
std::string notComparable(const std::string& pipelineName, const std::string& pictureName, const std::string& label,
                          const std::string& reason);
std::string pixelsAndSampler(const std::string& pipelineName, const std::string& pictureName,
                             const std::string& label);
std::string noFactorsBound(const std::string& pipelineName);

// Empty when the draw stays inside the buffer. Indirect draws read `stride` bytes a draw: 16 for
// triangles, 20 for indexed patches.
std::string indexBounds(uint32_t count, uint32_t first, uint64_t bufferBytes);
std::string indirectBounds(uint32_t draws, uint64_t offset, uint64_t bufferBytes, uint64_t stride = 16);
std::string patchFactors(uint32_t patches, uint64_t factorBytes);
std::string noFirstInstance(const std::string& graphicsName);

} // namespace refusal

} // namespace orv::vulkan::detail
