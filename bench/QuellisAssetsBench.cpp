// The Quellis asset generator's whole run (twelve chess pieces, the teacups, the carousel, eight
// riders and three pictures, every mesh built, every picture painted and compressed, every model
// laid out) beside its floor: writing the same 25 files' bytes into a folder, which a run must do
// anyway. The build pays the generation once, after the generator is linked.

#include "bench/RatioReporter.h"
#include "tools/quellis-assets/QuellisAssets.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("quellis-bench-" + std::to_string(getpid()))).string();
    return path;
}

void generate(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<zq::assets::AssetFile> files = zq::assets::makeQuellisAssets();
        bytes = 0;
        for (const zq::assets::AssetFile& f : files)
            bytes += f.bytes.size();
        benchmark::DoNotOptimize(files);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

// The floor: the same bytes written as the generator writes them.
void writeBytes(benchmark::State& state) {
    static const std::vector<zq::assets::AssetFile> files = zq::assets::makeQuellisAssets();
    size_t bytes = 0;
    for (const zq::assets::AssetFile& f : files)
        bytes += f.bytes.size();
    std::string why;
    for (auto _ : state)
        if (!zq::assets::writeAssetFiles(folder(), files, why))
            state.SkipWithError(why.c_str());
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

} // namespace

BENCHMARK(generate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(writeBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"Generating the Quellis files against writing their bytes alone", "generate", "writeBytes"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
