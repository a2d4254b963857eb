/*
 * Stands in for a frame's passes and turns what a scene does into plain lists that a test can read
 * afterwards. Beginning a pass appends a record and hands out a scope that knows only the door and
 * the record's index; each call on the scope is appended to that record, and destroying the scope
 * marks it released. The door must therefore outlive its scopes, and its lists must not be cleared
 * while one is alive. Closures wait in `done` until the test calls `runDone`.
 */
#pragma once
// A per-frame door for scene-framework tests that needs no graphics: it keeps every pass begun with
// its description and the calls said on its scope, can refuse chosen passes, keeps the targets
// named for the final draw, every buffer upload (refusing chosen ones) and the closures asked to run
// when the frame is done (runDone runs them, as the frame's end would). Kernel passes are kept the
// same way as passes, each with its own list of chosen refusals. Everything else it refuses. One
// test thread.

#include "render/FramePasses.h"
#include "render/KernelScope.h"
#include "render/PassScope.h"
#include "render/RenderPassDescription.h"
#include "render/RenderTarget.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zq::test {

// Each operation fills only the fields it has a use for and leaves the rest at their defaults, so
// read `what` first. The pointers serve to compare identity and do not keep the objects alive.
struct ScopeCall {
    std::string what;                            // the operation's name
    const void* object = nullptr;                // pipeline, depth state, texture view or buffer
    uint32_t number = 0;                         // texture or buffer slot, cull mode, patch or draw count
    std::vector<uint8_t> bytes;                  // uniforms
    // The order is vertices, first vertex, instances and, for `drawTrianglesInstanced` only, first
    // instance. Other draws leave this empty.
    std::vector<uint32_t> counts;                // a draw's vertex and instance numbers
    std::vector<double> rect;                    // a viewport's x, y, width and height
    const void* arguments = nullptr;             // an indirect draw's argument buffer
    uint64_t offset = 0;                         // and the byte its arguments start at
};

// Holds its own copy of the bytes, so the caller may reuse its memory after the call. A refused
// upload is listed with its bytes too.
struct RecordedUpload {
    const orv::Buffer* buffer = nullptr;
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    bool refused = false;
};

// One call on a kernel scope: the kernel or buffer it names, its index, the bytes of setBytes and
// the threads and group of a dispatch.
struct KernelCall {
    std::string what;
    const void* object = nullptr;
    uint32_t index = 0;
    std::vector<uint8_t> bytes;
    // For `dispatchThreadgroups` this holds the number of groups, not threads: 8 groups of 8 are
    // kept as 8, not 64. An indirect dispatch leaves it at its default.
    orv::GridSize threads{};
    orv::GridSize group{};
};

// `released` turns true when the pass's scope is destroyed, so it stays false for a refused pass,
// which never had one.
struct RecordedKernelPass {
    orv::vulkan::ComputePassDescription description;
    bool refused = false;
    bool released = false;
    std::vector<KernelCall> calls;
};

struct RecordedPass {
    orv::RenderPassDescription description;
    bool refused = false;
    bool released = false;
    std::vector<ScopeCall> calls;
};

class RecordingDoor final : public orv::FramePasses {
public:
    // Refused passes are listed here as well, so a position in this list is the same index that
    // `refuse` names.
    std::vector<RecordedPass> passes;
    std::vector<orv::RenderTarget*> finalDrawReads;
    // Set this before the pass is asked for, as it is consulted only then. {0} refuses the first
    // pass, and the next one, index 1, still goes through.
    std::set<size_t> refuse; // indexes of passes (in asking order) to refuse
    std::vector<RecordedUpload> uploads;
    std::set<size_t> refuseUploads; // indexes of buffer uploads (in asking order) to refuse
    std::vector<RecordedKernelPass> kernelPasses;
    std::set<size_t> refuseKernels; // indexes of kernel passes (in asking order) to refuse
    std::vector<std::function<void()>> done; // what runs once the frame is done

    // Runs the frame's closures once, as its end would, and forgets them.
    void runDone()
    {
        // The list is emptied before anything runs, so a closure that calls `whenDone` adds to a
        // fresh list and not to the one being walked. What it adds waits for the next `runDone`.
        std::vector<std::function<void()>> now;
        now.swap(done);
        for (const std::function<void()>& callback : now)
            callback();
    }

    std::unique_ptr<orv::PassScope> beginRenderPass(const orv::RenderPassDescription& description) override
    {
        // Taken before the record is appended, so it is the new record's position: with two passes
        // already listed, this one is index 2.
        const size_t index = passes.size();
        passes.push_back({description, refuse.count(index) > 0, false, {}});
        // The record stays in the list even though the caller gets null, which lets a test see
        // what was asked for.
        if (passes.back().refused)
            return {};
        // The scope gets an index and not a pointer because a later pass may make the vector move
        // its records.
        return std::make_unique<Scope>(*this, index);
    }

    void readInFinalDraw(orv::RenderTarget* target) override { finalDrawReads.push_back(target); }

    std::unique_ptr<orv::KernelScope> beginKernelPass(const orv::vulkan::ComputePassDescription& description) override
    {
        // Kernel passes are numbered apart from render passes, so the first of each kind is index
        // 0 in its own list.
        const size_t index = kernelPasses.size();
        kernelPasses.push_back({description, refuseKernels.count(index) > 0, false, {}});
        if (kernelPasses.back().refused)
            return {};
        return std::make_unique<KernelRecorder>(*this, index);
    }
    // Uploads into a render target are refused without leaving a trace; only buffer uploads are
    // recorded.
    bool upload(orv::RenderTarget&, const void*, uint64_t, orv::PixelRect) override { return false; }
    std::shared_ptr<orv::BytesBack> readBack(const std::shared_ptr<orv::Buffer>&) override { return {}; }
    std::shared_ptr<orv::PixelsBack> readBack(const orv::RenderTarget&, orv::PixelRect) override { return {}; }
    bool fillBuffer(const std::shared_ptr<orv::Buffer>&, uint8_t) override { return false; }
    bool fillBufferPart(const std::shared_ptr<orv::Buffer>&, uint8_t, uint64_t, uint64_t) override { return false; }
    bool uploadBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, const void* bytes,
                      uint64_t size) override
    {
        // `bytes` must point to at least `size` readable bytes, since all of them are copied even
        // when the upload is refused.
        const auto* first = static_cast<const uint8_t*>(bytes);
        // The size is read before the new record goes in, so it is this upload's own index, 0 for
        // the first.
        uploads.push_back({buffer.get(), offset, std::vector<uint8_t>(first, first + size),
                           refuseUploads.count(uploads.size()) > 0});
        return !uploads.back().refused;
    }
    bool makeLevels(orv::RenderTarget&) override { return false; }
    void whenDone(std::function<void()> callback) override { done.push_back(std::move(callback)); }
    // Answering true sends callers down their kernel path; a single kernel pass can still be
    // refused through `refuseKernels`.
    bool hasKernels() override { return true; }
    bool beginTracedScene(orv::TracedScene&) override { return false; }
    bool buildTracedScene(orv::TracedScene&) override { return false; }

    // The passes the door gave a scope, in order.
    std::vector<const RecordedPass*> drawn() const
    {
        // These pointers lead into `passes`, so beginning another pass on the door can leave them
        // dangling. Collect them once the passes are recorded.
        std::vector<const RecordedPass*> out;
        for (const RecordedPass& pass : passes)
            if (!pass.refused)
                out.push_back(&pass);
        return out;
    }

private:
    class KernelRecorder final : public orv::KernelScope {
    public:
        KernelRecorder(RecordingDoor& door, size_t index) : door(door), index(index) {}
        // Writes into the door's record, which is why the scope must be gone before the door is.
        ~KernelRecorder() override { door.kernelPasses[index].released = true; }

        void setPipeline(const std::shared_ptr<orv::KernelPipeline>& kernel) override
        {
            add({"setPipeline", kernel.get()});
        }
        void setBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t i) override
        {
            add({"setBuffer", buffer.get(), i});
        }
        // The byte offset is not kept, so two bindings of one buffer at different offsets to the
        // same index look alike.
        void setBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t, uint32_t i) override
        {
            add({"setBufferAt", buffer.get(), i});
        }
        void setBytes(const void* bytes, uint64_t length, uint32_t i) override
        {
            // The bytes are copied at once, because the caller's memory may be a local that is
            // gone by the time the test looks.
            KernelCall call{"setBytes", nullptr, i};
            call.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
            add(std::move(call));
        }
        // Keeps the address of the read view, whereas the writable and level variants below keep
        // the address of the target itself. A test has to compare against the matching one.
        void setTexture(const orv::TextureReadView& view, uint32_t i) override { add({"setTexture", &view, i}); }
        void setWritableTexture(orv::RenderTarget& target, uint32_t i) override
        {
            add({"setWritableTexture", &target, i});
        }
        void setTextureLevel(const orv::RenderTarget& target, uint32_t, uint32_t i) override
        {
            // The level is dropped here and in the writable variant, so only the target and the
            // index can be checked.
            add({"setTextureLevel", &target, i});
        }
        void setWritableTextureLevel(orv::RenderTarget& target, uint32_t, uint32_t i) override
        {
            add({"setWritableTextureLevel", &target, i});
        }
        void dispatchThreads(orv::GridSize threads, orv::GridSize group) override
        {
            add({"dispatchThreads", nullptr, 0, {}, threads, group});
        }
        void dispatchThreadgroups(orv::GridSize groups, orv::GridSize group) override
        {
            // The group count goes into the `threads` field, and `what` tells the two kinds of
            // dispatch apart.
            add({"dispatchThreadgroups", nullptr, 0, {}, groups, group});
        }
        void dispatchThreadgroupsIndirect(const std::shared_ptr<orv::Buffer>& buffer, uint64_t,
                                          orv::GridSize group) override
        {
            // Keeps the argument buffer as the object but not the offset into it.
            add({"dispatchThreadgroupsIndirect", buffer.get(), 0, {}, {}, group});
        }
        void setRayStructure(const std::shared_ptr<orv::RayStructure>& structure, uint32_t i) override
        {
            add({"setRayStructure", structure.get(), i});
        }
        void setTracedScene(const std::shared_ptr<orv::TracedScene>& scene, uint32_t i, uint32_t, uint32_t) override
        {
            // Of the three indexes only the first is recorded.
            add({"setTracedScene", scene.get(), i});
        }

    private:
        // Finds the record through the door on every call, since a reference kept from an earlier
        // call could be stale once another pass has begun.
        void add(KernelCall call) { door.kernelPasses[index].calls.push_back(std::move(call)); }

        RecordingDoor& door;
        size_t index;
    };

    class Scope final : public orv::PassScope {
    public:
        Scope(RecordingDoor& door, size_t index) : door(door), index(index) {}
        // A test can read this flag to check that a pass was ended, and with it the rule that the
        // door outlives the scope.
        ~Scope() override { door.passes[index].released = true; }

        void setPipeline(const std::shared_ptr<orv::Pipeline>& p) override { add("setPipeline", p.get()); }
        void setTexture(const orv::TextureReadView& t, uint32_t slot) override { add("setTexture", &t, slot); }
        void setVertexTexture(const orv::TextureReadView& t, uint32_t slot) override
        {
            add("setVertexTexture", &t, slot);
        }
        void setUniforms(const void* bytes, uint64_t length) override
        {
            // Builds the record itself because `add` takes no bytes. The copy lets the caller
            // overwrite its block for the next draw without changing what was recorded.
            ScopeCall call{"setUniforms"};
            call.bytes.resize(length);
            std::memcpy(call.bytes.data(), bytes, length);
            door.passes[index].calls.push_back(call);
        }
        void setDepthState(const std::shared_ptr<orv::DepthState>& s) override { add("setDepthState", s.get()); }
        // Only the name is kept for this and the depth bias, so a test can check that they were
        // set and in what order, but not their values.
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
        void setTessellationFactorBuffer(const std::shared_ptr<orv::Buffer>& b) override
        {
            add("setTessellationFactorBuffer", b.get());
        }
        void drawQuadPatches(uint32_t count) override { add("drawQuadPatches", nullptr, count); }
        void drawIndexedQuadPatchesIndirect(const std::shared_ptr<orv::Buffer>& indices,
                                            const std::shared_ptr<orv::Buffer>& arguments, uint64_t offset,
                                            uint32_t draws) override
        {
            // The index buffer is the object and the draw count the number; the argument buffer
            // and offset are then written into the record that `add` has just appended, so nothing
            // may be recorded in between.
            add("drawIndexedQuadPatchesIndirect", indices.get(), draws);
            door.passes[index].calls.back().arguments = arguments.get();
            door.passes[index].calls.back().offset = offset;
        }
        void setFillMode(FillMode) override { add("setFillMode"); }
        void drawLines(uint32_t) override { add("drawLines"); }
        void drawTriangles(uint32_t, uint32_t) override { add("drawTriangles"); }
        void drawTrianglesInstanced(uint32_t vertices, uint32_t firstVertex, uint32_t instances,
                                    uint32_t firstInstance) override
        {
            add("drawTrianglesInstanced");
            // The instance count is at position 2, the same place as in a triangle strip's counts.
            door.passes[index].calls.back().counts = {vertices, firstVertex, instances, firstInstance};
        }
        void drawIndexedTriangles(const std::shared_ptr<orv::Buffer>&, uint32_t) override
        {
            add("drawIndexedTriangles");
        }
        void drawIndexedLines(const std::shared_ptr<orv::Buffer>&, uint32_t) override { add("drawIndexedLines"); }
        // The mode is stored as its enum value, so a test compares `number` with the same cast.
        void setCullMode(CullMode mode) override { add("setCullMode", nullptr, static_cast<uint32_t>(mode)); }
        bool setFrontFacing(Winding) override
        {
            add("setFrontFacing");
            // Reports the winding as accepted, though which winding it was is not recorded.
            return true;
        }
        void drawFullscreenTriangle() override { add("drawFullscreenTriangle"); }
        void setViewport(double x, double y, double width, double height) override
        {
            add("setViewport");
            // Kept as doubles, as given, so a test can compare the numbers exactly.
            door.passes[index].calls.back().rect = {x, y, width, height};
        }
        void setScissor(const orv::PixelRect&) override { add("setScissor"); }
        // Unlike `setUniforms`, this and the fragment variant keep neither the bytes nor the slot.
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
        void drawTriangleStripInstanced(uint32_t vertices, uint32_t first, uint32_t instances) override
        {
            add("drawTriangleStripInstanced");
            // Three numbers only, as this call has no first instance; reading a fourth would run
            // past the end.
            door.passes[index].calls.back().counts = {vertices, first, instances};
        }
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
            // The empty braces are the bytes; the fields after them take their defaults, and the
            // draws and viewport that need more fill them in afterwards.
            door.passes[index].calls.push_back({what, object, number, {}});
        }

        RecordingDoor& door;
        size_t index;
    };
};

} // namespace zq::test
