// The chessboard's pieces and colours on the processor: how each kind moves through its beats,
// which pieces are on show and where they stand, the board wave and its inverse, and the palettes.

#include "scenes/quellis/chessboard/ChessPalette.h"
#include "scenes/quellis/chessboard/ChessPieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A state at the given travel with a lap of 10; the other fields keep the defaults of ChessState,
// and tests that need a lean, wander, spin or twist set them afterwards.
zq::ChessState stillBoard(double travel) {
    zq::ChessState s;
    s.travel = travel;
    s.lap = 10.0f;
    return s;
}

// The pieces on show in row order, however many there are.
std::vector<zq::ChessPiece> everyPieceOnShow(const zq::ChessState& state) {
    // Scans more rows than can show anything, so that the count in placePieces can be checked
    // against a search without its limit. At travel 0 the bounds give first = floor(-1.25) - 1 =
    // -3 and last = ceil(5.92) = 6, and the loop runs one further, to row 7. Both bounds advance
    // by two rows for every three units of travel, as the pieces do.
    const zq::BoardWave wave = zq::boardWave(state);
    std::vector<zq::ChessPiece> shown;
    const int64_t first = int64_t(std::floor((2.0 * state.travel - 3.75) / 3.0)) - 1;
    const int64_t last = int64_t(std::ceil((2.0 * state.travel + 17.75) / 3.0));
    for (int64_t row = first; row <= last + 1; ++row)
        for (int32_t side = 0; side < 2; ++side) {
            // What lies ahead of the eye has negative z, so lowest.z is the far end of the piece's
            // extent. A piece therefore counts as long as some part of it reaches more than 0.05
            // ahead, even when the rest has already gone past.
            const zq::ChessPiece piece = zq::placePiece(state, wave, row, side);
            if (piece.fade > 0.0f && piece.lowest.z < -0.05f)
                shown.push_back(piece);
        }
    return shown;
}

// The forward map that unwarpBoardPoint has to invert. It is worked out here separately, so that a
// solution can be put back in and compared with the point it was asked for.
zq::BoardPoint moved(zq::BoardPoint q, const zq::BoardWave& wave) {
    // q - D(q), D as the board's shader works it out.
    const float m = std::hypot(q.x, q.y);
    // A smoothstep that gives the full shift at the middle and none from radius 0.75 outwards. At
    // m = 0.375, g is 0.5 and fall is 1 - 0.25 × 2 = 0.5.
    const float g = std::clamp(m / 0.75f, 0.0f, 1.0f);
    const float fall = 1.0f - g * g * (3.0f - 2.0f * g);
    float dx = fall * wave.direction.x, dy = fall * wave.direction.y;
    if (wave.amplitude > 0.0f) {
        // The wander's angle starts to turn only where 0.32 / m is less than the reach: with a
        // reach of 8 that is beyond m = 0.04, and nearer the middle k stays 0. The floor of 1e-6
        // keeps the division finite at the middle itself.
        const float k = std::max(0.0f, wave.reach - 0.32f / std::max(1e-6f, m));
        // Eases the turning in: both branches give 0.125 at k = 0.25 and both have slope 1 there,
        // so the angle has neither a step nor a kink.
        const float k2 = k < 0.25f ? 2.0f * k * k : k - 0.125f;
        const float theta = wave.phase - k2 * wave.frequency;
        dx += fall * wave.amplitude * std::cos(theta);
        dy += fall * wave.amplitude * std::sin(theta);
    }
    return {q.x - dx, q.y - dy};
}

} // namespace

TEST(ChessPieces, EachKindMovesInItsOwnManner) {
    // The expected along and side are in squares counted from travel 0, with one beat to each unit
    // of travel; hop is the height as a share of its peak.
    struct Case {
        const char* what;
        int32_t kind;
        bool odd;
        double travel;
        double along, side;
        float hop;
    };
    // Times are chosen at the middles and ends of moves, where the expected place is a round
    // number whatever the easing between. The knight, for example, is halfway along its two
    // squares at 0.15 and halfway through its side step at 0.4, then rests at (2, 1) until beat 2;
    // an odd row reaches the same points 0.5 later. Kind 9 is outside the enum and must come back
    // with no motion at all.
    const Case cases[] = {
        {"a queen glides on", zq::Queen, false, 7.3, 7.3, 0.0, 0.0f},
        {"a queen of an odd row alike", zq::Queen, true, 12.85, 12.85, 0.0, 0.0f},
        {"a pawn steps in the first half of the beat", zq::Pawn, false, 4.5, 5.0, 0.0, 0.0f},
        {"a pawn of an odd row waits for the second half", zq::Pawn, true, 4.5, 4.0, 0.0, 0.0f},
        {"a king halfway through its step", zq::King, false, 4.25, 4.5, 0.0, 0.0f},
        {"a rook strides two squares in an even beat", zq::Rook, false, 6.5, 8.0, 0.0, 0.0f},
        {"a rook rests through an odd beat", zq::Rook, false, 7.1, 8.0, 0.0, 0.0f},
        {"and still at its end", zq::Rook, false, 7.9, 8.0, 0.0, 0.0f},
        {"a bishop steps aside in an even beat", zq::Bishop, false, 2.5, 3.0, 1.0, 0.0f},
        {"and back in an odd one", zq::Bishop, false, 3.5, 4.0, 0.0, 0.0f},
        {"a knight's first move peaks halfway", zq::Knight, false, 0.15, 1.0, 0.0, 1.0f},
        {"its second move peaks halfway", zq::Knight, false, 0.4, 2.0, 0.5, 1.0f},
        {"an odd row's knight moves half a beat later", zq::Knight, true, 0.65, 1.0, 0.0, 1.0f},
        {"it rests in an odd beat", zq::Knight, false, 1.5, 2.0, 1.0, 0.0f},
        {"every other pair of beats it turns back", zq::Knight, false, 2.4, 4.0, 0.5, 1.0f},
        {"a kind without a move", 9, false, 3.3, 0.0, 0.0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zq::PieceMotion motion = zq::pieceMotion(c.kind, c.odd, c.travel);
        EXPECT_NEAR(motion.along, c.along, 1e-12);
        EXPECT_NEAR(motion.side, c.side, 1e-12);
        EXPECT_NEAR(motion.hop, c.hop, 1e-6f);
    }
    // No kind ever jumps: each moves continuously across every beat's end.
    for (int32_t kind = zq::Pawn; kind <= zq::King; ++kind)
        for (bool odd : {false, true})
            for (double beat = 1.0; beat < 9.0; beat += 1.0) {
                // In 1e-9 of a beat a continuous move covers far less than the tolerance of 1e-6,
                // while a lost or doubled square would show as a whole unit. Beats 1 to 8 take in
                // even and odd beats and both directions of the sideways moves.
                const zq::PieceMotion before = zq::pieceMotion(kind, odd, beat - 1e-9);
                const zq::PieceMotion after = zq::pieceMotion(kind, odd, beat);
                EXPECT_NEAR(before.along, after.along, 1e-6) << kind << " at " << beat;
                EXPECT_NEAR(before.side, after.side, 1e-6) << kind << " at " << beat;
            }
}

TEST(ChessPieces, RowsBelowZeroTakeTheirKindsAndColumnsByFloorModuli) {
    // At the start the first row is -3: the kinds of row 9, a bishop with a pawn opposite.
    EXPECT_EQ(zq::pieceKind(-3, 0), zq::Bishop);
    // Kinds repeat every 12 rows. The % of C++ keeps the sign of the dividend, so -3 % 12 is -3
    // and not 9; without a floor modulus the rows below zero would miss the table.
    EXPECT_EQ(zq::pieceKind(-3, 1), zq::Pawn);
    EXPECT_EQ(zq::pieceKind(-12, 0), zq::Pawn);
    EXPECT_EQ(zq::pieceKind(0, 1), zq::King);
    EXPECT_EQ(zq::pieceKind(5, 1), zq::Bishop);

    // Row -3 stands in column (5 × -3) mod 16 = 1, and its side-1 piece in column 9, opposite.
    const zq::ChessState state = stillBoard(0.0);
    const zq::BoardWave wave = zq::boardWave(state);
    for (int32_t side : {0, 1}) {
        const zq::ChessPiece piece = zq::placePiece(state, wave, -3, side);
        // In C++ -3 % 2 is -1, so a parity test written as == 1 would call this row even. The loop
        // below compares with != 0 for the same reason.
        EXPECT_TRUE(piece.odd);
        // The extra half puts the piece in the middle of its column: 1 + 0.5 for side 0, and eight
        // columns further, half a turn, for side 1. Columns are counted in the direction of
        // falling angle, hence the minus. Elements 12 and 13 of the transform are its x and y
        // translation, the place of the foot.
        const double angle = -(kTwoPi / 16.0) * (1.5 + 8.0 * side);
        EXPECT_NEAR(piece.transform.m[12], 0.64 * std::cos(angle), 1e-5) << side;
        EXPECT_NEAR(piece.transform.m[13], 0.64 * std::sin(angle), 1e-5) << side;
    }
    // Parity, not side, picks the colour.
    for (int64_t row = -4; row < 4; ++row)
        for (int32_t side : {0, 1})
            EXPECT_EQ(zq::placePiece(state, wave, row, side).odd, row % 2 != 0) << row;
}

TEST(ChessPieces, StandOnTheWallHeadsTowardTheAxis) {
    zq::ChessState state = stillBoard(3.2);
    // Spin and twist turn the piece round the axis, so they may change its angle but not its
    // distance from the axis, which is what the checks below measure.
    state.spin = 0.7f;
    state.twist = 0.3f;
    const zq::BoardWave wave = zq::boardWave(state);
    const zq::ChessPiece piece = zq::placePiece(state, wave, 4, 1);
    // The model's foot on the wall, its top nearer the axis, its depth the sort key.
    const zq::Vec3 foot = zq::transformPoint(piece.transform, {0, 0, 0});
    const zq::Vec3 top = zq::transformPoint(piece.transform, {0, 1, 0});
    EXPECT_NEAR(std::hypot(foot.x, foot.y), 0.64f, 1e-5f);
    EXPECT_LT(std::hypot(top.x, top.y), 0.64f);
    EXPECT_FLOAT_EQ(foot.z, -piece.sortKey);
    EXPECT_LE(piece.lowest.z, foot.z);
    EXPECT_GE(piece.highest.z, foot.z);
}

TEST(ChessPieces, FadeRunsFromOneAtFourAndAHalfToNoneAtSixAndAHalf) {
    // A queen's sort key is (3 row + 0.5 - 2 travel) / 2.5: row 4 (a queen) at travel 0.25 - x.
    struct Case {
        float sortKey, fade;
    };
    const Case cases[] = {{1.0f, 1.0f}, {4.5f, 1.0f}, {5.5f, 0.5f}, {6.5f, 0.0f}, {7.0f, 0.0f}};
    for (const Case& c : cases) {
        // The sort key formula solved for travel with row 4: a key of 5.5 gives (12.5 - 13.75) / 2
        // = -0.625. Travel below zero is thus exercised too.
        const double travel = (12.5 - 2.5 * double(c.sortKey)) / 2.0;
        const zq::ChessState state = stillBoard(travel);
        const zq::ChessPiece queen = zq::placePiece(state, zq::boardWave(state), 4, 0);
        // The formula holds for a queen because she glides at an even rate; another kind would
        // stand elsewhere within its beat, and the cases would miss their keys.
        ASSERT_EQ(queen.kind, zq::Queen);
        EXPECT_NEAR(queen.sortKey, c.sortKey, 1e-5f);
        EXPECT_NEAR(queen.fade, c.fade, 1e-5f) << c.sortKey;
    }
}

TEST(ChessPieces, ThePiecesOnShowInRowOrderNeverMoreThanFourteen) {
    // Pieces fade out by a sort key of 6.5 and rows stand 1.2 apart, so no frame has more than
    // twelve on show: the limit of fourteen never leaves one out.
    size_t most = 0;
    // Travel of 24 passes 16 rows, more than the 12 after which the kinds repeat, and the fine
    // step catches pieces as they enter and leave.
    for (double travel = 0.0; travel < 24.0; travel += 0.01) {
        const zq::ChessState state = stillBoard(travel);
        const std::vector<zq::ChessPiece> every = everyPieceOnShow(state);
        const zq::ChessPieces shown = zq::placePieces(state);
        most = std::max(most, every.size());
        // Has to be an ASSERT: the loop below indexes both lists up to shown.count, and a larger
        // count would read past the end of every.
        ASSERT_EQ(size_t(shown.count), std::min<size_t>(every.size(), 14)) << travel;
        for (int i = 0; i < shown.count; ++i) {
            EXPECT_EQ(shown.pieces[size_t(i)].row, every[size_t(i)].row);
            EXPECT_EQ(shown.pieces[size_t(i)].side, every[size_t(i)].side);
        }
    }
    // Exactly twelve, not merely at most: six rows of two fit into a depth of 6.5 at 1.2 apart,
    // and the sweep must really meet that fullest moment.
    EXPECT_EQ(most, 12u);
}

TEST(ChessPieces, NoUnwarpOffsetAtASortKeyOfAHundredthOrLess) {
    zq::ChessState state = stillBoard(0.0);
    state.lean = 0.8f;
    state.heading = 0.4f;
    const zq::BoardWave wave = zq::boardWave(state);
    // Behind the eye the picture point of a wall point would come out mirrored near the middle,
    // where the lean moves the board most.
    struct Case {
        int64_t row;
        double travel;
        bool offset;
    };
    for (const Case& c : {Case{0, 2.0, false}, Case{0, 0.2, false}, Case{2, 0.0, true}}) {
        state.travel = c.travel;
        const zq::ChessPiece piece = zq::placePiece(state, wave, c.row, 0);
        // Confirms that each case lies on the side of the threshold it was chosen for, so the
        // distance check after it tests the intended branch.
        EXPECT_EQ(piece.sortKey > 0.05f, c.offset) << c.row << " at " << c.travel;
        // With no offset the foot is 0.64 from the axis, the wall's radius; any other distance
        // comes from the unwarp.
        const float onWall = std::hypot(piece.transform.m[12], piece.transform.m[13]);
        if (c.offset)
            EXPECT_GT(std::abs(onWall - 0.64f), 1e-3f) << c.row << " at " << c.travel;
        else
            EXPECT_NEAR(onWall, 0.64f, 1e-6f) << c.row << " at " << c.travel;
    }
}

TEST(ChessPieces, TheUnwarpSolvesTheWaveWithOrWithoutWander) {
    struct Case {
        const char* what;
        float lean, heading, wander, lap, lapAngle;
    };
    const Case cases[] = {
        {"lean alone", 0.6f, 1.1f, 0.0f, 10.0f, 0.0f},
        {"wander too", 0.35f, -0.4f, 0.08f, 6.0f, 2.0f},
        {"the most wander, a short lap", 0.1f, 2.5f, 0.12f, 3.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zq::ChessState state = stillBoard(5.0);
        state.lean = c.lean;
        state.heading = c.heading;
        state.wander = c.wander;
        state.lap = c.lap;
        state.lapAngle = c.lapAngle;
        const zq::BoardWave wave = zq::boardWave(state);
        EXPECT_NEAR(wave.direction.x, 0.22f * c.lean * std::cos(c.heading), 1e-6f);
        EXPECT_EQ(wave.amplitude > 0.0f, c.wander > 0.0f);
        // Without wander the remaining wave fields take fixed values, compared exactly, and only
        // the lean's direction moves the board.
        if (c.wander == 0.0f) {
            EXPECT_EQ(wave.phase, 0.0f);
            EXPECT_EQ(wave.frequency, 0.0f);
            EXPECT_EQ(wave.reach, 8.0f);
        }
        // The radii stay inside 0.75, beyond which moved leaves a point where it is, and go in to
        // 0.05, where the shift is nearly full and the inverse hardest to find.
        for (float r : {0.05f, 0.2f, 0.45f, 0.7f})
            for (float a : {0.3f, 2.0f, 4.4f}) {
                const zq::BoardPoint target{r * std::cos(a), r * std::sin(a)};
                // No answer is known in advance, so the solution is checked by substitution: q
                // goes through the forward map and must land on the target again.
                const zq::BoardPoint q = zq::unwarpBoardPoint(target, wave);
                const zq::BoardPoint back = moved(q, wave);
                EXPECT_NEAR(back.x, target.x, 2e-6f) << r << ", " << a;
                EXPECT_NEAR(back.y, target.y, 2e-6f) << r << ", " << a;
            }
    }
    // Wander that is not a number, or a lean past 1, leaves no wave.
    zq::ChessState odd = stillBoard(0.0);
    odd.wander = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(zq::boardWave(odd).amplitude, 0.0f);
    // Wander is a usable number again, between values that gave a wave in the cases above, so the
    // zero amplitude now comes from the lean alone.
    odd.wander = 0.1f;
    odd.lean = 1.5f;
    EXPECT_EQ(zq::boardWave(odd).amplitude, 0.0f);
}

TEST(ChessPieces, WrappingTravelLeavesThePiecesWhereTheyStood) {
    for (double travel : {0.1, 0.6, 3.37}) {
        zq::ChessState state = stillBoard(travel);
        state.spin = 1.3f;
        state.twist = 0.2f;
        state.lean = 0.4f;
        state.wander = 0.06f;
        zq::ChessState unwrapped = state;
        // Travel of 576 moves the board by 2 × 576 / 3 = 384 rows. That is a whole multiple of the
        // 12 rows of kinds, the 16 columns and the two colours, and 576 is a multiple of the
        // knight's four beats, so everything but the row number must agree.
        unwrapped.travel = travel + 576.0;
        const zq::ChessPieces a = zq::placePieces(state);
        const zq::ChessPieces b = zq::placePieces(unwrapped);
        ASSERT_EQ(a.count, b.count);
        // Guards against a comparison of two empty boards, which would pass without checking
        // anything.
        ASSERT_GT(a.count, 0);
        for (int i = 0; i < a.count; ++i) {
            const zq::ChessPiece& p = a.pieces[size_t(i)];
            const zq::ChessPiece& q = b.pieces[size_t(i)];
            EXPECT_EQ(q.row, p.row + 384);
            EXPECT_EQ(q.kind, p.kind);
            EXPECT_EQ(q.odd, p.odd);
            EXPECT_NEAR(q.sortKey, p.sortKey, 1e-5f);
            EXPECT_NEAR(q.fade, p.fade, 1e-5f);
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(q.transform.m[k], p.transform.m[k], 1e-4f) << i << ", " << k;
        }
    }
}

namespace {

// The sRGB decoding curve, needed because luminance is a weighted sum of linear light and not of
// the stored channel values.
float linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float luminance(const zq::ChessColour& c) {
    return 0.2126f * linear(c[0]) + 0.7152f * linear(c[1]) + 0.0722f * linear(c[2]);
}

} // namespace

TEST(ChessPalette, WeightsAndColours) {
    // After the palette number come two colours of three values each: the hue as a fraction of a
    // turn, how far the channels swing about the brightness, and the brightness.
    const zq::ChessPalette zero = zq::chessPalette(0.0f, 0.08f, 0.2f, 0.5f, 0.58f, 0.2f, 0.38f);
    const zq::ChessPalette one = zq::chessPalette(1.0f, 0.08f, 0.2f, 0.5f, 0.58f, 0.2f, 0.38f);
    EXPECT_EQ(zero.weight0, 1.0f);
    EXPECT_EQ(one.weight0, 0.0f);
    // Palettes 0 and 1 carry the same three colours and are told apart by weight0 alone.
    EXPECT_EQ(zero.first, one.first);
    EXPECT_EQ(zero.second, one.second);
    EXPECT_EQ(zero.middle, one.middle);
    EXPECT_EQ(one.first, (zq::ChessColour{0.59f, 0.585f, 0.57f}));

    // Halfway between the second palette and the user's colours.
    const zq::ChessPalette half = zq::chessPalette(2.5f, 0.3f, 0.25f, 0.45f, 0.7f, 0.1f, 0.4f);
    EXPECT_EQ(half.weight0, 0.0f);
    EXPECT_EQ(half.weight2, 0.5f);
    const zq::ChessColours own = zq::chessColours(0.3f, 0.25f, 0.45f, 0.7f, 0.1f, 0.4f);
    EXPECT_NEAR(half.first[1], 0.5f * 0.59f + 0.5f * own.first[1], 1e-6f);
    EXPECT_NEAR(half.middle[2], 0.5f * 0.46f + 0.5f * own.middle[2], 1e-6f);

    // The same colour twice: equal, and neither held by the luminance rule.
    const zq::ChessPalette same = zq::chessPalette(3.0f, 0.2f, 0.3f, 0.5f, 0.2f, 0.3f, 0.5f);
    EXPECT_EQ(same.first, same.second);
    const double pi2 = kTwoPi;
    // The first channel has no phase of its own, so its value is brightness × (1 + swing ×
    // cos(2π(0 - hue))), here 0.5 × (1 + 0.3 × 0.309) ≈ 0.546.
    EXPECT_NEAR(same.first[0], 0.5 * (1.0 + 0.3 * std::cos(pi2 * (0.0 - 0.2))), 1e-6);

    // Hues that are not numbers count as the initial ones; every hue counts by its fraction.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Compares the two main colours only, within a tolerance because the fraction of 1.08f is not
    // exactly 0.08f.
    const auto close = [](const zq::ChessPalette& a, const zq::ChessPalette& b) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.first[k], b.first[k], 1e-6f) << k;
            EXPECT_NEAR(a.second[k], b.second[k], 1e-6f) << k;
        }
    };
    close(zq::chessPalette(3.0f, nan, 0.2f, 0.5f, nan, 0.2f, 0.38f),
          zq::chessPalette(3.0f, 0.08f, 0.2f, 0.5f, 0.58f, 0.2f, 0.38f));
    // Whole turns drop out in both directions: 1.08 becomes 0.08, and -0.42 becomes 0.58 and not
    // 0.42.
    close(zq::chessPalette(3.0f, 1.08f, 0.2f, 0.5f, -0.42f, 0.2f, 0.38f),
          zq::chessPalette(3.0f, 0.08f, 0.2f, 0.5f, 0.58f, 0.2f, 0.38f));
    // A palette that is not a number is the first.
    EXPECT_EQ(zq::chessPalette(nan, 0.1f, 0.1f, 0.3f, 0.2f, 0.1f, 0.3f).weight0, 1.0f);
}

TEST(ChessPalette, TheLighterColourIsHeldToTheContrast) {
    struct Case {
        float bright1, bright2;
        bool firstHeld;
    };
    // The brightnesses are far enough apart for the limit to act: greys of 0.55 and 0.25 have
    // linear values of about 0.263 and 0.051, a ratio near 5. Swapping them shows that the rule
    // follows the lighter colour and not the position.
    for (const Case& c : {Case{0.55f, 0.25f, true}, Case{0.25f, 0.55f, false}}) {
        const zq::ChessColours colours = zq::chessColours(0.1f, 0.3f, c.bright1, 0.6f, 0.3f, c.bright2);
        const zq::ChessColour& held = c.firstHeld ? colours.first : colours.second;
        const zq::ChessColour& other = c.firstHeld ? colours.second : colours.first;
        const float ratio = luminance(held) / luminance(other);
        // The ratio must end just under the limit, within a ten-thousandth of it, so the lighter
        // colour is darkened no further than needed.
        EXPECT_LE(ratio, 2.6363637f);
        EXPECT_GT(ratio, 2.6363637f * 0.9999f);
        // The mean of all six channels. The middle colour lies halfway between the pair's average
        // and this grey, raised by 0.03; since it is computed here from the returned colours, it
        // has to be mixed after the lighter one has been held.
        float grey = 0.0f;
        for (int k = 0; k < 3; ++k)
            grey += (colours.first[k] + colours.second[k]) / 6.0f;
        EXPECT_NEAR(colours.middle[1], 0.5f * (0.5f * (colours.first[1] + colours.second[1]) + grey) + 0.03f, 1e-6f);
    }
}
