/*
 * Draws a catalogue scene headless from a chosen seed and time, and compares hand-worked colours
 * with the linear picture read back. The drawing half fixes the start through the environment,
 * makes the place, steps it to the row's time and fills the scene picture. The checking half runs
 * on that picture, then marks the checked spots and saves it, whether or not the colours matched.
 */
#include "tests/scenes/support/WorkedPixels.h"

#include "app/MolloPlace.h"
#include "scenes/framework/SceneCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace zq::test {

namespace {

// Undoes the environment a drawing set, whatever the test does after it.
class StartFromSeed {
public:
    explicit StartFromSeed(uint32_t seed) {
        unsetenv("ZQ_SAME_START");
        setenv("ZQ_START_SEED", std::to_string(seed).c_str(), 1);
    }
    ~StartFromSeed() { unsetenv("ZQ_START_SEED"); }
};

// A ring of the given radius around each checked pixel, in a colour that stands out on any scene.
void ringPixels(ScenePicture& picture, const std::vector<WorkedPixel>& pixels) {
    constexpr int kRadius = 6;
    for (const WorkedPixel& p : pixels)
        for (int dy = -kRadius; dy <= kRadius; ++dy)
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                // Squared distances keep this in integers: 25 to 36 is drawn, so (3, 4) is on the
                // ring and (3, 3), at 18, is not; the checked pixel itself stays visible.
                const int d2 = dx * dx + dy * dy;
                if (d2 < (kRadius - 1) * (kRadius - 1) || d2 > kRadius * kRadius)
                    continue;
                // Signed, so that a ring crossing the left or top edge goes negative and is
                // skipped instead of wrapping round.
                const int x = int(p.x) + dx, y = int(p.y) + dy;
                if (x < 0 || y < 0 || x >= int(picture.width) || y >= int(picture.height))
                    continue;
                float* rgba = &picture.rgba[4 * (size_t(y) * picture.width + size_t(x))];
                rgba[0] = 1.0f, rgba[1] = 0.0f, rgba[2] = 1.0f, rgba[3] = 1.0f;
            }
}

} // namespace

float linearOfSrgb(float encoded) {
    // Anything above 1 counts as an 8-bit value: 128 becomes 0.502 and comes out as about 0.216.
    // An input of exactly 1 is full intensity, not the byte 1.
    const float c = encoded > 1.0f ? encoded / 255.0f : encoded;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

bool drawWorkedScene(PlacePictures& pictures, const WorkedScene& row, ScenePicture& scene) {
    const zq::SceneEntry* entry = catalogueRow(row.id);
    if (!entry || !entry->factory) {
        ADD_FAILURE() << row.id << " is not a scene the catalogue makes";
        return false;
    }
    // Must come before the place is made, and lasts until this function returns, so the steps and
    // the drawing run under the same seed.
    StartFromSeed start(row.seed);
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*entry, row.size, row.readsResources, error);
    if (!place) {
        ADD_FAILURE() << row.id << ": " << error;
        return false;
    }
    double at = 0.0;
    // A time of 0.6 takes steps of 0.25, 0.25 and 0.1; a time of 0 takes none. The small margin
    // keeps a rounding remainder from adding a sliver of a step.
    while (at < row.time - 1e-9) {
        const double dt = std::min(0.25, row.time - at);
        at += dt;
        place->step(at, dt);
    }
    ScenePicture final;
    return pictures.draw(*place, row.size, final, &scene);
}

void expectWorkedPixels(PlacePictures& pictures, const WorkedScene& row, const std::string& folder) {
    ScenePicture scene;
    if (!drawWorkedScene(pictures, row, scene))
        return;
    for (const WorkedPixel& p : row.pixels) {
        if (p.x >= scene.width || p.y >= scene.height) {
            ADD_FAILURE() << row.id << ": " << p.what << " lies outside the picture";
            // Skipped because its index would not belong to this pixel; the remaining pixels are
            // still checked.
            continue;
        }
        const float* got = &scene.rgba[4 * (size_t(p.y) * scene.width + p.x)];
        const float want[3] = {p.r, p.g, p.b};
        // The largest difference over red, green and blue decides, so a pixel fails at most once;
        // alpha is not compared.
        float worst = 0.0f;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(got[c] - want[c]));
        EXPECT_LE(worst, p.tolerance) << row.id << " at " << row.time << " s, " << p.what << " (" << p.x << ","
                                      << p.y << "): expected " << want[0] << " " << want[1] << " " << want[2]
                                      << ", drawn " << got[0] << " " << got[1] << " " << got[2];
    }
    // Only after all comparisons, since a ring overwrites pixels and could cover a neighbouring
    // checked one.
    ringPixels(scene, row.pixels);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(writeViewingPng(scene, folder + "/worked-" + row.id + ".png"));
}

} // namespace zq::test
