#pragma once
// A render device for scene-framework tests that needs no graphics: it keeps every pipeline, render
// target, buffer and picture asked of it (buffers and pictures with their bytes), can be told to refuse from the n-th
// target on, to refuse buffers, and to refuse storage buffers as a device without a compute device
// does; its per-frame buffers count their updates and released slots. Depth states it makes; every
// other maker answers nothing. Told to, it runs a frame of passes at once into a recording door of
// its own and keeps the door. One test thread.

#include "render/Buffer.h"
#include "render/DepthState.h"
#include "render/DynamicBuffer.h"
#include "render/Pipeline.h"
#include "render/RenderDevice.h"
#include "render/RenderPipelineDescription.h"
#include "render/RenderTarget.h"
#include "render/Texture.h"
#include "tests/scenes/framework/RecordingDoor.h"
#include "tests/support/NullRenderDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zq::test {

// What a recorded target or picture hands out to be read: its description.
struct RecordedReadView final : orv::TextureReadView {
    explicit RecordedReadView(const orv::TextureDescription& d) : d(d) {}
    const orv::TextureDescription& description() const override { return d; }
    orv::TextureDescription d;
};

class RecordedTarget final : public orv::RenderTarget {
public:
    explicit RecordedTarget(const orv::TextureDescription& d) : read(d), target(d) {}
    const orv::TextureDescription& size() const override { return read.d; }
    const orv::TextureReadView& readView() const override { return read; }
    orv::TextureTargetView& targetView() override { return target; }

private:
    RecordedReadView read;
    struct Target final : orv::TextureTargetView {
        explicit Target(const orv::TextureDescription& d) : d(d) {}
        const orv::TextureDescription& description() const override { return d; }
        orv::TextureDescription d;
    } target;
};

// A picture made from bytes, with the bytes it was made from, row after row.
class RecordedTexture final : public orv::Texture {
public:
    RecordedTexture(const orv::TextureDescription& d, const void* data, uint64_t rowBytes) : read(d)
    {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.assign(first, first + rowBytes * d.height);
    }
    const orv::TextureDescription& size() const override { return read.d; }
    const orv::TextureReadView& readView() const override { return read; }
    std::vector<uint8_t> bytes;

private:
    RecordedReadView read;
};

struct PipelineRequest {
    std::string vertex, fragment;
    orv::PixelFormat color;
    bool hasDepth, blend, hasStencil, additive;
    uint32_t samples;
};

// A buffer made once, with the bytes it was made from (zeros when made without).
class RecordedBuffer final : public orv::Buffer {
public:
    RecordedBuffer(const void* data, uint64_t size, bool storage) : storage(storage)
    {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes = data ? std::vector<uint8_t>(first, first + size) : std::vector<uint8_t>(size, 0);
    }
    uint64_t length() const override { return bytes.size(); }
    std::vector<uint8_t> bytes;
    bool storage;
};

// A per-frame buffer that counts its updates and the slots given back, and keeps the bytes of the
// latest update. It can be told to refuse updates.
class RecordedDynamicBuffer final : public orv::DynamicBuffer {
public:
    explicit RecordedDynamicBuffer(uint64_t size) : size(size) {}
    bool update(const void* from, uint64_t n) override
    {
        if (refuseUpdates || n == 0 || n > size)
            return false;
        ++updates;
        latest.assign(static_cast<const uint8_t*>(from), static_cast<const uint8_t*>(from) + n);
        return true;
    }
    void releaseSlot() override { ++releases; }
    uint64_t capacity() const override { return size; }
    uint64_t length() const override { return size; }

    uint64_t size;
    bool refuseUpdates = false;
    int updates = 0;
    int releases = 0;
    std::vector<uint8_t> latest;
};

class RecordingDevice final : public mollo::test::NullRenderDevice<> {
public:
    std::vector<PipelineRequest> pipelines;
    std::vector<orv::TextureDescription> targets;
    bool refusePipelines = false;
    // Described pipelines, in the order asked (each also listed in `pipelines`).
    std::vector<orv::RenderPipelineDescription> described;
    // Pipelines (of either kind, counted together) from this many on are refused.
    size_t pipelinesGiven = static_cast<size_t>(-1);
    bool refuseDepthStates = false;
    // Per-frame buffers from this many on are refused.
    size_t dynamicBuffersGiven = static_cast<size_t>(-1);
    // Targets from this many on are refused.
    size_t targetsGiven = static_cast<size_t>(-1);
    std::vector<std::shared_ptr<RecordedBuffer>> buffers;                // plain and storage, in the order asked
    std::vector<std::shared_ptr<RecordedTexture>> textures;              // pictures made from bytes
    std::vector<std::shared_ptr<RecordedDynamicBuffer>> dynamicBuffers; // in the order asked
    // Buffers are refused while this is set.
    bool refuseBuffers = false;
    // Storage buffers are refused, as by a device with no compute device attached.
    bool refuseStorage = false;

    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view vertex, std::string_view fragment,
                                                  orv::PixelFormat color, bool hasDepth, bool blend, bool hasStencil,
                                                  bool additive, uint32_t samples) override {
        pipelines.push_back({std::string(vertex), std::string(fragment), color, hasDepth, blend, hasStencil, additive,
                             samples});
        struct Made final : orv::Pipeline {};
        return refusePipelines || pipelines.size() > pipelinesGiven ? nullptr : std::make_shared<Made>();
    }

    std::shared_ptr<orv::Pipeline> createDescribedPipeline(const orv::RenderPipelineDescription& r) override {
        described.push_back(r);
        const orv::PixelFormat color = r.colorFormats.empty() ? orv::PixelFormat::RGBA16Float : r.colorFormats[0];
        return createPipeline(r.vertexFunction, r.fragmentFunction, color, r.hasDepth,
                              r.blending != orv::BlendMode::None, r.hasStencil,
                              r.blending == orv::BlendMode::Additive, r.samples);
    }

    std::shared_ptr<orv::RenderTarget> createRenderTarget(const orv::TextureDescription& desc) override {
        targets.push_back(desc);
        if (targets.size() > targetsGiven)
            return {};
        return std::make_shared<RecordedTarget>(desc);
    }

    std::shared_ptr<orv::Buffer> createBuffer(const void* bytes, uint64_t size) override {
        if (refuseBuffers)
            return {};
        buffers.push_back(std::make_shared<RecordedBuffer>(bytes, size, false));
        return buffers.back();
    }
    // Pictures are refused with the buffers.
    std::shared_ptr<orv::Texture> createTexture(const orv::TextureDescription& desc, const void* bytes,
                                                uint64_t rowBytes) override {
        if (refuseBuffers || !bytes)
            return {};
        textures.push_back(std::make_shared<RecordedTexture>(desc, bytes, rowBytes));
        return textures.back();
    }
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void* bytes, uint64_t size) override {
        if (refuseStorage || refuseBuffers)
            return {};
        buffers.push_back(std::make_shared<RecordedBuffer>(bytes, size, true));
        return buffers.back();
    }
    std::shared_ptr<orv::DynamicBuffer> createDynamicBuffer(uint64_t size) override {
        dynamicBuffers.push_back(std::make_shared<RecordedDynamicBuffer>(size));
        if (dynamicBuffers.size() > dynamicBuffersGiven)
            return {};
        return dynamicBuffers.back();
    }
    std::shared_ptr<orv::DepthState> createDepthState(bool, bool) override {
        struct Made final : orv::DepthState {};
        if (refuseDepthStates)
            return {};
        return std::make_shared<Made>();
    }

    // Frames of passes run at once, each recorded by a door kept here (only while `runsPasses`).
    bool runsPasses = false;
    std::vector<std::unique_ptr<RecordingDoor>> ranPasses;
    bool runPassesNow(const std::function<void(orv::FramePasses&)>& work) override {
        if (!runsPasses || !work)
            return false;
        ranPasses.push_back(std::make_unique<RecordingDoor>());
        work(*ranPasses.back());
        ranPasses.back()->runDone();
        return true;
    }

    std::string_view name() const override { return "recording"; }
};

} // namespace zq::test
