#include "scenes/quellis/figures/Simplify.h"

#include "scenes/quellis/figures/MeshPieces.h"

#include <algorithm>
#include <bit>
#include <cmath>
#ifdef __AVX2__
#include <immintrin.h>
#endif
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

uint64_t edgeKey(uint32_t u, uint32_t v)
{
    const uint32_t lo = std::min(u, v), hi = std::max(u, v);
    return (uint64_t{lo} << 32) | hi;
}

// Asks for the cache line at `at`. Written so that the compiler keeps it: a function whose only
// effects are prefetches counts as one without effects, and calls to it are dropped.
inline void fetchLine(const void* at)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at);
#endif
}

// The corner of triangle `corners` at vertex v.
int cornerOf(const std::array<uint32_t, 3>& corners, uint32_t v)
{
    return corners[0] == v ? 0 : (corners[1] == v ? 1 : 2);
}

} // namespace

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

double Quadric::error(double x, double y, double z) const
{
    return q[0] * x * x + 2.0 * q[1] * x * y + 2.0 * q[2] * x * z + 2.0 * q[3] * x + q[4] * y * y +
           2.0 * q[5] * y * z + 2.0 * q[6] * y + q[7] * z * z + 2.0 * q[8] * z + q[9];
}

struct PartSimplifier::Buffers {
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> listPool_;
    std::vector<bool> removed_;
    std::vector<bool> border_;
    std::vector<bool> waiting_;
    std::vector<std::vector<uint32_t>> refused_;
    std::vector<Triangle> triangles_;
    std::vector<uint64_t> borderEdges_;
    std::vector<CollapseCandidate, QueueAllocator<CollapseCandidate>> heap_;
    std::vector<CollapseCandidate> pool_;
    std::vector<CollapseCandidate> run_;
    std::vector<CollapseCandidate> runSpare_;
    std::vector<uint32_t> bucketEnds_;
    std::vector<uint32_t> taken_;
    std::vector<Edge> edges_;
    std::vector<uint32_t> around_;
    std::vector<uint32_t> tested_;
    std::vector<uint32_t> aroundAfter_;
    std::vector<double> costs_;
    std::vector<uint32_t> aroundBefore_;
    std::vector<uint32_t> shared_;
    std::vector<uint32_t> renumber_;
    std::vector<uint32_t> merged_;
    std::vector<uint64_t> faces_;
    std::vector<Side> sides_;
};

PartSimplifier::Buffers& PartSimplifier::spare()
{
    thread_local Buffers buffers;
    return buffers;
}

void PartSimplifier::exchange(Buffers& other)
{
    vertices_.swap(other.vertices_);
    listPool_.swap(other.listPool_);
    removed_.swap(other.removed_);
    border_.swap(other.border_);
    waiting_.swap(other.waiting_);
    refused_.swap(other.refused_);
    triangles_.swap(other.triangles_);
    borderEdges_.swap(other.borderEdges_);
    heap_.swap(other.heap_);
    pool_.swap(other.pool_);
    run_.swap(other.run_);
    runSpare_.swap(other.runSpare_);
    bucketEnds_.swap(other.bucketEnds_);
    taken_.swap(other.taken_);
    edges_.swap(other.edges_);
    around_.swap(other.around_);
    tested_.swap(other.tested_);
    aroundAfter_.swap(other.aroundAfter_);
    costs_.swap(other.costs_);
    aroundBefore_.swap(other.aroundBefore_);
    shared_.swap(other.shared_);
    renumber_.swap(other.renumber_);
    merged_.swap(other.merged_);
    faces_.swap(other.faces_);
    sides_.swap(other.sides_);
}

size_t PartSimplifier::bufferBytes() const
{
    auto bytes = [](const auto& list) { return list.capacity() * sizeof(list[0]); };
    size_t total = refused_.capacity() * sizeof(refused_[0]) + (removed_.capacity() + border_.capacity() + waiting_.capacity()) / 8;
    for (const std::vector<uint32_t>& list : refused_)
        total += bytes(list);
    total += bytes(vertices_);
    total += bytes(listPool_);
    total += bytes(triangles_);
    total += bytes(borderEdges_);
    total += bytes(heap_);
    total += bytes(pool_);
    total += bytes(run_);
    total += bytes(runSpare_);
    total += bytes(bucketEnds_);
    total += bytes(taken_);
    total += bytes(edges_);
    total += bytes(around_);
    total += bytes(tested_);
    total += bytes(aroundAfter_);
    total += bytes(costs_);
    total += bytes(aroundBefore_);
    total += bytes(shared_);
    total += bytes(renumber_);
    total += bytes(merged_);
    total += bytes(faces_);
    total += bytes(sides_);
    return total;
}

PartSimplifier::~PartSimplifier()
{
    if (bufferBytes() <= (size_t(64) << 20))
        exchange(spare());
}

namespace {

// A side's edge slot in its triangle (bits 0-1), and the offsets of its lower and higher ends'
// texture coordinates in the triangle's row (bits 8-15, 16-23), for edge k (joining corners k and
// k + 1) as the first corner is the lower or the higher.
constexpr uint32_t sideInfo(uint32_t slot, uint32_t lower, uint32_t higher)
{
    return slot | (2 * lower) << 8 | (2 * higher) << 16;
}
constexpr uint32_t kSideInfo[3][2] = {{sideInfo(0, 0, 1), sideInfo(0, 1, 0)},
                                      {sideInfo(1, 1, 2), sideInfo(1, 2, 1)},
                                      {sideInfo(2, 2, 0), sideInfo(2, 0, 2)}};

} // namespace

// Whether the edge of two sides is inside the surface: both triangles of one material, agreeing on
// the texture coordinates of both ends.
inline bool PartSimplifier::interiorEdge(const ModelPart& part, const Side& s0, const Side& s1)
{
    const ModelTriangle& r0 = part.triangles[uint32_t(s0.key)];
    const ModelTriangle& r1 = part.triangles[uint32_t(s1.key)];
    if (r0.material != r1.material)
        return false;
    const float* uv0 = r0.uv.data();
    const float* uv1 = r1.uv.data();
    const uint32_t lower0 = (s0.info >> 8) & 0xff, higher0 = s0.info >> 16;
    const uint32_t lower1 = (s1.info >> 8) & 0xff, higher1 = s1.info >> 16;
#ifdef __AVX2__
    // Both ends' u and v at once, each difference worked in doubles as below.
    const __m128 x = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(uv0 + lower0)),
                                  reinterpret_cast<const __m64*>(uv0 + higher0));
    const __m128 y = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(uv1 + lower1)),
                                  reinterpret_cast<const __m64*>(uv1 + higher1));
    const __m256d apart = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(_mm256_cvtps_pd(x), _mm256_cvtps_pd(y)));
    return _mm256_movemask_pd(_mm256_cmp_pd(apart, _mm256_set1_pd(1e-5), _CMP_LT_OQ)) == 15;
#else
    for (int i = 0; i < 2; ++i)
        if (!(std::fabs(double(uv0[lower0 + i]) - double(uv1[lower1 + i])) < 1e-5) ||
            !(std::fabs(double(uv0[higher0 + i]) - double(uv1[higher1 + i])) < 1e-5))
            return false;
    return true;
#endif
}

#ifdef __AVX2__
namespace {

// Rows a, b, c and d as columns: out[k] holds element k of each, in lanes 0 to 3.
inline void transpose(__m256d a, __m256d b, __m256d c, __m256d d, __m256d* out)
{
    const __m256d ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
    const __m256d cd0 = _mm256_unpacklo_pd(c, d), cd1 = _mm256_unpackhi_pd(c, d);
    out[0] = _mm256_permute2f128_pd(ab0, cd0, 0x20);
    out[1] = _mm256_permute2f128_pd(ab1, cd1, 0x20);
    out[2] = _mm256_permute2f128_pd(ab0, cd0, 0x31);
    out[3] = _mm256_permute2f128_pd(ab1, cd1, 0x31);
}

} // namespace
#endif

// The planes of up to four live triangles, weighted by area, added to their corners' quadrics in
// the triangles' order. Each lane is worked step for step as one face's plane alone (cross, length,
// dot and Quadric::addPlane: the same products and sums in the same order, nothing fused).
void PartSimplifier::addFacePlanes(const uint32_t* faces, uint32_t count)
{
#ifdef __AVX2__
    // Each corner's position read as a row and turned into x, y, z. The row stops at the position's
    // end: the quadric after it may be on its way to memory from the face before.
    __m256d x[3], y[3], z[3];
    const uint32_t* c[4];
    for (uint32_t lane = 0; lane < 4; ++lane)
        c[lane] = triangles_[faces[lane < count ? lane : 0]].corners.data();
    auto row = [&](uint32_t v) {
        const double* p = vertices_[v].position.data();
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_load_sd(p + 2), 1);
    };
    for (int k = 0; k < 3; ++k) {
        __m256d columns[4];
        transpose(row(c[0][k]), row(c[1][k]), row(c[2][k]), row(c[3][k]), columns);
        x[k] = columns[0];
        y[k] = columns[1];
        z[k] = columns[2];
    }
    const __m256d ex = _mm256_sub_pd(x[1], x[0]), ey = _mm256_sub_pd(y[1], y[0]), ez = _mm256_sub_pd(z[1], z[0]);
    const __m256d fx = _mm256_sub_pd(x[2], x[0]), fy = _mm256_sub_pd(y[2], y[0]), fz = _mm256_sub_pd(z[2], z[0]);
    const __m256d nx = _mm256_sub_pd(_mm256_mul_pd(ey, fz), _mm256_mul_pd(ez, fy));
    const __m256d ny = _mm256_sub_pd(_mm256_mul_pd(ez, fx), _mm256_mul_pd(ex, fz));
    const __m256d nz = _mm256_sub_pd(_mm256_mul_pd(ex, fy), _mm256_mul_pd(ey, fx));
    const __m256d len = _mm256_sqrt_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, nx), _mm256_mul_pd(ny, ny)), _mm256_mul_pd(nz, nz)));
    const __m256d a = _mm256_div_pd(nx, len), b = _mm256_div_pd(ny, len), cz = _mm256_div_pd(nz, len);
    const __m256d d = _mm256_xor_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, x[0]), _mm256_mul_pd(b, y[0])), _mm256_mul_pd(cz, z[0])),
        _mm256_set1_pd(-0.0));
    const __m256d weight = _mm256_mul_pd(_mm256_set1_pd(0.5), len);
    auto weighted = [&](__m256d u, __m256d v) { return _mm256_mul_pd(_mm256_mul_pd(u, v), weight); };
    // The ten products, per lane, in the pieces the quadric is added in: 0-1, 2-5 and 6-9.
    const __m256d q0 = weighted(a, a), q1 = weighted(a, b);
    __m256d middle[4], last[4];
    transpose(weighted(a, cz), weighted(a, d), weighted(b, b), weighted(b, cz), middle);
    transpose(weighted(b, d), weighted(cz, cz), weighted(cz, d), weighted(d, d), last);
    const __m256d low = _mm256_unpacklo_pd(q0, q1), high = _mm256_unpackhi_pd(q0, q1);
    const __m128d first[4] = {_mm256_castpd256_pd128(low), _mm256_castpd256_pd128(high),
                              _mm256_extractf128_pd(low, 1), _mm256_extractf128_pd(high, 1)};
    alignas(32) double lengths[4];
    _mm256_store_pd(lengths, len);
    for (uint32_t lane = 0; lane < count; ++lane) {
        if (!(lengths[lane] > 0.0))
            continue;
        for (int k = 0; k < 3; ++k) {
            // In pieces that keep within the vertex's cache lines (the quadric starts 16 bytes
            // before its second line), so that the next face's sums read them straight from the
            // store.
            double* q = vertices_[c[lane][k]].quadric.q.data();
            _mm_storeu_pd(q, _mm_add_pd(_mm_loadu_pd(q), first[lane]));
            _mm256_storeu_pd(q + 2, _mm256_add_pd(_mm256_loadu_pd(q + 2), middle[lane]));
            _mm256_storeu_pd(q + 6, _mm256_add_pd(_mm256_loadu_pd(q + 6), last[lane]));
        }
    }
#else
    for (uint32_t i = 0; i < count; ++i) {
        const auto& c = triangles_[faces[i]].corners;
        const Point& p = vertices_[c[0]].position;
        const Point n = cross(minus(vertices_[c[1]].position, p), minus(vertices_[c[2]].position, p));
        const double len = length(n);
        if (!(len > 0.0))
            continue;
        const Point unit = {n[0] / len, n[1] / len, n[2] / len};
        const double d = -dot(unit, p);
        for (uint32_t v : c)
            vertices_[v].quadric.addPlane(unit[0], unit[1], unit[2], d, 0.5 * len);
    }
#endif
}

PartSimplifier::PartSimplifier(const ModelPart& part) : part_(&part)
{
    static_assert(sizeof(Vertex) == 128, "a vertex in two cache lines");
    exchange(spare());
    const size_t vertexCount = part.positions.size();
    const size_t triangleCount = part.triangles.size();
    if (part.skinned) {
        usable_ = false;
        return;
    }

    vertices_.assign(vertexCount, Vertex{});
    for (size_t i = 0; i < vertexCount; ++i)
        vertices_[i].position = {part.positions[i].x, part.positions[i].y, part.positions[i].z};
    removed_.assign(vertexCount, false);
    border_.assign(vertexCount, false);
    waiting_.assign(vertexCount, false);
    for (std::vector<uint32_t>& list : refused_)
        list.clear();
    refused_.resize(vertexCount);
    borderEdges_.clear();
    heap_.clear();
    pool_.clear();
    threshold_ = -1.0;

    // One pass over the triangles: their records, the length of each vertex's list and the number
    // of edges it is the lower end of, and the face planes, four triangles at a time, which each
    // vertex so takes in triangle order.
    triangles_.clear();
    triangles_.reserve(triangleCount);
    uint32_t batch[4], batched = 0;
    for (size_t t = 0; t < triangleCount; ++t) {
        const ModelTriangle& row = part.triangles[t];
        if (row.a >= vertexCount || row.b >= vertexCount || row.c >= vertexCount) {
            usable_ = false;
            return;
        }
        Triangle& triangle = triangles_.emplace_back();
        triangle.corners = {row.a, row.b, row.c};
        if (row.a == row.b || row.b == row.c || row.a == row.c)
            continue;
        triangle.live = true;
        ++liveCount_;
        ++vertices_[row.a].list.capacity;
        ++vertices_[row.b].list.capacity;
        ++vertices_[row.c].list.capacity;
        // Each edge counted at its lower end (in its `edge`, free until the work starts).
        ++vertices_[std::min(row.a, row.b)].edge;
        ++vertices_[std::min(row.b, row.c)].edge;
        ++vertices_[std::min(row.c, row.a)].edge;
        batch[batched++] = static_cast<uint32_t>(t);
        if (batched == 4) {
            addFacePlanes(batch, 4);
            batched = 0;
        }
    }
    if (batched > 0)
        addFacePlanes(batch, batched);

    // Triangle lists laid out once in one pool, each in triangle order, and beside them each
    // triangle's edges as sides of their lower ends, each vertex's in one run, in triangle order.
    uint32_t poolSize = 0, sideCount = 0;
    for (Vertex& vertex : vertices_) {
        vertex.list.begin = poolSize;
        poolSize += vertex.list.capacity;
        const uint32_t count = vertex.edge;
        vertex.edge = sideCount; // where its run's next side goes
        sideCount += count;
    }
    // Lists that outgrow their run move to the end; room for that is reserved, not yet touched.
    listPool_.clear();
    listPool_.reserve(size_t(poolSize) * 2);
    listPool_.resize(poolSize);
    if (sides_.size() < sideCount)
        sides_.resize(sideCount);
    uint32_t* pool = listPool_.data();
    Side* side = sides_.data();
    for (size_t t = 0; t < triangleCount; ++t) {
        const Triangle& triangle = triangles_[t];
        if (!triangle.live)
            continue;
        const auto& c = triangle.corners;
        for (uint32_t v : c) {
            List& list = vertices_[v].list;
            pool[list.begin + list.size++] = static_cast<uint32_t>(t);
        }
        for (int k = 0; k < 3; ++k) {
            const uint32_t u = c[k], w = c[k == 2 ? 0 : k + 1];
            const uint32_t lower = std::min(u, w), higher = std::max(u, w);
            side[vertices_[lower].edge++] = {uint64_t(higher) << 32 | t, kSideInfo[k][u > w]};
        }
    }

    // Edges, borders and seams: a border or seam is every edge that is not two triangles of one
    // material agreeing on the texture coordinates of both its ends. The edges are numbered in
    // order of their lower vertex, then their higher, each with its triangles in triangle order, so
    // each vertex takes its planes in a fixed order.
    edges_.clear();
    for (uint32_t lo = 0, first = 0; lo < vertexCount; ++lo) {
        Side* const run = side + first;
        const uint32_t count = vertices_[lo].edge - first;
        first = vertices_[lo].edge;
        vertices_[lo].edge = 0;
        // By higher vertex, then triangle: a handful as a rule, sorted in place.
        if (count <= 24) {
            for (uint32_t i = 1; i < count; ++i) {
                const Side moving = run[i];
                uint32_t j = i;
                for (; j > 0 && run[j - 1].key > moving.key; --j)
                    run[j] = run[j - 1];
                run[j] = moving;
            }
        } else {
            std::sort(run, run + count, [](const Side& x, const Side& y) { return x.key < y.key; });
        }
        for (uint32_t begin = 0; begin < count;) {
            const uint64_t higher = run[begin].key >> 32;
            const uint32_t hi = uint32_t(higher);
            // Every edge starts in the pool, at its own number (see below).
            const uint32_t id = static_cast<uint32_t>(edges_.size());
            edges_.push_back({lo, hi, id | kPooled});
            uint32_t end = begin;
            do
                triangles_[uint32_t(run[end].key)].edges[run[end].info & 3] = id;
            while (++end < count && run[end].key >> 32 == higher);
            if (end - begin != 2 || !interiorEdge(part, run[begin], run[begin + 1])) {
                borderEdges_.push_back(edgeKey(lo, hi));
                border_[lo] = true;
                border_[hi] = true;
                const auto& c = triangles_[uint32_t(run[begin].key)].corners;
                const Point& p = vertices_[c[0]].position;
                const Point f = cross(minus(vertices_[c[1]].position, p), minus(vertices_[c[2]].position, p));
                const Point e = minus(vertices_[hi].position, vertices_[lo].position);
                const Point n = cross(e, f);
                const double len = length(n);
                if (len > 0.0) {
                    const Point unit = {n[0] / len, n[1] / len, n[2] / len};
                    const double d = -dot(unit, vertices_[lo].position);
                    const double weight = 100.0 * dot(e, e);
                    vertices_[lo].quadric.addPlane(unit[0], unit[1], unit[2], d, weight);
                    vertices_[hi].quadric.addPlane(unit[0], unit[1], unit[2], d, weight);
                }
            }
            begin = end;
        }
    }

    // Every edge a candidate, all in the pool to start with, in edge order: no cost is below the
    // threshold, so the first pop fills the queue.
    const uint32_t edgeCount = static_cast<uint32_t>(edges_.size());
    pool_.reserve(edgeCount);
    for (uint32_t i = 0; i < edgeCount; i += 4) {
        uint32_t lower[4], higher[4];
        for (uint32_t j = 0; j < 4; ++j) {
            const Edge& e = edges_[std::min(i + j, edgeCount - 1)];
            lower[j] = e.lower;
            higher[j] = e.higher;
        }
        double costs[4];
        costsOf4(lower, higher, costs);
        for (uint32_t j = 0; j < 4 && i + j < edgeCount; ++j)
            pool_.push_back({costs[j], lower[j], i + j});
    }
}

namespace {

typedef double Lanes __attribute__((vector_size(32)));

// The error of the summed quadric at the kept point, the removed point and their midpoint (lanes 0
// to 2), each lane worked step for step as `Quadric::error` works it (the same products and sums
// in the same order, nothing fused). The sum is read straight from both vertices: a copy through
// the stack would be read back wider than it was written, which stalls.
inline Lanes errorsAt(const Quadric& keep, const Quadric& remove, const Point& pk, const Point& pr, const Point& mid)
{
    double q[10];
    for (int i = 0; i < 10; ++i)
        q[i] = keep.q[i] + remove.q[i];
    const Lanes x = {pk[0], pr[0], mid[0], mid[0]};
    const Lanes y = {pk[1], pr[1], mid[1], mid[1]};
    const Lanes z = {pk[2], pr[2], mid[2], mid[2]};
    return q[0] * x * x + 2.0 * q[1] * x * y + 2.0 * q[2] * x * z + 2.0 * q[3] * x + q[4] * y * y +
           2.0 * q[5] * y * z + 2.0 * q[6] * y + q[7] * z * z + 2.0 * q[8] * z + q[9];
}

inline Point midpoint(const Point& pk, const Point& pr)
{
    return {(pk[0] + pr[0]) * 0.5, (pk[1] + pr[1]) * 0.5, (pk[2] + pr[2]) * 0.5};
}

// Clamped below at 0; a number lost to overflow counts as the dearest.
inline double clamped(double error)
{
    if (std::isnan(error))
        return std::numeric_limits<double>::infinity();
    return std::max(error, 0.0);
}

} // namespace

CollapseChoice PartSimplifier::collapseCost(uint32_t keep, uint32_t remove) const
{
    const Point& pk = vertices_[keep].position;
    const Point& pr = vertices_[remove].position;
    const Point mid = midpoint(pk, pr);
    const Lanes e = errorsAt(vertices_[keep].quadric, vertices_[remove].quadric, pk, pr, mid);
    CollapseChoice choice{clamped(e[0]), pk};
    const double er = clamped(e[1]);
    if (er < choice.cost)
        choice = {er, pr};
    const double em = clamped(e[2]);
    if (em < choice.cost)
        choice = {em, mid};
    return choice;
}

double PartSimplifier::costOf(uint32_t keep, uint32_t remove) const
{
    const Point& pk = vertices_[keep].position;
    const Point& pr = vertices_[remove].position;
    const Lanes e = errorsAt(vertices_[keep].quadric, vertices_[remove].quadric, pk, pr, midpoint(pk, pr));
    double cost = clamped(e[0]);
    const double er = clamped(e[1]);
    cost = er < cost ? er : cost;
    const double em = clamped(e[2]);
    return em < cost ? em : cost;
}

#ifdef __AVX2__
namespace {

// `clamped` in every lane: max(e, 0) keeps e where it is not a number, which then becomes +inf.
inline __m256d clampedLanes(__m256d e)
{
    const __m256d kept = _mm256_max_pd(_mm256_setzero_pd(), e);
    return _mm256_blendv_pd(kept, _mm256_set1_pd(std::numeric_limits<double>::infinity()),
                            _mm256_cmp_pd(e, e, _CMP_UNORD_Q));
}

// Four summed quadrics, one a lane, and `Quadric::error` worked in every lane with the same
// products and sums in the same order (the doubled coefficients are doubled first there too).
struct QuadricLanes {
    __m256d q0, q1, q2, q3, q4, q5, q6, q7, q8, q9;

    // From each quadric's rows (q[0], q[1]), (q[2] to q[5]) and (q[6] to q[9]).
    QuadricLanes(const __m128d* row01, const __m256d* row25, const __m256d* row69)
    {
        __m256d q[10];
        const __m256d ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(row01[0]), row01[2], 1);
        const __m256d bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(row01[1]), row01[3], 1);
        q[0] = _mm256_unpacklo_pd(ac, bd);
        q[1] = _mm256_unpackhi_pd(ac, bd);
        transpose(row25[0], row25[1], row25[2], row25[3], q + 2);
        transpose(row69[0], row69[1], row69[2], row69[3], q + 6);
        q0 = q[0];
        q1 = 2.0 * q[1];
        q2 = 2.0 * q[2];
        q3 = 2.0 * q[3];
        q4 = q[4];
        q5 = 2.0 * q[5];
        q6 = 2.0 * q[6];
        q7 = q[7];
        q8 = 2.0 * q[8];
        q9 = q[9];
    }

    __m256d error(__m256d x, __m256d y, __m256d z) const
    {
        return q0 * x * x + q1 * x * y + q2 * x * z + q3 * x + q4 * y * y + q5 * y * z + q6 * y + q7 * z * z + q8 * z +
               q9;
    }
};

// costOf's choice, lane by lane, among the errors at the kept point, the removed point and their
// midpoint: min(x, y) is x where x < y, else y, as costOf compares them.
inline __m256d leastLanes(__m256d kept, __m256d removed, __m256d middle)
{
    return _mm256_min_pd(clampedLanes(middle), _mm256_min_pd(clampedLanes(removed), clampedLanes(kept)));
}

} // namespace
#endif

void PartSimplifier::costsOf4(const uint32_t* keep, const uint32_t* remove, double* out) const
{
#ifdef __AVX2__
    // One pair a lane: each pair's summed quadric and positions are read as rows and turned into
    // columns, and every lane then takes the same steps as `Quadric::error` at the kept point, the
    // removed point and their midpoint, and the same choice of the least as `costOf`.
    static_assert(offsetof(Vertex, quadric) == offsetof(Vertex, position) + 3 * sizeof(double),
                  "a position read as four numbers ends in the quadric's first");
    const Vertex* vertices = vertices_.data();
    __m128d q01[4];
    __m256d q25[4], q69[4], pk[4], pr[4];
    for (int i = 0; i < 4; ++i) {
        const Vertex& k = vertices[keep[i]];
        const Vertex& r = vertices[remove[i]];
        q01[i] = _mm_add_pd(_mm_loadu_pd(&k.quadric.q[0]), _mm_loadu_pd(&r.quadric.q[0]));
        q25[i] = _mm256_add_pd(_mm256_loadu_pd(&k.quadric.q[2]), _mm256_loadu_pd(&r.quadric.q[2]));
        q69[i] = _mm256_add_pd(_mm256_loadu_pd(&k.quadric.q[6]), _mm256_loadu_pd(&r.quadric.q[6]));
        pk[i] = _mm256_loadu_pd(k.position.data());
        pr[i] = _mm256_loadu_pd(r.position.data());
    }
    const QuadricLanes q(q01, q25, q69);
    __m256d k[4], r[4];
    transpose(pk[0], pk[1], pk[2], pk[3], k);
    transpose(pr[0], pr[1], pr[2], pr[3], r);
    _mm256_storeu_pd(out, leastLanes(q.error(k[0], k[1], k[2]), q.error(r[0], r[1], r[2]),
                                     q.error((k[0] + r[0]) * 0.5, (k[1] + r[1]) * 0.5, (k[2] + r[2]) * 0.5)));
#else
    for (int i = 0; i < 4; ++i)
        out[i] = costOf(keep[i], remove[i]);
#endif
}

void PartSimplifier::costsAround(uint32_t vertex, const std::vector<uint32_t>& others, std::vector<double>& out) const
{
    // Four pairs at a time; the last group repeats its last pair to fill its lanes.
    const size_t n = others.size();
    out.resize((n + 3) & ~size_t(3));
#ifdef __AVX2__
    // As `costsOf4`, with the shared vertex's quadric and position read once. A sum of two numbers
    // does not depend on their order, so each lane's quadric and midpoint are those of costOf
    // whichever end is kept; only which point's error comes first in the choice does, and each lane
    // takes its own.
    const Vertex* vertices = vertices_.data();
    const Vertex& shared = vertices[vertex];
    const __m128d s01 = _mm_loadu_pd(&shared.quadric.q[0]);
    const __m256d s25 = _mm256_loadu_pd(&shared.quadric.q[2]), s69 = _mm256_loadu_pd(&shared.quadric.q[6]);
    const __m256d sx = _mm256_broadcast_sd(&shared.position[0]), sy = _mm256_broadcast_sd(&shared.position[1]),
                  sz = _mm256_broadcast_sd(&shared.position[2]);
    const __m128i flip = _mm_set1_epi32(int(0x80000000u));
    const __m128i sharedKey = _mm_xor_si128(_mm_set1_epi32(int(vertex)), flip);
    for (size_t i = 0; i < n; i += 4) {
        uint32_t ids[4];
        __m128d q01[4];
        __m256d q25[4], q69[4], p[4];
        for (size_t j = 0; j < 4; ++j) {
            ids[j] = others[std::min(i + j, n - 1)];
            const Vertex& w = vertices[ids[j]];
            q01[j] = _mm_add_pd(s01, _mm_loadu_pd(&w.quadric.q[0]));
            q25[j] = _mm256_add_pd(s25, _mm256_loadu_pd(&w.quadric.q[2]));
            q69[j] = _mm256_add_pd(s69, _mm256_loadu_pd(&w.quadric.q[6]));
            p[j] = _mm256_loadu_pd(w.position.data());
        }
        const QuadricLanes q(q01, q25, q69);
        __m256d o[4];
        transpose(p[0], p[1], p[2], p[3], o);
        const __m256d es = q.error(sx, sy, sz);
        const __m256d eo = q.error(o[0], o[1], o[2]);
        const __m256d em = q.error((sx + o[0]) * 0.5, (sy + o[1]) * 0.5, (sz + o[2]) * 0.5);
        // Lanes where the shared vertex is the lower, and so the kept one.
        const __m128i otherKeys = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ids)), flip);
        const __m256d keeps = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(otherKeys, sharedKey)));
        _mm256_storeu_pd(out.data() + i,
                         leastLanes(_mm256_blendv_pd(eo, es, keeps), _mm256_blendv_pd(es, eo, keeps), em));
    }
#else
    for (size_t i = 0; i < n; ++i)
        out[i] = vertex < others[i] ? costOf(vertex, others[i]) : costOf(others[i], vertex);
#endif
    out.resize(n);
}

uint32_t PartSimplifier::nextMark()
{
    if (mark_ >= std::numeric_limits<uint32_t>::max() - 4) {
        for (Vertex& vertex : vertices_)
            vertex.mark = vertex.after = 0;
        mark_ = 0;
    }
    return ++mark_;
}

void PartSimplifier::gatherNeighbours(uint32_t vertex, uint32_t mark, std::vector<uint32_t>& out)
{
    out.clear();
    const uint32_t* list = listOf(vertex);
    for (uint32_t i = 0, n = vertices_[vertex].list.size; i < n; ++i) {
        const uint32_t t = list[i];
        if (!triangles_[t].live)
            continue;
        const auto& c = triangles_[t].corners;
        const int k = cornerOf(c, vertex);
        for (int j = 0; j < 3; ++j) {
            const uint32_t v = c[j];
            if (j != k && vertices_[v].mark != mark) {
                vertices_[v].mark = mark;
                vertices_[v].edge = edgeOf(t, j, k);
                out.push_back(v);
            }
        }
    }
}

std::vector<uint32_t> PartSimplifier::vertexNeighbours(uint32_t vertex) const
{
    std::vector<uint32_t> out;
    PartSimplifier& self = const_cast<PartSimplifier&>(*this);
    self.gatherNeighbours(vertex, self.nextMark(), out);
    std::sort(out.begin(), out.end());
    return out;
}

uint32_t PartSimplifier::findEdge(uint32_t u, uint32_t v) const
{
    const uint32_t* list = listOf(u);
    for (uint32_t i = 0, n = vertices_[u].list.size; i < n; ++i) {
        const uint32_t t = list[i];
        const auto& c = triangles_[t].corners;
        if (triangles_[t].live && (c[0] == v || c[1] == v || c[2] == v))
            return edgeOf(t, cornerOf(c, v), cornerOf(c, u));
    }
    return kOut;
}

bool PartSimplifier::borderEdge(uint32_t lower, uint32_t higher) const
{
    return std::binary_search(borderEdges_.begin(), borderEdges_.end(), edgeKey(lower, higher));
}

void PartSimplifier::place(size_t at, const CollapseCandidate& entry)
{
    heap_[at] = entry;
    edges_[entry.edge].place = uint32_t(at);
}

void PartSimplifier::siftUp(size_t at)
{
    const CollapseCandidate moving = heap_[at];
    while (at > 0) {
        const size_t parent = (at - 1) / 4;
        if (!before(moving, heap_[parent]))
            break;
        place(at, heap_[parent]);
        at = parent;
    }
    place(at, moving);
}

// A four-way min-heap: shallower than a binary one, and its children share a line.
void PartSimplifier::siftDown(size_t at)
{
    const size_t n = heap_.size();
    const CollapseCandidate moving = heap_[at];
    for (;;) {
        const size_t first = 4 * at + 1;
        if (first >= n)
            break;
        // The children's children fill the next four lines: fetched while these are compared.
        if (4 * first + 1 < n) {
            const char* below = reinterpret_cast<const char*>(heap_.data() + 4 * first + 1);
            __builtin_prefetch(below);
            __builtin_prefetch(below + 64);
            __builtin_prefetch(below + 128);
            __builtin_prefetch(below + 192);
        }
        size_t best = first;
        const size_t last = std::min(first + 4, n);
#ifdef __AVX2__
        // Four children: their least cost found in one register, without a jump; the order of
        // pairs decides only when two of them share it.
        int least = 0;
        if (last - first == 4) {
            const CollapseCandidate* group = heap_.data() + first;
            const __m256d costs = _mm256_set_pd(group[3].cost, group[2].cost, group[1].cost, group[0].cost);
            __m256d low = _mm256_min_pd(costs, _mm256_permute_pd(costs, 0x5));
            low = _mm256_min_pd(low, _mm256_permute2f128_pd(low, low, 1));
            least = _mm256_movemask_pd(_mm256_cmp_pd(costs, low, _CMP_EQ_OQ));
        }
        if (least != 0 && (least & (least - 1)) == 0)
            best = first + size_t(__builtin_ctz(unsigned(least)));
        else
#endif
            for (size_t c = first + 1; c < last; ++c)
                if (before(heap_[c], heap_[best]))
                    best = c;
        if (!before(heap_[best], moving))
            break;
        place(at, heap_[best]);
        at = best;
    }
    place(at, moving);
}

void PartSimplifier::removeAt(size_t at)
{
    const CollapseCandidate last = heap_.back();
    heap_.pop_back();
    if (at == heap_.size())
        return;
    place(at, last);
    restore(at);
}

// Moves the entry at `at` up or down to where its cost puts it.
void PartSimplifier::restore(size_t at)
{
    if (at > 0 && before(heap_[at], heap_[(at - 1) / 4]))
        siftUp(at);
    else
        siftDown(at);
}

void PartSimplifier::placeInPool(size_t at, const CollapseCandidate& entry)
{
    pool_[at] = entry;
    edges_[entry.edge].place = uint32_t(at) | kPooled;
}

void PartSimplifier::removeFromPool(size_t at)
{
    const CollapseCandidate last = pool_.back();
    pool_.pop_back();
    if (at < pool_.size())
        placeInPool(at, last);
}

// Inlined where it is called: most calls only add to the pool.
[[gnu::always_inline]] inline void PartSimplifier::insert(const CollapseCandidate& entry)
{
    if (entry.cost <= threshold_) {
        insertInHeap(entry);
        return;
    }
    edges_[entry.edge].place = uint32_t(pool_.size()) | kPooled;
    pool_.push_back(entry);
}

void PartSimplifier::insertInHeap(const CollapseCandidate& entry)
{
    heap_.push_back(entry);
    siftUp(heap_.size() - 1);
}

#ifdef __AVX2__
namespace {

// For each set of four bits, the positions of the set ones, first, as four 32-bit lanes.
struct LeftPacked {
    alignas(16) uint32_t lanes[16][4];
};
constexpr LeftPacked kLeftPacked = [] {
    LeftPacked table{};
    for (unsigned bits = 0; bits < 16; ++bits) {
        unsigned count = 0;
        for (unsigned b = 0; b < 4; ++b)
            if (bits & (1u << b))
                table.lanes[bits][count++] = b;
    }
    return table;
}();

} // namespace
#endif

bool PartSimplifier::refill()
{
    if (pool_.empty())
        return false;
    // The threshold from an even sample of the pool, to move an eighth of it and at least a few
    // hundred entries: few scans of the pool, and few entries sorted that are re-costed before
    // their turn. The order of pops depends on none of this.
    constexpr size_t kSample = 64;
    const size_t n = pool_.size();
    const size_t kMove = std::max<size_t>(512, n / 8);
    if (n <= 2 * kMove) {
        threshold_ = std::numeric_limits<double>::infinity();
    } else {
        std::array<double, kSample> sample;
        for (size_t i = 0; i < kSample; ++i)
            sample[i] = pool_[i * n / kSample].cost;
        const size_t k = kSample * kMove / n;
        std::nth_element(sample.begin(), sample.begin() + k, sample.end());
        threshold_ = sample[k];
    }
    // The places of the entries that go, in ascending order, found without a jump an entry (which
    // of them go is no more foreseeable than a coin's throw).
    if (taken_.size() < n + 4)
        taken_.resize(n + 4);
    uint32_t* taken = taken_.data();
    size_t m = 0, i = 0;
#ifdef __AVX2__
    const __m256d above = _mm256_set1_pd(threshold_);
    for (; i + 4 <= n; i += 4) {
        const __m256d two = _mm256_loadu_pd(&pool_[i].cost), next = _mm256_loadu_pd(&pool_[i + 2].cost);
        // (i, i + 2, i + 1, i + 3) from the unpack; put back in order.
        const __m256d costs = _mm256_permute4x64_pd(_mm256_unpacklo_pd(two, next), 0xD8);
        const unsigned goes = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(costs, above, _CMP_NGT_UQ)));
        const __m128i at = _mm_add_epi32(_mm_set1_epi32(int(i)),
                                         _mm_load_si128(reinterpret_cast<const __m128i*>(kLeftPacked.lanes[goes])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(taken + m), at);
        m += size_t(std::popcount(goes));
    }
#endif
    for (; i < n; ++i) {
        taken[m] = uint32_t(i);
        m += !(pool_[i].cost > threshold_);
    }

    // The entries that go, by cost as keys: non-negative doubles order like their bits once a
    // zero's sign is dropped.
    std::vector<CollapseCandidate>& moved = runSpare_;
    moved.resize(m);
    uint64_t low = ~uint64_t(0), high = 0;
    for (size_t k = 0; k < m; ++k) {
        const CollapseCandidate& entry = pool_[taken[k]];
        edges_[entry.edge].place = kInRun;
        moved[k] = entry;
        const uint64_t key = std::bit_cast<uint64_t>(entry.cost) << 1;
        low = std::min(low, key == 0 ? low : key);
        high = std::max(high, key);
    }
    // Each hole below the pool's new end is filled by an entry that stays from above it, the
    // last first: only the entries that move are given new places.
    const size_t end = n - m;
    for (size_t hole = 0, p = n, k = m; hole < m && taken[hole] < end; ++hole) {
        --p;
        for (; taken[k - 1] == p; --p)
            --k;
        placeInPool(taken[hole], pool_[p]);
    }
    pool_.resize(end);

    // Buckets of about four entries each, by key: zero costs alone in the first, the others spread
    // evenly over the keys from the least to the greatest (about evenly over the costs' logarithms).
    if (high == 0)
        low = 0;
    const uint64_t range = high - low;
    const int bits = int(std::bit_width(std::max<size_t>(m / 4, 1)));
    const int width = int(std::bit_width(range));
    const int shift = width > bits ? width - bits : 0;
    auto bucketOf = [&](double cost) -> size_t {
        const uint64_t key = std::bit_cast<uint64_t>(cost) << 1;
        return key == 0 ? 0 : 1 + size_t((key - low) >> shift);
    };
    bucketCount_ = 2 + size_t(range >> shift);
    bucketEnds_.assign(bucketCount_, 0);
    for (const CollapseCandidate& entry : moved)
        ++bucketEnds_[bucketOf(entry.cost)];
    uint32_t start = 0;
    for (uint32_t& count : bucketEnds_)
        start += std::exchange(count, start);
    run_.resize(m);
    for (const CollapseCandidate& entry : moved)
        run_[bucketEnds_[bucketOf(entry.cost)]++] = entry;
    runHead_ = runEnd_ = 0;
    nextBucket_ = 0;
    return true;
}

bool PartSimplifier::sortNextBucket()
{
    while (nextBucket_ < bucketCount_) {
        const size_t begin = nextBucket_ == 0 ? 0 : bucketEnds_[nextBucket_ - 1];
        const size_t end = bucketEnds_[nextBucket_++];
        size_t live = begin;
        for (size_t i = begin; i < end; ++i)
            if (edges_[run_[i].edge].place == kInRun)
                run_[live++] = run_[i];
        if (live == begin)
            continue;
        // The edges of the entries that come next, read when their bucket comes up: fetched while
        // this one is used.
        for (size_t i = end, ahead = std::min(end + 8, run_.size()); i < ahead; ++i)
            fetchLine(&edges_[run_[i].edge]);
        if (live - begin <= 16) {
            CollapseCandidate* r = run_.data();
            for (size_t i = begin + 1; i < live; ++i) {
                const CollapseCandidate moving = r[i];
                size_t j = i;
                for (; j > begin && before(moving, r[j - 1]); --j)
                    r[j] = r[j - 1];
                r[j] = moving;
            }
        } else {
            std::sort(run_.begin() + begin, run_.begin() + live,
                      [this](const CollapseCandidate& x, const CollapseCandidate& y) { return before(x, y); });
        }
        runHead_ = begin;
        runEnd_ = live;
        return true;
    }
    return false;
}

inline const CollapseCandidate* PartSimplifier::runFront()
{
    if (runHead_ < runEnd_ && edges_[run_[runHead_].edge].place == kInRun)
        return &run_[runHead_];
    return runFrontPassingOver();
}

const CollapseCandidate* PartSimplifier::runFrontPassingOver()
{
    for (;;) {
        for (; runHead_ < runEnd_; ++runHead_)
            if (edges_[run_[runHead_].edge].place == kInRun)
                return &run_[runHead_];
        if (!sortNextBucket())
            return nullptr;
    }
}

inline const CollapseCandidate* PartSimplifier::top()
{
    const CollapseCandidate* first = runFront();
    if (heap_.empty())
        return first;
    if (first == nullptr || before(heap_.front(), *first))
        return &heap_.front();
    return first;
}

void PartSimplifier::push(uint32_t edge)
{
    const Edge& e = edges_[edge];
    if (e.place != kOut)
        return; // already in, with the same cost: neither end has changed since
    insert({costOf(e.lower, e.higher), e.lower, edge});
}

inline void PartSimplifier::recost(uint32_t a, uint32_t n, double cost)
{
    // The queue's order depends only on its entries' pairs and costs, so an entry may change its
    // pair as long as it moves to where its new cost puts it.
    const uint32_t id = vertices_[n].edge;
    Edge& e = edges_[id];
    e.lower = std::min(a, n);
    e.higher = std::max(a, n);
    const uint32_t at = e.place;
    // Most often an entry in the pool that stays there.
    if ((at & kPooled) && at < kInRun && cost > threshold_) {
        CollapseCandidate& entry = pool_[at & ~kPooled];
        entry.cost = cost;
        entry.keep = e.lower;
        return;
    }
    recostMoving(id, cost);
}

void PartSimplifier::recostMoving(uint32_t id, double cost)
{
    Edge& e = edges_[id];
    const uint32_t at = e.place;
    if (at == kOut || at == kInRun) {
        // An entry in the run is passed over once its edge is elsewhere.
        insert({cost, e.lower, id});
    } else if (!(at & kPooled)) {
        if (cost <= threshold_) {
            CollapseCandidate& entry = heap_[at];
            entry.cost = cost;
            entry.keep = e.lower;
            restore(at);
        } else {
            removeAt(at);
            pool_.push_back({cost, e.lower, id});
            e.place = uint32_t(pool_.size() - 1) | kPooled;
        }
    } else {
        removeFromPool(at & ~kPooled);
        heap_.push_back({cost, e.lower, id});
        siftUp(heap_.size() - 1);
    }
}

inline void PartSimplifier::erase(uint32_t edge)
{
    // An entry in the run is passed over from now on.
    const uint32_t at = std::exchange(edges_[edge].place, kOut);
    if (at >= kInRun)
        return;
    if (at & kPooled)
        removeFromPool(at & ~kPooled);
    else
        removeAt(at);
}

std::pair<uint32_t, uint32_t> PartSimplifier::pop(const CollapseCandidate* first)
{
    const CollapseCandidate next = *first;
    if (first != heap_.data())
        ++runHead_;
    else
        removeAt(0);
    edges_[next.edge].place = kOut;
    return {next.keep, removedOf(next)};
}

void PartSimplifier::tryCollapse(uint32_t a, uint32_t b, bool keepBorders)
{
    if (keepBorders && border_[a] && border_[b] && !borderEdge(a, b))
        return;
    if (!collapse(a, b)) {
        refused_[a].push_back(b);
        refused_[b].push_back(a);
        for (uint32_t v : {a, b})
            if (!waiting_[v]) {
                waiting_[v] = true;
                ++waitingCount_;
            }
        return;
    }
    requeue(a, b);
}

namespace {

// Whether any two of the `count` pairs are equal; `pairs` has room for three more after them.
bool anyRepeated(uint64_t* pairs, size_t count)
{
#ifdef __AVX2__
    if (count <= 16) {
        // Each pair against all of them, four at a time: with none repeated, each meets only itself.
        // The room after the last pair is filled with one no face has (a corner never pairs with
        // itself).
        const size_t padded = (count + 3) & ~size_t(3);
        for (size_t i = count; i < padded; ++i)
            pairs[i] = ~uint64_t(0);
        __m256i met = _mm256_setzero_si256();
        for (size_t i = 0; i < count; ++i) {
            const __m256i pair = _mm256_set1_epi64x(static_cast<long long>(pairs[i]));
            for (size_t j = 0; j < padded; j += 4) {
                const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + j));
                met = _mm256_sub_epi64(met, _mm256_cmpeq_epi64(pair, group));
            }
        }
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(met), _mm256_extracti128_si256(met, 1));
        return uint64_t(_mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1)) != count;
    }
#endif
    std::sort(pairs, pairs + count);
    return std::adjacent_find(pairs, pairs + count) != pairs + count;
}

} // namespace

bool PartSimplifier::facesHold(const uint32_t* faces, size_t count, const Point& to) const
{
    // A face fails when its normal turns by more than about 78 degrees or its area all but
    // vanishes; a face without area to begin with cannot turn.
#ifdef __AVX2__
    // Four faces at a time, a face a lane, each value worked step for step as one face alone
    // would work it (the same products and sums in the same order, nothing fused). A last group
    // of fewer than four repeats its last face.
    typedef long long Wide __attribute__((vector_size(32)));
    const Lanes toX = {to[0], to[0], to[0], to[0]}, toY = {to[1], to[1], to[1], to[1]},
                toZ = {to[2], to[2], to[2], to[2]};
    for (size_t first = 0; first < count; first += 4) {
        const uint32_t* f[4];
        for (size_t l = 0; l < 4; ++l)
            f[l] = faces + 5 * std::min(first + l, count - 1);
        // Each corner's position read whole, with the word after it (which the vertex holds), and
        // turned into a lane a face.
        Lanes x[3], y[3], z[3];
        for (int j = 0; j < 3; ++j) {
            const __m256d r0 = _mm256_loadu_pd(vertices_[f[0][j]].position.data());
            const __m256d r1 = _mm256_loadu_pd(vertices_[f[1][j]].position.data());
            const __m256d r2 = _mm256_loadu_pd(vertices_[f[2][j]].position.data());
            const __m256d r3 = _mm256_loadu_pd(vertices_[f[3][j]].position.data());
            const __m256d xz01 = _mm256_unpacklo_pd(r0, r1), xz23 = _mm256_unpacklo_pd(r2, r3);
            const __m256d y01 = _mm256_unpackhi_pd(r0, r1), y23 = _mm256_unpackhi_pd(r2, r3);
            x[j] = _mm256_permute2f128_pd(xz01, xz23, 0x20);
            y[j] = _mm256_permute2f128_pd(y01, y23, 0x20);
            z[j] = _mm256_permute2f128_pd(xz01, xz23, 0x31);
        }
        const Wide moved = {f[0][3], f[1][3], f[2][3], f[3][3]};
        Lanes mx[3], my[3], mz[3];
        for (int j = 0; j < 3; ++j) {
            const Wide here = moved == j;
            mx[j] = here ? toX : x[j];
            my[j] = here ? toY : y[j];
            mz[j] = here ? toZ : z[j];
        }
        auto normal = [](const Lanes* px, const Lanes* py, const Lanes* pz, Lanes* n) {
            const Lanes ax = px[1] - px[0], ay = py[1] - py[0], az = pz[1] - pz[0];
            const Lanes bx = px[2] - px[0], by = py[2] - py[0], bz = pz[2] - pz[0];
            n[0] = ay * bz - az * by;
            n[1] = az * bx - ax * bz;
            n[2] = ax * by - ay * bx;
        };
        Lanes n[3], m[3];
        normal(x, y, z, n);
        normal(mx, my, mz, m);
        const Lanes nl = _mm256_sqrt_pd(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const Lanes ml = _mm256_sqrt_pd(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        const Lanes nm = n[0] * m[0] + n[1] * m[1] + n[2] * m[2];
        const Wide fails = (nl > 0.0) & ((ml <= 1e-12 * nl) | (nm < 0.2 * nl * ml));
        if (!_mm256_testz_si256(__m256i(fails), __m256i(fails)))
            return false;
    }
    return true;
#else
    for (size_t i = 0; i < count; ++i) {
        const uint32_t* face = faces + 5 * i;
        const Point* p[3] = {&vertices_[face[0]].position, &vertices_[face[1]].position,
                             &vertices_[face[2]].position};
        const Point n = cross(minus(*p[1], *p[0]), minus(*p[2], *p[0]));
        const double nl = length(n);
        if (!(nl > 0.0))
            continue;
        p[face[3]] = &to;
        const Point m = cross(minus(*p[1], *p[0]), minus(*p[2], *p[0]));
        const double ml = length(m);
        if (ml <= 1e-12 * nl || dot(n, m) < 0.2 * nl * ml)
            return false;
    }
    return true;
#endif
}

bool PartSimplifier::collapse(uint32_t a, uint32_t b)
{
    const CollapseChoice choice = collapseCost(a, b);
    // The next collapse's removed vertex and lists are on their way while this one waits on its own.
    fetchNext(1);

    // No face may turn over or shrink to nothing, and no two faces may become one. Every face
    // tested has a as a corner afterwards and no other corner twice, so it is named by its other
    // two corners. The faces tested are a's after the collapse, so their corners are a's
    // neighbours then (marked in their `after`). The passes below list them; their shapes are
    // tested together once the link holds.
    const uint32_t markA = nextMark(), markB = ++mark_, markAfter = ++mark_;
    aroundAfter_.clear();
    // Room for every face of both lists (and three more pairs), taken once; only the first
    // `tests` are in use.
    const size_t most = size_t(vertices_[a].list.size) + vertices_[b].list.size;
    if (faces_.size() < most + 3 || tested_.size() < 5 * most) {
        faces_.resize(most + 3);
        tested_.resize(5 * most);
    }
    uint64_t* const pairs = faces_.data();
    uint32_t* const tested = tested_.data();
    size_t tests = 0;
    auto toTest = [&](uint32_t t, const std::array<uint32_t, 3>& c, int k, uint32_t u, uint32_t w) {
        uint32_t* face = tested + 5 * tests;
        face[0] = c[0];
        face[1] = c[1];
        face[2] = c[2];
        face[3] = uint32_t(k);
        face[4] = t;
        pairs[tests++] = edgeKey(u, w);
        for (uint32_t corner : {u, w})
            if (vertices_[corner].after != markAfter) {
                vertices_[corner].after = markAfter;
                aroundAfter_.push_back(corner);
            }
    };

    // The corners of both vertices' faces, fetched first, so that the tests below wait on
    // memory once and not face by face. The same pass drops the dead faces from both lists, in
    // order and without a branch a face (whether a face is dead is hard to foresee), so the passes
    // below meet only live ones.
    for (uint32_t v : {a, b}) {
        uint32_t* const list = listPool_.data() + vertices_[v].list.begin;
        uint32_t live = 0;
        for (uint32_t i = 0, size = vertices_[v].list.size; i < size; ++i) {
            const uint32_t t = list[i];
            const Triangle& face = triangles_[t];
            for (uint32_t corner : face.corners)
                __builtin_prefetch(&vertices_[corner]);
            list[live] = t;
            live += face.live;
        }
        vertices_[v].list.size = live;
    }

    // One pass over a's faces gathers its neighbours, lists the faces it keeps and those it
    // shares with b, and leaves in its list only its live faces, the shared ones last. Of a face's
    // corners after a's (k), the next is joined to it by edge k, the one before by the edge
    // before k.
    around_.clear();
    shared_.clear();
    auto meet = [&](uint32_t v, uint32_t edge) {
        if (vertices_[v].mark != markA) {
            vertices_[v].mark = markA;
            vertices_[v].edge = edge;
            around_.push_back(v);
        }
    };
    uint32_t* const facesOfA = listPool_.data() + vertices_[a].list.begin;
    uint32_t keptOfA = 0;
    for (uint32_t i = 0, size = vertices_[a].list.size; i < size; ++i) {
        const uint32_t t = facesOfA[i];
        const Triangle& face = triangles_[t];
        const auto& c = face.corners;
        const int k = cornerOf(c, a);
        const int next = k == 2 ? 0 : k + 1, previous = k == 0 ? 2 : k - 1;
        const uint32_t u = c[next], w = c[previous];
        meet(u, face.edges[k]);
        meet(w, face.edges[previous]);
        if (u != b && w != b) {
            facesOfA[keptOfA++] = t;
            toTest(t, c, k, u, w);
        } else {
            shared_.push_back(t);
        }
    }
    std::copy(shared_.begin(), shared_.end(), facesOfA + keptOfA);
    vertices_[a].list.size = keptOfA + uint32_t(shared_.size());
    const size_t testsOfA = tests;

    // The link: as many common neighbours as shared triangles, or the collapse pinches the surface.
    // One pass over b's faces sorts b's neighbours other than a into those it shares with a and
    // the rest, and lists the faces that move.
    merged_.clear();
    vertices_[a].mark = markB;
    auto classify = [&](uint32_t v, uint32_t edge) {
        if (vertices_[v].mark == markB)
            return;
        // A shared neighbour keeps its edge to a; b's edge to any other becomes a's.
        if (vertices_[v].mark == markA)
            merged_.push_back(edge);
        else
            vertices_[v].edge = edge;
        vertices_[v].mark = markB;
    };
    const uint32_t* listB = listOf(b);
    for (uint32_t i = 0, size = vertices_[b].list.size; i < size; ++i) {
        const uint32_t t = listB[i];
        const Triangle& face = triangles_[t];
        const auto& c = face.corners;
        const int k = cornerOf(c, b);
        const int next = k == 2 ? 0 : k + 1, previous = k == 0 ? 2 : k - 1;
        const uint32_t u = c[next], w = c[previous];
        classify(u, face.edges[k]);
        classify(w, face.edges[previous]);
        if (u != a && w != a)
            toTest(t, c, k, u, w);
    }
    // One merged edge a common neighbour.
    if (shared_.empty())
        return false;
    if (merged_.size() != shared_.size())
        return false;
    // What the new costs read, fetched ahead: the neighbours' quadrics.
    for (uint32_t n : aroundAfter_)
        __builtin_prefetch(reinterpret_cast<const char*>(&vertices_[n]) + 64);

    if (!facesHold(tested, tests, choice.position))
        return false;

    if (anyRepeated(pairs, tests))
        return false;

    // Lists keep their dead faces until their vertex is next one of a collapse's pair: taking a
    // face out of its third corner's list here would cost that corner's valence on every collapse
    // beside it.
    for (uint32_t t : shared_)
        triangles_[t].live = false;
    liveCount_ -= shared_.size();
    // a's list becomes its live triangles but the shared ones (its first `keptOfA`) and then b's,
    // which now have a in place of b; none is in both, as the only live triangles with both ends
    // were the shared ones. Only the set matters.
    List& listA = vertices_[a].list;
    const uint32_t moving = uint32_t(tests - testsOfA);
    if (keptOfA + moving > listA.capacity) {
        const uint32_t begin = static_cast<uint32_t>(listPool_.size());
        const uint32_t capacity = keptOfA + moving;
        listPool_.resize(size_t(begin) + capacity);
        std::copy(listPool_.begin() + listA.begin, listPool_.begin() + listA.begin + keptOfA,
                  listPool_.begin() + begin);
        listA.begin = begin;
        listA.capacity = capacity;
    }
    // b's faces that move are the ones tested after a's, each with its triangle and b's corner.
    uint32_t* const list = listPool_.data() + listA.begin;
    uint32_t kept = keptOfA;
    for (size_t i = testsOfA; i < tests; ++i) {
        const uint32_t* moved = tested + 5 * i;
        const int k = int(moved[3]);
        const int next = k == 2 ? 0 : k + 1, previous = k == 0 ? 2 : k - 1;
        // Its edges at b become the edges at a to the same corners.
        Triangle& face = triangles_[moved[4]];
        face.edges[k] = vertices_[moved[next]].edge;
        face.edges[previous] = vertices_[moved[previous]].edge;
        face.corners[k] = a;
        list[kept++] = moved[4];
    }
    listA.size = kept;
    vertices_[b].list.size = 0;
    removed_[b] = true;
    vertices_[a].position = choice.position;
    vertices_[a].quadric += vertices_[b].quadric;

    // b's edges to the neighbours it shared with a are gone; its others are a's now (requeue).
    for (uint32_t edge : merged_)
        erase(edge);
    around_.swap(aroundBefore_);
    around_.swap(aroundAfter_);
    afterMark_ = markAfter;
    return true;
}

void PartSimplifier::requeue(uint32_t a, uint32_t b)
{
    // Only the kept vertex changed, so only its edges have new costs; every other pair in the
    // queue stays current. An edge refused next to this collapse may pass now: it goes back in.
    // Most collapses have no refused edge anywhere to look at.
    if (waitingCount_ != 0 && waiting_[b]) {
        std::vector<uint32_t>().swap(refused_[b]);
        waiting_[b] = false;
        --waitingCount_;
    }
    if (waitingCount_ != 0 && waiting_[a]) {
        refused_[a].clear();
        waiting_[a] = false;
        --waitingCount_;
    }
    // around_ holds a's neighbours now, marked with afterMark_; aroundBefore_ those it had. Each
    // holds its edge to a in its `edge`.
    for (uint32_t n : aroundBefore_)
        if (n != b && vertices_[n].after != afterMark_)
            erase(vertices_[n].edge);
    fetchNext(2);
    // The new costs first, all at once: each is a long chain of sums, and they overlap.
    costsAround(a, around_, costs_);
    for (size_t i = 0; i < around_.size(); ++i)
        recost(a, around_[i], costs_[i]);
    for (size_t i = 0; waitingCount_ != 0 && i < around_.size(); ++i) {
        const uint32_t n = around_[i];
        if (!waiting_[n])
            continue;
        std::vector<uint32_t>& waiting = refused_[n];
        for (uint32_t m : waiting) {
            if (m == a || removed_[m])
                continue;
            const uint32_t edge = findEdge(n, m);
            if (edge == kOut)
                continue;
            std::vector<uint32_t>& back = refused_[m];
            back.erase(std::remove(back.begin(), back.end(), n), back.end());
            push(edge);
        }
        waiting.clear();
        waiting_[n] = false;
        --waitingCount_;
    }
}

void PartSimplifier::fetchNext(int step)
{
    const CollapseCandidate* cheapest = top();
    if (cheapest == nullptr)
        return;
    const CollapseCandidate& next = *cheapest;
    auto fetchVertex = [&](uint32_t v) {
        const char* at = reinterpret_cast<const char*>(&vertices_[v]);
        fetchLine(at);
        fetchLine(at + 64);
    };
    if (step == 0) {
        fetchVertex(next.keep);
        fetchLine(&edges_[next.edge]);
        return;
    }
    const uint32_t removed = removedOf(next);
    if (step == 1) {
        fetchVertex(removed);
        fetchLine(listOf(next.keep));
        fetchLine(listOf(removed));
        return;
    }
    // At most the first few faces of each list, so that a vertex of high valence that stays
    // cheapest without being taken costs nothing further here.
    for (uint32_t v : {next.keep, removed}) {
        const uint32_t* list = listOf(v);
        for (uint32_t i = 0, n = std::min(vertices_[v].list.size, 16u); i < n; ++i)
            fetchLine(&triangles_[list[i]]);
    }
}

ModelPart PartSimplifier::reduce(uint64_t targetTriangles, bool keepBorders, double maxError)
{
    if (!usable_)
        return *part_;
    while (liveCount_ > targetTriangles) {
        const CollapseCandidate* next = top();
        if (next == nullptr && refill())
            next = top();
        if (next == nullptr || next->cost > maxError)
            break;
        const auto [a, b] = pop(next);
        fetchNext(0);
        tryCollapse(a, b, keepBorders);
    }

    ModelPart out;
    out.name = part_->name;
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t>& renumber = renumber_;
    renumber.assign(vertices_.size(), kNone);
    out.triangles.reserve(liveCount_);
    for (size_t t = 0; t < triangles_.size(); ++t) {
        if (!triangles_[t].live)
            continue;
        ModelTriangle row = part_->triangles[t];
        uint32_t* slots[3] = {&row.a, &row.b, &row.c};
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = triangles_[t].corners[k];
            if (renumber[v] == kNone) {
                renumber[v] = static_cast<uint32_t>(out.positions.size());
                const Point& p = vertices_[v].position;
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

Model simplifyModel(const Model& model, float ratio, float minExtent, bool keepBorders, float density,
                    double maxError)
{
    Model result = model;
    const std::vector<Mat4> world = nodeMatrices(model);
    const size_t partCount = model.parts.size();
    auto partOf = [&](const ModelNode& node) {
        return node.part >= 0 && static_cast<size_t>(node.part) < partCount ? static_cast<size_t>(node.part)
                                                                             : partCount;
    };
    // Only the last node that names a part keeps its rebuild, so only that one is made.
    std::vector<size_t> lastNode(partCount, model.nodes.size());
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
        local.assign(part.positions.size(), 0);
        for (const MeshPiece& piece : pieces) {
            const float extent = std::hypot(piece.highest.x - piece.lowest.x, piece.highest.y - piece.lowest.y,
                                            piece.highest.z - piece.lowest.z);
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
            const double wanted =
                std::ceil(std::max(static_cast<double>(density) * static_cast<double>(extent),
                                   static_cast<double>(ratio) * faces));
            uint64_t target = 1;
            if (wanted >= faces)
                target = piece.triangles.size();
            else if (wanted > 1.0)
                target = static_cast<uint64_t>(wanted);

            const ModelPart reduced = simplifyPart(alone, target, keepBorders, maxError);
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
