// The geometry of the teacups' making on the processor, over the generated ride: its full figure and
// the five levels of detail laid from it (three simplifications and three more figure builds, then
// the discs), beside one build of the full figure, the least any figure scene's making does.

#include "bench/RatioReporter.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "scenes/quellis/models/ModelPictures.h"
#include "scenes/quellis/teacups/TeacupLevels.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct Ride {
    zq::Model model;
    orv::DecodedImage picture;
};

const Ride& ride() {
    static const Ride loaded = [] {
        Ride r;
        std::string error;
        r.model = zq::readModel(std::string(MOLLO_QUELLIS_FOLDER) + "/teacups.zqm2", error);
        static orv::win::ShellBundle bundle("", "", orv::win::decodePictureFile);
        for (const zq::ModelMaterial& m : r.model.materials)
            if (m.picture >= 0) {
                r.picture = zq::decodePicture(&bundle, r.model.pictures[size_t(m.picture)].bytes);
                break;
            }
        return r;
    }();
    return loaded;
}

void fullFigure(benchmark::State& state) {
    const Ride& r = ride();
    if (r.model.nodes.empty()) {
        state.SkipWithError("no generated ride");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(zq::buildFigure(r.model, zq::FigureOptions{0.5f, {}}));
}

void teacupMake(benchmark::State& state) {
    const Ride& r = ride();
    if (r.model.nodes.empty() || r.picture.isEmpty()) {
        state.SkipWithError("no generated ride");
        return;
    }
    size_t records = 0;
    for (auto _ : state) {
        const zq::Figure full = zq::buildFigure(r.model, zq::FigureOptions{0.5f, {}});
        const zq::TeacupLevelList list = zq::buildTeacupLevels(r.model, full, r.picture);
        records = list.records.size();
        benchmark::DoNotOptimize(list.records.data());
    }
    state.counters["records"] = double(records);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("teacups_make_levels", teacupMake)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("teacups_full_figure", fullFigure)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    mollo::bench::RatioReporter reporter(
        {{"the teacups' full figure and five levels / one build of the full figure", "teacups_make_levels",
          "teacups_full_figure"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
