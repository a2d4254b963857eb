#pragma once
// "worms": an endless field of glass worms along a curving path that the eye travels for ever.
// This holds the scene's numbers: its parameters, its seeding, the step that drives the field and
// the reaction to sound. The graphics side (make, encode, drawFinal) belongs to the drawing code,
// so the class is abstract until then. Constructed on a scene-making thread, then stepped on the
// main thread only.

#include "render/PixelSize.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/worms/WormField.h"

#include <array>

namespace zq {

inline constexpr std::array<SceneParameter, 7> kWormsParameters{{
    {"pace", 0.2f, 1.6f, 1.0f, 3.0f, 0.3f},
    {"speed", 0.1f, 1.0f, 0.6f, 2.5f, 0.2f},
    {"swim", 0.0f, 1.0f, 0.5f, 1.5f, 0.5f},
    {"bend", 0.0f, 1.0f, 0.5f, 2.0f, 0.4f},
    {"twist", -0.4f, 0.4f, 0.0f, 2.0f, 0.3f},
    {"pulse", 0.3f, 2.5f, 1.0f, 4.0f, 0.3f},
    {"count", 30.0f, 160.0f, 110.0f, 4.0f, 8.0f},
}};

// The size the worms are simulated and drawn at: the drawing size with each side at least 1,
// scaled down to at most 3,686,400 pixels keeping its shape.
orv::PixelSize wormViewSize(orv::PixelSize drawing);

class WormsScene : public Scene {
public:
    enum Row : size_t { Pace, Speed, Swim, Bend, Twist, Pulse, Count };

    WormsScene();

    // Throws the field away for one on the seed's generators; the next advance fills it again.
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    // What the field's step receives.
    WormLevels wormLevels() const;

    WormField field;
    BandFollower hearing;
    float levels[4] = {};       // the colour groups' swim offsets, -1 .. 1
    float levelTargets[4] = {};
    float slowWide = 0.5f;      // a slow follower of the highest wide band
    bool heard = false;         // hear ran since the last advance
    double phase = 0.0;         // the worms' wave phase, 0 .. 6
    float lightRates[6] = {};   // 0.6 .. 1.6
    float lightAngles[6] = {};  // radians
    float lightLevels[6] = {};  // 0.4 .. 1
};

} // namespace zq
