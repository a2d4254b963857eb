// Pictures of a catalogue scene at chosen times, for people to look at while working on a scene:
// drawn through the program's place on lavapipe as the scene check draws them. Not a test; run as
//   STILL_SCENE=<id> [STILL_W=640 STILL_H=360 STILL_PREFIX=/tmp/still STILL_TIMES=0,2.5] scene_stills
// which writes <prefix>-<seconds>.png for each time, stepping the scene by at most a quarter second
// at a time from its start. ZQ_SAME_START or ZQ_START_SEED choose the start as in the program.

#include "tests/scenes/support/PlacePictures.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::string setting(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value ? value : otherwise;
}

} // namespace

TEST(SceneStills, Write) {
    const char* id = std::getenv("STILL_SCENE");
    if (!id)
        GTEST_SKIP() << "STILL_SCENE unset";
    const orv::PixelSize size{uint32_t(std::atoi(setting("STILL_W", "640").c_str())),
                              uint32_t(std::atoi(setting("STILL_H", "360").c_str()))};
    const std::string prefix = setting("STILL_PREFIX", "/tmp/still");
    const std::string times = setting("STILL_TIMES", "0");
    zq::test::PlacePictures pictures(MOLLO_SHADER_FOLDER);
    ASSERT_TRUE(pictures.ok());
    const zq::SceneEntry* row = zq::test::catalogueRow(id);
    ASSERT_NE(row, nullptr) << id;
    std::string error;
    std::unique_ptr<zq::win::MolloPlace> place = pictures.place(*row, size, true, error);
    ASSERT_NE(place, nullptr) << error;
    double at = 0.0;
    size_t from = 0;
    while (from < times.size()) {
        size_t comma = times.find(',', from);
        if (comma == std::string::npos)
            comma = times.size();
        const std::string t = times.substr(from, comma - from);
        from = comma + 1;
        const double until = std::atof(t.c_str());
        while (at < until - 1e-9) {
            const double dt = std::min(0.25, until - at);
            at += dt;
            place->step(at, dt);
        }
        zq::test::ScenePicture picture;
        ASSERT_TRUE(pictures.draw(*place, size, picture));
        ASSERT_TRUE(zq::test::writeViewingPng(picture, prefix + "-" + t + ".png"));
    }
    place.reset();
    EXPECT_EQ(pictures.validationErrors(), 0u);
}
