#pragma once
// A render device for scene-framework tests that needs no graphics: it keeps every pipeline and
// render target asked of it, and can be told to refuse from the n-th target on. Every other maker
// answers nothing. One test thread.

#include "render/Pipeline.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"

#include <memory>
#include <string>
#include <vector>

namespace zq::test {

class RecordedTarget final : public orv::RenderTarget {
public:
    explicit RecordedTarget(const orv::TextureDescription& d) : read(d), target(d) {}
    const orv::TextureDescription& size() const override { return read.d; }
    const orv::TextureReadView& readView() const override { return read; }
    orv::TextureTargetView& targetView() override { return target; }

private:
    struct Read final : orv::TextureReadView {
        explicit Read(const orv::TextureDescription& d) : d(d) {}
        const orv::TextureDescription& description() const override { return d; }
        orv::TextureDescription d;
    } read;
    struct Target final : orv::TextureTargetView {
        explicit Target(const orv::TextureDescription& d) : d(d) {}
        const orv::TextureDescription& description() const override { return d; }
        orv::TextureDescription d;
    } target;
};

struct PipelineRequest {
    std::string vertex, fragment;
    orv::PixelFormat color;
    bool hasDepth, blend, hasStencil, additive;
    uint32_t samples;
};

class RecordingDevice final : public orv::RenderDevice {
public:
    std::vector<PipelineRequest> pipelines;
    std::vector<orv::TextureDescription> targets;
    bool refusePipelines = false;
    // Targets from this many on are refused.
    size_t targetsGiven = static_cast<size_t>(-1);

    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view vertex, std::string_view fragment,
                                                  orv::PixelFormat color, bool hasDepth, bool blend, bool hasStencil,
                                                  bool additive, uint32_t samples) override {
        pipelines.push_back({std::string(vertex), std::string(fragment), color, hasDepth, blend, hasStencil, additive,
                             samples});
        struct Made final : orv::Pipeline {};
        return refusePipelines ? nullptr : std::make_shared<Made>();
    }
    std::shared_ptr<orv::RenderTarget> createRenderTarget(const orv::TextureDescription& desc) override {
        targets.push_back(desc);
        if (targets.size() > targetsGiven)
            return {};
        return std::make_shared<RecordedTarget>(desc);
    }

    orv::DeviceLimits limits() const override { return {}; }
    std::string_view name() const override { return "recording"; }
    void setWireframe(bool) override {}
    bool wireframe() const override { return false; }
    std::shared_ptr<orv::Pipeline> createTessellationPipeline(std::string_view, std::string_view, orv::PixelFormat,
                                                              bool, uint32_t, bool) override {
        return {};
    }
    std::shared_ptr<orv::Pipeline> createPipelineForTargets(std::string_view, std::string_view,
                                                            std::span<const orv::PixelFormat>) override {
        return {};
    }
    std::shared_ptr<orv::Pipeline> createPipelineWithFunctionTables(std::string_view, std::string_view,
                                                                    std::span<const orv::FunctionTable>) override {
        return {};
    }
    bool hasFunctionTables() const override { return false; }
    bool readsVerticesFromBuffers() const override { return false; }
    bool hasShaderFunction(std::string_view) override { return false; }
    bool hasTileShaders() const override { return false; }
    std::shared_ptr<orv::Buffer> createBuffer(const void*, uint64_t) override { return {}; }
    std::shared_ptr<orv::DynamicBuffer> createDynamicBuffer(uint64_t) override { return {}; }
    std::shared_ptr<orv::DepthState> createDepthState(bool, bool) override { return {}; }
    std::shared_ptr<orv::DepthState> createStencilState(orv::StencilMode) override { return {}; }
    std::shared_ptr<orv::Texture> createTexture(const orv::TextureDescription&, const void*, uint64_t) override {
        return {};
    }
    std::shared_ptr<orv::Pipeline> createDescribedPipeline(const orv::RenderPipelineDescription&) override {
        return {};
    }
    std::shared_ptr<orv::DepthState> createDepthTestState(orv::CompareFunction, bool) override { return {}; }
    std::shared_ptr<orv::DepthState> createDepthStencilState(const orv::DepthStencilDescription&) override {
        return {};
    }
    std::shared_ptr<orv::KernelPipeline> createKernel(std::string_view) override { return {}; }
    std::shared_ptr<orv::FunctionTable> createFunctionTable() override { return {}; }
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void*, uint64_t) override { return {}; }
    bool runPassesNow(const std::function<void(orv::FramePasses&)>&) override { return false; }
    bool hasRayQuery() const override { return false; }
    bool hasStencilExport() const override { return false; }
    bool hasClipDistance() const override { return false; }
    bool hasAlphaToOne() const override { return false; }
    bool filtersRgba32Float() const override { return false; }
    std::shared_ptr<orv::RayStructure> createRayStructure(std::span<const float>, std::span<const uint32_t>) override {
        return {};
    }
    std::shared_ptr<orv::TracedScene> createTracedScene(uint64_t) override { return {}; }
};

} // namespace zq::test
