// The chessboard scene on the processor: its start, its two blocks byte for byte, its making from
// the twelve models (and every way that fails), and a frame through the recording door: the
// translucent pieces first and farthest first, each drawn twice more after the rest.

#include "scenes/quellis/chessboard/ChessboardScene.h"

#include "render/DepthState.h"
#include "render/EncodeScope.h"
#include "scenes/quellis/figures/Figure.h"
#include "scenes/quellis/models/Model.h"
#include "tests/scenes/framework/RecordingDoor.h"
#include "tests/scenes/quellis/figures/FigureDevice.h"
#include "tests/scenes/quellis/figures/RoundedBox.h"
#include "tests/scenes/quellis/models/PictureFixtures.h"
#include "tests/scenes/support/BlockBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kNames[6] = {"pawn", "rook", "knight", "bishop", "queen", "king"};

using zq::test::FakeDepth;
using zq::test::FolderBundle;
using zq::test::floatAt;
using zq::test::wordAt;

// The figure device with the board's pipeline and the pieces' picture, each of which it can refuse.
class ChessDevice final : public zq::test::FigureDevice {
public:
    // When false, createPipeline still records the fragment's name but returns null, which is how
    // a test refuses the board.
    bool boardPipelines = true;
    std::vector<std::string> fragments;
    std::vector<uint64_t> rowBytes;

    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view, std::string_view fragment, orv::PixelFormat,
                                                  bool hasDepth, bool, bool, bool, uint32_t) override {
        fragments.emplace_back(fragment);
        EXPECT_TRUE(hasDepth);
        struct Made final : orv::Pipeline {};
        return boardPipelines ? std::make_shared<Made>() : nullptr;
    }
    std::shared_ptr<orv::Texture> createTexture(const orv::TextureDescription& d, const void*,
                                                uint64_t rows) override {
        // One entry for each texture made, so the length of the list also tells how many were
        // made.
        rowBytes.push_back(rows);
        return std::make_shared<zq::test::KeptPicture>(d);
    }
};

// The characters of the picture word are stored as the picture's bytes, so a test chooses the
// outcome by the word: "ok" for one that decodes, "no" for one that does not.
zq::Model pieceModel(int cells, const std::string& picture) {
    zq::Model model = zq::test::roundedBox(cells, 0.5f, 0.4f);
    model.pictures = {{"marble", std::vector<uint8_t>(picture.begin(), picture.end())}};
    model.materials[0].picture = 0;
    return model;
}

// The twelve models in a folder of their own; the white king has the most patches.
struct Pieces {
    Pieces() {
        // The process id and the test's name keep tests run side by side apart. Within one test
        // every Pieces has the same folder, so two must not be alive together: the first to go
        // would delete the other's files.
        path = fs::temp_directory_path() / ("chessboard-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path / "quellis");
        for (int m = 0; m < 12; ++m)
            write(m, pieceModel(m == 5 ? 3 : 2, "ok"));
    }
    ~Pieces() { fs::remove_all(path); }
    fs::path file(int m) const {
        // Models 0 to 5 are white and 6 to 11 black, each in the order of kNames, so model 8 is
        // the black knight.
        return path / "quellis" / (std::string("chess-") + (m < 6 ? "white-" : "black-") + kNames[m % 6] + ".zqm2");
    }
    void write(int m, const zq::Model& model) const {
        const std::vector<uint8_t> bytes = zq::writeModel(model);
        // The stream is a temporary, closed at the end of this statement, so the whole file is
        // written before anything reads it.
        std::ofstream(file(m), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    fs::path path;
};

class Chessboard : public ::testing::Test {
protected:
    // Set before each test's body, so before the scenes made there, and taken away afterwards so
    // that it does not leak into other tests of the process.
    void SetUp() override { setenv("ZQ_SAME_START", "1", 1); }
    void TearDown() override { unsetenv("ZQ_SAME_START"); }
};


// The scene made from the fixture's pieces, and one frame of it encoded through a recording door.
struct MadeScene {
    // The order of the members matters: the bundle needs the folder's path, and made, which comes
    // last, calls make with the device and bundle already built. Taking apart runs the other way,
    // so the scene goes before its device and the folder goes last.
    Pieces pieces;
    FolderBundle bundle{pieces.path};
    ChessDevice device;
    zq::ChessboardScene scene;
    zq::test::RecordingDoor door;
    orv::PixelSize size{640, 360};
    bool made = scene.make({.device = &device, .bundle = &bundle});

    void encode() {
        // A fixed travel at which some pieces are still fading, which the frame test needs and
        // asserts.
        scene.travel = 0.3;
        orv::FrameEncoder encoder;
        encoder.size = size;
        encoder.passes = &door;
        scene.encode(encoder);
    }
};

} // namespace

TEST_F(Chessboard, MakeReadsTheTwelveModelsAndSizesTheBuffers) {
    Pieces pieces;
    FolderBundle bundle(pieces.path);
    ChessDevice device;
    zq::ChessboardScene scene;
    ASSERT_TRUE(scene.make({.device = &device, .bundle = &bundle}));
    EXPECT_EQ(device.fragments, std::vector<std::string>{"zqChessboardFragment"});
    ASSERT_EQ(device.pipelines.size(), 1u);
    EXPECT_EQ(device.pipelines[0].vertex, "zqFigurePatchVertex");
    EXPECT_EQ(device.pipelines[0].fragment, "zqChessFigureFragment");
    EXPECT_EQ(device.pipelines[0].level, 64u);
    EXPECT_TRUE(device.pipelines[0].hasDepth && device.pipelines[0].blend);
    // A single entry shows that the twelve models share one texture, made with rows of 16 bytes.
    EXPECT_EQ(device.rowBytes, std::vector<uint64_t>{16});

    const zq::FigurePatchList& list = scene.figures.patches();
    ASSERT_EQ(list.patchCount.size(), 12u);
    const uint32_t small = uint32_t(zq::buildFigure(pieceModel(2, "ok"), {}).patches.size());
    const uint32_t large = uint32_t(zq::buildFigure(pieceModel(3, "ok"), {}).patches.size());
    EXPECT_EQ(list.patchCount[0], small);
    EXPECT_EQ(list.patchCount[5], large);
    // The black pawn's patches follow those of the six white models, five small ones and the king.
    EXPECT_EQ(list.firstPatch[6], 5 * small + large);
    EXPECT_EQ(list.maxPatches, large);
    // Room for the worst frame: 14 pieces, each with as many patches as the largest model.
    const uint64_t most = uint64_t{large} * 14;
    // By patch these are 12, 4 and 4 bytes, and the third size is a word for each group of 256
    // patches, rounded up: 257 patches would need two words. The last size does not depend on the
    // patches.
    EXPECT_EQ(device.storageSizes,
              (std::vector<uint64_t>{most * 12, most * 4, (most + 255) / 256 * 4, most * 4, 256 * 20}));
    ASSERT_EQ(device.dynamicBuffers.size(), 2u);
    // 1568 is 14 times 112, and the 224 below is 14 times 16.
    EXPECT_EQ(device.dynamicBuffers[0]->capacity(), 1568u);
    EXPECT_EQ(device.dynamicBuffers[1]->capacity(), 224u);
    for (const zq::FigurePatchRecord& record : list.records)
        EXPECT_EQ(record.words[0] | record.words[1] | record.words[2] | record.words[3], 0u);
}

TEST_F(Chessboard, MakeFailsForAnythingMissingOrUnlike) {
    // Which of the device's three makings is refused. The loop turns each value into one switch of
    // the device, so a case refuses one thing at most.
    enum Refused { None, Board, Kernel, Figure };
    struct Case {
        const char* what;
        Refused refused;
        int model;                 // the model to replace, or -1
        int cells;                 // its box's cells; 0 for no part at all
        const char* picture;       // its picture, or null for none
        // Both have defaults, so only the rows about nodes or a missing file need to give them.
        bool nodes = true;
        bool remove = false;
    };
    const Case cases[] = {
        {"the board's pipeline refused", Board, -1, 2, "ok"},
        {"the kernel refused", Kernel, -1, 2, "ok"},
        {"the figure pipeline refused", Figure, -1, 2, "ok"},
        {"the black knight missing", None, 8, 2, "ok", true, true},
        {"a model without nodes", None, 3, 2, "ok", false},
        {"a model without a picture", None, 11, 2, nullptr},
        {"a model without patches", None, 4, 0, "ok"},
        {"a picture unlike the first", None, 7, 2, "ok "},
        {"a picture that does not decode", None, 0, 2, "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder of twelve good models for each case, so that nothing spoilt by one case
        // reaches the next.
        Pieces pieces;
        // If model 0 alone had the bad picture, the others would differ from it, and the making
        // could fail for that reason rather than for the decoding.
        if (c.model == 0) // every model shares the first one's picture
            for (int m = 0; m < 12; ++m)
                pieces.write(m, pieceModel(2, c.picture));
        if (c.model >= 0) {
            // The box has at least 2 cells even where the case asks for 0, since that case takes
            // the part away from the node instead.
            zq::Model model = pieceModel(std::max(c.cells, 2), c.picture ? c.picture : "ok");
            // The picture stays in the file and only the material stops pointing to it.
            if (!c.picture)
                model.materials[0].picture = -1;
            if (c.cells == 0)
                model.nodes[0].part = -1;
            if (!c.nodes)
                model.nodes.clear();
            pieces.write(c.model, model);
            // The file is written first and then removed, so this case leaves eleven models in the
            // folder.
            if (c.remove)
                fs::remove(pieces.file(c.model));
        }
        FolderBundle bundle(pieces.path);
        ChessDevice device;
        device.boardPipelines = c.refused != Board;
        device.kernels = c.refused != Kernel;
        device.tessellationPipelines = c.refused != Figure;
        zq::ChessboardScene scene;
        EXPECT_FALSE(scene.make({.device = &device, .bundle = &bundle}));
    }
    // Folder and device are both good here, so each of the two calls fails only for the pointer it
    // leaves out.
    Pieces pieces;
    FolderBundle bundle(pieces.path);
    ChessDevice device;
    zq::ChessboardScene scene;
    EXPECT_FALSE(scene.make({.device = &device}));
    EXPECT_FALSE(scene.make({.bundle = &bundle}));
}

TEST_F(Chessboard, SeedZeroStartsStillOtherSeedsDrawTheirStart) {
    zq::ChessboardScene scene;
    scene.reseed(0);
    EXPECT_EQ(scene.travel, 0.0);
    EXPECT_EQ(scene.spinAngle, 0.0);
    EXPECT_EQ(scene.lapAngle, 0.0);
    scene.reseed(7);
    const double travel = scene.travel;
    EXPECT_GT(travel, 0.0);
    EXPECT_LT(travel, 576.0);
    EXPECT_LT(scene.spinAngle, 6.2831853);
    // A second scene with the same seed must land on exactly the same start, so these are compared
    // without tolerance.
    zq::ChessboardScene again;
    again.reseed(7);
    EXPECT_EQ(again.travel, travel);
    EXPECT_EQ(again.swayAngle, scene.swayAngle);

    // Each motion wraps into its period; travel by the speed, the lap by the speed over the lap.
    scene.travel = 575.95;
    scene.lapAngle = 0.0;
    scene.advance(0.5);
    EXPECT_NEAR(scene.travel, 575.95 + 0.5 * 0.3 - 576.0, 1e-7);
    EXPECT_NEAR(scene.lapAngle, 0.15 * 6.283185307179586 / 10.0, 1e-6);
}

TEST_F(Chessboard, SoundHeardSpeedsTheBoardWithinItsBounds) {
    zq::ChessboardScene scene;
    scene.reseed(0);
    // Loud bins (held to 1) and bins that are not numbers (counted as 0): a mean of a half.
    const std::vector<float> spectrum{4.0f, std::nanf(""), 1.0f, 0.0f};
    orv::FrameInput input;
    input.spectrum = spectrum;
    input.dt = 1.0 / 60.0;
    scene.step(input);
    // One step brings the level to 0.03 of the mean: 0.5 * 0.03 = 0.015. The target that follows
    // is 0.25 + 0.375 * 0.015, about 0.2556.
    EXPECT_FLOAT_EQ(scene.hearingLevel, 0.015f);
    EXPECT_FLOAT_EQ(scene.parameters.targets[zq::ChessboardScene::Speed], 0.25f + 0.15f * 2.5f * 0.015f);
    // Ten seconds of the same sound bring the level near 0.5, where the sum above would give
    // 0.4375, so the 0.4 expected next shows the upper bound at work.
    for (int i = 0; i < 600; ++i)
        scene.step(input);
    EXPECT_NEAR(scene.parameters.targets[zq::ChessboardScene::Speed], 0.4f, 1e-6f);
    // Silence lets the level die away; no spectrum leaves the target alone.
    scene.step(orv::FrameInput{.dt = 1.0 / 60.0});
    EXPECT_NEAR(scene.parameters.targets[zq::ChessboardScene::Speed], 0.4f, 1e-6f);
}

TEST_F(Chessboard, TheBoardBlockByteForByte) {
    zq::ChessboardScene scene;
    scene.reseed(0);
    // Arrives in the block as 2.5, which is 130.5 less 128, so the block does not hold the travel
    // as it stands.
    scene.travel = 130.5;
    scene.driftPhase = 0.25;
    scene.swayAngle = 0.5;
    const zq::ChessboardUniforms block = scene.boardUniforms(1280.0f, 720.0f);
    // Pairs of byte offset and value. The offsets are held as floats, which is exact for numbers
    // this small.
    const float expected[][2] = {
        {0, 1280.0f}, {4, 720.0f}, {8, 2.5f}, {12, 0.0f}, {16, 0.12f}, {20, 0.25f}, {24, 0.35f}, {28, 0.5f},
        {32, 1.0f}, {36, 0.0f},
        // The wave at no amplitude.
        {40, 0.0f}, {44, 0.0f}, {48, 0.0f}, {52, 8.0f}, {56, 0.0f}, {60, 0.0f},
        {64, 0.52f}, {68, 0.26f}, {72, 0.4f}, {76, 0.24f}, {80, 0.5f}, {84, 0.1f}, {88, 0.33f}, {92, 0.25f},
        {96, 0.59f}, {100, 0.585f}, {104, 0.57f}, {108, 0.0f}, {112, 0.375f}, {116, 0.375f}, {120, 0.38f},
        {124, 0.0f}, {128, 0.48f}, {132, 0.48f}, {136, 0.48f}, {140, 0.0f}, {144, 0.47f}, {148, 0.47f},
        {152, 0.48f}, {156, 0.0f}, {160, 0.45f}, {164, 0.48f}, {168, 0.46f}, {172, 0.0f},
    };
    // 44 words of 4 bytes make 176, the size the frame test finds in the board's uniforms.
    static_assert(sizeof expected / sizeof expected[0] == 44, "every word of the block");
    for (const auto& [offset, value] : expected)
        EXPECT_EQ(floatAt(block, size_t(offset)), value) << offset;
    // As floats, minus zero equals zero, so these words are compared again by their bits.
    for (size_t offset : {56u, 60u, 108u, 124u, 140u, 156u, 172u})
        EXPECT_EQ(wordAt(block, offset), 0u) << offset;

    // With wander the wave's four numbers are the board wave's.
    scene.parameters.values[zq::ChessboardScene::Wander] = 0.08f;
    const zq::BoardWave wave = zq::boardWave(scene.state());
    const zq::ChessboardUniforms waved = scene.boardUniforms(640.0f, 360.0f);
    // Without this, a wave of all zeros on both sides would also pass.
    EXPECT_GT(wave.amplitude, 0.0f);
    EXPECT_EQ(floatAt(waved, 40), wave.amplitude);
    EXPECT_EQ(floatAt(waved, 48), wave.frequency);
    EXPECT_EQ(floatAt(waved, 52), wave.reach);
}

TEST_F(Chessboard, ThePiecesViewByteForByte) {
    zq::ChessboardScene scene;
    scene.reseed(0);
    scene.driftPhase = 0.75;
    scene.parameters.values[zq::ChessboardScene::Palette] = 0.25f;
    const zq::ChessFigureView view = scene.figureView(1280.0f, 720.0f);
    const zq::Mat4 matrix = zq::perspective(float(3.141592653589793 / 2.0), 1280.0f / 720.0f, 0.05f, 40.0f);
    const zq::ChessPalette palette = scene.palette();
    // Starts as zeros, so a word not put below must be zero in the view. That includes offsets 192
    // and 212, the index and mode that the frame test finds filled in for each draw.
    std::vector<uint32_t> expected(64, 0u);
    const auto put = [&expected](size_t offset, float v) { expected[offset / 4] = std::bit_cast<uint32_t>(v); };
    for (size_t k = 0; k < 16; ++k)
        put(4 * k, matrix.m[k]);
    put(96, 1280.0f);
    put(100, 720.0f);
    put(104, 64.0f);
    put(108, 0.5f);
    // Whole numbers, not floats: a float 1, as at offset 132, has other bits and would fail here.
    expected[116 / 4] = 1;
    expected[120 / 4] = 1;
    put(132, 1.0f);
    put(208, 0.75f);
    put(216, 0.75f);
    for (size_t c = 0; c < 3; ++c)
        put(224 + 4 * c, palette.middle[c]);
    put(240, 0.5f);
    put(244, 0.1f);
    put(248, 0.33f);
    put(252, 0.25f);
    for (size_t offset = 0; offset < 256; offset += 4)
        EXPECT_EQ(wordAt(view, offset), expected[offset / 4]) << offset;
}

TEST_F(Chessboard, AFrameDrawsTheBoardThenThePiecesThenEachTranslucentOneTwice) {
    MadeScene made;
    ASSERT_TRUE(made.made);
    zq::ChessboardScene& scene = made.scene;
    zq::test::RecordingDoor& door = made.door;
    made.encode();

    // The pieces as placed, translucent ones first and the farthest first.
    const zq::ChessPieces placed = zq::placePieces(scene.state());
    ASSERT_GT(placed.count, 0);
    const std::vector<zq::FigureRange>& ranges = scene.figures.ranges();
    ASSERT_EQ(ranges.size(), size_t(placed.count));
    const zq::FigurePatchList& list = scene.figures.patches();
    std::vector<const zq::ChessPiece*> order;
    for (int i = 0; i < placed.count; ++i)
        if (placed.pieces[size_t(i)].fade < 1.0f)
            order.push_back(&placed.pieces[size_t(i)]);
    // Ties do occur: row 1 has kind 2 on both sides, moving alike and so at the same depth. A
    // stable sort keeps those in the order they were placed.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->sortKey > b->sortKey; });
    const size_t translucent = order.size();
    ASSERT_GT(translucent, 0u);
    // The solid pieces follow as they were placed, without sorting by depth.
    for (int i = 0; i < placed.count; ++i)
        if (placed.pieces[size_t(i)].fade >= 1.0f)
            order.push_back(&placed.pieces[size_t(i)]);
    std::vector<uint32_t> ends;
    uint32_t total = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const zq::ChessPiece& piece = *order[i];
        // Odd rows take the black models. Comparing with 0 rather than 1 also holds for negative
        // odd rows, whose remainder is -1. Row 1 with kind 2 gives model 8.
        const uint32_t model = uint32_t(piece.kind + (piece.row % 2 != 0 ? 6 : 0));
        EXPECT_EQ(ranges[i].firstSource, list.firstPatch[model]) << i;
        // Each piece's patches start where the one before ended, so the output has no gaps.
        EXPECT_EQ(ranges[i].firstOutput, total) << i;
        const zq::FigureInstance& instance = scene.figures.instances()[i];
        EXPECT_EQ(std::memcmp(&instance.transform, &piece.transform, sizeof piece.transform), 0) << i;
        EXPECT_EQ(instance.color.m[0][3], piece.fade);
        EXPECT_EQ(instance.color.m[0][0] + instance.color.m[1][1] + instance.color.m[2][2], 3.0f);
        total += list.patchCount[model];
        // Only translucent pieces get an end. As they come first, each end counts every patch from
        // the start of the output through that piece.
        if (i < translucent)
            ends.push_back(total);
    }
    EXPECT_EQ(scene.translucentEnds, ends);
    ASSERT_EQ(door.kernelPasses.size(), 1u);
    EXPECT_EQ(door.kernelPasses[0].description.name, "the endless chessboard, each patch's cut worked out");

    orv::RenderPassDescription pass;
    std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(pass);
    orv::FinalDraw draw;
    draw.scope = scope.get();
    // Two separate objects, so that the recorded pointer tells which of them was set: the board
    // must take the one without depth.
    draw.noDepth = std::make_shared<FakeDepth>();
    draw.depthTestWrite = std::make_shared<FakeDepth>();
    draw.size = made.size;
    scene.drawFinal(draw);
    const std::vector<zq::test::ScopeCall>& calls = door.passes[0].calls;
    // Asserted before the first four calls are read by index.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "setPipeline");
    EXPECT_EQ(calls[1].what, "setDepthState");
    EXPECT_EQ(calls[1].object, draw.noDepth.get());
    EXPECT_EQ(calls[2].bytes.size(), 176u);
    EXPECT_EQ(calls[3].what, "drawFullscreenTriangle");

    // Then the patches kept in mode 1, by the one draw the kernels wrote, and each translucent piece
    // in modes 2 and 3 with its index, every patch up to its end.
    std::vector<std::pair<float, uint32_t>> modes; // mode and index of each patch draw's uniforms
    std::vector<std::string> kinds;
    std::vector<uint32_t> drawn;
    std::vector<uint8_t> uniforms;
    // Starts after the board's four calls. Uniforms are set apart from the draw, so the latest
    // bytes are kept and belong to the next patch draw.
    for (size_t i = 4; i < calls.size(); ++i) {
        if (calls[i].what == "setUniforms")
            uniforms = calls[i].bytes;
        if (calls[i].what == "setTexture") {
            EXPECT_EQ(calls[i].number, 0u);
        }
        if (calls[i].what != "drawQuadPatches" && calls[i].what != "drawIndexedQuadPatchesIndirect")
            continue;
        kinds.push_back(calls[i].what);
        // The bytes are read below as a ChessFigureView, so their size has to be right first.
        ASSERT_EQ(uniforms.size(), 256u);
        modes.emplace_back(floatAt(*reinterpret_cast<const zq::ChessFigureView*>(uniforms.data()), 212),
                           wordAt(*reinterpret_cast<const zq::ChessFigureView*>(uniforms.data()), 192));
        drawn.push_back(calls[i].number);
    }
    std::vector<std::pair<float, uint32_t>> wantedModes{{1.0f, 0u}};
    std::vector<std::string> wantedKinds{"drawIndexedQuadPatchesIndirect"};
    std::vector<uint32_t> wantedDrawn{256}; // the list kernel's draws
    // Indices count from 1, as 0 is used by the draw in mode 1. Two translucent pieces of 10
    // patches each would give modes 2, 3, 2, 3 with indices 1, 1, 2, 2 and counts 10, 10, 20, 20.
    for (size_t i = 0; i < ends.size(); ++i) {
        wantedModes.insert(wantedModes.end(), {{2.0f, uint32_t(i + 1)}, {3.0f, uint32_t(i + 1)}});
        wantedKinds.insert(wantedKinds.end(), 2, "drawQuadPatches");
        wantedDrawn.insert(wantedDrawn.end(), {ends[i], ends[i]});
    }
    EXPECT_EQ(modes, wantedModes);
    EXPECT_EQ(kinds, wantedKinds);
    EXPECT_EQ(drawn, wantedDrawn);
}

TEST_F(Chessboard, ARefusedFrameDrawsTheBoardAlone) {
    MadeScene made;
    ASSERT_TRUE(made.made);
    zq::ChessboardScene& scene = made.scene;
    zq::test::RecordingDoor& door = made.door;
    // Has to be set before encode, which is where the kernel pass is asked for.
    door.refuseKernels = {0};
    made.encode();
    // Nothing is left over from the refused work, neither patches nor ends, so drawFinal finds no
    // pieces to draw.
    EXPECT_EQ(scene.figures.totalPatches(), 0u);
    EXPECT_TRUE(scene.translucentEnds.empty());

    orv::RenderPassDescription pass;
    std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(pass);
    // No depth states are given this time, and no setDepthState is expected among the calls.
    orv::FinalDraw draw;
    draw.scope = scope.get();
    draw.size = made.size;
    scene.drawFinal(draw);
    std::vector<std::string> names;
    for (const zq::test::ScopeCall& call : door.passes[0].calls)
        names.push_back(call.what);
    // The whole list is compared, so a single extra call for a piece would fail the test.
    EXPECT_EQ(names, (std::vector<std::string>{"setPipeline", "setUniforms", "drawFullscreenTriangle"}));
}
