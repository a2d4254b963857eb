// Patch construction: the crease cut into wedges, the mixed mesh, one Catmull-Clark step and the
// bicubic control points of every refined quad, with the limit position of every input vertex.
//
// Sums whose terms may come in either order from the two sides of an edge are written so that
// they are exact mirrors ((N0 + N1) before the rest), so that patches meeting along a cut crease
// or a shared edge compute their common control points bit for bit alike.

#include "scenes/quellis/patches/PatchConstruction.h"

#include "scenes/framework/SeededRandom.h"


#include <numeric>

namespace zq {
namespace {

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }

uint64_t edgeKey(uint32_t v, uint32_t w) {
    const uint32_t lo = v < w ? v : w;
    const uint32_t hi = v < w ? w : v;
    return (uint64_t{lo} << 32) | hi;
}

// Union-find over triangle corner slots, with path halving.
class SlotSets {
public:
    explicit SlotSets(size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0u); }
    uint32_t find(uint32_t s) {
        while (parent_[s] != s) {
            parent_[s] = parent_[parent_[s]];
            s = parent_[s];
        }
        return s;
    }
    void join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[a < b ? b : a] = a < b ? a : b;
    }

private:
    std::vector<uint32_t> parent_;
};

uint32_t slotOf(const ValidTriangle& t, uint32_t triangle, uint32_t vertex) {
    for (uint32_t k = 0; k < 3; ++k)
        if (t.corners[k] == vertex)
            return 3 * triangle + k;
    return 3 * triangle; // not reached: the edge's ends are the triangle's corners
}

struct Wedges {
    std::vector<Vec3> positions;
    std::vector<uint32_t> vertex; // input vertex of each wedge
    std::vector<bool> corner;
    std::vector<uint32_t> ofSlot; // wedge of every triangle corner slot 3t + k
};

// The mesh cut open along its creases: one wedge per smooth sector around each vertex.
Wedges cutAlongCreases(std::span<const Vec3> control, const PatchTopology& topo) {
    const auto& tris = topo.triangles;
    SlotSets sets(3 * tris.size());
    const auto& rows = topo.edges->rows;
    for (size_t r = 0; r < rows.size(); ++r) {
        const EdgeRow& row = rows[r];
        if ((*topo.creases)[r] || row.faces.size() != 2)
            continue;
        const uint32_t f0 = row.faces[0];
        const uint32_t f1 = row.faces[1];
        sets.join(slotOf(tris[f0], f0, row.a), slotOf(tris[f1], f1, row.a));
        sets.join(slotOf(tris[f0], f0, row.b), slotOf(tris[f1], f1, row.b));
    }
    Wedges w;
    const uint32_t none = UINT32_MAX;
    std::vector<uint32_t> wedgeOfSet(3 * tris.size(), none);
    w.ofSlot.resize(3 * tris.size());
    for (uint32_t s = 0; s < 3 * tris.size(); ++s) {
        const uint32_t set = sets.find(s);
        if (wedgeOfSet[set] == none) {
            const uint32_t v = tris[s / 3].corners[s % 3];
            wedgeOfSet[set] = static_cast<uint32_t>(w.positions.size());
            w.positions.push_back(control[v]);
            w.vertex.push_back(v);
            w.corner.push_back((*topo.corners)[v]);
        }
        w.ofSlot[s] = wedgeOfSet[set];
    }
    return w;
}

// The quad partner of triangle t when the pair is sound, else t itself.
uint32_t soundPartner(const PatchTopology& topo, uint32_t t) {
    const uint32_t p = topo.partners[t];
    if (p == t || p >= topo.triangles.size() || topo.partners[p] != t)
        return t;
    return p;
}

// Lone triangles and joined quads, over wedges, in the order of the valid triangles.
std::vector<PatchFace> mixedFaces(const PatchTopology& topo, const Wedges& wedges) {
    const auto& tris = topo.triangles;
    std::vector<PatchFace> faces;
    faces.reserve(tris.size());
    for (uint32_t t = 0; t < tris.size(); ++t) {
        const uint32_t p = soundPartner(topo, t);
        const ModelTriangle& row = *tris[t].row;
        std::array<QuadSource, 4> sources;
        std::array<uint32_t, 4> quad;
        if (p < t)
            continue; // emitted with its partner
        PatchFace face;
        face.material = row.material;
        face.triangle = tris[t].index;
        if (p > t && joinTriangles(tris[t].corners, tris[p].corners, sources, quad)) {
            face.cornerCount = 4;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t from = sources[k].fromA ? t : p;
                face.corners[k] = wedges.ofSlot[3 * from + sources[k].corner];
                face.uv[2 * k] = tris[from].row->uv[2 * sources[k].corner];
                face.uv[2 * k + 1] = tris[from].row->uv[2 * sources[k].corner + 1];
            }
            faces.push_back(face);
            continue;
        }
        face.cornerCount = 3;
        for (uint32_t k = 0; k < 3; ++k) {
            face.corners[k] = wedges.ofSlot[3 * t + k];
            face.uv[2 * k] = row.uv[2 * k];
            face.uv[2 * k + 1] = row.uv[2 * k + 1];
        }
        faces.push_back(face);
        if (p > t) { // a partner that does not join: both stay triangles
            PatchFace other;
            other.material = tris[p].row->material;
            other.triangle = tris[p].index;
            for (uint32_t k = 0; k < 3; ++k) {
                other.corners[k] = wedges.ofSlot[3 * p + k];
                other.uv[2 * k] = tris[p].row->uv[2 * k];
                other.uv[2 * k + 1] = tris[p].row->uv[2 * k + 1];
            }
            faces.push_back(other);
        }
    }
    return faces;
}

struct Refined {
    std::vector<Vec3> positions; // wedges' vertex points, then edge points, then face points
    std::vector<PatchQuad> quads;
    std::vector<bool> corner; // per refined vertex: a wedge that stayed fixed
    // What the mixed mesh knew: its edges, the kinds of its wedges, the row of every face's side
    // from corner k to k + 1 (at 4f + k), and every wedge's edge count.
    EdgeTable table;
    VertexKinds kinds;
    std::vector<uint32_t> sideRow;
    std::vector<uint32_t> edgeCount;
};

// One Catmull-Clark step over the mixed mesh; the quads only when asked for.
Refined refine(const Wedges& wedges, const std::vector<PatchFace>& faces, bool makeQuads) {
    const std::vector<Vec3>& P = wedges.positions;
    const uint32_t V = static_cast<uint32_t>(P.size());
    const uint32_t F = static_cast<uint32_t>(faces.size());

    Refined out;
    EdgeTable& table = out.table;
    table.reserve(2 * size_t{F} + F / 2); // a closed mesh of triangles and quads has 1.5 to 2 edges a face
    std::vector<uint32_t>& sideRow = out.sideRow;
    sideRow.resize(4 * size_t{F});
    for (uint32_t f = 0; f < F; ++f) {
        const uint32_t n = faces[f].cornerCount;
        for (uint32_t k = 0; k < n; ++k)
            sideRow[4 * size_t{f} + k] = table.add(faces[f].corners[k], faces[f].corners[(k + 1) % n], f);
    }
    const uint32_t E = static_cast<uint32_t>(table.rows.size());
    out.kinds = classifyVertices(V, table, wedges.corner);
    const VertexKinds& kinds = out.kinds;

    std::vector<Vec3> facePoint(F);
    for (uint32_t f = 0; f < F; ++f) {
        const PatchFace& face = faces[f];
        Vec3 sum;
        for (uint32_t k = 0; k < face.cornerCount; ++k)
            sum += P[face.corners[k]];
        facePoint[f] = sum * (1.0f / static_cast<float>(face.cornerCount));
    }

    out.positions.resize(size_t{V} + E + F);
    std::vector<Vec3> rSum(V), fSum(V);
    std::vector<uint32_t>& edgeCount = out.edgeCount;
    edgeCount.assign(V, 0);
    std::vector<uint32_t> faceCount(V, 0);
    for (uint32_t e = 0; e < E; ++e) {
        const EdgeRow& row = table.rows[e];
        const Vec3 ends = P[row.a] + P[row.b];
        const Vec3 mid = ends * 0.5f;
        out.positions[V + e] = row.faces.size() == 2
                                   ? (ends + (facePoint[row.faces[0]] + facePoint[row.faces[1]])) * 0.25f
                                   : mid;
        rSum[row.a] += mid;
        rSum[row.b] += mid;
        ++edgeCount[row.a];
        ++edgeCount[row.b];
    }
    for (uint32_t f = 0; f < F; ++f) {
        for (uint32_t k = 0; k < faces[f].cornerCount; ++k) {
            fSum[faces[f].corners[k]] += facePoint[f];
            ++faceCount[faces[f].corners[k]];
        }
        out.positions[size_t{V} + E + f] = facePoint[f];
    }
    for (uint32_t v = 0; v < V; ++v) {
        switch (kinds.kind[v]) {
        case 2:
            out.positions[v] = P[v];
            break;
        case 1:
            out.positions[v] = (P[v] * 6.0f + (P[kinds.neighbours[2 * v]] + P[kinds.neighbours[2 * v + 1]])) * 0.125f;
            break;
        default: {
            const float n = static_cast<float>(edgeCount[v]);
            out.positions[v] = (P[v] * (n - 3.0f) + rSum[v] * (2.0f / n) +
                                fSum[v] / static_cast<float>(faceCount[v])) / n;
        }
        }
    }

    out.corner.assign(out.positions.size(), false);
    for (uint32_t v = 0; v < V; ++v)
        out.corner[v] = kinds.kind[v] == 2;

    if (!makeQuads)
        return out;
    out.quads.reserve(4 * size_t{F});
    for (uint32_t f = 0; f < F; ++f) {
        const PatchFace& face = faces[f];
        const uint32_t n = face.cornerCount;
        float mu = 0.0f, mv = 0.0f;
        for (uint32_t k = 0; k < n; ++k) {
            mu += face.uv[2 * k];
            mv += face.uv[2 * k + 1];
        }
        mu *= 1.0f / static_cast<float>(n);
        mv *= 1.0f / static_cast<float>(n);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t next = (k + 1) % n;
            const uint32_t prev = (k + n - 1) % n;
            const uint32_t ck = face.corners[k];
            PatchQuad q;
            q.corners = {ck, V + sideRow[4 * size_t{f} + k], V + E + f, V + sideRow[4 * size_t{f} + prev]};
            q.uv = {face.uv[2 * k],
                    face.uv[2 * k + 1],
                    (face.uv[2 * k] + face.uv[2 * next]) * 0.5f,
                    (face.uv[2 * k + 1] + face.uv[2 * next + 1]) * 0.5f,
                    mu,
                    mv,
                    (face.uv[2 * prev] + face.uv[2 * k]) * 0.5f,
                    (face.uv[2 * prev + 1] + face.uv[2 * k + 1]) * 0.5f};
            q.material = face.material;
            q.triangle = face.triangle;
            out.quads.push_back(q);
        }
    }
    return out;
}

} // namespace

namespace {
size_t slotOfKey(uint64_t key, size_t mask) {
    // SplitMix64's finish: neighbouring vertex pairs land far apart.
    return static_cast<size_t>(splitMix64(key)) & mask;
}
} // namespace

void EdgeTable::reserve(size_t count) {
    rows.reserve(count);
    size_t slotCount = 16;
    while (slotCount < 2 * count)
        slotCount *= 2;
    if (slotCount > slots.size())
        grow(slotCount);
}

void EdgeTable::grow(size_t slotCount) {
    slots.assign(slotCount, 0);
    const size_t mask = slotCount - 1;
    for (uint32_t r = 0; r < rows.size(); ++r) {
        size_t s = slotOfKey(edgeKey(rows[r].a, rows[r].b), mask);
        while (slots[s] != 0)
            s = (s + 1) & mask;
        slots[s] = r + 1;
    }
}

uint32_t EdgeTable::add(uint32_t v, uint32_t w, uint32_t face) {
    if (2 * (rows.size() + 1) > slots.size())
        grow(slots.empty() ? 16 : 2 * slots.size());
    const uint32_t lo = v < w ? v : w;
    const uint32_t hi = v < w ? w : v;
    const size_t mask = slots.size() - 1;
    size_t s = slotOfKey(edgeKey(lo, hi), mask);
    for (; slots[s] != 0; s = (s + 1) & mask) {
        EdgeRow& row = rows[slots[s] - 1];
        if (row.a == lo && row.b == hi) {
            row.faces.push_back(face);
            return slots[s] - 1;
        }
    }
    const uint32_t r = static_cast<uint32_t>(rows.size());
    slots[s] = r + 1;
    EdgeRow& row = rows.emplace_back();
    row.a = lo;
    row.b = hi;
    row.faces.reserve(2);
    row.faces.push_back(face);
    return r;
}

uint32_t EdgeTable::row(uint32_t v, uint32_t w) const {
    if (slots.empty())
        return UINT32_MAX;
    const uint32_t lo = v < w ? v : w;
    const uint32_t hi = v < w ? w : v;
    const size_t mask = slots.size() - 1;
    for (size_t s = slotOfKey(edgeKey(lo, hi), mask); slots[s] != 0; s = (s + 1) & mask)
        if (rows[slots[s] - 1].a == lo && rows[slots[s] - 1].b == hi)
            return slots[s] - 1;
    return UINT32_MAX;
}

VertexKinds classifyVertices(uint64_t vertexCount, const EdgeTable& table, const std::vector<bool>& cornerFlags) {
    VertexKinds out;
    out.kind.assign(vertexCount, 0);
    out.neighbours.assign(2 * vertexCount, 0);
    std::vector<uint32_t> boundary(vertexCount, 0);
    for (const EdgeRow& row : table.rows) {
        if (row.faces.size() == 2)
            continue;
        const uint32_t ends[2] = {row.a, row.b};
        for (int e = 0; e < 2; ++e) {
            const uint32_t v = ends[e];
            if (boundary[v] < 2)
                out.neighbours[2 * size_t{v} + boundary[v]] = ends[1 - e];
            ++boundary[v];
        }
    }
    for (uint64_t v = 0; v < vertexCount; ++v) {
        if (v < cornerFlags.size() && cornerFlags[v])
            out.kind[v] = 2;
        else
            out.kind[v] = boundary[v] == 0 ? 0 : boundary[v] == 2 ? 1 : 2;
    }
    return out;
}

bool joinTriangles(const std::array<uint32_t, 3>& a, const std::array<uint32_t, 3>& b,
                   std::array<QuadSource, 4>& sources, std::array<uint32_t, 4>& quad) {
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            if (a[i] != b[(j + 1) % 3] || a[(i + 1) % 3] != b[j])
                continue;
            const QuadSource third{false, (j + 2) % 3};
            // A's corners in order, B's third corner between the ends of the shared edge.
            switch (i) {
            case 0: sources = {QuadSource{true, 0}, third, QuadSource{true, 1}, QuadSource{true, 2}}; break;
            case 1: sources = {QuadSource{true, 0}, QuadSource{true, 1}, third, QuadSource{true, 2}}; break;
            default: sources = {QuadSource{true, 0}, QuadSource{true, 1}, QuadSource{true, 2}, third}; break;
            }
            for (uint32_t k = 0; k < 4; ++k)
                quad[k] = sources[k].fromA ? a[sources[k].corner] : b[sources[k].corner];
            return true;
        }
    }
    return false;
}

namespace {

// The wedges' limit positions straight from the mixed mesh, without the refined mesh's own edge
// table: a wedge's refined edges are its mixed edges (each to that edge's point, with as many
// quads as the edge has faces), so its kind, its boundary edge points and its valence are the
// mixed mesh's, and its quads are one per face around it, taken in face order as the full
// construction takes them. The sums are the same expressions in the same order, so the limits
// are the same bits as the full construction's.
void wedgeLimits(const Wedges& wedges, const std::vector<PatchFace>& faces, const Refined& refined,
                 std::vector<Vec3>& limits) {
    const std::vector<Vec3>& P = refined.positions;
    const VertexKinds& kinds = refined.kinds;
    const size_t V = wedges.positions.size();
    const size_t E = refined.table.rows.size();
    std::vector<Vec3> sum(V);
    std::vector<uint32_t> count(V, 0);
    for (size_t f = 0; f < faces.size(); ++f) {
        const uint32_t n = faces[f].cornerCount;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t v = faces[f].corners[k];
            if (kinds.kind[v] != 0)
                continue;
            const float w = static_cast<float>(refined.edgeCount[v]);
            const Vec3 sides = P[V + refined.sideRow[4 * f + k]] + P[V + refined.sideRow[4 * f + (k + n - 1) % n]];
            sum[v] += (P[v] * w + sides * 2.0f + P[V + E + f]) / (w + 5.0f);
            ++count[v];
        }
    }
    for (uint32_t v = 0; v < V; ++v) {
        Vec3 corner;
        switch (kinds.kind[v]) {
        case 2:
            corner = P[v];
            break;
        case 1: {
            const size_t n0 = V + refined.table.row(v, kinds.neighbours[2 * size_t{v}]);
            const size_t n1 = V + refined.table.row(v, kinds.neighbours[2 * size_t{v} + 1]);
            corner = (P[n0] + P[n1] + P[v] * 4.0f) / 6.0f;
            break;
        }
        default:
            corner = sum[v] / static_cast<float>(count[v]);
        }
        limits[wedges.vertex[v]] = corner;
    }
}

} // namespace

std::vector<PatchRecord> constructPatches(std::span<const Vec3> control, const PatchTopology& topo,
                                          std::vector<Vec3>& limits) {
    const Wedges wedges = cutAlongCreases(control, topo);
    const std::vector<PatchFace> faces = mixedFaces(topo, wedges);
    const Refined refined = refine(wedges, faces, true);
    const std::vector<Vec3>& P = refined.positions;
    const std::vector<PatchQuad>& quads = refined.quads;
    const size_t R = P.size();
    const size_t V = wedges.positions.size();
    const uint32_t Q = static_cast<uint32_t>(quads.size());

    EdgeTable table;
    table.reserve(2 * size_t{Q} + Q / 8); // a closed quad mesh has 2 edges a quad
    // Side k of quad i runs from its corner k to corner k + 1; its row is kept for the edge points.
    std::vector<uint32_t> sideRow(4 * size_t{Q});
    for (uint32_t i = 0; i < Q; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            sideRow[4 * size_t{i} + k] = table.add(quads[i].corners[k], quads[i].corners[(k + 1) % 4], 4 * i + k);
    const VertexKinds kinds = classifyVertices(R, table, refined.corner);
    std::vector<uint32_t> valence(R, 0);
    for (const EdgeRow& row : table.rows) {
        ++valence[row.a];
        ++valence[row.b];
    }

    // Interior points, and their mean at every refined vertex.
    std::vector<Vec3> interior(4 * size_t{Q});
    std::vector<Vec3> sum(R);
    std::vector<uint32_t> count(R, 0);
    for (uint32_t i = 0; i < Q; ++i) {
        const auto& c = quads[i].corners;
        for (uint32_t k = 0; k < 4; ++k) {
            const float w = kinds.kind[c[k]] != 0 ? 4.0f : static_cast<float>(valence[c[k]]);
            const Vec3 sides = P[c[(k + 1) % 4]] + P[c[(k + 3) % 4]];
            const Vec3 point = (P[c[k]] * w + sides * 2.0f + P[c[(k + 2) % 4]]) / (w + 5.0f);
            interior[4 * size_t{i} + k] = point;
            sum[c[k]] += point;
            ++count[c[k]];
        }
    }
    std::vector<Vec3> cornerPoint(R);
    for (size_t v = 0; v < R; ++v) {
        switch (kinds.kind[v]) {
        case 2:
            cornerPoint[v] = P[v];
            break;
        case 1:
            cornerPoint[v] = (P[kinds.neighbours[2 * v]] + P[kinds.neighbours[2 * v + 1]] + P[v] * 4.0f) / 6.0f;
            break;
        default:
            cornerPoint[v] = sum[v] / static_cast<float>(count[v]);
        }
    }

    // Refined vertex w < wedge count is wedge w; the last wedge of a vertex writes last.
    for (size_t w = 0; w < V; ++w)
        limits[wedges.vertex[w]] = cornerPoint[w];

    // The edge control point on quad i's side from its corner k toward corner `toward` (k + 1 or
    // k - 1), near k.
    auto edgePoint = [&](uint32_t i, uint32_t k, uint32_t toward) {
        const uint32_t a = quads[i].corners[k];
        const uint32_t b = quads[i].corners[toward];
        const uint32_t side = toward == (k + 1) % 4 ? k : toward;
        const EdgeRow& row = table.rows[sideRow[4 * size_t{i} + side]];
        if (row.faces.size() != 2)
            return (P[a] * 2.0f + P[b]) / 3.0f;
        const uint32_t j = row.faces[0] / 4 == i ? row.faces[1] / 4 : row.faces[0] / 4;
        uint32_t m = 0;
        for (uint32_t n = 0; n < 4; ++n) {
            if (quads[j].corners[n] == a) {
                m = n;
                break;
            }
        }
        return (interior[4 * size_t{i} + k] + interior[4 * size_t{j} + m]) * 0.5f;
    };

    std::vector<PatchRecord> records(Q);
    for (uint32_t i = 0; i < Q; ++i) {
        const auto& c = quads[i].corners;
        const Vec3* I = &interior[4 * size_t{i}];
        PatchRecord& r = records[i];
        r.points[0] = cornerPoint[c[0]];
        r.points[3] = cornerPoint[c[1]];
        r.points[15] = cornerPoint[c[2]];
        r.points[12] = cornerPoint[c[3]];
        r.points[5] = I[0];
        r.points[6] = I[1];
        r.points[10] = I[2];
        r.points[9] = I[3];
        r.points[1] = edgePoint(i, 0, 1);
        r.points[2] = edgePoint(i, 1, 0);
        r.points[7] = edgePoint(i, 1, 2);
        r.points[11] = edgePoint(i, 2, 1);
        r.points[14] = edgePoint(i, 2, 3);
        r.points[13] = edgePoint(i, 3, 2);
        r.points[8] = edgePoint(i, 3, 0);
        r.points[4] = edgePoint(i, 0, 3);
        r.uv = quads[i].uv;
        r.material = quads[i].material;
        r.triangle = quads[i].triangle;
    }
    return records;
}

void constructLimits(std::span<const Vec3> control, const PatchTopology& topo, std::vector<Vec3>& limits) {
    const Wedges wedges = cutAlongCreases(control, topo);
    const std::vector<PatchFace> faces = mixedFaces(topo, wedges);
    wedgeLimits(wedges, faces, refine(wedges, faces, false), limits);
}

} // namespace zq
