/*
 * Makes one scene ready and draws it, frame by frame. `make` builds the scene, the dither
 * pipeline, the depth states and the pictures, and gives nothing if a step fails. After that
 * `step` advances the scene's clock, and `add` puts the scene's own passes, its final draw into
 * the scene picture and the dither from there into the final picture into the frame, in this
 * order. The pictures are made again in `add` when the asked size changes. Callbacks that may run
 * after the place is gone hold shares of what they touch and not the place itself.
 */
#include "app/MolloPlace.h"

#include "render/DepthState.h"
#include "render/EffectModule.h"
#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/Pipeline.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureDescription.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "scenes/framework/SceneCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zq::win {

namespace {

orv::TextureDescription pictureOf(orv::PixelSize size, orv::PixelFormat format, bool tileOnly) {
    orv::TextureDescription d;
    d.width = size.width;
    d.height = size.height;
    d.format = format;
    d.tileOnly = tileOnly;
    return d;
}

} // namespace

// The test for finite values has to come first, since `clamp` hands a NaN back unchanged. A step
// of 3.0 becomes 0.25 and one of -0.1 becomes 0.
double clampedStep(double dt) {
    if (!std::isfinite(dt))
        return 0.0;
    return std::clamp(dt, 0.0, 0.25);
}

// Device and row are kept as plain pointers, so both have to outlive the place.
MolloPlace::MolloPlace(orv::RenderDevice& device, const zq::SceneEntry& row)
    : device(&device), row(&row), gpuReadings(std::make_shared<orv::GpuReadings>()) {}

MolloPlace::~MolloPlace() {
    // The scene goes first, while the pictures and the pipeline are still there. It is empty when
    // `make` failed before the scene was ready.
    if (scene) {
        scene->stop();
        scene.reset();
    }
    gpuReadings.reset();
    depthPicture.reset();
    finalPicture.reset();
    scenePicture.reset();
    depthTestOnly.reset();
    depthTestWrite.reset();
    depthOff.reset();
    ditherPipeline.reset();
}

const char* MolloPlace::id() const {
    return row && row->info && row->info->id ? row->info->id : "";
}

std::unique_ptr<MolloPlace> MolloPlace::make(const zq::SceneEntry& row, orv::RenderDevice& device,
                                             orv::AppBundle* bundle, orv::PixelSize size, std::string& error) {
    if (!row.info || !row.factory) {
        error = "the scene's row in the table has nothing to make";
        return nullptr;
    }
    // From here on a plain return cleans up: the place's destructor stops the scene and lets go of
    // what was made so far. That is why a scene that failed its own `make` has to be taken out by
    // hand below.
    std::unique_ptr<MolloPlace> place(new MolloPlace(device, row));
    place->scene = row.factory();
    if (!place->scene) {
        error = std::string("the table made nothing for ") + place->id();
        return nullptr;
    }
    orv::EffectSetup setup;
    setup.device = &device;
    setup.bundle = bundle;
    setup.reserved = 0xFFFFFFFFu;
    setup.size = size;
    std::printf("scene: %s's own making begun\n", place->id());
    if (!place->scene->make(setup)) {
        error = "its shaders or its models could not be made ready (the log says which); they are looked for in the "
                "program's Shaders and Resources folders";
        place->scene.reset(); // deleted without being stopped: it never started
        return nullptr;
    }
    std::printf("scene: %s's own making done; the dither next\n", place->id());
    // Started before the remaining steps, so that the `stop` in the destructor matches a `start`
    // if one of them fails.
    place->scene->start(0);

    place->ditherPipeline = device.createPipeline("zqScreenDitherVertex", "zqScreenDitherCopy",
                                                  orv::PixelFormat::RGBA16Float, false, false, false, false, 1);
    if (!place->ditherPipeline) {
        error = "the graphics would not make the picture's last step, its dither (the log says why)";
        return nullptr;
    }
    place->depthOff = device.createDepthState(false, false);
    place->depthTestWrite = device.createDepthState(true, true);
    place->depthTestOnly = device.createDepthState(false, true);
    if (!place->depthOff || !place->depthTestWrite || !place->depthTestOnly) {
        error = "the graphics refused the depth states (the log says why)";
        return nullptr;
    }
    // With a zero side this succeeds without pictures; `add` makes them once it is asked for a
    // real size.
    if (!place->remakePictures(size, error))
        return nullptr;
    return place;
}

bool MolloPlace::remakePictures(orv::PixelSize wanted, std::string& error) {
    if (wanted.width == 0 || wanted.height == 0)
        return true;
    // The new pictures are held in locals and move into the members only when all of them exist,
    // so a refusal halfway leaves a matching set. Until then old and new are in memory together.
    std::shared_ptr<orv::RenderTarget> newScene =
        device->createRenderTarget(pictureOf(wanted, orv::PixelFormat::RGBA16Float, false));
    std::shared_ptr<orv::RenderTarget> newFinal =
        newScene ? device->createRenderTarget(pictureOf(wanted, orv::PixelFormat::RGBA16Float, false)) : nullptr;
    if (!newScene || !newFinal) {
        error = "the graphics refused a picture " + std::to_string(wanted.width) + " by " +
                std::to_string(wanted.height) +
                " (the graphics card's memory may be full: close other programs that draw, or make the window "
                "smaller)";
        return false;
    }
    std::shared_ptr<orv::RenderTarget> newDepth;
    if (row->info->needsDepth) {
        newDepth = device->createRenderTarget(pictureOf(wanted, orv::PixelFormat::Depth32Float, true));
        if (!newDepth) {
            error = "the graphics refused the scene's depth (the log says why)";
            return false;
        }
    }
    // `newDepth` is empty for a scene that needs no depth, and `add` goes by that. `size` changes
    // together with the pictures, because `add` compares against it to decide whether they still
    // fit.
    scenePicture = std::move(newScene);
    finalPicture = std::move(newFinal);
    depthPicture = std::move(newDepth);
    size = wanted;
    return true;
}

void MolloPlace::step(double now, double dt) {
    const double taken = clampedStep(dt);
    // The scene's time is the sum of the clamped steps and not the clock: after a stall of 3 s
    // `now` has moved by 3 and `time` by 0.25, so the scene does not jump.
    time += taken;
    orv::FrameInput input;
    input.dt = taken;
    input.time = time;
    input.now = now;
    // Without pictures `size` is 0 x 0; raised to 1 x 1 it gives an aspect of 1 and no division by
    // zero.
    input.size = {std::max(size.width, 1u), std::max(size.height, 1u)};
    input.aspect = static_cast<float>(input.size.width) / static_cast<float>(input.size.height);
    input.skip = 0;
    input.gpuSeconds = gpuReadings->lastSeconds;
    scene->step(input);
}

bool MolloPlace::add(orv::vulkan::Frame& frame, orv::PixelSize wanted, std::string& error) {
    // A wanted size with a zero side counts as a success and changes nothing, so a place of 1280 x
    // 720 asked for 0 x 0 goes on drawing at 1280 x 720.
    if ((wanted.width != size.width || wanted.height != size.height) && !remakePictures(wanted, error))
        return false;
    // True with nothing added: there has been no usable size yet, and `finalPicture` is empty too.
    if (!scenePicture)
        return true;

    // Handed over by address and read only after the scene's `encode`, so what is put in it by
    // then becomes the reads of the scene pass. `encode` therefore has to come before that pass is
    // added.
    std::vector<orv::RenderTarget*> finalReads;
    if (auto* vulkan = dynamic_cast<orv::vulkan::VulkanDevice*>(device)) {
        std::unique_ptr<orv::FramePasses> door =
            orv::vulkan::detail::makeFramePasses(*vulkan, frame, vulkan->computeDevice(), &finalReads);
        if (door) {
            orv::FrameEncoder encoder;
            encoder.size = size;
            encoder.passes = door.get();
            scene->encode(encoder);
        }
    }

    orv::vulkan::PassDescription scenePass;
    scenePass.name = std::string("Mollo's scene (") + id() + ")";
    orv::vulkan::PassColorTarget colour;
    colour.target = scenePicture.get();
    // A scene marked as filling the picture has to cover every pixel, since the old contents are
    // not loaded for it; the others start from the clear colour.
    colour.load = row->info->fillsPicture ? orv::LoadAction::dontCare : orv::LoadAction::clear;
    colour.store = orv::StoreAction::store;
    colour.clearColor = {kSceneClearColour[0], kSceneClearColour[1], kSceneClearColour[2], kSceneClearColour[3]};
    scenePass.colorAttachments.push_back(colour);
    // Depth is cleared when the pass begins and dropped when it ends, so nothing has to outlive
    // the pass, which fits a picture made as `tileOnly`.
    if (depthPicture) {
        scenePass.depthTarget = depthPicture.get();
        scenePass.depthLoad = orv::LoadAction::clear;
        scenePass.depthStore = orv::StoreAction::dontCare;
        scenePass.depthClear = 1.0f;
    }
    scenePass.reads = finalReads;
    // The scene is captured as a plain pointer, so the place has to live until this pass has been
    // encoded. The depth states are shares and the size is a copy.
    frame.addPass(std::move(scenePass),
                  [scene = scene.get(), off = depthOff, testWrite = depthTestWrite, testOnly = depthTestOnly,
                   drawSize = size](orv::EncodeScope& encoder) {
                      orv::FinalDraw draw;
                      draw.scope = &encoder;
                      draw.noDepth = off;
                      draw.depthTestWrite = testWrite;
                      draw.depthTest = testOnly;
                      draw.size = drawSize;
                      scene->drawFinal(draw);
                  });

    orv::vulkan::PassDescription ditherPass;
    ditherPass.name = "Mollo's dither";
    orv::vulkan::PassColorTarget last;
    last.target = finalPicture.get();
    last.load = orv::LoadAction::dontCare;
    last.store = orv::StoreAction::store;
    last.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    ditherPass.colorAttachments.push_back(last);
    // Names the scene picture as this pass's input, which the scene pass above has just stored.
    ditherPass.reads = {scenePicture.get()};
    frame.addPass(std::move(ditherPass), [pipeline = ditherPipeline, source = scenePicture](orv::EncodeScope& encoder) {
        encoder.setPipeline(pipeline);
        encoder.setTexture(source->readView(), 0);
        encoder.drawTriangles(3, 0);
    });

    const std::span<const std::shared_ptr<orv::FrameWatcher>> watchers = scene->frameWatchers();
    if (!watchers.empty()) {
        // The watchers are copied into a list of shares, because the span only points at storage
        // owned elsewhere and the callback runs later, when the scene may be gone.
        frame.whenDone([list = std::vector<std::shared_ptr<orv::FrameWatcher>>(watchers.begin(), watchers.end())] {
            for (const auto& watcher : list)
                if (watcher)
                    watcher->frameFinished();
        });
    }
    // Captures the shared readings and not the place. A time of 0, or of 1 s and more, is passed
    // over and the last good one stays for `step`.
    frame.whenTimed([readings = gpuReadings](double seconds) {
        if (seconds > 0.0 && seconds < 1.0)
            readings->lastSeconds = seconds;
    });
    return true;
}

} // namespace zq::win
