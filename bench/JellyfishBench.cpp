// One frame of the jellyfish (advance by 1/60 s: one substep of the six bells with their steering,
// springs, 240 tentacles and 24 oral arms) beside its floor, the six pose updates of one substep:
// the two superformula shapes and the 1,224 contraction samples of each bell, heavy in pow. The
// ratio says how much the chains and the rest add to the pose every substep pays anyway.

#include "bench/RatioReporter.h"
#include "scenes/halcyra/jellyfish/JelliesScene.h"

#include <benchmark/benchmark.h>

namespace {

// The scene's numbers alone; its GPU side is not needed here.
struct Jellies : zq::JelliesScene {
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

void advanceFrame(benchmark::State& state) {
    Jellies scene;
    scene.size = {1920, 1080};
    scene.reseed(12345);
    for (auto _ : state) {
        scene.advance(1.0 / 60.0);
        benchmark::DoNotOptimize(scene.group.bells[5].tentacles[39].points[35]);
    }
}

void sixPoses(benchmark::State& state) {
    Jellies scene;
    scene.reseed(12345);
    double parameters[6];
    scene.readParameters(parameters);
    for (auto _ : state) {
        for (zq::JellyBell& bell : scene.group.bells)
            zq::updateJellyPose(scene.group, bell, parameters);
        benchmark::DoNotOptimize(scene.group.bells[5].pose.lineScale);
        // Move the bar on a little so that each round sees another place in the pulse.
        scene.group.beat = scene.group.beat >= 3.9 ? 0.0 : scene.group.beat + 0.05;
    }
}

} // namespace

BENCHMARK(advanceFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(sixPoses)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"A 1/60 s frame of the six bells against their six pose updates", "advanceFrame", "sixPoses"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
