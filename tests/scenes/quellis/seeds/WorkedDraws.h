#pragma once
// The first fifteen draws of one seed's start stream as worked out by hand, beside the tests' own
// writing of the stream (seedDraw): draw k of seed s mixes the state s * 0xD1B54A32D192ED03 +
// k * 0x9E3779B97F4A7C15 (modulo 2^64) and keeps its top 53 bits as a fraction.

#include "tests/scenes/support/ReferenceDraws.h"

#include <cstdint>

namespace zq::test {

inline constexpr uint32_t kWorkedSeed = 2654435769u;
// Draws 1 to 15 of kWorkedSeed, kWorkedDraws[k - 1] being draw k.
inline constexpr double kWorkedDraws[15] = {
    0.08049308156825208, 0.3488006507106519, 0.09660030360336869, 0.441515928148113,  0.7309748550844265,
    0.43248401968398653, 0.2778515777750161, 0.847983678952228,   0.6993524301613441, 0.7896743629466598,
    0.4789929807582901,  0.9659506696658641, 0.8050687654987555,  0.3476029429461601, 0.4093273891084739};

} // namespace zq::test
