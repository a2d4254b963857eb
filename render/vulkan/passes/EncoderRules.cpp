/*
 * Holds the decisions behind recording a draw, apart from the recording itself: rectangles are
 * rounded and clipped, offsets and target formats checked, and binding numbers turned back into
 * slots. The functions keep no state and make no Vulkan calls, so their answers depend on their
 * arguments alone. The `refusal` part words what is reported when something is turned down. Most
 * of it builds text unconditionally, leaving the test to the caller, but the index, indirect and
 * patch checks do both, and an empty string from them means the draw fits.
 */
#include "render/vulkan/passes/EncoderRules.h"

#include <algorithm>
#include <cmath>

namespace orv::vulkan::detail {

// Finite inputs can still add up to infinity in viewportPixels; clampEdge turns that into the
// pass's limit.
bool viewportUsable(double x, double y, double width, double height) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width > 0 &&
           height > 0;
}

namespace {

// Limits one edge to 0 through `limit`. The negated comparison also sends a NaN to 0, where a
// plain `edge <= 0` would let it through to the cast.
uint32_t clampEdge(double edge, uint32_t limit) {
    // Compared as doubles first: the edge may lie far outside what 32 bits hold.
    if (!(edge > 0))
        return 0;
    if (edge >= double(limit))
        return limit;
    // The edge is now above 0 and below a 32-bit limit, so the conversion is defined; converting a
    // double out of range would not be.
    return uint32_t(edge);
}

} // namespace

// Rounds outwards so that partly covered pixels count. For x 10.4 and width 20.2 the edges are 10
// and 31, giving a width of 21. Edges are clamped before they are subtracted, so a viewport from
// -50 to -30 has both edges at 0 and comes out with no width instead of a negative one.
EncoderRect viewportPixels(double x, double y, double width, double height, uint32_t passWidth,
                           uint32_t passHeight) {
    const uint32_t left = clampEdge(std::floor(x), passWidth);
    const uint32_t top = clampEdge(std::floor(y), passHeight);
    const uint32_t right = clampEdge(std::ceil(x + width), passWidth);
    const uint32_t bottom = clampEdge(std::ceil(y + height), passHeight);
    return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

// Works in signed 64 bits because x + width can exceed 32 bits and the difference can be negative.
// Spans 0 to 100 and 80 to 180 meet in 80 to 100, a width of 20. Spans 0 to 10 and 50 to 60 give
// 10 - 50 = -40, raised to 0; x is then still 50, so emptiness has to be judged by width and
// height.
EncoderRect intersectRects(const EncoderRect& a, const EncoderRect& b) {
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    return {uint32_t(left), uint32_t(top), uint32_t(std::max<int64_t>(0, right - left)),
            uint32_t(std::max<int64_t>(0, bottom - top))};
}

// A scissor without area stands for none set, so the whole viewport rectangle is used instead of
// drawing nothing. A set scissor that misses the viewport does give an empty rectangle.
EncoderRect recordedScissor(const EncoderRect& scissor, const EncoderRect& viewportRect) {
    if (scissor.width == 0 || scissor.height == 0)
        return viewportRect;
    return intersectRects(scissor, viewportRect);
}

// The sums are widened so that a large x cannot wrap round and seem to fit. In a pass 1920 wide, x
// 1900 with width 20 is accepted and width 21 is not.
bool scissorInside(const EncoderRect& rect, uint32_t passWidth, uint32_t passHeight) {
    return rect.width != 0 && rect.height != 0 && uint64_t(rect.x) + rect.width <= passWidth &&
           uint64_t(rect.y) + rect.height <= passHeight;
}

// Two alignments are checked from different origins: the multiple of 16 on the offset alone, the
// device's step on the distance from the start of the underlying buffer. With base 64 and step
// 128, offset 64 is taken (128 in all) and offset 128 is refused (192). An empty buffer refuses
// every offset, and a step of 0 drops the second check.
bool bufferAtTaken(uint64_t offset, uint64_t base, uint64_t size, uint64_t step) {
    if (offset >= size || offset % 16 != 0)
        return false;
    return step == 0 || (base + offset) % step == 0;
}

bool pipelineFitsPass(const PipelineTargets& pipeline, const PipelineTargets& pass) {
    if (pipeline.colorFormats != pass.colorFormats || pipeline.hasDepth != pass.hasDepth ||
        pipeline.hasStencil != pass.hasStencil || pipeline.samples != pass.samples)
        return false;
    // The depth format counts only when there is depth; the flags are known to be equal by here,
    // so testing the pass's is enough.
    return !pass.hasDepth || pipeline.depthFormat == pass.depthFormat;
}

// The first draw has nothing to wait for. After it, a draw that reads in place must see earlier
// writes, and a draw following such a read must not overwrite what is still being read. Two plain
// draws in a row need no barrier.
bool needsInPlaceBarrier(bool drawnBefore, bool drawReadsInPlace, bool lastReadInPlace) {
    return drawnBefore && (drawReadsInPlace || lastReadInPlace);
}

// Undoes the binding numbering, in which buffers and samplers each occupy two separate runs. The
// binding must belong to the range passed with it: the subtraction is unsigned, so a smaller
// number wraps to a huge slot.
uint32_t slotOfBinding(uint32_t binding, BindingRange range) {
    switch (range) {
    case BindingRange::VertexBuffers:
        // Slots 0 to 15 are bindings 0 to 15, and slots 16 to 31 are bindings 180 to 195: 180 -
        // 164 = 16.
        return binding < 16 ? binding : binding - 164;
    case BindingRange::FragmentBuffers:
        // Binding 16 is slot 0 and 31 is slot 15; the second run continues with 196 - 180 = 16.
        return binding < 32 ? binding - 16 : binding - 180;
    case BindingRange::VertexTextures:
        return binding - 32;
    case BindingRange::FragmentTextures:
        return binding - 96;
    case BindingRange::Samplers:
        // Binding 175 gives slot 15, and 213 - 197 gives 16.
        return binding < 176 ? binding - 160 : binding - 197;
    case BindingRange::TargetsReadInPlace:
        return binding - 176;
    default:
        return 0;
    }
}

// Brings its own leading space, so messages append it straight after a slot number and an unnamed
// binding leaves no gap.
std::string bindingLabel(const std::string& name) {
    return name.empty() ? std::string() : " ('" + name + "')";
}

namespace refusal {

namespace {
// Starts with the full stop that ends the sentence before it, so text joined to it must not end in
// one.
const char* const kFault = ".  This is a fault in the program.";

std::string stage(bool vertex) {
    return vertex ? "vertex" : "fragment";
}
} // namespace

const char* const kForeignPipeline = "a draw was handed a pipeline this Vulkan device did not make (or none), so its "
                                     "draws are not made.  This is a fault in the program.";
const char* const kNoPipeline = "a draw was asked for with no pipeline set, so it is not made.  This is a fault in "
                                "the program.";
const char* const kForeignTexture = "a texture this Vulkan device did not make was bound, and is not.  This is a "
                                    "fault in the program.";
const char* const kForeignBuffer = "a buffer this Vulkan device did not make (or none) was bound, and is not.  This "
                                   "is a fault in the program.";
const char* const kForeignFactors = "tessellation factors in a buffer this Vulkan device did not make (or none) were "
                                    "bound, and are not.  This is a fault in the program.";
const char* const kForeignStructure = "a ray structure this Vulkan device did not make (or none) was bound, and is "
                                      "not.  This is a fault in the program.";
const char* const kForeignDepthState = "a depth state this Vulkan device did not make (or none) was set, and is "
                                       "not.  This is a fault in the program.";
// This message and the next do not blame the program, since memory can run out in a correct one.
const char* const kNoUniformMemory = "there was no memory for this frame's uniform blocks, so draws that read them "
                                     "are not made.";
const char* const kNoBytesMemory = "there was no memory for this frame's bytes, so draws that read them are not made.";
// This one and kWireframe tell of a weaker result, not a refusal: the bias is applied unclamped
// and triangles are filled.
const char* const kUnclampedBias = "a depth bias asked for a clamp, which these graphics cannot do, so it is "
                                   "unclamped.";
const char* const kBadViewport = "a viewport with no area (or not a number) was set, and is not.  This is a fault "
                                 "in the program.";
const char* const kWireframe = "wireframe was asked for, which these graphics cannot draw, so triangles are filled.";
const char* const kForeignIndices = "an indexed draw was handed an index buffer this Vulkan device did not make (or "
                                    "none), so it is not made.  This is a fault in the program.";
const char* const kForeignIndirect = "an indirect draw was handed a buffer this Vulkan device did not make (or "
                                     "none), so it is not made.  This is a fault in the program.";
const char* const kUnwrittenPatchNumbers =
    "patches whose numbers a kernel wrote were asked for from a buffer that is not a storage buffer "
    "(ComputeDevice::createStorageBuffer), whose writes the frame orders before the draws that read them, so the "
    "draw is not made.  This is a fault in the program.";
const char* const kPoolsExhausted = "A draw's resources could not be given to the graphics (descriptor pools "
                                    "exhausted).  This is a fault in the program.";

// Lists the pass's targets, not the pipeline's, so the reader learns what the pipeline should have
// been made for.
std::string pipelineMisfit(const std::string& pipelineName, const PipelineTargets& pass) {
    std::string formats;
    for (size_t i = 0; i < pass.colorFormats.size(); ++i)
        formats += (i ? ", " : "") + orv::pixelFormatName(pass.colorFormats[i]);
    // Must come before depth and stencil are appended, since it assigns: a pass with depth alone
    // then reads "no colour, depth".
    if (pass.colorFormats.empty())
        formats = "no colour";
    if (pass.hasDepth)
        formats += ", depth";
    if (pass.hasStencil)
        formats += ", stencil";
    return "the pipeline '" + pipelineName + "' was made for other targets than this pass's (" + formats + ", " +
           std::to_string(pass.samples) + " samples a pixel), so its draws are not made" + kFault;
}

std::string textureSlot(uint32_t slot) {
    return "a texture was bound at index " + std::to_string(slot) + "; this backend has 64 a stage (VulkanBindings.h)" +
           kFault;
}

std::string bufferSlot(uint32_t slot) {
    return "a buffer was bound at index " + std::to_string(slot) + "; this backend has 32 a stage (VulkanBindings.h)" +
           kFault;
}

// The limit of 4096 is part of the wording and is not tested here, so a change to the limit has to
// be made in this text too.
std::string uniformsTooLong(uint64_t length) {
    return "a uniform block of " + std::to_string(length) +
           " bytes was set; a block is at most 4096 bytes, and anything larger is a buffer the device makes once" +
           kFault;
}

// Serves both causes, too many bytes and too high an index, and therefore prints the length and
// the slot together.
std::string bytesRefused(uint64_t length, bool vertex, uint32_t slot) {
    return std::to_string(length) + " bytes were set at " + stage(vertex) + " buffer " + std::to_string(slot) +
           "; bytes are at most 4096, at an index below 32 (VulkanBindings.h)" + kFault;
}

std::string bufferAtRefused(uint64_t offset, uint64_t step, const std::string& graphicsName) {
    // Gives one step that satisfies both checks of bufferAtTaken. Vulkan's alignment limits are
    // powers of two, so the larger of the two is a multiple of the other: a step of 4 prints 16, a
    // step of 64 prints 64. The 256 advised below is the largest alignment Vulkan lets a device
    // demand for uniform and storage buffers.
    return "a buffer was bound " + std::to_string(offset) + " bytes in, which is past its end or not a multiple of " +
           std::to_string(std::max<uint64_t>(16, step)) + ", the least step " + graphicsName +
           " binds a buffer at; it is not bound.  Bind it from its start, or keep its parts at multiples of 256 "
           "bytes.";
}

std::string scissorOutside(const EncoderRect& rect, uint32_t passWidth, uint32_t passHeight) {
    return "a scissor of " + std::to_string(rect.width) + " by " + std::to_string(rect.height) + " at (" +
           std::to_string(rect.x) + ", " + std::to_string(rect.y) + ") is not wholly inside the targets (" +
           std::to_string(passWidth) + " by " + std::to_string(passHeight) + "), and is not set" + kFault;
}

// Counterpart of plainDrawOfPatchPipeline: the kind of draw and the kind of pipeline must agree in
// both directions.
std::string patchesOfPlainPipeline(const std::string& pipelineName) {
    return "patches were asked of '" + pipelineName +
           "', which is not a tessellated pipeline (RenderDevice::createTessellationPipeline), so the draw is not "
           "made" +
           kFault;
}

std::string plainDrawOfPatchPipeline(const std::string& pipelineName) {
    return "'" + pipelineName +
           "' is a tessellated pipeline, which draws patches alone (drawQuadPatches), so the draw is not made" + kFault;
}

std::string undeclaredInPlaceRead(const std::string& pipelineName, uint32_t target) {
    return "'" + pipelineName + "' reads its colour target " + std::to_string(target) +
           " in place, which the pass did not mark so (ColorAttachment::readInPlace), so nothing orders it after "
           "the draws before it, and the draw is not made.  Mark that target readInPlace.";
}

// `label` is expected in bindingLabel's form, with its own leading space, or empty; the other
// messages that take a label join it the same way.
std::string emptyBufferSlot(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label) {
    return "'" + pipelineName + "' reads " + stage(vertex) + " buffer " + std::to_string(slot) + label +
           ", and nothing was bound there, so the draw is not made" + kFault;
}

// The flag says what the shader expects, and the text names the opposite as what was bound. True
// gives "as a ray-traced scene, and a buffer was bound there".
std::string sceneMismatch(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label,
                          bool shaderWantsScene) {
    return "'" + pipelineName + "' reads " + stage(vertex) + " buffer " + std::to_string(slot) + label +
           (shaderWantsScene ? " as a ray-traced scene, and a buffer" : " as a buffer, and a ray-traced scene") +
           " was bound there, so the draw is not made" + kFault;
}

std::string sceneNotBuilt(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label) {
    return "'" + pipelineName + "' traces the scene at " + stage(vertex) + " buffer " + std::to_string(slot) + label +
           ", whose top level was not built for this frame, so the draw is not made.  Build it "
           "(VulkanRayScene::encodeBuild) in the frame before the pass that traces it.";
}

std::string undeclaredWrite(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label) {
    return "'" + pipelineName + "' writes " + stage(vertex) + " buffer " + std::to_string(slot) + label +
           ", and the buffer bound there is not one the pass declares it writes, so nothing orders its writes and "
           "the draw is not made.  Name it in the pass's PassDescription::buffersWritten (a buffer made by "
           "ComputeDevice::createStorageBuffer).";
}

std::string emptyTextureSlot(const std::string& pipelineName, bool vertex, uint32_t slot, const std::string& label) {
    return "'" + pipelineName + "' reads " + stage(vertex) + " texture " + std::to_string(slot) + label +
           ", and nothing was bound there, so the draw is not made" + kFault;
}

std::string noPlaceholder(const std::string& pipelineName, const std::string& label) {
    return "'" + pipelineName + "' reads an array of pictures" + label +
           " and its stand-in picture was never made, so the draw is not made" + kFault;
}

std::string undeclaredSample(const std::string& pipelineName, const std::string& pictureName) {
    return "'" + pipelineName + "' samples '" + pictureName +
           "', which the pass did not declare among what it reads, so no barrier orders it after what drew it, and "
           "the draw is not made.  Name it in the pass's reads.";
}

// `reason` is set between ", and " and ", so the draw is not made", so it has to be a clause in
// lower case with no full stop.
std::string notComparable(const std::string& pipelineName, const std::string& pictureName, const std::string& label,
                          const std::string& reason) {
    return "'" + pipelineName + "' compares '" + pictureName + "'" + label + " with a depth, and " + reason +
           ", so the draw is not made.  Bind a Depth32Float or Depth16Unorm target there.";
}

// In Vulkan a sampler with unnormalized coordinates needs a view of a single level, which
// conflicts with one that ranges over levels. A picture of one level suits both, hence the second
// remedy.
std::string pixelsAndSampler(const std::string& pipelineName, const std::string& pictureName,
                             const std::string& label) {
    return "'" + pipelineName + "' samples '" + pictureName + "'" + label +
           " both by pixel coordinates, which Vulkan allows on one level alone, and through a sampler of its "
           "levels, so the draw is not made.  Sample it one way, or bind a picture of one level there.";
}

std::string noFactorsBound(const std::string& pipelineName) {
    return "'" + pipelineName +
           "' draws patches, and no tessellation factors were bound (setTessellationFactorBuffer), so the draw is "
           "not made" +
           kFault;
}

std::string indexBounds(uint32_t count, uint32_t first, uint64_t bufferBytes) {
    // Indices are four bytes each, and widening before the addition keeps the sum from wrapping.
    // Three indices from the 6th need (6 + 3) * 4 = 36 bytes, so a buffer of 36 passes and one of
    // 35 is refused.
    const uint64_t needed = (uint64_t(first) + count) * 4;
    if (bufferBytes >= needed)
        return {};
    return "a draw asked for " + std::to_string(count) + " indices from the " + std::to_string(first) +
           "-th, which needs " + std::to_string(needed) + " bytes, from a buffer holding only " +
           std::to_string(bufferBytes) + "; it was refused rather than read past the end" + kFault;
}

std::string indirectBounds(uint32_t draws, uint64_t offset, uint64_t bufferBytes, uint64_t stride) {
    // An offset near the top of 64 bits must not wrap the sum into a small number.
    const bool wraps = offset > UINT64_MAX - stride * uint64_t(draws);
    const uint64_t needed = offset + stride * uint64_t(draws);
    // Two draws of stride 20 from byte 8 need 48 bytes. An offset of 10 is refused however large
    // the buffer, as Vulkan requires indirect offsets to be multiples of 4.
    if (!wraps && offset % 4 == 0 && bufferBytes >= needed)
        return {};
    return std::to_string(draws) + " indirect draws were asked for from byte " + std::to_string(offset) +
           " of a buffer of " + std::to_string(bufferBytes) + " bytes, which needs " + std::to_string(needed) +
           " and a place a multiple of 4; they were refused rather than read past the end" + kFault;
}

std::string patchFactors(uint32_t patches, uint64_t factorBytes) {
    // Each patch takes 12 bytes of factors. A buffer of 100 bytes serves 8 patches (96) but not 9
    // (108), and the message's division rounds down to the same 8.
    if (factorBytes >= 12 * uint64_t(patches))
        return {};
    return "a draw of " + std::to_string(patches) + " patches was asked, and the tessellation factors bound hold " +
           std::to_string(factorBytes / 12) + "; it was refused rather than read past their end" + kFault;
}

// Without this feature Vulkan requires firstInstance to be 0 in every indirect command, so a
// kernel could not write another starting instance.
std::string noFirstInstance(const std::string& graphicsName) {
    return "draws whose numbers a kernel wrote were asked for, and " + graphicsName +
           " does not offer drawIndirectFirstInstance, which they need; an updated graphics driver is the remedy.";
}

} // namespace refusal

} // namespace orv::vulkan::detail
