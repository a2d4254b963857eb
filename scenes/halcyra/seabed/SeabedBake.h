#pragma once
// The seabed's height windows: two square targets of 1024 x 1024 texels hold the ground's height
// around the camera, one on a grid of 0.1 units and one of 0.4. A window covers 1024 cells a side
// from its origin and keeps cell (i, j) in texel (i mod 1024, j mod 1024), so the target is a
// torus: when the camera moves the origin on by whole steps of 32 cells, only the strips it gained
// are baked again. Plain records; used by the seabed scene on the main thread.

#include <cstdint>
#include <vector>

namespace zq {

inline constexpr int64_t kBakeSide = 1024;  // texels a side of a height target
inline constexpr int64_t kBakeStep = 32;    // the origins move in steps of this many cells
inline constexpr uint32_t kBlockTexels = 8;   // a side of a block whose highest ground is kept
inline constexpr uint32_t kRegionTexels = 64; // the same for a region
inline constexpr uint32_t kStartTile = 4;     // a side of the pixels' tiles the coarse trace starts
inline constexpr int64_t kBakeTile = 128;   // a side of the squares a whole target is baked in, a few a frame
inline constexpr int kBakeTiles = 8;          // such squares a side of a target: 64 in all, a bit each
inline constexpr double kFineCell = 0.10000000149011612;  // the single-precision 0.1, widened
inline constexpr double kCoarseCell = 0.4000000059604645; // the single-precision 0.4, widened

// A rectangle of texels to bake, [x0, x1) x [y0, y1).
struct BakeRect {
    float x0, y0, x1, y1;
};
static_assert(sizeof(BakeRect) == 16);

struct BakeWindow {
    bool valid = false;
    int64_t originX = 0; // the first cell covered, in cells
    int64_t originZ = 0;
    double cell = kFineCell;

    BakeWindow() = default;
    explicit BakeWindow(double cellSize) : cell(cellSize) {}

    // The origin a window centred near `coordinate` takes on one axis: a multiple of 32 cells, with
    // the coordinate's cell 512 to 543 cells past it.
    int64_t originFor(double coordinate) const;

    // Fills `rects` with what must be baked for the window to cover (x, z), and moves it there: the
    // strips of columns and rows it gained (two rectangles for a strip that wraps past the last
    // texel, so at most four), the whole target when it was not valid or moved by 1024 cells or
    // more (and it is valid after), nothing when its origin stays.
    void update(double x, double z, std::vector<BakeRect>& rects);
};

// The squares of a window's target (bit 8 row + column, rows along z) that hold cells the eye may
// see: those within `reach` of the eye (x, z) and less than `halfAngle` radians to either side of
// the horizontal view direction (viewX, viewZ), and those within a few units of the eye, whatever
// their direction. A half angle of pi or more takes every direction.
uint64_t seenSquares(const BakeWindow& window, double x, double z, double viewX, double viewZ, double halfAngle,
                     double reach);

// Appends the squares of `squares` as rectangles of texels: each run of squares along a row as one,
// grown down over the same run in the rows below (all 64 make one rectangle).
void addSquares(uint64_t squares, std::vector<BakeRect>& rects);

// The square of `squares` whose middle lies nearest the point (x, z); -1 when there is none.
int nearestSquare(const BakeWindow& window, uint64_t squares, double x, double z);

} // namespace zq
