/*
 * Stands in for a real device where code under test only needs one to hold or call. Factories hand
 * back empty shared pointers and capability queries say no, so code that asks before using a
 * feature is steered away from it. No call reads its arguments or changes anything, and the class
 * adds no fields, so the order of calls does not matter.
 */
#pragma once
// A render device for tests that needs no graphics: every operation of the portable interface
// answers nothing (no object, false, zero). Tests derive from it and override only what they watch
// or make; Base lets a test stand on a device interface that extends the portable one. One thread.

#include "render/Buffer.h"
#include "render/DepthState.h"
#include "render/DynamicBuffer.h"
#include "render/FunctionTable.h"
#include "render/KernelPipeline.h"
#include "render/Pipeline.h"
#include "render/RayStructure.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"
#include "render/TracedScene.h"

#include <memory>
#include <span>
#include <string_view>

namespace mollo::test {

// If Base declares further pure virtual functions of its own, the deriving test must implement
// those before it can create an object. Each function here is marked override, so a changed
// signature in the interface stops the build instead of leaving a stray overload.
template <class Base = orv::RenderDevice>
class NullRenderDevice : public Base {
public:
    // Value-initialised: a limit is zero unless DeviceLimits gives that member a default of its
    // own.
    orv::DeviceLimits limits() const override { return {}; }
    std::string_view name() const override { return "null"; }
    // The setting is dropped, so wireframe() still answers false after setWireframe(true).
    void setWireframe(bool) override {}
    bool wireframe() const override { return false; }
    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view, std::string_view, orv::PixelFormat, bool, bool,
                                                  bool, bool, uint32_t) override {
        return {};
    }
    std::shared_ptr<orv::Pipeline> createTessellationPipeline(std::string_view, std::string_view, orv::PixelFormat,
                                                              bool, uint32_t, bool, uint32_t) override {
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
    // A test that overrides a capability query to answer true should override the matching factory
    // too; otherwise the code under test is told the feature exists and then receives an empty
    // pointer.
    bool hasFunctionTables() const override { return false; }
    bool readsVerticesFromBuffers() const override { return false; }
    bool hasShaderFunction(std::string_view) override { return false; }
    bool hasTileShaders() const override { return false; }
    // Neither the pointer nor the size is looked at, so a null pointer with a nonzero size is
    // harmless here.
    std::shared_ptr<orv::Buffer> createBuffer(const void*, uint64_t) override { return {}; }
    std::shared_ptr<orv::DynamicBuffer> createDynamicBuffer(uint64_t) override { return {}; }
    std::shared_ptr<orv::DepthState> createDepthState(bool, bool) override { return {}; }
    std::shared_ptr<orv::DepthState> createStencilState(orv::StencilMode) override { return {}; }
    std::shared_ptr<orv::RenderTarget> createRenderTarget(const orv::TextureDescription&) override { return {}; }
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
    // The callback is not called, so work recorded inside it never happens; a test that counts
    // passes has to override this.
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

} // namespace mollo::test
