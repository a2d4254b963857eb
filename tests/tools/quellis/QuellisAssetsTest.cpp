// The generated Quellis files, read back the way the scenes read them: every model through the
// reader and the figure builder, every picture through the program's decoder, and each scene's
// own rules for its files (the chessboard's shared picture and bounds, the teacups' nodes, bins
// and levels, the carousel's animal, roof and foot, the riders' stance). The files are the ones
// the build wrote; the generator is also run here twice to show that it always writes the same
// bytes. A contact sheet of every model is kept for people to look at.

#include "tests/tools/quellis/ContactSheet.h"
#include "tools/quellis-assets/MeshKit.h"
#include "tools/quellis-assets/QuellisAssets.h"

#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "scenes/quellis/figures/MeshPieces.h"
#include "scenes/quellis/figures/Simplify.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace zq;
using namespace zq::assets;

constexpr float kHalfWidth[6] = {0.322f, 0.323f, 0.287f, 0.257f, 0.225f, 0.197f};
const std::string kFolder = MOLLO_QUELLIS_FOLDER;

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Model readGenerated(const std::string& name) {
    std::string error;
    Model model = readModel(kFolder + "/" + name, error);
    EXPECT_EQ(error, "") << name;
    return model;
}

// The picture of the first material that names one, as every model scene takes it.
const std::vector<uint8_t>* firstPicture(const Model& model) {
    for (const ModelMaterial& m : model.materials)
        if (m.picture >= 0)
            return &model.pictures[size_t(m.picture)].bytes;
    return nullptr;
}

orv::DecodedImage decode(const std::vector<uint8_t>& bytes) {
    static orv::win::ShellBundle bundle("", "", orv::win::decodePictureFile);
    return decodePicture(&bundle, bytes);
}

float halfToFloat(uint16_t h) {
    const uint32_t e = (h >> 10) & 0x1Fu, m = h & 0x3FFu;
    if (e == 0)
        return std::ldexp(float(m), -24);
    return std::bit_cast<float>(((e + 112) << 23) | (m << 13));
}

// The mean linear red, green and blue of the picture's columns from u0 to u1.
Vec3 meanColour(const orv::DecodedImage& p, float u0, float u1) {
    double r = 0, g = 0, b = 0;
    size_t n = 0;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = uint32_t(u0 * float(p.width)); x < uint32_t(u1 * float(p.width)); ++x, ++n) {
            const uint16_t* q = &p.pixels[(size_t(y) * p.width + x) * 4];
            r += halfToFloat(q[0]);
            g += halfToFloat(q[1]);
            b += halfToFloat(q[2]);
        }
    return {float(r / double(n)), float(g / double(n)), float(b / double(n))};
}

float luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

std::vector<MeshPiece> piecesOf(const Model& model, size_t node) {
    const std::vector<Mat4> matrices = nodeMatrices(model);
    const ModelPart& part = model.parts[size_t(model.nodes[node].part)];
    std::vector<Vec3> placed;
    for (const Vec3& p : part.positions)
        placed.push_back(transformPoint(matrices[node], p));
    return splitMesh(placed.data(), placed.size(), part.triangles.data(), part.triangles.size());
}

float diagonal(const MeshPiece& p) { return length(p.highest - p.lowest); }

std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    for (const char* colour : {"white", "black"})
        for (const char* piece : kChessPieces)
            names.push_back(std::string("chess-") + colour + "-" + piece + ".zqm2");
    names.push_back("teacups.zqm2");
    names.push_back("carousel.zqm2");
    for (const char* rider : kRiders)
        names.push_back(std::string("carousel-") + rider + ".zqm2");
    return names;
}

// ---- Every model

// What the patch maker will make of a part's mesh, read from the mesh itself: whether every piece
// is closed and wound outward, how many edges sit near the crease limit without being a design
// edge, and the share of triangles that it joins into quads.
struct MeshReport {
    size_t openEdges = 0, inwardPieces = 0, edges = 0, bent = 0, nearCrease = 0;
    double joinedShare = 0; // of the triangles that could join: those off the poles' fans
};

MeshReport inspect(const ModelPart& part, size_t patches) {
    MeshReport r;
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (const ModelTriangle& t : part.triangles)
        for (auto [a, b] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}})
            ++directed[{a, b}];
    std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> faces;
    for (size_t i = 0; i < part.triangles.size(); ++i) {
        const ModelTriangle& t = part.triangles[i];
        for (auto [a, b] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
            // Closed and consistently wound: each directed edge once, and its reverse once.
            if (directed[{a, b}] != 1 || directed[{b, a}] != 1)
                ++r.openEdges;
            faces[{std::min(a, b), std::max(a, b)}].push_back(i);
        }
    }
    auto normal = [&](size_t i) {
        const ModelTriangle& t = part.triangles[i];
        const Vec3 a = part.positions[t.a], b = part.positions[t.b], c = part.positions[t.c];
        return normalize(cross(b - a, c - a));
    };
    for (const auto& [edge, list] : faces) {
        if (list.size() != 2)
            continue;
        ++r.edges;
        const float angle = std::acos(std::clamp(dot(normal(list[0]), normal(list[1])), -1.0f, 1.0f)) * 180 / kPi;
        if (angle > 30)
            ++r.bent;
        if (angle >= 45 && angle < 50) {
            ++r.nearCrease;
            if (std::getenv("MOLLO_SHOW_NEAR_CREASES"))
                std::printf("%s: %.1f degrees at (%.3f %.3f %.3f)\n", part.name.c_str(), angle, part.positions[edge.first].x,
                            part.positions[edge.first].y, part.positions[edge.first].z);
        }
    }
    for (const MeshPiece& piece : splitMesh(part.positions.data(), part.positions.size(), part.triangles.data(),
                                            part.triangles.size())) {
        double volume = 0;
        for (uint32_t i : piece.triangles) {
            const ModelTriangle& t = part.triangles[i];
            volume += double(dot(part.positions[t.a], cross(part.positions[t.b], part.positions[t.c])));
        }
        if (volume <= 0)
            ++r.inwardPieces;
    }
    // A lone triangle gives 3 patches, a joined pair 4: patches = 3T - 2Q. The fans around a
    // piece's poles (vertices of more than six triangles) make no good quads.
    std::vector<uint32_t> valence(part.positions.size(), 0);
    for (const ModelTriangle& t : part.triangles)
        for (uint32_t v : {t.a, t.b, t.c})
            ++valence[v];
    size_t fans = 0;
    for (const ModelTriangle& t : part.triangles)
        fans += valence[t.a] > 6 || valence[t.b] > 6 || valence[t.c] > 6;
    const double t = double(part.triangles.size());
    r.joinedShare = (3 * t - double(patches)) / std::max(1.0, t - double(fans));
    return r;
}

TEST(QuellisAssets, EveryModelReadsBuildsPatchesAndIsMadeForThePatchMaker) {
    size_t teacupTriangles = 0;
    for (const std::string& name : modelNames()) {
        SCOPED_TRACE(name);
        const Model model = readGenerated(name);
        ASSERT_FALSE(model.nodes.empty());
        const Figure figure = buildFigure(model, {});
        ASSERT_FALSE(figure.patches.empty());
        std::printf("%-26s %5zu patches in %zu groups\n", name.c_str(), figure.patches.size(), figure.groups.size());
        if (name.starts_with("chess-")) {
            EXPECT_LE(figure.patches.size(), 1250u) << "a chess piece is drawn fourteen times a frame";
        }
        if (name == "teacups.zqm2")
            for (const ModelPart& part : model.parts)
                teacupTriangles += part.triangles.size();
        // Each part on its own, as the figure builder hands it to the patch maker.
        for (const ModelNode& node : model.nodes) {
            Model one = model;
            one.nodes = {node};
            one.nodes[0].parent = -1;
            const ModelPart& part = model.parts[size_t(node.part)];
            const MeshReport r = inspect(part, buildFigure(one, {}).patches.size());
            EXPECT_EQ(r.openEdges, 0u) << part.name << ": every piece is closed and wound one way";
            EXPECT_EQ(r.inwardPieces, 0u) << part.name << ": every piece is wound outward";
            EXPECT_GE(r.joinedShare, 0.9) << part.name << ": triangles joined into quads";
            EXPECT_LE(double(r.nearCrease), 0.01 * double(r.edges)) << part.name << ": edges near the crease limit";
            std::printf("  %-12s %5zu triangles, %4.1f%% joined, %4.1f%% of edges over 30 degrees\n", part.name.c_str(),
                        part.triangles.size(), 100 * r.joinedShare, 100.0 * double(r.bent) / double(r.edges));
        }
    }
    std::printf("teacups: %zu triangles\n", teacupTriangles);
    EXPECT_LE(teacupTriangles, 4000u) << "the ride is drawn at every nesting";
}

// ---- The chessboard's pieces

TEST(QuellisAssets, ChessPiecesShareOnePictureAndKeepToTheirSquares) {
    const std::vector<uint8_t> first = *firstPicture(readGenerated("chess-white-pawn.zqm2"));
    const orv::DecodedImage marble = decode(first);
    ASSERT_FALSE(marble.isEmpty());
    EXPECT_GT(luminance(meanColour(marble, 0.0f, 0.5f)), 0.5f) << "the left half is the light marble";
    EXPECT_LT(luminance(meanColour(marble, 0.5f, 1.0f)), 0.1f) << "the right half is the dark one";
    for (int colour = 0; colour < 2; ++colour)
        for (int kind = 0; kind < 6; ++kind) {
            const std::string name =
                std::string("chess-") + (colour == 0 ? "white-" : "black-") + kChessPieces[kind] + ".zqm2";
            SCOPED_TRACE(name);
            const Model model = readGenerated(name);
            ASSERT_EQ(model.nodes.size(), 1u);
            ASSERT_EQ(model.parts.size(), 1u);
            ASSERT_NE(firstPicture(model), nullptr);
            EXPECT_TRUE(*firstPicture(model) == first) << "the chessboard refuses pieces whose pictures differ";
            const float w = kHalfWidth[kind];
            for (const Vec3& p : model.parts[0].positions) {
                EXPECT_TRUE(p.y >= 0 && p.y <= 1.006f && std::abs(p.x) <= w && std::abs(p.z) <= w)
                    << "(" << p.x << ", " << p.y << ", " << p.z << ")";
                if (HasFailure())
                    return;
            }
            for (const ModelTriangle& t : model.parts[0].triangles)
                for (int k = 0; k < 3; ++k) {
                    const float u = t.uv[2 * k], v = t.uv[2 * k + 1];
                    ASSERT_TRUE(v >= 0 && v <= 1 && (colour == 0 ? u >= 0 && u <= 0.5f : u >= 0.5f && u <= 1))
                        << "uv (" << u << ", " << v << ")";
                }
        }
}

// ---- The teacups

struct CupLayout {
    float x = 0, z = 0, top = 0, width = -1;
};

// The scene's reading of the ride: a cup's centre is the middle of its widest group.
std::array<CupLayout, 6> cupsOf(const Figure& figure, float& reach) {
    std::array<CupLayout, 6> cups{};
    reach = 0;
    for (const FigureGroup& g : figure.groups) {
        reach = std::max({reach, std::abs(g.lowest.x), std::abs(g.highest.x), std::abs(g.lowest.z), std::abs(g.highest.z)});
        if (g.node < 2 || g.node > 7)
            continue;
        CupLayout& c = cups[g.node - 2];
        const float width = g.highest.x - g.lowest.x;
        if (width > c.width) {
            c.width = width;
            c.x = (g.lowest.x + g.highest.x) / 2;
            c.z = (g.lowest.z + g.highest.z) / 2;
        }
        c.top = std::max(c.top, g.highest.y);
    }
    return cups;
}

TEST(QuellisAssets, TeacupRideHasItsBaseHubAndSixOpenCups) {
    const Model model = readGenerated("teacups.zqm2");
    ASSERT_EQ(model.nodes.size(), 8u) << "node 0 the base, node 1 its hub, nodes 2 to 7 the cups, no more";
    for (const ModelNode& node : model.nodes)
        ASSERT_GE(node.part, 0) << node.name;
    const Figure figure = buildFigure(model, {});
    float reach = 0;
    const std::array<CupLayout, 6> cups = cupsOf(figure, reach);
    const std::vector<Mat4> matrices = nodeMatrices(model);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("cup " + std::to_string(k + 1));
        ASSERT_GT(cups[size_t(k)].width, 0) << "every cup has a group";
        const CupLayout& c = cups[size_t(k)];
        const CupLayout& next = cups[size_t((k + 1) % 6)];
        const float turn = std::remainder(std::atan2(next.z, next.x) - std::atan2(c.z, c.x), 2 * kPi);
        EXPECT_NEAR(std::abs(turn), kPi / 3, 0.005f) << "cups stand 60 degrees apart";
        EXPECT_NEAR(std::hypot(c.x, c.z), std::hypot(next.x, next.z), 0.002f);
        // Open: its floor lies well below its rim, and the rim's opening holds the ride at 0.17.
        const ModelPart& part = model.parts[size_t(model.nodes[size_t(k + 2)].part)];
        float opening = 1e9f, floor = -1e9f;
        for (const Vec3& p : part.positions) {
            const Vec3 q = transformPoint(matrices[size_t(k + 2)], p);
            const float r = std::hypot(q.x - c.x, q.z - c.z);
            if (q.y > c.top - 0.03f)
                opening = std::min(opening, r);
            if (r < 0.05f && q.y < c.top - 0.02f)
                floor = std::max(floor, q.y);
        }
        EXPECT_LT(floor, c.top - 0.1f) << "the cup is open at the top";
        EXPECT_LT(0.17f * reach, opening) << "a copy of the ride at 0.17 fits inside the rim";
    }
    // Every bin keeps a piece that the coarsest level (pieces under 0.3 across are dropped) keeps.
    for (int bin = 0; bin < 7; ++bin) {
        float widest = 0;
        for (size_t node : bin == 0 ? std::vector<size_t>{0, 1} : std::vector<size_t>{size_t(bin + 1)})
            for (const MeshPiece& piece : piecesOf(model, node))
                widest = std::max(widest, diagonal(piece));
        EXPECT_GE(widest, 0.3f) << "bin " << bin;
    }
    // The levels of detail the scene makes: every (level, bin) run holds patches.
    struct Level {
        float ratio, minExtent, sharpness;
        bool keepBorders;
        float density;
    };
    for (const Level& level : {Level{0.35f, 0, 0.5f, true, 0}, Level{0.04f, 0.1f, 0.3f, true, 16},
                               Level{0.005f, 0.3f, 0.3f, false, 4}}) {
        const Figure coarse = buildFigure(simplifyModel(model, level.ratio, level.minExtent, level.keepBorders,
                                                        level.density, 1e30),
                                          {level.sharpness, {}});
        std::array<size_t, 7> runs{};
        for (const FigurePatch& p : coarse.patches) {
            const uint32_t node = coarse.groups[p.group].node;
            if (node < 8)
                ++runs[node < 2 ? 0 : node - 1];
        }
        for (int bin = 0; bin < 7; ++bin)
            EXPECT_GT(runs[size_t(bin)], 0u) << "ratio " << level.ratio << ", bin " << bin;
    }
}

TEST(QuellisAssets, TeacupPictureHasSixPastelsOneACup) {
    const Model model = readGenerated("teacups.zqm2");
    ASSERT_NE(firstPicture(model), nullptr);
    ASSERT_EQ(model.pictures.size(), 1u);
    const orv::DecodedImage picture = decode(*firstPicture(model));
    ASSERT_FALSE(picture.isEmpty());
    std::array<Vec3, 6> colours{};
    for (int k = 0; k < 6; ++k) {
        colours[size_t(k)] = meanColour(picture, float(k) / 6 + 0.02f, float(k + 1) / 6 - 0.02f);
        const Vec3 c = colours[size_t(k)];
        EXPECT_GT(luminance(c), 0.45f) << "stripe " << k << " is pale";
        EXPECT_GT(std::max({c.x, c.y, c.z}) - std::min({c.x, c.y, c.z}), 0.08f) << "stripe " << k << " has a hue";
    }
    for (int k = 0; k < 6; ++k) {
        const Vec3 d = colours[size_t(k)] - colours[size_t((k + 1) % 6)];
        EXPECT_GT(length(d), 0.05f) << "stripes " << k << " and " << (k + 1) % 6 << " differ";
        // Cup k is glazed in stripe k alone.
        for (const ModelTriangle& t : model.parts[size_t(model.nodes[size_t(k + 2)].part)].triangles)
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(t.uv[2 * c] > float(k) / 6 && t.uv[2 * c] < float(k + 1) / 6) << "cup " << k + 1;
    }
}

// The spread of a surface on the ground plane, from patch corners weighted by their share of
// the patch's area: its middle and the angle of its long axis from +z toward +x.
struct GroundSpread {
    double w = 0, mx = 0, mz = 0, xx = 0, zz = 0, xz = 0;

    void addCorners(const FigurePatch& p) {
        const double area = 0.125 * double(length(cross(p.points[15] - p.points[0], p.points[12] - p.points[3])));
        for (int corner : {0, 3, 15, 12}) {
            const Vec3 q = p.points[corner];
            w += area;
            mx += area * q.x;
            mz += area * q.z;
            xx += area * q.x * q.x;
            zz += area * q.z * q.z;
            xz += area * q.x * q.z;
        }
    }
    double middleZ() const { return mz / w; }
    double axis() const {
        const double x = mx / w, z = mz / w;
        return 0.5 * std::atan2(2 * (xz / w - x * z), (zz / w - z * z) - (xx / w - x * x));
    }
};

// ---- The carousel

TEST(QuellisAssets, CarouselStandsOnItsFootWithItsRoofAboveAndSixHorses) {
    const Model model = readGenerated("carousel.zqm2");
    ASSERT_EQ(model.nodes.size(), 1u);
    ASSERT_EQ(model.parts.size(), 1u);
    EXPECT_EQ(model.lowest.y, 0.0f) << "the foot";
    float top = -1e9f;
    for (const Vec3& p : model.parts[0].positions)
        top = std::max(top, p.y);
    EXPECT_EQ(model.highest.y, top) << "the top";
    const float mid = model.lowest.y + (model.highest.y - model.lowest.y) * 0.5f;

    const Figure figure = buildFigure(model, {});
    // The scene's choice of the animal: of the groups of three pieces or more standing over 0.3
    // from the axis, the one at the smallest bearing.
    int animal = -1, horses = 0;
    float best = 1e9f;
    for (size_t g = 0; g < figure.groups.size(); ++g) {
        const FigureGroup& group = figure.groups[g];
        const float cx = (group.lowest.x + group.highest.x) / 2, cz = (group.lowest.z + group.highest.z) / 2;
        if (group.pieces.size() < 3 || std::hypot(cx, cz) <= 0.3f)
            continue;
        ++horses;
        if (std::abs(std::atan2(cz, cx)) < best) {
            best = std::abs(std::atan2(cz, cx));
            animal = int(g);
        }
    }
    EXPECT_EQ(horses, 6);
    ASSERT_GE(animal, 0);
    const FigureGroup& horse = figure.groups[size_t(animal)];
    const float cx = (horse.lowest.x + horse.highest.x) / 2, cz = (horse.lowest.z + horse.highest.z) / 2;
    EXPECT_NEAR(std::atan2(cz, cx), -0.105f, 0.03f) << "the horse at the front";
    EXPECT_LE(best, 0.2f);
    EXPECT_GT(std::hypot(cx, cz), 0.3f);

    // Its pivot: its pole passes through (0.388, -0.041), and the point (0.388, 0.289, -0.041)
    // lies in its body.
    const Vec3 pivot{0.388f, 0.289f, -0.041f};
    const std::vector<MeshPiece> pieces = piecesOf(model, 0);
    bool pole = false, roof = false;
    for (const MeshPiece& p : pieces) {
        const Vec3 size = p.highest - p.lowest, middle = (p.lowest + p.highest) * 0.5f;
        if (size.y > 0.5f && size.x < 0.03f && std::hypot(middle.x - pivot.x, middle.z - pivot.z) < 0.002f)
            pole = p.lowest.y < pivot.y && p.highest.y > pivot.y;
        if (p.lowest.y > mid && size.x > 1.0f)
            roof = true;
    }
    EXPECT_TRUE(pole) << "a pole through the pivot";
    EXPECT_TRUE(roof) << "a roof wider than the platform, wholly above mid height";
    EXPECT_TRUE(pivot.x > horse.lowest.x && pivot.x < horse.highest.x && pivot.y > horse.lowest.y &&
                pivot.y < horse.highest.y && pivot.z > horse.lowest.z && pivot.z < horse.highest.z);

    // Its body along (0.254, 0, 0.967), head first, and nothing of it wholly above mid height.
    GroundSpread spread;
    Vec3 highest{0, -1e9f, 0};
    size_t patchesAbove = 0;
    for (const FigurePatch& p : figure.patches) {
        if (p.group != uint32_t(animal))
            continue;
        bool above = true;
        for (const Vec3& q : p.points) {
            above = above && q.y > mid;
            if (q.y > highest.y)
                highest = q;
        }
        patchesAbove += above;
        spread.addCorners(p);
    }
    EXPECT_EQ(patchesAbove, 0u);
    EXPECT_NEAR(spread.axis(), std::atan2(0.25409552, 0.96717912), 0.05) << "the body lies along its direction";
    const Vec3 body{0.25409552f, 0, 0.96717912f};
    EXPECT_GT(dot(highest - pivot, body), 0.0f) << "head first: its highest point, an ear, lies ahead";
}

// ---- The riders

TEST(QuellisAssets, RidersStandOnFourLegsAlongTheirWayEachInItsOwnCoat) {
    std::vector<std::vector<uint8_t>> coats;
    for (int k = 0; k < 8; ++k) {
        const std::string name = std::string("carousel-") + kRiders[k] + ".zqm2";
        SCOPED_TRACE(name);
        const Model model = readGenerated(name);
        ASSERT_EQ(model.nodes.size(), 1u);
        ASSERT_NE(firstPicture(model), nullptr);
        EXPECT_FALSE(decode(*firstPicture(model)).isEmpty());
        for (const std::vector<uint8_t>& other : coats)
            EXPECT_FALSE(other == *firstPicture(model)) << "a coat of its own";
        coats.push_back(*firstPicture(model));

        // Four legs: exactly four pieces reach the ground.
        const std::vector<MeshPiece> pieces = piecesOf(model, 0);
        const float height = model.highest.y - model.lowest.y;
        EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(),
                                [&](const MeshPiece& p) { return p.lowest.y < model.lowest.y + 0.01f * height; }),
                  4);
        // The long axis of its surface, and where its head is: the surface that rises above its
        // back lies mostly at the head's end.
        const Figure figure = buildFigure(model, {});
        GroundSpread spread;
        std::vector<float> backs(48, -1e9f);
        const float span = figure.highest.z - figure.lowest.z;
        for (const FigurePatch& p : figure.patches) {
            spread.addCorners(p);
            for (int corner : {0, 3, 15, 12}) {
                const Vec3 q = p.points[corner];
                const int bin = std::clamp(int((q.z - figure.lowest.z) / span * 48), 0, 47);
                backs[size_t(bin)] = std::max(backs[size_t(bin)], q.y);
            }
        }
        EXPECT_LT(std::abs(spread.axis()), 40 * kPi / 180) << "a long axis near z";
        std::vector<float> middle(backs.begin() + 14, backs.begin() + 33);
        std::sort(middle.begin(), middle.end());
        const float back = middle[middle.size() / 2];
        double ahead = 0, behind = 0;
        for (const FigurePatch& p : figure.patches) {
            const Vec3 c = (p.points[0] + p.points[3] + p.points[12] + p.points[15]) * 0.25f;
            if (c.y <= back)
                continue;
            const double area = length(cross(p.points[15] - p.points[0], p.points[12] - p.points[3]));
            (c.z > spread.middleZ() ? ahead : behind) += area;
        }
        if (std::string(kRiders[k]) == "cow") {
            EXPECT_GT(behind, ahead) << "the cow's head is toward -z; its table turns it round";
        } else {
            EXPECT_GT(ahead, behind) << "the head is toward +z";
        }
    }
}

// ---- The rabbit hole's pictures

TEST(QuellisAssets, RabbitHolePicturesDecode) {
    struct Case {
        const char* name;
        float lowAspect, highAspect; // width over height
    };
    for (const Case& c : {Case{"rabbit-label.png", 1.5f, 3.0f}, Case{"rabbit-dial.png", 1.0f, 1.0f},
                          Case{"rabbit-tags.png", 3.0f, 8.0f}}) {
        SCOPED_TRACE(c.name);
        const orv::DecodedImage picture = decode(fileBytes(kFolder + "/" + c.name));
        ASSERT_FALSE(picture.isEmpty());
        const float aspect = float(picture.width) / float(picture.height);
        EXPECT_GE(aspect, c.lowAspect);
        EXPECT_LE(aspect, c.highAspect);
        // Cut out on a clear ground: the corner is clear, the middle of the (first) shape is not.
        EXPECT_EQ(picture.pixels[3], 0u);
        const size_t middle = (size_t(picture.height / 2) * picture.width + picture.height / 2) * 4;
        EXPECT_EQ(picture.pixels[middle + 3], 0x3C00u);
    }
}

// ---- The same bytes every time

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST(QuellisAssets, EveryRunWritesTheSameBytes) {
    const std::vector<AssetFile> first = makeQuellisAssets(), second = makeQuellisAssets();
    ASSERT_EQ(first.size(), 25u);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(first[i].name);
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_TRUE(first[i].bytes == second[i].bytes);
        EXPECT_TRUE(first[i].bytes == fileBytes(kFolder + "/" + first[i].name)) << "as the build wrote it";
        std::printf("%016llx %8zu %s\n", static_cast<unsigned long long>(fnv1a(first[i].bytes)), first[i].bytes.size(),
                    first[i].name.c_str());
    }
}

// ---- For people to look at

TEST(QuellisAssets, ContactSheetShowsEveryModel) {
    // MOLLO_QUELLIS_CLOSEUP=<part of a name> also writes the models so named larger, beside it.
    const char* closeup = std::getenv("MOLLO_QUELLIS_CLOSEUP");
    std::vector<test::SheetEntry> entries, near;
    for (const std::string& name : modelNames()) {
        const Model model = readGenerated(name);
        ASSERT_FALSE(model.nodes.empty()) << name;
        entries.push_back({buildFigure(model, {}), decode(*firstPicture(model))});
        if (closeup && name.find(closeup) != std::string::npos)
            near.push_back(entries.back());
    }
    auto write = [](const assets::Canvas& sheet, const std::string& path) {
        const std::vector<uint8_t> png = sheet.png();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        EXPECT_TRUE(out.good()) << path;
    };
    write(test::contactSheet(entries, 240, 8), MOLLO_QUELLIS_SHEET);
    if (!near.empty())
        write(test::contactSheet(near, 420, 4), std::string(MOLLO_QUELLIS_SHEET) + "-closeup.png");
}

} // namespace
