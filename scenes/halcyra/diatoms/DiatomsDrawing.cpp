// The diatoms scene's graphics: its pipelines, buffers and target, the pass of each frame and the
// final draw that lays the diatoms over the water.
#include "scenes/halcyra/diatoms/DiatomsScene.h"

#include "render/Buffer.h"
#include "render/DynamicBuffer.h"
#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/HalfFloat.h"
#include "render/PixelFormat.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"
#include "render/TextureDescription.h"
#include "scenes/framework/Glass.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/halcyra/diatoms/ThinFilmColours.h"
#include "scenes/halcyra/shared/FrameUpload.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace zq {

namespace {

constexpr auto kColour = orv::PixelFormat::RGBA16Float;
constexpr uint32_t kCardVertices = 6; // two triangles a card, or a speck of snow
// The glow's near and wide radii, in pixels of the reference picture.
constexpr float kNearGlow = 3.0f;
constexpr float kWideGlow = 18.0f;
// A cell's cards: its centre and far cards, then its slices.
constexpr uint32_t kCardsPerCell = Diatom::kInstancesPerCell;
constexpr uint32_t kWholeCardsPerCell = 2;
// The card shaders' names for each outline class.
constexpr const char* kOutlineClassNames[kDiatomOutlineClasses] = {"Round", "Formed", "Pennate"};

// The colour table as a picture one texel high: as it is where the device filters such a picture,
// else in halves, which every device filters.
std::shared_ptr<orv::Texture> makeColourPicture(orv::RenderDevice& device,
                                                const std::vector<std::array<float, 4>>& table)
{
    orv::TextureDescription row;
    row.width = static_cast<uint32_t>(table.size());
    row.height = 1;
    row.read = true;
    if (device.filtersRgba32Float()) {
        row.format = orv::PixelFormat::RGBA32Float;
        return device.createTexture(row, table.data(), table.size() * sizeof table[0]);
    }
    std::vector<uint16_t> halves;
    halves.reserve(table.size() * 4);
    for (const std::array<float, 4>& entry : table)
        for (const float value : entry)
            halves.push_back(orv::halfFromFloat(value));
    row.format = orv::PixelFormat::RGBA16Float;
    return device.createTexture(row, halves.data(), halves.size() * sizeof halves[0]);
}

} // namespace

bool DiatomsScene::make(const orv::EffectSetup& setup)
{
    reseed(startSeed());
    device = setup.device;
    if (!device)
        return false;
    bool cardsMade = true;
    for (size_t c = 0; c < kDiatomOutlineClasses; ++c) {
        const std::string name = kOutlineClassNames[c];
        cardPipelines[c] = device->createPipeline("xkDiatomCard" + name + "Vertex", "xkDiatomCard" + name + "Fragment",
                                                  kColour, false, true, false, true, 1);
        slicePipelines[c] = device->createPipeline("xkDiatomSlice" + name + "Vertex",
                                                   "xkDiatomSlice" + name + "Fragment", kColour, false, true, false,
                                                   true, 1);
        cardsMade = cardsMade && cardPipelines[c] && slicePipelines[c];
    }
    snowPipeline =
        device->createPipeline("xkDiatomSnowVertex", "xkDiatomSnowFragment", kColour, false, true, false, true, 1);
    finishPipeline = device->createPipeline("xkDiatomsFinishVertex", "xkDiatomsFinishFragment", kColour, false, false,
                                            false, false, 1);
    finishAtSizePipeline = device->createPipeline("xkDiatomsFinishVertex", "xkDiatomsFinishAtSizeFragment", kColour,
                                                  false, false, false, false, 1);
    if (!cardsMade || !snowPipeline || !finishPipeline || !finishAtSizePipeline ||
        !glow.make(*device))
        return false;
    const std::vector<std::array<float, 4>> table = thinFilmColours();
    colours = device->createBuffer(table.data(), table.size() * sizeof table[0]);
    colourPicture = makeColourPicture(*device, table);
    shapeBuffer = device->createDynamicBuffer(kDiatomShapeBytes);
    instanceBuffer = device->createDynamicBuffer(kDiatomInstanceBytes);
    snowBuffer = device->createDynamicBuffer(kDiatomSnowBytes);
    return colours && colourPicture && shapeBuffer && instanceBuffer && snowBuffer;
}

bool DiatomsScene::ensureTarget(uint32_t width, uint32_t height)
{
    if (target && target->size().width == width && target->size().height == height)
        return true;
    target = makeGlassTarget(*device, {width, height});
    return target != nullptr;
}

void DiatomsScene::encode(const orv::FrameEncoder& frame)
{
    glowMade = false;
    encoded = false;
    if (!frame.passes || !device || !cardPipelines[0])
        return;
    orv::FramePasses& door = *frame.passes;
    const orv::PixelSize drawing = halcyraViewSize(frame.size);
    if (!ensureTarget(drawing.width, drawing.height))
        return;

    // Projected for the size drawn, even when the last step saw another (the picture was just
    // resized); a world not yet populated waits for its advance.
    if (world.populated)
        world.fitView(static_cast<float>(drawing.width), static_cast<float>(drawing.height),
                      static_cast<int32_t>(std::lround(parameters.value(Count))));
    world.buildInstances(shapes, instances);
    // The cards mean nothing without the shapes they point into.
    const bool shapesOk = fillForFrame(door, shapeBuffer, shapes);
    const bool instancesOk = shapesOk && fillForFrame(door, instanceBuffer, instances);
    const bool snowOk = fillForFrame(door, snowBuffer, world.snow);

    const float ratio = world.scale / kHalcyraFocal;
    const std::array<float, 4> block{static_cast<float>(drawing.width), static_cast<float>(drawing.height), ratio,
                                     static_cast<float>(kThinFilmEntries)};
    {
        std::unique_ptr<orv::PassScope> scope = beginGlassPass(door, "Halcyra: the diatoms", target.get(), {});
        if (!scope)
            return;
        scope->setCullMode(orv::EncodeScope::CullMode::None);
        if (instancesOk) {
            scope->setPipeline(cardPipelines[0]);
            scope->setUniforms(block.data(), sizeof block);
            scope->setVertexBuffer(instanceBuffer, 1);
            scope->setVertexBuffer(shapeBuffer, 2);
            scope->setFragmentBuffer(shapeBuffer, 1);
            scope->setFragmentBuffer(colours, 2);
            scope->setTexture(colourPicture->readView(), 0);
            // Each cell's two whole cards, then its five slices by their own pipelines, each outline
            // class by its own; the cards are added, so the order only rounds differently.
            const auto cells = static_cast<uint32_t>(instances.size() / kCardsPerCell);
            for (size_t c = 0; c < kDiatomOutlineClasses; ++c) {
                if (c > 0)
                    scope->setPipeline(cardPipelines[c]);
                scope->drawTrianglesInstanced(kCardVertices, 0, cells * kWholeCardsPerCell, 0);
            }
            for (const std::shared_ptr<orv::Pipeline>& slices : slicePipelines) {
                scope->setPipeline(slices);
                scope->drawTrianglesInstanced(kCardVertices, 0, cells * (kCardsPerCell - kWholeCardsPerCell), 0);
            }
        }
        if (snowOk) {
            scope->setPipeline(snowPipeline);
            scope->setUniforms(block.data(), sizeof block);
            scope->setVertexBuffer(snowBuffer, 1);
            scope->drawTrianglesInstanced(kCardVertices, 0, static_cast<uint32_t>(world.snow.size()), 0);
        }
    }
    glowMade = glow.encode(*device, door, *target, kNearGlow * ratio, kWideGlow * ratio, 0.0f);
    door.readInFinalDraw(target.get());
    encoded = true;
}

DiatomsFinishBlock DiatomsScene::finishBlock(float width, float height) const
{
    DiatomsFinishBlock block;
    block.width = width;
    block.height = height;
    block.glowNear = glowMade ? 0.22f : 0.0f;
    block.glowWide = glowMade ? 0.15f : 0.0f;
    return block;
}

void DiatomsScene::drawFinal(const orv::FinalDraw& draw)
{
    // Only what this frame's encode declared may be sampled; a frame without it draws nothing.
    const bool ready = std::exchange(encoded, false);
    if (!draw.scope || !ready || !finishPipeline || !finishAtSizePipeline || !target)
        return;
    const bool atSize = target->size().width == draw.size.width && target->size().height == draw.size.height;
    const DiatomsFinishBlock block =
        finishBlock(static_cast<float>(draw.size.width), static_cast<float>(draw.size.height));
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(atSize ? finishAtSizePipeline : finishPipeline);
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setCullMode(orv::EncodeScope::CullMode::None);
    scope.setUniforms(&block, sizeof block);
    scope.setTexture(target->readView(), 0);
    glow.bindInFinalDraw(scope, glowMade, *target, 1);
    scope.drawFullscreenTriangle();
}

} // namespace zq
