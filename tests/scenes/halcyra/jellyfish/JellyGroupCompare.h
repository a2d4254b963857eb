#pragma once
// Whole-group comparison for the jellyfish tests, and a jellyfish scene that can be constructed
// (its GPU side is not there yet).

#include "scenes/halcyra/jellyfish/JelliesScene.h"

#include <string>

namespace jellytest {

// An empty string when every field of the two groups is equal, else the first difference.
std::string differenceBetween(const zq::JellyGroup& a, const zq::JellyGroup& b);

struct Jellies : zq::JelliesScene {
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

// The parameters' initial values.
inline constexpr double kStart[6] = {1.0, 2.5, 0.5, 0.5, 0.5, 0.5};

} // namespace jellytest
