/*
 * Lets code that builds pipelines, buffers, textures and targets through the device interface run
 * without a GPU, and lets a test inspect the requests afterwards. The create calls append what
 * they were asked to public vectors in call order, while public switches decide whether kernels,
 * tessellation pipelines and render targets come back null. A switch is read at the moment of each
 * call, so it must be set before the code under test makes the object. Dynamic buffers stay shared
 * between the device and the caller, so their later updates can be examined or refused.
 */
#pragma once
// Stand-ins for the figure path's and the figure scenes' tests without graphics: buffers that keep
// what they are sent and can refuse it, a kernel, a texture, and a device that makes them, render
// targets and depth states (or refuses the tessellation pipelines or the targets when told) and
// keeps what was asked. One thread.

#include "render/DepthState.h"
#include "render/TextureDescription.h"
#include "tests/scenes/framework/RecordingDevice.h"
#include "tests/support/NullRenderDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zq::test {

// Acts as its own read view, so a reference got from readView() is good only while the texture
// itself lives.
class FakeTexture final : public orv::Texture, public orv::TextureReadView {
public:
    explicit FakeTexture(const orv::TextureDescription& d) : d(d) {}
    const orv::TextureDescription& size() const override { return d; }
    const orv::TextureReadView& readView() const override { return *this; }
    const orv::TextureDescription& description() const override { return d; }
    orv::TextureDescription d;
};

class FakeBuffer final : public orv::Buffer {
public:
    explicit FakeBuffer(uint64_t size) : size(size) {}
    uint64_t length() const override { return size; }
    uint64_t size;
};

// Keeps its last update; refuses when told to. Counts the copies taken and given back.
class FakeDynamicBuffer final : public orv::DynamicBuffer {
public:
    explicit FakeDynamicBuffer(uint64_t size) : size(size) {}
    uint64_t length() const override { return size; }
    uint64_t capacity() const override { return size; }
    // Each accepted update replaces the bytes whole, so their count is that of the last update,
    // not the capacity: with a size of 64, an update of 16 leaves 16 bytes, and one of 65 is
    // refused.
    bool update(const void* data, uint64_t length) override {
        // A refusal returns before anything changes, leaving the earlier bytes and the count of
        // copies taken as they were.
        if (refuse || length == 0 || length > size)
            return false;
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        ++taken;
        return true;
    }
    // Nothing is freed or checked here; a test compares this count with taken to see whether each
    // accepted update was given back.
    void releaseSlot() override { ++released; }

    uint64_t size;
    bool refuse = false;
    std::vector<uint8_t> bytes;
    int taken = 0;
    int released = 0;
};

class FakeKernel final : public orv::KernelPipeline {
public:
    const std::string& name() const override { return kernelName; }
    uint32_t threadExecutionWidth() const override { return 32; }
    uint32_t maxThreadsPerGroup() const override { return group; }
    std::string kernelName = "zqFigureFactors";
    uint32_t group = 256; // the figure kernel's own
};

// The names are owned strings, since the views passed to the device need not outlive the call.
struct TessellationRequest {
    std::string vertex, fragment;
    orv::PixelFormat color;
    bool hasDepth;
    uint32_t level;
    bool blend;
    uint32_t samples;
};

class FakeDepth final : public orv::DepthState {};

class FigureDevice : public mollo::test::NullRenderDevice<> {
public:
    bool kernels = true;
    uint32_t kernelGroup = 256; // the group of the kernels it makes
    bool tessellationPipelines = true;
    bool renderTargets = true;
    std::vector<orv::TextureDescription> targets; // every render target asked for
    std::vector<std::string> kernelsAsked;
    std::vector<TessellationRequest> pipelines;
    std::vector<std::shared_ptr<FakeDynamicBuffer>> dynamicBuffers;
    std::vector<std::vector<uint8_t>> uploads;
    std::vector<uint64_t> storageSizes;
    std::vector<std::pair<std::string, bool>> plainPipelines; // fragment, depth
    std::vector<orv::TextureDescription> textures;
    std::vector<uint64_t> textureRows; // each texture's bytes a row
    orv::DeviceLimits deviceLimits;     // all 0 unless a test sets them

    orv::DeviceLimits limits() const override { return deviceLimits; }

    // The name is noted before the refusal, so a kernel that was denied still shows among those
    // asked for.
    std::shared_ptr<orv::KernelPipeline> createKernel(std::string_view name) override {
        kernelsAsked.emplace_back(name);
        if (!kernels)
            return nullptr;
        auto kernel = std::make_shared<FakeKernel>();
        // Copied when the kernel is made; changing kernelGroup later leaves existing kernels
        // alone.
        kernel->group = kernelGroup;
        return kernel;
    }
    std::shared_ptr<orv::Pipeline> createTessellationPipeline(std::string_view vertex, std::string_view fragment,
                                                              orv::PixelFormat color, bool hasDepth, uint32_t level,
                                                              bool blend, uint32_t samples) override {
        // Recorded even when null is returned, so a test can count attempts that failed.
        pipelines.push_back({std::string(vertex), std::string(fragment), color, hasDepth, level, blend, samples});
        struct Made final : orv::Pipeline {};
        return tessellationPipelines ? std::make_shared<Made>() : nullptr;
    }
    std::shared_ptr<orv::Buffer> createBuffer(const void* bytes, uint64_t size) override {
        // Copies the contents here because the buffer handed back keeps only its length; the
        // pointer must cover size readable bytes.
        uploads.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        return std::make_shared<FakeBuffer>(size);
    }
    // The initial data is ignored and only the size is kept, apart from the uploads.
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void*, uint64_t size) override {
        storageSizes.push_back(size);
        return std::make_shared<FakeBuffer>(size);
    }
    std::shared_ptr<orv::DynamicBuffer> createDynamicBuffer(uint64_t size) override {
        // The list and the caller hold the same object, so a test can set refuse on it or read its
        // bytes after the code under test has received it.
        return dynamicBuffers.emplace_back(std::make_shared<FakeDynamicBuffer>(size));
    }
    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view, std::string_view fragment, orv::PixelFormat,
                                                  bool hasDepth, bool, bool, bool, uint32_t) override {
        plainPipelines.push_back({std::string(fragment), hasDepth});
        struct Made final : orv::Pipeline {};
        return std::make_shared<Made>();
    }
    std::shared_ptr<orv::RenderTarget> createRenderTarget(const orv::TextureDescription& d) override {
        // Noted before the switch is consulted, so refused targets are listed too.
        targets.push_back(d);
        return renderTargets ? std::make_shared<RecordedTarget>(d) : nullptr;
    }
    // Both flags are ignored; each call gives a new object, so states can be told apart by pointer
    // alone.
    std::shared_ptr<orv::DepthState> createDepthState(bool, bool) override { return std::make_shared<FakeDepth>(); }
    std::shared_ptr<orv::Texture> createTexture(const orv::TextureDescription& d, const void*,
                                                uint64_t rowBytes) override {
        textures.push_back(d);
        // Pushed together with the description, so the same index in both lists speaks of one
        // texture; the pixels are not kept.
        textureRows.push_back(rowBytes);
        return std::make_shared<FakeTexture>(d);
    }
};

} // namespace zq::test
