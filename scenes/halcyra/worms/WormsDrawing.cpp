// The worms scene's graphics: its pipelines, buffers and targets, the passes of each frame and the
// final draw that lays the worms over the water.
#include "scenes/halcyra/worms/WormsScene.h"

#include "render/Buffer.h"
#include "render/DynamicBuffer.h"
#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/PixelFormat.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "scenes/framework/Glass.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/halcyra/shared/FilmColours.h"
#include "scenes/halcyra/shared/FrameUpload.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zq {

namespace {

constexpr auto kColour = orv::PixelFormat::RGBA16Float;
// A body of n points has n - 1 stretches between them, so ten points would take 54 vertices.
constexpr uint32_t kTubeVertices = 6 * (kWormBodyPoints - 1); // two triangles a stretch of body
constexpr uint32_t kSpriteVertices = 6;
// The glow's near and wide radii, in pixels of the reference picture.
constexpr float kNearGlow = 5.0f;
constexpr float kWideGlow = 20.0f;

// Sprites from the buffer's record `first` on, each a quad of six vertices.
void drawSprites(orv::EncodeScope& scope, const std::shared_ptr<orv::Pipeline>& pipeline,
                 const std::array<float, 4>& block, const std::shared_ptr<orv::DynamicBuffer>& buffer, size_t count,
                 size_t first)
{
    scope.setPipeline(pipeline);
    scope.setUniforms(block.data(), sizeof block);
    scope.setVertexBuffer(buffer, 1);
    // The last argument starts the instances at record `first`, which lets one buffer hold two
    // groups: the near motes are drawn from the same buffer as the far ones, starting just after
    // them.
    scope.drawTrianglesInstanced(kSpriteVertices, 0, static_cast<uint32_t>(count), static_cast<uint32_t>(first));
}

} // namespace

bool WormsScene::make(const orv::EffectSetup& setup)
{
    // Seeded before the device is looked at, so the field and the light numbers are set even when
    // make then gives up.
    reseed(startSeed());
    device = setup.device;
    if (!device)
        return false;
    wormPipeline = device->createPipeline("xkWormVertex", "xkWormFragment", kColour, false, true, false, false, 1);
    spritePipeline =
        device->createPipeline("xkWormSpriteVertex", "xkWormSpriteFragment", kColour, false, true, false, true, 1);
    finishPipeline =
        device->createPipeline("zqFullscreenVertex", "xkWormsFinishFragment", kColour, false, false, false, false, 1);
    // The glow is made last and only when the three pipelines came; its device pointer was checked
    // above.
    if (!wormPipeline || !spritePipeline || !finishPipeline || !glow.make(*device))
        return false;
    const std::vector<std::array<float, 4>> film = wormFilmColours();
    // An entry is four floats, 16 bytes, so the byte count follows the length of the table.
    colourTable = device->createBuffer(film.data(), film.size() * sizeof film[0]);
    instanceBuffer = device->createDynamicBuffer(kWormInstanceBytes);
    pointBuffer = device->createDynamicBuffer(kWormPointBytes);
    spriteBuffer = device->createDynamicBuffer(kWormSpriteBytes);
    moteBuffer = device->createDynamicBuffer(kWormMoteBytes);
    return colourTable && instanceBuffer && pointBuffer && spriteBuffer && moteBuffer;
}

bool WormsScene::makeTargets(uint32_t width, uint32_t height)
{
    // Only the scene target's size is compared, because the quarter target is made in the same
    // step and shares its fate.
    if (!sceneTarget || sceneTarget->size().width != width || sceneTarget->size().height != height) {
        sceneTarget = makeGlassTarget(*device, {width, height});
        // Adding 3 before dividing rounds up, so a strip at the edge is not lost: 1280 pixels give
        // 320 and 1281 give 321.
        quarterTarget = makeGlassTarget(*device, {std::max(1u, (width + 3) / 4), std::max(1u, (height + 3) / 4)});
    }
    if (sceneTarget && quarterTarget)
        return true;
    // A scene target kept here would pass the size test on the next call, and the missing quarter
    // target would not be asked for again.
    sceneTarget.reset();
    return false;
}

void WormsScene::encode(const orv::FrameEncoder& frame)
{
    // Both flags are cleared before the early returns, so a frame that stops part way cannot pass
    // off the last frame's targets or glow as its own.
    glowDrawn = false;
    encoded = false;
    if (!frame.passes || !device || !wormPipeline)
        return;
    orv::FramePasses& door = *frame.passes;
    const orv::PixelSize drawing = wormViewSize(frame.size);
    if (!makeTargets(drawing.width, drawing.height))
        return;

    // Seen at the size drawn, even when the last step saw another (the picture was just resized).
    field.setView(static_cast<float>(drawing.width), static_cast<float>(drawing.height));
    // Must follow setView and come before the fills and draws, which take both their records and
    // their counts from these lists.
    field.collectFrame(lists);
    // The far motes go first, so the near ones begin at index farMotes.size(); drawWorms counts on
    // that order when it picks its first record.
    motes.assign(lists.farMotes.begin(), lists.farMotes.end());
    motes.insert(motes.end(), lists.nearMotes.begin(), lists.nearMotes.end());
    // The points mean nothing without the instances that say where each worm's points start.
    const bool instancesOk = fillForFrame(door, instanceBuffer, lists.instances);
    const bool pointsOk = instancesOk && fillForFrame(door, pointBuffer, lists.points);
    const bool spritesOk = fillForFrame(door, spriteBuffer, lists.sprites);
    const bool motesOk = fillForFrame(door, moteBuffer, motes);

    // Leaving here keeps encoded false, so drawFinal then draws nothing.
    if (!drawWorms(door, pointsOk, motesOk))
        return;
    drawSoftLights(door, spritesOk);
    // The radii grow and shrink with the field's focal length, so the glow keeps its proportion to
    // the worms: at half of kHalcyraFocal they become 2.5 and 10 pixels.
    const float k = field.focal / kHalcyraFocal;
    glowDrawn = glow.encode(*device, door, *sceneTarget, kNearGlow * k, kWideGlow * k, 0.0f);
    door.readInFinalDraw(sceneTarget.get());
    door.readInFinalDraw(quarterTarget.get());
    // Set last, once both targets are declared as read, since this flag is what lets drawFinal
    // sample them.
    encoded = true;
}

bool WormsScene::drawWorms(orv::FramePasses& door, bool pointsOk, bool motesOk)
{
    std::unique_ptr<orv::PassScope> scope = beginGlassPass(door, "Halcyra: the glass worms", sceneTarget.get(), {});
    if (!scope)
        return false;
    const float width = static_cast<float>(sceneTarget->size().width);
    const float height = static_cast<float>(sceneTarget->size().height);
    // The third number is this target's width as a share of the scene target's: 1 here, about a
    // quarter in drawSoftLights, which uses the same pipeline.
    const std::array<float, 4> moteBlock{width, height, 1.0f, 0.0f};
    scope->setCullMode(orv::EncodeScope::CullMode::None);
    // The far motes lie behind the worms, the near ones in front of them.
    if (motesOk && !lists.farMotes.empty())
        drawSprites(*scope, spritePipeline, moteBlock, moteBuffer, lists.farMotes.size(), 0);
    // When the instances or points could not be filled the worms are left out, but the motes on
    // either side are still drawn.
    if (pointsOk) {
        const std::array<float, 4> wormBlock{width, height, field.focal, static_cast<float>(kFilmEntries)};
        scope->setPipeline(wormPipeline);
        scope->setUniforms(wormBlock.data(), sizeof wormBlock);
        scope->setVertexBuffer(instanceBuffer, 1);
        scope->setVertexBuffer(pointBuffer, 2);
        // The instance records are bound to both stages, since the fragment shader reads them as
        // well, next to the film colour table whose entry count travels in wormBlock.
        scope->setFragmentBuffer(instanceBuffer, 1);
        scope->setFragmentBuffer(colourTable, 2);
        // One instance is one worm, and each runs through the same number of tube vertices.
        scope->drawTrianglesInstanced(kTubeVertices, 0, static_cast<uint32_t>(lists.instances.size()), 0);
    }
    if (motesOk && !lists.nearMotes.empty())
        drawSprites(*scope, spritePipeline, moteBlock, moteBuffer, lists.nearMotes.size(), lists.farMotes.size());
    return true;
}

void WormsScene::drawSoftLights(orv::FramePasses& door, bool spritesOk)
{
    std::unique_ptr<orv::PassScope> scope =
        beginGlassPass(door, "Halcyra: the glass worms' soft lights", quarterTarget.get(), {});
    // The pass is begun before spritesOk is looked at, so failed sprites leave out the drawing but
    // not the pass on the target that encode goes on to declare.
    if (!scope || !spritesOk)
        return;
    const float width = static_cast<float>(quarterTarget->size().width);
    const float height = static_cast<float>(quarterTarget->size().height);
    // The ratio comes from the real widths because the quarter size is rounded up: 321 over 1281
    // is about 0.2506, not 0.25.
    const std::array<float, 4> block{width, height, width / static_cast<float>(sceneTarget->size().width), 0.0f};
    scope->setCullMode(orv::EncodeScope::CullMode::None);
    drawSprites(*scope, spritePipeline, block, spriteBuffer, lists.sprites.size(), 0);
}

// Exposure and spread keep the defaults of the struct; the light numbers are those reseed drew,
// and the slow angle comes from the field.
WormsFinishBlock WormsScene::finishBlock(float width, float height) const
{
    WormsFinishBlock block;
    block.width = width;
    block.height = height;
    block.glowNear = glowDrawn ? 0.35f : 0.0f;
    block.glowWide = glowDrawn ? 0.22f : 0.0f;
    block.slowAngle = static_cast<float>(field.slowAngle);
    std::copy(std::begin(lightRates), std::end(lightRates), block.lightRates);
    std::copy(std::begin(lightAngles), std::end(lightAngles), block.lightAngles);
    std::copy(std::begin(lightLevels), std::end(lightLevels), block.lightLevels);
    return block;
}

void WormsScene::drawFinal(const orv::FinalDraw& draw)
{
    // Only what this frame's encode declared may be sampled; a frame without it draws nothing.
    const bool ready = std::exchange(encoded, false);
    // The flag was already taken above, so a second final draw without a new encode in between
    // also stops here.
    if (!draw.scope || !ready || !finishPipeline || !sceneTarget || !quarterTarget)
        return;
    // This is the size of the picture itself, which can be larger than the targets, as encode
    // draws those at the size wormViewSize allows.
    const WormsFinishBlock block =
        finishBlock(static_cast<float>(draw.size.width), static_cast<float>(draw.size.height));
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(finishPipeline);
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setCullMode(orv::EncodeScope::CullMode::None);
    scope.setUniforms(&block, sizeof block);
    scope.setTexture(sceneTarget->readView(), 0);
    scope.setTexture(quarterTarget->readView(), 1);
    // The glow takes its place from slot 2 on, after the two targets, and is told whether it was
    // made this frame; if not, finishBlock has set its weights to 0.
    glow.bindInFinalDraw(scope, glowDrawn, *sceneTarget, 2);
    scope.drawFullscreenTriangle();
}

} // namespace zq
