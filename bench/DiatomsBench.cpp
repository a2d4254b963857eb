// The diatoms scene stalls the drawing thread on its first frame: the whole population is made
// (each diatom from up to 64 candidates) and then stepped 240 times to warm up. This measures
// that frame beside one steady step of the full population, so the ratio reads as how many
// ordinary steps the first frame costs.
#include "bench/RatioReporter.h"
#include "scenes/halcyra/diatoms/DiatomWorld.h"

#include <algorithm>

namespace {

constexpr uint64_t kSeed = 219836581;
constexpr int kCount = 300;

zq::DiatomModulation modulation()
{
    zq::DiatomModulation m;
    m.drift = 0.78f;
    std::fill(std::begin(m.shimmer), std::end(m.shimmer), 0.5f);
    std::fill(std::begin(m.sway), std::end(m.sway), 0.5f);
    return m;
}

void firstFitView(benchmark::State& state)
{
    for (auto _ : state) {
        zq::DiatomWorld world = zq::DiatomWorld::fresh(kSeed);
        world.fitView(1920.0f, 1080.0f, kCount);
        benchmark::DoNotOptimize(world.diatoms.data());
    }
}
// Both in microseconds: the ratio is taken of the reported times.
BENCHMARK(firstFitView)->Unit(benchmark::kMicrosecond);

void steadyStep(benchmark::State& state)
{
    zq::DiatomWorld world = zq::DiatomWorld::fresh(kSeed);
    world.fitView(1920.0f, 1080.0f, kCount);
    const zq::DiatomModulation m = modulation();
    for (auto _ : state) {
        world.step(1.0f / 60.0f, m, kCount);
        benchmark::DoNotOptimize(world.diatoms.data());
    }
}
BENCHMARK(steadyStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"first fitView of 300 diatoms / one steady step of 300", "firstFitView", "steadyStep"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
