// What the mantas' shaders read: the water-film colours, the manta records and layer ranges, the
// bubble and snow lists with their layers, and the uniform block byte for byte.

#include "scenes/halcyra/mantas/MantasScene.h"
#include "scenes/halcyra/shared/FilmColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace {

using zq::MantaSchool;

// Stands in for a scene that draws: making succeeds without creating anything and the final draw
// does nothing, so the tests can call reseed, buildLists and fillUniforms and read the results
// from plain memory.
struct Mantas : zq::MantasScene {
    bool make(const orv::EffectSetup&) override { return true; }
    void drawFinal(const orv::FinalDraw&) override {}
};

// The float at byte `offset` of a record.
template <class T>
float at(const T& record, size_t offset) {
    // The bytes are copied instead of read through a float pointer, which the aliasing rules
    // forbid for an unrelated record type. Four bytes from the offset on must lie inside the
    // record.
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof v);
    return v;
}

// The film colour before the table's overall scaling, by a plain spectral sum written apart from
// the table's code: reflectance sin^2(2 pi 1.33 d / lambda), saturation 1.6, level 0.45.
std::array<double, 3> filmColour(double d) {
    // A bell curve with its peak at mu and two widths, s1 below the peak and s2 above it, since
    // the fitted colour matching curves are lopsided.
    auto g = [](double l, double mu, double s1, double s2) {
        const double t = (l - mu) / (l < mu ? s1 : s2);
        return std::exp(-0.5 * t * t);
    };
    double X = 0, Y = 0, Z = 0, N = 0;
    // The 101 samples run from 380 to 780 nm in steps of 4. The step's width is left out because
    // dividing by N cancels it.
    for (int s = 0; s <= 100; ++s) {
        const double l = 380 + 4 * s;
        const double y = 0.821 * g(l, 568.8, 46.9, 40.5) + 0.286 * g(l, 530.9, 16.3, 31.1);
        // The film's reflectance at this wavelength. For d = 100 and l = 532 the angle is 2 pi x
        // 133 / 532 = pi / 2, so a film of 100 nm reflects that green fully.
        const double w = std::pow(std::sin(2 * std::numbers::pi * 1.33 * d / l), 2);
        X += w * (1.056 * g(l, 599.8, 37.9, 31.0) + 0.362 * g(l, 442.0, 16.0, 26.7) - 0.065 * g(l, 501.1, 20.4, 26.2));
        Y += w * y;
        Z += w * (1.217 * g(l, 437.0, 11.8, 36.0) + 0.681 * g(l, 459.0, 26.0, 13.8));
        N += y;
    }
    // N is the sum for a surface that reflects everything, so such a surface would have Y = 1
    // whatever the sampling.
    X /= N, Y /= N, Z /= N;
    // From XYZ to linear red, green and blue. Colours outside what the three primaries can mix
    // come out negative in a channel and are cut to zero before the saturation is raised.
    std::array<double, 3> c = {std::max(0.0, 3.2406 * X - 1.5372 * Y - 0.4986 * Z),
                               std::max(0.0, -0.9689 * X + 1.8758 * Y + 0.0415 * Z),
                               std::max(0.0, 0.0557 * X - 0.2040 * Y + 1.0570 * Z)};
    auto luma = [](const std::array<double, 3>& v) { return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2]; };
    // The luma has to be kept before the loop, because the loop overwrites the channels it is
    // computed from. Stretching away from it by 1.6 can push a weak channel below zero again,
    // hence the second cut.
    const double L = luma(c);
    for (double& v : c)
        v = std::max(0.0, L + 1.6 * (v - L));
    // The luma is taken afresh, as the cuts above may have changed it. The added 0.05 keeps the
    // division finite for a nearly black film: a luma of 0.40 gives a factor of 0.45 / 0.45 = 1,
    // while one of 0 gives 9 and not infinity.
    const double level = 0.45 / (luma(c) + 0.05);
    for (double& v : c)
        v *= level;
    return c;
}

// Entry k stands for a thickness of 100 + 1200 k / 2047 nm, so entries 0 and 2047 are the two ends
// and entry 1000 is about 686 nm. The largest channel of the whole table must be exactly 1, which
// fixes the overall scale.
TEST(MantaFilm, TheTableSpansHundredToThirteenHundredNanometres) {
    const zq::FilmTable& table = zq::filmColours();
    float largest = 0.0f;
    for (const auto& entry : table)
        for (float c : entry) {
            ASSERT_GE(c, 0.0f);
            largest = std::max(largest, c);
        }
    EXPECT_EQ(largest, 1.0f);

    // Each entry is its film's colour under one common scale.
    const auto first = filmColour(100.0), last = filmColour(1300.0), middle = filmColour(100.0 + 1200.0 * 1000 / 2047);
    // The scale is read off one channel of the last entry. The other channels and entries then
    // have to agree with it, which would fail if entries were normalised one by one.
    const double scale = table[2047][1] / last[1];
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(table[0][c], first[c] * scale, 1e-5) << c;
        EXPECT_NEAR(table[2047][c], last[c] * scale, 1e-5) << c;
        EXPECT_NEAR(table[1000][c], middle[c] * scale, 1e-5) << c;
    }
}

// Each thread writes only its own slot of the array, and the slots are read after every thread has
// been joined, so the test itself needs no lock.
TEST(MantaFilm, ThreadsAskingAtOnceShareOneTable) {
    const zq::FilmTable* seen[4] = {};
    std::thread threads[4];
    for (int k = 0; k < 4; ++k)
        threads[k] = std::thread([&seen, k] { seen[k] = &zq::filmColours(); });
    for (auto& t : threads)
        t.join();
    for (const auto* table : seen)
        EXPECT_EQ(table, &zq::filmColours());
    // A table made afresh must match the shared one bit for bit, so building it has to be
    // repeatable and not merely close.
    EXPECT_EQ(std::memcmp(zq::filmColours().data(), zq::makeFilmColours().data(), sizeof(zq::FilmTable)), 0);
}

// The table of mantas runs from the farthest layer to the nearest, so the first index falls as the
// layer rises: layer 5 holds 0 to 6, layer 4 holds 7 to 12, and so on to layer 1 with 22 and 23.
// The counts add up to 24, and the empty layer 0 starts at 0.
TEST(MantaRecords, LayerRangesOfTheMantas) {
    int32_t first[6], count[6];
    zq::mantaLayerRanges(first, count);
    const int32_t wantFirst[6] = {0, 22, 18, 13, 7, 0}, wantCount[6] = {0, 2, 4, 5, 6, 7};
    for (int layer = 0; layer < 6; ++layer) {
        EXPECT_EQ(first[layer], wantFirst[layer]) << layer;
        EXPECT_EQ(count[layer], wantCount[layer]) << layer;
    }
}

TEST(MantaRecords, MantaRecordByteForByte) {
    MantaSchool school;
    zq::startSchool(school);
    school.position[5][0] = 1.5;
    school.position[5][1] = -2.0;
    school.position[5][2] = -30.0;
    school.rise = 0.75;
    school.riseSmooth = 0.25;
    school.heading[5] = std::numbers::pi / 2;
    school.pitch[5] = 0.1;
    // This cancels the pitch of 0.1, so with no roll and a quarter turn of heading the expected
    // axes hold only 0, 1 and -1.
    school.noseAngle = -0.1;
    school.roll[5] = 0.0;
    school.beatClock = 1.0;
    school.paceGlow = 0.19;
    const zq::MantaInstance r = zq::mantaInstance(school, 5);
    const zq::MantaRow& row = zq::mantaTable[5];
    // Six groups of four floats, 96 bytes. The height is -2.0 + 0.75 - 0.25 = -1.5, the position
    // with the rise less its smoothed follower. The stroke's place is the clock's quarter, 1.0 /
    // 4, less the row's offset. The shade 92 and the tint 0.75, 0.7, 1 come from row 5 of the
    // table.
    const float want[24] = {1.5f, -1.5f, -30.0f, float(row.size),
                            0.0f, 0.0f,  1.0f,   0.0f,
                            0.0f, 1.0f,  0.0f,   0.0f,
                            -1.0f, 0.0f, 0.0f,   0.0f,
                            float(0.25 - row.stroke + 1.0 - 1.0), 0.19f, 92.0f, 0.0f,
                            0.75f, 0.7f, 1.0f, 0.0f};
    for (int k = 0; k < 24; ++k)
        EXPECT_NEAR(at(r, 4 * k), want[k], 1e-6) << "byte " << 4 * k;

    // The axes are a rotation: orthonormal rows for any angles.
    float m[3][3];
    // Heading, pitch and roll are all different from zero here, so a swapped order or sign in the
    // product shows, which the quarter turn above could hide.
    zq::mantaAxes(2.0, -0.3, 0.4, m);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(m[a][0] * m[b][0] + m[a][1] * m[b][1] + m[a][2] * m[b][2], a == b ? 1.0 : 0.0, 1e-6);
    // Ry Rx Rz: the third column is the pitched forward axis turned by the heading.
    EXPECT_NEAR(m[0][2], std::sin(2.0) * std::cos(-0.3), 1e-6);
    // This entry is minus the sine of the pitch: -sin(-0.3) = sin 0.3.
    EXPECT_NEAR(m[1][2], std::sin(0.3), 1e-6);
    EXPECT_NEAR(m[1][0], std::cos(-0.3) * std::sin(0.4), 1e-6);
}

TEST(MantaRecords, BubbleSourcesFadeAtTheFieldsEdges) {
    struct Case {
        double x, z, fade;
    };
    // The fade climbs over 4 units from x = -26 and x = 26 and over 6 units from z = -62 and z =
    // 10. At x = -24 that is 2 / 4 = 0.5, and at z = 7 it is 3 / 6 = 0.5.
    for (const Case c : {Case{-26, 0, 0}, Case{26, 0, 0}, Case{0, 10, 0}, Case{0, -62, 0}, Case{0, -30, 1},
                         Case{-24, -30, 0.5}, Case{0, 7, 0.5}})
        EXPECT_DOUBLE_EQ(zq::bubbleEdgeFade(c.x, c.z), c.fade) << c.x << ", " << c.z;

    struct Strength {
        double m, strength;
    };
    // A bubble's strength grows over the first 3 units of its climb from -30 and dies over the
    // last 3 up to 8, so -28.5 and 6.5 both give 1.5 / 3 = 0.5.
    for (const Strength c : {Strength{-27, 1}, Strength{0, 1}, Strength{5, 1}, Strength{-28.5, 0.5},
                             Strength{6.5, 0.5}, Strength{-30, 0}, Strength{8, 0}})
        EXPECT_DOUBLE_EQ(zq::bubbleStrength(c.m, 1.0), c.strength) << c.m;

    // Sources on the edges give no bubbles; one well inside gives its share.
    MantaSchool school;
    zq::resetSchool(school);
    for (auto& source : school.sources) {
        source[0] = -26.0;
        source[1] = 0.0;
    }
    school.sources[7][1] = 10.0;
    std::vector<zq::Bubble> list;
    zq::listBubbles(school, list);
    EXPECT_TRUE(list.empty());
    school.sources[7][0] = 0.0;
    school.sources[7][1] = -30.0;
    zq::listBubbles(school, list);
    // A source has fifty bubbles, and those too faint to matter are left out, so the list can fall
    // a little short of fifty.
    EXPECT_GT(list.size(), 30u);
    EXPECT_LE(list.size(), 50u);
    for (const zq::Bubble& b : list) {
        EXPECT_GT(b.strength, 0.01);
        EXPECT_LE(b.strength, 1.0);
        EXPECT_NEAR(b.x, 0.0, 0.06 + 1e-12);
        EXPECT_GE(b.radius, 0.025);
        EXPECT_LT(b.radius, 0.06);
        // The film's channels lie between 0 and 1, so red is at least its added 0.4125 and blue at
        // most 1.125 + 0.55 = 1.675.
        EXPECT_GE(b.red, 0.4125f);
        EXPECT_LE(b.blue, 1.675f + 1e-6f);
    }
}

TEST(MantaRecords, LayersByDepth) {
    struct Case {
        double depth;
        int32_t snow, bubble;
    };
    // A depth on an edge belongs to the farther layer, as 18 and 26 show. Snow leaves layer 0 at 4
    // but bubbles at 5, so at 4 the two differ. A bubble at 0.1 or nearer has layer -1, meaning it
    // is not drawn, while snow there stays in layer 0.
    for (const Case c : {Case{0.1, 0, -1}, Case{0.11, 0, 0}, Case{3.99, 0, 0}, Case{4, 1, 0}, Case{5, 1, 1},
                         Case{11.5, 2, 2}, Case{17.99, 2, 2}, Case{18, 3, 3}, Case{26, 4, 4}, Case{36, 5, 5},
                         Case{59.9, 5, 5}}) {
        EXPECT_EQ(zq::snowLayer(c.depth), c.snow) << c.depth;
        EXPECT_EQ(zq::bubbleLayer(c.depth), c.bubble) << c.depth;
    }
    // Comparisons with NaN are false, so the near limit has to be written so that a failed
    // comparison rejects the bubble.
    EXPECT_EQ(zq::bubbleLayer(std::nan("")), -1);
}

TEST(MantaRecords, ListsAreSortedByLayerWithMatchingRanges) {
    Mantas scene;
    scene.reseed(777);
    // One scene is rebuilt with falling counts, so a list that was added to instead of replaced
    // would be too long. A request above 12000 is cut to that and a negative one gives an empty
    // list.
    for (int32_t asked : {20000, 4200, 0, -5}) {
        scene.buildLists(asked);
        EXPECT_EQ(scene.snowList.size(), size_t(std::clamp(asked, 0, 12000))) << asked;
        ASSERT_EQ(scene.snowInstances.size(), scene.snowList.size());
    }
    scene.buildLists(20000);
    ASSERT_FALSE(scene.bubbleList.empty());
    ASSERT_LE(scene.bubbleList.size(), size_t(zq::kMostBubbles));
    ASSERT_EQ(scene.bubbleInstances.size(), scene.bubbleList.size());

    // Each layer's range holds exactly the records of that layer, one after the other.
    auto checkRanges = [](const auto& list, const int32_t* first, const int32_t* count) {
        // The next free index. Requiring each range to start there, empty ones included, rules out
        // gaps and overlaps, and the final comparison with the list's size rules out records
        // beyond the last range.
        int32_t next = 0;
        for (int layer = 0; layer < zq::kMantaLayers; ++layer) {
            EXPECT_EQ(first[layer], next) << layer;
            for (int32_t k = first[layer]; k < first[layer] + count[layer]; ++k)
                EXPECT_EQ(list[k].layer, layer);
            next += count[layer];
        }
        EXPECT_EQ(size_t(next), list.size());
    };
    checkRanges(scene.snowList, scene.snowFirst, scene.snowCount);
    checkRanges(scene.bubbleList, scene.bubbleFirst, scene.bubbleCount);

    // The records carry the list in list order, and the snow widens with depth and extent.
    const zq::SnowFleck& fleck = scene.snowList[100];
    const zq::SnowInstance& record = scene.snowInstances[100];
    EXPECT_EQ(record.x, float(fleck.x));
    EXPECT_EQ(record.brightness, float(fleck.brightness));
    const zq::BubbleInstance& bubble = scene.bubbleInstances[3];
    EXPECT_EQ(bubble.strength, float(scene.bubbleList[3].strength));
    EXPECT_EQ(bubble.red, scene.bubbleList[3].red);

    scene.school.extentX = 2.0;
    // At depth 10 the spread is 1 + 1.2 x 10 = 13 across and 1 + 0.7 x 10 = 8 up, and the
    // brightness factor is 5 / 10 = 0.5. Depth 10 lies between 4 and 11.5, so the layer is 1.
    scene.school.snow[0] = {0.5, -0.5, 10.0, 0.8};
    std::vector<zq::SnowFleck> list;
    zq::listSnow(scene.school, list, 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list[0].x, 0.5 * 13.0 * 2.0);
    EXPECT_DOUBLE_EQ(list[0].y, -0.5 * 8.0);
    EXPECT_DOUBLE_EQ(list[0].brightness, 0.5 * 0.8);
    EXPECT_EQ(list[0].layer, 1);
}

TEST(MantaRecords, UniformBlockByteForByte) {
    Mantas scene;
    scene.school.flowPhase = 1.25;
    scene.school.distance = 10.0;
    zq::MantasUniforms block;
    // Filling the block with a pattern first makes a field or padding word that fillUniforms
    // leaves unwritten show up, since the pattern does not read as the zero expected there.
    std::memset(&block, 0xAB, sizeof block);
    scene.fillUniforms(block, 1920.0f, 1200.0f, 960.0f, 600.0f);
    // Wave numbers multiplied by the distance of 10. Each product lies between one and two full
    // turns, so each phase wraps once: the first is 6.886 - 6.283 = 0.603. The wrapping is done in
    // double before narrowing to float.
    const double k[6] = {0.68861405597, 0.6805179608, 0.7481660012, 0.85124270117, 0.77030461646, 0.8444159741};
    const float want[44] = {960, 600, float(1.5 * 960 / 1920), 1408,
                            0, 7.5f, 7.5f, 0,
                            1, 0, 0, 0,
                            0, float(0.7808688094430304), float(-0.6246950475544243), 0,
                            0, float(-0.6246950475544243), float(-0.7808688094430304), 0,
                            0, 0.5f, 0.5f, 1,
                            1, 1, 1, 0,
                            1.25f, 0, 0, 0,
                            float(std::fmod(10 * k[0], 2 * std::numbers::pi)), float(std::fmod(10 * k[1], 2 * std::numbers::pi)),
                            float(std::fmod(10 * k[2], 2 * std::numbers::pi)), float(std::fmod(10 * k[3], 2 * std::numbers::pi)),
                            float(std::fmod(10 * k[4], 2 * std::numbers::pi)), float(std::fmod(10 * k[5], 2 * std::numbers::pi)),
                            0, 0,
                            1920, 1200, 1.5f, 0};
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ(at(block, 4 * i), want[i]) << "byte " << 4 * i;

    // The camera's axes are the unit vectors of its forward and up directions.
    const auto& cam = zq::mantaCamera;
    // Forward is (0, -0.8, -1) and up is (0, 1, -0.8), both of length sqrt(0.64 + 1) = sqrt(1.64).
    // Their dot product is -0.8 + 0.8 = 0, so they are perpendicular.
    EXPECT_NEAR(cam.forward[1], -0.8 / std::sqrt(1.64), 1e-15);
    EXPECT_NEAR(cam.forward[2], -1.0 / std::sqrt(1.64), 1e-15);
    EXPECT_NEAR(cam.up[1], 1.0 / std::sqrt(1.64), 1e-15);
    EXPECT_NEAR(cam.up[2], -0.8 / std::sqrt(1.64), 1e-15);

    // A picture of no size still gives a finite block.
    scene.fillUniforms(block, 0.0f, 0.0f, 16.0f, 16.0f);
    // The pixel scale is normally 1.5 times a ratio of widths, 16 / 0 here, so a zero width has to
    // be caught before the division.
    EXPECT_EQ(block.pixelScale, 0.0f);
    EXPECT_EQ(block.scale, 0.0f);
}

} // namespace
