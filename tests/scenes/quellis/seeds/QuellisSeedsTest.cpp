// The start values the figure and picture scenes draw from a seed: each value against the draw of
// the seeded SplitMix64 stream it is taken from, at one seed, so that a draw taken out of its turn
// or scaled by the wrong period shows. The expected numbers were worked out apart from the program:
// draw k of seed s mixes the state s * 0xD1B54A32D192ED03 + k * 0x9E3779B97F4A7C15 (modulo 2^64)
// and keeps its top 53 bits as a fraction; for s = 2654435769 the draws 1 to 15 are
//   0.08049308156825208, 0.3488006507106519, 0.09660030360336869, 0.441515928148113,
//   0.7309748550844265, 0.43248401968398653, 0.2778515777750161, 0.847983678952228,
//   0.6993524301613441, 0.7896743629466598, 0.4789929807582901, 0.9659506696658641,
//   0.8050687654987555, 0.3476029429461601, 0.4093273891084739,
// and each value below is its draw times the field's period. The stream itself is written out here
// once more, so that the test does not lean on the program's.

#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"
#include "scenes/quellis/chessboard/ChessboardScene.h"
#include "scenes/quellis/rabbithole/RabbitHoleScene.h"
#include "scenes/quellis/teacups/TeacupsScene.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint32_t kSeed = 2654435769u;

// Draw k (from 1) of the seed's stream.
double seedDraw(uint32_t seed, uint64_t k) {
    uint64_t z = uint64_t{seed} * 0xD1B54A32D192ED03ull + k * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) / 9007199254740992.0;
}

struct Value {
    const char* name;
    double got;
    double expected;
};

void expectValues(std::initializer_list<Value> values) {
    for (const Value& v : values)
        EXPECT_NEAR(v.got, v.expected, 1e-12 * (1.0 + v.expected)) << v.name;
}

} // namespace

TEST(QuellisSeeds, TheStreamWrittenHereGivesTheWorkedDraws) {
    const double worked[] = {0.08049308156825208, 0.3488006507106519, 0.09660030360336869, 0.441515928148113,
                             0.7309748550844265,  0.43248401968398653, 0.2778515777750161, 0.847983678952228,
                             0.6993524301613441,  0.7896743629466598, 0.4789929807582901, 0.9659506696658641,
                             0.8050687654987555,  0.3476029429461601,  0.4093273891084739};
    for (uint64_t k = 1; k <= 15; ++k)
        EXPECT_EQ(seedDraw(kSeed, k), worked[k - 1]) << "draw " << k;
}

TEST(QuellisSeeds, EachSceneTakesItsDrawsInTurn) {
    {
        SCOPED_TRACE("rabbithole");
        zq::RabbitHoleScene scene;
        scene.reseed(kSeed);
        expectValues({{"depth", scene.depth, 9.015225135644233},
                      {"spinAngle", scene.spinAngle, 2.191579123679847},
                      {"fall", scene.fall, 11.592036432404242},
                      {"tumblePhase", scene.tumblePhase, 0.441515928148113},
                      {"wobblePhase", scene.wobblePhase, 0.7309748550844265},
                      {"glintPhase", scene.glintPhase, 0.43248401968398653},
                      {"kindPhase0", scene.kindPhases[0], 0.2778515777750161},
                      {"kindPhase3", scene.kindPhases[3], 0.847983678952228},
                      {"kindPhase1", scene.kindPhases[1], 0.6993524301613441},
                      {"kindPhase4", scene.kindPhases[4], 0.7896743629466598},
                      {"kindPhase2", scene.kindPhases[2], 0.4789929807582901},
                      {"kindPhase5", scene.kindPhases[5], 0.9659506696658641},
                      {"swayPhaseA", scene.swayPhaseA, 5.058396238650988},
                      {"swayPhaseB", scene.swayPhaseB, 2.1840537038516974},
                      {"driftPhase", scene.driftPhase, 0.4093273891084739}});
    }
    {
        SCOPED_TRACE("chessboard");
        zq::ChessboardScene scene;
        scene.reseed(kSeed);
        expectValues({{"travel", scene.travel, 46.3640149833132},
                      {"spinAngle", scene.spinAngle, 2.191579123679847},
                      {"driftPhase", scene.driftPhase, 0.09660030360336869},
                      {"swayAngle", scene.swayAngle, 2.774126392625982},
                      {"lapAngle", scene.lapAngle, 4.592850469384196}});
    }
    {
        SCOPED_TRACE("teacups");
        zq::TeacupsScene scene;
        scene.reseed(kSeed);
        expectValues({{"zoom", scene.zoom, 5.151557220368133},
                      {"spin", scene.spin, 2.191579123679847},
                      {"whirl", scene.whirl, 0.6069576082697734},
                      {"drift", scene.drift, 0.441515928148113}});
    }
    {
        SCOPED_TRACE("carouselzoom");
        zq::CarouselZoomScene scene;
        scene.reseed(kSeed);
        expectValues({{"zoom", scene.zoom, 82.42491552589013}, {"turn", scene.turn, 2.191579123679847}});
    }
}
