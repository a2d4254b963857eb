#pragma once
// What the drawn scenes share in making their graphics: a table of pipelines made from rows of
// shader names, and the render targets a scene keeps between frames and makes again only when the
// picture's size changes. Called on a scene's making thread or its main thread, as the device
// allows.

#include "render/PixelFormat.h"
#include "render/PixelSize.h"
#include "render/RenderDevice.h"

#include <memory>
#include <span>

namespace orv {
class Pipeline;
class RenderTarget;
} // namespace orv

namespace zq {

// One pipeline of a scene: the member it is kept in, its two shaders, whether it blends by adding
// (the others overwrite) and the format it draws into.
template <class S>
struct PipelineRow {
    std::shared_ptr<orv::Pipeline> S::*field;
    const char* vertex;
    const char* fragment;
    bool additive;
    orv::PixelFormat format = orv::PixelFormat::RGBA16Float;
};

// Makes every row's pipeline (no depth, one sample) into the scene; true when the device gave them
// all. Every row is asked for even after a refusal.
template <class S>
bool makePipelines(orv::RenderDevice& device, S& scene, std::span<const PipelineRow<S>> rows) {
    bool every = true;
    for (const PipelineRow<S>& row : rows) {
        scene.*row.field = device.createPipeline(row.vertex, row.fragment, row.format, false, row.additive, false,
                                                 row.additive, 1);
        every = every && scene.*row.field;
    }
    return every;
}

// Lets go of every row's pipeline.
template <class S>
void releasePipelines(S& scene, std::span<const PipelineRow<S>> rows) {
    for (const PipelineRow<S>& row : rows)
        (scene.*row.field).reset();
}

// A render target of that size and format: one sample, layer and level; empty when refused.
std::shared_ptr<orv::RenderTarget> makeTarget(orv::RenderDevice& device, orv::PixelSize size, orv::PixelFormat format);

// Keeps `target` when it already has that size (each side held to at least 1), else lets it go and
// makes it again (empty when refused).
void keepOrRemake(orv::RenderDevice& device, std::shared_ptr<orv::RenderTarget>& target, orv::PixelSize size,
                  orv::PixelFormat format = orv::PixelFormat::RGBA16Float);

} // namespace zq
