// The frame's shape and card lists, the projection of one cell, and the thin-film colours.
#include "scenes/halcyra/diatoms/DiatomWorld.h"
#include "scenes/halcyra/diatoms/ThinFilmColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

using zq::Diatom;
using zq::DiatomInstance;
using zq::DiatomShape;
using zq::DiatomWorld;
using zq::diatom::Mat3;

constexpr float kHalfX = 1280.0f / 2816.0f;
constexpr float kHalfY = 720.0f / 2816.0f;

// A settled single cell at the centre of the view, facing the viewer.
Diatom facing(float depth, float hue)
{
    Diatom d;
    d.depth = depth;
    d.size = 0.5f;
    d.bound = 0.65f;
    d.age = 10.0f;
    d.halfThickness = 0.1f;
    d.orientation = Mat3::identity();
    d.shimmerPhase = 1.0f;
    d.shape.texel = 0.01f;
    d.shape.hue = hue;
    return d;
}

DiatomWorld worldOf(std::vector<Diatom> diatoms)
{
    DiatomWorld w = DiatomWorld::fresh(1);
    w.diatoms = std::move(diatoms);
    return w;
}

TEST(DiatomInstances, ACellFacingTheViewerMakesItsSevenCards)
{
    const Diatom d = facing(10.0f, 0.0f);
    const DiatomWorld w = worldOf({d});
    std::vector<DiatomShape> shapes;
    std::vector<DiatomInstance> cards;
    w.buildInstances(shapes, cards);
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_EQ(cards.size(), 7u);

    const float fog = std::exp(-4.0f / 14.0f);
    const float b = fog * 0.149999991f;
    const uint32_t kinds[7] = {0, 1, 2, 2, 2, 2, 2};
    const float intensity[7] = {b, 0.14f * b, 0.08f * b, 0.08f * b, 0.08f * b, 0.08f * b, 0.08f * b};
    // Far from the focus depth: the blur reaches its cap of 1.2.
    const float defocus[7] = {1.2f, 1.7f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const DiatomInstance& c = cards[i];
        EXPECT_FLOAT_EQ(c.centreX, 640.0f);
        EXPECT_FLOAT_EQ(c.centreY, 360.0f);
        EXPECT_FLOAT_EQ(c.axisUX, 70.4f);
        EXPECT_FLOAT_EQ(c.axisUY, 0.0f);
        EXPECT_FLOAT_EQ(c.axisVX, 0.0f);
        EXPECT_FLOAT_EQ(c.axisVY, -70.4f);
        EXPECT_FLOAT_EQ(c.intensity, intensity[i]);
        EXPECT_FLOAT_EQ(c.defocus, defocus[i]);
        EXPECT_EQ(c.texelStep, i == 1 ? 0.02f : 0.0f);
        EXPECT_EQ(c.phase, 1.0f);
        EXPECT_FLOAT_EQ(c.cosInside, 1.0f);
        EXPECT_FLOAT_EQ(c.depthMix[0], fog + (1.0f - fog) * 0.1f);
        EXPECT_FLOAT_EQ(c.depthMix[1], fog + (1.0f - fog) * 0.3f);
        EXPECT_FLOAT_EQ(c.depthMix[2], fog + (1.0f - fog) * 0.55f);
        EXPECT_EQ(c.kind, kinds[i]);
        EXPECT_EQ(c.shapeIndex, 0u);
    }
}

TEST(DiatomInstances, AnEdgeOnCellTakesItsFarFaceOnTheNegativeSide)
{
    Diatom d = facing(10.0f, 0.0f);
    // Its own axis turned to the view's x: the sight line grazes the cell.
    d.orientation = Mat3{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    zq::DiatomCell cell[Diatom::kMaxCells];
    ASSERT_EQ(zq::colonyCells(d, cell), 1);
    DiatomInstance cards[7];
    ASSERT_EQ(d.cellInstances(cell[0], 4, 1.0f, 1408.0f, 1280.0f, 720.0f, cards), 7);
    EXPECT_EQ(cards[0].cosInside, std::sqrt(1.0f - 1.0f / 2.1316f));
    EXPECT_FLOAT_EQ(cards[1].centreX, 640.0f - 1408.0f * 0.1f / 10.0f);
    EXPECT_FLOAT_EQ(cards[1].centreY, 360.0f);
    // The slices lie between the two cards.
    const float t[5] = {0.15f, 0.325f, 0.5f, 0.675f, 0.85f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(cards[2 + i].centreX, 640.0f + t[i] * (cards[1].centreX - 640.0f));
    EXPECT_EQ(cards[6].shapeIndex, 4u);
}

TEST(DiatomInstances, InvisibleDiatomsAndNearCellsMakeNoCards)
{
    Diatom fadedIn = facing(10.0f, 2.0f);
    fadedIn.age = 0.0f;
    // A zigzag stretched along the line of sight: its first cells come nearer than 1.5.
    Diatom stretched = facing(4.5f, 3.0f);
    stretched.colonyKind = Diatom::Zigzag;
    stretched.cellCount = 9;
    stretched.cellSize = 0.5f;
    stretched.bound = 1.0f;
    stretched.orientation = Mat3{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    const DiatomWorld w = worldOf({facing(12.0f, 1.0f), fadedIn, stretched, facing(14.0f, 4.0f)});
    ASSERT_EQ(fadedIn.visibility(kHalfX, kHalfY), 0.0f);
    ASSERT_GT(stretched.visibility(kHalfX, kHalfY), 0.0f);

    zq::DiatomCell cells[Diatom::kMaxCells];
    ASSERT_EQ(zq::colonyCells(stretched, cells), 9);
    size_t farCells = 0;
    for (const auto& c : cells)
        farCells += stretched.depth + (stretched.orientation * c.centre).z >= 1.5f;
    ASSERT_GT(farCells, 0u);
    ASSERT_LT(farCells, 9u);

    std::vector<DiatomShape> shapes;
    std::vector<DiatomInstance> cards;
    w.buildInstances(shapes, cards);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].hue, 1.0f);
    EXPECT_EQ(shapes[1].hue, 3.0f);
    EXPECT_EQ(shapes[2].hue, 4.0f);
    ASSERT_EQ(cards.size(), 7 + 7 * farCells + 7);
    EXPECT_EQ(cards.front().shapeIndex, 0u);
    EXPECT_EQ(cards[7].shapeIndex, 1u);
    EXPECT_EQ(cards.back().shapeIndex, 2u);
}

TEST(DiatomInstances, TheCardCapEndsTheBuildWithThatDiatomsShapeListed)
{
    // 254 colonies of nine cells: the 254th overflows 16,000 cards at its ninth cell.
    Diatom colony = facing(10.0f, 0.0f);
    colony.colonyKind = Diatom::Zigzag;
    colony.cellCount = 9;
    colony.cellSize = 0.05f;
    std::vector<Diatom> many(255, colony);
    const DiatomWorld w = worldOf(many);
    std::vector<DiatomShape> shapes;
    std::vector<DiatomInstance> cards;
    w.buildInstances(shapes, cards);
    EXPECT_EQ(shapes.size(), 254u);
    EXPECT_EQ(cards.size(), 253u * 63u + 8u * 7u);
    EXPECT_EQ(cards.back().shapeIndex, 253u);

    // The lists are emptied, not freed: the next frame reuses their room.
    const DiatomInstance* room = cards.data();
    w.buildInstances(shapes, cards);
    EXPECT_EQ(cards.data(), room);
    EXPECT_LE(cards.size(), zq::kMaxDiatomInstances);
}

TEST(DiatomInstances, RecordsAreLaidOutByteForByte)
{
    DiatomInstance c;
    float* f = &c.centreX;
    for (int i = 0; i < 14; ++i)
        f[i] = static_cast<float>(i + 1);
    c.kind = 2;
    c.shapeIndex = 599;
    uint32_t words[16];
    std::memcpy(words, &c, sizeof(words));
    for (int i = 0; i < 14; ++i) {
        float v;
        std::memcpy(&v, &words[i], 4);
        EXPECT_EQ(v, static_cast<float>(i + 1)) << "offset " << 4 * i;
    }
    EXPECT_EQ(words[14], 2u);
    EXPECT_EQ(words[15], 599u);
    EXPECT_EQ(&c.depthMix[2], f + 13);
}

// The colour of one film, written out again from the formulas.
std::array<double, 3> filmColour(double nanometres)
{
    auto g = [](double l, double mu, double s1, double s2) {
        const double s = l < mu ? s1 : s2;
        return std::exp(-0.5 * ((l - mu) / s) * ((l - mu) / s));
    };
    double X = 0, Y = 0, Z = 0;
    for (int l = 380; l <= 720; ++l) {
        const double w = std::pow(std::sin(2 * M_PI * 1.46 * nanometres / l), 2);
        X += w * (1.056 * g(l, 599.8, 37.9, 31.0) + 0.362 * g(l, 442.0, 16.0, 26.7) - 0.065 * g(l, 501.1, 20.4, 26.2));
        Y += w * (0.821 * g(l, 568.8, 46.9, 40.5) + 0.286 * g(l, 530.9, 16.3, 31.1));
        Z += w * (1.217 * g(l, 437.0, 11.8, 36.0) + 0.681 * g(l, 459.0, 26.0, 13.8));
    }
    std::array<double, 3> rgb = {std::max(0.0, 3.2406 * X - 1.5372 * Y - 0.4986 * Z),
                                 std::max(0.0, -0.9689 * X + 1.8758 * Y + 0.0415 * Z),
                                 std::max(0.0, 0.0557 * X - 0.2040 * Y + 1.0570 * Z)};
    const double grey = (rgb[0] + rgb[1] + rgb[2]) / 3 * 0.08;
    for (double& c : rgb)
        c = 0.92 * c + grey;
    const double lum = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2] + 1e-6;
    for (double& c : rgb)
        c = 0.5 * c / lum;
    return rgb;
}

// A round slice is drawn as a ring around a hollow rectangle, worked out by the slice's vertex
// function as below. Within the hollow the girdle the fragment function draws (a band of 0.02 card
// units inside the outline, softened by a pixel measured along the radius, grown by the defocus)
// must add nothing, or the glass would lose light at its rim. Checked at points across every
// hollow of a populated frame, through the outline as the fragment function finds it.
TEST(DiatomInstances, NoSliceHollowReachesItsGirdle)
{
    DiatomWorld w = DiatomWorld::fresh(7);
    w.fitView(1920.0f, 1080.0f, 300);
    std::vector<DiatomShape> shapes;
    std::vector<DiatomInstance> instances;
    w.buildInstances(shapes, instances);
    constexpr double kGirdle = 0.02;
    int hollows = 0;
    for (const DiatomInstance& card : instances) {
        const DiatomShape& s = shapes.at(card.shapeIndex);
        if (card.kind != DiatomInstance::Slice || s.outlineClass == 2u)
            continue;
        const double ax = card.axisUX, ay = card.axisUY, bx = card.axisVX, by = card.axisVY;
        const double mxx = ax * ax + bx * bx, mxy = ax * ay + bx * by, myy = ay * ay + by * by;
        const double turn = std::fabs(mxx - myy) + std::fabs(mxy) > 0.0 ? 0.5 * std::atan2(2.0 * mxy, mxx - myy) : 0.0;
        const double along[2] = {std::cos(turn), std::sin(turn)}, across[2] = {-along[1], along[0]};
        const double reachAlong = std::hypot(ax * along[0] + ay * along[1], bx * along[0] + by * along[1]);
        const double reachAcross = std::hypot(ax * across[0] + ay * across[1], bx * across[0] + by * across[1]);
        const double leastSum =
            std::exp2(-std::max(1.0 - 0.5 * std::min(s.exponentB, s.exponentC), 0.0) / std::max(s.exponentA, 1e-6f));
        const double clear = s.fit * (s.outlineClass == 1u ? leastSum : 1.0) - kGirdle;
        const double holeAlong = clear * reachAlong, holeAcross = clear * reachAcross;
        const double shrink =
            std::max(1.0 - (1.5 + 0.5 * card.defocus) / std::max(std::min(holeAlong, holeAcross), 1e-6), 0.0);
        if (shrink <= 0.0)
            continue;
        ++hollows;
        const double det = ax * by - ay * bx;
        for (int i = -4; i <= 4; ++i)
            for (int j = -4; j <= 4; ++j) {
                // A point of the hollow, from the card's centre in pixels, then in card units.
                const double x = shrink * std::sqrt(0.5) * holeAlong * i / 4.0;
                const double y = shrink * std::sqrt(0.5) * holeAcross * j / 4.0;
                const double px = x * along[0] + y * across[0], py = x * along[1] + y * across[1];
                const double u = (by * px - bx * py) / det, v = (-ay * px + ax * py) / det;
                const double r = std::hypot(u, v);
                double reach = s.fit;
                if (s.outlineClass == 1u) {
                    const double t = s.symmetry * (std::atan2(v, u) + s.angle) / 4.0;
                    const double sum = std::pow(std::max(std::fabs(std::cos(t)), 1e-6), double(s.exponentB))
                                     + std::pow(std::max(std::fabs(std::sin(t)), 1e-6), double(s.exponentC));
                    reach = s.fit * std::pow(sum, -1.0 / s.exponentA);
                }
                // Card units of radius a pixel spans, through the inverse of the card's map.
                const double ru = (u + 1e-6) / std::hypot(u + 1e-6, v), rv = v / std::hypot(u + 1e-6, v);
                const double perPixel = std::hypot((ru * by - rv * ay) / det, (-ru * bx + rv * ax) / det);
                const double edgeSoft = perPixel * (1.0 + card.defocus);
                EXPECT_LE(r - reach, -kGirdle - 0.5 * edgeSoft)
                    << "slice at " << card.centreX << ", " << card.centreY << " point " << i << ", " << j;
            }
    }
    EXPECT_GT(hollows, 100);
}

TEST(ThinFilmColours, EntriesRunFromHundredToElevenHundredNanometres)
{
    const auto table = zq::thinFilmColours();
    ASSERT_EQ(table.size(), 2048u);
    ASSERT_EQ(sizeof(table[0]) * table.size(), 32768u);
    const struct {
        size_t entry;
        double nanometres;
    } cases[] = {{0, 100.0}, {1, 100.0 + 1000.0 / 2047.0}, {1024, 100.0 + 1024000.0 / 2047.0}, {2047, 1100.0}};
    for (const auto& c : cases) {
        const auto want = filmColour(c.nanometres);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(table[c.entry][k], want[k], 1e-5) << c.entry << " channel " << k;
    }
    // Thin films differ in hue, and each entry is scaled to the same brightness.
    EXPECT_GT(std::fabs(table[0][2] - table[600][2]), 0.05f);
    for (const auto& e : table) {
        EXPECT_EQ(e[3], 0.0f);
        EXPECT_NEAR(0.2126f * e[0] + 0.7152f * e[1] + 0.0722f * e[2], 0.5f, 1e-4f);
        EXPECT_GE(std::min({e[0], e[1], e[2]}), 0.0f);
    }
}

} // namespace
