// The figure path's time on the graphics (lavapipe), from the frame's own timestamps around each
// piece, ours and its peer measured in turns within one run, each pair reported as min and median:
// - the factors kernel over 100,000 output patches beside a floor kernel with the same bindings,
//   the same search for each patch's run and the same writes, but no projection;
// - one figure's tessellated draw at 1280x720 beside the same surface drawn as plain triangles of
//   the same count, made on the processor with the patch maker's evaluation at the cuts the kernel
//   chose.

#include "render/DepthState.h"
#include "render/FramePasses.h"
#include "render/KernelPipeline.h"
#include "render/RenderTarget.h"
#include "render/DynamicBuffer.h"
#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameServices.h"
#include "scenes/quellis/figures/FigurePath.h"
#include "scenes/quellis/patches/PatchMaker.h"
#include "tests/scenes/quellis/figures/FigureRaster.h"
#include "tests/scenes/quellis/figures/RoundedBox.h"

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orv::vulkan;

namespace {

constexpr uint32_t kKernelPatches = 100000;
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
const std::string kFigurePass = "figures";

struct Bench {
    std::unique_ptr<VulkanDevice> device;
    std::unique_ptr<ComputeDevice> compute;
    zq::Figure figure;
    bool ok = false;

    Bench() {
        std::string why;
        if (!detail::loadVulkan(why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return;
        }
        DeviceOptions options;
        options.allowCpuGraphics = true;
        options.shaderFolder = MOLLO_BENCH_SHADERS;
        device = VulkanDevice::create(options, why);
        if (device)
            compute = makeComputeDevice(*device, MOLLO_BENCH_SHADERS, why);
        if (!device || !compute) {
            std::fprintf(stderr, "no device: %s\n", why.c_str());
            return;
        }
        device->attachCompute(compute.get());
        figure = zq::buildFigure(zq::test::roundedBox(6, 1.0f, 0.45f), zq::FigureOptions{});
        ok = !figure.patches.empty();
    }
    ~Bench() {
        if (device)
            device->attachCompute(nullptr);
    }

    // One frame through the door; the time of each piece the predicate picks, summed.
    double timed(const std::function<void(orv::FramePasses&)>& work,
                 const std::function<bool(const std::string&)>& counts) {
        std::unique_ptr<Frame> frame = device->createFrame();
        double seconds = -1.0;
        frame->whenPiecesTimed([&](const std::vector<PieceTime>& pieces) {
            seconds = 0.0;
            for (const PieceTime& piece : pieces)
                if (counts(piece.name))
                    seconds += piece.seconds;
        });
        {
            std::unique_ptr<orv::FramePasses> door = detail::makeFramePasses(*device, *frame, compute.get(), nullptr);
            if (!door)
                return -1.0;
            work(*door);
        }
        if (!frame->submit() || !frame->wait())
            return -1.0;
        return seconds;
    }
};

Bench& bench() {
    static Bench made;
    return made;
}

zq::FigureInstance placedAt(zq::Vec3 at, float angle) {
    zq::FigureInstance instance;
    instance.transform = zq::multiply(zq::translation(at), zq::rotation({0.3f, 1.0f, 0.2f}, angle));
    instance.color.m[0][0] = instance.color.m[1][1] = instance.color.m[2][2] = 1.0f;
    return instance;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs ours and the peer in turns; the iteration time is ours, and the counters give both sides'
// min and median in milliseconds and the ratio of the medians.
void inTurns(benchmark::State& state, const std::function<double()>& ours, const std::function<double()>& peer) {
    ours(); // the first run of each compiles its shaders on lavapipe
    peer();
    std::vector<double> a, b;
    for (auto _ : state) {
        const double x = ours();
        const double y = peer();
        if (x < 0.0 || y < 0.0) {
            state.SkipWithError("a frame did not run");
            return;
        }
        a.push_back(x);
        b.push_back(y);
        state.SetIterationTime(x);
    }
    state.counters["ours_min_ms"] = 1e3 * *std::min_element(a.begin(), a.end());
    state.counters["ours_median_ms"] = 1e3 * median(a);
    state.counters["peer_min_ms"] = 1e3 * *std::min_element(b.begin(), b.end());
    state.counters["peer_median_ms"] = 1e3 * median(b);
    state.counters["ratio_median"] = median(a) / median(b);
}

// The kernel over 100,000 output patches of figures spread through the view, beside the floor.
void factorsKernel(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no device");
        return;
    }
    const uint32_t perFigure = uint32_t(b.figure.patches.size());
    const uint32_t figures = (kKernelPatches + perFigure - 1) / perFigure;
    zq::FigurePatchList list;
    list.add(b.figure);
    zq::FigurePath path;
    std::shared_ptr<orv::KernelPipeline> floor = b.device->createKernel("bx_factors_floor");
    if (!path.makeShaders(*b.device, "fx_figure", 64, false) || !floor ||
        !path.makeBuffers(*b.device, std::move(list), {figures, figures, kKernelPatches})) {
        state.SkipWithError("the figure path could not be made");
        return;
    }
    zq::FigureView view;
    view.matrix = zq::perspective(1.0f, float(kWidth) / float(kHeight), 0.5f, 200.0f);
    path.clear();
    for (uint32_t i = 0; i < figures; ++i) {
        const uint32_t count = std::min(perFigure, kKernelPatches - i * perFigure);
        const zq::Vec3 at{float(int(i % 19) - 9) * 2.4f, float(int(i / 19 % 14) - 7) * 2.4f, -20.0f - float(i % 7)};
        path.addRun(0, count, path.addInstance(placedAt(at, 0.1f * float(i))));
    }
    // The floor reads the same records from buffers of its own, with the view block the path sends.
    zq::FigureView sent = view;
    sent.width = float(kWidth);
    sent.height = float(kHeight);
    sent.level = 64.0f;
    sent.totalPatches = path.totalPatches();
    sent.rangeCount = uint32_t(path.ranges().size());
    auto instances =
        b.device->createStorageBuffer(path.instances().data(), path.instances().size() * sizeof(zq::FigureInstance));
    auto ranges = b.device->createStorageBuffer(path.ranges().data(), path.ranges().size() * sizeof(zq::FigureRange));
    if (!instances || !ranges) {
        state.SkipWithError("the floor's buffers could not be made");
        return;
    }
    const auto isKernel = [](const std::string& name) { return name != kFigurePass; };
    const auto ours = [&] {
        return b.timed([&](orv::FramePasses& door) {
            path.encode({nullptr, {kWidth, kHeight}, &door}, view, "the bench figures, each patch's cut worked out");
        }, isKernel);
    };
    const auto peer = [&] {
        return b.timed([&](orv::FramePasses& door) {
            orv::vulkan::ComputePassDescription description;
            description.name = "the floor";
            description.buffersWritten = {path.factorBuffer().get()};
            std::unique_ptr<orv::KernelScope> scope = door.beginKernelPass(description);
            if (!scope)
                return;
            scope->setPipeline(floor);
            scope->setBytes(&sent, sizeof sent, 0);
            scope->setBuffer(path.patchBuffer(), 1);
            scope->setBuffer(instances, 2);
            scope->setBuffer(path.factorBuffer(), 3);
            scope->setBuffer(ranges, 4);
            scope->dispatchThreads({sent.totalPatches, 1, 1}, {64, 1, 1});
        }, isKernel);
    };
    inTurns(state, ours, peer);
}

// The cuts the kernel chose for each patch of one frame of the path: six halves a patch.
std::vector<uint16_t> chosenFactors(Bench& b, zq::FigurePath& path, zq::FigureView& view) {
    std::shared_ptr<orv::BytesBack> back;
    b.timed([&](orv::FramePasses& door) {
        path.encode({nullptr, {kWidth, kHeight}, &door}, view, "the bench figure, each patch's cut worked out");
        back = door.readBack(path.factorBuffer());
    }, [](const std::string&) { return false; });
    std::vector<uint16_t> halves(size_t{path.totalPatches()} * 6);
    if (back && back->ready && back->bytes.size() >= halves.size() * 2)
        std::memcpy(halves.data(), back->bytes.data(), halves.size() * 2);
    return halves;
}

// The segments fractional-even spacing cuts a side into for a factor: the next even number, 2 to 64.
uint32_t segments(uint16_t half) {
    const float f = std::clamp(_cvtsh_ss(half), 2.0f, 64.0f);
    return 2 * uint32_t(std::ceil(f / 2.0f));
}

// Each patch as a grid of the cuts the kernel chose across u and v, two triangles a cell, eight
// floats a vertex: position, normal, texture coordinates.
std::vector<float> trianglesOf(const zq::FigurePatchList& list, const std::vector<uint16_t>& factors) {
    std::vector<float> out;
    for (size_t p = 0; p < list.records.size() && 6 * p + 5 < factors.size(); ++p) {
        const zq::PatchRecord patch = zq::test::patchOf(list.records[p]);
        const uint32_t nu = segments(factors[6 * p + 4]), nv = segments(factors[6 * p + 5]);
        const auto vertex = [&](uint32_t i, uint32_t j) {
            const zq::PatchSample s = zq::evaluatePatch(patch, float(i) / float(nu), float(j) / float(nv));
            out.insert(out.end(), {s.position.x, s.position.y, s.position.z, s.normal.x, s.normal.y, s.normal.z,
                                   float(i) / float(nu), float(j) / float(nv)});
        };
        for (uint32_t j = 0; j < nv; ++j)
            for (uint32_t i = 0; i < nu; ++i) {
                vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1);
                vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1);
            }
    }
    return out;
}

// One figure filling much of a 1280x720 picture: patches tessellated, beside the same triangles.
void figureDraw(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no device");
        return;
    }
    zq::FigurePatchList list;
    list.add(b.figure);
    zq::FigurePath path;
    if (!path.makeShaders(*b.device, "fx_figure", 64, false) || !path.makeBuffers(*b.device, list, {1, 1, 4096})) {
        state.SkipWithError("the figure path could not be made");
        return;
    }
    zq::FigureView view;
    view.matrix = zq::perspective(0.9f, float(kWidth) / float(kHeight), 0.5f, 50.0f);
    const zq::FigureInstance instance = placedAt({0.0f, 0.0f, -3.2f}, 0.6f);
    path.clear();
    path.addFigure(0, instance);
    const std::vector<float> vertices = trianglesOf(list, chosenFactors(b, path, view));
    const uint32_t vertexCount = uint32_t(vertices.size() / 8);
    std::shared_ptr<orv::Buffer> triangles = b.device->createBuffer(vertices.data(), vertices.size() * 4);
    std::shared_ptr<orv::Pipeline> peerPipeline = b.device->createPipeline(
        "bx_figure_triangles", "fx_figure", orv::PixelFormat::RGBA16Float, true, false, false, false, 1);
    std::shared_ptr<orv::DepthState> depth = b.device->createDepthState(true, true);
    orv::TextureDescription d;
    d.width = kWidth;
    d.height = kHeight;
    d.format = orv::PixelFormat::RGBA16Float;
    std::shared_ptr<orv::RenderTarget> colour = b.device->createRenderTarget(d);
    d.format = orv::PixelFormat::Depth32Float;
    std::shared_ptr<orv::RenderTarget> depthTarget = b.device->createRenderTarget(d);
    if (!triangles || !peerPipeline || !depth || !colour || !depthTarget) {
        state.SkipWithError("the peer could not be made");
        return;
    }
    state.counters["triangles"] = double(vertexCount / 3);

    const auto frame = [&](const std::string& name, const std::function<void(orv::FinalDraw&)>& drawing) {
        return b.timed([&](orv::FramePasses& door) {
            path.clear();
            path.addFigure(0, instance);
            path.encode({nullptr, {kWidth, kHeight}, &door}, view, "the bench figure, each patch's cut worked out");
            orv::RenderPassDescription pass;
            pass.name = name;
            pass.colorAttachments.push_back({colour.get(), orv::LoadAction::clear});
            pass.depthTarget = depthTarget.get();
            std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(pass);
            if (!scope)
                return;
            orv::FinalDraw draw;
            draw.scope = scope.get();
            draw.depthTestWrite = depth;
            draw.size = {kWidth, kHeight};
            drawing(draw);
        }, [&](const std::string& piece) { return piece == name; });
    };
    const auto ours = [&] {
        return frame(kFigurePass, [&](orv::FinalDraw& draw) { path.draw(draw, &view, sizeof view, nullptr); });
    };
    const auto peer = [&] {
        return frame("triangles", [&](orv::FinalDraw& draw) {
            draw.scope->setCullMode(orv::EncodeScope::CullMode::None);
            draw.scope->setDepthState(depth);
            draw.scope->setPipeline(peerPipeline);
            draw.scope->setUniforms(&view, sizeof view);
            draw.scope->setVertexBuffer(triangles, 1);
            draw.scope->setVertexBuffer(path.instanceBuffer(), 2);
            draw.scope->drawTriangles(vertexCount, 0);
        });
    };
    inTurns(state, ours, peer);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("factors_kernel_100000_patches_vs_floor", &factorsKernel)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("figure_tessellated_1280x720_vs_triangles", &figureDraw)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
