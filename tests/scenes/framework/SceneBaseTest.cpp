// The scene base: the clamped time step, the order of a step, smoothing of parameters toward
// their targets, the start-seed rule and the start stream.

#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/framework/StartStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

const zq::SceneParameter kTwoRows[] = {
    {"fast", 0.0f, 100.0f, 0.0f, 0.0f, 2.0f},   // at once, limited only by its rate
    {"slow", -1.0f, 1.0f, 0.5f, 2.0f, -1.0f},   // exponential, no limit
};

class ProbeScene final : public zq::Scene {
public:
    ProbeScene() : Scene(kTwoRows) {}
    bool make(const orv::EffectSetup&) override { return false; }
    void drawFinal(const orv::FinalDraw&) override {}
    void advance(double dt) override {
        steps.push_back(dt);
        valuesSeen.push_back(parameters.values[0]);
    }
    void hear(const orv::FrameInput& input) override { heard.push_back(input.spectrum.size()); }
    std::vector<double> steps;
    std::vector<float> valuesSeen;
    std::vector<size_t> heard;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(SceneBase, TimeStepIsClamped) {
    const std::pair<double, double> cases[] = {{0.1, 0.1}, {10.0, 0.25}, {0.25, 0.25}, {-1.0, 0.0},
                                               {kNaN, 0.0}, {kInf, 0.0}, {-kInf, 0.0}, {0.0, 0.0}};
    for (auto [in, out] : cases) {
        ProbeScene scene;
        scene.parameters.targets[0] = 50.0f;
        orv::FrameInput input;
        input.dt = in;
        scene.step(input);
        ASSERT_EQ(scene.steps.size(), 1u);
        EXPECT_EQ(scene.steps[0], out) << in;
        // The parameters were smoothed by the same step before the scene advanced.
        EXPECT_FLOAT_EQ(scene.valuesSeen[0], float(2.0 * out)) << in;
    }
}

TEST(SceneBase, StepRecordsTheSizeSkipsAndHears) {
    ProbeScene scene;
    EXPECT_EQ(scene.size.width, 1u);
    EXPECT_EQ(scene.size.height, 1u);
    orv::FrameInput input;
    input.size = {640, 360};
    input.dt = 0.1;
    input.skip = 1;
    scene.step(input);
    EXPECT_EQ(scene.size.width, 640u);
    EXPECT_EQ(scene.size.height, 360u);
    EXPECT_TRUE(scene.steps.empty());

    input.skip = 0;
    scene.step(input);
    EXPECT_TRUE(scene.heard.empty()); // no spectrum, nothing heard
    const float bins[3] = {0.1f, 0.2f, 0.3f};
    input.spectrum = bins;
    scene.step(input);
    ASSERT_EQ(scene.heard.size(), 1u);
    EXPECT_EQ(scene.heard[0], 3u);

    // Another frame's sound replaces the scene's own when it has some.
    const float other[5] = {};
    orv::FrameInput source;
    source.spectrum = other;
    scene.heardFrom = &source;
    scene.step(input);
    ASSERT_EQ(scene.heard.size(), 2u);
    EXPECT_EQ(scene.heard[1], 5u);
    source.spectrum = {};
    scene.step(input);
    EXPECT_EQ(scene.heard.back(), 3u);
}

TEST(SceneParameters, StartAtTheirInitialValuesHeldToTheBounds) {
    const zq::SceneParameter table[] = {{"above", 0.0f, 1.0f, 3.0f, 1.0f, 1.0f},
                                        {"below", 0.5f, 1.0f, -2.0f, 1.0f, 1.0f},
                                        {"inside", 0.0f, 1.0f, 0.25f, 1.0f, 1.0f}};
    zq::SceneParameters p(table);
    EXPECT_EQ(p.values, (std::vector<float>{1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(p.targets, p.values);
    EXPECT_EQ(p.value(3), 0.0f); // a row the table lacks

    // The thirteen tables the framework holds.
    auto check = [](std::span<const zq::SceneParameter> rows, size_t count) {
        zq::SceneParameters parameters(rows);
        ASSERT_EQ(parameters.values.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(parameters.values[i], rows[i].initial) << rows[i].name;
            EXPECT_GE(parameters.values[i], rows[i].minimum) << rows[i].name;
            EXPECT_LE(parameters.values[i], rows[i].maximum) << rows[i].name;
        }
    };
    check(zq::kRingsParameters, 10);
    check(zq::kDiatomsParameters, 5);
    check(zq::kJelliesParameters, 6);
    check(zq::kMantasParameters, 5);
    check(zq::kJuliaJelliesParameters, 5);
    check(zq::kNautilusParameters, 3);
    check(zq::kFlowerParameters, 5);
    check(zq::kInkParameters, 5);
    check(zq::kSandMandalaParameters, 5);
    check(zq::kChessboardParameters, 16);
    check(zq::kCarouselZoomParameters, 23);
    check(zq::kTeacupsParameters, 6);
    check(zq::kRabbitHoleParameters, 6);
    EXPECT_EQ(zq::kCarouselZoomParameters[19].name, "riders");
    EXPECT_EQ(zq::kCarouselZoomParameters[19].seconds, 0.0f);
}

TEST(SceneParameters, SmoothingFollowsTheTimeConstantTheRateAndTheBounds) {
    zq::SceneParameters p(kTwoRows);
    p.targets = {10.0f, -0.5f};
    // Seconds 0, rate 2: steps of 2 dt toward a target 10 away, then there.
    for (int i = 1; i <= 5; ++i) {
        p.smooth(0.5);
        EXPECT_FLOAT_EQ(p.values[0], std::min(10.0f, float(i)));
    }
    p.smooth(5.0);
    EXPECT_FLOAT_EQ(p.values[0], 10.0f);
    // Seconds 2, no limit: 1 - e^(-dt/2) of the way each step.
    EXPECT_NEAR(p.values[1], 0.5 - 1.0 * (1.0 - std::exp(-7.5 / 2.0)), 1e-6);

    // Nothing for a step that is not a finite number above 0.
    const std::vector<float> before = p.values;
    p.targets = {0.0f, 1.0f};
    for (double dt : {0.0, -1.0, kNaN, kInf})
        p.smooth(dt);
    EXPECT_EQ(p.values, before);

    // A target outside the bounds is followed only up to them.
    const zq::SceneParameter bounded[] = {{"b", 0.0f, 1.0f, 0.5f, 0.0f, -1.0f}};
    zq::SceneParameters q(bounded);
    q.targets[0] = 7.0f;
    q.smooth(0.1);
    EXPECT_EQ(q.values[0], 1.0f);
}

TEST(StartSeed, ReadingTheSeedText) {
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"42", 42u},
        {"0", 0u},
        {"  +7", 7u},
        {"\t5", 5u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999999999", 4294967295u},
        {"-1", std::nullopt},
        {"+-3", std::nullopt},
        {"12-", std::nullopt},
        {"12abc", std::nullopt},
        {"1 ", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"   ", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (auto [text, seed] : cases)
        EXPECT_EQ(zq::readSeedText(text), seed) << '"' << text << '"';
}

TEST(StartSeed, TheRuleAndTheEnvironment) {
    EXPECT_EQ(zq::chooseStartSeed("42", false, 9), 42u);
    EXPECT_EQ(zq::chooseStartSeed("42", true, 9), 42u);   // the number wins over the same start
    EXPECT_EQ(zq::chooseStartSeed("-42", true, 9), 0u);   // passed over for the same start
    EXPECT_EQ(zq::chooseStartSeed("4x", false, 9), 9u);   // then a random seed
    EXPECT_EQ(zq::chooseStartSeed("", false, 9), 9u);
    EXPECT_EQ(zq::chooseStartSeed(nullptr, false, 0), 1u); // a random start never falls on the fixed one
    EXPECT_EQ(zq::chooseStartSeed(nullptr, true, 0), 0u);

    unsetenv("ZQ_START_SEED");
    setenv("ZQ_SAME_START", "", 1);
    EXPECT_EQ(zq::startSeed(), 0u);
    setenv("ZQ_START_SEED", "4294967296", 1);
    EXPECT_EQ(zq::startSeed(), 4294967295u);
    unsetenv("ZQ_START_SEED");
    unsetenv("ZQ_SAME_START");
    EXPECT_NE(zq::startSeed(), 0u);
}

TEST(StartStream, SplitMix64Draws) {
    // Seed 0 starts the sequence at state 0, so its mixed values are SplitMix64's own from 0.
    zq::StartStream zero(0);
    const uint64_t fromZero[3] = {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full};
    for (uint64_t want : fromZero) {
        const double u = zero.next();
        EXPECT_EQ(zero.lastBits(), want);
        EXPECT_EQ(u, std::ldexp(double(want >> 11), -53));
    }
    // Another seed, against a computation of its own.
    for (uint32_t seed : {1u, 42u, 0xFFFFFFFFu}) {
        zq::StartStream stream(seed);
        uint64_t state = uint64_t(seed) * 0xD1B54A32D192ED03ull;
        for (int k = 1; k <= 8; ++k) {
            state += 0x9E3779B97F4A7C15ull;
            uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            const double u = stream.next();
            EXPECT_EQ(stream.lastBits(), z) << seed << " draw " << k;
            EXPECT_GE(u, 0.0);
            EXPECT_LT(u, 1.0);
        }
    }
}

TEST(SceneBase, Wrapping) {
    const double twoPi = 6.283185307179586;
    EXPECT_EQ(zq::wrapInto(1.25, 1.0), 0.25);
    EXPECT_EQ(zq::wrapInto(-0.25, 1.0), 0.75);
    EXPECT_EQ(zq::wrapInto(32.0, 32.0), 0.0);
    const double below = zq::wrapInto(-1e-3, twoPi);
    EXPECT_LT(below, twoPi);
    EXPECT_GT(below, twoPi - 2e-3);
    EXPECT_LT(zq::wrapInto(-1e-300, 1.0), 1.0);
}
