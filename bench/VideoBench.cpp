// Frames a second through the film reader (decoding, converting, copying upright into RGBA) on a
// 1080p H.264 film of 300 frames, beside the ffmpeg command decoding the same film to nothing in
// the same run, and beside the reader's decoding without the copy.

#include "bench/RatioReporter.h"
#include "platform/video/VideoClip.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kFilm = VIDEO_BENCH_FILM;

int readFilm(benchmark::State& state, bool copy) {
    std::string why;
    auto reader = orv::win::openVideoClip(kFilm, 1080, why);
    if (reader == nullptr) {
        state.SkipWithError(("the film would not open: " + why).c_str());
        return 0;
    }
    orv::FramePixels pixels;
    int frames = 0;
    while (auto frame = reader->nextFrame()) {
        if (copy && !frame->copyPixels(pixels)) {
            state.SkipWithError("a frame would not copy");
            return frames;
        }
        ++frames;
    }
    benchmark::DoNotOptimize(pixels.pixels.data());
    return frames;
}

void readerDecodeAndCopy(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state)
        frames += readFilm(state, true);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void readerDecodeOnly(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state)
        frames += readFilm(state, false);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// The whole command, start-up included, as a user would run it.
void ffmpegCommandToNull(benchmark::State& state) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + kFilm + "' -f null -";
    int64_t frames = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the ffmpeg command failed");
            return;
        }
        frames += 300;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

BENCHMARK(readerDecodeAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(readerDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(ffmpegCommandToNull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    std::printf("Film: 1920 by 1080, H.264, 300 frames, read at height 1080\n");
    mollo::bench::RatioReporter reporter({
        {"1080p film, reader (decode and copy) / ffmpeg to null", "readerDecodeAndCopy", "ffmpegCommandToNull",
         mollo::bench::RatioReporter::Basis::wall},
        {"1080p film, reader decode only / ffmpeg to null", "readerDecodeOnly", "ffmpegCommandToNull",
         mollo::bench::RatioReporter::Basis::wall},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
