// Mesh simplification on generated bumpy tori of 10,000 and 100,000 triangles at three ratios,
// beside meshoptimizer's meshopt_simplify asked for the same number of triangles in the same run.
// Besides the time, each case reports the geometric error of the result: the distance from every
// original vertex to the simplified surface, its mean and its largest, over the box diagonal.
// Both sides take fresh memory each call, as the teacups' making does.

#include "bench/RatioReporter.h"
#include "scenes/quellis/figures/Simplify.h"
#include "tests/scenes/quellis/figures/MeshFixtures.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using V = std::array<double, 3>;

// Simplifies the same tori with two libraries and measures both the time and how far each result
// strays from the original. Each benchmark function runs its simplifier in the timed loop, then
// turns the last result into a triangle soup outside it. deviation puts that soup in a SurfaceTree
// and asks it for the nearest surface point of each original vertex. The figures go into the
// benchmark's counters and into a map by name, from which main prints the pairs side by side once
// all benchmarks have run.
V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V add(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V mul(const V& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The point of triangle abc nearest to p (by the triangle's Voronoi regions).
V closestOnTriangle(const V& p, const V& a, const V& b, const V& c)
{
    // Dot products with the two edges from a tell which region p lies in: the corners and edges
    // are tried first, and the face is what remains. The order matters, since the later tests rely
    // on the earlier ones having failed.
    const V ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const V bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // A negative or zero vc puts p on the outer side of edge ab. With a = (0,0,0), b = (4,0,0), c
    // = (0,4,0) and p = (1,-1,0), d1 is 4, d3 is -12 and vc is -64, so the point lies 4/16 along
    // ab, at (1,0,0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return add(a, mul(ab, d1 / (d1 - d3)));
    const V cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return add(a, mul(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return add(b, mul(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // va, vb and vc are the weights of the corners before scaling. For the same triangle and p =
    // (1,1,2) they are 128, 64 and 64, so b and c weigh 0.25 each and the point is (1,1,0).
    const double denom = 1.0 / (va + vb + vc);
    return add(a, add(mul(ab, vb * denom), mul(ac, vc * denom)));
}

// A bounding-box tree over a triangle soup for nearest-surface queries.
class SurfaceTree {
public:
    explicit SurfaceTree(std::vector<std::array<V, 3>> triangles) : tris_(std::move(triangles))
    {
        // Only these indices are reordered while building; the triangles stay where they are.
        order_.resize(tris_.size());
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i] = uint32_t(i);
        if (!tris_.empty())
            build(0, order_.size());
    }

    double distance(const V& p) const
    {
        // best holds a squared distance until the root is taken at the end. With no triangles it
        // stays at DBL_MAX, so the result is a huge number and not zero.
        double best = DBL_MAX;
        if (!nodes_.empty())
            visit(0, p, best);
        return std::sqrt(best);
    }

private:
    struct Node {
        V lo, hi;
        uint32_t begin, end;       // a leaf's triangles in order_
        // Indices into nodes_. Zero marks a leaf, which is unambiguous because node 0 is the root
        // and never a child.
        uint32_t left = 0, right = 0;
    };

    uint32_t build(size_t begin, size_t end)
    {
        Node node{{DBL_MAX, DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX, -DBL_MAX}, uint32_t(begin), uint32_t(end)};
        for (size_t i = begin; i < end; ++i)
            for (const V& v : tris_[order_[i]])
                for (int a = 0; a < 3; ++a) {
                    node.lo[a] = std::min(node.lo[a], v[a]);
                    node.hi[a] = std::max(node.hi[a], v[a]);
                }
        // The node is stored before its children, which puts the root at 0. It is reached by index
        // after the recursion because the pushes in there can move the vector's memory.
        const uint32_t index = uint32_t(nodes_.size());
        nodes_.push_back(node);
        // Up to four triangles stay together in a leaf. A larger range is cut in half by count
        // along its box's longest side, so both halves are non-empty even when all centres
        // coincide: 10 triangles become 5 and 5, and each 5 becomes 2 and 3.
        if (end - begin > 4) {
            int axis = 0;
            for (int a = 1; a < 3; ++a)
                if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis])
                    axis = a;
            const size_t mid = (begin + end) / 2;
            // The sum of the corners is three times the centre, which sorts the same without the
            // division.
            auto centre = [&](uint32_t t) { return tris_[t][0][axis] + tris_[t][1][axis] + tris_[t][2][axis]; };
            std::nth_element(order_.begin() + long(begin), order_.begin() + long(mid), order_.begin() + long(end),
                             [&](uint32_t x, uint32_t y) { return centre(x) < centre(y); });
            const uint32_t left = build(begin, mid);
            const uint32_t right = build(mid, end);
            nodes_[index].left = left;
            nodes_[index].right = right;
        }
        return index;
    }

    double boxDistance2(const Node& n, const V& p) const
    {
        double d = 0;
        for (int a = 0; a < 3; ++a) {
            // Zero while p is within the box on this axis, otherwise the gap to the nearer side:
            // for a box from 0 to 2, p at 5 gives 3 and p at 1 gives 0.
            const double e = std::max({n.lo[a] - p[a], 0.0, p[a] - n.hi[a]});
            d += e * e;
        }
        return d;
    }

    void visit(uint32_t index, const V& p, double& best) const
    {
        const Node& n = nodes_[index];
        // No triangle can be nearer than the box around it, so a box at least as far as the best
        // hit is passed over with all it holds.
        if (boxDistance2(n, p) >= best)
            return;
        if (n.left == 0) {
            for (uint32_t i = n.begin; i < n.end; ++i) {
                const auto& t = tris_[order_[i]];
                const V q = sub(closestOnTriangle(p, t[0], t[1], t[2]), p);
                best = std::min(best, dot(q, q));
            }
            return;
        }
        const double dl = boxDistance2(nodes_[n.left], p), dr = boxDistance2(nodes_[n.right], p);
        // The nearer child goes first, so that best shrinks early and the other child is more
        // often dropped by the test at the top of its own visit.
        if (dl < dr) {
            visit(n.left, p, best);
            visit(n.right, p, best);
        } else {
            visit(n.right, p, best);
            visit(n.left, p, best);
        }
    }

    std::vector<std::array<V, 3>> tris_;
    std::vector<uint32_t> order_;
    std::vector<Node> nodes_;
};

// The triangle count of a result and its errors, both as fractions of the original's box diagonal.
struct Deviation {
    size_t triangles = 0;
    double mean = 0;
    double largest = 0;
};

// How far the original vertices lie from the simplified surface, over the original's box diagonal.
Deviation deviation(const zq::ModelPart& original, std::vector<std::array<V, 3>> surface)
{
    Deviation d;
    d.triangles = surface.size();
    V lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const zq::Vec3& p : original.positions) {
        const V v{p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    // Dividing by the diagonal makes the errors independent of the model's scale: 0.02 off on a
    // diagonal of 10 counts as 0.002.
    const double diagonal = std::sqrt(dot(sub(hi, lo), sub(hi, lo)));
    const SurfaceTree tree(std::move(surface));
    for (const zq::Vec3& p : original.positions) {
        const double e = tree.distance({p.x, p.y, p.z}) / diagonal;
        d.mean += e;
        d.largest = std::max(d.largest, e);
    }
    d.mean /= double(original.positions.size());
    return d;
}

std::vector<std::array<V, 3>> soupOf(const zq::ModelPart& part)
{
    std::vector<std::array<V, 3>> soup;
    auto at = [&](uint32_t i) { const zq::Vec3& p = part.positions[i]; return V{p.x, p.y, p.z}; };
    for (const zq::ModelTriangle& t : part.triangles)
        soup.push_back({at(t.a), at(t.b), at(t.c)});
    return soup;
}

// Each size is generated once and shared by both sides. The returned reference stays valid because
// a std::map does not move its elements when others are added.
const zq::ModelPart& torus(int64_t triangles)
{
    static std::map<int64_t, zq::ModelPart> made;
    auto it = made.find(triangles);
    if (it == made.end())
        it = made.emplace(triangles, mollo::test::bumpyTorusOf(uint32_t(triangles))).first;
    return it->second;
}

// meshoptimizer takes a flat list of indices, three to a triangle. The list is kept by the part's
// address, so the part must stay in place, as those from torus do.
const std::vector<unsigned>& indicesOf(const zq::ModelPart& part)
{
    static std::map<const zq::ModelPart*, std::vector<unsigned>> made;
    auto it = made.find(&part);
    if (it == made.end()) {
        std::vector<unsigned> indices;
        for (const zq::ModelTriangle& t : part.triangles)
            indices.insert(indices.end(), {t.a, t.b, t.c});
        it = made.emplace(&part, std::move(indices)).first;
    }
    return it->second;
}

// The triangles asked for: the ratio's share, rounded up.
uint64_t targetOf(const zq::ModelPart& part, int64_t permille)
{
    // For 10,000 triangles, 5 permille gives 50; for 10,001 the product is 50.005 and gives 51.
    return uint64_t(std::ceil(double(part.triangles.size()) * double(permille) / 1000.0));
}

std::map<std::string, Deviation> deviations; // by benchmark name

void report(benchmark::State& state, const std::string& name, const Deviation& d)
{
    state.counters["triangles"] = double(d.triangles);
    state.counters["meanError"] = d.mean;
    state.counters["largestError"] = d.largest;
    // The library may call a benchmark function several times while it looks for an iteration
    // count, so a later run replaces the entry of an earlier one.
    deviations[name] = d;
}

void simplifyPart(benchmark::State& state, const std::string& name, int64_t size, int64_t permille)
{
    const zq::ModelPart& part = torus(size);
    const uint64_t target = targetOf(part, permille);
    zq::ModelPart out;
    for (auto _ : state) {
        out = zq::simplifyPart(part, target, false, 1e30);
        benchmark::DoNotOptimize(out);
    }
    report(state, name, deviation(part, soupOf(out)));
}

void meshoptSimplify(benchmark::State& state, const std::string& name, int64_t size, int64_t permille)
{
    const zq::ModelPart& part = torus(size);
    const std::vector<unsigned>& indices = indicesOf(part);
    const uint64_t target = targetOf(part, permille);
    // Room for all the original indices, as the simplifier may not get below that number.
    std::vector<unsigned> out(indices.size());
    size_t count = 0;
    for (auto _ : state) {
        // The target is counted in indices, hence the factor of three, and so is the returned
        // count. FLT_MAX as the error limit leaves the triangle count as the goal.
        count = meshopt_simplify(out.data(), indices.data(), indices.size(), &part.positions[0].x,
                                 part.positions.size(), sizeof(zq::Vec3), size_t(target) * 3, FLT_MAX, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    std::vector<std::array<V, 3>> soup;
    auto at = [&](unsigned i) { const zq::Vec3& p = part.positions[i]; return V{p.x, p.y, p.z}; };
    // Only the first count entries belong to the result; the rest of out is left over.
    for (size_t i = 0; i + 2 < count; i += 3)
        soup.push_back({at(out[i]), at(out[i + 1]), at(out[i + 2])});
    report(state, name, deviation(part, std::move(soup)));
}

} // namespace

int main(int argc, char** argv)
{
    if (!mollo::bench::initialize(argc, argv))
        return 1;
    std::vector<mollo::bench::RatioReporter::Pair> pairs;
    for (int64_t size : {10000, 100000})
        for (int64_t permille : {350, 40, 5}) {
            // The permille as a ratio for the names: 40 becomes 0.04, giving
            // simplifyPart_10000_0.04.
            const std::string ratio = permille == 350 ? "0.35" : permille == 40 ? "0.04" : "0.005";
            const std::string ours = "simplifyPart_" + std::to_string(size) + "_" + ratio;
            const std::string peer = "meshopt_simplify_" + std::to_string(size) + "_" + ratio;
            benchmark::RegisterBenchmark(ours.c_str(), simplifyPart, ours, size, permille)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(peer.c_str(), meshoptSimplify, peer, size, permille)
                ->Unit(benchmark::kMillisecond);
            pairs.push_back({"Simplifying " + std::to_string(size) + " triangles to " + ratio, ours, peer});
        }
    mollo::bench::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The error of each pair side by side.
    for (const auto& pair : pairs) {
        const auto ours = deviations.find(pair.ours), peer = deviations.find(pair.peer);
        // A benchmark that did not run, such as one left out by a filter, has no entry, so its
        // pair is not printed.
        if (ours == deviations.end() || peer == deviations.end())
            continue;
        std::printf("%s: %zu triangles, error mean %.3g largest %.3g; meshopt_simplify %zu triangles, mean %.3g "
                    "largest %.3g (mean %.2fx, largest %.2fx of meshoptimizer's)\n",
                    pair.label.c_str(), ours->second.triangles, ours->second.mean, ours->second.largest,
                    peer->second.triangles, peer->second.mean, peer->second.largest,
                    ours->second.mean / peer->second.mean, ours->second.largest / peer->second.largest);
    }
    benchmark::Shutdown();
    return 0;
}
