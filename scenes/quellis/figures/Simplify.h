#pragma once
// Mesh simplification: coarser versions of a model's meshes by edge collapses, cheapest first by a
// quadric error metric, with border and seam edges held by constraint planes and collapses that
// would tear the surface, flip a face or duplicate one refused. `simplifyModel` reduces every part
// a node names, piece by piece; the teacups scene calls it on its making thread to build its
// coarser levels. Pure functions: no call sees another's working state, so any number may run at
// once on any threads; each thread keeps the storage of its last call's working lists for its
// next one, as first touches of fresh memory would cost more than the work on parts of a few
// thousand triangles.
//
// Work: a collapse costs in proportion to the triangles round its two vertices, so a vertex of
// very high valence (a fan of thousands of triangles) makes every collapse that keeps it re-cost
// all its edges; such a mesh takes time in the square of that valence.

#include "scenes/quellis/models/Model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace zq {

// The upper triangle of a symmetric 4 x 4 matrix, row by row: for a plane a x + b y + c z + d = 0,
// (aa, ab, ac, ad, bb, bc, bd, cc, cd, dd).
struct Quadric {
    std::array<double, 10> q{};

    // Adds the plane's products times `weight`.
    void addPlane(double a, double b, double c, double d, double weight);
    Quadric& operator+=(const Quadric& other);
    // The error of the point under this quadric (not clamped).
    double error(double x, double y, double z) const;
};

// A candidate collapse in the queue: its cost, the kept vertex (always the lower of the pair) and
// the pair's edge, whose record names the removed vertex. Every edge is numbered once when the
// work is set up; a collapse renames the removed vertex's edges to the kept vertex, and where both
// had an edge to one neighbour the kept vertex's stays and the other goes. The queue holds at most
// one entry an edge, always current: a collapse takes out the removed vertex's edges to the
// neighbours both vertices share, gives all the kept vertex's edges (its own and those it took
// over) their new costs, and puts back the ones refused since the last change around them, as the
// neighbourhood that refused them has changed; every other cost stands. The order of the queue
// depends only on its entries' costs and pairs, never on how they got there.
struct CollapseCandidate {
    double cost = 0.0;
    uint32_t keep = 0;
    uint32_t edge = 0;
};

// Storage for the queue: the children of an entry (4 i + 1 to 4 i + 4) share one cache line, as
// the first entry stands 16 bytes before a line's start.
template <typename T>
struct QueueAllocator {
    static_assert(sizeof(T) == 16);
    using value_type = T;
    QueueAllocator() = default;
    template <typename U>
    QueueAllocator(const QueueAllocator<U>&) {}
    T* allocate(size_t n)
    {
        char* line = static_cast<char*>(::operator new(n * sizeof(T) + 64, std::align_val_t(64)));
        return reinterpret_cast<T*>(line + 64 - sizeof(T));
    }
    void deallocate(T* p, size_t)
    {
        ::operator delete(reinterpret_cast<char*>(p) - (64 - sizeof(T)), std::align_val_t(64));
    }
    friend bool operator==(const QueueAllocator&, const QueueAllocator&) { return true; }
};

// What merging one vertex into another costs, and where the merged vertex goes.
struct CollapseChoice {
    double cost = 0.0;
    std::array<double, 3> position{};
};

// The working state of reducing one part: positions in doubles, a quadric, a triangle list, a
// removed and a border bit a vertex; corners, edges and a live bit a triangle; the edges' pairs
// and places in the queue, the border-edge set, and the queue of candidates. The queue keeps those
// costing at most a threshold apart from an unsorted pool of the dearer ones: the entries last
// taken from the pool wait in a run, sorted a bucket at a time as it comes up, and those that come
// in later (new costs at most the threshold) in a four-way min-heap; the cheaper of the run's and
// the heap's first goes next. When both are spent the run is filled again from the pool, under a
// higher threshold.
// Made and used by one `simplifyPart` call; tests reach its steps through it.
class PartSimplifier {
public:
    // Takes the part's positions and triangles and sets up the quadrics (face planes, and
    // constraint planes along border and seam edges). A triangle with a repeated corner is left out
    // of the work and of the result. `usable()` is false for a skinned part or one whose triangle
    // names a missing vertex.
    explicit PartSimplifier(const ModelPart& part);
    // Hands its lists to the next simplifier on this thread (first touches of fresh memory cost
    // more than the work on small parts), unless they have grown past 64 MiB.
    ~PartSimplifier();
    PartSimplifier(const PartSimplifier&) = delete;
    PartSimplifier& operator=(const PartSimplifier&) = delete;

    bool usable() const { return usable_; }
    // Collapses edges until at most `targetTriangles` remain, no candidate is left, or the cheapest
    // costs more than `maxError`; then the part made of what is left.
    ModelPart reduce(uint64_t targetTriangles, bool keepBorders, double maxError);

    CollapseChoice collapseCost(uint32_t keep, uint32_t remove) const;
    // collapseCost's cost alone.
    double costOf(uint32_t keep, uint32_t remove) const;
    // The distinct vertices sharing a live triangle with `vertex`, ascending, itself left out.
    std::vector<uint32_t> vertexNeighbours(uint32_t vertex) const;

    bool border(uint32_t vertex) const { return border_[vertex]; }
    const Quadric& quadric(uint32_t vertex) const { return vertices_[vertex].quadric; }
    uint64_t liveTriangles() const { return liveCount_; }

private:
    // A vertex's triangle list: a run of the shared pool (`size` used of `capacity`).
    struct List {
        uint32_t begin = 0, size = 0, capacity = 0;
    };
    // What the work reads of a vertex, in two cache lines: its marks (set while gathering
    // neighbours before and after a collapse), triangle list, its edge to the vertex whose
    // neighbours were last gathered, position and quadric.
    struct alignas(64) Vertex {
        uint32_t mark = 0;
        List list;
        uint32_t edge = 0;
        uint32_t after = 0;
        std::array<double, 3> position{};
        Quadric quadric;
    };
    // A triangle as the work reads it, in half a cache line: its corners, its edges (edge k joins
    // corners k and k + 1, mod 3) and whether it is still part of the surface.
    struct alignas(32) Triangle {
        std::array<uint32_t, 3> corners{};
        std::array<uint32_t, 3> edges{};
        bool live = false;
    };
    // An edge: its ends, and its place in the queue (kOut when it has none, kInRun when its entry
    // waits in the run; its place in the pool with kPooled set when it is there: a part's
    // triangles would fill tens of GiB before its edges reached that bit).
    struct Edge {
        uint32_t lower = 0, higher = 0, place = 0;
    };
    // One triangle's edge from a vertex to a higher one, as setup finds them: the higher vertex and
    // the triangle in one key (ordered by both), and where the edge and its ends stand in the
    // triangle.
    struct Side {
        uint64_t key = 0;
        uint32_t info = 0;
    };
    static bool interiorEdge(const ModelPart& part, const Side& s0, const Side& s1);
    // Adds the area-weighted planes of up to four live triangles to their corners' quadrics.
    void addFacePlanes(const uint32_t* faces, uint32_t count);
    static constexpr uint32_t kOut = ~uint32_t(0);
    static constexpr uint32_t kInRun = kOut - 1;
    static constexpr uint32_t kPooled = uint32_t(1) << 31;
    struct Buffers;
    static Buffers& spare();
    // Swaps every list with the spare ones.
    void exchange(Buffers& other);
    size_t bufferBytes() const;

    const uint32_t* listOf(uint32_t vertex) const { return listPool_.data() + vertices_[vertex].list.begin; }
    // The neighbours of `vertex` in the order met, each once (marked with `mark`), each with its
    // edge to `vertex` in its `edge`.
    void gatherNeighbours(uint32_t vertex, uint32_t mark, std::vector<uint32_t>& out);
    uint32_t nextMark();
    // The edge between u and v; kOut when no live triangle has both.
    uint32_t findEdge(uint32_t u, uint32_t v) const;
    // The edge between corners j and k of triangle t.
    uint32_t edgeOf(uint32_t t, int j, int k) const { return triangles_[t].edges[(j + 1) % 3 == k ? j : k]; }
    bool borderEdge(uint32_t lower, uint32_t higher) const;

    uint32_t removedOf(const CollapseCandidate& entry) const { return edges_[entry.edge].higher; }
    // The queue's order: cheapest first; of equal costs the lowest pair, so that the order never
    // depends on when entries went in.
    bool before(const CollapseCandidate& x, const CollapseCandidate& y) const
    {
        if (x.cost != y.cost)
            return x.cost < y.cost;
        if (x.keep != y.keep)
            return x.keep < y.keep;
        return removedOf(x) < removedOf(y);
    }
    void place(size_t at, const CollapseCandidate& entry);
    void restore(size_t at);
    void siftUp(size_t at);
    void siftDown(size_t at);
    void removeAt(size_t at);
    void placeInPool(size_t at, const CollapseCandidate& entry);
    void removeFromPool(size_t at);
    // Into the heap when it costs at most the threshold, else into the pool.
    inline void insert(const CollapseCandidate& entry);
    void insertInHeap(const CollapseCandidate& entry);
    // With the run and the heap spent: raises the threshold so that some of the pool's entries (an
    // eighth, and at least a few hundred) cost at most it, and moves those into the run in
    // buckets by cost. False when the pool is empty too.
    bool refill();
    // The run's next entry whose edge is still there (sorting the next bucket when one is spent);
    // null when the run is spent.
    inline const CollapseCandidate* runFront();
    const CollapseCandidate* runFrontPassingOver();
    bool sortNextBucket();
    // The cheapest entry, or null when the run and the heap are spent (the pool may hold more).
    inline const CollapseCandidate* top();
    // Puts the edge in the queue with its current cost, unless it is there already.
    void push(uint32_t edge);
    // Names n's edge (its `edge`) the pair (a, n) and gives it `cost`, in the queue or put in.
    inline void recost(uint32_t a, uint32_t n, double cost);
    // Where the entry leaves the pool, or is in the heap, the run or nowhere.
    void recostMoving(uint32_t id, double cost);
    inline void erase(uint32_t edge);
    // The pair (keep, remove) of `first`, top()'s answer, taken out of the queue.
    std::pair<uint32_t, uint32_t> pop(const CollapseCandidate* first);

    // costOf(keep[i], remove[i]) for four pairs at once, into out[0] to out[3].
    void costsOf4(const uint32_t* keep, const uint32_t* remove, double* out) const;
    // costOf of the pair of `vertex` and each of `others` (the lower of the two kept), in order.
    void costsAround(uint32_t vertex, const std::vector<uint32_t>& others, std::vector<double>& out) const;

    void tryCollapse(uint32_t a, uint32_t b, bool keepBorders);
    // The tests and, when they pass, the merge of b into a.
    bool collapse(uint32_t a, uint32_t b);
    // Whether each of `count` faces (five numbers each: its corners, which of them moves, and the
    // triangle) keeps its facing and some area with the corner that moves at `to`.
    bool facesHold(const uint32_t* faces, size_t count, const std::array<double, 3>& to) const;
    void requeue(uint32_t a, uint32_t b);
    // While a collapse is worked, what the next one most likely reads (the pair now cheapest)
    // is fetched in steps, each reading what the one before fetched: 0 its kept vertex and edge,
    // 1 its removed vertex and both triangle lists, 2 those lists' first triangles.
    void fetchNext(int step);

    bool usable_ = true;
    const ModelPart* part_ = nullptr;
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> listPool_;
    uint32_t mark_ = 0;
    std::vector<bool> removed_;
    std::vector<bool> border_;
    std::vector<bool> waiting_; // whether the vertex's list of refused edges may hold any
    uint32_t waitingCount_ = 0; // how many are waiting
    std::vector<std::vector<uint32_t>> refused_; // far ends of edges refused since the last change
    std::vector<Triangle> triangles_;
    uint64_t liveCount_ = 0;
    std::vector<uint64_t> borderEdges_; // (lower << 32 | higher), ascending
    std::vector<CollapseCandidate, QueueAllocator<CollapseCandidate>> heap_;
    std::vector<CollapseCandidate> pool_; // every entry dearer than threshold_
    double threshold_ = -1.0; // every heap and run entry costs at most this
    // The run: entries in buckets of rising cost (bucketEnds_), those before runHead_ taken; the
    // bucket now consumed is sorted up to runEnd_; the buckets from nextBucket_ on are not yet.
    // An entry whose edge is no longer kInRun is passed over.
    std::vector<CollapseCandidate> run_, runSpare_;
    std::vector<uint32_t> bucketEnds_;
    std::vector<uint32_t> taken_; // a refill's places of the entries that go
    size_t runHead_ = 0, runEnd_ = 0, nextBucket_ = 0, bucketCount_ = 0;
    std::vector<Edge> edges_;
    // Scratch lists kept between collapses.
    std::vector<uint32_t> around_, aroundBefore_, aroundAfter_, shared_, renumber_;
    std::vector<uint32_t> merged_; // the removed vertex's edges to the neighbours both share
    std::vector<double> costs_;
    uint32_t afterMark_ = 0; // the mark of the kept vertex's neighbours after the last collapse
    // Room for the faces a collapse moves: each by its corners other than the kept vertex, and
    // by its corners, which of them moves and the triangle (five numbers a face).
    std::vector<uint64_t> faces_;
    std::vector<uint32_t> tested_;
    std::vector<Side> sides_; // setup's sides, in one run for each lower vertex
};

// The part reduced toward `targetTriangles` by edge collapses. `keepBorders` forbids collapsing an
// edge between two border vertices unless it is a border edge itself; `maxError` ends the
// reduction at the first candidate that costs more. A skinned part, or one with a triangle naming a
// missing vertex, comes back unchanged. The result holds only what its triangles use, renumbered in
// order of first use, with each triangle's material and texture coordinates unchanged.
ModelPart simplifyPart(const ModelPart& part, uint64_t targetTriangles, bool keepBorders, double maxError);

// A copy of the model whose parts named by nodes are rebuilt from their connected pieces (cut on
// the node's world positions): pieces whose box diagonal is below `minExtent` are dropped, the
// others reduced to ceil(max(density x diagonal, ratio x triangles)), at least 1 and at most what
// the piece has. Pieces keep the part's own (untransformed) positions. A part named by several
// nodes keeps the last node's rebuild; parts no node names stay as they were.
Model simplifyModel(const Model& model, float ratio, float minExtent, bool keepBorders, float density,
                    double maxError);

} // namespace zq
