/*
 * Turns the scene's state into at most fourteen placed chess pieces and the wave that bends the
 * picture. placePieces works out the wave once, then tries a window of rows with placePiece, which
 * takes the kind from pieceKind, the movement from pieceMotion and the bend from unwarpBoardPoint.
 * Nothing is kept between calls, so equal states give equal pieces. The scene calls boardWave
 * again for the board's own block, and pieces keep to their squares only while both calls see the
 * same state.
 */
#include "scenes/quellis/chessboard/ChessPieces.h"

#include "scenes/framework/FullTurn.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr float kWall = 0.64f;
constexpr float kHalfWall = 0.32f;

// Height factor and half-width of each kind, in the order of ChessKind.
constexpr float kHeight[6] = {0.4384f, 0.5611f, 0.62226f, 0.69594f, 0.87785f, 1.0f};
constexpr float kHalfWidth[6] = {0.322f, 0.323f, 0.287f, 0.257f, 0.225f, 0.197f};
constexpr float kModelTop = 1.006f;

// The side-0 piece of a row by the row modulo 12.
constexpr int32_t kRowKinds[12] = {Pawn, Knight, Bishop, Rook, Queen, King, Knight, Pawn, Rook, Bishop, King, Queen};

// The remainder that is never negative: rows run below zero at the start.
int64_t floorMod(int64_t value, int64_t period) {
    // The % operator takes the sign of its left operand: row -3 gives -3 here, and adding 12 makes
    // it 9, a valid index into kRowKinds.
    const int64_t r = value % period;
    return r < 0 ? r + period : r;
}

double smootherstep(double t) {
    // Slope and curvature are zero at both ends, so moves start and stop without a jerk. t must
    // already lie in 0 to 1, hence the clamp01 at each call.
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}

float smoothFall(float g) {
    return 1.0f - g * g * (3.0f - 2.0f * g);
}

// The shift at q is the lean plus a circling offset, both scaled by a fall that is 1 in the middle
// and 0 from radius 0.75 outwards, so the nearest wall stays put.
BoardPoint displacement(BoardPoint q, const BoardWave& wave) {
    const float m = std::sqrt(q.x * q.x + q.y * q.y);
    const float fall = smoothFall(std::clamp(m / 0.75f, 0.0f, 1.0f));
    BoardPoint d{fall * wave.direction.x, fall * wave.direction.y};
    if (wave.amplitude > 0.0f) {
        // The wall seen at radius m has depth 0.32 / m, so k is how far it lies short of the
        // reach; beyond the reach the angle stays at the phase. The 1e-6 floor keeps the exact
        // middle from dividing by zero.
        const float k = std::max(0.0f, wave.reach - kHalfWall / std::max(1e-6f, m));
        // A parabola eases into a straight line: at k = 0.25 both give 0.125 with slope 1, so the
        // wave has no kink there.
        const float k2 = k < 0.25f ? 2.0f * k * k : k - 0.125f;
        const float theta = wave.phase - k2 * wave.frequency;
        d.x += fall * wave.amplitude * std::cos(theta);
        d.y += fall * wave.amplitude * std::sin(theta);
    }
    return d;
}

} // namespace

int32_t pieceKind(int64_t row, int32_t side) {
    const int32_t kind = kRowKinds[floorMod(row, 12)];
    if (side == 0)
        return kind;
    switch (kind) {
    case Pawn: return King;
    case Bishop: return Pawn;
    case King: return Bishop;
    default: return kind;
    }
}

BoardWave boardWave(const ChessState& state) {
    BoardWave wave;
    const float reach = 0.22f * state.lean;
    wave.direction = {reach * std::cos(state.heading), reach * std::sin(state.heading)};
    if (!std::isfinite(state.wander))
        return wave;
    const float b = std::clamp(state.wander, 0.0f, 0.12f);
    if (!(b > 0.0f))
        return wave;
    // Lean and wander share a budget of 0.22: a lean of 0.75 takes 0.165 and leaves the wave at
    // most 0.055.
    const float cap = state.lean > 1.0f ? 0.0f : 0.22f * (1.0f - std::max(0.0f, state.lean));
    const float d = std::min(1.0f, b / 0.75f);
    // Dividing by the fall at radius b makes the circling offset there equal b: for 0.12 the fall
    // is about 0.93 and the amplitude about 0.129, unless the cap is lower.
    wave.amplitude = std::min(cap, b / smoothFall(d));
    if (!(wave.amplitude > 0.0f)) {
        wave.amplitude = 0.0f;
        return wave;
    }
    wave.phase = state.lapAngle;
    const float lap = std::isfinite(state.lap) ? std::clamp(state.lap, 1.0f, 1000.0f) : 10.0f;
    // 15.707964 is 2.5 full turns, and placePiece counts 2.5 squares to a unit of depth, so lap is
    // the wave's length in squares: a lap of 10 gives about 1.57 radians per unit.
    wave.frequency = 15.707964f / lap;

    // The reach is held where the wave would sway the wall faster than it can follow.
    const auto sway = [&wave](float m) {
        const float g = std::clamp(kHalfWall / m / 0.75f, 0.0f, 1.0f);
        return m * m * smoothFall(g) * wave.amplitude * wave.frequency / kHalfWall;
    };
    if (sway(8.0f) <= 0.12f)
        return wave;
    // Bisection works because sway never falls as depth grows. sway(low) stays within 0.12,
    // starting from 0 at depth 0.05 where the fall is 0, and sway(high) stays above it, so low is
    // the end to keep.
    float low = 0.05f, high = 8.0f;
    for (int i = 0; i < 40; ++i) {
        const float middle = 0.5f * (low + high);
        if (sway(middle) > 0.12f)
            high = middle;
        else
            low = middle;
    }
    wave.reach = low;
    return wave;
}

// Newton's method on q - D(q) - target, with the slopes of D taken by small forward steps because
// the displacement has no handy closed inverse. It starts at the target itself, which is already
// the answer where the wave does not reach.
BoardPoint unwarpBoardPoint(BoardPoint target, const BoardWave& wave) {
    constexpr float kStep = 0.001f;
    BoardPoint q = target;
    for (int round = 0; round < 24; ++round) {
        const BoardPoint d = displacement(q, wave);
        const float fx = q.x - d.x - target.x;
        const float fy = q.y - d.y - target.y;
        if (std::abs(fx) + std::abs(fy) < 1e-7f)
            break;
        const BoardPoint dx = displacement({q.x + kStep, q.y}, wave);
        const BoardPoint dy = displacement({q.x, q.y + kStep}, wave);
        // J = I - dD/dq.
        const float a = 1.0f - (dx.x - d.x) / kStep;
        const float b = -(dy.x - d.x) / kStep;
        const float c = -(dx.y - d.y) / kStep;
        const float e = 1.0f - (dy.y - d.y) / kStep;
        const float det = a * e - b * c;
        // With a nearly singular matrix the next step would be huge, so the last guess is returned
        // instead.
        if (std::abs(det) < 1e-6f)
            break;
        q.x -= (e * fx - b * fy) / det;
        q.y -= (a * fy - c * fx) / det;
    }
    return q;
}

PieceMotion pieceMotion(int32_t kind, bool odd, double travel) {
    const double n = std::floor(travel);
    const double f = travel - n;
    // Rows take turns within a beat: even ones move in its first half, odd ones in its second.
    const double b = smootherstep(clamp01(2.0 * (odd ? f - 0.5 : f)));
    const int64_t beat = std::isfinite(n) ? int64_t(n) : 0;
    const bool even = (beat & 1) == 0;
    PieceMotion motion;
    switch (kind) {
    case Pawn:
    case King: motion.along = n + b; break;
    // A rook covers two squares in an even beat and rests in the next: beat 4 ends at 6, and beat
    // 5 holds n + 1 = 6, so there is no jump.
    case Rook: motion.along = even ? n + 2.0 * b : n + 1.0; break;
    case Bishop:
        motion.along = n + b;
        motion.side = even ? b : 1.0 - b;
        break;
    case Queen: motion.along = travel; break;
    case Knight: {
        // Two rows forward, then one square aside, in every even beat.
        const double g = odd ? 0.5 : 0.0;
        const double r = smootherstep(clamp01((f - g) / 0.3));
        const double o = smootherstep(clamp01((f - g - 0.3) / 0.2));
        double u = 1.0;
        if (even) {
            motion.along = n + 2.0 * r;
            u = o;
            motion.hop = float(4.0 * r * (1.0 - r) + 4.0 * o * (1.0 - o));
        } else {
            motion.along = n + 1.0;
        }
        // The aside step alternates over four beats: 0 to 1 in beat 0, held in beat 1, back to 0
        // in beat 2, held in beat 3.
        motion.side = (beat & 2) != 0 ? 1.0 - u : u;
        break;
    }
    default: break;
    }
    return motion;
}

ChessPiece placePiece(const ChessState& state, const BoardWave& wave, int64_t row, int32_t side) {
    ChessPiece piece;
    piece.row = row;
    piece.side = side;
    piece.kind = pieceKind(row, side);
    piece.odd = (row & 1) != 0;
    const PieceMotion motion = pieceMotion(piece.kind, piece.odd, state.travel);
    // The board's streaming and the piece's own advance both bring it closer, so on average it
    // nears by two squares per square of travel.
    piece.sortKey = float((3.0 * double(row) + 0.5 - motion.along - state.travel) / 2.5);
    // Solid up to depth 4.5, gone from 6.5.
    piece.fade = float(1.0 - smootherstep(clamp01((double(piece.sortKey) - 4.5) * 0.5)));

    // Eight columns are half of sixteen, which puts side 1 opposite side 0.
    const double column = double(floorMod(5 * row + 8 * int64_t{side}, 16)) + 0.5 + motion.side;
    const float angle = float(double(piece.sortKey) * double(state.twist) + double(state.spin) - (kTwoPi / 16.0) * column);
    const float c = std::cos(angle), s = std::sin(angle);

    // Where the wave shows this wall point, back in camera space at the piece's depth.
    float ox = 0.0f, oy = 0.0f;
    if (piece.sortKey > 0.05f) {
        const float scale = kHalfWall / piece.sortKey;
        const BoardPoint target{scale * c, -scale * s};
        const BoardPoint q = unwarpBoardPoint(target, wave);
        // A board point is 0.32 / depth where the wall is at 0.64, so multiplying by twice the
        // depth returns to camera space; y changes sign because board points run downwards.
        ox = 2.0f * piece.sortKey * (q.x - target.x);
        oy = -2.0f * piece.sortKey * (q.y - target.y);
    }
    const float size = 0.3f * kHeight[piece.kind];
    const float lift = 0.45f * size * motion.hop;
    ox += (kWall - lift) * c;
    oy += (kWall - lift) * s;

    // The model's height points from the wall toward the axis; its front faces the viewer.
    float* m = piece.transform.m;
    m[0] = -s * size;
    m[1] = c * size;
    m[4] = -c * size;
    m[5] = -s * size;
    m[10] = size;
    m[12] = ox;
    m[13] = oy;
    m[14] = -piece.sortKey;
    m[15] = 1.0f;

    const float w = kHalfWidth[piece.kind];
    bool first = true;
    for (float x : {-w, w})
        for (float y : {0.0f, kModelTop})
            for (float z : {-w, w}) {
                const Vec3 p = transformPoint(piece.transform, {x, y, z});
                if (first) {
                    piece.lowest = piece.highest = p;
                    first = false;
                    continue;
                }
                piece.lowest = {std::min(piece.lowest.x, p.x), std::min(piece.lowest.y, p.y),
                                std::min(piece.lowest.z, p.z)};
                piece.highest = {std::max(piece.highest.x, p.x), std::max(piece.highest.y, p.y),
                                 std::max(piece.highest.z, p.z)};
            }
    return piece;
}

ChessPieces placePieces(const ChessState& state) {
    ChessPieces shown;
    const BoardWave wave = boardWave(state);
    // The window is wider than needed, and the test in the loop decides. At travel 0 it gives
    // first = -3 and last = 6, so rows -3 to 7 are tried.
    const double first = std::floor((2.0 * state.travel - 3.75) / 3.0) - 1.0;
    const double last = std::ceil((2.0 * state.travel + 17.75) / 3.0);
    // Written as a negation so that a NaN travel also returns here, before the conversion to whole
    // numbers.
    if (!(first <= last + 1.0))
        return shown;
    for (int64_t row = int64_t(first); row <= int64_t(last) + 1; ++row)
        for (int32_t side = 0; side < 2; ++side) {
            const ChessPiece piece = placePiece(state, wave, row, side);
            // On show while it has not faded away and part of it lies beyond the near plane.
            if (!(piece.fade > 0.0f) || !(piece.lowest.z < -0.05f))
                continue;
            shown.pieces[size_t(shown.count++)] = piece;
            // Rows run away from the viewer, so a full array leaves out the farthest ones.
            if (shown.count == ChessPieces::kMost)
                return shown;
        }
    return shown;
}

} // namespace zq
