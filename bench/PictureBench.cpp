// The picture readers against their peers: the Radiance reader against stb_image's float loader
// on one large run-length picture (written by stb's own writer), and the sRGB conversion's vector
// path against its pixel-by-pixel rule; each pair with fresh memory and with memory reused, named so.

#include "bench/RatioReporter.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/RadianceReader.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <malloc.h>

namespace {

// Two fixed inputs are built in memory, each once, and pairs of functions are timed over them: a
// Radiance file for the two readers, and rows of RGBA bytes for the two sRGB conversions. Each
// benchmark body first puts the allocator in its mode, then fetches its input, and only then
// enters the timed loop. The allocator mode belongs to the whole process and stays set after a
// benchmark ends, so no body may rely on what the one before it left. The small wrapper functions
// give each combination a plain name, and main's table pairs those names for the reporter.
constexpr int kWidth = 4096, kHeight = 2048;

// A sky-like picture: smooth gradients, a flat band that codes as runs, and noisy ground.
const std::vector<uint8_t>& radianceFile() {
    // Built on the first call and kept for the whole run; the fixed seed gives the same picture on
    // each run.
    static const std::vector<uint8_t> file = [] {
        std::vector<float> rgb(size_t{3} * kWidth * kHeight);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(0.0f, 1.0f);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float* p = &rgb[3 * (size_t(y) * kWidth + x)];
                if (y < kHeight / 2) {
                    // The sun peaks at column 1000, row 300, where the exponential is 1 and red
                    // reaches about 40.3; 100 pixels away it is exp(-2), about 0.14. This puts
                    // values far above 1 in the file.
                    const float sun = std::exp(-((x - 1000.0f) * (x - 1000.0f) + (y - 300.0f) * (y - 300.0f)) / 5000.0f);
                    p[0] = 0.3f + 0.2f * x / kWidth + 40.0f * sun;
                    p[1] = 0.5f + 0.2f * y / kHeight + 38.0f * sun;
                    p[2] = 0.9f + 30.0f * sun;
                } else if (y < kHeight * 5 / 8) {
                    // Rows 1024 to 1279: equal neighbours in all three channels.
                    p[0] = p[1] = p[2] = 0.18f;
                } else {
                    // The comma operators fix the order of the three draws, so the noise does not
                    // depend on how a compiler orders them.
                    p[0] = 0.2f * noise(random), p[1] = 0.15f * noise(random), p[2] = 0.1f * noise(random);
                }
            }
        std::vector<uint8_t> bytes;
        // The writer hands its output over in many pieces, so the callback must append to the
        // vector, which travels through the context pointer because a lambda passed as a C
        // function pointer cannot capture.
        stbi_write_hdr_to_func(
            [](void* context, void* data, int size) {
                auto* out = static_cast<std::vector<uint8_t>*>(context);
                out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &bytes, kWidth, kHeight, 3, rgb.data());
        return bytes;
    }();
    return file;
}

// How the picture's memory is had. Fresh: every large block is mapped anew and its pages are first
// touched by the work, as the program meets them (each decoded picture is new memory). Reused: no
// block is mapped or given back, so the work runs on pages touched before; this is the work itself.
enum class Memory { Fresh, Reused };

void useMemory(Memory memory) {
    if (memory == Memory::Fresh) {
        // Setting these limits by hand also stops glibc from raising its mapping threshold when a
        // mapped block is freed; otherwise later pictures could come from the heap, on pages
        // already touched.
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        // Gives back free heap memory kept by an earlier Reused benchmark, which could otherwise
        // serve a large request with touched pages.
        malloc_trim(0);
    } else {
        // With no mappings allowed, large blocks come from the heap, and the 1 GiB trim threshold
        // keeps the freed ones there for the next iteration.
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
}

template <Memory memory>
void readRadiance(benchmark::State& state) {
    useMemory(memory);
    const std::vector<uint8_t>& file = radianceFile();
    std::string why;
    for (auto _ : state) {
        // The image dies at the end of each iteration, so its release is timed too, as
        // stbi_image_free is in the peer.
        orv::DecodedImage image = orv::readRadiance(file, why);
        if (image.isEmpty())
            state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // Counts the bytes of the coded file, not of the decoded pixels; the peer counts the same, so
    // the two rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

template <Memory memory>
void stbiLoadf(benchmark::State& state) {
    useMemory(memory);
    const std::vector<uint8_t>& file = radianceFile();
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        // The final 0 keeps the file's own channel count, so no time goes into adding an alpha
        // channel.
        float* pixels = stbi_loadf_from_memory(file.data(), int(file.size()), &w, &h, &channels, 0);
        if (!pixels)
            state.SkipWithError("stb_image refused the picture");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

const std::vector<uint8_t>& rgbaRows() {
    static const std::vector<uint8_t> rows = [] {
        // Half the picture's height: 4 * 4096 * 1024 = 16,777,216 bytes, with no padding between
        // rows.
        std::vector<uint8_t> bytes(size_t{4} * kWidth * kHeight / 2);
        std::mt19937 random(11);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    }();
    return rows;
}

// The conversion is a template argument, so both paths run through the same loop and must share
// this exact signature.
template <orv::DecodedImage (*Convert)(const uint8_t*, uint32_t, uint32_t, uint64_t)>
void convertRows(benchmark::State& state, Memory memory) {
    useMemory(memory);
    const std::vector<uint8_t>& rows = rgbaRows();
    for (auto _ : state) {
        orv::DecodedImage image = Convert(rows.data(), kWidth, kHeight / 2, uint64_t{4} * kWidth);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // An item is one pixel, 4,194,304 for each iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * (kHeight / 2));
}

void readRadianceFreshMemory(benchmark::State& state) {
    readRadiance<Memory::Fresh>(state);
}
void readRadianceReusedMemory(benchmark::State& state) {
    readRadiance<Memory::Reused>(state);
}
void stbiLoadfFreshMemory(benchmark::State& state) {
    stbiLoadf<Memory::Fresh>(state);
}
void stbiLoadfReusedMemory(benchmark::State& state) {
    stbiLoadf<Memory::Reused>(state);
}
void linearHalfRgbaVectorFreshMemory(benchmark::State& state) {
    convertRows<orv::win::linearHalfRgba>(state, Memory::Fresh);
}
void linearHalfRgbaScalarFreshMemory(benchmark::State& state) {
    convertRows<orv::win::detail::linearHalfRgbaRule>(state, Memory::Fresh);
}
void linearHalfRgbaVectorReusedMemory(benchmark::State& state) {
    convertRows<orv::win::linearHalfRgba>(state, Memory::Reused);
}
void linearHalfRgbaScalarReusedMemory(benchmark::State& state) {
    convertRows<orv::win::detail::linearHalfRgbaRule>(state, Memory::Reused);
}

// Wall time sets the iteration count and the rates. Fresh and Reused benchmarks alternate in this
// order of registration, so useMemory has to undo its other mode in both directions.
BENCHMARK(readRadianceFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stbiLoadfFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readRadianceReusedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stbiLoadfReusedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linearHalfRgbaVectorFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linearHalfRgbaScalarFreshMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linearHalfRgbaVectorReusedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linearHalfRgbaScalarReusedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    // Asking for the size here also builds the file, before any benchmark starts.
    std::printf("Radiance picture: %d by %d, %zu bytes in run-length rows\n", kWidth, kHeight, radianceFile().size());
    // Each row holds a title, the measured benchmark and then its peer; the names must follow any
    // renaming of the wrapper functions.
    mollo::bench::RatioReporter reporter({
        {"Radiance, 4096 by 2048, fresh memory (as the program meets it)", "readRadianceFreshMemory",
         "stbiLoadfFreshMemory"},
        {"Radiance, 4096 by 2048, memory reused (the work itself)", "readRadianceReusedMemory",
         "stbiLoadfReusedMemory"},
        {"sRGB to half, 4096 by 1024, fresh memory (as the program meets it)", "linearHalfRgbaVectorFreshMemory",
         "linearHalfRgbaScalarFreshMemory"},
        {"sRGB to half, 4096 by 1024, memory reused (the work itself)", "linearHalfRgbaVectorReusedMemory",
         "linearHalfRgbaScalarReusedMemory"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
