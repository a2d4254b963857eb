#pragma once
// "juliajellies": jellyfish whose bells are Julia sets, the eye zooming for ever into a frilled
// edge whose frills are more jellies. A handful of numbers advanced here; the picture is computed
// by its fragment shader. Main thread after making.

#include "scenes/framework/FullscreenScene.h"
#include "scenes/framework/ParameterTables.h"

#include <array>
#include <cstdint>

namespace zq {

struct JuliaJelliesUniforms {
    float width;
    float height;
    float viewCos;   // scale times cos(angle)
    float viewSin;   // scale times sin(angle)
    float seedReal;  // the bells' Julia constant
    float seedImag;
    float zoom;
    float drift;
    float squash;    // bell shape, breathing with morph
    float wobble;    // the constant's wobble
    float swim;
    float clock;
    float frillPhase;
    float frillIndex;
    float unused[2];
};
static_assert(sizeof(JuliaJelliesUniforms) == 64);

// Which frill the eye dives into next, and the hue phase of the current jelly.
struct Frill {
    float phase = 0.0f;
    int32_t index = 0;
    // One whole unit of zoom: two golden-angle turns of the phase, the index on by one modulo 5.
    void step();
};

class JuliaJelliesScene final : public FullscreenScene<JuliaJelliesUniforms> {
public:
    enum Row : size_t { Speed, Turn, Drift, Morph, Swim };

    JuliaJelliesScene();
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    void uniforms(JuliaJelliesUniforms* out, float width, float height) const override;

    double zoom = 0.0;   // [0, 1)
    double angle = 0.0;  // [0, 2pi)
    double drift = 0.0;  // [0, 1)
    double morph = 0.0;  // [0, 2pi)
    double wobble = 1.3; // [0, 2pi)
    double clock = 0.0;  // [0, 16)
    Frill frill;
    float level = 0.0f;
};

} // namespace zq
