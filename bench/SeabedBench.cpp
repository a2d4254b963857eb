// One height tile of the seabed (256 samples of the ground function) beside its floor: 256 times
// forty noise evaluations, about what one sample of the ground costs in noise alone. The ratio says
// how much the rest (the warp, the boulder search, the exponentials and the map) adds.

#include "bench/RatioReporter.h"
#include "scenes/halcyra/seabed/SeabedGround.h"
#include "scenes/halcyra/seabed/SeabedHeights.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {

// A new tile each time, walking along a diagonal so that sand, rock and boulders all come by.
void heightTile(benchmark::State& state) {
    std::int64_t n = 0;
    for (auto _ : state) {
        zq::SeabedHeights heights;
        const std::int64_t g = 16 * (n++ % 4096) - 32768;
        benchmark::DoNotOptimize(heights.heightAt(g, g / 2));
    }
}

void noiseFloor(benchmark::State& state) {
    std::int64_t n = 0;
    for (auto _ : state) {
        const float base = static_cast<float>(n++ % 4096) * 1.6f - 3276.8f;
        float sum = 0.0f;
        for (int sample = 0; sample < 256; ++sample) {
            const float x = base + static_cast<float>(sample % 16) * 0.1f;
            const float z = 0.5f * base + static_cast<float>(sample / 16) * 0.1f;
            for (int k = 0; k < 40; ++k)
                sum += zq::seabedNoise(x * (0.01f + 0.01f * static_cast<float>(k)), z * 0.3f + static_cast<float>(k));
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(heightTile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(noiseFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"Height tile against 256 x 40 noise calls", "heightTile", "noiseFloor"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
