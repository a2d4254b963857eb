#pragma once
// The sea angels' block for the fragment shader and the record of one angel in it. Each angel runs
// along an endless column of cells at a depth slot of its own and takes its look (lateral place,
// depth, size, sway and the three angles of its body) from hashes of its index and its current
// cell. Pure functions; any thread.

#include <cstddef>
#include <cstdint>

namespace zq {

inline constexpr int kSeaAngels = 32;

// One angel as the shader reads it; three-float vectors sit at 4-byte offsets (scalar layout).
struct SeaAngel {
    float x;             // lateral place
    float y;             // place within the current cell, centred
    float depth;         // distance from the eye
    float firstAxis[3];  // the body's axis, head end
    float secondAxis[3]; // across the body
    float facing[3];     // toward the eye, square to the body's axis
    float size;
    float flap;          // the wings' lift
    float swing[2];      // the wings' sweep
    float screenPlace[2];
    float screenRadius;
    float spare;         // [0, 1)
    float fade;          // the count's fade times the fade with depth
};
static_assert(sizeof(SeaAngel) == 84);

struct SeaAngelsUniforms {
    float width;
    float height;
    float count;
    float clock;
    float drift[8];
    SeaAngel angels[kSeaAngels]; // nearest first
};
static_assert(sizeof(SeaAngelsUniforms) == 2736);
static_assert(offsetof(SeaAngelsUniforms, angels) == 48);

// All the shader reads of an angel, packed in four words, worked out once a frame from its record
// and the picture's size (width x height pixels), bit fields from the lowest bit up:
// - its centre on the picture, in pixels from the top left, as two 16-bit fractions of [-1, 2)
//   times the picture's longer side, x in the low half;
// - the body's axis across and along the view (`firstAxis` x and z, 12-bit signed fractions; y,
//   upward, follows), and the fade (8 bits);
// - the wings' beat in turns and how far they turn across the eye (0.3 to 1), 16 bits each;
// - the centre's depth in sizes over 1.6, in [0, 128), and the film's phase (`spare`), 16 bits each.
struct SeaAngelLook {
    uint32_t words[4];
};

SeaAngelLook seaAngelLook(const SeaAngel& angel, float width, float height);

// The box on the picture (picture heights from its centre, y up: left, bottom, right, top) that
// holds all an angel's shape covers at any pixel of a picture `pixel` heights to the pixel; false
// when the box cannot be worked out, where the circle of its screen radius serves.
bool seaAngelBox(const SeaAngel& angel, float pixel, float box[4]);

// An angel's cell size along its drift, and the span of its jitter within a cell.
double seaAngelCellSize(int angel);
double seaAngelJitter(int angel);

// The key of an angel's own hashes (`cell` none) or of one of its cells.
uint32_t seaAngelKey(int angel);
uint32_t seaAngelKey(int angel, uint32_t cell);

SeaAngel seaAngelRecord(int angel, double travel, double clock, double wingPhase, float aspect, float fade);

} // namespace zq
