// A frame's bookkeeping on the processor: placing uniform runs in the upload arena beside plain
// copies into one mapped block (the floor), and the barrier rules over a pass's declared uses
// beside filling the same barrier records by hand (the floor).

#include "bench/RatioReporter.h"

#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/frames/UploadArena.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace orv::vulkan::detail;

constexpr int kRuns = 1000;   // uniform runs a frame
constexpr uint64_t kRun = 256; // bytes a run

// Blocks as the device's free list hands them out again frame after frame.
struct BlockPool {
    std::vector<std::vector<uint8_t>> memory;
    size_t next = 0;
    bool take(UniformBlock& block) {
        if (next == memory.size())
            memory.emplace_back(UniformBlock::kBytes);
        block = UniformBlock{};
        block.allocation.block.mapped = memory[next++].data();
        return true;
    }
};

void uploadArena(benchmark::State& state) {
    BlockPool pool;
    uint8_t run[kRun] = {1};
    for (auto _ : state) {
        UploadArena arena;
        pool.next = 0;
        auto take = [&](UniformBlock& b) { return pool.take(b); };
        for (int i = 0; i < kRuns; ++i) {
            uint64_t offset = 0;
            arena.place(kRun, 16, take, offset);
            std::memcpy(static_cast<uint8_t*>(arena.current().allocation.block.mapped) + offset, run, kRun);
        }
        benchmark::DoNotOptimize(arena.blocks.data());
    }
}
BENCHMARK(uploadArena)->Unit(benchmark::kMicrosecond);

void copyFloor(benchmark::State& state) {
    std::vector<uint8_t> block(2 * UniformBlock::kBytes);
    uint8_t run[kRun] = {1};
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i)
            std::memcpy(block.data() + i * kRun, run, kRun);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(copyFloor)->Unit(benchmark::kMicrosecond);

// A pass that draws into two targets and samples two that an earlier pass drew.
std::vector<Picture> passPictures() {
    std::vector<Picture> pictures(4);
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i].image = reinterpret_cast<VkImage>(uintptr_t{0x1000 + i});
        pictures[i].aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        pictures[i].name = "target " + std::to_string(i);
    }
    return pictures;
}

void barrierRules(benchmark::State& state) {
    std::vector<Picture> p = passPictures();
    for (auto _ : state) {
        // Draw into 0 and 1, then sample them while drawing into 2 and 3, then the other way round.
        for (int flip = 0; flip < 2; ++flip) {
            Picture* drawn[2] = {&p[flip * 2], &p[flip * 2 + 1]};
            Picture* read[2] = {&p[2 - flip * 2], &p[3 - flip * 2]};
            const std::vector<PictureUse> uses{
                {drawn[0], VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                 VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true},
                {drawn[1], VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                 VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true},
                {read[0], VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                 VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false},
                {read[1], VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                 VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false},
            };
            BarrierBatch batch = planBarriers(uses, {}, "pass");
            benchmark::DoNotOptimize(batch.images.data());
        }
    }
}
BENCHMARK(barrierRules)->Unit(benchmark::kMicrosecond);

// The same four barriers a pass, written out by hand without rules or texts.
void barrierFloor(benchmark::State& state) {
    std::vector<Picture> p = passPictures();
    for (auto _ : state) {
        for (int flip = 0; flip < 2; ++flip) {
            std::vector<VkImageMemoryBarrier2> images;
            for (int i = 0; i < 4; ++i) {
                VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
                b.image = p[(i + flip * 2) % 4].image;
                b.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
                b.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
                b.oldLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
                b.newLayout = VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL;
                b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0,
                                      VK_REMAINING_ARRAY_LAYERS};
                images.push_back(b);
            }
            benchmark::DoNotOptimize(images.data());
        }
    }
}
BENCHMARK(barrierFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    mollo::bench::RatioReporter reporter({
        {"1000 uniform runs through the upload arena / plain copies", "uploadArena", "copyFloor"},
        {"barrier rules with texts for two passes / barriers by hand", "barrierRules", "barrierFloor"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
