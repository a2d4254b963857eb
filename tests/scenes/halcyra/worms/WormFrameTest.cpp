// The frame's lists from the field: the depth bands, who is left out, the points and lights of each
// worm, where a point lands on the picture, the motes' bands, and the colour table.
#include "scenes/halcyra/shared/FilmColours.h"
#include "scenes/halcyra/worms/WormField.h"
#include "scenes/halcyra/worms/WormFrame.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using zq::Worm;
using zq::WormField;
using zq::WormFrameLists;
using zq::WormVec3;

// A field seen from its start at 1280 x 720 (a focal length of 1408), holding no worms or motes.
WormField emptyField()
{
    WormField field(0x6F726D73, 0x6F723778, 0x6F726D64);
    field.prepare(1280.0f, 720.0f, 1);
    field.worms.clear();
    field.motes.clear();
    return field;
}

// A worm lying straight along the eye's view, its head farthest, with a body 6.3 units long (point
// i 0.1 units nearer than point i - 1) and no wave, whose home lies `depth` ahead of the eye.
Worm straightWorm(const WormField& field, double depth, int colour = 0)
{
    Worm w;
    w.colour = colour;
    w.length = 6.3;
    w.thickness = 0.0;
    w.age = 10.0;
    w.travelled = 10.0;
    w.trail.push_back({0.0, WormVec3{}, field.right, field.up});
    w.trail.push_back({10.0, 10.0 * field.forward, field.right, field.up});
    w.centre = (10.0 - 3.15) * field.forward;
    w.home = field.eye + depth * field.forward;
    return w;
}

TEST(WormFrame, TheDepthBandsSetSizeLightAndTint)
{
    struct Case {
        double depth;
        float size, light, tint[3];
    };
    const Case cases[] = {
        {2.0, 6.0f, 14.0f, {0.55f, 0.7f, 0.8f}},
        {4.0, 6.0f, 14.0f, {0.55f, 0.7f, 0.8f}},
        {5.5, 3.4f, 11.0f, {0.775f, 0.85f, 0.9f}},
        {9.0, 0.8f, 8.0f, {1.0f, 1.0f, 1.0f}},
        {14.0, 1.3f, 9.5f, {0.84f, 0.91f, 0.975f}},
        {27.0, 3.4f, 15.0f, {0.34f, 0.5f, 0.64f}},
        {40.0, 3.4f, 15.0f, {0.34f, 0.5f, 0.64f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        WormField field = emptyField();
        field.worms.push_back(straightWorm(field, c.depth));
        WormFrameLists lists;
        field.collectFrame(lists);
        ASSERT_EQ(lists.instances.size(), 1u);
        const zq::WormInstance& worm = lists.instances[0];
        EXPECT_FLOAT_EQ(worm.size, c.size);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_FLOAT_EQ(worm.tint[ch], c.tint[ch]) << ch;
        ASSERT_FALSE(lists.sprites.empty());
        for (const zq::WormSprite& s : lists.sprites)
            EXPECT_FLOAT_EQ(s.size, c.light);
    }
}

TEST(WormFrame, WormsBarelyShownAddNothing)
{
    struct Case {
        const char* what;
        double depth;
        bool dying;
        double dyingTime;
    };
    const Case cases[] = {
        {"60 units ahead", 60.0, false, 0.0},
        {"just short of 60, under 0.005", 59.9, false, 0.0},
        {"three units behind the eye", -3.0, false, 0.0},
        {"faded out", 10.0, true, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WormField field = emptyField();
        Worm hidden = straightWorm(field, c.depth);
        hidden.dying = c.dying;
        hidden.dyingTime = c.dyingTime;
        field.worms.push_back(hidden);
        WormFrameLists lists;
        field.collectFrame(lists);
        EXPECT_TRUE(lists.instances.empty());
        EXPECT_TRUE(lists.points.empty());
        EXPECT_TRUE(lists.sprites.empty());
    }
}

TEST(WormFrame, EveryWormKeepsItsSixtyFourPointsEvenWithoutLights)
{
    WormField field = emptyField();
    // Nearer first in the vector, yet drawn last: the worm at depth 0 reaches from 3.15 units ahead
    // to 3.15 behind, so only its points 0 to 28 lie 0.3 or more ahead and light, and of its soft
    // lights only the first nine.
    Worm close = straightWorm(field, 0.0, 2);
    field.worms.push_back(close);
    field.worms.push_back(straightWorm(field, 10.0, 1));
    field.phase = 1.5;
    WormFrameLists lists;
    field.collectFrame(lists);

    ASSERT_EQ(lists.instances.size(), 2u);
    EXPECT_EQ(lists.instances[0].colourGroup, 1.0f);
    EXPECT_EQ(lists.instances[0].firstPoint, 0u);
    EXPECT_EQ(lists.instances[1].colourGroup, 2.0f);
    EXPECT_EQ(lists.instances[1].firstPoint, 64u);
    EXPECT_EQ(lists.instances[1].phase, 1.5f);
    EXPECT_FLOAT_EQ(lists.instances[1].visibility, static_cast<float>(zq::visibility(close, 0.0)));
    ASSERT_EQ(lists.points.size(), 128u);
    EXPECT_EQ(lists.sprites.size(), 84u + 29u + 9u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(lists.points[64 + i].z, 3.15 - 0.1 * i, 1e-5) << i;
        EXPECT_EQ(lists.points[64 + i].along, static_cast<float>(i / 63.0)) << i;
        EXPECT_NEAR(lists.points[64 + i].x, 0.0, 1e-6);
    }
    // The body lights of a worm in the picture's centre, coloured by its group and visibility.
    const zq::WormSprite& head = lists.sprites[84];
    EXPECT_FLOAT_EQ(head.x, 640.0f);
    EXPECT_FLOAT_EQ(head.y, 360.0f);
    const float strength = static_cast<float>(zq::visibility(close, 0.0) * 7.562500000000001);
    EXPECT_FLOAT_EQ(head.red, 0.35f * strength * 0.55f);
    EXPECT_FLOAT_EQ(head.blue, 1.0f * strength * 0.8f);
    // A soft light's colour has the same brightness whatever its hue.
    for (size_t i = 64; i < 84; ++i) {
        const zq::WormSprite& s = lists.sprites[i];
        EXPECT_NEAR(0.2126f * s.red + 0.7152f * s.green + 0.0722f * s.blue, 0.55f * 22.0f, 1e-3) << i;
    }
}

TEST(WormFrame, PointsLandOnThePictureAndMotesFindTheirBands)
{
    struct Case {
        float x, y, z, size;
        bool nearList;
        float px, py, pixels, brightness;
        std::array<float, 3> tint;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 10.0f, 1.0f, true, 780.8f, 219.2f, 0.8f, 0.5f, {1.0f, 1.0f, 1.0f}},
        {0.0f, 0.0f, 11.0f, 1.0f, false, 640.0f, 360.0f, 1.8f, 5.0f / 11.0f, {0.68f, 0.82f, 0.95f}},
        {-2.0f, 0.5f, 1.2f, 0.5f, true, 640.0f - 1408.0f * 2.0f / 1.2f, 360.0f - 1408.0f * 0.5f / 1.2f, 6.0f,
         0.8f, {0.55f, 0.7f, 0.8f}},
        {0.0f, 0.0f, 3.99f, 1.0f, true, 640.0f, 360.0f, 6.0f, 1.25313282f, {0.55f, 0.7f, 0.8f}},
        {0.0f, 0.0f, 19.0f, 1.0f, false, 640.0f, 360.0f, 3.4f, 5.0f / 19.0f, {0.34f, 0.5f, 0.64f}},
        {0.0f, 0.0f, 100.0f, 1.0f, false, 640.0f, 360.0f, 3.4f, 0.08f, {0.34f, 0.5f, 0.64f}},
    };
    WormField field = emptyField();
    for (const Case& c : cases)
        field.motes.push_back({c.x, c.y, c.z, c.size});
    WormFrameLists lists;
    field.collectFrame(lists);
    ASSERT_EQ(lists.nearMotes.size() + lists.farMotes.size(), std::size(cases));
    size_t nearAt = 0, farAt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        const zq::WormSprite& s = c.nearList ? lists.nearMotes.at(nearAt++) : lists.farMotes.at(farAt++);
        EXPECT_FLOAT_EQ(s.x, c.px);
        EXPECT_FLOAT_EQ(s.y, c.py);
        EXPECT_FLOAT_EQ(s.size, c.pixels);
        EXPECT_FLOAT_EQ(s.red, 0.12f * c.brightness * c.tint[0]);
        EXPECT_FLOAT_EQ(s.green, 0.18f * c.brightness * c.tint[1]);
        EXPECT_FLOAT_EQ(s.blue, 0.22f * c.brightness * c.tint[2]);
    }
}

TEST(WormFrame, TheListsAreEmptiedEachFrameAndTheWormsComeFarToNear)
{
    WormField field(0x6F726D73, 0x6F723778, 0x6F726D64);
    field.prepare(1280.0f, 720.0f, 110);
    WormFrameLists lists;
    field.collectFrame(lists);
    field.collectFrame(lists);
    ASSERT_GT(lists.instances.size(), 50u);
    EXPECT_EQ(lists.points.size(), 64 * lists.instances.size());
    EXPECT_LE(lists.sprites.size(), 84 * lists.instances.size());
    EXPECT_EQ(lists.nearMotes.size() + lists.farMotes.size(), 2400u);
    // Far to near: a worm's points lie around its home, within the wave's reach of it.
    float farthest = 1e9f;
    for (const zq::WormInstance& worm : lists.instances) {
        float mean = 0.0f;
        for (int i = 0; i < 64; ++i)
            mean += lists.points[worm.firstPoint + i].z / 64.0f;
        EXPECT_LE(mean, farthest + 0.3f);
        farthest = std::min(farthest, mean);
    }
}

TEST(WormFrame, TheColourTableIsTheFilmTableInFourFloats)
{
    const std::vector<std::array<float, 4>> table = zq::wormFilmColours();
    ASSERT_EQ(table.size() * sizeof table[0], 32768u);
    const zq::FilmTable& film = zq::filmColours();
    float largest = 0.0f;
    for (size_t j = 0; j < table.size(); ++j) {
        ASSERT_EQ(table[j], (std::array<float, 4>{film[j][0], film[j][1], film[j][2], 0.0f})) << j;
        largest = std::max({largest, table[j][0], table[j][1], table[j][2]});
    }
    EXPECT_EQ(largest, 1.0f);
}

} // namespace
