// The scene catalogue: its rows in order with their settings, the display names, and the look-ups
// the application resolves scene choices with.

#include "scenes/framework/SceneCatalogue.h"
#include "scenes/halcyra/combjellies/CombJelliesScene.h"
#include "scenes/halcyra/diatoms/DiatomsScene.h"
#include "scenes/halcyra/jellyfish/JelliesScene.h"
#include "scenes/halcyra/juliajellies/JuliaJelliesScene.h"
#include "scenes/halcyra/linkedrings/RingsScene.h"
#include "scenes/halcyra/mantas/MantasScene.h"
#include "scenes/halcyra/nautilus/NautilusScene.h"
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "scenes/halcyra/seabed/RaysScene.h"
#include "scenes/halcyra/worms/WormsScene.h"
#include "scenes/quellis/chessboard/ChessboardScene.h"
#include "scenes/quellis/flower/FlowerScene.h"
#include "scenes/quellis/ink/InkScene.h"
#include "scenes/quellis/mandala/SandMandalaScene.h"
#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"
#include "scenes/quellis/rabbithole/RabbitHoleScene.h"
#include "scenes/quellis/teacups/TeacupsScene.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

// What the test expects of one catalogue entry. The id, fills and depth are held against the
// entry's own info, while the title is held against what sceneTitle returns for the id. A row's
// position counts too, because rows are matched to allScenes() by index.
struct Row {
    const char* id;
    int fills;
    int depth;
    const char* title;
};

// In catalogue order.
const Row kRows[] = {
    {"linkedrings", 0, 0, "Rings"},   {"worms", 0, 0, "Noodles"},        {"diatoms", 0, 0, "Diatoms"},
    {"jellyfish", 0, 0, "Jellyfish"}, {"mantas", 0, 0, "Mantas"},        {"seabed", 0, 0, "Seabed"},
    {"juliajellies", 1, 0, "Julia Jelly"}, {"nautilus", 1, 0, "Nautilus"}, {"combjellies", 1, 0, "Comb Jellies"},
    {"seaangels", 1, 0, "Sea Angels"}, {"flower", 1, 0, "Flower"},       {"ink", 1, 0, "Ink"},
    {"chessboard", 1, 1, "Chess"},    {"carouselzoom", 1, 1, "Carousels"}, {"teacups", 1, 1, "Teacups"},
    {"rabbithole", 1, 1, "Rabbit Hole"}, {"mandala", 1, 0, "Mandala"},
};

} // namespace

TEST(SceneCatalogue, RowsInOrderWithTheirSettings) {
    // The group sizes fix the boundary used below: ten Halcyra rows at indices 0 to 9, then seven
    // Quellis rows at 10 to 16, seventeen in all with the third group empty.
    EXPECT_EQ(zq::halcyraScenes().size(), 10u);
    EXPECT_EQ(zq::quellisScenes().size(), 7u);
    EXPECT_TRUE(zq::otherScenes().empty());
    const auto all = zq::allScenes();
    // Fatal, because the loop runs to all.size() while indexing kRows; a longer catalogue would
    // read past the table's end.
    ASSERT_EQ(all.size(), std::size(kRows));
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(kRows[i].id);
        ASSERT_NE(all[i]->info, nullptr);
        EXPECT_STREQ(all[i]->info->id, kRows[i].id);
        EXPECT_EQ(all[i]->info->fillsPicture, kRows[i].fills);
        EXPECT_EQ(all[i]->info->needsDepth, kRows[i].depth);
        const std::string description = all[i]->info->description;
        // The prefix follows the group boundary: index 9, seaangels, must still begin with
        // "Halcyra: " and index 10, flower, with "Quellis: ". A scene added to the first group
        // moves this 10 and the one in all[10] below.
        EXPECT_TRUE(description.starts_with(i < 10 ? "Halcyra: " : "Quellis: ")) << description;
        EXPECT_EQ(zq::sceneTitle(kRows[i].id), kRows[i].title);
        for (uintptr_t word : all[i]->unused)
            EXPECT_EQ(word, 0u);
    }
    // Addresses are compared, not contents: allScenes() must point at the groups' own entries, so
    // a list built from copies would fail here.
    EXPECT_EQ(zq::halcyraScenes().data(), all[0]);
    EXPECT_EQ(zq::quellisScenes().data(), all[10]);
}

TEST(SceneCatalogue, EveryRowsFactoryMakesItsScene) {
    // An id that matches no entry gives a null factory, which the loop below stops on before
    // calling it.
    auto factoryOf = [](std::string_view id) {
        for (const zq::SceneEntry* entry : zq::allScenes())
            if (id == entry->info->id)
                return entry->factory;
        return zq::SceneFactory{};
    };
    struct Made {
        const char* id;
        const std::type_info& type;
    };
    // Looked up by id, so the order here is free, unlike that of kRows. A new scene needs a row in
    // both tables; nothing here compares this table's length with the catalogue's.
    const Made made[] = {{"linkedrings", typeid(zq::RingsScene)},
                         {"jellyfish", typeid(zq::JelliesScene)},
                         {"juliajellies", typeid(zq::JuliaJelliesScene)},
                         {"nautilus", typeid(zq::NautilusScene)},
                         {"flower", typeid(zq::FlowerScene)},
                         {"ink", typeid(zq::InkScene)},
                         {"mandala", typeid(zq::SandMandalaScene)},
                         {"worms", typeid(zq::WormsScene)},
                         {"combjellies", typeid(zq::CombJelliesScene)},
                         {"seaangels", typeid(zq::SeaAngelsScene)},
                         {"mantas", typeid(zq::MantasScene)},
                         {"diatoms", typeid(zq::DiatomsScene)},
                         {"rabbithole", typeid(zq::RabbitHoleScene)},
                         {"chessboard", typeid(zq::ChessboardScene)},
                         {"teacups", typeid(zq::TeacupsScene)},
                         {"carouselzoom", typeid(zq::CarouselZoomScene)},
                         {"seabed", typeid(zq::RaysScene)}};
    for (const Made& m : made) {
        SCOPED_TRACE(m.id);
        const zq::SceneFactory factory = factoryOf(m.id);
        ASSERT_NE(factory, nullptr);
        // Both scenes are alive at once, so different addresses prove that each call makes a new
        // object rather than handing out a shared one.
        std::unique_ptr<zq::Scene> a = factory();
        std::unique_ptr<zq::Scene> b = factory();
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.get(), b.get());
        // typeid of the dereferenced pointer gives the object's dynamic type, so the match is
        // exact: a class derived from the expected one would fail.
        EXPECT_EQ(typeid(*a), m.type);
    }
}

TEST(SceneCatalogue, LookUps) {
    // Matching is exact, in case and in trailing spaces, and whatever fails to match falls back to
    // the catalogue's first scene.
    EXPECT_EQ(zq::sceneNamed(""), "linkedrings");
    EXPECT_EQ(zq::sceneNamed("Worms"), "linkedrings");
    EXPECT_EQ(zq::sceneNamed("worms"), "worms");
    EXPECT_EQ(zq::sceneNamed("mandala"), "mandala");
    EXPECT_EQ(zq::sceneNamed("worms "), "linkedrings");

    struct Request {
        const char* requested;
        const char* current;
        bool holdBack;
        const char* result;
    };
    // An empty result means no change of scene: the request is already current, is held back, or
    // names no scene. Unlike sceneNamed, an unknown name does not fall back to linkedrings. With
    // nothing current, even linkedrings is returned as a change.
    const Request requests[] = {
        {"ink", "ink", false, ""},        {"ink", "worms", true, ""},   {"ink", "worms", false, "ink"},
        {"nosuch", "worms", false, ""},   {"", "worms", false, ""},     {"Ink", "worms", false, ""},
        {"linkedrings", "", false, "linkedrings"},
    };
    for (const Request& r : requests)
        EXPECT_EQ(zq::requestedScene(r.requested, r.current, r.holdBack), r.result)
            << r.requested << " over " << r.current << (r.holdBack ? " held back" : "");

    EXPECT_EQ(zq::sceneTitle("carouselzoom"), "Carousels");
    // The start of an id is not enough, and an unknown id gives an empty title rather than the
    // first scene's.
    EXPECT_EQ(zq::sceneTitle("carousel"), "");
    EXPECT_EQ(zq::sceneTitle("Ink"), "");
    EXPECT_EQ(zq::sceneTitle(""), "");
}

TEST(SceneCatalogue, TheUnreadRowBytes) {
    for (const zq::SceneEntry* entry : zq::allScenes()) {
        // Wrapped in a string_view so that the characters are compared, not the pointers. Only
        // carouselzoom holds 0 in the first byte; the other two bytes are 1 in every row.
        const bool carousel = std::string_view(entry->info->id) == "carouselzoom";
        EXPECT_EQ(entry->info->unused[0], carousel ? 0 : 1) << entry->info->id;
        EXPECT_EQ(entry->info->unused[1], 1);
        EXPECT_EQ(entry->info->unused[2], 1);
    }
}
