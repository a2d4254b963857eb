/*
 * Holds the scene rows in two constant tables and answers questions about them by linear search
 * over ids. Each row pairs a description record with a factory, and allScenes() strings the tables
 * together in a fixed order that entryNamed() searches. The two public lookups treat a miss
 * differently: sceneNamed() falls back to the first row, while requestedScene() answers with empty
 * text. Display names live in a table of their own, tied to the rows only by equal id text.
 */
#include "scenes/framework/SceneCatalogue.h"

#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "scenes/halcyra/diatoms/DiatomsScene.h"
#include "scenes/halcyra/jellyfish/JelliesScene.h"
#include "scenes/halcyra/mantas/MantasScene.h"
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/linkedrings/RingsScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "scenes/halcyra/seabed/RaysScene.h"
#include "scenes/halcyra/worms/WormsScene.h"
#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"
#include "scenes/quellis/chessboard/ChessboardScene.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"
#include "scenes/quellis/rabbithole/RabbitHoleScene.h"
#include "scenes/quellis/teacups/TeacupsScene.h"

#include <array>

namespace zq {

namespace {

// Gives every scene class a factory of the same plain function type, so the rows can hold a
// pointer to it. S must derive from Scene and be constructible without arguments.
template <typename S>
std::unique_ptr<Scene> makeScene() {
    return std::make_unique<S>();
}

// The two single numbers are fillsPicture and needsDepth. With 0 for the first, the scene pass has
// to clear before this scene's final draw, and with 0 for the second no depth target is used.
constexpr SceneInfo kRings{"linkedrings",
                           "Halcyra: linked rings, four nested shells turning in four dimensions over a floor of flow "
                           "lines",
                           0, 0, {1, 1, 1}};
constexpr SceneInfo kWorms{"worms", "Halcyra: Glass Noodles, an endless field of them, the eye traveling a curving path",
                           0, 0, {1, 1, 1}};
constexpr SceneInfo kDiatoms{"diatoms", "Halcyra: glass diatoms drifting in thin-film color", 0, 0, {1, 1, 1}};
constexpr SceneInfo kJellyfish{"jellyfish",
                               "Halcyra: six glass moon-jelly bells shaped by the superformula, rising through kelp, "
                               "each on its own beat",
                               0, 0, {1, 1, 1}};
constexpr SceneInfo kMantas{"mantas",
                            "Halcyra: a school of glass mantas seen from above, each wing stroking every fourth beat, "
                            "bubbles rising past",
                            0, 0, {1, 1, 1}};
constexpr SceneInfo kSeabed{"seabed", "Halcyra: a school of small rays over an endless seabed, drawn in line", 0, 0,
                            {1, 1, 1}};
// Unlike the Halcyra records above, this one sets fillsPicture to 1, so the pass may skip its
// clear. A final draw changed to leave pixels uncovered would need 0 here.
constexpr SceneInfo kJuliaJellies{"juliajellies",
                                  "Halcyra: Julia Jellies, jellyfish whose bells are Julia sets, the eye zooming for "
                                  "ever into a frilled edge whose frills are more jellies",
                                  1, 0, {1, 1, 1}};
constexpr SceneInfo kNautilus{"nautilus",
                              "Halcyra: Nautilus Within, an endless zoom into a chambered nautilus shell of "
                              "soap-bubble glass, every chamber holding a smaller shell",
                              1, 0, {1, 1, 1}};
constexpr SceneInfo kCombJellies{"combjellies",
                                 "Halcyra: Comb Jellies, clear comb jellies drifting in dark water, rainbow light "
                                 "rippling slowly down their eight rows of combs",
                                 1, 0, {1, 1, 1}};
constexpr SceneInfo kSeaAngels{"seaangels",
                               "Halcyra: Sea Angels, tiny see-through sea snails beating their wing-like lobes, a slow "
                               "glittering flock rising past the eye",
                               1, 0, {1, 1, 1}};

constexpr SceneInfo kFlower{"flower", "Quellis: the flower within the flower", 1, 0, {1, 1, 1}};
constexpr SceneInfo kInk{"ink", "Quellis: ink in water", 1, 0, {1, 1, 1}};
// Both flags are 1: the final draw covers the picture and also needs a depth target.
constexpr SceneInfo kChessboard{"chessboard", "Quellis: the endless chessboard", 1, 1, {1, 1, 1}};
constexpr SceneInfo kCarouselZoom{"carouselzoom",
                                  "Quellis: an endless zoom into the carousel, all turning one way in a spiral", 1, 1,
                                  {0, 1, 1}};
constexpr SceneInfo kTeacups{"teacups", "Quellis: the teacups", 1, 1, {1, 1, 1}};
constexpr SceneInfo kRabbitHole{"rabbithole", "Quellis: the rabbit hole", 1, 1, {1, 1, 1}};
constexpr SceneInfo kMandala{"mandala", "Quellis: the sand mandala", 1, 0, {1, 1, 1}};

// Scenes not built yet keep their rows with nothing to make; the place refuses those.
const std::array<SceneEntry, 10> kHalcyra{{
    {&kRings, &makeScene<RingsScene>, {}},
    {&kWorms, &makeScene<WormsScene>, {}},
    {&kDiatoms, &makeScene<DiatomsScene>, {}},
    {&kJellyfish, &makeScene<JelliesScene>, {}},
    {&kMantas, &makeScene<MantasScene>, {}},
    {&kSeabed, &makeScene<RaysScene>, {}},
    {&kJuliaJellies, &makeScene<JuliaJelliesScene>, {}},
    {&kNautilus, &makeScene<NautilusScene>, {}},
    {&kCombJellies, &makeScene<CombJelliesScene>, {}},
    {&kSeaAngels, &makeScene<SeaAngelsScene>, {}},
}};

// Row order is what allScenes() hands out, after the Halcyra rows. An array size larger than the
// number of rows leaves zeroed entries at the end, whose null info entryNamed() skips.
const std::array<SceneEntry, 7> kQuellis{{
    {&kFlower, &makeScene<FlowerScene>, {}},
    {&kInk, &makeScene<InkScene>, {}},
    {&kChessboard, &makeScene<ChessboardScene>, {}},
    {&kCarouselZoom, &makeScene<CarouselZoomScene>, {}},
    {&kTeacups, &makeScene<TeacupsScene>, {}},
    {&kRabbitHole, &makeScene<RabbitHoleScene>, {}},
    {&kMandala, &makeScene<SandMandalaScene>, {}},
}};

// Pairs a scene's id with its short display name, apart from the long description in SceneInfo.
struct Title {
    std::string_view id;
    std::string_view name;
};

// Order does not matter here, but each id must match its SceneInfo id exactly. A scene without a
// row still works and merely gets an empty title.
constexpr std::array<Title, 17> kTitles{{
    {"linkedrings", "Rings"},
    {"worms", "Noodles"},
    {"diatoms", "Diatoms"},
    {"jellyfish", "Jellyfish"},
    {"mantas", "Mantas"},
    {"seabed", "Seabed"},
    {"flower", "Flower"},
    {"ink", "Ink"},
    {"chessboard", "Chess"},
    {"carouselzoom", "Carousels"},
    {"teacups", "Teacups"},
    {"rabbithole", "Rabbit Hole"},
    {"mandala", "Mandala"},
    {"juliajellies", "Julia Jelly"},
    {"nautilus", "Nautilus"},
    {"combjellies", "Comb Jellies"},
    {"seaangels", "Sea Angels"},
}};

// The returned pointer refers to a row in the static tables, not to the temporary vector being
// looped over, so it stays valid after the return. Ids are compared exactly, and of two equal ids
// the earlier row would win.
const SceneEntry* entryNamed(std::string_view id) {
    for (const SceneEntry* entry : allScenes()) {
        if (entry->info && id == entry->info->id)
            return entry;
    }
    return nullptr;
}

} // namespace

std::span<const SceneEntry> halcyraScenes() {
    return kHalcyra;
}

std::span<const SceneEntry> quellisScenes() {
    return kQuellis;
}

// A default span has no elements, so looping over it does nothing. allScenes() does not include
// these rows.
std::span<const SceneEntry> otherScenes() {
    return {};
}

// Builds a new vector on each call, holding addresses of table rows instead of copies. Callers can
// therefore keep the pointers after the vector is gone.
std::vector<const SceneEntry*> allScenes() {
    std::vector<const SceneEntry*> all;
    for (const SceneEntry& entry : halcyraScenes())
        all.push_back(&entry);
    for (const SceneEntry& entry : quellisScenes())
        all.push_back(&entry);
    return all;
}

std::string_view sceneTitle(std::string_view id) {
    // Matching is case-sensitive: "worms" gives "Noodles", while "Worms" gives empty text.
    for (const Title& title : kTitles) {
        if (title.id == id)
            return title.name;
    }
    return {};
}

std::string_view sceneNamed(std::string_view name) {
    const std::vector<const SceneEntry*> all = allScenes();
    if (all.empty())
        return {};
    // Returns the table's own id text instead of the caller's name, whose storage may not last.
    // "ink" gives "ink"; "Ink" or an empty name falls through to the first row, "linkedrings".
    if (const SceneEntry* entry = name.empty() ? nullptr : entryNamed(name))
        return entry->info->id;
    return all.front()->info ? std::string_view(all.front()->info->id) : std::string_view();
}

std::string_view requestedScene(std::string_view requested, std::string_view current, bool holdBack) {
    // Asking for the scene already current counts as no change, so repeating a request does not
    // restart it through this answer.
    if (holdBack || requested.empty() || requested == current)
        return {};
    // An unknown id gives empty text and not the first scene, so a mistyped request asks for no
    // change. With "flower" current, "ink" gives "ink" and "inkk" gives nothing.
    const SceneEntry* entry = entryNamed(requested);
    return entry ? std::string_view(entry->info->id) : std::string_view();
}

} // namespace zq
