#pragma once
// What the worms scene hands its shaders each drawn frame: one record per visible worm, its 64 body
// points in the eye's view frame, its 84 light sprites (64 on the body, 20 soft lights around it)
// and the motes split into far and near ones, all projected on the processor; and the thin-film
// colour table the glass takes its sheen from. WormField::collectFrame fills the lists after the
// field's step, inside the scene's encode on the main thread; the lists keep their capacity, so a
// steady frame allocates nothing.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zq {

// One visible worm, 48 bytes, as the worm shaders read it.
struct WormInstance {
    float colour[3] = {}; // the group colour
    float thickness = 0.0f;
    float visibility = 0.0f;
    float size = 0.0f; // the depth band's blur, in pixels
    float tint[3] = {}; // the depth band's water tint
    float colourGroup = 0.0f;
    float phase = 0.0f; // the field's wave phase
    uint32_t firstPoint = 0; // its first body point in the point list
};
static_assert(sizeof(WormInstance) == 48);

// A body point in the eye's view frame (x right, y up, z ahead); `along` runs from 0 at the head
// to 1 at the tail.
struct WormPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float along = 0.0f;
};
static_assert(sizeof(WormPoint) == 16);

// A light or a mote: its centre in pixels from the view's top left, its size in pixels and its
// colour.
struct WormSprite {
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    float unused0 = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float unused1 = 0.0f;
};
static_assert(sizeof(WormSprite) == 32);

inline constexpr int kWormLightsOnBody = 64;
inline constexpr int kWormSoftLights = 20;
inline constexpr int kWormSpritesEach = kWormLightsOnBody + kWormSoftLights;

struct WormFrameLists {
    std::vector<WormInstance> instances; // far to near
    std::vector<WormPoint> points;       // 64 a worm
    std::vector<WormSprite> sprites;     // the worms' lights
    std::vector<WormSprite> farMotes;
    std::vector<WormSprite> nearMotes;
    // Scratch for the order the worms are visited in, kept for its capacity.
    std::vector<std::pair<double, uint32_t>> order;
};

// The four depth bands, nearest first, and the four colour groups.
struct WormBand {
    float tint[3];
    float size;      // blur of a worm or a mote, in pixels at a focal length of 1408
    float lightSize; // size of a worm's lights, likewise
};
inline constexpr std::array<WormBand, 4> kWormBands{{
    {{0.55f, 0.7f, 0.8f}, 6.0f, 14.0f},
    {{1.0f, 1.0f, 1.0f}, 0.8f, 8.0f},
    {{0.68f, 0.82f, 0.95f}, 1.8f, 11.0f},
    {{0.34f, 0.5f, 0.64f}, 3.4f, 15.0f},
}};
inline constexpr std::array<std::array<float, 3>, 4> kWormGroupColours{{
    {1.0f, 0.62f, 0.32f},
    {0.5f, 1.0f, 0.55f},
    {0.35f, 0.78f, 1.0f},
    {0.85f, 0.52f, 1.0f},
}};

// Where a depth falls among the bands: the band below, the band above and how far toward it.
struct WormBandMix {
    int lo = 0;
    int hi = 1;
    float f = 0.0f;
};
WormBandMix wormBandAt(double depth);

// The thin-film colour table widened to four floats a row (the fourth 0), 32,768 bytes: entry j is
// the colour of a water film 100 + 1200 j / 2047 nm thick. Pure; any thread.
std::vector<std::array<float, 4>> wormFilmColours();

} // namespace zq
