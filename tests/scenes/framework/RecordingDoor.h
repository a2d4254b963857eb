#pragma once
// A per-frame door for scene-framework tests that needs no graphics: it keeps every pass begun with
// its description and the calls said on its scope, can refuse chosen passes, keeps the targets
// named for the final draw and the closures asked to run when the frame is done (runDone runs
// them, as the frame's end would). Everything else it refuses. One test thread.

#include "render/FramePasses.h"
#include "render/KernelScope.h"
#include "render/PassScope.h"
#include "render/RenderPassDescription.h"
#include "render/RenderTarget.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zq::test {

struct ScopeCall {
    std::string what;                            // the operation's name
    const void* object = nullptr;                // pipeline, depth state or texture view
    uint32_t number = 0;                         // texture slot or cull mode
    std::vector<uint8_t> bytes;                  // uniforms
    std::array<uint32_t, 4> counts{};            // a draw's numbers, in the order of its arguments
};

struct RecordedPass {
    orv::RenderPassDescription description;
    bool refused = false;
    bool released = false;
    std::vector<ScopeCall> calls;
};

class RecordingDoor final : public orv::FramePasses {
public:
    std::vector<RecordedPass> passes;
    std::vector<orv::RenderTarget*> finalDrawReads;
    std::set<size_t> refuse; // indexes of passes (in asking order) to refuse
    std::vector<std::function<void()>> done; // what runs once the frame is done

    // Runs the frame's closures once, as its end would, and forgets them.
    void runDone()
    {
        std::vector<std::function<void()>> now;
        now.swap(done);
        for (const std::function<void()>& callback : now)
            callback();
    }

    std::unique_ptr<orv::PassScope> beginRenderPass(const orv::RenderPassDescription& description) override
    {
        const size_t index = passes.size();
        passes.push_back({description, refuse.count(index) > 0, false, {}});
        if (passes.back().refused)
            return {};
        return std::make_unique<Scope>(*this, index);
    }

    void readInFinalDraw(orv::RenderTarget* target) override { finalDrawReads.push_back(target); }

    std::unique_ptr<orv::KernelScope> beginKernelPass(const orv::vulkan::ComputePassDescription&) override
    {
        return {};
    }
    bool upload(orv::RenderTarget&, const void*, uint64_t, orv::PixelRect) override { return false; }
    std::shared_ptr<orv::BytesBack> readBack(const std::shared_ptr<orv::Buffer>&) override { return {}; }
    std::shared_ptr<orv::PixelsBack> readBack(const orv::RenderTarget&, orv::PixelRect) override { return {}; }
    bool fillBuffer(const std::shared_ptr<orv::Buffer>&, uint8_t) override { return false; }
    bool fillBufferPart(const std::shared_ptr<orv::Buffer>&, uint8_t, uint64_t, uint64_t) override { return false; }
    bool uploadBuffer(const std::shared_ptr<orv::Buffer>&, uint64_t, const void*, uint64_t) override { return false; }
    bool makeLevels(orv::RenderTarget&) override { return false; }
    void whenDone(std::function<void()> callback) override { done.push_back(std::move(callback)); }
    bool hasKernels() override { return false; }
    bool beginTracedScene(orv::TracedScene&) override { return false; }
    bool buildTracedScene(orv::TracedScene&) override { return false; }

    // The passes the door gave a scope, in order.
    std::vector<const RecordedPass*> drawn() const
    {
        std::vector<const RecordedPass*> out;
        for (const RecordedPass& pass : passes)
            if (!pass.refused)
                out.push_back(&pass);
        return out;
    }

private:
    class Scope final : public orv::PassScope {
    public:
        Scope(RecordingDoor& door, size_t index) : door(door), index(index) {}
        ~Scope() override { door.passes[index].released = true; }

        void setPipeline(const std::shared_ptr<orv::Pipeline>& p) override { add("setPipeline", p.get()); }
        void setTexture(const orv::TextureReadView& t, uint32_t slot) override { add("setTexture", &t, slot); }
        void setVertexTexture(const orv::TextureReadView& t, uint32_t slot) override
        {
            add("setVertexTexture", &t, slot);
        }
        void setUniforms(const void* bytes, uint64_t length) override
        {
            ScopeCall call{"setUniforms"};
            call.bytes.resize(length);
            std::memcpy(call.bytes.data(), bytes, length);
            door.passes[index].calls.push_back(call);
        }
        void setDepthState(const std::shared_ptr<orv::DepthState>& s) override { add("setDepthState", s.get()); }
        void setStencilReference(uint32_t) override { add("setStencilReference"); }
        void setDepthBias(float, float, float) override { add("setDepthBias"); }
        void setVertexBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t slot) override
        {
            add("setVertexBuffer", b.get(), slot);
        }
        void setFragmentBuffer(const std::shared_ptr<orv::Buffer>& b, uint32_t slot) override
        {
            add("setFragmentBuffer", b.get(), slot);
        }
        void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>&) override
        {
            add("setTessellationFactorBuffer");
        }
        void drawQuadPatches(uint32_t) override { add("drawQuadPatches"); }
        void setFillMode(FillMode) override { add("setFillMode"); }
        void drawLines(uint32_t) override { add("drawLines"); }
        void drawTriangles(uint32_t, uint32_t) override { add("drawTriangles"); }
        void drawTrianglesInstanced(uint32_t vertices, uint32_t firstVertex, uint32_t instances,
                                    uint32_t firstInstance) override
        {
            add("drawTrianglesInstanced");
            door.passes[index].calls.back().counts = {vertices, firstVertex, instances, firstInstance};
        }
        void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>&, uint32_t) override
        {
            add("drawIndexedTriangles");
        }
        void drawIndexedLines(const std::shared_ptr<orv::Buffer>&, uint32_t) override { add("drawIndexedLines"); }
        void setCullMode(CullMode mode) override { add("setCullMode", nullptr, static_cast<uint32_t>(mode)); }
        bool setFrontFacing(Winding) override
        {
            add("setFrontFacing");
            return true;
        }
        void drawFullscreenTriangle() override { add("drawFullscreenTriangle"); }
        void setViewport(double, double, double, double) override { add("setViewport"); }
        void setScissor(const orv::PixelRect&) override { add("setScissor"); }
        void setVertexBytes(const void*, uint64_t, uint32_t) override { add("setVertexBytes"); }
        void setFragmentBytes(const void*, uint64_t, uint32_t) override { add("setFragmentBytes"); }
        void setVertexBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override
        {
            add("setVertexBufferAt");
        }
        void setFragmentBufferAt(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override
        {
            add("setFragmentBufferAt");
        }
        void drawIndexedTrianglesInstanced(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t) override
        {
            add("drawIndexedTrianglesInstanced");
        }
        void drawIndexedTrianglesInstancedFrom(const std::shared_ptr<orv::Buffer>&, uint32_t, uint32_t, int32_t,
                                               uint32_t, uint32_t) override
        {
            add("drawIndexedTrianglesInstancedFrom");
        }
        void drawTrianglesIndirect(const std::shared_ptr<orv::Buffer>&, uint64_t, uint32_t) override
        {
            add("drawTrianglesIndirect");
        }
        void drawTriangleStripInstanced(uint32_t, uint32_t, uint32_t) override { add("drawTriangleStripInstanced"); }
        void setFragmentRayStructure(const std::shared_ptr<orv::RayStructure>&, uint32_t) override
        {
            add("setFragmentRayStructure");
        }
        void setFragmentTracedScene(const std::shared_ptr<orv::TracedScene>&, uint32_t, uint32_t, uint32_t) override
        {
            add("setFragmentTracedScene");
        }

    private:
        void add(const char* what, const void* object = nullptr, uint32_t number = 0)
        {
            door.passes[index].calls.push_back({what, object, number, {}});
        }

        RecordingDoor& door;
        size_t index;
    };
};

} // namespace zq::test
