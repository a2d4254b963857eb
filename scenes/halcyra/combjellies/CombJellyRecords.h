#pragma once
// The comb jellies' block for the fragment shader and the records in it: the twelve slots and
// their cells, the look of the jelly a slot shows in its current cell, and the large passer that
// now and then glides across. Every look is a function of a slot and a cell, or of a passer's
// number and its time, so nothing of it is stored. Pure functions; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zq {

inline constexpr int kCombSlots = 12;
inline constexpr int kCombLobes = 36;

// One jelly as the shader reads it; three-float vectors sit at 4-byte offsets (scalar layout).
struct CombJelly {
    float x;           // lateral place
    float y;           // place within the slot's cell, centred
    float depth;       // distance from the eye
    float axis[3];     // U, the body's axis
    float crossA[3];   // V, across the axis
    float crossB[3];   // W = U x V
    float minorRadius;
    float majorRadius;
    float screenPlace[2];
    float screenRadius;
    float variety;     // [0, 1)
    float fade;        // visibility times the fade with depth
    float zero;
};
static_assert(sizeof(CombJelly) == 80);

struct CombLobe {
    float x, y, z, radius;
};

struct CombPasserBlock {
    float kind;        // 1 or 2; 0 when no passer crosses
    float direction;   // -1 or +1
    float sway;
    float bodySize;
    float centre[3];   // view space
    float zero;
    float heading[2];  // cos, sin of the heading angle
    float screenPlace[2];
    float screenRadius;
    float lobeCount;
    CombLobe lobes[kCombLobes]; // farthest first
};
static_assert(sizeof(CombPasserBlock) == 632);

struct CombJelliesUniforms {
    float width;
    float height;
    float ripplePhase;
    float driftPhase;
    float jellyCount;
    float water;
    float clock;
    float zero;
    float waterA[4];
    float waterB[4];
    CombPasserBlock passer;
    CombJelly jellies[kCombSlots]; // nearest first
};
static_assert(sizeof(CombJelliesUniforms) == 1656);
static_assert(offsetof(CombJelliesUniforms, passer) == 64);
static_assert(offsetof(CombJelliesUniforms, jellies) == 696);

// A body as the fragment shader draws it, worked out once a frame: a jelly, or a large passer. The
// shader reads each word of it at every pixel the body may reach, so it is packed into one vector:
//   0: the screen place x (low) and y, each a signed 16-bit share of `combPlaceReach`;
//   1: three of the four values of the unit quaternion that turns the body's axes V, U and -W onto
//      the view's, 15 bits each from the lowest, and in the top two bits which (x, y, z, w) is left
//      out: the largest, kept positive and worked out from the other three;
//   2: the third of those three (15 bits) and the major radius over the depth, a 17-bit share of
//      `kCombBodySpan`;
//   3: the variety and the fade, 11 bits each, and minor over major radius within [0.5, 1], 10 bits.
// The depth itself is not needed: a body seen from the eye looks the same at any depth with its
// radii in proportion.
struct CombBody {
    uint32_t words[4];
};
static_assert(sizeof(CombBody) == 16);

// The largest major radius over depth a body's packing holds.
inline constexpr float kCombBodySpan = 0.5f;

// How far from the picture's centre, in picture heights, a body's place is held, on a picture of
// that aspect: a height beyond its edges. No body is large enough to reach the picture from further.
float combPlaceReach(float aspect);

// A body as the shader unpacks it.
struct CombBodyRead {
    float place[2];  // picture heights from the centre, y up
    float turn[4];   // the unit quaternion x, y, z, w
    float span;      // major radius over depth
    float minorOverMajor;
    float variety;
    float fade;
};
CombBodyRead readCombBody(const CombBody& body, float reach);

// What a passer number makes.
struct CombPasser {
    float kind;
    float direction;
    float height;
    float depth;
    float bodySize;
    float glide;
    float phase;
    float cost;
    float radius;
};

CombPasser combPasser(int32_t id);

// Half the distance a passer crosses, from beyond one edge of a picture of that aspect to beyond
// the other.
float combPasserSpan(const CombPasser& passer, float aspect);

// A slot's cell length, the span of its jitter within a cell, and the key of one of its cells.
double combCellLength(int slot);
double combJitterSpan(int slot);
uint32_t combSlotKey(int slot, uint32_t cell);

CombJelly combSlotRecord(int32_t slot, double position, double clock, float aspect, float visibility);
CombLobe combLobe(const CombPasser& passer, int32_t lobe, float passTime);
void fillCombPasser(const CombPasser& passer, float progress, float passTime, float aspect,
                    CombJelliesUniforms* block);

// A jelly's record as a body, its place held within `reach` (`combPlaceReach`); false, and nothing
// to draw, when its place lies beyond.
bool combBody(const CombJelly& jelly, float reach, CombBody& body);
// Whether a jelly trails tentacles: fewer than half the varieties do.
bool combTrailsTentacles(const CombJelly& jelly);
// A large passer (kind 2) as a body: its axis along its heading, turned by its sway.
bool combPasserBody(const CombPasserBlock& passer, float reach, CombBody& body);
// The box on the screen (left, bottom, right, top, in picture heights from its centre, y up) that
// holds every pixel the shader covers of a body, as it reads the body, on a picture whose pixel is
// `pixel` heights; false when the body reaches back to the eye's plane, where no box holds it.
bool combBodyBox(const CombBodyRead& body, float pixel, float box[4]);
// The measure the shader gives a jelly's tentacles: its radius on the screen near enough, 1.02 times
// its major radius over its distance from the eye (1.6 picture heights away at depth 1), widened as
// the picture widens away from its centre.
float combTentacleReach(const CombBodyRead& body);
// The box (as `combBodyBox`) that holds every pixel the shader lights with a jelly's tentacles: from
// 0.3 of their reach below its place, where they start, to 3.5, where they have faded out, and as
// far to each side as they sway and their fringe reaches.
void combTentacleBox(const CombBodyRead& body, float pixel, float box[4]);
// Whether a passer of that kind is a colony of beads (else a large jelly; 0 in the block is none).
bool combIsColony(float kind);
// A colony of beads passing: its screen place x, y and the scale of its beads (screen to its body's
// own units); all 0 for a large passer or none.
std::array<float, 3> combColony(const CombPasserBlock& passer);

} // namespace zq
