// A manta's tail grows out of its body: the whip's first segment touches the body, skin and rim
// lines, within a pixel, for every manta of the school at several moments (their sizes on the
// screen, headings, pitches, rolls and strokes all differ) at 1920x1080 and 2560x1440. Each manta's
// body and its tail's first segment are drawn apart by the scene's own pipelines on lavapipe, and
// the gap is the distance between the nearest lit pixels of the two pictures around the tip.

#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/PixelRect.h"
#include "render/RenderTarget.h"
#include "scenes/framework/Glass.h"
#include "scenes/halcyra/mantas/MantasScene.h"
#include "tests/scenes/support/HalfPixels.h"
#include "tests/scenes/support/PlacePictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The instances of one manta's 1,199 lines: the two rims first, the whip's first segment at 1160.
constexpr uint32_t kLinesPerManta = 1199;
constexpr uint32_t kRimLines = 320;
constexpr uint32_t kFirstTailLine = 1160;
constexpr uint32_t kSkinVertices = 6 * 160 * 40;

struct Lit {
    uint32_t width = 0, height = 0;
    std::vector<float> red;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < int(width) && y < int(height) && red[size_t(y) * width + size_t(x)] > 0.0f;
    }
};

// The smallest distance, in pixels between centres, from a lit pixel of `tail` to a lit pixel of
// `body`, looked for up to `reach` pixels away; infinity when none is that near or the tail is
// not in the picture.
double gap(const Lit& tail, const Lit& body, int reach) {
    double nearest = std::numeric_limits<double>::infinity();
    for (int y = 0; y < int(tail.height); ++y)
        for (int x = 0; x < int(tail.width); ++x) {
            if (!tail.at(x, y))
                continue;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (body.at(x + dx, y + dy))
                        nearest = std::min(nearest, std::sqrt(double(dx * dx + dy * dy)));
        }
    return nearest;
}

bool anyLit(const Lit& picture) {
    return std::any_of(picture.red.begin(), picture.red.end(), [](float v) { return v > 0.0f; });
}

// Where a manta's tip, the root of its tail at (0, 0, 0.42) in its own sizes, falls in the picture:
// only a window around it is read back.
constexpr int kWindow = 128;
orv::PixelRect windowAtTip(const zq::MantaInstance& m, const zq::MantasUniforms& b) {
    const double along = 0.42 * m.size;
    const double p[3] = {m.position[0] + m.axisX[2] * along, m.position[1] + m.axisY[2] * along,
                         m.position[2] + m.axisZ[2] * along};
    const double e[3] = {p[0] - b.eye[0], p[1] - b.eye[1], p[2] - b.eye[2]};
    auto dot = [&](const float* v) { return e[0] * v[0] + e[1] * v[1] + e[2] * v[2]; };
    const double depth = std::max(dot(b.forward), 0.05);
    const double x = 0.5 * b.targetWidth + b.focal * dot(b.right) / depth * b.pixelScale;
    const double y = 0.5 * b.targetHeight - b.focal * dot(b.up) / depth * b.pixelScale;
    return {int32_t(std::lround(x)) - kWindow / 2, int32_t(std::lround(y)) - kWindow / 2, kWindow, kWindow};
}

bool within(const orv::PixelRect& r, orv::PixelSize size) {
    return r.x >= 0 && r.y >= 0 && r.x + int32_t(r.width) <= int32_t(size.width) &&
           r.y + int32_t(r.height) <= int32_t(size.height);
}

} // namespace

TEST(MantaTail, JoinsTheBodyWithinAPixelAtEverySizeAndPose) {
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    orv::RenderDevice& device = *pictures.device;
    zq::MantasScene scene;
    orv::EffectSetup setup;
    setup.device = &device;
    ASSERT_TRUE(scene.make(setup));
    scene.reseed(0); // the fixed start, whatever start the making took

    const std::array<orv::PixelSize, 2> sizes{{{1920, 1080}, {2560, 1440}}};
    const double moments[] = {0.0, 7.5, 15.0};
    double at = 0.0;
    int measured = 0;
    for (const double moment : moments) {
        while (at < moment - 1e-9) {
            scene.advance(0.25);
            at += 0.25;
        }
        std::array<zq::MantaInstance, zq::kMantas> mantas;
        for (int i = 0; i < zq::kMantas; ++i)
            mantas[size_t(i)] = zq::mantaInstance(scene.school, i);
        for (const orv::PixelSize size : sizes) {
            orv::TextureDescription description;
            description.width = size.width;
            description.height = size.height;
            description.format = orv::PixelFormat::RGBA16Float;
            std::shared_ptr<orv::RenderTarget> bodyTarget = device.createRenderTarget(description);
            std::shared_ptr<orv::RenderTarget> tailTarget = device.createRenderTarget(description);
            ASSERT_TRUE(bodyTarget && tailTarget);
            zq::MantasUniforms block;
            scene.fillUniforms(block, float(size.width), float(size.height), float(size.width), float(size.height));
            block.layer = 1.0f;
            block.passPair[0] = block.passPair[1] = 1.0f;
            block.meshStep = 1.0f;
            std::vector<double> gaps;
            for (uint32_t m = 0; m < uint32_t(zq::kMantas); ++m) {
                const orv::PixelRect window = windowAtTip(mantas[m], block);
                // A manta near the picture's edges may have its tail in it and its tip not.
                if (!within(window, size))
                    continue;
                std::shared_ptr<orv::PixelsBack> bodyBack, tailBack;
                ASSERT_TRUE(device.runPassesNow([&](orv::FramePasses& passes) {
                    ASSERT_TRUE(passes.uploadBuffer(scene.mantaBuffer, 0, mantas.data(), sizeof mantas));
                    auto draw = [&](orv::RenderTarget* target, bool body) {
                        std::unique_ptr<orv::PassScope> pass = zq::beginGlassPass(passes, "manta", target, {});
                        ASSERT_TRUE(pass);
                        pass->setDepthState(scene.depthTest);
                        pass->setCullMode(orv::EncodeScope::CullMode::None);
                        pass->setUniforms(&block, sizeof block);
                        pass->setVertexBuffer(scene.mantaBuffer, 1);
                        pass->setVertexBuffer(scene.filmBuffer, 2);
                        if (body) {
                            pass->setPipeline(scene.skinPipeline);
                            pass->drawTrianglesInstanced(kSkinVertices, 0, 1, m);
                        }
                        pass->setPipeline(scene.linePipeline);
                        if (body)
                            pass->drawTrianglesInstanced(6, 0, kRimLines, kLinesPerManta * m);
                        else
                            pass->drawTrianglesInstanced(6, 0, 1, kLinesPerManta * m + kFirstTailLine);
                    };
                    draw(bodyTarget.get(), true);
                    draw(tailTarget.get(), false);
                    bodyBack = passes.readBack(*bodyTarget, window);
                    tailBack = passes.readBack(*tailTarget, window);
                }));
                ASSERT_TRUE(bodyBack && bodyBack->ready && tailBack && tailBack->ready);
                ASSERT_EQ(bodyBack->rowBytes, 8u * kWindow);
                const Lit body{kWindow, kWindow, zq::test::redOfHalves(*bodyBack)};
                const Lit tail{kWindow, kWindow, zq::test::redOfHalves(*tailBack)};
                ASSERT_TRUE(anyLit(tail)) << "manta " << m << "'s tail is not at its tip";
                const double g = gap(tail, body, 40);
                ++measured;
                gaps.push_back(g);
                EXPECT_LE(g, 1.5) << "manta " << m << " at " << moment << " s, " << size.width << "x" << size.height;
            }
            std::sort(gaps.begin(), gaps.end());
            if (!gaps.empty())
                std::cout << "at " << moment << " s, " << size.width << "x" << size.height << ", " << gaps.size()
                          << " mantas: gaps between a tail and its body of " << gaps.front() << " to "
                          << gaps.back() << " pixels, the median " << gaps[gaps.size() / 2] << "\n";
        }
    }
    EXPECT_GT(measured, 20);
    EXPECT_EQ(pictures.validationErrors(), 0u);
}
