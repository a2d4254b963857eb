// The mantas' reseed for a seed whose run-ahead is nearly 90 s (the warm-up and up to 2,700 steps
// of the school, the work a scene's making pays once) beside one steady 1/60 s frame of the school
// at 1920 x 1080. The ratio says how many frames the making costs.

#include "bench/RatioReporter.h"
#include "scenes/halcyra/mantas/MantasScene.h"

#include <benchmark/benchmark.h>

namespace {

// The scene's numbers alone; its GPU side is not needed here.
struct Mantas : zq::MantasScene {
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

// The first seed that runs ahead at least 89.5 s.
uint32_t longSeed() {
    uint32_t seed = 1;
    while (zq::mantaRunAhead(seed) < 89.5)
        ++seed;
    return seed;
}

void reseedLong(benchmark::State& state) {
    Mantas scene;
    const uint32_t seed = longSeed();
    for (auto _ : state) {
        scene.reseed(seed);
        benchmark::DoNotOptimize(scene.school.position[23][2]);
    }
    state.counters["runAhead"] = zq::mantaRunAhead(seed);
}

void advanceFrame(benchmark::State& state) {
    Mantas scene;
    scene.size = {1920, 1080};
    scene.reseed(12345);
    for (auto _ : state) {
        scene.advance(1.0 / 60.0);
        benchmark::DoNotOptimize(scene.school.position[23][2]);
    }
}

} // namespace

BENCHMARK(reseedLong)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(advanceFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"A reseed that runs ahead nearly 90 s against one 1/60 s frame", "reseedLong", "advanceFrame"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
