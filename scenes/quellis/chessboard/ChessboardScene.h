#pragma once
// "chessboard": the endless chessboard. The viewer looks down a tunnel whose wall is a board of
// sixteen squares around; the board streams toward the viewer, turns, twists and sways, and chess
// pieces stand on the wall, each moving in the manner of its kind. One fragment shader draws the
// wall over the whole picture; the pieces are the twelve chess models drawn along the figure path,
// the ones fading into the distance drawn again, one by one and farthest first, so that each shows
// only its nearest surface, blended. Made on a scene-making thread, then stepped, encoded and
// drawn on the main thread.

#include "render/Pipeline.h"
#include "render/Texture.h"
#include "scenes/framework/Scene.h"
#include "scenes/quellis/chessboard/ChessPalette.h"
#include "scenes/quellis/chessboard/ChessPieces.h"
#include "scenes/quellis/figures/FigurePath.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zq {

// The board's block.
struct ChessboardUniforms {
    float width;
    float height;
    float travel; // modulo 64
    float spin;
    float twist;
    float driftPhase;
    float lean;
    float heading;
    float weight0;
    float weight2;
    float wave[4];  // amplitude, phase, frequency, reach
    float unused[2];
    float look[8];  // 0.52, 0.26, 0.4, 0.24, 0.5, 0.1, 0.33, 0.25
    float first[4]; // the fourth of each colour is 0
    float second[4];
    float middle[4];
    float veinLight[4]; // 0.47, 0.47, 0.48
    float veinDark[4];  // 0.45, 0.48, 0.46
};
static_assert(sizeof(ChessboardUniforms) == 176, "the board's block is 176 bytes");

// The pieces' view block: the figure path's shared part, then the chessboard's own.
struct ChessFigureView {
    FigureView common;
    float driftPhase;
    float mode;     // 1 every opaque piece; 2 lays down and 3 blends one translucent piece
    float weight0;
    uint32_t zero0;
    float middle[3];
    uint32_t zero1;
    float air[4]; // 0.5, 0.1, 0.33, 0.25
};
static_assert(sizeof(ChessFigureView) == 256, "the pieces' view block is 256 bytes");

class ChessboardScene final : public Scene {
public:
    enum Row : size_t {
        Speed, Rpm, Twist, Drift, Veer, Lean, Sway, Wander, Lap, Palette, Hue1, Sat1, Bright1, Hue2, Sat2, Bright2
    };
    static constexpr int kModels = 12;
    static constexpr uint32_t kLevel = 64;

    ChessboardScene();
    ~ChessboardScene() override;

    bool make(const orv::EffectSetup& setup) override;
    void encode(const orv::FrameEncoder& frame) override;
    void drawFinal(const orv::FinalDraw& draw) override;
    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    ChessState state() const;
    ChessPalette palette() const;
    ChessboardUniforms boardUniforms(float width, float height) const;
    ChessFigureView figureView(float width, float height) const;

    std::shared_ptr<orv::Pipeline> boardPipeline;
    FigurePath figures;
    bool figuresMade = false;
    std::shared_ptr<orv::Texture> picture;

    // This frame's translucent pieces: where each one's patches end, farthest first.
    std::vector<uint32_t> translucentEnds;
    ChessFigureView frameView{};

    double travel = 0.0;    // [0, 576)
    double spinAngle = 0.0; // [0, 2π)
    double driftPhase = 0.0;
    double swayAngle = 0.0;
    double lapAngle = 0.0;
    float hearingLevel = 0.0f;
};

} // namespace zq
