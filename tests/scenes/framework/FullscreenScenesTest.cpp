// The five full-screen scenes on the processor: their blocks byte for byte, reseeding, the frill,
// advancing with its wraps, the mandala's rings, and making without a device.

#include "scenes/framework/StartStream.h"
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Reads the float at a byte offset rather than a named field, so the tests pin the layout of the
// block as well as its values.
template <typename U>
float at(const U& block, size_t offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&block) + offset, 4);
    return v;
}

// Compares stricter than a float would: 0.0f and -0.0f are equal as floats but differ in their
// bits.
template <typename U>
uint32_t bitsAt(const U& block, size_t offset) {
    return std::bit_cast<uint32_t>(at(block, offset));
}

// A block filled with a pattern first, so an unwritten byte shows.
template <typename S>
typename S::Block blockOf(const S& scene, float w, float h) {
    // Every byte starts as 0xA5, so a field that uniforms() leaves alone reads as the pattern and
    // not as a zero that might pass by chance.
    typename S::Block block;
    std::memset(&block, 0xA5, sizeof block);
    scene.uniforms(&block, w, h);
    return block;
}

} // namespace

TEST(FullscreenScenes, BlockSizes) {
    // The offsets used below rest on these sizes: 64 bytes are 16 floats and 32 bytes are 8. The
    // mandala's 160 are 8 floats and then 32 rings of 4 bytes each.
    EXPECT_EQ(sizeof(zq::JuliaJelliesUniforms), 64u);
    EXPECT_EQ(sizeof(zq::NautilusUniforms), 32u);
    EXPECT_EQ(sizeof(zq::FlowerUniforms), 32u);
    EXPECT_EQ(sizeof(zq::InkUniforms), 32u);
    EXPECT_EQ(sizeof(zq::SandMandalaUniforms), 160u);
}

TEST(FullscreenScenes, JuliaJelliesBlock) {
    zq::JuliaJelliesScene scene;
    // The fields get different values, so two that have changed places show. Each is exact in
    // binary, so turning a double into a float loses nothing.
    scene.zoom = 0.375;
    scene.angle = 2.5;
    scene.drift = 0.625;
    scene.morph = 1.25;
    scene.wobble = 4.0;
    scene.clock = 11.5;
    scene.frill = {0.75f, 3};
    scene.parameters.values[zq::JuliaJelliesScene::Swim] = 0.8125f;
    const auto b = blockOf(scene, 1280.0f, 720.0f);
    // The scale shrinks as zoom grows: 2.5 at zoom 0, about 1.21 at the 0.375 used here and 0.361
    // at zoom 1. Angle then splits it into a cosine and a sine part.
    const float s = std::pow(0.38f, 2.0f * 0.375f) / 0.4f;
    EXPECT_EQ(at(b, 0), 1280.0f);
    EXPECT_EQ(at(b, 4), 720.0f);
    // An exact comparison, so the scene has to work in float with the same operations. Regrouping
    // them could change the last bit and fail here.
    EXPECT_EQ(at(b, 8), s * std::cos(2.5f));
    EXPECT_EQ(at(b, 12), s * std::sin(2.5f));
    // A constant of the block, checked by its bits; the last line of the test gives the same value
    // in decimal.
    EXPECT_EQ(bitsAt(b, 16), 0xBF1DAE61u);
    EXPECT_EQ(bitsAt(b, 20), 0u);
    EXPECT_EQ(at(b, 24), 0.375f);
    EXPECT_EQ(at(b, 28), 0.625f);
    // Morph and wobble do not go in as they are, only through a cosine and a sine: this value
    // stays within 0.39 to 0.61 and the next within 0.006 to 0.016.
    EXPECT_EQ(at(b, 32), 0.5f - 0.11f * std::cos(1.25f));
    EXPECT_EQ(at(b, 36), 0.011f + 0.005f * std::sin(4.0f));
    EXPECT_EQ(at(b, 40), 0.8125f);
    EXPECT_EQ(at(b, 44), 11.5f);
    EXPECT_EQ(at(b, 48), 0.75f);
    // The index is a whole number in the scene but goes into the block as a float.
    EXPECT_EQ(at(b, 52), 3.0f);
    // The two unused places at the end have to be written as zero, not left with the pattern.
    EXPECT_EQ(bitsAt(b, 56), 0u);
    EXPECT_EQ(bitsAt(b, 60), 0u);
    EXPECT_NEAR(at(b, 16), -0.61594206f, 1e-7f);
}

TEST(FullscreenScenes, NautilusBlock) {
    zq::NautilusScene scene;
    // The order is zoom, angle, drift. Zoom and drift come out again at bytes 24 and 28, while the
    // angle only shows through the cosine and sine.
    scene.state = {0.625, 5.0, 0.125};
    const auto b = blockOf(scene, 640.0f, 360.0f);
    // One power feeds four places: 0.31 to the 0.625 is about 0.481, which is divided by 0.4 for
    // the turned scale and used as it is for the two offsets after it.
    const float p = std::pow(0.31f, 0.625f);
    const float expected[8] = {640.0f, 360.0f, p / 0.4f * std::cos(5.0f), p / 0.4f * std::sin(5.0f),
                               p * 0.2403855f - 0.028985506f, p * 0.43025222f - 0.5956522f, 0.625f, 0.125f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(at(b, 4 * i), expected[i]) << "offset " << 4 * i;
}

TEST(FullscreenScenes, FlowerInkAndMandalaBlocks) {
    zq::FlowerScene flower;
    flower.state = {7.5, 1.5, 0.25};
    flower.parameters.values[zq::FlowerScene::Twist] = -1.25f;
    flower.parameters.values[zq::FlowerScene::Bloom] = 0.875f;
    const auto f = blockOf(flower, 100.0f, 50.0f);
    // The flower's order is its own: the twist stands between angle and drift, and the bloom comes
    // after them.
    const float flowerWant[8] = {100.0f, 50.0f, 7.5f, 1.5f, -1.25f, 0.25f, 0.875f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(at(f, 4 * i), flowerWant[i]) << "flower offset " << 4 * i;

    zq::InkScene ink;
    ink.state = {63.5, 0.5, 0.75};
    ink.parameters.values[zq::InkScene::Curl] = 0.3f;
    ink.parameters.values[zq::InkScene::Spread] = 0.7f;
    const auto k = blockOf(ink, 1.0f, 2.0f);
    const float inkWant[8] = {1.0f, 2.0f, 63.5f, 0.5f, 0.75f, 0.3f, 0.7f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(at(k, 4 * i), inkWant[i]) << "ink offset " << 4 * i;

    zq::SandMandalaScene mandala;
    mandala.state = {31.0, 6.0, 0.5};
    mandala.parameters.values[zq::SandMandalaScene::Web] = 0.4f;
    // Gives the rings 8 to 32 and then starts again, so ring 24 is 32 and ring 25 is 8. Neighbours
    // always differ, so a shift by one place shows.
    for (int i = 0; i < 32; ++i)
        mandala.rings[i] = float(8 + i % 25);
    const auto m = blockOf(mandala, 3.0f, 4.0f);
    const float mandalaWant[8] = {3.0f, 4.0f, 31.0f, 6.0f, 0.5f, 0.4f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(at(m, 4 * i), mandalaWant[i]) << "mandala offset " << 4 * i;
    // The loop above would also accept a negative zero in these two places; the bits do not.
    EXPECT_EQ(bitsAt(m, 24), 0u);
    EXPECT_EQ(bitsAt(m, 28), 0u);
    // The rings follow the eight floats with no gaps: ring 0 is at byte 32 and ring 31 at byte
    // 156, ending the block at 160.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(at(m, 32 + 4 * i), float(8 + i % 25)) << "ring " << i;
}

TEST(FullscreenScenes, ConstructionIsTheFixedStart) {
    zq::JuliaJelliesScene julia;
    EXPECT_EQ(julia.zoom, 0.0);
    // The wobble is the one motion value that does not start at 0, so a reset that simply cleared
    // everything would be wrong.
    EXPECT_EQ(julia.wobble, 1.3);
    EXPECT_EQ(julia.frill.phase, 0.0f);
    EXPECT_EQ(julia.frill.index, 0);
    EXPECT_FALSE(julia.pipeline);
    // Compares the text of the names, not the pointers to them.
    EXPECT_STREQ(julia.fragment, "zqJuliaJelliesFragment");
    zq::SandMandalaScene mandala;
    EXPECT_EQ(mandala.centroid, 0.35f);
    for (float ring : mandala.rings)
        EXPECT_EQ(ring, 16.0f);
    EXPECT_STREQ(zq::NautilusScene().fragment, "zqNautilusFragment");
    EXPECT_STREQ(zq::FlowerScene().fragment, "zqFlowerFragment");
    EXPECT_STREQ(zq::InkScene().fragment, "zqInkFragment");
    EXPECT_STREQ(mandala.fragment, "zqSandMandalaFragment");
    // Values are the tables' initial values.
    EXPECT_EQ(julia.parameters.values, (std::vector<float>{0.11f, 0.03f, 0.004f, 0.06f, 0.5f}));
}

TEST(FullscreenScenes, ReseedZeroIsTheFixedStartAndLeavesHearing) {
    zq::JuliaJelliesScene julia;
    // Moves the scene away from its start first, so that reseeding with 0 has something to put
    // back.
    julia.reseed(77);
    julia.level = 0.5f;
    julia.reseed(0);
    EXPECT_EQ(julia.zoom, 0.0);
    EXPECT_EQ(julia.angle, 0.0);
    EXPECT_EQ(julia.drift, 0.0);
    EXPECT_EQ(julia.morph, 0.0);
    EXPECT_EQ(julia.clock, 0.0);
    EXPECT_EQ(julia.wobble, 1.3);
    EXPECT_EQ(julia.frill.phase, 0.0f);
    EXPECT_EQ(julia.frill.index, 0);
    // The level is not part of the start: it has to survive a reseed.
    EXPECT_EQ(julia.level, 0.5f);

    zq::SandMandalaScene mandala;
    mandala.reseed(5);
    // Rings and centroid are changed after the first reseed, so the second can only pass by
    // leaving them as they are.
    mandala.rings[3] = 30.0f;
    mandala.centroid = 0.9f;
    mandala.reseed(0);
    EXPECT_EQ(mandala.state.zoom, 0.0);
    EXPECT_EQ(mandala.state.angle, 0.0);
    EXPECT_EQ(mandala.state.drift, 0.0);
    EXPECT_EQ(mandala.rings[3], 30.0f);
    EXPECT_EQ(mandala.centroid, 0.9f);
}

TEST(FullscreenScenes, ReseedFromTheStartStream) {
    for (uint32_t seed : {1u, 2u, 123456789u}) {
        SCOPED_TRACE(seed);
        zq::StartStream s(seed);
        // Declarators in one declaration are evaluated from left to right, so the three draws come
        // in a fixed order: zoom, angle, drift. Drawing them in another order would give a
        // different start for the same seed.
        const double u1 = s.next(), u2 = s.next(), u3 = s.next();
        // The range is the length over which the scene's zoom runs, so a draw is stretched by 32
        // for the mandala but left as it is for the nautilus.
        struct Case {
            zq::ZoomState state;
            double range;
        };
        zq::NautilusScene nautilus;
        zq::SandMandalaScene mandala;
        zq::FlowerScene flower;
        zq::InkScene ink;
        nautilus.reseed(seed);
        mandala.reseed(seed);
        flower.reseed(seed);
        ink.reseed(seed);
        for (const Case& c : {Case{nautilus.state, 1.0}, Case{mandala.state, 32.0}, Case{flower.state, 8.0},
                              Case{ink.state, 64.0}}) {
            EXPECT_EQ(c.state.zoom, u1 * c.range);
            EXPECT_EQ(c.state.angle, u2 * kTwoPi);
            EXPECT_EQ(c.state.drift, u3);
        }

        // A new stream with the same seed, because this scene takes seven draws where the other
        // four take three.
        zq::StartStream j(seed);
        double u[7];
        for (double& d : u)
            d = j.next();
        // Taken after the seventh draw, whose value is not used otherwise. The mask keeps six
        // bits, so there are 0 to 63 steps.
        const uint32_t steps = uint32_t(j.lastBits()) & 63u;
        // The frill has to be reached by stepping from its start, as the phase depends on the
        // rounding of every step on the way.
        zq::Frill frill;
        for (uint32_t i = 0; i < steps; ++i)
            frill.step();
        zq::JuliaJelliesScene julia;
        julia.reseed(seed);
        EXPECT_EQ(julia.zoom, u[0]);
        EXPECT_EQ(julia.angle, u[1] * kTwoPi);
        EXPECT_EQ(julia.drift, u[2]);
        EXPECT_EQ(julia.morph, u[3] * kTwoPi);
        EXPECT_EQ(julia.wobble, u[4] * kTwoPi);
        EXPECT_EQ(julia.clock, u[5] * 16.0);
        EXPECT_EQ(julia.frill.index, frill.index);
        EXPECT_EQ(julia.frill.phase, frill.phase);
        // The index goes round every 5 steps, so 63 steps end at 3.
        EXPECT_EQ(julia.frill.index, int(steps % 5));
    }
}

TEST(FullscreenScenes, FrillSteps) {
    zq::Frill frill;
    float phase = 0.0f;
    for (int i = 1; i <= 200; ++i) {
        const int before = frill.index;
        frill.step();
        EXPECT_EQ(frill.index, (before + 1) % 5);
        // Each step adds twice and wraps after each addition. Adding the doubled amount once could
        // round differently, and the phases are compared exactly. The first step gives about
        // 0.763932; the second passes 1 and ends near 0.527864.
        for (int twice = 0; twice < 2; ++twice) {
            phase += 0.381966f;
            phase -= std::floor(phase);
        }
        EXPECT_EQ(frill.phase, phase);
        EXPECT_GE(frill.phase, 0.0f);
        EXPECT_LT(frill.phase, 1.0f);
    }
}

TEST(FullscreenScenes, JuliaJelliesAdvanceWrapsAndStepsTheFrill) {
    zq::JuliaJelliesScene scene;
    scene.zoom = 0.99;
    // Zoom moves by half the speed times the time: 0.4 * 0.25 / 2 is the 0.05 named below.
    scene.parameters.values[zq::JuliaJelliesScene::Speed] = 0.4f;
    scene.advance(0.25); // zoom + 0.05: past 1 once
    EXPECT_NEAR(scene.zoom, 0.04, 1e-6);
    EXPECT_EQ(scene.frill.index, 1);
    // The clock runs at 2/7 of the time passed, whatever the speed is.
    EXPECT_NEAR(scene.clock, 0.25 * 2.0 / 7.0, 1e-12);
    // The rate is stored as a float, so the expected value widens 0.03f. A plain 0.03 would be off
    // by more than the tolerance of 1e-12.
    EXPECT_NEAR(scene.angle, 0.25 * double(0.03f), 1e-12);
    EXPECT_NEAR(scene.wobble, 1.3 + 0.25 * double(0.06f) * 0.77, 1e-12);
    // A long step passes several whole units, one frill step each.
    scene.advance(20.0); // 4 units of zoom
    // The index was 1, and four whole units add four steps: 5 comes round to 0.
    EXPECT_EQ(scene.frill.index, 0);
    EXPECT_NEAR(scene.zoom, 0.04, 1e-6);
    // Turning backward wraps below 0 to just under a full turn.
    scene.angle = 0.001;
    // Turns by -0.0015 in the 0.01 below, so the angle goes from 0.001 to -0.0005 and has to come
    // back a full turn higher.
    scene.parameters.values[zq::JuliaJelliesScene::Turn] = -0.15f;
    scene.advance(0.01);
    EXPECT_GT(scene.angle, kTwoPi - 0.001);
    EXPECT_LT(scene.angle, kTwoPi);
}

TEST(FullscreenScenes, AdvanceOfTheOtherFour) {
    zq::NautilusScene nautilus;
    nautilus.state.zoom = 0.99;
    nautilus.advance(0.25); // speed 0.08
    // 0.99 + 0.08 * 0.25 is 1.01, which wraps to 0.01. The tolerance leaves room for the speed
    // being a float.
    EXPECT_NEAR(nautilus.state.zoom, 0.01, 1e-7);

    zq::FlowerScene flower;
    flower.state.angle = 0.001;
    flower.parameters.values[zq::FlowerScene::Spin] = -0.4f;
    flower.advance(0.1);
    // The two signs cancel, so this takes 0.04 from 0.001 and adds a full turn: the angle has gone
    // below 0 once.
    EXPECT_NEAR(flower.state.angle, kTwoPi + 0.001 - 0.1 * double(-(-0.4f)), 1e-6);
    EXPECT_NEAR(flower.state.zoom, 0.1 * double(0.05f), 1e-12);
    EXPECT_NEAR(flower.state.drift, 0.1 * double(0.006f), 1e-12);

    zq::InkScene ink;
    ink.state.zoom = 63.999;
    ink.advance(0.25); // pace 6 / 240
    // The step is 0.00625, so the zoom reaches 64.00525 and wraps at 64 to 0.00525.
    EXPECT_NEAR(ink.state.zoom, 63.999 + 0.25 * 6.0 / 240.0 - 64.0, 1e-9);
    EXPECT_NEAR(ink.state.drift, 0.25 * double(0.004f), 1e-12);

    zq::SandMandalaScene mandala;
    // Half a unit of time from the fixed start, too little to wrap: the zoom comes to 0.03 and the
    // drift to 0.0025.
    mandala.advance(0.5);
    EXPECT_NEAR(mandala.state.zoom, 0.5 * double(0.06f), 1e-12);
    EXPECT_NEAR(mandala.state.drift, 0.5 * double(0.005f), 1e-12);
}

TEST(FullscreenScenes, MandalaRingsTakeTheSymmetryAsTheyComeIn) {
    struct Case {
        double zoom;
        float symmetry;
        float ring; // the symmetry rounded to a whole number and held to 8 to 32
    };
    // 20.5 goes up to 21, not to the even 20. The values 7 and 33 lie outside the limits and are
    // held to 8 and 32.
    const Case cases[] = {{0.0, 20.4f, 20.0f}, {0.5, 20.5f, 21.0f}, {10.0, 7.0f, 8.0f}, {31.5, 33.0f, 32.0f}};
    for (const Case& c : cases) {
        zq::SandMandalaScene scene;
        scene.state.zoom = c.zoom;
        scene.parameters.values[zq::SandMandalaScene::Symmetry] = c.symmetry;
        // With no pace the zoom stays where the case put it, so the rings can be worked out from
        // that number. They have to be written all the same.
        scene.parameters.values[zq::SandMandalaScene::Pace] = 0.0f;
        scene.advance(0.25);
        // The ten rings e - 9 to e, modulo 32, with e = floor(-12.598743141839076 - zoom - 1).
        const int64_t e = int64_t(std::floor(-12.598743141839076 - c.zoom - 1.0));
        int written = 0;
        for (int i = 0; i < 32; ++i) {
            bool in = false;
            // The numbers are negative here. Masking the unsigned form gives the modulo wanted,
            // -14 becoming 18, where % would leave a negative remainder.
            for (int64_t k = e - 9; k <= e; ++k)
                in = in || int(uint64_t(k) & 31u) == i;
            // Rings outside the ten must still hold the 16 they were built with, so a change of
            // symmetry does not reach the whole picture at once.
            EXPECT_EQ(scene.rings[i], in ? c.ring : 16.0f) << "zoom " << c.zoom << " ring " << i;
            written += in;
        }
        // Ten different places: no two of the ten numbers may fall on the same ring.
        EXPECT_EQ(written, 10);
    }
    // At zoom 0 those are rings 9 to 18.
    zq::SandMandalaScene first;
    // Here e is floor(-13.6) = -14, so the numbers run from -23 to -14, and adding 32 gives 9 to
    // 18.
    first.parameters.values[zq::SandMandalaScene::Symmetry] = 12.0f;
    first.parameters.values[zq::SandMandalaScene::Pace] = 0.0f;
    first.advance(0.1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(first.rings[i], i >= 9 && i <= 18 ? 12.0f : 16.0f) << i;
    zq::SandMandalaScene untouched;
    for (float ring : untouched.rings)
        EXPECT_EQ(ring, 16.0f);
}

TEST(FullscreenScenes, MakeAppliesTheStartSeedAndRefusesWithoutADevice) {
    // The variable belongs to the whole process, so it is removed again below; otherwise a scene
    // made in a later test would start from this seed.
    setenv("ZQ_START_SEED", "9", 1);
    zq::NautilusScene reseeded;
    // The reference: the same seed given by hand, without going through make.
    reseeded.reseed(9);
    zq::NautilusScene scene;
    // An empty setup has no device, so make has to fail. The state compared below shows that the
    // seed is still applied, so reading it must not wait for the device.
    EXPECT_FALSE(scene.make(orv::EffectSetup{}));
    EXPECT_FALSE(scene.pipeline);
    EXPECT_EQ(scene.state.zoom, reseeded.state.zoom);
    EXPECT_EQ(scene.state.angle, reseeded.state.angle);
    // The checks above are EXPECTs, which carry on after a failure, so this line is reached even
    // when one of them fails.
    unsetenv("ZQ_START_SEED");
    // Without a pipeline nothing is drawn, with or without a scope.
    scene.drawFinal(orv::FinalDraw{});
}
