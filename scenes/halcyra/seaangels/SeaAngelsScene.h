#pragma once
// "seaangels": tiny see-through sea snails beating their wing-like lobes, a slow glittering flock
// rising past the eye. Thirty-two angels, each at a depth slot of its own, drift up along endless
// columns of cells; one that leaves its cell comes back with a new look. The numbers live here; the
// picture is computed by its fragment shader. Made on a scene-making thread; stepped and drawn on
// the main thread.

#include "scenes/framework/FullscreenScene.h"
#include "scenes/halcyra/seaangels/SeaAngelRecords.h"
#include "scenes/halcyra/shared/ScreenTiles.h"

#include <array>

namespace zq {

inline constexpr std::array<SceneParameter, 3> kSeaAngelsParameters{{
    {"speed", 0.0f, 0.1f, 0.03f, 3.0f, 0.02f},
    {"count", 3.0f, 32.0f, 24.0f, 2.0f, 0.5f},
    {"wingbeat", 0.1f, 1.5f, 0.6f, 3.0f, 0.3f},
}};

// The bytes the shader reads: the block, then what each pixel would otherwise work out again from
// it, and the bands of the picture each angel may reach. A device that shades on the processor pays
// for every word a pixel reads, so what the shader needs comes packed in few words: the picture's
// width and height (16 bits each, width low); the shafts' phases in turns, three forward in the next
// word and three backward in the one after, 10 bits each from the lowest; and the clock's turn of
// its 600 s (16 bits); then each angel's look.
struct SeaAngelsFrame {
    SeaAngelsUniforms block;
    uint32_t view[4];
    SeaAngelLook looks[kSeaAngels];
    ScreenBands bands;
};
static_assert(sizeof(SeaAngelsFrame) <= 4096);

class SeaAngelsScene final : public FullscreenScene<SeaAngelsUniforms> {
public:
    enum Row : size_t { Speed, Count, Wingbeat };

    SeaAngelsScene();
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;
    void uniforms(SeaAngelsUniforms* out, float width, float height) const override;
    SeaAngelsFrame frame(float width, float height) const;
    void drawFinal(const orv::FinalDraw& draw) override;

    double travel[kSeaAngels] = {};    // along each angel's drift, [0, 1024 cells)
    double wingPhase[kSeaAngels] = {}; // [0, 1)
    double clock = 0.0;                // seconds, [0, 600)
    double drift[8] = {};              // the water's slow phases, four forward then four backward
    float loudness = 0.0f;
};

} // namespace zq
