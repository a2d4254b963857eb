// The patch maker on generated tori of 10k and 50k triangles, as the figure builder calls it
// (4 fitting passes, offset factor 0.3, quads joined), beside a plain pass over the same mesh
// (face normals and mean edge lengths): how much the analysis, the construction and the fitting
// cost over reading the mesh once.

#include "bench/RatioReporter.h"
#include "scenes/quellis/patches/PatchMaker.h"
#include "tests/scenes/quellis/patches/PatchFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

const mollo::test::Mesh& mesh(int64_t triangles) {
    static const mollo::test::Mesh small = mollo::test::torus(100, 50);
    static const mollo::test::Mesh large = mollo::test::torus(250, 100);
    return triangles <= 10000 ? small : large;
}

void makePatches(benchmark::State& state, int64_t triangles) {
    const mollo::test::Mesh& m = mesh(triangles);
    const zq::PatchOptions options{0.5f, 4, 0.3f, true};
    for (auto _ : state) {
        std::vector<zq::PatchRecord> records = zq::makePatches(m.positions, m.triangles, options);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["triangles"] = static_cast<double>(m.triangles.size());
}

// The floor: one pass over the triangles, each face's normal and each vertex's edge lengths.
void plainPass(benchmark::State& state, int64_t triangles) {
    const mollo::test::Mesh& m = mesh(triangles);
    const auto& P = m.positions;
    for (auto _ : state) {
        std::vector<zq::Vec3> normals(m.triangles.size());
        std::vector<float> lengths(P.size(), 0.0f);
        for (size_t t = 0; t < m.triangles.size(); ++t) {
            const zq::ModelTriangle& row = m.triangles[t];
            const zq::Vec3 a = P[row.a], b = P[row.b], c = P[row.c];
            const zq::Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
            const zq::Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            normals[t] = {n.x / l, n.y / l, n.z / l};
            const float ab = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
            const float ac = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            lengths[row.a] += ab + ac;
            lengths[row.b] += ab;
            lengths[row.c] += ac;
        }
        benchmark::DoNotOptimize(normals.data());
        benchmark::DoNotOptimize(lengths.data());
    }
    state.counters["triangles"] = static_cast<double>(m.triangles.size());
}

} // namespace

BENCHMARK_CAPTURE(makePatches, 10k, 10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plainPass, 10k, 10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(makePatches, 50k, 50000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plainPass, 50k, 50000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"Patches of 10k triangles against one plain pass over them", "makePatches/10k", "plainPass/10k"},
        {"Patches of 50k triangles against one plain pass over them", "makePatches/50k", "plainPass/50k"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
