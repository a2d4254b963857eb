#include "scenes/quellis/figures/FigurePath.h"

#include "render/Buffer.h"
#include "render/ComputePassDescription.h"
#include "render/DynamicBuffer.h"
#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/KernelPipeline.h"
#include "render/KernelScope.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureDescription.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace zq {

namespace {

constexpr uint64_t kFactorBytes = 12; // six half floats an output patch
// The group of both kernels: the factors kernel's groups list their kept patches in slices this
// long, which the list kernel's one group gathers (FigureFactors.comp, FigureDrawList.comp).
constexpr uint32_t kPatchGroup = 256;
constexpr uint64_t kDrawBytes = 20; // an indexed indirect draw's five words
// Software graphics number the vertices that one draw's patches are cut into with 16 bits, the last
// number meaning none, and lose patches past them; so the list kernel slices the patches kept into
// draws of at most this many vertices (FigureDrawList.comp), in as many draws as its group has
// threads.
constexpr uint32_t kDrawVertices = 65'535;
constexpr uint32_t kMostDraws = 256;

// What the list kernel is told: the patches listed, its draws, the vertices of the list each draw's
// slice spans, and the largest factor.
struct ListSize {
    uint32_t totalPatches = 0;
    uint32_t draws = kMostDraws;
    uint32_t perDraw = 0;
    float level = 0.0f;
};

// Buffer slots of the kernel and of the patch draw.
constexpr uint32_t kViewSlot = 0;
constexpr uint32_t kPatchSlot = 1;
constexpr uint32_t kInstanceSlot = 2;
constexpr uint32_t kKernelFactorSlot = 3;
constexpr uint32_t kKernelRangeSlot = 4;
constexpr uint32_t kKernelListsSlot = 5;
constexpr uint32_t kKernelCountsSlot = 6;
// The list kernel's: the patch count's bytes, the groups' lists and counts, the list and its draw.
constexpr uint32_t kListSizeSlot = 0;
constexpr uint32_t kListListsSlot = 1;
constexpr uint32_t kListCountsSlot = 2;
constexpr uint32_t kListDrawnSlot = 3;
constexpr uint32_t kListDrawSlot = 4;
constexpr uint32_t kListFactorSlot = 5;
constexpr uint32_t kDrawRangeSlot = 3;

// The x and y rows of a column-major matrix.
void scaleRowsXY(float* matrix, float by) {
    for (int column = 0; column < 4; ++column) {
        matrix[4 * column] *= by;
        matrix[4 * column + 1] *= by;
    }
}

// The most vertices a patch cut no finer than `level` is cut into: every factor rounded up to the even
// count of segments the spacing cuts; the inner grid's points, then one a segment of each edge.
uint32_t mostPatchVertices(float level) {
    const uint32_t segments = 2 * uint32_t(std::ceil(std::max(level, 1.0f) / 2.0f));
    return (segments - 1) * (segments - 1) + 4 * segments;
}

// The factors kernel's groups over that many output patches.
uint32_t patchGroups(uint32_t patches) {
    return patches / kPatchGroup + (patches % kPatchGroup != 0 ? 1 : 0);
}

} // namespace

uint32_t figureWidening(orv::PixelSize picture, uint32_t largestViewport) {
    const uint64_t side = std::max(picture.width, picture.height);
    for (uint32_t widening : {4u, 2u})
        if (side != 0 && side * widening <= largestViewport)
            return widening;
    return 1;
}

uint32_t FigurePatchList::add(const Figure& figure, std::array<uint32_t, 4> words) {
    const uint32_t model = static_cast<uint32_t>(firstPatch.size());
    const uint32_t count = static_cast<uint32_t>(figure.patches.size());
    firstPatch.push_back(static_cast<uint32_t>(records.size()));
    patchCount.push_back(count);
    maxPatches = std::max(maxPatches, count);
    records.reserve(records.size() + count);
    for (const FigurePatch& patch : figure.patches) {
        FigurePatchRecord& record = records.emplace_back();
        std::memcpy(record.points, patch.points, sizeof record.points);
        std::memcpy(record.uv, patch.uv, sizeof record.uv);
        std::memcpy(record.words, words.data(), sizeof record.words);
    }
    return model;
}

bool FigurePath::makeShaders(orv::RenderDevice& device, std::string_view fragment, uint32_t level, bool blend,
                             uint32_t samples) {
    kernel_ = device.createKernel("zqFigureFactors");
    listKernel_ = device.createKernel("zqFigureDrawList");
    pipeline_ = device.createTessellationPipeline("zqFigurePatchVertex", fragment, orv::PixelFormat::RGBA16Float,
                                                  true, level, blend, samples);
    level_ = static_cast<float>(level);
    largestViewport_ = device.limits().largestViewport;
    device_ = &device;
    samples_ = samples;
    if (samples > 1) {
        // Laid over the scene's pass (which has depth) by its alpha, the colours being the share of
        // each pixel the figures cover already.
        layerPipeline_ = device.createPipeline("zqFullscreenVertex", "zqFigureLayerFragment",
                                               orv::PixelFormat::RGBA16Float, true, true, false, false, 1);
        layerDepth_ = device.createDepthState(true, true);
        return kernel_ && listKernel_ && pipeline_ && layerPipeline_ && layerDepth_;
    }
    return kernel_ && listKernel_ && pipeline_;
}

bool FigurePath::makeBuffers(orv::RenderDevice& device, FigurePatchList patches, FigureCapacity capacity) {
    patches_ = std::move(patches);
    const uint64_t patchBytes = patches_.records.size() * sizeof(FigurePatchRecord);
    patchBuffer_ = patchBytes != 0 ? device.createBuffer(patches_.records.data(), patchBytes) : nullptr;
    factorBuffer_ = device.createStorageBuffer(nullptr, uint64_t{capacity.outputPatches} * kFactorBytes);
    groupListBuffer_ = device.createStorageBuffer(nullptr, uint64_t{capacity.outputPatches} * 4);
    groupCountBuffer_ = device.createStorageBuffer(nullptr, uint64_t{patchGroups(capacity.outputPatches)} * 4);
    drawnBuffer_ = device.createStorageBuffer(nullptr, uint64_t{capacity.outputPatches} * 4);
    drawBuffer_ = device.createStorageBuffer(nullptr, kDrawBytes * kMostDraws);
    instanceBuffer_ = device.createDynamicBuffer(uint64_t{capacity.instances} * sizeof(FigureInstance));
    rangeBuffer_ = device.createDynamicBuffer(uint64_t{capacity.ranges} * sizeof(FigureRange));
    instances_.reserve(capacity.instances);
    ranges_.reserve(capacity.ranges);
    return patchBuffer_ && factorBuffer_ && groupListBuffer_ && groupCountBuffer_ && drawnBuffer_ && drawBuffer_ &&
           instanceBuffer_ && rangeBuffer_;
}

void FigurePath::clear() {
    instances_.clear();
    ranges_.clear();
    totalPatches_ = 0;
}

void FigurePath::addFigure(uint32_t model, const FigureInstance& instance) {
    if (model >= patches_.firstPatch.size())
        return;
    addRun(patches_.firstPatch[model], patches_.patchCount[model], addInstance(instance));
}

uint32_t FigurePath::addInstance(const FigureInstance& instance) {
    instances_.push_back(instance);
    return static_cast<uint32_t>(instances_.size() - 1);
}

void FigurePath::addRun(uint32_t firstSource, uint32_t count, uint32_t instance, uint32_t word) {
    ranges_.push_back({totalPatches_, firstSource, instance, word});
    totalPatches_ += count;
}

bool FigurePath::sendRecords(orv::FramePasses& door, const std::shared_ptr<orv::DynamicBuffer>& buffer,
                             const void* bytes, uint64_t size) {
    if (!buffer->update(bytes, size))
        return false;
    // The copy just filled goes back once the frame that reads it is done on the graphics.
    door.whenDone([buffer] { buffer->releaseSlot(); });
    return true;
}

void FigurePath::encode(const orv::FrameEncoder& frame, FigureView& view, const std::string& passName) {
    orv::FramePasses* door = frame.passes;
    if (!door || !kernel_ || !listKernel_ || !instanceBuffer_ || !rangeBuffer_ || !patchBuffer_ || !factorBuffer_ ||
        !groupListBuffer_ || !groupCountBuffer_ || !drawnBuffer_ || !drawBuffer_ || totalPatches_ == 0) {
        clear();
        return;
    }
    // A list longer than the factor buffer would have the kernel write past its end, and so would
    // kernels of other groups than the group buffers were sized for.
    if (uint64_t{totalPatches_} * kFactorBytes > factorBuffer_->length() ||
        kernel_->maxThreadsPerGroup() != kPatchGroup || listKernel_->maxThreadsPerGroup() != kPatchGroup) {
        clear();
        return;
    }
    if (!sendRecords(*door, instanceBuffer_, instances_.data(), instances_.size() * sizeof(FigureInstance)) ||
        !sendRecords(*door, rangeBuffer_, ranges_.data(), ranges_.size() * sizeof(FigureRange))) {
        clear();
        return;
    }

    view.width = static_cast<float>(frame.size.width);
    view.height = static_cast<float>(frame.size.height);
    view.level = level_;
    view.totalPatches = totalPatches_;
    view.one = 1;
    view.rangeCount = static_cast<uint32_t>(ranges_.size());

    orv::vulkan::ComputePassDescription description;
    description.name = passName;
    description.buffersWritten = {factorBuffer_.get(), groupListBuffer_.get(), groupCountBuffer_.get(),
                                  drawnBuffer_.get(), drawBuffer_.get()};
    std::unique_ptr<orv::KernelScope> scope = door->beginKernelPass(description);
    if (!scope) {
        clear();
        return;
    }
    scope->setPipeline(kernel_);
    scope->setBytes(&view, sizeof view, kViewSlot);
    scope->setBuffer(patchBuffer_, kPatchSlot);
    scope->setBuffer(instanceBuffer_, kInstanceSlot);
    scope->setBuffer(factorBuffer_, kKernelFactorSlot);
    scope->setBuffer(rangeBuffer_, kKernelRangeSlot);
    scope->setBuffer(groupListBuffer_, kKernelListsSlot);
    scope->setBuffer(groupCountBuffer_, kKernelCountsSlot);
    scope->dispatchThreads({totalPatches_, 1, 1}, {kPatchGroup, 1, 1});

    // Then the patches kept, gathered into the one list that the patch draws read in slices.
    scope->setPipeline(listKernel_);
    ListSize size;
    size.totalPatches = totalPatches_;
    size.level = level_;
    size.perDraw = kDrawVertices - mostPatchVertices(level_);
    scope->setBytes(&size, sizeof size, kListSizeSlot);
    scope->setBuffer(groupListBuffer_, kListListsSlot);
    scope->setBuffer(groupCountBuffer_, kListCountsSlot);
    scope->setBuffer(drawnBuffer_, kListDrawnSlot);
    scope->setBuffer(drawBuffer_, kListDrawSlot);
    scope->setBuffer(factorBuffer_, kListFactorSlot);
    scope->dispatchThreads({kPatchGroup, 1, 1}, {kPatchGroup, 1, 1}); // one group
}

void FigurePath::draw(const orv::FinalDraw& draw, const void* view, uint64_t viewBytes,
                      const orv::TextureReadView* picture) const {
    orv::EncodeScope* scope = draw.scope;
    if (totalPatches_ == 0 || !scope || !pipeline_)
        return;
    scope->setCullMode(orv::EncodeScope::CullMode::None);
    if (draw.depthTestWrite)
        scope->setDepthState(draw.depthTestWrite);
    scope->setPipeline(pipeline_);
    // The widened block is copied on the stack, as large as a scope's uniforms may be.
    std::array<uint8_t, 4096> widened;
    const uint32_t widening = viewBytes >= sizeof(Mat4) && viewBytes <= widened.size()
                                  ? figureWidening(draw.size, largestViewport_)
                                  : 1;
    const double width = draw.size.width, height = draw.size.height;
    if (widening > 1) {
        std::memcpy(widened.data(), view, viewBytes);
        Mat4 matrix;
        std::memcpy(&matrix, widened.data(), sizeof matrix);
        scaleRowsXY(matrix.m, 1.0f / float(widening));
        std::memcpy(widened.data(), &matrix, sizeof matrix);
        const double margin = 0.5 * double(widening - 1);
        scope->setViewport(-margin * width, -margin * height, widening * width, widening * height);
        scope->setUniforms(widened.data(), viewBytes);
    } else {
        scope->setUniforms(view, viewBytes);
    }
    scope->setVertexBuffer(patchBuffer_, kPatchSlot);
    scope->setVertexBuffer(instanceBuffer_, kInstanceSlot);
    scope->setVertexBuffer(rangeBuffer_, kDrawRangeSlot);
    if (picture)
        scope->setTexture(*picture, 0);
    scope->setTessellationFactorBuffer(factorBuffer_);
    // Only the patches the kernel kept, by the draws the list kernel wrote (those past the list's end
    // draw nothing).
    scope->drawIndexedQuadPatchesIndirect(drawnBuffer_, drawBuffer_, 0, kMostDraws);
    if (widening > 1)
        scope->setViewport(0, 0, width, height);
}

bool FigurePath::encodeLayer(const orv::FrameEncoder& frame, const void* view, uint64_t viewBytes,
                             const orv::TextureReadView* picture, const std::string& passName) {
    layerDrawn_ = false;
    if (samples_ < 2)
        return true;
    orv::FramePasses* door = frame.passes;
    if (!door || !device_ || !layerPipeline_ || !layerDepth_ || totalPatches_ == 0 ||
        frame.size.width == 0 || frame.size.height == 0)
        return false;
    if (!layer_ || layer_->size().width != frame.size.width || layer_->size().height != frame.size.height) {
        // Targets refused at this size are not asked for again each frame (each refusal is told).
        if (refusedLayer_.width == frame.size.width && refusedLayer_.height == frame.size.height)
            return false;
        layerSamples_.reset();
        layerDepthSamples_.reset();
        layer_.reset();
        orv::TextureDescription target;
        target.width = frame.size.width;
        target.height = frame.size.height;
        target.format = orv::PixelFormat::RGBA16Float;
        target.samples = samples_;
        target.tileOnly = true;
        layerSamples_ = device_->createRenderTarget(target);
        target.format = orv::PixelFormat::Depth32Float;
        layerDepthSamples_ = layerSamples_ ? device_->createRenderTarget(target) : nullptr;
        target.format = orv::PixelFormat::RGBA16Float;
        target.samples = 1;
        target.tileOnly = false;
        target.read = true;
        layer_ = layerDepthSamples_ ? device_->createRenderTarget(target) : nullptr;
        if (!layer_) {
            layerSamples_.reset();
            layerDepthSamples_.reset();
            refusedLayer_ = frame.size;
            return false;
        }
    }

    orv::RenderPassDescription description;
    description.name = passName;
    orv::ColorAttachment& colour = description.colorAttachments.emplace_back();
    colour.target = layerSamples_.get();
    colour.load = orv::LoadAction::clear;
    colour.store = orv::StoreAction::dontCare;
    colour.clearColor = {0.0, 0.0, 0.0, 0.0};
    colour.resolveTarget = layer_.get();
    description.depthTarget = layerDepthSamples_.get();
    description.depthLoad = orv::LoadAction::clear;
    description.depthStore = orv::StoreAction::dontCare;
    std::unique_ptr<orv::PassScope> pass = door->beginRenderPass(description);
    if (!pass)
        return false;
    orv::FinalDraw inLayer;
    inLayer.scope = pass.get();
    inLayer.depthTestWrite = layerDepth_;
    inLayer.size = frame.size;
    draw(inLayer, view, viewBytes, picture);
    pass.reset();
    door->readInFinalDraw(layer_.get());
    layerDrawn_ = true;
    return true;
}

void FigurePath::drawLayer(const orv::FinalDraw& draw, const void* view, uint64_t viewBytes,
                           const orv::TextureReadView* picture) const {
    if (samples_ < 2) {
        this->draw(draw, view, viewBytes, picture);
        return;
    }
    if (!layerDrawn_ || !draw.scope || !layer_ || !layerPipeline_)
        return;
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(layerPipeline_);
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setTexture(layer_->readView(), 0);
    scope.drawFullscreenTriangle();
}

} // namespace zq
