// Scene makings that make real places, on lavapipe with validation on: a made place becomes the
// current place and replaces the one before it, a failed making keeps the place that plays on, and
// the notice kept from a set-aside making is let go when the next place is made.

#include "render/vulkan/device/VulkanDevice.h"
#include "scenes/framework/SceneCatalogue.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"
#include "app/Clock.h"
#include "app/RunState.h"
#include "app/SceneMaking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zq::win {
namespace {

using namespace orv::vulkan;
using namespace orv::vulkan::test;

constexpr zq::SceneParameter kNoParameters[1] = {{"unused", 0, 1, 0, 0, -1}};
class QuietScene final : public zq::Scene {
public:
    QuietScene() : Scene(kNoParameters) {}
    bool make(const orv::EffectSetup&) override { return true; }
    void advance(double) override {}
    void drawFinal(const orv::FinalDraw&) override {}
};
std::unique_ptr<zq::Scene> makeQuiet() {
    return std::make_unique<QuietScene>();
}
std::unique_ptr<zq::Scene> makeNothing() {
    return nullptr;
}

const zq::SceneInfo kInfos[3] = {{"first", "", 0, 0, {}}, {"broken", "", 0, 0, {}}, {"second", "", 0, 0, {}}};
const zq::SceneEntry kRows[3] = {{&kInfos[0], makeQuiet, {}}, {&kInfos[1], makeNothing, {}}, {&kInfos[2], makeQuiet, {}}};

class MakingsOnLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadVulkanForTests());
        DeviceOptions options = lavapipeOptions(capture);
        options.shaderFolder = MOLLO_SHADER_FOLDER;
        std::string error;
        state.device = VulkanDevice::create(options, error);
        ASSERT_TRUE(state.device) << error;
        for (const zq::SceneEntry& row : kRows) {
            state.catalogue.push_back(&row);
            state.sceneIds.push_back(row.info->id);
            state.sceneTitles.push_back(std::string("Title ") + row.info->id);
        }
        state.largestArea = {64, 32};
    }
    void TearDown() override {
        state.making.reset();
        state.place.reset();
        state.device.reset();
        EXPECT_EQ(capture.validationErrors(), 0u);
    }
    // Makes `scene` to its end and looks after it once; the log of that turn.
    std::string makeToTheEnd(uint64_t scene) {
        ::testing::internal::CaptureStdout();
        startMaking(state, scene);
        while (state.making && !state.making->done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lookAfterMakings(state, secondsSinceStart());
        return ::testing::internal::GetCapturedStdout();
    }

    MessageCapture capture;
    RunState state;
};

TEST_F(MakingsOnLavapipe, AMadePlaceReplacesTheOldOneAndAFailureKeepsIt) {
    std::string log = makeToTheEnd(0);
    ASSERT_TRUE(state.place) << log;
    EXPECT_NE(log.find("scene: first made in "), std::string::npos) << log;
    EXPECT_EQ(state.sceneIndex.load(), 0u);
    EXPECT_FALSE(state.making);
    MolloPlace* first = state.place.get();
    EXPECT_EQ(first->size.width, 64u);

    log = makeToTheEnd(1);
    EXPECT_NE(log.find("scene: broken could not be made ("), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(" s): the table made nothing for broken\n")) << log;
    EXPECT_EQ(state.place.get(), first);
    EXPECT_EQ(state.sceneIndex.load(), 0u);

    state.notice = "kept from a set-aside making";
    log = makeToTheEnd(2);
    ASSERT_TRUE(state.place) << log;
    EXPECT_NE(state.place.get(), first);
    EXPECT_STREQ(state.place->id(), "second");
    EXPECT_EQ(state.sceneIndex.load(), 2u);
    EXPECT_TRUE(state.notice.empty());
    EXPECT_TRUE(allMakingsDone(state));
}

} // namespace
} // namespace zq::win
