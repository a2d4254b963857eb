// The jellyfish's graphics: what `make` creates, the targets remade for each picture size, the
// frame's seventeen passes and the final draw. Main thread, but `make` (the making thread).

#include "scenes/halcyra/jellyfish/JelliesScene.h"

#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/PixelFormat.h"
#include "scenes/framework/Glass.h"
#include "scenes/framework/GlassPlan.h"
#include "scenes/framework/SceneDrawing.h"
#include "scenes/framework/StartSeed.h"

#include <array>
#include <utility>

namespace zq {

namespace {

using PipelineField = std::shared_ptr<orv::Pipeline> JelliesScene::*;

// Each row ties a pipeline field to its vertex and fragment function. The last value is true for
// everything drawn as sheets, lines or points and false for the four full-screen pipelines.
constexpr std::array<PipelineRow<JelliesScene>, 19> kPipelines{{
    {&JelliesScene::bellPipeline, "zqJellyBellVertex", "zqJelliesSheetFragment", true},
    {&JelliesScene::innerPipeline, "zqJellyInnerVertex", "zqJelliesSheetFragment", true},
    {&JelliesScene::bellLinePipeline, "zqJellyBellLineVertex", "zqJelliesLineFragment", true},
    {&JelliesScene::fringePipeline, "zqJellyFringeVertex", "zqJelliesLineFragment", true},
    {&JelliesScene::dotPipeline, "zqJellyDotVertex", "zqJelliesPointFragment", true},
    {&JelliesScene::leafPipeline, "zqJellyLeafVertex", "zqJelliesLineFragment", true},
    {&JelliesScene::armPipeline, "zqJellyArmVertex", "zqJelliesSheetFragment", true},
    {&JelliesScene::armEdgePipeline, "zqJellyArmEdgeVertex", "zqJelliesLineFragment", true},
    {&JelliesScene::tentaclePipeline, "zqJellyTentacleVertex", "zqJelliesLineFragment", true},
    {&JelliesScene::softPipeline, "zqJellySoftVertex", "zqJelliesPointFragment", true},
    {&JelliesScene::kelpStalkPipeline, "zqKelpStalkVertex", "zqJelliesLineFragment", true},
    {&JelliesScene::kelpBladePipeline, "zqKelpBladeVertex", "zqJelliesSheetFragment", true},
    {&JelliesScene::kelpEdgePipeline, "zqKelpEdgeVertex", "zqJelliesLineFragment", true},
    {&JelliesScene::kelpFloatPipeline, "zqKelpFloatVertex", "zqJelliesPointFragment", true},
    {&JelliesScene::snowPipeline, "zqJelliesSnowVertex", "zqJelliesPointFragment", true},
    {&JelliesScene::combinePipeline, "zqFullscreenVertex", "zqJelliesCombineFragment", false},
    {&JelliesScene::downPipeline, "zqFullscreenVertex", "zqGlassDownFragment", false},
    {&JelliesScene::blurPipeline, "zqFullscreenVertex", "zqGlassBlurFragment", false},
    {&JelliesScene::picturePipeline, "zqFullscreenVertex", "zqJelliesPictureFragment", false},
}};

constexpr uint32_t kQuadVertices = 6; // two triangles
// The kelp: each stalk's floats, each with a blade; a stalk's segments, six between neighbouring
// floats; a blade's segments, each two quads across and an edge on either side.
constexpr uint32_t kKelpFloatsPerStalk = 32;
// 32 floats leave 31 gaps, and 31 · 6 = 186, so this must change together with
// kKelpFloatsPerStalk.
constexpr uint32_t kKelpStalkSegments = 186;
constexpr uint32_t kKelpBladeSegments = 13;

// Soft lights a bell gives its layer's light: one at its heart, 108 along each oral arm and 15
// rings of 144 inside the bell.
constexpr uint32_t kSoftLights = 2593;

// A bell's draws: the pipeline, its vertex count and its instances per bell.
struct BellDraw {
    // A pointer to the member, not the pipeline itself: the table can then be a compile-time
    // constant, and the pipeline is looked up in the scene at each draw.
    PipelineField pipeline;
    uint32_t vertices;
    uint32_t perBell;
};

// Back to front within a bell: what hangs below, the inner bell, then the bell and its lines.
constexpr std::array<BellDraw, 9> kBellDraws{{
    {&JelliesScene::tentaclePipeline, 6, 1400},
    {&JelliesScene::armPipeline, 1308, 4},
    {&JelliesScene::armEdgePipeline, 6, 872},
    {&JelliesScene::innerPipeline, 10944, 1},
    {&JelliesScene::leafPipeline, 6, 1652},
    {&JelliesScene::bellPipeline, 28512, 1},
    {&JelliesScene::bellLinePipeline, 6, kJellyBellLines},
    {&JelliesScene::fringePipeline, 6, 288},
    {&JelliesScene::dotPipeline, 6, 448},
}};

// Both tables are indexed by layer number 1 to 3, so entry 0 is only padding.
constexpr float kLayerWeight[4] = {0.0f, 0.94339812f, 0.5f, 0.5f};
constexpr float kLightSpread[4] = {0.0f, 9.0f, 12.0f, 16.0f};

float side(uint32_t n) { return static_cast<float>(n); }

} // namespace

// Runs once before any encode. A false return can leave some fields already filled, but encode
// checks the device and the storage buffers for itself before it uses them.
bool JelliesScene::make(const orv::EffectSetup& setup) {
    reseed(startSeed());
    device = setup.device;
    if (!device)
        return false;
    const bool every = makePipelines<JelliesScene>(*device, *this, kPipelines);
    depthTest = device->createDepthState(false, true);
    if (!every)
        return false;

    // The bell lines and the snow flakes are written here once and only read afterwards, unlike
    // the three storage buffers below, which encode fills again each frame.
    const std::vector<JellyBellLine> lines = makeBellLines();
    lineList = device->createBuffer(lines.data(), lines.size() * sizeof(JellyBellLine));
    const std::vector<JellyFlake> flakes = makeJellySnow();
    snow = device->createBuffer(flakes.data(), flakes.size() * sizeof(JellyFlake));
    // These two vectors set the size of their buffers and are the source of each frame's upload,
    // so they must keep this length: a longer one would write past the end of its buffer.
    tentacleVertices.assign(kJellyBells * kJellyTentacleFloats, 0.0f);
    armVertices.assign(kJellyBells * kJellyArmFloats, 0.0f);
    // Created without contents; encode uploads the records before its first pass reads them.
    bellData = device->createStorageBuffer(nullptr, kJellyBells * sizeof(JellyRecord));
    tentacleData = device->createStorageBuffer(tentacleVertices.data(), tentacleVertices.size() * sizeof(float));
    armData = device->createStorageBuffer(armVertices.data(), armVertices.size() * sizeof(float));
    if (!lineList || !snow || !bellData || !tentacleData || !armData)
        return false;
    // The bells of the table are ordered by layer: one near, two in the middle, three far.
    layerFirst[1] = 0, layerFirst[2] = 1, layerFirst[3] = 3;
    // Layer 2 is therefore bells 1 and 2, and layer 3 is bells 3 to 5. The draws use these numbers
    // as instance ranges, so the bells of a layer must stay next to each other in the table.
    layerCount[1] = 1, layerCount[2] = 2, layerCount[3] = 3;
    return true;
}

bool JelliesScene::makeTargets(uint32_t width, uint32_t height) {
    if (!device)
        return false;
    const GlassTargetSizes sizes = glassTargetSizes(width, height);
    // Pairs of a field's address and its wanted size, so that the loop can replace the target in
    // place. Each spare has the size of the target it is used to blur.
    const std::pair<std::shared_ptr<orv::RenderTarget>*, orv::PixelSize> wanted[] = {
        {&nearLayer, sizes.full},      {&middleLayer, sizes.half},    {&farLayer, sizes.half},
        {&middleSpare, sizes.half},    {&farSpare, sizes.half},       {&combined, sizes.full},
        {&light[0], sizes.quarter},    {&light[1], sizes.quarter},    {&light[2], sizes.quarter},
        {&glowHalf, sizes.half},       {&glowHalfSpare, sizes.half},  {&glowEighth, sizes.eighth},
        {&glowEighthSpare, sizes.eighth},
    };
    bool every = true;
    for (const auto& [target, size] : wanted) {
        keepOrRemake(*device, *target, size);
        // The remake comes before this test and so is not skipped after a failure: all the targets
        // are tried, and one missing target makes the result false.
        every = every && *target;
    }
    return every;
}

// The picture size and the target size are passed apart because a layer may be drawn into a target
// of half or a quarter of the picture.
void JelliesScene::fillUniforms(JelliesUniforms& out, float pictureWidth, float pictureHeight, float targetWidth,
                                float targetHeight) const {
    fillJelliesUniforms(group, snowOffset, out, pictureWidth, pictureHeight, targetWidth, targetHeight);
}

void JelliesScene::fillBellRecord(JellyRecord& out, int bell) const {
    // The 1.3 is the camera's height above the group's mean height. It must equal the one in
    // encode, or the bells would part from their tentacles and arms.
    fillJellyRecord(group.bells[static_cast<size_t>(bell)], group.meanHeight + 1.3, out);
}

// Fills the bells' data, draws the three layers, softens the two farther ones, draws the light of
// each layer, combines everything and makes the glow from the result. Each stage reads what an
// earlier one drew, so the order is fixed. Any failure returns at once and leaves `drawn` false.
void JelliesScene::encode(const orv::FrameEncoder& encoder) {
    // Cleared first, so that every early return below makes drawFinal draw nothing instead of
    // sampling an unfinished frame.
    drawn = false;
    orv::FramePasses* door = encoder.passes;
    const uint32_t W = encoder.size.width, H = encoder.size.height;
    // makeTargets stands last so that no target is remade for a frame that cannot be drawn anyway.
    if (!door || !device || !bellData || !tentacleData || !armData || !makeTargets(W, H))
        return;

    std::array<JellyRecord, kJellyBells> records;
    for (int b = 0; b < kJellyBells; ++b)
        fillBellRecord(records[static_cast<size_t>(b)], b);
    // Heights are handed over relative to the camera, worked out in double precision from the same
    // mean height as the bell records.
    const double cameraHeight = group.meanHeight + 1.3;
    fillTentacleData(group, cameraHeight, tentacleVertices);
    fillArmData(group, cameraHeight, armVertices);
    // All three uploads come before the first pass, since the layer passes read these buffers. If
    // one fails the frame is dropped, so bells, arms and tentacles cannot come from different
    // frames.
    if (!door->uploadBuffer(bellData, 0, records.data(), sizeof records) ||
        !door->uploadBuffer(tentacleData, 0, tentacleVertices.data(), tentacleVertices.size() * sizeof(float)) ||
        !door->uploadBuffer(armData, 0, armVertices.data(), armVertices.size() * sizeof(float)))
        return;

    // One block of uniforms is reused by all the passes. The fields of a single pass are set after
    // fillUniforms, so that nothing it writes can replace them.
    JelliesUniforms u;
    const float pw = side(W), ph = side(H);
    orv::RenderTarget* layers[4] = {nullptr, nearLayer.get(), middleLayer.get(), farLayer.get()};
    for (int L = 1; L <= 3; ++L) {
        const auto& size = layers[L]->size();
        fillUniforms(u, pw, ph, side(size.width), side(size.height));
        u.layer = float(L);
        u.layerWeight = kLayerWeight[L];
        // The loop body owns the pass, so it is released before the next one is begun.
        std::unique_ptr<orv::PassScope> pass = beginGlassPass(*door, "jellyfish: a layer", layers[L], {});
        if (!pass)
            return;
        drawLayer(*pass, L, u);
    }

    // Only the middle and far layers are softened, the far one more strongly; the near layer stays
    // sharp. This must come after the layers are drawn and before they are combined.
    blurGlass(*door, "jellyfish: the middle layer's focus", middleLayer.get(), middleSpare.get(), blurPipeline,
              depthTest, 0.9f);
    blurGlass(*door, "jellyfish: the far layer's focus", farLayer.get(), farSpare.get(), blurPipeline, depthTest,
              1.7f);

    // The light targets are indexed from 0 but the layers from 1, so layer L draws into light[L -
    // 1].
    for (int L = 1; L <= 3; ++L) {
        const auto& size = light[L - 1]->size();
        fillUniforms(u, pw, ph, side(size.width), side(size.height));
        u.layer = float(L);
        u.lightSpread = kLightSpread[L];
        std::unique_ptr<orv::PassScope> pass = beginGlassPass(*door, "jellyfish: light from within", light[L - 1].get(), {});
        if (!pass)
            return;
        // An empty layer still opens its pass and skips only the draw.
        if (layerCount[L] > 0) {
            pass->setDepthState(depthTest);
            pass->setCullMode(orv::EncodeScope::CullMode::None);
            pass->setUniforms(&u, sizeof u);
            pass->setVertexBuffer(bellData, 1);
            pass->setVertexBuffer(armData, 3);
            pass->setPipeline(softPipeline);
            // Each bell owns kSoftLights instances in a row: 1 + 4 · 108 + 15 · 144 = 2,593. Layer
            // 3, with three bells from bell 3 on, draws 7,779 instances starting at instance
            // 7,779.
            pass->drawTrianglesInstanced(6, 0, uint32_t(layerCount[L]) * kSoftLights,
                                         uint32_t(layerFirst[L]) * kSoftLights);
        }
    }

    {
        const auto& size = combined->size();
        fillUniforms(u, pw, ph, side(size.width), side(size.height));
        std::unique_ptr<orv::PassScope> pass =
            beginGlassPass(*door, "jellyfish: the layers combined", combined.get(),
                           {nearLayer.get(), middleLayer.get(), farLayer.get(), light[0].get(), light[1].get(),
                            light[2].get()});
        if (!pass)
            return;
        pass->setDepthState(depthTest);
        pass->setCullMode(orv::EncodeScope::CullMode::None);
        pass->setUniforms(&u, sizeof u);
        pass->setPipeline(combinePipeline);
        // Slots 0 to 2 are the layers and 3 to 5 their lights, near to far. These are the same six
        // targets that were named when the pass was begun, so both lists must change together.
        const orv::RenderTarget* reads[6] = {nearLayer.get(), middleLayer.get(), farLayer.get(),
                                             light[0].get(),  light[1].get(),     light[2].get()};
        for (uint32_t slot = 0; slot < 6; ++slot)
            pass->setTexture(reads[slot]->readView(), slot);
        pass->drawFullscreenTriangle();
        // The snow nearest the eye falls over everything, sharp.
        u.layer = 0.0f;
        // The uniforms are set again because `layer` has changed since the full-screen triangle.
        // The snow is drawn in the same pass, after the triangle, so that it lands on top of the
        // combined picture.
        pass->setUniforms(&u, sizeof u);
        pass->setPipeline(snowPipeline);
        pass->setVertexBuffer(snow, 1);
        pass->drawTrianglesInstanced(6, 0, static_cast<uint32_t>(u.snowCount), 0);
    }

    // Both reductions come before both blurs: the eighth is made from the half while that is still
    // unblurred. Blurring glowHalf first would soften the far glow twice.
    reduceGlass(*door, "jellyfish: the glow, halved", glowHalf.get(), combined.get(), downPipeline, depthTest);
    reduceGlass(*door, "jellyfish: the glow, an eighth", glowEighth.get(), glowHalf.get(), downPipeline, depthTest);
    blurGlass(*door, "jellyfish: the near glow", glowHalf.get(), glowHalfSpare.get(), blurPipeline, depthTest, 2.5f);
    blurGlass(*door, "jellyfish: the far glow", glowEighth.get(), glowEighthSpare.get(), blurPipeline, depthTest,
              2.5f);

    // These are the three targets that drawFinal samples; a texture added there has to be declared
    // here too.
    door->readInFinalDraw(combined.get());
    door->readInFinalDraw(glowHalf.get());
    door->readInFinalDraw(glowEighth.get());
    // Set only here, after every pass has been issued.
    drawn = true;
}

// Draws the kelp first, then the snow, then the layer's bells over them. It expects an open pass
// and uniforms whose `layer` already names this layer, since the kelp and snow shaders sort by it.
void JelliesScene::drawLayer(orv::PassScope& pass, int layer, const JelliesUniforms& u) {
    pass.setDepthState(depthTest);
    pass.setCullMode(orv::EncodeScope::CullMode::None);
    pass.setUniforms(&u, sizeof u);

    // Kelp and snow go to every layer; the shaders keep what belongs to this one.
    const uint32_t floats = kJellyKelpStalks * kKelpFloatsPerStalk;
    // Each entry holds the vertices of one instance and the number of instances. A blade is one
    // instance of 13 · 2 · 6 = 156 vertices, while its edges are 26 instances of one quad each.
    const std::pair<PipelineField, std::array<uint32_t, 2>> scenery[] = {
        {&JelliesScene::kelpStalkPipeline, {kQuadVertices, kJellyKelpStalks * kKelpStalkSegments}},
        {&JelliesScene::kelpBladePipeline, {kKelpBladeSegments * 2 * kQuadVertices, floats}},
        {&JelliesScene::kelpEdgePipeline, {kQuadVertices, floats * 2 * kKelpBladeSegments}},
        {&JelliesScene::kelpFloatPipeline, {kQuadVertices, floats}},
    };
    for (const auto& [pipeline, counts] : scenery) {
        // No vertex buffer is bound by this function before the kelp draws; it gives them only the
        // uniforms.
        pass.setPipeline(this->*pipeline);
        pass.drawTrianglesInstanced(counts[0], 0, counts[1], 0);
    }
    pass.setPipeline(snowPipeline);
    // The snow borrows slot 1, which the bells' records take over below, so the snow has to be
    // drawn before that change.
    pass.setVertexBuffer(snow, 1);
    pass.drawTrianglesInstanced(kQuadVertices, 0, static_cast<uint32_t>(u.snowCount), 0);

    const int32_t n = layerCount[layer], first = layerFirst[layer];
    // A layer without bells still has its kelp and snow, which are drawn by now.
    if (n <= 0)
        return;
    pass.setVertexBuffer(bellData, 1);
    pass.setVertexBuffer(lineList, 2);
    pass.setVertexBuffer(armData, 3);
    pass.setVertexBuffer(tentacleData, 4);
    // The first instance is offset by the layer's first bell, so bell b owns instances b · perBell
    // up to the next bell's. Layer 2 draws 2,800 tentacle quads starting at instance 1,400.
    for (const BellDraw& draw : kBellDraws) {
        pass.setPipeline(this->*draw.pipeline);
        pass.drawTrianglesInstanced(draw.vertices, 0, uint32_t(n) * draw.perBell, uint32_t(first) * draw.perBell);
    }
}

void JelliesScene::drawFinal(const orv::FinalDraw& draw) {
    // Only what this frame's encode declared may be sampled; a frame without it draws nothing.
    const bool ready = std::exchange(drawn, false);
    if (!draw.scope || !ready)
        return;
    JelliesUniforms u;
    const float w = side(draw.size.width), h = side(draw.size.height);
    // The final draw goes straight to the picture, so picture and target have the same size.
    fillUniforms(u, w, h, w, h);
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(picturePipeline);
    // The scope's depth state is changed only when the caller supplies one.
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setCullMode(orv::EncodeScope::CullMode::None);
    scope.setUniforms(&u, sizeof u);
    // Slots 0 to 2 are the combined picture, the near glow and the far glow.
    scope.setTexture(combined->readView(), 0);
    scope.setTexture(glowHalf->readView(), 1);
    scope.setTexture(glowEighth->readView(), 2);
    scope.drawFullscreenTriangle();
}

} // namespace zq
