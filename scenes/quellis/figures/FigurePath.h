#pragma once
// The figure path that the chessboard, the teacups and the carousel zoom share: their models' patches
// uploaded once, and each frame a list of figures (a model's run of patches under an instance's
// transform and colour) whose tessellation the kernel `zqFigureFactors` works out, one thread an
// output patch, before the scene pass draws, with a tessellation pipeline, the patches the kernel
// kept (those it cuts at all).
//
// A scene uses it in three steps:
//   make (making thread):   makeShaders, then the figures into a FigurePatchList, then makeBuffers;
//   encode (main thread):   clear, addFigure or addInstance and addRun for each figure on show,
//                           then encode with the frame's door and the scene's view block;
//   drawFinal (main thread): draw, after the backdrop, with the scene's whole view block.
// A path made with several samples a pixel draws its figures in encode instead, into a layer of its
// own (encodeLayer after encode), and lays that over the backdrop in drawFinal (drawLayer).
// The path reports nothing of its own: the device, the buffers and the door say why they refuse,
// and a frame whose buffers or kernel pass were refused draws no figure.

#include "render/EffectModule.h"
#include "scenes/quellis/figures/FigureRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {
class Buffer;
class DynamicBuffer;
class DepthState;
class KernelPipeline;
class Pipeline;
class RenderDevice;
class RenderTarget;
class TextureReadView;
} // namespace orv

namespace zq {

// How many times the picture's width and height the figure draw's viewport spans: 4, 2 or 1, the
// largest that a viewport of `largestViewport` pixels a side (0 when not known) holds.
uint32_t figureWidening(orv::PixelSize picture, uint32_t largestViewport);

// How many of each the scene can list in one frame.
struct FigureCapacity {
    uint32_t instances = 0;
    uint32_t ranges = 0;
    uint32_t outputPatches = 0;
};

class FigurePath {
public:
    // The factors kernel and the kernel that lists the patches it kept, then the tessellation
    // pipeline with `fragment`, cutting a side into at most `level` (RGBA16Float, with depth), drawing
    // `samples` samples a pixel. Above one sample, also the pipeline that lays the layer over the
    // scene's pass. False unless all came. Making thread.
    bool makeShaders(orv::RenderDevice& device, std::string_view fragment, uint32_t level, bool blend,
                     uint32_t samples = 1);
    // The patch buffer from the list, the factor buffer (12 bytes an output patch), the buffers the
    // kernels list the patches kept in and write their draw to, and the two per-frame buffers.
    // False unless all eight came. Making thread.
    bool makeBuffers(orv::RenderDevice& device, FigurePatchList patches, FigureCapacity capacity);

    // This frame's lists emptied, no patches. Main thread, as are all that follow.
    void clear();
    // One figure: the model's whole run under a new instance.
    void addFigure(uint32_t model, const FigureInstance& instance);
    // An instance for runs to name; gives its index.
    uint32_t addInstance(const FigureInstance& instance);
    // `count` output patches from source record `firstSource` on, under `instance`.
    void addRun(uint32_t firstSource, uint32_t count, uint32_t instance, uint32_t word = 0);

    // Fills the view block's shared fields for the frame, sends the instances and ranges and
    // records the kernel pass named `passName`: the factors, then the list of the patches kept.
    // Without the door, the kernels or the per-frame buffers, or when a buffer or the door refuses,
    // the frame has no figures.
    void encode(const orv::FrameEncoder& frame, FigureView& view, const std::string& passName);
    // Draws the frame's patches that the kernel kept with `view`, the scene's whole block (it starts
    // with the FigureView that encode filled), and the scene's picture at texture slot 0 when there
    // is one.
    // Nothing without patches, a pass encoder or the pipeline.
    //
    // Graphics that clip on the processor send every batch of triangles in which one crosses the
    // viewport's edge down a slow path, and large near figures cross it all the time. So the
    // patches are drawn in a viewport `figureWidening` times the picture's size about its centre,
    // with the x and y rows of the block's matrix scaled by the inverse: a power of two, so every
    // vertex lands on the same pixel to the bit, while the targets' bounds still cut the picture.
    // The viewport is the picture's again afterwards.
    void draw(const orv::FinalDraw& draw, const void* view, uint64_t viewBytes,
              const orv::TextureReadView* picture) const;

    // After encode, in a path of several samples a pixel: the render pass named `passName` that
    // draws the frame's patches as `draw` does into the path's own layer, a sample at a time where
    // a pixel's samples differ (an outline, a rim thinner than a pixel), and resolves it to one
    // colour a pixel whose alpha is the share of the pixel the figures cover. Its targets are kept
    // from frame to frame and made again when the picture's size changes. False, and no layer this
    // frame, when a target or the pass is refused. A path of one sample draws in drawLayer: true.
    bool encodeLayer(const orv::FrameEncoder& frame, const void* view, uint64_t viewBytes,
                     const orv::TextureReadView* picture, const std::string& passName);
    // The figures over what the scene drew before them: the layer, each pixel by the share the
    // figures cover (nothing when this frame has none), or in a path of one sample, the patches
    // drawn as `draw` does.
    void drawLayer(const orv::FinalDraw& draw, const void* view, uint64_t viewBytes,
                   const orv::TextureReadView* picture) const;

    uint32_t totalPatches() const { return totalPatches_; }
    const std::vector<FigureInstance>& instances() const { return instances_; }
    const std::vector<FigureRange>& ranges() const { return ranges_; }
    const FigurePatchList& patches() const { return patches_; }
    const std::shared_ptr<orv::Buffer>& patchBuffer() const { return patchBuffer_; }
    const std::shared_ptr<orv::Buffer>& factorBuffer() const { return factorBuffer_; }
    const std::shared_ptr<orv::Buffer>& groupListBuffer() const { return groupListBuffer_; }
    const std::shared_ptr<orv::Buffer>& groupCountBuffer() const { return groupCountBuffer_; }
    const std::shared_ptr<orv::Buffer>& drawnBuffer() const { return drawnBuffer_; }
    const std::shared_ptr<orv::Buffer>& drawBuffer() const { return drawBuffer_; }
    const std::shared_ptr<orv::DynamicBuffer>& instanceBuffer() const { return instanceBuffer_; }
    const std::shared_ptr<orv::DynamicBuffer>& rangeBuffer() const { return rangeBuffer_; }

private:
    bool sendRecords(orv::FramePasses& door, const std::shared_ptr<orv::DynamicBuffer>& buffer, const void* bytes,
                     uint64_t size);

    std::shared_ptr<orv::Pipeline> pipeline_;
    std::shared_ptr<orv::KernelPipeline> kernel_;
    std::shared_ptr<orv::KernelPipeline> listKernel_;
    float level_ = 0.0f;
    uint32_t largestViewport_ = 0;
    FigurePatchList patches_;
    std::shared_ptr<orv::Buffer> patchBuffer_;
    std::shared_ptr<orv::Buffer> factorBuffer_;
    // The numbers of the output patches each factors kernel group kept, in a slice of the group's
    // own, and how many; then all of them in one list, and the indexed draws of its slices.
    std::shared_ptr<orv::Buffer> groupListBuffer_;
    std::shared_ptr<orv::Buffer> groupCountBuffer_;
    std::shared_ptr<orv::Buffer> drawnBuffer_;
    std::shared_ptr<orv::Buffer> drawBuffer_;
    std::shared_ptr<orv::DynamicBuffer> instanceBuffer_;
    std::shared_ptr<orv::DynamicBuffer> rangeBuffer_;

    // The layer of several samples a pixel: its device, the samples, the targets drawn into and the
    // one resolved into, and whether this frame drew it.
    orv::RenderDevice* device_ = nullptr;
    uint32_t samples_ = 1;
    std::shared_ptr<orv::Pipeline> layerPipeline_;
    std::shared_ptr<orv::DepthState> layerDepth_;
    std::shared_ptr<orv::RenderTarget> layerSamples_;
    std::shared_ptr<orv::RenderTarget> layerDepthSamples_;
    std::shared_ptr<orv::RenderTarget> layer_;
    orv::PixelSize refusedLayer_{0, 0}; // the size the layer's targets were last refused at
    bool layerDrawn_ = false;

    std::vector<FigureInstance> instances_;
    std::vector<FigureRange> ranges_;
    uint32_t totalPatches_ = 0;
};

} // namespace zq
