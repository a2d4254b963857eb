/*
 * Runs the endless chessboard: it loads the twelve piece models, steps a handful of wrapping
 * phases, and draws the board with the pieces over it. state() gathers phases and parameters into
 * the one ChessState from which both the board's block and the pieces are worked out. Each frame
 * needs advance, then encode, then drawFinal: encode places and sorts the pieces and leaves
 * frameView and translucentEnds for drawFinal, while the board's block is computed afresh there.
 * Stepping the phases between encode and drawFinal would slide the board out from under its
 * pieces.
 */
#include "scenes/quellis/chessboard/ChessboardScene.h"

#include "render/EncodeScope.h"
#include "render/RenderDevice.h"
#include "scenes/framework/Hearing.h"
#include "scenes/framework/FullTurn.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/framework/StartStream.h"
#include "scenes/quellis/figures/Figure.h"
#include "scenes/quellis/models/Model.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zq {

namespace {

// The wrap must not show. Pieces repeat after 48 rows, the common multiple of 12 kinds and 16
// columns, which is 72 squares of travel; 576 is the smallest multiple of both 72 and the board's
// 64.
constexpr double kTravelPeriod = 576.0;
constexpr double kBoardPeriod = 64.0;
// Must stay in the order of ChessKind, since encode picks a model by the piece's kind.
constexpr const char* kPieceNames[6] = {"pawn", "rook", "knight", "bishop", "queen", "king"};
// The same four values end kLook in boardUniforms; keep the two alike so that pieces and wall are
// given the same figures.
constexpr float kAir[4] = {0.5f, 0.1f, 0.33f, 0.25f};
const std::string kPassName = "the endless chessboard, each patch's cut worked out";

constexpr float kFirstDraw = 1.0f;
constexpr float kLayDraw = 2.0f;
constexpr float kBlendDraw = 3.0f;

void putColour(float (&out)[4], const ChessColour& colour) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = 0.0f;
}

// A refusal of the making, as a line of the log: the scene's own failure only points there.
bool refuse(const std::string& why) {
    // Always returns false, so a failing step in make can log and leave in one statement.
    std::printf("chessboard: %s\n", why.c_str());
    return false;
}

} // namespace

ChessboardScene::ChessboardScene() : Scene(kChessboardParameters) {}

ChessboardScene::~ChessboardScene() = default;

bool ChessboardScene::make(const orv::EffectSetup& setup) {
    reseed(startSeed());
    if (!setup.device || !setup.bundle)
        return false;
    orv::RenderDevice& device = *setup.device;
    boardPipeline = device.createPipeline("zqFullscreenVertex", "zqChessboardFragment", orv::PixelFormat::RGBA16Float,
                                          true, false, false, false, 1);
    figuresMade = figures.makeShaders(device, "zqChessFigureFragment", kLevel, true);
    if (!boardPipeline || !figuresMade)
        return false;

    // Every piece is read and counted before any figure is made: twelve pieces that together pass
    // what one scene may place are refused at once, not after minutes of figures.
    const std::string folder = setup.bundle->resourcesFolder() + "/quellis/chess-";
    std::vector<Model> models(kModels);
    std::vector<std::string> paths(kModels);
    SceneModelBudget budget;
    for (int m = 0; m < kModels; ++m) {
        // White models take slots 0 to 5 and black ones 6 to 11; encode relies on this when it
        // adds 6 for an odd row.
        paths[m] = folder + (m < 6 ? "white" : "black") + "-" + kPieceNames[m % 6] + ".zqm2";
        std::string error;
        models[m] = readModel(paths[m], error);
        if (models[m].nodes.empty() || !budget.take(models[m], paths[m]))
            return false; // the reader or the budget said why
    }

    // Every piece shares the first one's picture: one texture serves them all.
    FigurePatchList list;
    std::vector<uint8_t> pictureBytes;
    for (int m = 0; m < kModels; ++m) {
        const std::vector<uint8_t>* bytes = firstMaterialPicture(models[m]);
        if (!bytes)
            return refuse(paths[m] + " has no picture for its pieces");
        if (m == 0)
            pictureBytes = *bytes;
        else if (*bytes != pictureBytes)
            return refuse(paths[m] + " has a picture of its own; the pieces share the first one's");
        const Figure figure = buildFigure(models[m], FigureOptions{0.5f, {}});
        models[m] = Model{}; // its figure holds what the scene needs of it
        if (figure.patches.empty())
            return refuse(paths[m] + " makes no patch to draw");
        list.add(figure);
    }

    const orv::DecodedImage image = decodePicture(setup.bundle, pictureBytes);
    if (image.isEmpty())
        return false; // the picture's reason is in the log
    picture = uploadPicture(device, image);
    const uint32_t most = ChessPieces::kMost;
    // Sized for the worst frame, in which every shown piece is the model with the most patches. It
    // is read here because the next line moves the list away.
    const uint32_t outputPatches = list.maxPatches * most;
    const bool buffers = figures.makeBuffers(device, std::move(list), {most, most, outputPatches});
    if (!picture)
        return refuse("the graphics refused the pieces' picture");
    if (!buffers)
        return refuse("the graphics refused the pieces' buffers");
    // One entry per shown piece at most, so encode never has to grow this while drawing.
    translucentEnds.reserve(most);
    return true;
}

// Seed 0 gives the plain start with every phase at zero. Otherwise each draw is scaled to the
// period its phase wraps at, and the order of the draws is part of the result: swapping two
// changes what a given seed looks like.
void ChessboardScene::reseed(uint32_t seed) {
    if (seed == 0) {
        travel = spinAngle = driftPhase = swayAngle = lapAngle = 0.0;
        return;
    }
    StartStream draw(seed);
    travel = kTravelPeriod * draw.next();
    spinAngle = kTwoPi * draw.next();
    driftPhase = draw.next();
    swayAngle = kTwoPi * draw.next();
    lapAngle = kTwoPi * draw.next();
}

void ChessboardScene::advance(double dt) {
    const auto turn = [dt](double& value, double rate, double period) { value = wrapInto(value + rate * dt, period); };
    const double speed = parameters.value(Speed);
    turn(travel, speed, kTravelPeriod);
    turn(spinAngle, parameters.value(Rpm) * kTwoPi / 60.0, kTwoPi);
    turn(driftPhase, parameters.value(Drift), 1.0);
    turn(swayAngle, parameters.value(Sway), kTwoPi);
    // Tied to the speed so that the wave travels with the board: at speed 0.25 and lap 10 a full
    // turn takes 40 seconds, in which ten squares go by. The floor of 1 guards the division.
    turn(lapAngle, speed * kTwoPi / std::max(1.0, double(parameters.value(Lap))), kTwoPi);
}

void ChessboardScene::hear(const orv::FrameInput& input) {
    // A running mean counted in calls, not seconds: an old level has lost half its weight after
    // about 23 calls. Only the target of the speed is set from it, never travel itself.
    hearingLevel = 0.97f * hearingLevel + 0.03f * spectrumMean(input.spectrum);
    setTarget(parameters, Speed, 0.25 + 0.15 * unit(2.5 * hearingLevel));
}

ChessState ChessboardScene::state() const {
    ChessState s;
    s.travel = travel;
    s.spin = float(spinAngle);
    s.twist = parameters.value(Twist);
    s.lean = parameters.value(Lean);
    // Veer is in degrees and the sway is already in radians; their sum turns the lean around the
    // middle.
    s.heading = float(double(parameters.value(Veer)) * (kTwoPi / 360.0) + swayAngle);
    s.wander = parameters.value(Wander);
    s.lap = parameters.value(Lap);
    s.lapAngle = float(lapAngle);
    return s;
}

ChessPalette ChessboardScene::palette() const {
    return chessPalette(parameters.value(Palette), parameters.value(Hue1), parameters.value(Sat1),
                        parameters.value(Bright1), parameters.value(Hue2), parameters.value(Sat2),
                        parameters.value(Bright2));
}

ChessboardUniforms ChessboardScene::boardUniforms(float width, float height) const {
    const ChessState s = state();
    const BoardWave wave = boardWave(s);
    const ChessPalette colours = palette();
    ChessboardUniforms u{};
    u.width = width;
    u.height = height;
    // Reduced while still a double, so the float keeps its precision for the fraction of a square.
    u.travel = float(std::fmod(travel, kBoardPeriod));
    u.spin = s.spin;
    u.twist = s.twist;
    u.driftPhase = float(driftPhase);
    u.lean = s.lean;
    u.heading = s.heading;
    u.weight0 = colours.weight0;
    u.weight2 = colours.weight2;
    // Without a wave the first three entries stay at the zeros from u{}, and the reach takes the
    // same 8 that BoardWave starts with.
    if (wave.amplitude > 0.0f) {
        u.wave[0] = wave.amplitude;
        u.wave[1] = wave.phase;
        u.wave[2] = wave.frequency;
        u.wave[3] = wave.reach;
    } else {
        u.wave[3] = 8.0f;
    }
    constexpr float kLook[8] = {0.52f, 0.26f, 0.4f, 0.24f, 0.5f, 0.1f, 0.33f, 0.25f};
    std::copy(std::begin(kLook), std::end(kLook), u.look);
    putColour(u.first, colours.first);
    putColour(u.second, colours.second);
    putColour(u.middle, colours.middle);
    putColour(u.veinLight, {0.47f, 0.47f, 0.48f});
    putColour(u.veinDark, {0.45f, 0.48f, 0.46f});
    return u;
}

ChessFigureView ChessboardScene::figureView(float width, float height) const {
    const ChessPalette colours = palette();
    ChessFigureView view{};
    // The instances are placed in the camera's space already.
    view.common.matrix = perspective(float(kTwoPi / 4.0), width / std::max(1.0f, height), 0.05f, 40.0f);
    view.common.width = width;
    view.common.height = height;
    view.common.level = float(kLevel);
    const float half = 0.5f, one = 1.0f;
    // Copied as raw bytes because these slots carry a float's bit pattern; a plain assignment to a
    // whole-number slot would convert the value.
    std::memcpy(&view.common.scene108, &half, 4);
    view.common.scene116 = 1;
    std::memcpy(&view.common.scene128[1], &one, 4);
    view.driftPhase = float(driftPhase);
    view.weight0 = colours.weight0;
    std::copy(colours.middle.begin(), colours.middle.end(), view.middle);
    std::copy(std::begin(kAir), std::end(kAir), view.air);
    return view;
}

void ChessboardScene::encode(const orv::FrameEncoder& frame) {
    figures.clear();
    // Emptied before the early return below, so a frame that cannot be encoded leaves no ends from
    // the last one for drawFinal.
    translucentEnds.clear();
    if (!frame.passes || !figuresMade || !figures.instanceBuffer() || !figures.rangeBuffer())
        return;

    const ChessPieces placed = placePieces(state());
    // Translucent pieces first, the farthest first; opaque ones keep their order.
    std::array<const ChessPiece*, ChessPieces::kMost> order{};
    // Blending needs the far pieces down before the near ones. Having the translucent pieces in
    // front also makes their patches one unbroken run from patch 0, which translucentEnds depends
    // on.
    const auto before = [](const ChessPiece& a, const ChessPiece& b) {
        const bool aClear = a.fade < 1.0f, bClear = b.fade < 1.0f;
        return (aClear && !bClear) || (aClear && bClear && a.sortKey > b.sortKey);
    };
    // An insertion sort of pointers into placed. It is stable because before is false for equals,
    // which is what keeps opaque pieces in row order, and with at most fourteen entries it needs
    // no storage beyond the array.
    for (int i = 0; i < placed.count; ++i) {
        const ChessPiece* piece = &placed.pieces[size_t(i)];
        int at = i;
        while (at > 0 && before(*piece, *order[size_t(at - 1)])) {
            order[size_t(at)] = order[size_t(at - 1)];
            --at;
        }
        order[size_t(at)] = piece;
    }

    const std::vector<uint32_t>& patchCount = figures.patches().patchCount;
    for (int i = 0; i < placed.count; ++i) {
        const ChessPiece& piece = *order[size_t(i)];
        const uint32_t model = uint32_t(piece.kind + (piece.odd ? 6 : 0));
        if (piece.fade < 1.0f)
            translucentEnds.push_back(figures.totalPatches() + patchCount[model]);
        FigureInstance instance;
        instance.transform = piece.transform;
        instance.color.m[0][0] = instance.color.m[1][1] = instance.color.m[2][2] = 1.0f;
        instance.color.m[0][3] = piece.fade;
        figures.addFigure(model, instance);
    }

    // Kept for drawFinal, so the pieces are drawn with the same view they were encoded with.
    frameView = figureView(float(frame.size.width), float(frame.size.height));
    figures.encode(frame, frameView.common, kPassName);
    // If no patches remain after encoding, the ends would point at nothing.
    if (figures.totalPatches() == 0)
        translucentEnds.clear();
}

void ChessboardScene::drawFinal(const orv::FinalDraw& draw) {
    if (!draw.scope || !boardPipeline || !figuresMade)
        return;
    orv::EncodeScope& scope = *draw.scope;
    // The board goes first and covers the whole picture, so the pieces must follow it. It is drawn
    // with the no-depth state when one is given.
    scope.setPipeline(boardPipeline);
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    const ChessboardUniforms board = boardUniforms(float(draw.size.width), float(draw.size.height));
    scope.setUniforms(&board, sizeof board);
    scope.drawFullscreenTriangle();

    if (figures.totalPatches() == 0 || !picture)
        return;
    ChessFigureView view = frameView;
    view.mode = kFirstDraw;
    figures.draw(draw, &view, sizeof view, &picture->readView());
    // Each translucent piece again: first its nearest surface into depth alone, then blended there.
    for (size_t i = 0; i < translucentEnds.size(); ++i) {
        // Numbered from 1, because the first draw leaves this slot at 0. The loop changes only the
        // uniforms and relies on the pipeline and picture that figures.draw has set, so it has to
        // come straight after it.
        view.common.scene128[16] = uint32_t(i + 1);
        view.mode = kLayDraw;
        scope.setUniforms(&view, sizeof view);
        // Depth has to be laid before the blend, or a piece's hidden far side would show through
        // its front. Finishing both draws for one piece before the next keeps the farthest-first
        // order intact.
        scope.drawQuadPatches(translucentEnds[i]);
        view.mode = kBlendDraw;
        scope.setUniforms(&view, sizeof view);
        scope.drawQuadPatches(translucentEnds[i]);
    }
}

} // namespace zq
