#pragma once
// Where the endless chessboard's pieces stand in one frame, how each kind moves as the board
// streams on, and the board wave: a displacement of the picture around its middle that bends and
// snakes the tunnel, carried in the board's block and followed by the pieces so that each keeps
// to its square. Everything here is worked out on the processor from the scene's state; pure
// functions, any thread.
//
// The camera sits on the tunnel's axis looking along -z; the wall lies 0.64 from the axis with
// sixteen squares around it. Board points are picture points relative to the middle, in picture
// heights, y down: a wall point at depth z and angle a (camera space) shows at (0.32 / z) (cos a,
// -sin a) before the wave moves it.

#include "scenes/framework/Maths.h"

#include <array>
#include <cstdint>

namespace zq {

// What the board and the pieces are placed from, each frame.
struct ChessState {
    double travel = 0.0; // how far the board has streamed, in squares; period 576
    float spin = 0.0f;   // the board's turn about the axis, radians
    float twist = 0.0f;  // its extra turn per unit of depth
    float lean = 0.0f;
    float heading = 0.0f; // which way the tunnel leans, radians
    float wander = 0.0f;
    float lap = 0.0f;
    float lapAngle = 0.0f;
};

struct BoardPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct BoardWave {
    BoardPoint direction;
    float amplitude = 0.0f;
    float phase = 0.0f;
    float frequency = 0.0f;
    float reach = 8.0f;
};

struct PieceMotion {
    double along = 0.0; // how far the piece has advanced toward the viewer
    double side = 0.0;  // its sideways step, in squares
    float hop = 0.0f;   // how high it is lifted, 0 to 1
};

enum ChessKind : int32_t { Pawn, Rook, Knight, Bishop, Queen, King };

struct ChessPiece {
    int64_t row = 0;
    int32_t side = 0; // 0 or 1, on opposite sides of the tunnel
    int32_t kind = Pawn;
    bool odd = false;     // drawn with the black model
    float sortKey = 0.0f; // its depth in front of the camera
    float fade = 0.0f;    // 1 near, 0 far
    Mat4 transform;       // model space to camera space
    Vec3 lowest;          // its box in camera space
    Vec3 highest;
};

struct ChessPieces {
    static constexpr int kMost = 14;
    std::array<ChessPiece, kMost> pieces{};
    int count = 0;
};

// The first fourteen pieces on show, in row order (side 0 before side 1 in a row).
ChessPieces placePieces(const ChessState& state);
BoardWave boardWave(const ChessState& state);
ChessPiece placePiece(const ChessState& state, const BoardWave& wave, int64_t row, int32_t side);
PieceMotion pieceMotion(int32_t kind, bool odd, double travel);
// The picture point q whose board point q - D(q) is `target`, D being the wave's displacement.
BoardPoint unwarpBoardPoint(BoardPoint target, const BoardWave& wave);

// The kind of the piece on `side` of `row`.
int32_t pieceKind(int64_t row, int32_t side);

} // namespace zq
