#pragma once
// What the drawn scenes' graphics tests share: a scene made on a recording device and driven a
// frame at a time through recording doors, its final draw into a pass of its own, and readers of
// what the doors recorded (labels, call names, blocks as floats, draws with their pipelines). One
// test thread.

#include "render/EffectModule.h"
#include "tests/scenes/framework/RecordingDevice.h"
#include "tests/scenes/framework/RecordingDoor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zq::test {

// How a scene is made: from whatever start the environment gives, or from the fixed start (which
// stays chosen for the scenes made after it).
enum class Start { Any, Fixed };

template <class S>
struct MadeScene {
    RecordingDevice device;
    S scene;
    bool made = false;

    explicit MadeScene(Start start = Start::Any)
    {
        if (start == Start::Fixed)
            setenv("ZQ_SAME_START", "1", 1);
        made = make();
    }

    bool make()
    {
        orv::EffectSetup setup;
        setup.device = &device;
        return scene.make(setup);
    }

    // The frame's encode through the door at that picture size.
    void encode(RecordingDoor& door, orv::PixelSize size)
    {
        orv::FrameEncoder encoder;
        encoder.size = size;
        encoder.passes = &door;
        scene.encode(encoder);
    }

    // One step of a sixtieth of a second at that picture size, then the frame's encode.
    void frame(RecordingDoor& door, orv::PixelSize size)
    {
        scene.step({.dt = 1.0 / 60.0, .size = size});
        encode(door, size);
    }

    // The final draw into a pass of its own; the calls it made.
    std::vector<ScopeCall> finalDraw(orv::PixelSize size) { return finalDrawOf(scene, size); }

    // The same of any scene of the kind, made here or not.
    static std::vector<ScopeCall> finalDrawOf(S& scene, orv::PixelSize size)
    {
        RecordingDoor place;
        {
            std::unique_ptr<orv::PassScope> scope = place.beginRenderPass({});
            orv::FinalDraw draw;
            draw.scope = scope.get();
            draw.size = size;
            scene.drawFinal(draw);
        }
        return place.passes[0].calls;
    }

    RecordedDynamicBuffer& buffer(size_t i) { return *device.dynamicBuffers.at(i); }

    // `frames` frames at 320 x 180, each through a door of its own, door `refused` refusing its first
    // pass: each of the first `buffers` dynamic buffers takes a slot every frame and keeps them all
    // until the frames are done, then gives every one back.
    void expectSlotsGivenBack(int buffers, int frames, size_t refused)
    {
        std::vector<RecordingDoor> doors(static_cast<size_t>(frames));
        doors.at(refused).refuse = {0};
        for (RecordingDoor& door : doors)
            frame(door, {320, 180});
        for (int i = 0; i < buffers; ++i) {
            EXPECT_EQ(buffer(size_t(i)).updates, frames) << i;
            EXPECT_EQ(buffer(size_t(i)).releases, 0) << i;
        }
        for (RecordingDoor& door : doors)
            door.runDone();
        for (int i = 0; i < buffers; ++i)
            EXPECT_EQ(buffer(size_t(i)).releases, frames) << i;
    }
};

// A frame's encoder through the door at that picture size.
inline orv::FrameEncoder frameOf(RecordingDoor& door, uint32_t width, uint32_t height)
{
    orv::FrameEncoder encoder;
    encoder.size = {width, height};
    encoder.passes = &door;
    return encoder;
}

// The labels of the passes the door gave a scope, in order.
inline std::vector<std::string> labels(const RecordingDoor& door)
{
    std::vector<std::string> out;
    for (const RecordedPass* pass : door.drawn())
        out.push_back(pass->description.name);
    return out;
}

// The labels of every pass asked for, refused ones too, in order.
inline std::vector<std::string> askedLabels(const RecordingDoor& door)
{
    std::vector<std::string> out;
    for (const RecordedPass& pass : door.passes)
        out.push_back(pass.description.name);
    return out;
}

// What each call was, in order.
inline std::vector<std::string> names(const std::vector<ScopeCall>& calls)
{
    std::vector<std::string> out;
    for (const ScopeCall& call : calls)
        out.push_back(call.what);
    return out;
}

// The n-th call of that kind, or none.
inline const ScopeCall* nth(const std::vector<ScopeCall>& calls, const std::string& what, size_t n = 0)
{
    for (const ScopeCall& call : calls)
        if (call.what == what && n-- == 0)
            return &call;
    return nullptr;
}

// A call's bytes as floats.
inline std::vector<float> floatsOf(const ScopeCall& call)
{
    std::vector<float> floats(call.bytes.size() / 4);
    std::memcpy(floats.data(), call.bytes.data(), floats.size() * 4);
    return floats;
}

// The draws of a pass: the pipeline set before each, and its four numbers.
struct Draw {
    const void* pipeline;
    std::vector<uint32_t> counts;
};
inline std::vector<Draw> drawsOf(const RecordedPass& pass)
{
    std::vector<Draw> out;
    const void* pipeline = nullptr;
    for (const ScopeCall& call : pass.calls) {
        if (call.what == "setPipeline")
            pipeline = call.object;
        if (call.what == "drawTrianglesInstanced")
            out.push_back({pipeline, call.counts});
    }
    return out;
}

} // namespace zq::test
