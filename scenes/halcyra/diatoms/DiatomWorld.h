#pragma once
// The diatoms scene's simulation: a population of diatoms and colonies drifting towards the
// viewer and across the view, and a field of snow drifting with them. The scene owns one world,
// replaces it whole when it is reseeded, and each frame calls fitView, step and buildInstances,
// all on the drawing thread. The first fitView populates the world and runs a 60-second warm-up.

#include "scenes/halcyra/diatoms/Diatom.h"
#include "scenes/halcyra/diatoms/DiatomInstance.h"
#include "scenes/halcyra/diatoms/DiatomShape.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq {

// One speck of snow, 16 bytes, copied as is into the snow buffer (a GPU format).
struct SnowMote {
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;  // 1.5..30
    float weight = 0.0f; // 0.3..1
};
static_assert(sizeof(SnowMote) == 16);

struct DiatomWorld {
    static constexpr size_t kMaxDiatoms = 600;
    static constexpr size_t kSnowMotes = 1100;
    static constexpr int32_t kMaxCount = 300;

    int32_t nextId = 0;
    uint64_t random = 0;     // the diatoms' random state
    uint64_t snowRandom = 0; // the snow's: its population and where motes come back
    std::vector<Diatom> diatoms; // in order of arrival
    std::vector<SnowMote> snow;
    float extentX = 9.0f;    // half extents of the snow field, fixed at the population
    float extentY = 5.0f;
    float scale = kHalcyraFocal; // 1.1 times the width of a 16:9 picture of the same area
    float width = 1280.0f;
    float height = 720.0f;
    float halfX = 1280.0f / (2.0f * kHalcyraFocal); // the view's half extents at depth 1
    float halfY = 720.0f / (2.0f * kHalcyraFocal);
    bool populated = false;

    // A fresh world on a seed state; the snow draws from the seed XOR 0x5eed.
    static DiatomWorld fresh(uint64_t seedState);

    // Every frame, before step: follows the picture size at once; the first call also
    // populates (count diatoms, clamped to 1..300) and warms up for 60 s of scene time.
    void fitView(float w, float h, int32_t count);
    // One step of dt scene time; nothing when dt is not above 0 or before the population.
    void step(float dt, const DiatomModulation& m, int32_t count);
    // Rebuilds the frame's shape and instance lists from the visible diatoms.
    void buildInstances(std::vector<DiatomShape>& shapes, std::vector<DiatomInstance>& instances) const;

    // Half the width and height of the snow field at a depth; x and y wrap within it.
    struct SnowField {
        float x;
        float y;
    };
    SnowField snowField(float depth) const
    {
        return {1.0f + depth * extentX / 10.0f, 1.0f + extentY * depth / 10.0f};
    }
};

// Removes the gone diatoms, keeping the order of the rest.
void removeGoneDiatoms(std::vector<Diatom>& diatoms, float halfX, float halfY);

} // namespace zq
