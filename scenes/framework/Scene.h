#pragma once
// The base of the program's scenes: the table of parameters that drift toward their targets, the
// drawing size, and the per-frame step (clamp the time step, hear the sound, smooth the
// parameters, advance). Constructed and made on a scene-making thread, then stepped, drawn,
// stopped and destroyed on the main thread only.

#include "render/EffectModule.h"
#include "scenes/framework/SceneParameters.h"

#include <span>

namespace zq {

class Scene : public orv::EffectModule {
public:
    explicit Scene(std::span<const SceneParameter> table) : parameters(table) {}

    void step(const orv::FrameInput& input) final;
    void drawFinal(const orv::FinalDraw& draw) override = 0;
    void advance(double dt) override = 0;

    SceneParameters parameters;
    // The drawing size of the last step.
    orv::PixelSize size{1, 1};
    // Another frame's input whose sound this scene hears instead of its own; nothing sets it here.
    const orv::FrameInput* heardFrom = nullptr;
};

// A frame's time step as scenes take it: 0 when not finite, held to 0 to 0.25 s.
double clampedStep(double dt);

// The value taken modulo range, with range added to a negative remainder.
double wrapInto(double value, double range);

} // namespace zq
