// The seabed's reseed for a seed whose run-ahead is nearly 30 s (a new school with its four seconds
// of swimming, then up to 120 quarter-second steps of the scene: the work a scene's making pays
// once) beside one steady 1/60 s frame of the same school. The ratio says how many frames the
// making costs.

#include "bench/RatioReporter.h"
#include "scenes/halcyra/seabed/RaysScene.h"

#include <benchmark/benchmark.h>

namespace {

// The scene's numbers alone; its GPU side is not needed here.
struct Seabed : zq::RaysScene {
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

// The seconds a seed's start runs ahead: its fifth draw.
double runAhead(uint32_t seed) {
    uint64_t state = seed * 0xD1B54A32D192ED03ull;
    for (int k = 0; k < 4; ++k)
        zq::RaySchool::next(state);
    return static_cast<double>(zq::RaySchool::next(state) >> 11) * 30.0 / 9007199254740992.0;
}

// The first seed that runs ahead at least 29.5 s.
uint32_t longSeed() {
    uint32_t seed = 1;
    while (runAhead(seed) < 29.5)
        ++seed;
    return seed;
}

void reseedLong(benchmark::State& state) {
    Seabed scene;
    const uint32_t seed = longSeed();
    for (auto _ : state) {
        scene.reseed(seed);
        benchmark::DoNotOptimize(scene.school.eye.y);
    }
    state.counters["runAhead"] = runAhead(seed);
}

void advanceFrame(benchmark::State& state) {
    Seabed scene;
    scene.reseed(longSeed());
    for (auto _ : state) {
        scene.advance(1.0 / 60.0);
        benchmark::DoNotOptimize(scene.school.eye.y);
    }
}

} // namespace

BENCHMARK(reseedLong)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(advanceFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"A reseed that runs ahead nearly 30 s against one 1/60 s frame", "reseedLong", "advanceFrame"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
