#pragma once
// Everything the worms scene simulates: the eye's path, the eye and the point it looks at, the
// camera basis, the worms and the motes. The scene replaces the field whole when it is reseeded
// and, once a step, calls prepare with the view size and then step with the paced time; the first
// prepare fills the field. The eye travels the path for ever, turning toward the visible worms
// ahead; new worms are born 60 units ahead, surplus and passed ones fade and go. Main thread only,
// inside the scene's advance.

#include "scenes/halcyra/worms/Worm.h"
#include "scenes/halcyra/shared/ViewSize.h"
#include "scenes/halcyra/worms/WormFrame.h"
#include "scenes/halcyra/worms/WormPath.h"

#include <cstdint>
#include <vector>

namespace zq {

// What the scene hands the field each step.
struct WormLevels {
    float swim[4] = {}; // per colour group, 0 .. 1
    float bend = 0.0f;
    float twist = 0.0f;
    float speed = 0.0f;
    float phase = 0.0f; // the wave phase, 0 .. 6
};

struct WormField {
    static constexpr int kMaxAlive = 160;
    static constexpr size_t kMaxWorms = 320; // fading ones included

    // A fresh field on its three generators: worm births, motes and the path.
    WormField(uint64_t spawnState, uint64_t moteState, uint64_t pathState);

    // Takes the view size (each side at least 1) and its focal length; the first call also places
    // count worms (held to 1 .. 160) over the 58 units ahead, aims the camera and makes the motes.
    void prepare(float width, float height, int count);
    // Takes the view size (each side at least 1) and its focal length, and nothing else.
    void setView(float width, float height);
    // One step of t seconds of paced time; nothing unless t is above 0 and the field is prepared.
    void step(double t, const WormLevels& levels, int count);
    // Where the eye wants to look: toward the visible worms ahead, else 7 units down the path.
    WormVec3 lookTarget();
    // Adds a worm near the path at arc length x, drawn from spawnRng, swum ahead so that it shows
    // a whole body at once.
    void spawnWorm(double x);
    // Empties the lists and fills them from the field as its latest step left it: the visible
    // worms far to near with their points and lights, and the motes, all in the view of the latest
    // prepare.
    void collectFrame(WormFrameLists& lists) const;

    uint64_t spawnRng = 0;
    uint64_t moteRng = 0;
    WormPath path;
    std::vector<Worm> worms; // in order of birth
    std::vector<WormMote> motes;
    WormVec3 right;
    WormVec3 up;
    WormVec3 forward;
    WormVec3 eye;
    WormVec3 look;
    double eyeParam = 6.0;
    double phase = 0.0;
    double slowAngle = 0.0;
    double bendLevel = 0.5;
    int32_t nextId = 0;
    float focal = kHalcyraFocal;
    float viewWidth = 1280.0f;
    float viewHeight = 720.0f;
    bool prepared = false;
};

// How much of a worm shows at depth or distance d: fully from 4 to 42 units ahead, fading toward 60
// and toward 3 behind, growing in over its first 3 seconds and fading over 2.5 once dying.
double visibility(const Worm& worm, double d);

} // namespace zq
