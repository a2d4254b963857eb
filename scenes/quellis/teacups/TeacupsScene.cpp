#include "scenes/quellis/teacups/TeacupsScene.h"

#include "render/AppBundle.h"
#include "render/RenderDevice.h"
#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/FullTurn.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/framework/StartStream.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

namespace zq {

namespace {

constexpr double kZoomPeriod = 64.0;
constexpr uint32_t kTessellationLevel = 32;
constexpr const char* kPassName = "the teacups, each patch's cut worked out";
constexpr const char* kLayerName = "the teacups, four samples a pixel";
// Samples a pixel of the china's own layer: an outline or a rim thinner than a pixel covers its
// share of the pixel's samples, rather than all of a pixel or none of it (a row of lone dots).
constexpr uint32_t kChinaSamples = 4;

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TeacupsScene::TeacupsScene() : Scene(kTeacupsParameters) {}

TeacupsScene::~TeacupsScene() = default;

bool TeacupsScene::make(const orv::EffectSetup& setup) {
    reseed(startSeed());
    if (!setup.device || !setup.bundle)
        return false;
    orv::RenderDevice& device = *setup.device;
    skyPipeline = device.createPipeline("zqFullscreenVertex", "zqTeacupsSkyFragment", orv::PixelFormat::RGBA16Float,
                                        true, false, false, false, 1);
    const bool shaders = path.makeShaders(device, "zqTeacupsFigureFragment", kTessellationLevel, false, kChinaSamples);
    if (!skyPipeline || !shaders)
        return false;

    std::string error;
    const std::string modelPath = setup.bundle->resourcesFolder() + "/quellis/teacups.zqm2";
    const Model model = readModel(modelPath, error);
    if (model.nodes.empty())
        return false; // the reader said why
    const Figure full = buildFigure(model, FigureOptions{0.5f, {}});
    const CupsLaidOut laid = layOutCups(full);
    const std::vector<uint8_t>* pictureBytes = firstMaterialPicture(model);
    const char* unusable = full.patches.empty() ? "makes no patch to draw"
                           : !laid.allCups      ? "does not hold every cup the scene lays out"
                           : !pictureBytes      ? "has no picture for its cups"
                                                : nullptr;
    if (unusable) {
        std::printf("teacups: %s %s\n", modelPath.c_str(), unusable);
        return false;
    }
    const orv::DecodedImage image = decodePicture(setup.bundle, *pictureBytes);
    if (image.isEmpty())
        return false; // the picture's reason is in the log
    TeacupLevelList list = buildTeacupLevels(model, full, image);
    if (!list.complete()) {
        std::printf("teacups: %s leaves a level of the cups with nothing to draw\n", modelPath.c_str());
        return false;
    }

    picture = uploadPicture(device, image);
    FigurePatchList patches;
    patches.records = std::move(list.records);
    const bool buffers = path.makeBuffers(device, std::move(patches),
                                          {kMostTeacupRecords, kMostTeacupRecords, kMostTeacupPatches});
    if (!picture || !buffers) {
        std::printf("teacups: the graphics refused the cups' %s\n", picture ? "buffers" : "picture");
        return false;
    }
    layout = laid.layout;
    levels = list.levels;
    rides.reserve(kMostRides);
    return true;
}

TeacupsSky TeacupsScene::skyBlock(float width, float height) const {
    TeacupsSky sky;
    sky.zenith[0] = float(0.3 + 0.1 * (0.5 + 0.5 * std::cos(kTwoPi * drift)));
    sky.zenith[1] = float(0.36 + 0.08 * (0.5 + 0.5 * std::cos(kTwoPi * (drift + 0.4))));
    sky.zenith[2] = 0.52f;
    sky.width = width;
    sky.height = height;
    sky.swirl = float(0.5 * spin);
    return sky;
}

TeacupsView TeacupsScene::viewBlock(float width, float height) const {
    TeacupsView block;
    FigureView& figure = block.figure;
    figure.matrix = camera.viewProjection;
    figure.scene64[0] = bitsOf(camera.eye.x);
    figure.scene64[1] = bitsOf(camera.eye.y);
    figure.scene64[2] = bitsOf(camera.eye.z);
    // Light: ambient and sun; the glaze's sheen and its gloss.
    figure.scene64[4] = bitsOf(0.3f);
    figure.scene64[5] = bitsOf(0.9f);
    figure.scene64[6] = bitsOf(0.31f);
    figure.scene64[7] = bitsOf(0.55f);
    figure.width = width;
    figure.height = height;
    figure.level = float(kTessellationLevel);
    // The dither's grain in pixels, grown on tall screens.
    figure.scene108 = bitsOf(0.5f * std::max(1.0f, height / 1080.0f));
    figure.totalPatches = path.totalPatches();
    figure.scene116 = 1;
    figure.one = 1;
    figure.rangeCount = uint32_t(path.ranges().size());
    // The projection's focal length, 1 / tan(half the field of view).
    figure.scene128[1] = bitsOf(1.7264595f);
    block.sky = skyBlock(width, height);
    return block;
}

void TeacupsScene::listRides() {
    const float tint = parameters.value(Tint);
    for (const TeacupRide& ride : rides) {
        const std::array<float, 3> hue = teacupHue(ride.nesting, drift, tint);
        float fade = std::clamp(ride.fade, 0.0f, 1.0f);
        // A ride the eye is passing shows nothing from kPassedFade on (the figures' function tells
        // it by its scale).
        const bool passing = ride.scale > kPassingScale;
        if (passing && fade >= kPassedFade)
            continue;
        // A ride shrinking away shrinks further to a point at the middle of the cup's mouth it
        // stands in, rather than dissolving through a screen pattern: a ride a few dozen pixels
        // across dissolved so shows the pattern as a grid of dots.
        const bool shrinking = !passing && fade > 0.0f;
        const Mat4 shrink = shrinking ? scaledAbout(transformPoint(ride.ride, {0.0f, 0.0f, 0.0f}), 1.0f - fade) : Mat4{};
        if (shrinking)
            fade = 0.0f;
        for (uint32_t bin = 0; bin < kTeacupBins; ++bin) {
            if (!(ride.flags & (1u << bin)))
                continue;
            const TeacupLevelChoice choice = chooseTeacupLevels(bin == 0 ? ride.size : ride.size * 0.5f);
            // Where two levels meet, the bin draws one of them whole: the first from the moment
            // its weight passes the bin's own point, spread over the bins so that a ride's cups
            // change one by one. Drawn together, each over the pixels a screen pattern gives it,
            // the two showed that pattern as a regular grid of dots wherever they differ.
            const float point = std::fmod(0.5f + 0.618034f * float(bin), 1.0f);
            const uint32_t level = choice.level + (choice.count == 2 && choice.weight <= point ? 1u : 0u);
            const TeacupRun run = levels[level][bin];
            // The largest rides come first and keep their detail; the walk ends at the limit.
            if (uint64_t{path.totalPatches()} + run.count > kMostTeacupPatches)
                return;
            FigureInstance instance;
            const Mat4& placed = bin == 0 ? ride.ride : ride.cups[bin - 1];
            instance.transform = shrinking ? multiply(shrink, placed) : placed;
            // The whole of the dither's window: every pixel of the level.
            const float rows[3][4] = {{hue[0], hue[1], hue[2], fade},
                                      {hue[2], hue[0], hue[1], 0.0f},
                                      {hue[1], hue[2], hue[0], 2.0f}};
            std::memcpy(instance.color.m, rows, sizeof rows);
            path.addRun(run.first, run.count, path.addInstance(instance));
        }
    }
}

void TeacupsScene::encode(const orv::FrameEncoder& frame) {
    path.clear();
    rides.clear();
    if (!frame.passes || !path.instanceBuffer() || !path.rangeBuffer())
        return;
    const float width = float(frame.size.width), height = float(frame.size.height);
    camera = teacupCamera(layout, float(spin), parameters.value(Tilt), width, height);
    walkRides(layout, zoom, float(spin), float(whirl), camera, rides, walkQueue);
    listRides();
    if (path.totalPatches() == 0)
        return;
    view = viewBlock(width, height);
    // The kernel is told the picture it cuts for: a patch it finds covers no pixel centre of it
    // covers none of the picture drawn.
    path.encode(frame, view.figure, kPassName);
    if (path.totalPatches() != 0)
        path.encodeLayer(frame, &view, sizeof view, picture ? &picture->readView() : nullptr, kLayerName);
}

void TeacupsScene::drawFinal(const orv::FinalDraw& draw) {
    if (!draw.scope || !skyPipeline)
        return;
    const TeacupsSky sky = skyBlock(float(draw.size.width), float(draw.size.height));
    drawFullscreenBlock(draw, skyPipeline, &sky, sizeof sky);
    if (path.totalPatches() == 0)
        return;
    view.figure.width = sky.width;
    view.figure.height = sky.height;
    view.sky = sky;
    path.drawLayer(draw, &view, sizeof view, picture ? &picture->readView() : nullptr);
}

void TeacupsScene::reseed(uint32_t seed) {
    if (seed == 0) {
        zoom = spin = whirl = drift = 0.0;
        return;
    }
    StartStream draw(seed);
    zoom = kZoomPeriod * draw.next();
    spin = kTwoPi * draw.next();
    whirl = kTwoPi * draw.next();
    drift = draw.next();
}

void TeacupsScene::advance(double dt) {
    zoom = wrapInto(zoom + dt * parameters.value(Speed), kZoomPeriod);
    spin = wrapInto(spin + dt * parameters.value(Spin), kTwoPi);
    whirl = wrapInto(whirl + dt * parameters.value(Whirl), kTwoPi);
    drift = wrapInto(drift + dt * parameters.value(Drift), 1.0);
}

void TeacupsScene::hear(const orv::FrameInput& input) {
    // Without a spectrum there is nothing to hear, and the loudness stays as it was.
    if (input.spectrum.empty())
        return;
    double sum = 0.0;
    for (float bin : input.spectrum)
        sum += std::isfinite(bin) ? std::clamp(bin, 0.0f, 1.0f) : 0.0f;
    const float mean = float(sum / double(input.spectrum.size()));
    loudness = 0.97f * loudness + 0.03f * mean;
    const float whirlTarget = 0.35f + 0.45f * std::clamp(2.5f * loudness, 0.0f, 1.0f);
    if (std::isfinite(whirlTarget) && parameters.rows.size() > Whirl)
        parameters.targets[Whirl] = clampToRow(parameters.rows[Whirl], whirlTarget);
}

} // namespace zq
