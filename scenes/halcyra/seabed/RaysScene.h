#pragma once
// "seabed": a school of small rays over an endless seabed, with crabs, sea stars, kelp and marine
// snow, the camera following the school. This holds the scene's numbers (the height tiles, the
// kelp, the snow, the school, the sound follower, the scene's clocks and the per-frame lists) and
// moves them on; the GPU side (make, encode, drawFinal) is still to come, so the class stays
// abstract for now. Constructed on a scene-making thread, then stepped on the main thread only.

#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/seabed/KelpField.h"
#include "scenes/halcyra/seabed/RaySchool.h"
#include "scenes/halcyra/seabed/SeabedHeights.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zq {

inline constexpr std::array<SceneParameter, 8> kSeabedParameters{{
    {"pace", 0.2f, 1.6f, 1.0f, 3.0f, 0.3f},
    {"glide", 0.4f, 1.0f, 0.8f, 1.0f, 0.2f},
    {"align", 0.3f, 1.7f, 1.0f, 1.0f, 0.5f},
    {"cohere", 0.2f, 1.2f, 0.7f, 1.0f, 0.4f},
    {"turn", -1.0f, 1.0f, 0.0f, 2.5f, 0.4f},
    {"stride", 0.35f, 1.0f, 0.6f, 1.0f, 0.3f},
    {"pulse", 0.3f, 2.5f, 1.0f, 4.0f, 0.3f},
    {"sway", 0.3f, 1.0f, 0.65f, 1.0f, 0.3f},
}};

inline constexpr int kSeabedFlecks = 700;

// A fleck of marine snow in the camera's space: z its distance ahead of the eye (1.5 to 30), x and
// y its offsets across and up, w (0.3 to 1) a per-fleck value for the snow shader.
struct SeabedFleck {
    float x, y, z, w;
};
static_assert(sizeof(SeabedFleck) == 16);

using SeabedSnow = std::array<SeabedFleck, kSeabedFlecks>;

// The snow table of a seed.
SeabedSnow makeSeabedSnow(uint64_t seed);
// Moves the snow on by t seconds of scene time at glide g: toward the eye and slowly up, each fleck
// wrapped back into the box that widens with its distance. Worked in single precision, as the
// flecks are kept (only the rise is summed in double).
void moveSeabedSnow(SeabedSnow& snow, double t, double glide);

class RaysScene : public Scene {
public:
    RaysScene();

    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    // The steering of a step of t seconds of scene time, from the smoothed parameters.
    SchoolSteer steering(double t) const;

    SeabedHeights heights;
    KelpField kelp;
    SeabedSnow snow{};
    RaySchool school;
    BandFollower hearing;
    double swayPhase = 0.0; // [0, 128 pi)
    double clock = 0.0;     // seconds of scene time
    double heardLevel = 0.0;
    bool heardSinceAdvance = false;
    float centroidMean = 0.5f;
    bool centroidMeanSet = false;
    double trimClock = 0.0;

    // The per-frame lists, refilled in place each frame.
    std::vector<BodyVertex> bodies;
    std::vector<ShadowVertex> shadows;
    std::vector<LineSegment> lines;
    std::vector<KelpInstance> kelpInstances;
};

} // namespace zq
