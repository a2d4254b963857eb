// The rings' graphics side: the pipelines and the specks made once, the off-screen targets, the
// passes of each frame and the final draw.

#include "scenes/halcyra/linkedrings/RingsScene.h"

#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/RenderPassDescription.h"
#include "render/TextureDescription.h"
#include "scenes/framework/Glass.h"
#include "scenes/framework/GlassPlan.h"
#include "scenes/framework/SceneDrawing.h"
#include "scenes/framework/StartSeed.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zq {

namespace {

constexpr orv::PixelFormat kLight = orv::PixelFormat::RGBA16Float;
constexpr orv::PixelFormat kSolid = orv::PixelFormat::R16Float;
// The glow's near and far radii, in pixels of the half and the eighth at the reference frame.
constexpr float kNearGlow = 3.0f;
constexpr float kFarGlow = 16.0f;

// make builds the pipelines from this table and the destructor releases them by it, so a new one
// needs a row here as well as its member. The format has to match the target the pass draws into:
// kSolid for the shells' mask and the two sweeps made from it, kLight for the light and its glow.
const PipelineRow<RingsScene> kPipelines[] = {
    {&RingsScene::linePipeline, "zqRingsFibreVertex", "zqRingsLineFragment", true, kLight},
    {&RingsScene::skinPipeline, "zqRingsShellVertex", "zqRingsSkinFragment", true, kLight},
    {&RingsScene::speckPipeline, "zqRingsSnowVertex", "zqRingsSpeckFragment", true, kLight},
    {&RingsScene::floorPipeline, "zqRingsFloorVertex", "zqRingsFloorFragment", true, kLight},
    {&RingsScene::solidPipeline, "zqRingsShellVertex", "zqRingsSolidFragment", false, kSolid},
    {&RingsScene::columnPipeline, "zqFullscreenVertex", "zqRingsColumnFragment", false, kSolid},
    {&RingsScene::gapPipeline, "zqFullscreenVertex", "zqRingsGapFragment", false, kSolid},
    {&RingsScene::downPipeline, "zqFullscreenVertex", "zqRingsDownFragment", false, kLight},
    {&RingsScene::blurPipeline, "zqFullscreenVertex", "zqRingsBlurFragment", false, kLight},
    {&RingsScene::picturePipeline, "zqFullscreenVertex", "zqRingsPictureFragment", false, kLight},
};

orv::PixelSize sizeOf(const orv::RenderTarget& target) {
    return {target.size().width, target.size().height};
}

// A pass of the glass chain sweeping `source` into `destination`: both sizes, then four values.
GlassUniforms sweepBlock(const orv::RenderTarget& destination, const orv::RenderTarget& source, float value) {
    const orv::PixelSize d = sizeOf(destination), s = sizeOf(source);
    return {float(d.width), float(d.height), float(s.width), float(s.height), value, 0.0f, 0.0f, 0.0f};
}

// One direction of a blur of `target` (its size twice), `radius` pixels wide.
GlassUniforms blurBlock(const orv::RenderTarget& target, float directionX, float directionY, float radius) {
    const orv::PixelSize t = sizeOf(target);
    // Three taps to a pixel of radius, rounded up: 1.5 gives 5 and 2 gives 6. The count is never
    // below 1 and stays at 12 from radius 4 on.
    const float taps = std::clamp(std::ceil(3.0f * radius), 1.0f, 12.0f);
    return {float(t.width), float(t.height), float(t.width), float(t.height), directionX, directionY, radius, taps};
}

// One full-screen pass of the glass chain; it covers every pixel, so the destination's old
// contents do not matter. A refused pass draws nothing.
void drawRingsPass(orv::FramePasses& passes, const char* label, orv::RenderTarget& destination,
                   orv::RenderTarget& source, std::shared_ptr<orv::Pipeline>& pipeline,
                   std::shared_ptr<orv::DepthState>& depthState, const GlassUniforms& block) {
    drawGlassPass(passes, label, &destination, &source, pipeline, depthState, block.data(), orv::LoadAction::dontCare);
}

} // namespace

RingsScene::~RingsScene() {
    lightTarget.reset();
    solidTarget.reset();
    columnTarget.reset();
    rowTarget.reset();
    halfTarget.reset();
    halfSpare.reset();
    eighthTarget.reset();
    eighthSpare.reset();
    specks.reset();
    depthTest.reset();
    releasePipelines<RingsScene>(*this, kPipelines);
}

// Seeds the motion first, so the state is set even when the device or a pipeline is missing. False
// means no device, a failed pipeline or no speck buffer.
bool RingsScene::make(const orv::EffectSetup& setup) {
    reseed(startSeed());
    device = setup.device;
    if (!device)
        return false;
    const bool every = makePipelines<RingsScene>(*device, *this, kPipelines);
    depthTest = device->createDepthState(false, true);
    if (!every)
        return false;
    // The whole field is laid down once; encodeLight draws a leading part of it that depends on
    // the picture's shape, so a resize needs no new buffer and speck i keeps its values.
    std::vector<RingsSpeck> field(kSpecks);
    for (uint32_t i = 0; i < kSpecks; ++i)
        field[i] = ringsSpeck(i);
    specks = device->createBuffer(field.data(), field.size() * sizeof(RingsSpeck));
    return specks != nullptr;
}

// Sizes the off-screen targets for a picture of w x h and tells whether all eight exist. encode
// calls it before any pass, since the passes dereference the targets unchecked.
bool RingsScene::makeTargets(uint32_t w, uint32_t h) {
    // The reference frame stretched to the picture's shape, and the light at the picture's size
    // but never above twice the reference.
    const double d = w > 0 && h > 0 ? std::min(w / 1080.0, h / 720.0) : 1.0;
    // 3840 x 2160 gives d = min(3.56, 3) = 3 and so 1280 x 720; 1080 x 1920 gives d = 1 and stays
    // as it is. The mask and the glow thus depend on the picture's shape, not its resolution,
    // apart from rounding.
    const uint32_t W = uint32_t(std::round(w / d)), H = uint32_t(std::round(h / d));
    // g x w is a whole number wherever the width sets d and d is over 2 (twice the reference's 1080),
    // which the division may leave a rounding above: that is not a pixel more.
    const double g = std::min(2.0, d) / d;
    // Up to d = 2 the share g is 1 and the light has the picture's own size; at 3840 x 2160 it is
    // 2 / 3 and the light is 2560 x 1440.
    const uint32_t lightW = uint32_t(std::ceil(g * w - 1e-9)), lightH = uint32_t(std::ceil(g * h - 1e-9));
    keepOrRemake(*device, lightTarget, {lightW, lightH}, kLight);
    keepOrRemake(*device, solidTarget, {W, H}, kSolid);
    keepOrRemake(*device, columnTarget, {W, H}, kSolid);
    keepOrRemake(*device, rowTarget, {W, H}, kSolid);
    // Adding 1 here and 7 below rounds the divisions up, so a frame of at least one pixel never
    // gives an empty target: a width of 1281 becomes 641 and 161.
    keepOrRemake(*device, halfTarget, {(W + 1) / 2, (H + 1) / 2}, kLight);
    keepOrRemake(*device, eighthTarget, {(W + 7) / 8, (H + 7) / 8}, kLight);
    keepOrRemake(*device, halfSpare, {(W + 1) / 2, (H + 1) / 2}, kLight);
    keepOrRemake(*device, eighthSpare, {(W + 7) / 8, (H + 7) / 8}, kLight);
    targetsWidth = w;
    targetsHeight = h;
    return lightTarget && solidTarget && columnTarget && rowTarget && halfTarget && eighthTarget && halfSpare &&
           eighthSpare;
}

void RingsScene::encode(const orv::FrameEncoder& frame) {
    // Cleared before anything can fail, so an early return leaves drawFinal with nothing to draw
    // instead of targets from another frame.
    encoded = false;
    if (!frame.passes || !device || !makeTargets(frame.size.width, frame.size.height))
        return;
    if (!encodeLight(*frame.passes, frame.size.width, frame.size.height) ||
        !encodeSolid(*frame.passes, frame.size.width, frame.size.height))
        return;
    encodeGlass(*frame.passes);
    // These are the four targets drawFinal samples; a texture added there has to be declared here
    // too.
    for (orv::RenderTarget* read : {lightTarget.get(), halfTarget.get(), eighthTarget.get(), rowTarget.get()})
        frame.passes->readInFinalDraw(read);
    encoded = true;
}

// Opens a pass with the state and uniforms both geometry passes share. The picture's size w x h
// fixes the scale and the speck count, while the target's own size goes in beside it, so the same
// view can be drawn at different resolutions. Gives null when the pass is refused, which the
// callers report as false.
std::unique_ptr<orv::PassScope> RingsScene::beginGeometryPass(orv::FramePasses& passes, const char* label,
                                                              orv::RenderTarget& target, uint32_t w, uint32_t h) {
    RingsUniforms block;
    const orv::PixelSize size = sizeOf(target);
    fillUniforms(block, float(w), float(h), float(size.width), float(size.height));
    std::unique_ptr<orv::PassScope> scope = beginGlassPass(passes, label, &target, {});
    if (scope) {
        scope->setDepthState(depthTest);
        scope->setCullMode(orv::EncodeScope::CullMode::None);
        scope->setUniforms(&block, sizeof block);
    }
    return scope;
}

bool RingsScene::encodeLight(orv::FramePasses& passes, uint32_t w, uint32_t h) {
    std::unique_ptr<orv::PassScope> scope = beginGeometryPass(passes, "linked rings: the light", *lightTarget, w, h);
    if (!scope)
        return false;
    scope->setPipeline(floorPipeline);
    scope->drawTriangleStripInstanced(4, 0, kFloorQuads);
    scope->setPipeline(speckPipeline);
    scope->setVertexBuffer(specks, 1);
    // The count is capped at kSpecks, so the draw stays inside the buffer filled by make, and
    // fillUniforms gives the shader the same number.
    scope->drawTriangleStripInstanced(4, 0, uint32_t(ringsSpeckCount(float(w), float(h))));
    scope->setPipeline(skinPipeline);
    scope->drawTrianglesInstanced(kShellVertices, 0, 4, 0);
    scope->setPipeline(linePipeline);
    scope->drawTriangleStripInstanced(kFibreVertices, 0, kFibres);
    return true;
}

bool RingsScene::encodeSolid(orv::FramePasses& passes, uint32_t w, uint32_t h) {
    std::unique_ptr<orv::PassScope> scope =
        beginGeometryPass(passes, "linked rings: the shells, solid", *solidTarget, w, h);
    if (!scope)
        return false;
    // Same shell vertex function, instances and picture size as the skins in encodeLight, so the
    // mask lines up with the light although its target may have another resolution.
    scope->setPipeline(solidPipeline);
    scope->drawTrianglesInstanced(kShellVertices, 0, 4, 0);
    return true;
}

// Runs two chains. The mask is swept down the columns and then along the rows into rowTarget; the
// light is halved, then reduced to an eighth, and both copies are blurred. Passes read what
// earlier ones wrote, so their order matters.
void RingsScene::encodeGlass(orv::FramePasses& passes) {
    drawRingsPass(passes, "linked rings: down each column", *columnTarget, *solidTarget, columnPipeline, depthTest,
                  sweepBlock(*columnTarget, *solidTarget, 0.0f));
    drawRingsPass(passes, "linked rings: along each row", *rowTarget, *columnTarget, gapPipeline, depthTest,
                  sweepBlock(*rowTarget, *columnTarget, 5.0f));
    drawRingsPass(passes, "linked rings: the glow, halved", *halfTarget, *lightTarget, downPipeline, depthTest,
                  glassReduce(sizeOf(*halfTarget), sizeOf(*lightTarget)));
    // Reads the half-size light before the near blur writes over it; placed after that blur, the
    // far glow would carry the near one's softening too.
    drawRingsPass(passes, "linked rings: the glow, an eighth", *eighthTarget, *halfTarget, downPipeline, depthTest,
                  glassReduce(sizeOf(*eighthTarget), sizeOf(*halfTarget)));
    // Radii in the pictures' own pixels, the same share of the reference frame at any size.
    const float solidHeight = float(std::max(1u, solidTarget->size().height));
    // With a mask 720 high, the near radius is 3 * 360 / 720 = 1.5 pixels of the half target and
    // the far one 16 * 90 / 720 = 2 of the eighth.
    const float near = kNearGlow * float(halfTarget->size().height) / solidHeight;
    const float far = kFarGlow * float(eighthTarget->size().height) / solidHeight;
    // Across goes into the spare and down comes back, so no pass samples the target it is drawing
    // into. The finished glow ends in halfTarget, where drawFinal expects it.
    drawRingsPass(passes, "linked rings: the near glow, across", *halfSpare, *halfTarget, blurPipeline, depthTest,
                  blurBlock(*halfSpare, 1.0f, 0.0f, near));
    drawRingsPass(passes, "linked rings: the near glow, down", *halfTarget, *halfSpare, blurPipeline, depthTest,
                  blurBlock(*halfTarget, 0.0f, 1.0f, near));
    drawRingsPass(passes, "linked rings: the far glow, across", *eighthSpare, *eighthTarget, blurPipeline, depthTest,
                  blurBlock(*eighthSpare, 1.0f, 0.0f, far));
    drawRingsPass(passes, "linked rings: the far glow, down", *eighthTarget, *eighthSpare, blurPipeline, depthTest,
                  blurBlock(*eighthTarget, 0.0f, 1.0f, far));
}

// Composes the picture from the light, the two glows and the swept mask. Reading the flag also
// clears it, so a second call without a new encode draws nothing.
void RingsScene::drawFinal(const orv::FinalDraw& draw) {
    // Only what this frame's encode declared may be sampled; a frame without it draws nothing.
    const bool ready = std::exchange(encoded, false);
    if (!draw.scope || !ready || !picturePipeline)
        return;
    RingsUniforms block;
    // Picture and target are the same size here, so pixelScale equals ringsScale for any width of
    // at least 1.
    fillUniforms(block, float(draw.size.width), float(draw.size.height), float(draw.size.width),
                 float(draw.size.height));
    draw.scope->setPipeline(picturePipeline);
    if (draw.noDepth)
        draw.scope->setDepthState(draw.noDepth);
    draw.scope->setCullMode(orv::EncodeScope::CullMode::None);
    draw.scope->setUniforms(&block, sizeof block);
    draw.scope->setTexture(lightTarget->readView(), 0);
    draw.scope->setTexture(halfTarget->readView(), 1);
    draw.scope->setTexture(eighthTarget->readView(), 2);
    draw.scope->setTexture(rowTarget->readView(), 3);
    draw.scope->drawFullscreenTriangle();
}

} // namespace zq
