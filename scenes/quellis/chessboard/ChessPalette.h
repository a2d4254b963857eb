#pragma once
// The endless chessboard's colours: two built-in palettes and the user's own pair of colours,
// blended by the "palette" parameter, and the haze colour between them. Colours are sRGB-encoded,
// as a person picks them; the shaders take them to linear light. Pure functions, any thread.

#include <array>

namespace zq {

using ChessColour = std::array<float, 3>;

struct ChessColours {
    ChessColour first;  // the light squares
    ChessColour second; // the dark squares
    ChessColour middle; // the haze the board recedes into
};

struct ChessPalette {
    float weight0 = 0.0f; // how much of the shaders' own look (palette 0) to show
    float weight2 = 0.0f;
    ChessColour first{};
    ChessColour second{};
    ChessColour middle{};
};

ChessPalette chessPalette(float palette, float hue1, float sat1, float bright1, float hue2, float sat2, float bright2);

// The user's colours: each a hue around a brightness, the lighter held to at most 2.64 times the
// darker's luminance so the squares never glare against each other.
ChessColours chessColours(float hue1, float sat1, float bright1, float hue2, float sat2, float bright2);

} // namespace zq
