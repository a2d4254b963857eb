// The mantas' graphics: what `make` creates, the eighteen targets remade for each picture size, the
// frame's thirty-five passes and the final draw. Main thread, but `make` (the making thread).

#include "scenes/halcyra/mantas/MantasScene.h"

#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/PixelFormat.h"
#include "scenes/framework/Glass.h"
#include "scenes/framework/GlassPlan.h"
#include "scenes/framework/SceneDrawing.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/halcyra/shared/FilmColours.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zq {

namespace {

using PipelineField = std::shared_ptr<orv::Pipeline> MantasScene::*;

// Each row ties a member of the scene to its two shader functions. The size is fixed at ten, so
// dropping a row without lowering it would leave an empty one, with a null member pointer, at the
// end. The last flag is true for the six pipelines that draw instanced shapes and false for the
// four that cover the whole target.
constexpr std::array<PipelineRow<MantasScene>, 10> kPipelines{{
    {&MantasScene::skinPipeline, "zqMantaSkinVertex", "zqMantasSheetFragment", true},
    {&MantasScene::linePipeline, "zqMantaLineVertex", "zqMantasLineFragment", true},
    {&MantasScene::softPipeline, "zqMantaSoftVertex", "zqMantasPointFragment", true},
    {&MantasScene::snowPipeline, "zqMantasSnowVertex", "zqMantasPointFragment", true},
    {&MantasScene::ringPipeline, "zqMantasRingVertex", "zqMantasLineFragment", true},
    {&MantasScene::dropPipeline, "zqMantasDropVertex", "zqMantasPointFragment", true},
    {&MantasScene::combinePipeline, "zqFullscreenVertex", "zqMantasCombineFragment", false},
    {&MantasScene::downPipeline, "zqFullscreenVertex", "zqGlassDownFragment", false},
    {&MantasScene::blurPipeline, "zqFullscreenVertex", "zqGlassBlurFragment", false},
    {&MantasScene::picturePipeline, "zqFullscreenVertex", "zqMantasPictureFragment", false},
}};

// A manta's skin is a grid of 160 quads across the wings by 40 from nose to tail, every step-th
// line of it drawn; its lines and inner lights are instances of one quad.
constexpr uint32_t kSkinAcross = 160, kSkinAlong = 40;
// The instance count and the first instance are both multiplied by this: a layer of two mantas
// beginning at index 3 draws 2,398 line instances starting from 3,597.
constexpr uint32_t kLinesPerManta = 1199;
constexpr uint32_t kLightsPerManta = 357;
// Ring segments a bubble is drawn with.
constexpr uint32_t kRingSegments = 10;

constexpr size_t kFilmBytes = size_t{kFilmEntries} * 4 * sizeof(float);
constexpr size_t kSnowBytes = size_t{kSnowFlecks} * sizeof(SnowInstance);
constexpr size_t kBubbleBytes = size_t{kMostBubbles} * sizeof(BubbleInstance);
// Divided back, these are 2,048 film entries of 16 bytes and 12,000 snow records of 16 bytes. A
// change to a record's size or to a limit stops the build here.
static_assert(kFilmBytes == 32768 && kSnowBytes == 192000 && kBubbleBytes == 192000);

// The softening of layers 2 to 5, across then down, and the widening of the light of layers 1 to 5.
struct Focus {
    const char* label;
    float radius;
};
// Indexed by layer minus one. The first entry only holds the place of layer 1, which the softening
// loop skips, so its null label is never passed on.
constexpr Focus kFocus[5] = {{nullptr, 0.0f},
                             {"mantas: the second layer's focus", 1.3f},
                             {"mantas: a far layer's focus", 1.0f},
                             {"mantas: a far layer's focus", 1.4f},
                             {"mantas: a far layer's focus", 1.8f}};
// Here all five entries are used, because the light of layer 1 is widened although its picture
// stays sharp.
constexpr float kLightWidening[5] = {2.5f, 3.0f, 3.5f, 4.0f, 4.5f};

float side(uint32_t n) { return static_cast<float>(n); }

// The picture size stays the frame's own while the target size changes from pass to pass, since
// the layers show one picture at different resolutions.
void fillFor(const MantasScene& scene, MantasUniforms& block, uint32_t width, uint32_t height,
             const orv::RenderTarget& target) {
    scene.fillUniforms(block, side(width), side(height), side(target.size().width), side(target.size().height));
}

} // namespace

// The reseed comes before the device check, so the school has its seeded start even when this
// returns false.
bool MantasScene::make(const orv::EffectSetup& setup) {
    reseed(startSeed());
    device = setup.device;
    if (!device)
        return false;
    const bool every = makePipelines<MantasScene>(*device, *this, kPipelines);
    depthTest = device->createDepthState(false, true);
    if (!every)
        return false;

    const FilmTable& film = filmColours();
    // Four floats are reserved per entry, so entry 5 starts at float 20; whatever a colour does
    // not fill stays 0. The length matches the kFilmBytes that createBuffer is given below.
    std::vector<float> widened(size_t{kFilmEntries} * 4, 0.0f);
    for (size_t i = 0; i < film.size(); ++i)
        std::copy(film[i].begin(), film[i].end(), widened.begin() + 4 * i);
    filmBuffer = device->createBuffer(widened.data(), kFilmBytes);
    // These three start without data and are written by encode before its passes. They are sized
    // for the largest lists, so a change of picture size never needs new buffers.
    mantaBuffer = device->createStorageBuffer(nullptr, kMantas * sizeof(MantaInstance));
    snowBuffer = device->createStorageBuffer(nullptr, kSnowBytes);
    bubbleBuffer = device->createStorageBuffer(nullptr, kBubbleBytes);
    if (!filmBuffer || !mantaBuffer || !snowBuffer || !bubbleBuffer)
        return false;
    // Worked out once, because each manta's layer is fixed in the table. The ranges are indexed by
    // the layer number itself, while the target arrays use the layer minus one.
    mantaLayerRanges(layerFirst, layerCount);
    return true;
}

// A failed target does not end the loop: the rest are still tried, and the result is false if one
// is missing.
bool MantasScene::makeTargets(uint32_t width, uint32_t height) {
    if (!device)
        return false;
    const GlassTargetSizes sizes = glassTargetSizes(width, height);
    // A spare must have the size of the targets it helps to blur: designSpare serves layer 2,
    // farSpare layers 3 to 5 and quarterSpare all five lights. Sharing works because those blurs
    // run one after another.
    const std::pair<std::shared_ptr<orv::RenderTarget>*, orv::PixelSize> wanted[] = {
        {&layerTargets[0], sizes.full},    {&layerTargets[1], sizes.reference}, {&designSpare, sizes.reference},
        {&combinedTarget, sizes.full},     {&farSpare, sizes.half},             {&quarterSpare, sizes.quarter},
        {&layerTargets[2], sizes.half},    {&layerTargets[3], sizes.half},      {&layerTargets[4], sizes.half},
        {&lightTargets[0], sizes.quarter}, {&lightTargets[1], sizes.quarter},   {&lightTargets[2], sizes.quarter},
        {&lightTargets[3], sizes.quarter}, {&lightTargets[4], sizes.quarter},   {&halfTarget, sizes.half},
        {&halfSpare, sizes.half},          {&eighthTarget, sizes.eighth},       {&eighthSpare, sizes.eighth},
    };
    static_assert(std::size(wanted) == 18);
    bool every = true;
    for (const auto& [target, size] : wanted) {
        keepOrRemake(*device, *target, size);
        every = every && *target;
    }
    return every;
}

// Layer 0 is the nearest snow and bubbles, drawn last over the combined picture. The block is set
// here, so a caller may change it between calls on the same pass.
void MantasScene::drawLayerExtras(orv::PassScope& pass, int layer, const MantasUniforms& block) {
    pass.setUniforms(&block, sizeof block);
    if (snowCount[layer] > 0) {
        pass.setPipeline(snowPipeline);
        pass.setVertexBuffer(snowBuffer, 1);
        pass.drawTrianglesInstanced(6, 0, uint32_t(snowCount[layer]), uint32_t(snowFirst[layer]));
    }
    if (bubbleCount[layer] > 0) {
        // Takes over slot 1 from the snow; both bubble pipelines then read the same records.
        pass.setVertexBuffer(bubbleBuffer, 1);
        pass.setPipeline(ringPipeline);
        // Every bubble takes ten ring instances but a single drop: three bubbles from index 7 give
        // 30 ring instances from 70, then 3 drops from 7.
        pass.drawTrianglesInstanced(6, 0, kRingSegments * uint32_t(bubbleCount[layer]),
                                    kRingSegments * uint32_t(bubbleFirst[layer]));
        pass.setPipeline(dropPipeline);
        pass.drawTrianglesInstanced(6, 0, uint32_t(bubbleCount[layer]), uint32_t(bubbleFirst[layer]));
    }
}

void MantasScene::encode(const orv::FrameEncoder& encoder) {
    // Cleared first, so that each early return below leaves drawFinal with nothing to draw.
    encoded = false;
    orv::FramePasses* door = encoder.passes;
    const uint32_t W = encoder.size.width, H = encoder.size.height;
    if (!door || !device || !makeTargets(W, H))
        return;

    std::array<MantaInstance, kMantas> mantas;
    for (int i = 0; i < kMantas; ++i)
        mantas[size_t(i)] = mantaInstance(school, i);
    // The snow count comes from the size being encoded, and the per-layer ranges used by
    // drawLayerExtras are rebuilt here, so this must precede both the uploads and the passes.
    buildLists(movingSnow(W, H));
    if (!door->uploadBuffer(mantaBuffer, 0, mantas.data(), sizeof mantas))
        return;
    // An empty list skips its upload without giving up the frame; only a failed upload does that.
    if (!snowInstances.empty() &&
        !door->uploadBuffer(snowBuffer, 0, snowInstances.data(), snowInstances.size() * sizeof(SnowInstance)))
        return;
    if (!bubbleInstances.empty() &&
        !door->uploadBuffer(bubbleBuffer, 0, bubbleInstances.data(), bubbleInstances.size() * sizeof(BubbleInstance)))
        return;

    // With two passes to a blur, the frame adds up to 5 layers, 8 for focus, 15 for light, 1
    // combination, 2 reductions and 4 for the glow: 35.
    MantasUniforms block;
    for (int L = 1; L <= 5; ++L) {
        orv::RenderTarget& target = *layerTargets[L - 1];
        fillFor(*this, block, W, H, target);
        block.layer = float(L);
        block.passPair[0] = block.passPair[1] = L == 1 ? 0.94339812f : 0.5f;
        // Layers 1 and 2 draw 160 by 40 quads, 38,400 vertices a manta; the farther ones draw 80
        // by 20, which is 9,600. The shader gets the same step through meshStep, and the two must
        // agree.
        const uint32_t step = L <= 2 ? 1 : 2;
        block.meshStep = float(step);
        std::unique_ptr<orv::PassScope> pass = beginGlassPass(*door, "mantas: a layer", &target, {});
        if (!pass)
            return;
        pass->setDepthState(depthTest);
        pass->setCullMode(orv::EncodeScope::CullMode::None);
        drawLayerExtras(*pass, L, block);
        if (layerCount[L] > 0) {
            const uint32_t n = uint32_t(layerCount[L]), first = uint32_t(layerFirst[L]);
            pass->setVertexBuffer(mantaBuffer, 1);
            pass->setVertexBuffer(filmBuffer, 2);
            pass->setPipeline(skinPipeline);
            pass->drawTrianglesInstanced(6 * (kSkinAcross / step) * (kSkinAlong / step), 0, n, first);
            pass->setPipeline(linePipeline);
            pass->drawTrianglesInstanced(6, 0, kLinesPerManta * n, kLinesPerManta * first);
        }
    }

    for (int L = 2; L <= 5; ++L) {
        // Layer 2 is kept at the reference size and layers 3 to 5 at half size, hence the two
        // spares.
        orv::RenderTarget* spare = L == 2 ? designSpare.get() : farSpare.get();
        blurGlass(*door, kFocus[L - 1].label, layerTargets[L - 1].get(), spare, blurPipeline, depthTest,
                  kFocus[L - 1].radius);
    }

    for (int L = 1; L <= 5; ++L) {
        orv::RenderTarget& target = *lightTargets[L - 1];
        fillFor(*this, block, W, H, target);
        block.layer = float(L);
        // Opened and widened even for a layer without mantas, because the combination reads all
        // five lights.
        std::unique_ptr<orv::PassScope> pass = beginGlassPass(*door, "mantas: light from within", &target, {});
        if (!pass)
            return;
        if (layerCount[L] > 0) {
            pass->setDepthState(depthTest);
            pass->setCullMode(orv::EncodeScope::CullMode::None);
            pass->setUniforms(&block, sizeof block);
            pass->setVertexBuffer(mantaBuffer, 1);
            pass->setPipeline(softPipeline);
            pass->drawTrianglesInstanced(6, 0, kLightsPerManta * uint32_t(layerCount[L]),
                                         kLightsPerManta * uint32_t(layerFirst[L]));
        }
        // The pass has to be closed before blurGlass begins passes of its own on the same target.
        pass.reset();
        blurGlass(*door, "mantas: light from within, widened", &target, quarterSpare.get(), blurPipeline, depthTest,
                  kLightWidening[L - 1]);
    }

    {
        fillFor(*this, block, W, H, *combinedTarget);
        // The pass is told on opening which ten pictures it will read; they are the same ten bound
        // to its slots below.
        std::vector<orv::RenderTarget*> reads;
        for (const auto& layer : layerTargets)
            reads.push_back(layer.get());
        for (const auto& light : lightTargets)
            reads.push_back(light.get());
        std::unique_ptr<orv::PassScope> pass =
            beginGlassPass(*door, "mantas: the layers combined", combinedTarget.get(), reads);
        if (!pass)
            return;
        pass->setDepthState(depthTest);
        pass->setCullMode(orv::EncodeScope::CullMode::None);
        pass->setUniforms(&block, sizeof block);
        pass->setPipeline(combinePipeline);
        // Ten slots, each named apart: the combination never indexes its pictures by a computed number.
        for (uint32_t j = 0; j < 5; ++j) {
            // Layers take slots 0 to 4 and their lights 5 to 9, so layer 3 sits in slot 2 and its
            // light in slot 7.
            pass->setTexture(layerTargets[j]->readView(), j);
            pass->setTexture(lightTargets[j]->readView(), j + 5);
        }
        pass->drawFullscreenTriangle();
        // The snow and bubbles nearest the eye pass over everything, large and out of focus.
        block.layer = 0.0f;
        block.passPair[0] = block.passPair[1] = 6.0f;
        block.passTriple[0] = 0.55f, block.passTriple[1] = 0.7f, block.passTriple[2] = 0.8f;
        drawLayerExtras(*pass, 0, block);
    }

    reduceGlass(*door, "mantas: the glow, halved", halfTarget.get(), combinedTarget.get(), downPipeline, depthTest);
    // Taken from the half-size picture before that is blurred; swapping this with the near glow
    // would widen the far glow twice.
    reduceGlass(*door, "mantas: the glow, an eighth", eighthTarget.get(), halfTarget.get(), downPipeline, depthTest);
    blurGlass(*door, "mantas: the near glow", halfTarget.get(), halfSpare.get(), blurPipeline, depthTest, 2.5f);
    blurGlass(*door, "mantas: the far glow", eighthTarget.get(), eighthSpare.get(), blurPipeline, depthTest, 2.5f);

    door->readInFinalDraw(combinedTarget.get());
    door->readInFinalDraw(halfTarget.get());
    door->readInFinalDraw(eighthTarget.get());
    // Set only after the three pictures that drawFinal samples have been declared.
    encoded = true;
}

// The flag is spent even when there is no scope, so one encode allows at most one final draw. A
// set flag also means makeTargets succeeded, so the three targets read below exist.
void MantasScene::drawFinal(const orv::FinalDraw& draw) {
    // Only what this frame's encode declared may be sampled; a frame without it draws nothing.
    const bool ready = std::exchange(encoded, false);
    if (!draw.scope || !ready)
        return;
    MantasUniforms block;
    const float w = side(draw.size.width), h = side(draw.size.height);
    // Picture and target sizes are equal here, as this draw goes straight to the full output.
    fillUniforms(block, w, h, w, h);
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(picturePipeline);
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setCullMode(orv::EncodeScope::CullMode::None);
    scope.setUniforms(&block, sizeof block);
    scope.setTexture(combinedTarget->readView(), 0);
    scope.setTexture(halfTarget->readView(), 1);
    scope.setTexture(eighthTarget->readView(), 2);
    scope.drawFullscreenTriangle();
}

} // namespace zq
