#pragma once
// One frame of a figure scene through a recording door: the encode, then the scene pass with the
// final draw, given a depth state that neither tests nor writes and one that tests and writes.
// One test thread.

#include "render/EffectModule.h"
#include "render/RenderPassDescription.h"
#include "tests/scenes/framework/RecordingDoor.h"
#include "tests/scenes/quellis/figures/FigureDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace zq::test {

struct FigureFrame {
    RecordingDoor door;
    std::shared_ptr<orv::DepthState> none = std::make_shared<FakeDepth>();
    std::shared_ptr<orv::DepthState> write = std::make_shared<FakeDepth>();

    template <class S>
    void run(S& scene, orv::PixelSize size = {640, 360})
    {
        orv::FrameEncoder encoder;
        encoder.size = size;
        encoder.passes = &door;
        scene.encode(encoder);
        orv::RenderPassDescription pass;
        pass.name = "scene";
        std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(pass);
        orv::FinalDraw draw;
        draw.scope = scope.get();
        draw.noDepth = none;
        draw.depthTestWrite = write;
        draw.size = size;
        scene.drawFinal(draw);
    }

    // What the scene pass (the frame's last) was told, in order; or what the pass `index` was.
    std::vector<std::string> drawn() const { return drawn(door.passes.size() - 1); }
    std::vector<std::string> drawn(size_t index) const
    {
        std::vector<std::string> names;
        for (const ScopeCall& call : door.passes.at(index).calls)
            names.push_back(call.what);
        return names;
    }
};

} // namespace zq::test
