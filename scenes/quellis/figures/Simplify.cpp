/*
 * Reduces triangle meshes by repeatedly collapsing the cheapest edge, with cost measured by
 * quadrics: sums of weighted squared distances to planes. Building a PartSimplifier gathers the
 * triangles round each vertex, the quadrics, the border edges and a heap of candidate edges.
 * reduce() then pops candidates, and tryCollapse() drops outdated ones, lets collapse() check and
 * change the mesh, and has requeue() push the edges whose cost changed. Vertex stamps tie the heap
 * to the mesh, so entries are never searched for or removed when they go out of date.
 * simplifyModel() runs this on each connected piece of a part and joins the results.
 */
#include "scenes/quellis/figures/Simplify.h"

#include "scenes/quellis/figures/MeshPieces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zq {

namespace {

using Point = std::array<double, 3>;

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Point& a) { return std::sqrt(dot(a, a)); }

// The same key for both directions of an edge, with the lower vertex in the high half. Keys
// therefore sort by lower vertex and then by higher one: (7, 3) and (3, 7) both give 3 * 2^32 + 7.
uint64_t edgeKey(uint32_t u, uint32_t v)
{
    const uint32_t lo = std::min(u, v), hi = std::max(u, v);
    return (uint64_t{lo} << 32) | hi;
}

// The heap's order: cheapest first; of equal costs the lowest pair, so that the order never
// depends on when entries were pushed.
bool before(const CollapseCandidate& x, const CollapseCandidate& y)
{
    // A cost is never NaN, since collapseCost turns NaN into infinity; a NaN here would break the
    // strict ordering the heap depends on.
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
    // The moving entry is held aside while smaller children move up into the gap, so each level
    // costs one copy instead of a swap. Index i must lie inside the heap.
    const CollapseCandidate moving = heap[i];
    for (;;) {
        // The children of i are 4i + 1 to 4i + 4: for i = 2 they are 9 to 12, and (12 - 1) / 4
        // leads back to 2. The last group may be cut short by the end of the heap.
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

// Opens a gap at the end and moves dearer parents down into it until the new entry fits.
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

// Needs a heap that is not empty. The last entry takes the place of the top one and sinks to where
// it belongs.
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
    // Leaves are heaps already, so sifting starts near the last parent and runs back to the root.
    // Children must be in order before their parent is sifted. The size check matters for an empty
    // heap, where i starts at 0.
    for (size_t i = heap.size() / 4 + 1; i-- > 0;)
        if (i < heap.size())
            siftDown(heap, i);
}

// The corner of triangle `corners` at vertex v.
int cornerOf(const std::array<uint32_t, 3>& corners, uint32_t v)
{
    // Gives 2 for a vertex found at neither of the first two corners, so v must belong to the
    // triangle.
    return corners[0] == v ? 0 : (corners[1] == v ? 1 : 2);
}

} // namespace

// Adds the weighted outer product of (a, b, c, d) with itself. It is symmetric, so the ten values
// on and above the diagonal are enough, stored row by row. The normal must have unit length for
// error() to measure true distances.
void Quadric::addPlane(double a, double b, double c, double d, double weight)
{
    const double p[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
    for (int i = 0; i < 10; ++i)
        q[i] += p[i] * weight;
}

Quadric& Quadric::operator+=(const Quadric& other)
{
    for (int i = 0; i < 10; ++i)
        q[i] += other.q[i];
    return *this;
}

// Evaluates the quadratic form; the entries off the diagonal count twice because only one of each
// pair is stored. The plane z = 2 with weight 3 stores q[7] = 3, q[8] = -6 and q[9] = 12, so a
// point at z = 5 gives 75 - 60 + 12 = 27, which is 3 times the squared distance 9.
double Quadric::error(double x, double y, double z) const
{
    return q[0] * x * x + 2.0 * q[1] * x * y + 2.0 * q[2] * x * z + 2.0 * q[3] * x + q[4] * y * y +
           2.0 * q[5] * y * z + 2.0 * q[6] * y + q[7] * z * z + 2.0 * q[8] * z + q[9];
}

// Keeps a pointer to the part, which must outlive the simplifier: reduce() reads its name and
// triangle rows again. The order of the steps matters, as the edge walks need finished triangle
// lists and the first costs need finished quadrics.
PartSimplifier::PartSimplifier(const ModelPart& part) : part_(&part)
{
    const size_t vertexCount = part.positions.size();
    const size_t triangleCount = part.triangles.size();
    if (part.skinned) {
        usable_ = false;
        return;
    }
    for (const ModelTriangle& t : part.triangles)
        if (t.a >= vertexCount || t.b >= vertexCount || t.c >= vertexCount) {
            // One index out of range makes the whole part unusable, and reduce() then returns it
            // unchanged.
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
        // A triangle that repeats a corner stays in corners_ to keep the numbering equal to the
        // part's, but it is never live and enters no list.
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
        // A face without area has no normal and adds no plane, yet it stays live and in the lists.
        // Written this way, the test also skips a NaN length.
        if (!(len > 0.0))
            continue;
        const Point unit = {n[0] / len, n[1] / len, n[2] / len};
        const double d = -dot(unit, p);
        // The cross product is twice the triangle's area, hence the half.
        for (uint32_t v : c)
            quadrics_[v].addPlane(unit[0], unit[1], unit[2], d, 0.5 * len);
    }

    // The edges in order of their lower vertex, then their higher, each with its triangles in
    // triangle order: a vertex's edges to higher vertices come from its own triangle list.
    std::vector<std::pair<uint32_t, uint32_t>> around; // (higher vertex, triangle)
    // Both ends of an edge list its triangles, so taking it only at the lower end visits it once.
    // The range passed to `visit` points into `around` and is valid only during that call.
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
        // One triangle means an open rim, and three or more meet where the surface branches.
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
            // The corner index differs between the two triangles, so each looks up its own uv slot
            // for the vertex. The negated test makes a NaN coordinate count as a seam.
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
        // Edges arrive by lower and then higher vertex, so the keys are appended in ascending
        // order, as the binary search in borderEdge() requires.
        borderEdges_.push_back(edgeKey(lo, hi));
        border_[lo] = true;
        border_[hi] = true;
        const auto& c = corners_[around[begin].second];
        const Point& p = positions_[c[0]];
        const Point f = cross(minus(positions_[c[1]], p), minus(positions_[c[2]], p));
        const Point e = minus(positions_[hi], positions_[lo]);
        // A plane through the edge, upright on its first face. Sliding along the edge costs
        // nothing against it, while leaving the line sideways does, which holds outlines and seams
        // in place.
        const Point n = cross(e, f);
        const double len = length(n);
        if (len > 0.0) {
            const Point unit = {n[0] / len, n[1] / len, n[2] / len};
            const double d = -dot(unit, positions_[lo]);
            // The weight grows with the squared edge length: an edge of length 2 gets 400. An edge
            // of no length or a face without area gives no plane.
            const double weight = 100.0 * dot(e, e);
            quadrics_[lo].addPlane(unit[0], unit[1], unit[2], d, weight);
            quadrics_[hi].addPlane(unit[0], unit[1], unit[2], d, weight);
        }
    });

    heap_.reserve(2 * edgeCount);
    // A second walk, because a cost reads the quadrics of both ends and the first walk was still
    // adding border planes to them.
    forEachEdge([&](uint32_t lo, uint32_t hi, size_t, size_t) {
        heap_.push_back({collapseCost(lo, hi).cost, lo, hi, stamps_[lo], stamps_[hi]});
    });
    heapify(heap_);
}

// Tries the kept vertex, the removed vertex and their midpoint against the sum of both quadrics.
// The comparisons are strict, so on a tie the earlier of the three wins and the result is
// repeatable.
CollapseChoice PartSimplifier::collapseCost(uint32_t keep, uint32_t remove) const
{
    Quadric s = quadrics_[keep];
    s += quadrics_[remove];
    // Clamped below at 0; a number lost to overflow counts as the dearest.
    auto error = [&](const Point& p) {
        // Rounding can push a sum of squares slightly below zero, so the result is clamped.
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

// Fills `out` with the distinct neighbours in ascending order; collapse() relies on that order to
// count common ones in a single pass.
void PartSimplifier::neighboursInto(uint32_t vertex, std::vector<uint32_t>& out) const
{
    out.clear();
    for (uint32_t t : lists_[vertex]) {
        // A collapse cleans only the kept vertex's list, so other lists may still name dead
        // triangles.
        if (!live_[t])
            continue;
        for (uint32_t v : corners_[t])
            if (v != vertex)
                out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::vector<uint32_t> PartSimplifier::vertexNeighbours(uint32_t vertex) const
{
    std::vector<uint32_t> out;
    neighboursInto(vertex, out);
    return out;
}

bool PartSimplifier::adjacent(uint32_t u, uint32_t v) const
{
    for (uint32_t t : lists_[u]) {
        const auto& c = corners_[t];
        if (live_[t] && (c[0] == v || c[1] == v || c[2] == v))
            return true;
    }
    return false;
}

bool PartSimplifier::borderEdge(uint32_t lower, uint32_t higher) const
{
    return std::binary_search(borderEdges_.begin(), borderEdges_.end(), edgeKey(lower, higher));
}

void PartSimplifier::push(uint32_t u, uint32_t v)
{
    const uint32_t lo = std::min(u, v), hi = std::max(u, v);
    heapPush(heap_, {collapseCost(lo, hi).cost, lo, hi, stamps_[lo], stamps_[hi]});
}

bool PartSimplifier::tryCollapse(const CollapseCandidate& candidate, bool keepBorders)
{
    const uint32_t a = candidate.keep, b = candidate.remove;
    // An entry is current only while both stamps match those it was pushed with. If vertex 4 had
    // stamp 0 then and has 1 now, its edges have newer entries and this one is dropped.
    if (removed_[a] || removed_[b] || stamps_[a] != candidate.keepStamp || stamps_[b] != candidate.removeStamp)
        return false;
    // Such an edge runs between two border vertices without being a border itself, so merging them
    // would pinch the surface between. It is not noted as refused, since border marks do not
    // change while reducing and a retry would fail as well.
    if (keepBorders && border_[a] && border_[b] && !borderEdge(a, b))
        return false;
    if (!collapse(a, b)) {
        if (!fullRequeue_) {
            // Noted at both ends, so that a later collapse beside either one can find the edge and
            // offer it again.
            refused_[a].push_back(b);
            refused_[b].push_back(a);
        }
        return false;
    }
    requeue(a, b);
    return true;
}

// Merges b into a, or returns false with the mesh untouched: all checks come before the first
// change, and until then only scratch lists are written. The position is worked out again because
// the candidate carries only the cost.
bool PartSimplifier::collapse(uint32_t a, uint32_t b)
{
    const CollapseChoice choice = collapseCost(a, b);

    shared_.clear();
    for (uint32_t t : lists_[b]) {
        const auto& c = corners_[t];
        if (live_[t] && (c[0] == a || c[1] == a || c[2] == a))
            shared_.push_back(t);
    }
    // With no live triangle holding both, a and b no longer form an edge.
    if (shared_.empty())
        return false;

    // The link: as many common neighbours as shared triangles, or the collapse pinches the surface.
    neighboursInto(a, around_);
    neighboursInto(b, aroundOther_);
    size_t common = 0;
    // Walks the two sorted lists side by side. An edge inside the surface should give 2 common
    // neighbours for 2 triangles, and an edge on an open rim 1 for 1.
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
            // Faces holding both ends vanish in the collapse, so only those that survive it are
            // checked.
            if (!live_[t] || c[0] == other || c[1] == other || c[2] == other)
                continue;
            Point before[3], after[3];
            std::array<uint32_t, 3> triple;
            for (int k = 0; k < 3; ++k) {
                before[k] = positions_[c[k]];
                const bool moves = c[k] == a || c[k] == b;
                after[k] = moves ? choice.position : before[k];
                // The face's corners as they will be, with b already renamed to a.
                triple[k] = moves ? a : c[k];
            }
            const Point n = cross(minus(before[1], before[0]), minus(before[2], before[0]));
            const double nl = length(n);
            if (nl > 0.0) {
                const Point m = cross(minus(after[1], after[0]), minus(after[2], after[0]));
                const double ml = length(m);
                // Refuses a turn whose cosine is below 0.2, about 78 degrees: 60 degrees gives 0.5
                // and passes, 80 gives 0.17 and fails. The separate area test is needed because
                // with ml at 0 both sides of the second comparison are 0 and it would not refuse.
                if (ml <= 1e-12 * nl || dot(n, m) < 0.2 * nl * ml)
                    return false;
            }
            std::sort(triple.begin(), triple.end());
            triples_.push_back(triple);
        }
    }
    // Sorting within and across triples puts equal faces side by side whatever their winding: (a,
    // 5, 9) and (b, 9, 5) both end as the same three numbers.
    std::sort(triples_.begin(), triples_.end());
    if (std::adjacent_find(triples_.begin(), triples_.end()) != triples_.end())
        return false;

    // The mesh changes from here on. The shared faces must die first, so that the loop below does
    // not rename b in them and hand them to a.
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
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint32_t>().swap(lists_[b]);
    listA.erase(std::remove_if(listA.begin(), listA.end(), [&](uint32_t t) { return !live_[t]; }), listA.end());
    std::sort(listA.begin(), listA.end());
    listA.erase(std::unique(listA.begin(), listA.end()), listA.end());
    removed_[b] = true;
    positions_[a] = choice.position;
    // The kept vertex carries the planes of both, so error from earlier collapses goes on counting
    // in later costs.
    quadrics_[a] += quadrics_[b];

    // Only the kept vertex changed, so only its edges have new costs; every other edge's entry
    // stays current. An edge refused next to this collapse may pass now: it goes back in.
    return true;
}

void PartSimplifier::requeue(uint32_t a, uint32_t b)
{
    if (fullRequeue_) {
        // The stamps of a and all its neighbours go up before anything is pushed, because push()
        // records the stamps of both ends; an entry pushed between two increments would be
        // outdated at once.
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
    // Makes every older entry on an edge of a outdated. Those of b need no stamp, as removed_
    // already rules them out.
    ++stamps_[a];
    std::vector<uint32_t>().swap(refused_[b]);
    // All edges of a are pushed again below, so its waiting list has nothing to add. Neighbours
    // may still list a, which the m == a test passes over.
    refused_[a].clear();
    neighboursInto(a, around_);
    for (uint32_t n : around_)
        push(a, n);
    for (uint32_t n : around_) {
        std::vector<uint32_t>& waiting = refused_[n];
        for (uint32_t m : waiting) {
            // Waiting lists are not kept in step with the mesh: m may have been removed, or its
            // edge to n may be gone.
            if (m == a || removed_[m] || !adjacent(n, m))
                continue;
            std::vector<uint32_t>& back = refused_[m];
            // The pair is noted at both ends, so it is struck from the other list too and is not
            // pushed twice when m is also a neighbour of a. The list being walked is not touched,
            // as m differs from n.
            back.erase(std::remove(back.begin(), back.end(), n), back.end());
            push(n, m);
        }
        waiting.clear();
    }
}

ModelPart PartSimplifier::reduce(uint64_t targetTriangles, bool keepBorders, double maxError)
{
    if (!usable_)
        return *part_;
    // The front is the cheapest entry, so once it exceeds maxError the rest do as well. Each round
    // uses up an entry even when the collapse fails. The count can end below the target, since an
    // inner edge takes two triangles with it: 10 with a target of 9 becomes 8.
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
        // Material and texture coordinates stay those of the original triangle; only its corner
        // numbers are replaced.
        ModelTriangle row = part_->triangles[t];
        uint32_t* slots[3] = {&row.a, &row.b, &row.c};
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = corners_[t][k];
            // Vertices are numbered at first use, which leaves out removed and unused ones: (7, 2,
            // 9) and (9, 2, 4) become (0, 1, 2) and (2, 1, 3).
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

ModelPart simplifyPart(const ModelPart& part, uint64_t targetTriangles, bool keepBorders, double maxError)
{
    PartSimplifier simplifier(part);
    return simplifier.reduce(targetTriangles, keepBorders, maxError);
}

// Rebuilds every part a node names, piece by piece. The world matrix serves only to measure
// pieces; reduction works on the part's own coordinates, so maxError is in the part's units while
// minExtent and density apply to world size.
Model simplifyModel(const Model& model, float ratio, float minExtent, bool keepBorders, float density,
                    double maxError)
{
    // Starting from a copy lets nodes and parts that no node names pass through as they are.
    Model result = model;
    const std::vector<Mat4> world = nodeMatrices(model);
    const size_t partCount = model.parts.size();
    auto partOf = [&](const ModelNode& node) {
        // partCount stands for "no part" and covers negative and too large numbers alike.
        return node.part >= 0 && static_cast<size_t>(node.part) < partCount ? static_cast<size_t>(node.part)
                                                                             : partCount;
    };
    // Only the last node that names a part keeps its rebuild, so only that one is made.
    std::vector<size_t> lastNode(partCount, model.nodes.size());
    // Later nodes overwrite earlier ones, so the last one naming a part remains.
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (partOf(model.nodes[i]) < partCount)
            lastNode[partOf(model.nodes[i])] = i;

    std::vector<uint32_t> local;
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const size_t p = partOf(model.nodes[i]);
        if (p == partCount || lastNode[p] != i)
            continue;
        const ModelPart& part = model.parts[p];
        std::vector<Vec3> placed(part.positions.size());
        for (size_t v = 0; v < placed.size(); ++v)
            placed[v] = transformPoint(world[i], part.positions[v]);
        const std::vector<MeshPiece> pieces =
            splitMesh(placed.data(), placed.size(), part.triangles.data(), part.triangles.size());

        ModelPart rebuilt;
        rebuilt.name = part.name;
        // Not cleared between pieces: each piece writes the entries of its own vertices before
        // reading them.
        local.assign(part.positions.size(), 0);
        for (const MeshPiece& piece : pieces) {
            const float extent = std::hypot(piece.highest.x - piece.lowest.x, piece.highest.y - piece.lowest.y,
                                            piece.highest.z - piece.lowest.z);
            // Pieces below the minimum box diagonal are left out altogether, so a part made only
            // of such pieces ends with no triangles.
            if (extent < minExtent)
                continue;
            // The piece alone, its vertices kept in their order in the part: every comparison the
            // reduction makes between vertex numbers comes out as it would on the whole list, so
            // the result is the same without copying the whole part for every piece.
            std::vector<uint32_t> used;
            used.reserve(piece.vertices);
            for (uint32_t t : piece.triangles)
                for (uint32_t v : {part.triangles[t].a, part.triangles[t].b, part.triangles[t].c})
                    used.push_back(v);
            std::sort(used.begin(), used.end());
            used.erase(std::unique(used.begin(), used.end()), used.end());
            ModelPart alone;
            alone.positions.reserve(used.size());
            for (size_t k = 0; k < used.size(); ++k) {
                local[used[k]] = static_cast<uint32_t>(k);
                alone.positions.push_back(part.positions[used[k]]);
            }
            alone.triangles.reserve(piece.triangles.size());
            for (uint32_t t : piece.triangles) {
                ModelTriangle row = part.triangles[t];
                row.a = local[row.a];
                row.b = local[row.b];
                row.c = local[row.c];
                alone.triangles.push_back(row);
            }

            const double faces = static_cast<double>(piece.triangles.size());
            // The larger of two demands, by size and by share, rounded up. With 400 faces, ratio
            // 0.25 and density 30, an extent of 2 gives max(60, 100) = 100, and an extent of 5
            // gives max(150, 100) = 150.
            const double wanted =
                std::ceil(std::max(static_cast<double>(density) * static_cast<double>(extent),
                                   static_cast<double>(ratio) * faces));
            // At least one triangle is aimed for, and never more than the piece has. Comparing
            // before the cast keeps an overly large or infinite number from being converted to an
            // integer.
            uint64_t target = 1;
            if (wanted >= faces)
                target = piece.triangles.size();
            else if (wanted > 1.0)
                target = static_cast<uint64_t>(wanted);

            const ModelPart reduced = simplifyPart(alone, target, keepBorders, maxError);
            // Taken before the insert, so it is the number the piece's first vertex gets: with 12
            // vertices present, (0, 1, 2) becomes (12, 13, 14).
            const uint32_t base = static_cast<uint32_t>(rebuilt.positions.size());
            rebuilt.positions.insert(rebuilt.positions.end(), reduced.positions.begin(), reduced.positions.end());
            for (ModelTriangle row : reduced.triangles) {
                row.a += base;
                row.b += base;
                row.c += base;
                rebuilt.triangles.push_back(row);
            }
        }
        result.parts[p] = std::move(rebuilt);
    }
    return result;
}

} // namespace zq
