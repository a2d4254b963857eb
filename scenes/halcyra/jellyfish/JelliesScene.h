#pragma once
// "jellyfish": six glass moon-jelly bells swimming up through kelp, each pulsing once a bar on
// its own beat. This holds the scene's numbers (the group of bells, the sound follower, the snow's
// scroll) and moves them on; the GPU side (make, encode, drawFinal) is still to come, so the
// class stays abstract for now. Constructed on a scene-making thread, then stepped on the main
// thread only.

#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/jellyfish/JellyModel.h"

#include <cstdint>

namespace zq {

class JelliesScene : public Scene {
public:
    JelliesScene();

    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    // The six parameters as the model reads them, from the smoothed values.
    void readParameters(double out[6]) const;
    // The period of the snow's scroll for the current drawing size.
    double snowPeriod() const;

    JellyGroup group;
    LoudnessFollower follower;
    double snowOffset = 0.0; // [0, snowPeriod())
    int32_t beatCount = 0;   // beats heard so far
};

// The snow's start offset for a seed: 0 for seed 0, else 1024 times the seed's first draw.
double jellySnowStart(uint32_t seed);

} // namespace zq
