#pragma once
// A diatom's shape record: the 128 bytes from which the card shader works out the outline and
// ornament of one diatom. The record is copied byte for byte into the scene's shape buffer, so
// its layout is a GPU format. makeDiatomShape generates one from the scene's random state; the
// same state, kind and resolution always give the same record and leave the state in the same
// place. Pure processor code; the drawing thread calls it (through the diatom making), and any
// thread may, on a state it owns.
//
// Outline classes: 0 a round valve with radial ornament, 1 a superformula outline (its reach is
// sampled once here and stored as `fit`), 2 a pennate profile (its reach is stored as `extent`).

#include <cstddef>
#include <cstdint>

namespace zq {

struct DiatomShape {
    uint32_t outlineClass = 0;  // 0, 1 or 2
    uint32_t symmetry = 0;      // 2..12
    uint32_t ribbed = 0;        // 1 for kind 1
    uint32_t striped = 0;       // 1 for kind 8
    float angle = 0.0f;         // radians
    float exponentA = 0.0f;     // class 1: the superformula's exponents
    float exponentB = 0.0f;
    float exponentC = 0.0f;
    float fit = 0.0f;           // classes 0 and 1: scale that fits the outline into the card
    float rimWidth = 0.0f;      // classes 0 and 1
    uint32_t ribCount = 0;      // classes 0 and 1
    uint32_t pattern = 0;       // classes 0 and 1: 0 scattered pores, 1 and 2 pore rows
    uint32_t poreCount = 0;     // pattern 0: 220..649
    float poreSize = 0.0f;      // patterns 1 and 2, and kind 16
    float poreTwist = 0.0f;     // signed; pattern 2 drawn as its fourth choice
    uint32_t mirrored = 0;      // classes 0 and 1: 0 or 1
    float halfWidth = 0.0f;     // class 2: the profile's half-width a
    float profileExponent = 0.0f; // class 2: the profile's exponent p
    uint32_t striaCount = 0;    // class 2
    uint32_t bandCount = 0;     // class 2
    float bandOffset = 0.0f;    // class 2
    float hue = 0.0f;           // [110, 360)
    float hueSpread = 0.0f;     // [60, 220)
    float glass = 0.0f;         // [0.6, 1.3)
    uint32_t spokes = 0;        // classes 0 and 1: the symmetry count or 0
    float ornamentScale = 0.0f; // [80, 140)
    float texel = 0.0f;         // 1 / max(resolution, 8)
    float one = 0.0f;           // 1.0
    float extent = 0.0f;        // the outline's reach within the card, at most 1
    uint32_t variant = 0;       // 0; 1..7 for kinds 9..15; 8 for kind 16; 9 for kind 17
    float variantAmount = 0.0f; // the variant's strength; kind 17: the symmetry as a number
    float hubSize = 0.0f;       // kind 17 only, [0.11, 0.15)
};

static_assert(sizeof(DiatomShape) == 128);
static_assert(offsetof(DiatomShape, fit) == 32);
static_assert(offsetof(DiatomShape, halfWidth) == 64);
static_assert(offsetof(DiatomShape, hue) == 84);
static_assert(offsetof(DiatomShape, texel) == 104);
static_assert(offsetof(DiatomShape, extent) == 112);
static_assert(offsetof(DiatomShape, hubSize) == 124);

// The number of kinds (0..17). A larger kind is made as a plain round valve of class 0.
inline constexpr uint8_t kDiatomKinds = 18;

// `resolution` is how many texels across the card the diatom is expected to cover on the
// screen; only `texel` depends on it.
DiatomShape makeDiatomShape(uint64_t& state, uint8_t kind, float resolution);

} // namespace zq
