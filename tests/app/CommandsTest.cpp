// The command and key tables, the next / previous count, the pause rule and the About text; the
// actions that start makings run on rows whose making waits for the test, so no graphics are made.

#include "scenes/framework/SceneCatalogue.h"
#include "scenes/framework/Scene.h"
#include "tests/app/PlaceFakes.h"
#include "app/Commands.h"
#include "app/Menus.h"
#include "app/MolloPlace.h"
#include "app/RunState.h"
#include "app/SceneMaking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zq::win {
namespace {

using Kind = Action::Kind;

TEST(CommandTable, EachNumberGivesItsActionAndOthersGiveNothing) {
    const struct {
        uint32_t command;
        uint64_t scenes;
        Action expected;
    } cases[] = {
        {1300, 5, {Kind::nextScene, 0}},
        {1301, 5, {Kind::previousScene, 0}},
        {2000, 5, {Kind::toggleFullScreen, 0}},
        {2001, 5, {Kind::toggleLiveWallpaper, 0}},
        {2002, 5, {Kind::togglePause, 0}},
        {2010, 5, {Kind::oneMonitor, 0}},
        {2011, 5, {Kind::spanAllMonitors, 0}},
        {2012, 5, {Kind::repeatOnEachMonitor, 0}},
        {2200, 5, {Kind::toggleFrameRate, 0}},
        {2300, 5, {Kind::about, 0}},
        {2400, 5, {Kind::exit, 0}},
        {3000, 5, {Kind::chooseScene, 0}},
        {3004, 5, {Kind::chooseScene, 4}},
        {3005, 5, {}},          // past the catalogue
        {3000, 0, {}},          // no catalogue
        {3191, 191, {}},        // fewer than 192 rows
        {3191, 192, {Kind::chooseScene, 191}},
        {3192, 1000, {}},       // past the 192 numbers, however long the catalogue
        {3255, 1000, {}},
        {2999, 5, {}},
        {0, 5, {}},
        {1302, 5, {}},
        {0xFFFFFFFFu, 1000, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandAction(c.command, c.scenes), c.expected) << c.command << " with " << c.scenes << " scenes";
}

TEST(KeyTable, ModifiersFullScreenAndTheOrderOfTheRules) {
    const struct {
        orv::win::KeyPress key;
        bool fullScreen;
        Kind expected;
    } cases[] = {
        {{122, 0, 0}, false, Kind::toggleFullScreen},
        {{122, 1, 0}, false, Kind::toggleFullScreen}, // Alt+F11
        {{122, 0, 1}, true, Kind::toggleFullScreen},  // Ctrl+F11
        {{13, 1, 0}, false, Kind::toggleFullScreen},  // Alt+Enter
        {{13, 0, 0}, false, Kind::none},
        {{13, 0, 1}, false, Kind::none},
        {{27, 0, 0}, true, Kind::leaveFullScreen},
        {{27, 0, 0}, false, Kind::none},
        {{27, 0, 1}, true, Kind::none}, // Ctrl+Esc
        {{32, 0, 0}, false, Kind::togglePause},
        {{32, 0, 1}, false, Kind::none}, // Ctrl+Space
        {{37, 0, 0}, true, Kind::previousScene},
        {{39, 0, 0}, false, Kind::nextScene},
        {{39, 1, 0}, false, Kind::none}, // Alt+Right
        {{38, 0, 0}, false, Kind::none},
        {{65, 0, 0}, false, Kind::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyAction(c.key, c.fullScreen).kind, c.expected)
            << "key " << c.key.virtualKey << " alt " << int(c.key.system) << " ctrl " << int(c.key.control);
}

TEST(SceneCount, NextAndPreviousWrapAtBothEnds) {
    EXPECT_EQ(nextSceneOf(4, 5), 0u);
    EXPECT_EQ(nextSceneOf(0, 5), 1u);
    EXPECT_EQ(previousSceneOf(0, 5), 4u);
    EXPECT_EQ(previousSceneOf(3, 5), 2u);
    EXPECT_EQ(nextSceneOf(0, 1), 0u);
    EXPECT_EQ(previousSceneOf(0, 1), 0u);
    // A base past the catalogue counts from its remainder; no rows give 0.
    EXPECT_EQ(nextSceneOf(7, 5), 3u);
    EXPECT_EQ(previousSceneOf(5, 5), 4u);
    EXPECT_EQ(nextSceneOf(3, 0), 0u);
    EXPECT_EQ(previousSceneOf(3, 0), 0u);
}

TEST(FindScene, FirstWholeEqualIdOrNone) {
    const std::vector<std::string> ids = {"ab", "a", "b", "a"};
    EXPECT_EQ(findScene(ids, "a"), 1u);
    EXPECT_EQ(findScene(ids, "ab"), 0u);
    EXPECT_EQ(findScene(ids, std::string_view("a\0", 2)), std::nullopt);
    EXPECT_EQ(findScene(ids, ""), std::nullopt);
    EXPECT_EQ(findScene({}, "a"), std::nullopt);
}

TEST(AboutText, VersionProcessorBuildAndTheSentence) {
    const std::string tail = ".\n\n  Mollo listens to nothing: no sound of this computer is ever heard by it, and each scene "
                             "moves at its own pace.";
    EXPECT_EQ(aboutText("1.0.0", "Mollo abc, the engine abc", "x86-64"),
              "Mollo for Linux 1.0.0 (x86-64), built from Mollo abc, the engine abc" + tail);
    EXPECT_EQ(aboutText("1.0.0", "", "x86-64"), "Mollo for Linux 1.0.0 (x86-64)" + tail);
}

std::atomic<bool> released{false};

std::unique_ptr<zq::Scene> waitThenNothing() {
    while (!released.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return nullptr;
}

const zq::SceneInfo kInfos[4] = {{"a", "", 0, 0, {}}, {"b", "", 0, 0, {}}, {"c", "", 0, 0, {}}, {"d", "", 0, 0, {}}};
const zq::SceneEntry kRows[4] = {{&kInfos[0], waitThenNothing, {}},
                                 {&kInfos[1], waitThenNothing, {}},
                                 {&kInfos[2], waitThenNothing, {}},
                                 {&kInfos[3], waitThenNothing, {}}};

class Performing : public ::testing::Test {
protected:
    void SetUp() override {
        released = false;
        for (const zq::SceneEntry& row : kRows) {
            state.catalogue.push_back(&row);
            state.sceneIds.push_back(row.info->id);
            state.sceneTitles.push_back(row.info->id);
        }
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override {
        ::testing::internal::GetCapturedStdout();
        released = true;
        state.making.reset();
        state.setAside.clear();
    }
    RunState state;
};

TEST_F(Performing, RightPressedQuicklyWhileAMakingRunsMovesThePendingChoiceFromTheSceneBeingMade) {
    state.sceneIndex = 3;
    perform(state, keyAction({39, 0, 0}, false), 1.0); // from the current scene: d -> a, made at once
    ASSERT_TRUE(state.making);
    EXPECT_EQ(state.making->index, 0u);
    EXPECT_FALSE(state.pendingWaiting);
    for (uint64_t expected : {1u, 2u, 3u}) {
        perform(state, keyAction({39, 0, 0}, false), 1.0);
        EXPECT_TRUE(state.pendingWaiting);
        EXPECT_EQ(state.pendingScene, expected);
    }
    EXPECT_EQ(state.making->index, 0u);
    perform(state, keyAction({39, 0, 0}, false), 1.0); // wraps from the last pending choice
    EXPECT_EQ(state.pendingScene, 0u);
    perform(state, keyAction({37, 0, 0}, false), 1.0);
    perform(state, keyAction({37, 0, 0}, false), 1.0);
    EXPECT_EQ(state.pendingScene, 2u);
}

TEST_F(Performing, LeftOnTheFirstSceneChoosesTheLastAndChoicesPastTheCatalogueDoNothing) {
    state.sceneIndex = 0;
    perform(state, Action{Kind::chooseScene, 4}, 1.0);
    EXPECT_FALSE(state.making);
    perform(state, commandAction(1301, state.catalogue.size()), 1.0);
    ASSERT_TRUE(state.making);
    EXPECT_EQ(state.making->index, 3u);
    perform(state, commandAction(3001, state.catalogue.size()), 1.0);
    EXPECT_TRUE(state.pendingWaiting);
    EXPECT_EQ(state.pendingScene, 1u);
}

TEST_F(Performing, PauseNeedsAPlaceAndEndingItMakesTheNextStepOneSixtieth) {
    // Before the first scene has been made: Space leaves the program unpaused.
    perform(state, keyAction({32, 0, 0}, false), 2.0);
    EXPECT_FALSE(state.paused);
    EXPECT_TRUE(state.repeatLast);
    // Paused without a place (after a draw failure): the pause can still be ended.
    state.paused = true;
    state.repeatLast = false;
    perform(state, commandAction(2002, 4), 2.0);
    EXPECT_FALSE(state.paused);
    EXPECT_TRUE(state.repeatLast);
    EXPECT_DOUBLE_EQ(state.lastStepAt, 2.0 - 1.0 / 60.0);
}

constexpr zq::SceneParameter kNoParameters[1] = {{"unused", 0, 1, 0, 0, -1}};

class StillScene final : public zq::Scene {
public:
    StillScene() : Scene(kNoParameters) {}
    bool make(const orv::EffectSetup&) override { return true; }
    void advance(double) override {}
    void drawFinal(const orv::FinalDraw&) override {}
};
std::unique_ptr<zq::Scene> makeStill() {
    return std::make_unique<StillScene>();
}

// The menus' snapshot of the state: the mark stays on the scene shown while other scenes are made
// or wait, and no scene is marked (and pause is not offered) while nothing is shown.
TEST_F(Performing, TheMenuMarksTheSceneShownUntilTheNextIsMade) {
    const std::vector<orv::win::MenuEntry> none = buildMenus(menuModel(state));
    for (const orv::win::MenuEntry& entry : none) {
        if (entry.command >= Command::firstScene) {
            EXPECT_FALSE(entry.checked) << entry.text;
        }
        if (entry.command == Command::pause) {
            EXPECT_FALSE(entry.enabled);
        }
    }

    test::PlaceDevice device;
    const zq::SceneEntry shown{state.catalogue[1]->info, makeStill, {}};
    std::string error;
    state.place = MolloPlace::make(shown, device, nullptr, {64, 32}, error);
    ASSERT_TRUE(state.place) << error;
    state.sceneIndex = 1;
    perform(state, commandAction(3002, 4), 1.0); // made now
    perform(state, commandAction(3003, 4), 1.0); // waits for it
    ASSERT_TRUE(state.making);
    ASSERT_TRUE(state.pendingWaiting);
    const MenuModel model = menuModel(state);
    EXPECT_TRUE(model.hasCheckedScene);
    EXPECT_EQ(model.checkedScene, 1u);
    EXPECT_EQ(model.titles, state.sceneTitles);
    EXPECT_FALSE(model.fullScreen); // no window: nothing of it is marked
    EXPECT_FALSE(model.liveWallpaper);
    // The settings' choice alone does not make the program the live wallpaper.
    state.isLiveWallpaper = true;
    EXPECT_FALSE(menuModel(state).liveWallpaper);
    perform(state, keyAction({32, 0, 0}, false), 1.0);
    EXPECT_TRUE(menuModel(state).paused);
    state.place.reset();
}

// While a scene's film is shown, next and previous count from the film's scene, the menu marks it,
// and choosing a scene leaves the film (a film whose id is not in the catalogue counts for nothing).
TEST_F(Performing, AFilmShownIsWhereTheCountStartsAndChoosingASceneLeavesIt) {
    state.sceneIndex = 0;
    state.filmScene = "c";
    EXPECT_EQ(stepBase(state), 2u);
    const MenuModel model = menuModel(state);
    EXPECT_TRUE(model.hasCheckedScene);
    EXPECT_EQ(model.checkedScene, 2u);

    state.repeatLast = false;
    perform(state, keyAction({39, 0, 0}, false), 1.0);
    ASSERT_TRUE(state.making);
    EXPECT_EQ(state.making->index, 3u);
    EXPECT_TRUE(state.filmScene.empty());
    EXPECT_TRUE(state.repeatLast) << "the film's leaving shows the kept picture again";

    state.filmScene = "not a scene";
    EXPECT_EQ(stepBase(state), 3u) << "counted from the making";
    EXPECT_FALSE(menuModel(state).hasCheckedScene);
}

TEST_F(Performing, TheFrameRateSwitchFlipsAndAsksForTheReadoutAtOnce) {
    state.shownTimesTrimmedAt = 5.0;
    perform(state, commandAction(2200, 4), 6.0);
    EXPECT_TRUE(state.showFrameRate);
    EXPECT_EQ(state.shownTimesTrimmedAt, -1.0);
    perform(state, commandAction(2200, 4), 6.0);
    EXPECT_FALSE(state.showFrameRate);
}

} // namespace
} // namespace zq::win
