#include "scenes/quellis/figures/MeshPieces.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace zq {

namespace {

// Union-find over indices; finding a root re-points every index passed to its grandparent.
class Sets {
public:
    explicit Sets(size_t n) : parent_(n)
    {
        for (size_t i = 0; i < n; ++i)
            parent_[i] = static_cast<uint32_t>(i);
    }
    uint32_t find(uint32_t i)
    {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    // The root of `from` is pointed at the root of `to`.
    void join(uint32_t from, uint32_t to)
    {
        const uint32_t a = find(from), b = find(to);
        if (a != b)
            parent_[a] = b;
    }

private:
    std::vector<uint32_t> parent_;
};

struct Box {
    float lo[3];
    float hi[3];
};

Box boxOf(const MeshPiece& p) { return {{p.lowest.x, p.lowest.y, p.lowest.z}, {p.highest.x, p.highest.y, p.highest.z}}; }

// The padded volume: each side grown by the tolerance at both ends.
float paddedVolume(const Box& b, float t)
{
    return (b.hi[0] - b.lo[0] + 2.0f * t) * (b.hi[1] - b.lo[1] + 2.0f * t) * (b.hi[2] - b.lo[2] + 2.0f * t);
}

// Whether two small pieces k < l join: the smaller one's centre lies in the larger one's box (grown
// by t), or their padded overlap is a quarter of the smaller one's padded volume, or they overlap
// at all and the smaller one is at most a quarter of the larger.
bool joins(const Box& k, const Box& l, float t)
{
    const float vk = paddedVolume(k, t), vl = paddedVolume(l, t);
    const bool kSmaller = vl >= vk;
    const Box& s = kSmaller ? k : l;
    const Box& big = kSmaller ? l : k;
    const float vs = kSmaller ? vk : vl, vbig = kSmaller ? vl : vk;
    bool inside = true;
    float overlap = 1.0f;
    for (int a = 0; a < 3; ++a) {
        const float centre = (s.lo[a] + s.hi[a]) * 0.5f;
        if (!(centre >= big.lo[a] - t && centre <= big.hi[a] + t))
            inside = false;
        overlap *= std::max(0.0f, std::min(s.hi[a], big.hi[a]) - std::max(s.lo[a], big.lo[a]) + 2.0f * t);
    }
    return inside || overlap >= 0.25f * vs || (overlap > 0.0f && vs <= 0.25f * vbig);
}


// Calls `near` once for every pair of the listed boxes that lie within `margin` of each other on
// all three axes, and for some that do not. Boxes grown by half the margin go into a grid of
// their own size class (cells twice as wide from one class to the next, each box spanning at
// most two cells an axis); each box looks for partners in its own class and in the coarser ones.
// The work follows the number of boxes that come near one another, not the square of all.
void nearPairs(const std::vector<Box>& boxes, const std::vector<uint32_t>& listed, float margin,
               const std::function<void(uint32_t, uint32_t)>& near)
{
    if (listed.size() < 2)
        return;
    const double half = 0.5 * double(margin);
    double origin[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double smallest = DBL_MAX;
    for (uint32_t i : listed) {
        double side = 0.0;
        for (int a = 0; a < 3; ++a) {
            origin[a] = std::min(origin[a], double(boxes[i].lo[a]) - half);
            side = std::max(side, double(boxes[i].hi[a]) - double(boxes[i].lo[a]) + 2.0 * half);
        }
        smallest = std::min(smallest, side);
    }
    constexpr int64_t kTop = (int64_t{1} << 19) - 1;
    constexpr int kClasses = 63;
    double sizes[kClasses];
    for (int c = 0; c < kClasses; ++c)
        sizes[c] = std::ldexp(smallest, c);
    auto classOf = [&](uint32_t i) {
        double side = 0.0;
        for (int a = 0; a < 3; ++a)
            side = std::max(side, double(boxes[i].hi[a]) - double(boxes[i].lo[a]) + 2.0 * half);
        int c = 0;
        while (c < kClasses - 1 && sizes[c] < side)
            ++c;
        return c;
    };
    auto cellOf = [&](double x, int axis, int c) {
        const double cell = std::floor((x - origin[axis]) / sizes[c]);
        return int64_t(std::clamp(cell, 0.0, double(kTop)));
    };
    auto keyOf = [](int c, const int64_t cell[3]) {
        return (uint64_t(c) << 57) | (uint64_t(cell[0]) << 38) | (uint64_t(cell[1]) << 19) | uint64_t(cell[2]);
    };
    struct Range {
        int64_t lo[3], hi[3];
    };
    auto rangeOf = [&](uint32_t i, int c) {
        Range r;
        for (int a = 0; a < 3; ++a) {
            r.lo[a] = cellOf(double(boxes[i].lo[a]) - half, a, c);
            r.hi[a] = cellOf(double(boxes[i].hi[a]) + half, a, c);
        }
        return r;
    };

    std::vector<int> classes(boxes.size(), 0);
    int top = 0;
    std::vector<std::pair<uint64_t, uint32_t>> cells;
    cells.reserve(listed.size() * 8);
    for (uint32_t i : listed) {
        const int c = classOf(i);
        classes[i] = c;
        top = std::max(top, c);
        const Range r = rangeOf(i, c);
        int64_t cell[3];
        for (cell[0] = r.lo[0]; cell[0] <= r.hi[0]; ++cell[0])
            for (cell[1] = r.lo[1]; cell[1] <= r.hi[1]; ++cell[1])
                for (cell[2] = r.lo[2]; cell[2] <= r.hi[2]; ++cell[2])
                    cells.push_back({keyOf(c, cell), i});
    }
    std::sort(cells.begin(), cells.end());

    auto close = [&](uint32_t i, uint32_t j) {
        for (int a = 0; a < 3; ++a)
            if (std::max(boxes[i].lo[a], boxes[j].lo[a]) - std::min(boxes[i].hi[a], boxes[j].hi[a]) > margin)
                return false;
        return true;
    };
    // A pair sharing several cells is taken in the first of them only.
    auto firstShared = [&](const int64_t cell[3], const Range& x, const Range& y) {
        for (int a = 0; a < 3; ++a)
            if (cell[a] != std::max(x.lo[a], y.lo[a]))
                return false;
        return true;
    };
    auto cellOfKey = [](uint64_t key, int64_t cell[3]) {
        cell[0] = int64_t((key >> 38) & uint64_t(kTop));
        cell[1] = int64_t((key >> 19) & uint64_t(kTop));
        cell[2] = int64_t(key & uint64_t(kTop));
    };

    // Pairs of one class: every pair within each cell.
    std::vector<size_t> classStart(size_t(kClasses) + 1, cells.size());
    for (size_t begin = 0; begin < cells.size();) {
        size_t end = begin + 1;
        while (end < cells.size() && cells[end].first == cells[begin].first)
            ++end;
        const int c = int(cells[begin].first >> 57);
        classStart[size_t(c)] = std::min(classStart[size_t(c)], begin);
        int64_t cell[3];
        cellOfKey(cells[begin].first, cell);
        for (size_t p = begin; p < end; ++p) {
            const uint32_t i = cells[p].second;
            const Range ri = rangeOf(i, c);
            for (size_t q = p + 1; q < end; ++q) {
                const uint32_t j = cells[q].second;
                if (firstShared(cell, ri, rangeOf(j, c)) && close(i, j))
                    near(i, j);
            }
        }
        begin = end;
    }
    for (int c = kClasses - 1; c >= 0; --c)
        classStart[size_t(c)] = std::min(classStart[size_t(c)], classStart[size_t(c) + 1]);

    // Pairs of two classes: the finer box looks in the coarser class's cells, where it spans at
    // most two an axis.
    for (uint32_t i : listed) {
        for (int c = classes[i] + 1; c <= top; ++c) {
            const auto from = cells.begin() + long(classStart[size_t(c)]);
            const auto to = cells.begin() + long(classStart[size_t(c) + 1]);
            if (from == to)
                continue;
            const Range mine = rangeOf(i, c);
            int64_t cell[3];
            for (cell[0] = mine.lo[0]; cell[0] <= mine.hi[0]; ++cell[0])
                for (cell[1] = mine.lo[1]; cell[1] <= mine.hi[1]; ++cell[1])
                    for (cell[2] = mine.lo[2]; cell[2] <= mine.hi[2]; ++cell[2]) {
                        const uint64_t key = keyOf(c, cell);
                        auto it = std::lower_bound(from, to, std::make_pair(key, uint32_t{0}));
                        for (; it != to && it->first == key; ++it) {
                            const uint32_t j = it->second;
                            if (firstShared(cell, mine, rangeOf(j, c)) && close(i, j))
                                near(i, j);
                        }
                    }
        }
    }
}

} // namespace

std::vector<MeshPiece> splitMesh(const Vec3* positions, size_t positionCount, const ModelTriangle* triangles,
                                 size_t triangleCount)
{
    auto usable = [&](const ModelTriangle& t) {
        return t.a < positionCount && t.b < positionCount && t.c < positionCount && t.a != t.b &&
               t.b != t.c && t.a != t.c;
    };
    Sets sets(positionCount);
    for (size_t i = 0; i < triangleCount; ++i) {
        const ModelTriangle& t = triangles[i];
        if (!usable(t))
            continue;
        sets.join(t.a, t.b);
        sets.join(t.b, t.c);
    }

    // First the piece of every triangle and the pieces' sizes, so that each list is sized once.
    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> pieceOfRoot(positionCount, kNone);
    std::vector<uint32_t> pieceOfTriangle(triangleCount, kNone);
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < triangleCount; ++i) {
        const ModelTriangle& t = triangles[i];
        if (!usable(t))
            continue;
        const uint32_t root = sets.find(t.a);
        if (pieceOfRoot[root] == kNone) {
            pieceOfRoot[root] = static_cast<uint32_t>(sizes.size());
            sizes.push_back(0);
        }
        pieceOfTriangle[i] = pieceOfRoot[root];
        ++sizes[pieceOfRoot[root]];
    }

    std::vector<MeshPiece> pieces(sizes.size());
    for (size_t p = 0; p < pieces.size(); ++p)
        pieces[p].triangles.reserve(sizes[p]);
    std::vector<bool> seen(positionCount, false);
    for (size_t i = 0; i < triangleCount; ++i) {
        if (pieceOfTriangle[i] == kNone)
            continue;
        const ModelTriangle& t = triangles[i];
        MeshPiece& piece = pieces[pieceOfTriangle[i]];
        if (piece.triangles.empty())
            piece.lowest = piece.highest = positions[t.a];
        piece.triangles.push_back(static_cast<uint32_t>(i));
        for (uint32_t v : {t.a, t.b, t.c}) {
            if (seen[v])
                continue;
            seen[v] = true;
            ++piece.vertices;
            const Vec3& p = positions[v];
            piece.lowest = {std::min(piece.lowest.x, p.x), std::min(piece.lowest.y, p.y),
                            std::min(piece.lowest.z, p.z)};
            piece.highest = {std::max(piece.highest.x, p.x), std::max(piece.highest.y, p.y),
                             std::max(piece.highest.z, p.z)};
        }
    }
    return pieces;
}

std::vector<std::vector<uint32_t>> groupPieces(const MeshPiece* pieces, size_t pieceCount, float fraction)
{
    std::vector<std::vector<uint32_t>> groups;
    if (pieceCount == 0)
        return groups;

    std::vector<Box> boxes(pieceCount);
    Box all = boxOf(pieces[0]);
    for (size_t i = 0; i < pieceCount; ++i) {
        boxes[i] = boxOf(pieces[i]);
        for (int a = 0; a < 3; ++a) {
            all.lo[a] = std::min(all.lo[a], boxes[i].lo[a]);
            all.hi[a] = std::max(all.hi[a], boxes[i].hi[a]);
        }
    }
    float extent[3];
    for (int a = 0; a < 3; ++a)
        extent[a] = all.hi[a] - all.lo[a];
    const float t = std::max({0.001f * std::max({extent[0], extent[1], extent[2]}), 0.0f});

    std::vector<uint32_t> small;
    small.reserve(pieceCount);
    for (size_t i = 0; i < pieceCount; ++i) {
        bool large = false;
        for (int a = 0; a < 3; ++a)
            if (boxes[i].hi[a] - boxes[i].lo[a] > fraction * extent[a] && extent[a] > t)
                large = true;
        if (!large)
            small.push_back(static_cast<uint32_t>(i));
    }

    Sets sets(pieceCount);
    // Joining two pieces already in one set changes nothing, so such pairs go untested; the
    // groups depend only on the sets, not on the order in which pairs join.
    const std::function<void(uint32_t, uint32_t)> test = [&](uint32_t i, uint32_t j) {
        const uint32_t k = std::min(i, j), l = std::max(i, j);
        if (sets.find(k) != sets.find(l) && joins(boxes[k], boxes[l], t))
            sets.join(k, l);
    };

    // Pairs whose boxes lie further apart than twice the tolerance on some axis can join by none
    // of the tests. When every number is finite and every padded volume is a normal number, only
    // the pairs that come nearer are found (nearPairs); otherwise every pair is tested.
    float reach = 0.0f;
    bool finite = std::isnormal(t);
    for (uint32_t i : small) {
        const float v = paddedVolume(boxes[i], t);
        if (!std::isfinite(v) || v < 4.0f * FLT_MIN)
            finite = false;
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(boxes[i].lo[a]) || !std::isfinite(boxes[i].hi[a]))
                finite = false;
            reach = std::max({reach, std::fabs(boxes[i].lo[a]), std::fabs(boxes[i].hi[a])});
        }
    }
    if (finite && reach < 1e30f) {
        // Room for the rounding of the tests themselves.
        const float margin = 3.0f * t + 1e-5f * reach;
        nearPairs(boxes, small, margin, test);
    } else {
        for (size_t p = 0; p < small.size(); ++p)
            for (size_t q = p + 1; q < small.size(); ++q)
                test(small[p], small[q]);
    }

    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> groupOfRoot(pieceCount, kNone);
    for (size_t i = 0; i < pieceCount; ++i) {
        const uint32_t root = sets.find(static_cast<uint32_t>(i));
        if (groupOfRoot[root] == kNone) {
            groupOfRoot[root] = static_cast<uint32_t>(groups.size());
            groups.emplace_back();
        }
        groups[groupOfRoot[root]].push_back(static_cast<uint32_t>(i));
    }
    return groups;
}

} // namespace zq
