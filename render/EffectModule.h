#pragma once
// The engine's interface of an effect: an object that the application's place makes once, then
// steps and draws once per frame until it is replaced, and the four records through which the
// place talks to it. `make` runs on a scene-making thread with no other thread touching the
// effect; every other operation runs on the main thread.

#include "render/PixelSize.h"

#include <cstdint>
#include <memory>
#include <span>

namespace orv {

class AppBundle;
class DepthState;
class EncodeScope;
class FramePasses;
class RenderDevice;

// What `make` receives.
struct EffectSetup {
    RenderDevice* device = nullptr;
    AppBundle* bundle = nullptr;
    PixelSize size{};
    uint32_t reserved = 0xFFFFFFFFu;
};

// What `step` and `hear` receive, once a frame. In this program the sound fields stay empty.
struct FrameInput {
    std::span<const float> samples;
    // Band k of N centred at 30 * 533.33^((k + 0.5) / N) Hz.
    std::span<const float> spectrum;
    // Seconds between beats; 0.5 or less when there is no beat.
    double beatPeriod = 0.0;
    double dt = 0.0;
    double time = 0.0;
    double now = 0.0;
    float aspect = 1.0f;
    PixelSize size{1, 1};
    // When set the step only records the size.
    uint8_t skip = 0;
    double gpuSeconds = 0.0;
};

// What `encode` receives: the door of this frame.
struct FrameEncoder {
    void* reserved = nullptr;
    PixelSize size{};
    FramePasses* passes = nullptr;
};

// What `drawFinal` receives: the live encoder of the place's scene pass and its depth states.
struct FinalDraw {
    EncodeScope* scope = nullptr;
    std::shared_ptr<DepthState> noDepth;
    std::shared_ptr<DepthState> depthTestWrite;
    std::shared_ptr<DepthState> depthTest;
    PixelSize size{};
};

// Something the place tells once the frame's graphics work has finished.
class FrameWatcher {
public:
    virtual ~FrameWatcher() = default;
    virtual void frameFinished() = 0;
};

class EffectModule {
public:
    virtual ~EffectModule() = default;
    // Makes everything the effect needs on the graphics side; false when it cannot be shown.
    // Scene-making thread.
    virtual bool make(const EffectSetup& setup) = 0;
    virtual void step(const FrameInput& input) = 0;
    virtual std::span<const std::shared_ptr<FrameWatcher>> frameWatchers() { return {}; }
    // The effect's own off-screen and kernel passes for this frame, through the door.
    virtual void encode(const FrameEncoder&) {}
    // Draws into the place's scene pass.
    virtual void drawFinal(const FinalDraw& draw) = 0;
    // Told once before the effect is destroyed; must not throw.
    virtual void stop() noexcept {}
    // Called with 0 once, right after a successful `make`.
    virtual void start(int) {}
    // Puts the effect at its start for that seed, 0 being the fixed start.
    virtual void reseed(uint32_t) {}
    // Moves the effect on by the step's clamped time.
    virtual void advance(double) {}
    // Reacts to the frame's sound.
    virtual void hear(const FrameInput&) {}
};

} // namespace orv
