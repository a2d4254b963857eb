// The sea angels on the processor: the seeded start, the drift through the cells and its wrap, the
// wings, hearing, and the block the shader reads, byte for byte.

#include "scenes/framework/StartStream.h"
#include "scenes/halcyra/seaangels/SeaAngelsScene.h"
#include "scenes/halcyra/shared/DriftingCells.h"
#include "tests/scenes/support/BlockBytes.h"
#include "tests/scenes/support/TilePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using zq::test::allZero;
using zq::test::blockOver;
using zq::test::sameBytes;
using zq::SeaAngelsScene;
using zq::SeaAngelsUniforms;

// Ties an angel's travel to its cell number through that angel's own cell size, so the tests can
// compare cells without knowing the jitter inside them.
uint32_t cellOf(int angel, double travel) {
    return zq::driftCell(travel, zq::seaAngelCellSize(angel));
}

float dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

TEST(SeaAngels, CellSizesAndJitter) {
    // Worked by hand: angel 0 has depth slot 31, angel 13 slot 1.
    EXPECT_NEAR(zq::seaAngelCellSize(0), 5.872043, 2e-5);
    // The jitter is narrower than the cell: angel 0 keeps 5.872 - 4.220 = 1.652 free, half at each
    // end, so an angel placed about the middle stays clear of its cell's borders.
    EXPECT_NEAR(zq::seaAngelJitter(0), 4.219795, 2e-5);
    EXPECT_NEAR(zq::seaAngelCellSize(13), 0.885595, 2e-6);
    EXPECT_NEAR(zq::seaAngelJitter(13), 0.436351, 2e-6);
}

TEST(SeaAngels, SeedZeroIsTheMiddleOfTheFirstCells) {
    SeaAngelsScene scene;
    // Another seed comes first, so that seed 0 has to put every value back itself and cannot pass
    // on what a fresh scene holds.
    scene.reseed(12);
    scene.reseed(0);
    for (int i = 0; i < zq::kSeaAngels; ++i) {
        // The hash less a half puts the angel up to half the jitter either side of the middle. For
        // angel 13 that is 0.443 give or take 0.218, so 0.225 to 0.661, inside cell 0.
        const double jitter = zq::seaAngelJitter(i) * (zq::hash01(zq::seaAngelKey(i, 0) ^ 0x59F9D121u) - 0.5);
        EXPECT_DOUBLE_EQ(scene.travel[i], 0.5 * zq::seaAngelCellSize(i) + jitter) << i;
        EXPECT_EQ(cellOf(i, scene.travel[i]), 0u);
        EXPECT_EQ(scene.wingPhase[i], double(zq::hash01(zq::seaAngelKey(i) ^ 0xF6CDEB76u)));
    }
    EXPECT_EQ(scene.clock, 0.0);
    for (double d : scene.drift)
        EXPECT_EQ(d, 0.0);
    EXPECT_STREQ(scene.fragment, "zqSeaAngelsFragment");
    EXPECT_FALSE(scene.pipeline);
    EXPECT_EQ(scene.parameters.values, (std::vector<float>{0.03f, 24.0f, 0.6f}));
}

// Runs a second stream beside the scene's and takes numbers in the order reseed must: two for each
// angel, one for the clock, then eight for the drift. One draw more, fewer or out of turn shifts
// all that follow.
TEST(SeaAngels, ReseedDrawsFromTheStartStream) {
    for (uint32_t seed : {1u, 2024u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        zq::StartStream s(seed);
        SeaAngelsScene scene;
        scene.reseed(seed);
        for (int i = 0; i < zq::kSeaAngels; ++i) {
            s.next();
            // The low ten bits choose one of the 1024 cells of the loop; bits ending in 0x7FF, for
            // example, give cell 1023. Just the cell is compared, as the place within it comes
            // from the jitter.
            const uint32_t cell = uint32_t(s.lastBits() & 0x3FF);
            EXPECT_EQ(cellOf(i, scene.travel[i]), cell) << i;
            EXPECT_EQ(scene.wingPhase[i], s.next()) << i;
        }
        s.next();
        // Dropping 11 of 64 bits leaves a 53-bit whole number, which 2^-53 makes a fraction of 600
        // seconds: 2^52 gives 300. Multiplying by 600 before the conversion still fits 64 bits and
        // rounds once, which the exact comparison relies on.
        EXPECT_EQ(scene.clock, double((s.lastBits() >> 11) * 600u) * 0x1p-53);
        const double periods[4] = {21.661540985107422, 13.128206253051758, 7.956488609313965, 4.82211446762085};
        // The drift phases are drawn in pairs that share a period, 0 with 4, 1 with 5 and so on,
        // so drawing them straight from 0 to 7 would give other starts.
        const int order[8] = {0, 4, 1, 5, 2, 6, 3, 7};
        for (int k = 0; k < 8; ++k) {
            s.next();
            EXPECT_EQ(scene.drift[order[k]], double(s.lastBits() >> 11) * periods[order[k] % 4] * 0x1p-53) << k;
        }
    }
}

TEST(SeaAngels, AdvanceDriftsBeatsAndWraps) {
    SeaAngelsScene scene;
    scene.parameters.values[SeaAngelsScene::Speed] = 0.1f;
    scene.parameters.values[SeaAngelsScene::Wingbeat] = 1.5f;
    const int angel = 13;
    const double size = zq::seaAngelCellSize(angel);
    // The loop is 1024 cells long, about 906.85 for this angel, and the start just below its end
    // makes a single step cross it.
    const double loop = 1024.0 * size;
    // Past the end of its loop the angel starts again, with the first cell's look.
    scene.travel[angel] = loop - 1e-4;
    const double before = scene.wingPhase[angel];
    scene.advance(0.25);
    // The pace belongs to the cell the angel is in when the step begins, here the last one, 1023,
    // and lies between 0.92 and 1.08. Taking it from the cell it arrives in would give another
    // distance.
    const double pace = 0.92 + 0.16 * double(zq::hash01(zq::seaAngelKey(angel, 1023) ^ 0x632BE5ABu));
    EXPECT_NEAR(scene.travel[angel], 0.25 * pace * double(0.1f) - 1e-4, 1e-9);
    EXPECT_EQ(cellOf(angel, scene.travel[angel]), 0u);
    // Depth, side place, size and spare depend on the cell and not on the place within it, so the
    // wrapped angel must equal one in the middle of cell 0. The height follows the travel and is
    // left out.
    const zq::SeaAngel wrapped = zq::seaAngelRecord(angel, scene.travel[angel], 0.0, 0.0, 1.5f, 1.0f);
    const zq::SeaAngel first = zq::seaAngelRecord(angel, 0.5 * size, 0.0, 0.0, 1.5f, 1.0f);
    EXPECT_EQ(wrapped.depth, first.depth);
    EXPECT_EQ(wrapped.x, first.x);
    EXPECT_EQ(wrapped.size, first.size);
    EXPECT_EQ(wrapped.spare, first.spare);
    const double rate = 0.86 + 0.28 * double(zq::hash01(zq::seaAngelKey(angel) ^ 0x0250CFB5u));
    // A quarter second at 1.5 beats is 0.375 of a turn, times a rate of 0.86 to 1.14. The phase
    // keeps its fraction alone: 0.8 and 0.375 would make 1.175 and leave 0.175.
    EXPECT_NEAR(scene.wingPhase[angel], std::fmod(before + 0.25 * rate * 1.5, 1.0), 1e-9);
    EXPECT_EQ(scene.clock, 0.25);
    EXPECT_NEAR(scene.drift[0], 0.25 * 0.006153846625238657, 1e-15);
    // The second four phases run backward, so from 0 this one wraps to just under its period:
    // 21.6615 - 0.0046 = 21.6569. The first four run forward, as the line above shows.
    EXPECT_NEAR(scene.drift[4], 21.661540985107422 - 0.25 * 0.01846153847873211, 1e-12);
}

TEST(SeaAngels, SpeedZeroKeepsTheCellsAndDtZeroChangesNothing) {
    SeaAngelsScene scene;
    scene.reseed(3);
    // This copy serves twice: it takes the step of no time, and its untouched travel is then the
    // reference for the ten seconds at speed 0.
    SeaAngelsScene same = scene;
    same.advance(0.0);
    EXPECT_TRUE(sameBytes(same.travel, scene.travel, sizeof scene.travel));
    EXPECT_TRUE(sameBytes(same.wingPhase, scene.wingPhase, sizeof scene.wingPhase));
    EXPECT_EQ(same.clock, scene.clock);
    EXPECT_TRUE(sameBytes(same.drift, scene.drift, sizeof scene.drift));

    scene.parameters.values[SeaAngelsScene::Speed] = 0.0f;
    const SeaAngelsUniforms before = blockOver(scene, 800.0f, 600.0f);
    for (int i = 0; i < 40; ++i)
        scene.advance(0.25);
    const SeaAngelsUniforms after = blockOver(scene, 800.0f, 600.0f);
    for (int i = 0; i < zq::kSeaAngels; ++i)
        EXPECT_EQ(scene.travel[i], same.travel[i]);
    // The same angels at the same depths and heights; their wings and sway have moved.
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(after.angels[k].depth, before.angels[k].depth);
        EXPECT_EQ(after.angels[k].y, before.angels[k].y);
        EXPECT_EQ(after.angels[k].size, before.angels[k].size);
        // Ten seconds at the default 0.6 beats are six turns, so it is each angel's own rate that
        // leaves the wings elsewhere. Another seed or step count could bring one back to the same
        // flap by chance.
        EXPECT_NE(after.angels[k].flap, before.angels[k].flap);
    }
}

TEST(SeaAngels, HearingStaysFinite) {
    SeaAngelsScene scene;
    const float bins[3] = {std::numeric_limits<float>::infinity(), 0.9f, 0.3f}; // 0, 0.9, 0.3
    orv::FrameInput input;
    input.spectrum = bins;
    input.dt = 0.1;
    scene.hear(input);
    // Loudness closes in on the bins' mean with a time constant of 1.5 s. The infinite bin counts
    // as 0, so the mean is 1.2 / 3 = 0.4; k is about 0.9355 and the first step from silence
    // reaches 0.0258.
    const float k = float(std::exp(-0.1 / 1.5));
    EXPECT_FLOAT_EQ(scene.loudness, (1.0f - k) * 0.4f);
    // The speed aimed at runs from 0.85 to 1.3 times 0.03 and is full from a loudness of 0.4 on.
    // Here 2.5 * 0.0258 = 0.0645, which gives about 0.0264.
    EXPECT_FLOAT_EQ(scene.parameters.targets[SeaAngelsScene::Speed],
                    float((0.85 + 0.45 * std::min(1.0, 2.5 * double(scene.loudness))) * 0.03));
    // Loudness feeds its own next value, so a single NaN let in by a bad frame time would stay in
    // it for good.
    input.dt = std::numeric_limits<double>::quiet_NaN();
    scene.hear(input);
    EXPECT_TRUE(std::isfinite(scene.loudness));
}

TEST(SeaAngels, TheBlock) {
    struct Case {
        float count;
        int records;
        float lastFade;
    };
    // A count with a fraction shows one more angel at that fraction of its light: 23.5 gives 24
    // records, with angel 23 at 0.5.
    for (const Case& c : {Case{24.0f, 24, 1.0f}, Case{23.5f, 24, 0.5f}, Case{3.0f, 3, 1.0f}, Case{32.0f, 32, 1.0f}}) {
        SCOPED_TRACE(c.count);
        SeaAngelsScene scene;
        scene.reseed(44);
        scene.parameters.values[SeaAngelsScene::Count] = c.count;
        const SeaAngelsUniforms b = blockOver(scene, 1280.0f, 720.0f);
        EXPECT_EQ(b.width, 1280.0f);
        EXPECT_EQ(b.height, 720.0f);
        EXPECT_EQ(b.clock, float(scene.clock));
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(b.drift[j], float(scene.drift[j]));
        ASSERT_EQ(b.count, float(c.records));
        EXPECT_TRUE(allZero(&b.angels[c.records], (zq::kSeaAngels - c.records) * sizeof(zq::SeaAngel)));
        // Records run from the nearest angel to the farthest, so a slot's number is not the
        // angel's number.
        for (int k = 1; k < c.records; ++k)
            EXPECT_LE(b.angels[k - 1].depth, b.angels[k].depth);
        for (int i = 0; i < c.records; ++i) {
            // The partial fade goes to the last angel by number, wherever its depth places it in
            // the list.
            const float fade = i == c.records - 1 ? c.lastFade : 1.0f;
            const zq::SeaAngel want =
                zq::seaAngelRecord(i, scene.travel[i], scene.clock, scene.wingPhase[i], 1280.0f / 720.0f, fade);
            // As the slots are sorted by depth, each expected record is looked for in all of them
            // and must turn up exactly once, which catches both a lost angel and a doubled one.
            int found = 0;
            for (int k = 0; k < c.records; ++k)
                found += sameBytes(&b.angels[k], &want, sizeof want);
            EXPECT_EQ(found, 1) << "angel " << i;
        }
    }
    // A height of 0 counts as 1.
    SeaAngelsScene scene;
    const SeaAngelsUniforms zero = blockOver(scene, 640.0f, 0.0f);
    const SeaAngelsUniforms one = blockOver(scene, 640.0f, 1.0f);
    EXPECT_TRUE(sameBytes(zero.angels, one.angels, sizeof zero.angels));
}

TEST(SeaAngels, AngelRecords) {
    SeaAngelsScene scene;
    scene.reseed(9);
    for (int i = 0; i < zq::kSeaAngels; ++i) {
        SCOPED_TRACE(i);
        const double size = zq::seaAngelCellSize(i);
        const uint32_t cell = cellOf(i, scene.travel[i]);
        const zq::SeaAngel a = zq::seaAngelRecord(i, scene.travel[i], scene.clock, 0.25, 1.5f, 0.5f);
        // Height is measured from the middle of the cell. For angel 13 at travel 1.0 the cell is 1
        // and its middle 1.328, so y is -0.328.
        EXPECT_NEAR(a.y, scene.travel[i] - size * (cell + 0.5), 1e-6);
        EXPECT_NEAR(dot3(a.firstAxis, a.firstAxis), 1.0f, 1e-5f);
        EXPECT_NEAR(dot3(a.secondAxis, a.secondAxis), 1.0f, 1e-5f);
        EXPECT_NEAR(dot3(a.firstAxis, a.secondAxis), 0.0f, 1e-5f);
        EXPECT_NEAR(dot3(a.facing, a.facing), 1.0f, 1e-5f);
        // The facing is of unit length and square to the first axis, so the cross product of the
        // two is a unit vector as well; angelShapeAt below uses it as its sideways measure without
        // scaling it.
        EXPECT_NEAR(dot3(a.facing, a.firstAxis), 0.0f, 1e-5f);
        // Facing the eye: toward the origin from the angel.
        const float toEye[3] = {-a.x, -a.y, -a.depth};
        EXPECT_GT(dot3(a.facing, toEye), 0.0f);
        EXPECT_GE(a.size, 0.85f * 0.06f);
        EXPECT_LE(a.size, 1.15f * 0.06f);
        // A quarter of a beat: the wings at their highest, not swung.
        EXPECT_NEAR(a.flap, 0.7f, 1e-6f);
        EXPECT_NEAR(a.swing[0], 0.0f, 1e-6f);
        EXPECT_NEAR(a.swing[1], 0.0f, 1e-6f);
        // The fade passed in is dimmed by depth: 0.5 at a depth of 0.8 and about 0.29 at 5.8. The
        // comparison is exact, so the test keeps to float arithmetic.
        EXPECT_EQ(a.fade, 0.5f * std::exp(-0.11f * (a.depth - 0.8f)));
        const float r = std::hypot(a.screenPlace[0], a.screenPlace[1]) / 1.6f;
        const float len = std::sqrt(a.x * a.x + a.y * a.y + a.depth * a.depth);
        // The sphere bounding an angel has 1.5 times its size and 2% more. Its radius over the
        // distance is the sine of the angle it fills: a size of 0.06 at distance 2 gives 0.0459.
        EXPECT_EQ(a.screenRadius, zq::sphereScreenRadius(r, a.size * 1.5f * 1.02f / len));
        // The clock's wrap turns nothing.
        const zq::SeaAngel late = zq::seaAngelRecord(i, scene.travel[i], 600.0 - 1e-9, 0.25, 1.5f, 0.5f);
        const zq::SeaAngel early = zq::seaAngelRecord(i, scene.travel[i], 0.0, 0.25, 1.5f, 0.5f);
        // The clock returns to 0 at 600 s, so whatever turns with it must make whole turns in that
        // time, or the angel would jump there.
        EXPECT_NEAR(late.x, early.x, 1e-5f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(late.secondAxis[k], early.secondAxis[k], 1e-5f);
        // An aspect that is not finite places the angel as aspect 1 does.
        const zq::SeaAngel odd =
            zq::seaAngelRecord(i, scene.travel[i], 1.0, 0.0, std::numeric_limits<float>::infinity(), 1.0f);
        const zq::SeaAngel square = zq::seaAngelRecord(i, scene.travel[i], 1.0, 0.0, 1.0f, 1.0f);
        EXPECT_TRUE(sameBytes(&odd, &square, sizeof odd));
    }
}

namespace {

// An angel's shape as the shader draws it, in its own units of size on the plane through its centre
// that faces the eye: the distance to its body's outline and to the nearer wing's, at the pixel
// whose ray is (u, v, 1.6); `pixel` is set to the pixel's width in the same units.
struct AngelShape {
    // Distances are negative inside an outline, so the smaller of the two tells whether either
    // part covers the point.
    double body, wing, pixel;
};

// Meets the pixel's ray with the plane through the centre, expresses that point along the angel's
// side and first axis in units of its size, and measures it against the outlines. The beat comes
// separately because the record holds only the flap and swing made from it.
AngelShape angelShapeAt(const zq::SeaAngel& a, double beat, double u, double v, double pixelHeight) {
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double c[3] = {a.x, a.y, a.depth}, dir[3] = {u, v, 1.6};
    const double axis[3] = {a.firstAxis[0], a.firstAxis[1], a.firstAxis[2]};
    const double f[3] = {a.facing[0], a.facing[1], a.facing[2]};
    const double side[3] = {axis[1] * f[2] - axis[2] * f[1], axis[2] * f[0] - axis[0] * f[2],
                            axis[0] * f[1] - axis[1] * f[0]};
    // Chosen so that the point on the ray, less the centre, is square to the facing. A centre at
    // depth 2 that faces straight back gives t = 2 / 1.6 = 1.25.
    const double t = dot(c, f) / dot(dir, f);
    double q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = t * dir[k] - c[k];
    const double px = dot(q, side) / a.size, py = dot(q, axis) / a.size;
    auto length = [](double x, double y) { return std::sqrt(x * x + y * y); };
    auto capsule = [&](double x, double y, double ax, double ay, double bx, double by, double ra, double rb) {
        const double dx = bx - ax, dy = by - ay;
        // The nearest place along the segment, held between its ends. The division needs the ends
        // to differ, which the floor of 0.3 on `across` ensures for a wing.
        const double h = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::pair{length(x - ax - dx * h, y - ay - dy * h) - (ra + (rb - ra) * h), h};
    };
    const double beatSin = std::sin(6.283185307179586 * beat), beatCos = std::cos(6.283185307179586 * beat);
    // Only the part below the centre bends, by the square of its depth: at the tail, -1.08, a full
    // beat shifts it by 0.07 * 1.166 = 0.082.
    const double bx = px - 0.07 * beatSin * std::min(py, 0.0) * std::min(py, 0.0);
    const double head = length(bx, py - 0.58) - 0.2;
    const double trunk = capsule(bx, py, 0.0, 0.08, 0.0, -1.08, 0.26, 0.035).first;
    const double k = 0.18, mixing = std::clamp(0.5 + 0.5 * (trunk - head) / k, 0.0, 1.0);
    // Blends head and trunk into one outline. Where both distances are equal the mix is a half and
    // the body swells by 0.18 / 4 = 0.045; where they differ by 0.18 or more the smaller one
    // stands alone.
    const double body = trunk + (head - trunk) * mixing - k * mixing * (1.0 - mixing);
    // How far the wings turn across the eye: their span seen along the side the eye sees.
    const double second[3] = {a.secondAxis[0], a.secondAxis[1], a.secondAxis[2]};
    const double span[3] = {axis[1] * second[2] - axis[2] * second[1], axis[2] * second[0] - axis[0] * second[2],
                            axis[0] * second[1] - axis[1] * second[0]};
    // The floor keeps a wing seen edge on from shrinking to nothing.
    const double across = std::max(std::abs(dot(span, side)), 0.3);
    const double lift = 0.08 + 0.62 * beatSin;
    const double tipX = 0.1 + across * (0.3 + 0.55 * std::cos(lift) + 0.3 * 0.42 * beatCos);
    const double tipY = 0.42 + 0.62 * std::sin(lift) + 0.4 * -0.24 * beatCos;
    // Taking the absolute side distance folds both wings onto one. The radii are nought here
    // because the width, which does not grow evenly along the wing, is taken off next.
    auto [wing, h] = capsule(std::abs(px), py, 0.1, 0.42, tipX, tipY, 0.0, 0.0);
    // Half the wing's width grows smoothly from 0.04 at the root to 0.24 at three quarters of its
    // length and stays there; at h = 0.375 it is 0.14. A wing turned from the eye is narrowed as
    // well, to 0.755 of that at most.
    wing -= (0.04 + 0.2 * std::clamp(h / 0.75, 0.0, 1.0) * std::clamp(h / 0.75, 0.0, 1.0) *
                        (3.0 - 2.0 * std::clamp(h / 0.75, 0.0, 1.0))) *
            (0.65 + 0.35 * across);
    // A pixel's width grows with distance: at 3.2 away, 360 pixels high and a size of 0.06 it is
    // 3.2 / (360 * 0.096) = 0.093 sizes.
    return {body, wing, pixelHeight * std::sqrt(dot(c, c)) / (1.6 * a.size)};
}

} // namespace

// The bands the shader reads after the block list, for every pixel, each angel whose body or wings
// cover any of it: an angel missing there would be cut off at its edge. Close angels, far ones and
// pictures of either shape, with the wings at several moments of their beat.
TEST(SeaAngels, TheBandsListEveryAngelWhoseShapeReachesAPixel) {
    for (uint32_t seed : {2u, 9u, 31u}) {
        for (auto [width, height] : {std::pair<float, float>{640.0f, 360.0f}, {300.0f, 500.0f}}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << width << "x" << height);
            zq::SeaAngelsScene scene;
            scene.reseed(seed);
            scene.parameters.values[zq::SeaAngelsScene::Count] = 32.0f;
            for (int i = 0; i < zq::kSeaAngels; ++i)
                scene.wingPhase[i] = double(i % 8) / 8.0 + 0.01 * double(seed);
            const zq::SeaAngelsFrame f = scene.frame(width, height);
            const zq::SeaAngelsUniforms& b = f.block;
            zq::SeaAngelsUniforms alone;
            scene.uniforms(&alone, width, height);
            ASSERT_EQ(std::memcmp(&b, &alone, sizeof alone), 0);
            // Slots are sorted by depth, so the scene's phase i need not be slot i's. Each beat is
            // therefore worked back from the record: the flap gives its sine, the swing its
            // cosine, and their angle the turn.
            double beats[zq::kSeaAngels];
            for (int i = 0; i < int(b.count); ++i)
                beats[i] = std::atan2((b.angels[i].flap - 0.08) / 0.62, b.angels[i].swing[0] / 0.42) /
                           6.283185307179586;
            int covered = 0;
            zq::test::forEachBandPixel(f.bands, width, height, [&](const zq::test::TilePixel& p) {
                for (int i = 0; i < int(b.count); ++i) {
                    const AngelShape s = angelShapeAt(b.angels[i], beats[i], p.u, p.v, 1.0 / height);
                    if (std::min(s.body, s.wing) < 0.5 * s.pixel) {
                        ++covered;
                        // Each slot has one bit in the pixel's list. Only a missing angel fails;
                        // one listed where its shape does not reach is allowed.
                        EXPECT_NE(p.listed & (1u << i), 0u) << "angel " << i << " at " << p.x << ", " << p.y;
                    }
                }
            });
            // Without a covered pixel the check above would never have run and the test would pass
            // emptily.
            EXPECT_GT(covered, 0);
        }
    }
}

// What the shader reads packed after the block, unpacked as the shader unpacks it: the picture's
// size, the shafts' phases as the shared water works them out from the block's slow phases, the
// clock's turn, and each angel's look as its record has it.
TEST(SeaAngels, ThePackedWordsCarryWhatTheRecordsHold) {
    auto bits = [](uint32_t w, int from, int count) { return (w >> from) & ((1u << count) - 1u); };
    auto signedBits = [](uint32_t w, int from, int count) {
        // Moves the field to the top of the word and shifts it back as a signed number, which
        // copies its sign down: twelve bits of 0x801 become -2047, an axis value of -1.
        return int32_t(w << (32 - from - count)) >> (32 - count);
    };
    // Apart by whole turns at most.
    auto turnsApart = [](double a, double b) { return std::abs(a - b - std::round(a - b)); };
    constexpr double kPeriods[3] = {21.661540985107422, 13.128206253051758, 7.956488609313965};
    constexpr double kForward[3] = {40.0, 66.0, 90.0}, kBackward[3] = {21.0, 37.0, 52.0};

    SeaAngelsScene scene;
    scene.reseed(9);
    scene.parameters.values[SeaAngelsScene::Count] = 23.5f;
    orv::FrameInput input;
    input.dt = 0.7;
    for (int k = 0; k < 5; ++k)
        scene.step(input);
    const zq::SeaAngelsFrame f = scene.frame(1280.0f, 720.0f);
    const SeaAngelsUniforms& b = f.block;

    EXPECT_EQ(bits(f.view[0], 0, 16), 1280u);
    EXPECT_EQ(bits(f.view[0], 16, 16), 720u);
    for (int j = 0; j < 3; ++j) {
        // Each shaft makes a whole number of turns in its drift's period, so the drift's wrap does
        // not show. Ten bits hold the turn to the nearest 1/1024, hence half a step of tolerance.
        EXPECT_LT(turnsApart(bits(f.view[1], 10 * j, 10) / 1024.0, kForward[j] * b.drift[j] / kPeriods[j]), 0.5 / 1024)
            << j;
        EXPECT_LT(turnsApart(bits(f.view[2], 10 * j, 10) / 1024.0, kBackward[j] * b.drift[4 + j] / kPeriods[j]),
                  0.5 / 1024)
            << j;
    }
    EXPECT_NEAR(bits(f.view[3], 0, 16) / 65535.0, b.clock / 600.0, 1e-5);

    ASSERT_EQ(b.count, 24.0f);
    for (int i = 0; i < int(b.count); ++i) {
        SCOPED_TRACE(i);
        const zq::SeaAngel& a = b.angels[i];
        const uint32_t* w = f.looks[i].words;
        // The centre in pixels from the top left.
        EXPECT_NEAR((3.0 * bits(w[0], 0, 16) / 65535.0 - 1.0) * 1280.0, 640.0 + 720.0 * a.screenPlace[0], 0.03);
        // Sixteen bits span three picture widths, from -1280 to 2560 pixels, so a centre outside
        // the picture can still be held. A step is 0.059 pixels, and half of it lies within 0.03.
        // The sign turns because rows count downward.
        EXPECT_NEAR((3.0 * bits(w[0], 16, 16) / 65535.0 - 1.0) * 1280.0, 360.0 - 720.0 * a.screenPlace[1], 0.03);
        EXPECT_NEAR(signedBits(w[1], 0, 12) / 2047.0, a.firstAxis[0], 0.5 / 2047);
        EXPECT_NEAR(signedBits(w[1], 12, 12) / 2047.0, a.firstAxis[2], 0.5 / 2047);
        EXPECT_NEAR(bits(w[1], 24, 8) / 255.0, a.fade, 0.5 / 255);
        const double across = 0.3 + 0.7 * bits(w[2], 16, 16) / 65535.0;
        EXPECT_TRUE(across >= 0.3 && across <= 1.0);
        // The range ends at 128, so a step is 0.00195 and rounding stays just under the tolerance.
        EXPECT_NEAR(bits(w[3], 0, 16) * 128.0 / 65535.0, a.depth / (1.6 * a.size), 1e-3);
        EXPECT_NEAR(bits(w[3], 16, 16) / 65535.0, a.spare, 1e-5);
    }
    // The angels not shown have no look.
    for (int i = 24; i < zq::kSeaAngels; ++i)
        EXPECT_TRUE(allZero(&f.looks[i], sizeof f.looks[i])) << i;

    // The wings' beat in turns, for a table of beats.
    for (double beat : {0.0, 0.25, 0.4, 0.6, 0.9, 0.99999}) {
        SCOPED_TRACE(beat);
        const zq::SeaAngel a = zq::seaAngelRecord(3, scene.travel[3], scene.clock, beat, 1.5f, 1.0f);
        const zq::SeaAngelLook look = zq::seaAngelLook(a, 900.0f, 600.0f);
        // The beat is a part of 65536, not 65535, because a full turn is the same as none: 0.99999
        // is held as 65535, about 0.000005 away.
        EXPECT_LT(turnsApart(bits(look.words[2], 0, 16) / 65536.0, beat), 1e-5);
    }
}
