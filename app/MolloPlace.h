#pragma once
// The place: one scene made ready to draw. It holds the scene object made from its catalogue row,
// the scene picture the scene draws its final picture into, the final picture that the presenter
// shows (the scene picture after the dither pass), the depth picture of scenes that need one, the
// dither pipeline and the three depth states every final draw receives.
//
// Made on a making thread (`make`), then stepped and drawn on the main thread: `step` once a turn,
// `add` from the scene's picture callback inside the presenter's `present`. Destroyed on the main
// thread, or on the making thread when its making fails. Nothing in it is locked.

#include "render/PixelSize.h"

#include <memory>
#include <string>

namespace orv {
class AppBundle;
class DepthState;
class EffectModule;
class Pipeline;
class RenderDevice;
class RenderTarget;

// The place's latest time on the graphics, shared with the timing callbacks of its frames still in
// flight, so that a frame completing after the place is gone writes into live memory.
struct GpuReadings {
    // Seconds of the latest frame whose time lay strictly between 0 and 1 second.
    double lastSeconds = 0.0;
};
} // namespace orv

namespace orv::vulkan {
class Frame;
}

namespace zq {
struct SceneEntry;
}

namespace zq::win {

class MolloPlace {
public:
    // The place for the row at `size` (no pictures while a side is 0), or nothing with the reason
    // in `error`. Logs the scene's own making's begin and end.
    static std::unique_ptr<MolloPlace> make(const zq::SceneEntry& row, orv::RenderDevice& device, orv::AppBundle* bundle,
                                            orv::PixelSize size, std::string& error);
    // Stops and deletes the scene, then lets go of the readings, the pictures, the depth states
    // and the pipeline (frames still holding one keep it alive).
    ~MolloPlace();
    MolloPlace(const MolloPlace&) = delete;
    MolloPlace& operator=(const MolloPlace&) = delete;

    // Makes the scene, final and depth pictures for `size`; a zero side changes nothing. A refusal
    // leaves the earlier pictures and size as they were.
    bool remakePictures(orv::PixelSize size, std::string& error);
    // Moves the scene on by `dt` seconds, clamped to 0..0.25 (not finite: 0).
    void step(double now, double dt);
    // Adds the scene's own passes, the scene pass and the dither pass to the frame; after true the
    // caller shows `finalPicture`. False with the reason when the pictures cannot be made.
    bool add(orv::vulkan::Frame& frame, orv::PixelSize size, std::string& error);

    const char* id() const;

    orv::RenderDevice* device = nullptr;
    const zq::SceneEntry* row = nullptr;
    std::unique_ptr<orv::EffectModule> scene;
    std::shared_ptr<orv::Pipeline> ditherPipeline;
    std::shared_ptr<orv::DepthState> depthOff;
    std::shared_ptr<orv::DepthState> depthTestWrite;
    std::shared_ptr<orv::DepthState> depthTestOnly;
    std::shared_ptr<orv::RenderTarget> scenePicture;
    std::shared_ptr<orv::RenderTarget> finalPicture;
    std::shared_ptr<orv::RenderTarget> depthPicture;
    orv::PixelSize size{};
    double time = 0.0;
    std::shared_ptr<orv::GpuReadings> gpuReadings;

private:
    MolloPlace(orv::RenderDevice& device, const zq::SceneEntry& row);
};

// The scene pass's clear colour: a very dark blue.
inline constexpr float kSceneClearColour[4] = {0.0039f, 0.0075f, 0.0222f, 1.0f};

// The step `MolloPlace::step` takes for `dt`.
double clampedStep(double dt);

} // namespace zq::win
