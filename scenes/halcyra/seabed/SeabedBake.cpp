#include "scenes/halcyra/seabed/SeabedBake.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

// a / b rounded toward minus infinity, for b > 0.
int64_t floorDivide(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t floorModulo(int64_t a, int64_t b) {
    return a - floorDivide(a, b) * b;
}

// The columns (or rows) [from, from + count) of the window, wrapped onto the target's texels; the
// rectangle spans the whole other axis.
void addStrip(std::vector<BakeRect>& rects, int64_t from, int64_t count, bool columns) {
    const auto side = static_cast<float>(kBakeSide);
    const auto strip = [&](int64_t first, int64_t end) {
        const auto a = static_cast<float>(first), b = static_cast<float>(end);
        rects.push_back(columns ? BakeRect{a, 0.0f, b, side} : BakeRect{0.0f, a, side, b});
    };
    const int64_t s = floorModulo(from, kBakeSide);
    if (s + count <= kBakeSide) {
        strip(s, s + count);
    } else {
        strip(s, kBakeSide);
        strip(0, s + count - kBakeSide);
    }
}

// What one axis gained moving from origin a to b (by less than a whole target).
void addGained(std::vector<BakeRect>& rects, int64_t a, int64_t b, bool columns) {
    if (b > a)
        addStrip(rects, a + kBakeSide, b - a, columns);
    else if (b < a)
        addStrip(rects, b, a - b, columns);
}

// The square that holds the window's cell (i, j), or -1 when the window does not cover it.
int squareOfCell(const BakeWindow& window, int64_t i, int64_t j) {
    if (i < window.originX || i >= window.originX + kBakeSide || j < window.originZ || j >= window.originZ + kBakeSide)
        return -1;
    const int64_t column = floorModulo(i, kBakeSide) / kBakeTile, row = floorModulo(j, kBakeSide) / kBakeTile;
    return static_cast<int>(row * kBakeTiles + column);
}

// The middle of square `k` in world units, as the window now places it.
void squareMiddle(const BakeWindow& window, int k, double& x, double& z) {
    const auto place = [&](int64_t origin, int64_t index) {
        const int64_t first = origin + floorModulo(index * kBakeTile - origin, kBakeSide);
        return (static_cast<double>(first) + kBakeTile / 2.0) * window.cell;
    };
    x = place(window.originX, k % kBakeTiles);
    z = place(window.originZ, k / kBakeTiles);
}

} // namespace

uint64_t seenSquares(const BakeWindow& window, double x, double z, double viewX, double viewZ, double halfAngle,
                     double reach) {
    uint64_t seen = 0;
    const auto mark = [&](double px, double pz) {
        const int k = squareOfCell(window, static_cast<int64_t>(std::floor(px / window.cell)),
                                   static_cast<int64_t>(std::floor(pz / window.cell)));
        if (k >= 0)
            seen |= uint64_t{1} << k;
    };
    // Points no farther apart than a quarter of a square, along rays no farther apart at the reach.
    const double step = kBakeTile * window.cell / 4.0;
    const double half = std::min(halfAngle, std::numbers::pi);
    const int rays = std::max(2, static_cast<int>(std::ceil(2.0 * half * reach / step)));
    const double heading = std::atan2(viewZ, viewX);
    for (int r = 0; r <= rays; ++r) {
        const double angle = heading - half + 2.0 * half * r / rays;
        const double dx = std::cos(angle), dz = std::sin(angle);
        for (double d = 0.0; d <= reach; d += step)
            mark(x + d * dx, z + d * dz);
    }
    constexpr double kAround = 8.0; // units around the eye, which the view looking down may see
    for (double dz = -kAround; dz <= kAround; dz += step)
        for (double dx = -kAround; dx <= kAround; dx += step)
            mark(x + dx, z + dz);
    return seen;
}

void addSquares(uint64_t squares, std::vector<BakeRect>& rects) {
    const auto start = static_cast<std::ptrdiff_t>(rects.size());
    for (int row = 0; row < kBakeTiles; ++row) {
        int column = 0;
        while (column < kBakeTiles) {
            if (!(squares >> (row * kBakeTiles + column) & 1)) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < kBakeTiles && (squares >> (row * kBakeTiles + column) & 1))
                ++column;
            const BakeRect run{static_cast<float>(first * kBakeTile), static_cast<float>(row * kBakeTile),
                               static_cast<float>(column * kBakeTile), static_cast<float>((row + 1) * kBakeTile)};
            // The same run in the row above grows down to take it.
            const auto above = std::find_if(rects.begin() + start, rects.end(), [&](const BakeRect& r) {
                return r.x0 == run.x0 && r.x1 == run.x1 && r.y1 == run.y0;
            });
            if (above != rects.end())
                above->y1 = run.y1;
            else
                rects.push_back(run);
        }
    }
}

int nearestSquare(const BakeWindow& window, uint64_t squares, double x, double z) {
    int best = -1;
    double bestDistance = 0.0;
    for (int k = 0; k < kBakeTiles * kBakeTiles; ++k) {
        if (!(squares >> k & 1))
            continue;
        double mx = 0.0, mz = 0.0;
        squareMiddle(window, k, mx, mz);
        const double distance = (mx - x) * (mx - x) + (mz - z) * (mz - z);
        if (best < 0 || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

int64_t BakeWindow::originFor(double coordinate) const {
    const auto c = static_cast<int64_t>(std::floor(coordinate / cell));
    return kBakeStep * floorDivide(c - kBakeSide / 2, kBakeStep);
}

void BakeWindow::update(double x, double z, std::vector<BakeRect>& rects) {
    rects.clear();
    const int64_t newX = originFor(x), newZ = originFor(z);
    const auto near = [](int64_t a, int64_t b) { return (a > b ? a - b : b - a) < kBakeSide; };
    if (valid && near(originX, newX) && near(originZ, newZ)) {
        addGained(rects, originX, newX, true);
        addGained(rects, originZ, newZ, false);
    } else {
        rects.push_back({0.0f, 0.0f, static_cast<float>(kBakeSide), static_cast<float>(kBakeSide)});
        valid = true;
    }
    originX = newX;
    originZ = newZ;
}

} // namespace zq
