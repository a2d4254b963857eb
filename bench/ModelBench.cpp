// Model file reading on a 50 MB synthetic model (one grid part), beside reading the same file's
// bytes alone: how much the reader's checks and lists cost over the disk read they start with.

#include "bench/RatioReporter.h"
#include "scenes/quellis/models/Model.h"
#include "tests/scenes/quellis/models/ModelFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kModelBytes = 50u << 20;

const std::string& modelPath() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("model-bench-" + std::to_string(getpid()) + ".zqm2")).string();
        // About a million triangles, far more than a model may place: the grid is carried unplaced.
        const std::vector<uint8_t> bytes = zq::writeModel(mollo::test::largePlainModel(kModelBytes, false));
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

void readModel(benchmark::State& state) {
    const std::string& path = modelPath();
    std::string error;
    for (auto _ : state) {
        zq::Model model = zq::readModel(path, error);
        if (model.nodes.empty())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(model);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

// The floor: the file's bytes read whole, as the reader reads them, and nothing more.
void readBytes(benchmark::State& state) {
    const std::string& path = modelPath();
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        file.seekg(0, std::ios::end);
        std::vector<uint8_t> bytes(static_cast<size_t>(file.tellg()));
        file.seekg(0, std::ios::beg);
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(readModel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"Reading a 50 MB model against reading its bytes alone", "readModel", "readBytes"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(modelPath().c_str());
    return 0;
}
