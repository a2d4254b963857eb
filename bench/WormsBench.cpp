// One step of the worms scene at its fullest (160 worms, 2,400 motes) beside the part of it that
// cannot be avoided: each worm's body sampled once from its trail. The ratio reads as how much the
// rest of the step (swimming, fading, the eye, the motes) costs on top of the bodies.
#include "bench/RatioReporter.h"
#include "scenes/halcyra/worms/WormsScene.h"

namespace {

class Worms final : public zq::WormsScene {
public:
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

// A scene with the most worms, filled by its first advance.
void fill(Worms& scene)
{
    scene.reseed(219836581);
    scene.parameters.values[zq::WormsScene::Count] = 160.0f;
    scene.parameters.targets[zq::WormsScene::Count] = 160.0f;
    scene.size = {1920, 1080};
    scene.advance(1.0 / 60.0);
}

void advanceStep(benchmark::State& state)
{
    Worms scene;
    fill(scene);
    for (auto _ : state) {
        scene.advance(1.0 / 60.0);
        benchmark::DoNotOptimize(scene.field.worms.data());
    }
    state.counters["worms"] = static_cast<double>(scene.field.worms.size());
    state.counters["motes"] = static_cast<double>(scene.field.motes.size());
}
BENCHMARK(advanceStep)->Unit(benchmark::kMicrosecond);

void bodiesAlone(benchmark::State& state)
{
    Worms scene;
    fill(scene);
    const zq::WormField& field = scene.field;
    for (auto _ : state) {
        for (const zq::Worm& w : field.worms) {
            zq::WormBody body = zq::wormBody(w, field.phase, 0.55 * w.thickness);
            benchmark::DoNotOptimize(body.data());
        }
    }
    state.counters["worms"] = static_cast<double>(field.worms.size());
}
BENCHMARK(bodiesAlone)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"advance(1/60) of 160 worms and 2,400 motes / their 160 bodies alone", "advanceStep", "bodiesAlone"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
