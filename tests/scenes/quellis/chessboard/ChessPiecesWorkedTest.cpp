// The chessboard's pieces and board wave worked out here from the scene's rules, apart from the
// scene's own code: at a state part way through a beat, with the tunnel leaning and wandering, the
// wave's numbers and every piece on show (its row, side, kind, colour, depth, fade, transform and
// bounds) must be those worked out here, in the same order.

#include "scenes/quellis/chessboard/ChessPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kTau = 6.283185307179586;

// Flat at both ends, with 0 at 0, 0.5 at 0.5 and 1 at 1. It does not hold t to that range, so
// callers clamp first.
double smootherstep(double t) { return t * t * t * (t * (6 * t - 15) + 10); }
double clamp01(double t) { return std::min(1.0, std::max(0.0, t)); }

struct Wave {
    double dx, dy, amplitude, phase, frequency, reach;
};

Wave waveOf(const zq::ChessState& s) {
    // The lean gives a fixed push of length 0.22 * lean along the heading. The other numbers keep
    // these defaults on both early returns below.
    Wave w{0.22 * s.lean * std::cos(s.heading), 0.22 * s.lean * std::sin(s.heading), 0, 0, 0, 8};
    const double b = std::clamp(double(s.wander), 0.0, 0.12);
    if (!(b > 0))
        return w;
    // For a lean between 0 and 1, push and amplitude together stay within 0.22. A lean of 0.7
    // leaves a cap of 0.066.
    const double cap = s.lean > 1 ? 0 : 0.22 * (1 - std::max(0.0, double(s.lean)));
    const double d = std::min(1.0, b / 0.75);
    // The divisor is the fade that displacement applies at radius b, so the faded amplitude there
    // is b again. A wander of 0.09 gives d = 0.12 and 0.09 / 0.9603, about 0.0937. A wander of 0.1
    // would give 0.105, but at lean 0.7 the cap of 0.066 wins.
    w.amplitude = std::min(cap, b / (1 - d * d * (3 - 2 * d)));
    if (!(w.amplitude > 0)) {
        w.amplitude = 0;
        return w;
    }
    w.phase = s.lapAngle;
    w.frequency = 15.707964 / std::clamp(double(s.lap), 1.0, 1000.0);
    // How fast the wave's push changes per unit of radius at depth m, where the radius is 0.32 /
    // m: the fade there, times amplitude, times the turning rate frequency * m * m / 0.32. It is 0
    // up to m = 0.32 / 0.75 and rises from there, so it crosses 0.12 once at most.
    const auto v = [&w](double m) {
        const double g = clamp01(0.32 / m / 0.75);
        return m * m * (1 - g * g * (3 - 2 * g)) * w.amplitude * w.frequency / 0.32;
    };
    if (v(8) > 0.12) {
        // Bisection keeps v(low) within 0.12 and v(high) above it. Forty halvings of 7.95 leave a
        // gap under 1e-11, and low is taken as the side that keeps the limit. With amplitude 0.066
        // and lap 20 the reach is about 1.07.
        double low = 0.05, high = 8;
        for (int i = 0; i < 40; ++i) {
            const double middle = 0.5 * (low + high);
            (v(middle) > 0.12 ? high : low) = middle;
        }
        w.reach = low;
    }
    return w;
}

// The push at a point of the picture: full at the centre, fading to nothing at radius 0.75 and
// beyond.
void displacement(const Wave& w, double x, double y, double& dx, double& dy) {
    const double m = std::hypot(x, y);
    const double g = clamp01(m / 0.75);
    const double fall = 1 - g * g * (3 - 2 * g);
    dx = fall * w.dx;
    dy = fall * w.dy;
    if (w.amplitude > 0) {
        // Depth is 0.32 / m, so k is 0 wherever the depth is past the reach, and the wave's angle
        // stays at its phase there. The floor of 1e-6 keeps the centre from dividing by zero.
        const double k = std::max(0.0, w.reach - 0.32 / std::max(1e-6, m));
        // The parabola and the line meet at k = 0.25 with the same value, 0.125, and the same
        // slope, 1, so the angle has no kink.
        const double k2 = k < 0.25 ? 2 * k * k : k - 0.125;
        const double theta = w.phase - k2 * w.frequency;
        dx += fall * w.amplitude * std::cos(theta);
        dy += fall * w.amplitude * std::sin(theta);
    }
}

// Finds the q whose q minus its displacement is p, by Newton's method starting at p. From radius
// 0.75 outward nothing is displaced, so p itself is returned in the first round.
void unwarp(const Wave& w, double px, double py, double& qx, double& qy) {
    qx = px;
    qy = py;
    for (int round = 0; round < 24; ++round) {
        double dx, dy;
        displacement(w, qx, qy, dx, dy);
        const double fx = qx - dx - px, fy = qy - dy - py;
        if (std::abs(fx) + std::abs(fy) < 1e-7)
            break;
        double ax, ay, bx, by;
        displacement(w, qx + 0.001, qy, ax, ay);
        displacement(w, qx, qy + 0.001, bx, by);
        // The slopes of the remainder f, taken by steps of 0.001. The two lines that change q
        // apply the inverse of this 2 by 2 matrix, which is why a determinant near zero ends the
        // search.
        const double j00 = 1 - (ax - dx) / 0.001, j10 = -(ay - dy) / 0.001;
        const double j01 = -(bx - dx) / 0.001, j11 = 1 - (by - dy) / 0.001;
        const double det = j00 * j11 - j01 * j10;
        if (std::abs(det) < 1e-6)
            break;
        qx -= (j11 * fx - j01 * fy) / det;
        qy -= (-j10 * fx + j00 * fy) / det;
    }
}

struct Motion {
    double along, side, hop;
};

Motion motionOf(int kind, bool odd, double travel) {
    const double n = std::floor(travel), f = travel - n;
    // Pieces of even rows move in the first half of a beat and those of odd rows in the second. At
    // f = 0.3 an even row is at smootherstep(0.6), about 0.68, and an odd one has not started.
    const double b = smootherstep(clamp01(2 * (odd ? f - 0.5 : f)));
    // This is the parity of the beat, not of the row, which is odd.
    const bool even = std::fmod(n, 2.0) == 0;
    switch (kind) {
    case 0:
    case 5: return {n + b, 0, 0};
    // Two squares in an even beat and none in the next: beat 4 goes from 4 to 6, beat 5 rests at 6
    // and beat 6 starts there.
    case 1: return {even ? n + 2 * b : n + 1, 0, 0};
    case 3: return {n + b, even ? b : 1 - b, 0};
    case 4: return {travel, 0, 0};
    case 2: {
        const double g = odd ? 0.5 : 0.0;
        // Two squares along in 0.3 of a beat, then one across in 0.2. The second stage starts only
        // when the first has ended, so the two arcs of the hop never overlap.
        const double r = smootherstep(clamp01((f - g) / 0.3)), o = smootherstep(clamp01((f - g - 0.3) / 0.2));
        double along = n + 1, u = 1, hop = 0;
        if (even) {
            along = n + 2 * r;
            u = o;
            hop = 4 * r * (1 - r) + 4 * o * (1 - o);
        }
        // The step across changes direction every two beats, so beats 0 and 1 go to side 1 and
        // stay, and beats 2 and 3 go back to 0.
        const bool turned = (int64_t(n) & 2) != 0;
        return {along, turned ? 1 - u : u, hop};
    }
    default: return {0, 0, 0};
    }
}

struct Piece {
    int64_t row;
    int side, kind;
    bool odd;
    double sortKey, fade;
    double m[16];
    double lowest[3], highest[3];
};

Piece pieceOf(const zq::ChessState& s, const Wave& w, int64_t row, int side) {
    static const int kinds[12] = {0, 2, 3, 1, 4, 5, 2, 0, 1, 3, 5, 4};
    static const double height[6] = {0.4384, 0.5611, 0.62226, 0.69594, 0.87785, 1.0};
    static const double half[6] = {0.322, 0.323, 0.287, 0.257, 0.225, 0.197};
    Piece p{};
    p.row = row;
    p.side = side;
    // The remainder of a negative row is negative, so 12 is added before the second one: row -1
    // reads entry 11.
    p.kind = kinds[((row % 12) + 12) % 12];
    if (side == 1)
        p.kind = p.kind == 0 ? 5 : p.kind == 3 ? 0 : p.kind == 5 ? 3 : p.kind;
    p.odd = (row & 1) != 0;
    const Motion motion = motionOf(p.kind, p.odd, s.travel);
    // Rounded to float before the fade, angle and place are worked out from it. Rows lie 1.2 apart
    // in depth.
    p.sortKey = float((3.0 * double(row) + 0.5 - motion.along - s.travel) / 2.5);
    // Solid up to depth 4.5, one half at 5.5 and gone from 6.5.
    p.fade = 1 - smootherstep(clamp01((p.sortKey - 4.5) * 0.5));
    const double column = double((((5 * row + 8 * side) % 16) + 16) % 16) + 0.5 + motion.side;
    const float angle = float(p.sortKey * double(s.twist) + double(s.spin) - kTau / 16 * column);
    const double c = std::cos(angle), sn = std::sin(angle);
    double ox = 0, oy = 0;
    // The point sought is 0.32 / depth from the centre, which grows without bound near depth 0, so
    // nearer pieces go without the wave's offset.
    if (p.sortKey > 0.05) {
        const double tx = 0.32 / p.sortKey * c, ty = -0.32 / p.sortKey * sn;
        double qx, qy;
        unwarp(w, tx, ty, qx, qy);
        ox = 2 * p.sortKey * (qx - tx);
        oy = -2 * p.sortKey * (qy - ty);
    }
    const double size = 0.3 * height[p.kind], lift = 0.45 * size * motion.hop;
    // With no lift and no wave the radius 0.64 is 2 * depth * (0.32 / depth), the same scale as
    // the offset above. A lift shortens it, moving the piece towards the axis.
    ox += (0.64 - lift) * c;
    oy += (0.64 - lift) * sn;
    // Written column by column: the model's x runs round the tube, its y points at the axis, and
    // the last four hold the place, with depth along negative z.
    const double m[16] = {-sn * size, c * size, 0,  0,  -c * size, -sn * size, 0,           0,
                          0,          0,        size, 0, ox,        oy,         -p.sortKey, 1};
    std::copy(std::begin(m), std::end(m), p.m);
    for (int a = 0; a < 3; ++a) {
        p.lowest[a] = 1e30;
        p.highest[a] = -1e30;
    }
    for (double x : {-half[p.kind], half[p.kind]})
        for (double y : {0.0, 1.006})
            for (double z : {-half[p.kind], half[p.kind]})
                for (int a = 0; a < 3; ++a) {
                    const double v = m[a] * x + m[4 + a] * y + m[8 + a] * z + m[12 + a];
                    p.lowest[a] = std::min(p.lowest[a], v);
                    p.highest[a] = std::max(p.highest[a], v);
                }
    return p;
}

std::vector<Piece> piecesOf(const zq::ChessState& s) {
    const Wave w = waveOf(s);
    std::vector<Piece> shown;
    // With along equal to travel, depth 6.5 falls at row (2 * travel + 15.75) / 3, so the range
    // runs past the last piece that can show. Travel 137.3 gives rows 89 to 99.
    const double first = std::floor((2 * s.travel - 3.75) / 3) - 1, last = std::ceil((2 * s.travel + 17.75) / 3);
    for (int64_t row = int64_t(first); row <= int64_t(last) + 1 && shown.size() < 14; ++row)
        for (int side = 0; side < 2 && shown.size() < 14; ++side) {
            const Piece p = pieceOf(s, w, row, side);
            // Some part of the piece must lie more than 0.05 ahead. Kept pieces stay in order of
            // row, then side, and the test compares them by index.
            if (p.fade > 0 && p.lowest[2] < -0.05)
                shown.push_back(p);
        }
    return shown;
}

} // namespace

TEST(ChessPiecesWorked, WaveAndPiecesAsWorkedOut) {
    struct Case {
        double travel;
        float wander, lean, lap;
    };
    // Part way through beats of even and odd rows (the knights of even rows at the top of their
    // hop in the third); waves of no amplitude, of their own and held to the lean's cap.
    for (const Case c : {Case{137.3, 0.0f, 0.35f, 10.0f}, Case{41.72, 0.09f, 0.2f, 6.5f},
                         Case{130.15, 0.1f, 0.7f, 20.0f}, Case{300.05, 0.05f, 0.6f, 3.5f}}) {
        SCOPED_TRACE(c.travel);
        zq::ChessState s;
        s.travel = c.travel;
        s.spin = 2.3f;
        s.twist = 0.21f;
        s.lean = c.lean;
        s.heading = 0.9f;
        s.wander = c.wander;
        s.lap = c.lap;
        s.lapAngle = 4.1f;
        const Wave w = waveOf(s);
        const zq::BoardWave wave = zq::boardWave(s);
        EXPECT_NEAR(wave.direction.x, w.dx, 1e-6);
        EXPECT_NEAR(wave.direction.y, w.dy, 1e-6);
        EXPECT_NEAR(wave.amplitude, w.amplitude, 1e-6);
        EXPECT_NEAR(wave.phase, w.phase, 1e-6);
        EXPECT_NEAR(wave.frequency, w.frequency, 1e-5);
        EXPECT_NEAR(wave.reach, w.reach, 1e-4);

        const std::vector<Piece> want = piecesOf(s);
        const zq::ChessPieces got = zq::placePieces(s);
        // Keeps a case with hardly any pieces from passing, and the equal counts asserted next
        // keep the loop within both lists.
        ASSERT_GE(want.size(), 6u);
        ASSERT_EQ(size_t(got.count), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            SCOPED_TRACE(k);
            const zq::ChessPiece& g = got.pieces[k];
            const Piece& p = want[k];
            EXPECT_EQ(g.row, p.row);
            EXPECT_EQ(g.side, p.side);
            EXPECT_EQ(g.kind, p.kind);
            EXPECT_EQ(g.odd, p.odd);
            EXPECT_NEAR(g.sortKey, p.sortKey, 1e-5);
            EXPECT_NEAR(g.fade, p.fade, 1e-5);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(g.transform.m[i], p.m[i], 2e-5) << "transform " << i;
            const float gl[3] = {g.lowest.x, g.lowest.y, g.lowest.z}, gh[3] = {g.highest.x, g.highest.y, g.highest.z};
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(gl[a], p.lowest[a], 2e-5) << "lowest " << a;
                EXPECT_NEAR(gh[a], p.highest[a], 2e-5) << "highest " << a;
            }
        }
    }
}
