#pragma once
// Scenes drawn by one fragment shader over the whole picture. The scene keeps a few numbers on
// the processor and advances them each step; here the pipeline is made, and in the place's scene
// pass the scene's uniform block is filled afresh and one full-screen triangle drawn. A scene may
// name a second form of its fragment function, made beside the first, for the frames it picks: one
// that leaves out what those frames don't show.
// Made on a scene-making thread; drawn on the main thread.

#include "render/EffectModule.h"
#include "render/Pipeline.h"
#include "render/PixelFormat.h"
#include "render/RenderDevice.h"
#include "render/Texture.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/StartSeed.h"

#include <cstddef>
#include <memory>
#include <span>

namespace zq {

// The draw of a full-screen scene on the scene pass (draw.scope set): pipeline, the depth state
// that neither tests nor writes when the place gives one, the block as the uniforms, one
// full-screen triangle; `pictures` are read at slots 0, 1, ... in their order.
void drawFullscreenBlock(const orv::FinalDraw& draw, const std::shared_ptr<orv::Pipeline>& pipeline,
                         const void* block, size_t bytes,
                         std::span<const std::shared_ptr<orv::Texture>> pictures = {});

template <typename U>
class FullscreenScene : public Scene {
public:
    static_assert(sizeof(U) <= 4096, "a scope takes at most 4096 bytes of uniforms");
    using Block = U;

    // `vertexName` draws the one triangle; a scene's own may hand every pixel what all of them read.
    // `secondFragmentName`, when given, is the second form, drawn on the frames `drawsSecond` picks.
    FullscreenScene(std::span<const SceneParameter> table, const char* fragmentName,
                    const char* vertexName = "zqFullscreenVertex", const char* secondFragmentName = nullptr)
        : Scene(table), fragment(fragmentName), vertex(vertexName), secondFragment(secondFragmentName) {}

    // Made when the first form is; a second form that could not be made leaves its frames to the first.
    bool make(const orv::EffectSetup& setup) override {
        reseed(startSeed());
        if (!setup.device)
            return false;
        const auto made = [&](const char* name) {
            return setup.device->createPipeline(vertex, name, orv::PixelFormat::RGBA16Float, false, false, false,
                                                false, 1);
        };
        pipeline = made(fragment);
        secondPipeline = pipeline && secondFragment ? made(secondFragment) : nullptr;
        return pipeline != nullptr;
    }

    void drawFinal(const orv::FinalDraw& draw) override {
        const std::shared_ptr<orv::Pipeline>& drawn = drawnPipeline();
        if (!draw.scope || !drawn)
            return;
        U block{};
        uniforms(&block, float(draw.size.width), float(draw.size.height));
        drawFullscreenBlock(draw, drawn, &block, sizeof block);
    }

    // Writes every byte of the block for a drawing of that size.
    virtual void uniforms(U* out, float width, float height) const = 0;

    // Whether the frame about to be drawn, as the last step left the scene, is the second form's.
    virtual bool drawsSecond() const { return false; }

    // The pipeline the frame about to be drawn is drawn with.
    const std::shared_ptr<orv::Pipeline>& drawnPipeline() const {
        return secondPipeline && drawsSecond() ? secondPipeline : pipeline;
    }

    const char* fragment;
    const char* vertex;
    const char* secondFragment;
    std::shared_ptr<orv::Pipeline> pipeline;
    std::shared_ptr<orv::Pipeline> secondPipeline;
};

// The bytes a full-screen scene's draw hands its shader for a picture of that size: its block, or
// for a scene that adds to it (the comb jellies' tiles, the sea angels' looks and bands) its `frame`.
template <typename S>
auto fullscreenBytes(const S& scene, float width, float height) {
    if constexpr (requires { scene.frame(width, height); }) {
        return scene.frame(width, height);
    } else {
        typename S::Block block;
        scene.uniforms(&block, width, height);
        return block;
    }
}

// The draw of a full-screen scene from its `fullscreenBytes`: for scenes that add to their block.
template <typename S>
void drawFullscreenBytes(const orv::FinalDraw& draw, const S& scene) {
    const std::shared_ptr<orv::Pipeline>& drawn = scene.drawnPipeline();
    if (!draw.scope || !drawn)
        return;
    const auto bytes = fullscreenBytes(scene, float(draw.size.width), float(draw.size.height));
    static_assert(sizeof bytes <= 4096, "a scope takes at most 4096 bytes of uniforms");
    drawFullscreenBlock(draw, drawn, &bytes, sizeof bytes);
}

} // namespace zq
