#pragma once
// The simplifier as first written, kept whole for the tests: the one in the library is tuned for
// speed and must give these results byte for byte. Only the simplification tests include it.

#include "scenes/quellis/models/Model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace mollo::test::reference {

using zq::ModelPart;
using zq::ModelTriangle;

struct Quadric {
    std::array<double, 10> q{};

    // Adds the plane's products times `weight`.
    void addPlane(double a, double b, double c, double d, double weight);
    Quadric& operator+=(const Quadric& other);
    // The error of the point under this quadric (not clamped).
    double error(double x, double y, double z) const;
};
struct CollapseCandidate {
    double cost = 0.0;
    uint32_t keep = 0;
    uint32_t remove = 0;
    uint32_t keepStamp = 0;
    uint32_t removeStamp = 0;
};
struct CollapseChoice {
    double cost = 0.0;
    std::array<double, 3> position{};
};
class PartSimplifier {
public:
    // Takes the part's positions and triangles and sets up the quadrics (face planes, and
    // constraint planes along border and seam edges). A triangle with a repeated corner is left out
    // of the work and of the result. `usable()` is false for a skinned part or one whose triangle
    // names a missing vertex.
    explicit PartSimplifier(const ModelPart& part);

    bool usable() const { return usable_; }
    // For tests: after each collapse raise the stamps of the kept vertex's neighbours as well and
    // push every edge round them again, the plain form whose results the lighter re-queue keeps.
    void setFullRequeue(bool on) { fullRequeue_ = on; }
    // Collapses edges until at most `targetTriangles` remain, no candidate is left, or the cheapest
    // costs more than `maxError`; then the part made of what is left.
    ModelPart reduce(uint64_t targetTriangles, bool keepBorders, double maxError);

    CollapseChoice collapseCost(uint32_t keep, uint32_t remove) const;
    // The distinct vertices sharing a live triangle with `vertex`, ascending, itself left out.
    std::vector<uint32_t> vertexNeighbours(uint32_t vertex) const;

    bool border(uint32_t vertex) const { return border_[vertex]; }
    const Quadric& quadric(uint32_t vertex) const { return quadrics_[vertex]; }
    uint64_t liveTriangles() const { return liveCount_; }

private:
    void neighboursInto(uint32_t vertex, std::vector<uint32_t>& out) const;
    bool adjacent(uint32_t u, uint32_t v) const;
    bool borderEdge(uint32_t lower, uint32_t higher) const;
    void push(uint32_t u, uint32_t v);
    bool tryCollapse(const CollapseCandidate& candidate, bool keepBorders);
    // The tests and, when they pass, the merge of b into a.
    bool collapse(uint32_t a, uint32_t b);
    void requeue(uint32_t a, uint32_t b);

    bool usable_ = true;
    bool fullRequeue_ = false;
    const ModelPart* part_ = nullptr;
    std::vector<std::array<double, 3>> positions_;
    std::vector<Quadric> quadrics_;
    std::vector<std::vector<uint32_t>> lists_; // triangles a vertex, ascending once touched
    std::vector<uint32_t> stamps_;
    std::vector<bool> removed_;
    std::vector<bool> border_;
    std::vector<std::vector<uint32_t>> refused_; // far ends of edges refused since the last change
    std::vector<std::array<uint32_t, 3>> corners_;
    std::vector<bool> live_;
    uint64_t liveCount_ = 0;
    std::vector<uint64_t> borderEdges_; // (lower << 32 | higher), ascending
    std::vector<CollapseCandidate> heap_;
    // Scratch lists kept between collapses.
    std::vector<uint32_t> around_, aroundOther_, shared_, moved_;
    std::vector<std::array<uint32_t, 3>> triples_;
};

namespace {

using Point = std::array<double, 3>;

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Point& a) { return std::sqrt(dot(a, a)); }

uint64_t edgeKey(uint32_t u, uint32_t v)
{
    const uint32_t lo = std::min(u, v), hi = std::max(u, v);
    return (uint64_t{lo} << 32) | hi;
}

// The heap's order: cheapest first; of equal costs the lowest pair, so that the order never
// depends on when entries were pushed.
inline bool before(const CollapseCandidate& x, const CollapseCandidate& y)
{
    if (x.cost != y.cost)
        return x.cost < y.cost;
    if (x.keep != y.keep)
        return x.keep < y.keep;
    return x.remove < y.remove;
}

// A four-way min-heap in a vector: shallower than a binary one, and its children share a line.
void siftDown(std::vector<CollapseCandidate>& heap, size_t i)
{
    const size_t n = heap.size();
    const CollapseCandidate moving = heap[i];
    for (;;) {
        const size_t first = 4 * i + 1;
        if (first >= n)
            break;
        size_t best = first;
        const size_t last = std::min(first + 4, n);
        for (size_t c = first + 1; c < last; ++c)
            if (before(heap[c], heap[best]))
                best = c;
        if (!before(heap[best], moving))
            break;
        heap[i] = heap[best];
        i = best;
    }
    heap[i] = moving;
}

void heapPush(std::vector<CollapseCandidate>& heap, const CollapseCandidate& c)
{
    size_t i = heap.size();
    heap.push_back(c);
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (!before(c, heap[parent]))
            break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = c;
}

CollapseCandidate heapPop(std::vector<CollapseCandidate>& heap)
{
    const CollapseCandidate top = heap.front();
    heap.front() = heap.back();
    heap.pop_back();
    if (!heap.empty())
        siftDown(heap, 0);
    return top;
}

void heapify(std::vector<CollapseCandidate>& heap)
{
    for (size_t i = heap.size() / 4 + 1; i-- > 0;)
        if (i < heap.size())
            siftDown(heap, i);
}

// The corner of triangle `corners` at vertex v.
int cornerOf(const std::array<uint32_t, 3>& corners, uint32_t v)
{
    return corners[0] == v ? 0 : (corners[1] == v ? 1 : 2);
}

} // namespace

inline void Quadric::addPlane(double a, double b, double c, double d, double weight)
{
    const double p[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
    for (int i = 0; i < 10; ++i)
        q[i] += p[i] * weight;
}

inline Quadric& Quadric::operator+=(const Quadric& other)
{
    for (int i = 0; i < 10; ++i)
        q[i] += other.q[i];
    return *this;
}

inline double Quadric::error(double x, double y, double z) const
{
    return q[0] * x * x + 2.0 * q[1] * x * y + 2.0 * q[2] * x * z + 2.0 * q[3] * x + q[4] * y * y +
           2.0 * q[5] * y * z + 2.0 * q[6] * y + q[7] * z * z + 2.0 * q[8] * z + q[9];
}

inline PartSimplifier::PartSimplifier(const ModelPart& part) : part_(&part)
{
    const size_t vertexCount = part.positions.size();
    const size_t triangleCount = part.triangles.size();
    if (part.skinned) {
        usable_ = false;
        return;
    }
    for (const ModelTriangle& t : part.triangles)
        if (t.a >= vertexCount || t.b >= vertexCount || t.c >= vertexCount) {
            usable_ = false;
            return;
        }

    positions_.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
        positions_[i] = {part.positions[i].x, part.positions[i].y, part.positions[i].z};
    quadrics_.resize(vertexCount);
    stamps_.assign(vertexCount, 0);
    removed_.assign(vertexCount, false);
    border_.assign(vertexCount, false);
    refused_.resize(vertexCount);
    corners_.resize(triangleCount);
    live_.assign(triangleCount, false);

    // Triangle lists sized once: count, then fill in triangle order.
    std::vector<uint32_t> uses(vertexCount, 0);
    for (size_t t = 0; t < triangleCount; ++t) {
        const ModelTriangle& row = part.triangles[t];
        corners_[t] = {row.a, row.b, row.c};
        if (row.a == row.b || row.b == row.c || row.a == row.c)
            continue;
        live_[t] = true;
        ++liveCount_;
        for (uint32_t v : corners_[t])
            ++uses[v];
    }
    lists_.resize(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
        lists_[v].reserve(uses[v]);

    // Face planes weighted by area.
    for (size_t t = 0; t < triangleCount; ++t) {
        if (!live_[t])
            continue;
        const auto& c = corners_[t];
        for (uint32_t v : c)
            lists_[v].push_back(static_cast<uint32_t>(t));
        const Point& p = positions_[c[0]];
        const Point n = cross(minus(positions_[c[1]], p), minus(positions_[c[2]], p));
        const double len = length(n);
        if (!(len > 0.0))
            continue;
        const Point unit = {n[0] / len, n[1] / len, n[2] / len};
        const double d = -dot(unit, p);
        for (uint32_t v : c)
            quadrics_[v].addPlane(unit[0], unit[1], unit[2], d, 0.5 * len);
    }

    // The edges in order of their lower vertex, then their higher, each with its triangles in
    // triangle order: a vertex's edges to higher vertices come from its own triangle list.
    std::vector<std::pair<uint32_t, uint32_t>> around; // (higher vertex, triangle)
    auto forEachEdge = [&](auto&& visit) {
        for (uint32_t lo = 0; lo < vertexCount; ++lo) {
            around.clear();
            for (uint32_t t : lists_[lo]) {
                const auto& c = corners_[t];
                for (int k = 0; k < 3; ++k) {
                    const uint32_t u = c[k], v = c[(k + 1) % 3];
                    if (std::min(u, v) == lo)
                        around.push_back({std::max(u, v), t});
                }
            }
            std::sort(around.begin(), around.end());
            for (size_t begin = 0; begin < around.size();) {
                size_t end = begin + 1;
                while (end < around.size() && around[end].first == around[begin].first)
                    ++end;
                visit(lo, around[begin].first, begin, end);
                begin = end;
            }
        }
    };

    // Borders and seams: every edge that is not two triangles of one material agreeing on the
    // texture coordinates of both its ends.
    auto interior = [&](size_t begin, size_t end, uint32_t lo, uint32_t hi) {
        if (end - begin != 2)
            return false;
        const uint32_t t0 = around[begin].second, t1 = around[begin + 1].second;
        const ModelTriangle& r0 = part.triangles[t0];
        const ModelTriangle& r1 = part.triangles[t1];
        if (r0.material != r1.material)
            return false;
        for (uint32_t v : {lo, hi}) {
            const int k0 = cornerOf(corners_[t0], v);
            const int k1 = cornerOf(corners_[t1], v);
            for (int i = 0; i < 2; ++i)
                if (!(std::fabs(double(r0.uv[2 * k0 + i]) - double(r1.uv[2 * k1 + i])) < 1e-5))
                    return false;
        }
        return true;
    };
    size_t edgeCount = 0;
    forEachEdge([&](uint32_t lo, uint32_t hi, size_t begin, size_t end) {
        ++edgeCount;
        if (interior(begin, end, lo, hi))
            return;
        borderEdges_.push_back(edgeKey(lo, hi));
        border_[lo] = true;
        border_[hi] = true;
        const auto& c = corners_[around[begin].second];
        const Point& p = positions_[c[0]];
        const Point f = cross(minus(positions_[c[1]], p), minus(positions_[c[2]], p));
        const Point e = minus(positions_[hi], positions_[lo]);
        const Point n = cross(e, f);
        const double len = length(n);
        if (len > 0.0) {
            const Point unit = {n[0] / len, n[1] / len, n[2] / len};
            const double d = -dot(unit, positions_[lo]);
            const double weight = 100.0 * dot(e, e);
            quadrics_[lo].addPlane(unit[0], unit[1], unit[2], d, weight);
            quadrics_[hi].addPlane(unit[0], unit[1], unit[2], d, weight);
        }
    });

    heap_.reserve(2 * edgeCount);
    forEachEdge([&](uint32_t lo, uint32_t hi, size_t, size_t) {
        heap_.push_back({collapseCost(lo, hi).cost, lo, hi, stamps_[lo], stamps_[hi]});
    });
    heapify(heap_);
}

inline CollapseChoice PartSimplifier::collapseCost(uint32_t keep, uint32_t remove) const
{
    Quadric s = quadrics_[keep];
    s += quadrics_[remove];
    // Clamped below at 0; a number lost to overflow counts as the dearest.
    auto error = [&](const Point& p) {
        const double e = s.error(p[0], p[1], p[2]);
        if (std::isnan(e))
            return std::numeric_limits<double>::infinity();
        return std::max(e, 0.0);
    };
    const Point& pk = positions_[keep];
    const Point& pr = positions_[remove];
    const Point mid = {(pk[0] + pr[0]) * 0.5, (pk[1] + pr[1]) * 0.5, (pk[2] + pr[2]) * 0.5};
    CollapseChoice choice{error(pk), pk};
    const double er = error(pr);
    if (er < choice.cost)
        choice = {er, pr};
    const double em = error(mid);
    if (em < choice.cost)
        choice = {em, mid};
    return choice;
}

inline void PartSimplifier::neighboursInto(uint32_t vertex, std::vector<uint32_t>& out) const
{
    out.clear();
    for (uint32_t t : lists_[vertex]) {
        if (!live_[t])
            continue;
        for (uint32_t v : corners_[t])
            if (v != vertex)
                out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

inline std::vector<uint32_t> PartSimplifier::vertexNeighbours(uint32_t vertex) const
{
    std::vector<uint32_t> out;
    neighboursInto(vertex, out);
    return out;
}

inline bool PartSimplifier::adjacent(uint32_t u, uint32_t v) const
{
    for (uint32_t t : lists_[u]) {
        const auto& c = corners_[t];
        if (live_[t] && (c[0] == v || c[1] == v || c[2] == v))
            return true;
    }
    return false;
}

inline bool PartSimplifier::borderEdge(uint32_t lower, uint32_t higher) const
{
    return std::binary_search(borderEdges_.begin(), borderEdges_.end(), edgeKey(lower, higher));
}

inline void PartSimplifier::push(uint32_t u, uint32_t v)
{
    const uint32_t lo = std::min(u, v), hi = std::max(u, v);
    heapPush(heap_, {collapseCost(lo, hi).cost, lo, hi, stamps_[lo], stamps_[hi]});
}

inline bool PartSimplifier::tryCollapse(const CollapseCandidate& candidate, bool keepBorders)
{
    const uint32_t a = candidate.keep, b = candidate.remove;
    if (removed_[a] || removed_[b] || stamps_[a] != candidate.keepStamp || stamps_[b] != candidate.removeStamp)
        return false;
    if (keepBorders && border_[a] && border_[b] && !borderEdge(a, b))
        return false;
    if (!collapse(a, b)) {
        if (!fullRequeue_) {
            refused_[a].push_back(b);
            refused_[b].push_back(a);
        }
        return false;
    }
    requeue(a, b);
    return true;
}

inline bool PartSimplifier::collapse(uint32_t a, uint32_t b)
{
    const CollapseChoice choice = collapseCost(a, b);

    shared_.clear();
    for (uint32_t t : lists_[b]) {
        const auto& c = corners_[t];
        if (live_[t] && (c[0] == a || c[1] == a || c[2] == a))
            shared_.push_back(t);
    }
    if (shared_.empty())
        return false;

    // The link: as many common neighbours as shared triangles, or the collapse pinches the surface.
    neighboursInto(a, around_);
    neighboursInto(b, aroundOther_);
    size_t common = 0;
    for (size_t i = 0, j = 0; i < around_.size() && j < aroundOther_.size();) {
        if (around_[i] < aroundOther_[j])
            ++i;
        else if (around_[i] > aroundOther_[j])
            ++j;
        else {
            ++common;
            ++i;
            ++j;
        }
    }
    if (common != shared_.size())
        return false;

    // No face may turn over or shrink to nothing, and no two faces may become one.
    triples_.clear();
    for (uint32_t v : {a, b}) {
        const uint32_t other = v == a ? b : a;
        for (uint32_t t : lists_[v]) {
            const auto& c = corners_[t];
            if (!live_[t] || c[0] == other || c[1] == other || c[2] == other)
                continue;
            Point before[3], after[3];
            std::array<uint32_t, 3> triple;
            for (int k = 0; k < 3; ++k) {
                before[k] = positions_[c[k]];
                const bool moves = c[k] == a || c[k] == b;
                after[k] = moves ? choice.position : before[k];
                triple[k] = moves ? a : c[k];
            }
            const Point n = cross(minus(before[1], before[0]), minus(before[2], before[0]));
            const double nl = length(n);
            if (nl > 0.0) {
                const Point m = cross(minus(after[1], after[0]), minus(after[2], after[0]));
                const double ml = length(m);
                if (ml <= 1e-12 * nl || dot(n, m) < 0.2 * nl * ml)
                    return false;
            }
            std::sort(triple.begin(), triple.end());
            triples_.push_back(triple);
        }
    }
    std::sort(triples_.begin(), triples_.end());
    if (std::adjacent_find(triples_.begin(), triples_.end()) != triples_.end())
        return false;

    for (uint32_t t : shared_)
        live_[t] = false;
    liveCount_ -= shared_.size();
    std::vector<uint32_t>& listA = lists_[a];
    for (uint32_t t : lists_[b]) {
        if (!live_[t])
            continue;
        for (uint32_t& v : corners_[t])
            if (v == b)
                v = a;
        listA.push_back(t);
    }
    std::vector<uint32_t>().swap(lists_[b]);
    listA.erase(std::remove_if(listA.begin(), listA.end(), [&](uint32_t t) { return !live_[t]; }), listA.end());
    std::sort(listA.begin(), listA.end());
    listA.erase(std::unique(listA.begin(), listA.end()), listA.end());
    removed_[b] = true;
    positions_[a] = choice.position;
    quadrics_[a] += quadrics_[b];

    // Only the kept vertex changed, so only its edges have new costs; every other edge's entry
    // stays current. An edge refused next to this collapse may pass now: it goes back in.
    return true;
}

inline void PartSimplifier::requeue(uint32_t a, uint32_t b)
{
    if (fullRequeue_) {
        ++stamps_[a];
        neighboursInto(a, around_);
        for (uint32_t n : around_)
            ++stamps_[n];
        for (uint32_t n : around_) {
            push(a, n);
            neighboursInto(n, aroundOther_);
            for (uint32_t m : aroundOther_)
                if (m != a)
                    push(n, m);
        }
        return;
    }
    ++stamps_[a];
    std::vector<uint32_t>().swap(refused_[b]);
    refused_[a].clear();
    neighboursInto(a, around_);
    for (uint32_t n : around_)
        push(a, n);
    for (uint32_t n : around_) {
        std::vector<uint32_t>& waiting = refused_[n];
        for (uint32_t m : waiting) {
            if (m == a || removed_[m] || !adjacent(n, m))
                continue;
            std::vector<uint32_t>& back = refused_[m];
            back.erase(std::remove(back.begin(), back.end(), n), back.end());
            push(n, m);
        }
        waiting.clear();
    }
}

inline ModelPart PartSimplifier::reduce(uint64_t targetTriangles, bool keepBorders, double maxError)
{
    if (!usable_)
        return *part_;
    while (liveCount_ > targetTriangles && !heap_.empty() && !(heap_.front().cost > maxError)) {
        tryCollapse(heapPop(heap_), keepBorders);
    }

    ModelPart out;
    out.name = part_->name;
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> renumber(positions_.size(), kNone);
    out.triangles.reserve(liveCount_);
    for (size_t t = 0; t < corners_.size(); ++t) {
        if (!live_[t])
            continue;
        ModelTriangle row = part_->triangles[t];
        uint32_t* slots[3] = {&row.a, &row.b, &row.c};
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = corners_[t][k];
            if (renumber[v] == kNone) {
                renumber[v] = static_cast<uint32_t>(out.positions.size());
                const Point& p = positions_[v];
                out.positions.push_back({float(p[0]), float(p[1]), float(p[2])});
            }
            *slots[k] = renumber[v];
        }
        out.triangles.push_back(row);
    }
    return out;
}

inline ModelPart simplifyPart(const ModelPart& part, uint64_t targetTriangles, bool keepBorders, double maxError)
{
    PartSimplifier simplifier(part);
    return simplifier.reduce(targetTriangles, keepBorders, maxError);
}

} // namespace mollo::test::reference
