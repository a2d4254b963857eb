#include "scenes/halcyra/seabed/SeabedBake.h"

#include <cmath>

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

} // namespace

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
