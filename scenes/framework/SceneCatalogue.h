#pragma once
// The program's fixed list of its seventeen scenes: ids, descriptions, how each scene's final draw
// meets the place's scene pass, display names, and the factories that make new scene objects.
// Constant tables without state; every function may be called from any thread, and the texts
// they return stay valid for the whole run.

#include "scenes/framework/Scene.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace zq {

struct SceneInfo {
    const char* id;
    const char* description;
    // 1 when the final draw covers every pixel, so the scene pass need not clear.
    uint8_t fillsPicture;
    // 1 when the final draw uses a depth target.
    uint8_t needsDepth;
    uint8_t unused[3];
};

using SceneFactory = std::unique_ptr<Scene> (*)();

struct SceneEntry {
    const SceneInfo* info;
    // Null for a scene this build does not make.
    SceneFactory factory;
    uintptr_t unused[3];
};

std::span<const SceneEntry> halcyraScenes();
std::span<const SceneEntry> quellisScenes();
// Rows the application appends after allScenes(); none today.
std::span<const SceneEntry> otherScenes();
// Halcyra's rows, then Quellis's.
std::vector<const SceneEntry*> allScenes();

// The display name of an id (exact); empty for any other text.
std::string_view sceneTitle(std::string_view id);
// The id equal to name, else the first scene's id; empty only when there are no scenes.
std::string_view sceneNamed(std::string_view name);
// The id to change to: requested, when not held back, not empty, not current, and a scene has it;
// otherwise empty.
std::string_view requestedScene(std::string_view requested, std::string_view current, bool holdBack);

} // namespace zq
