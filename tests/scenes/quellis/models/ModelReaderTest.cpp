// The model reader's refusals, each with its sentence and the empty model; cut-short files;
// memory for hostile counts; and the writer's files read back as written.

#include "tests/scenes/quellis/models/ModelFixtures.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

// Every allocation of this program is counted, so that a test can ask how much the reader held at
// its peak. The size is kept in front of each block.
namespace {
// Counts the sizes asked for, without the slot in front of each block, so the figures compare
// directly with the size of a file. Atomic because allocations may come from more than one thread.
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
// The slot is as wide as the strictest ordinary alignment, not just wide enough for a size_t.
// malloc returns a block aligned that far, so the pointer handed out, one slot further on, is
// aligned as well.
constexpr size_t kSlot = alignof(std::max_align_t);

void* counted(size_t size) {
    void* block = std::malloc(size + kSlot);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    // The addition returns the total after this block, taken in one atomic step; reading liveBytes
    // again afterwards could include another thread's change.
    const size_t live = liveBytes += size;
    size_t peak = peakBytes.load();
    // When the exchange fails it loads the current peak into `peak`, so the condition is judged
    // afresh. The loop ends once this total is stored or another thread has stored one at least as
    // large.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kSlot;
}

void release(void* p) {
    // Deleting a null pointer is allowed, and there is no slot in front of it to read.
    if (p == nullptr)
        return;
    // The pointer given out lies one slot into the block, so both the stored size and the address
    // that free needs are found by stepping back.
    void* block = static_cast<char*>(p) - kSlot;
    liveBytes -= *static_cast<size_t*>(block);
    std::free(block);
}
} // namespace

// The plain, array and sized forms are replaced together because they share one block layout: a
// pointer from counted() must come back through release(), since free() on it directly would be
// given an address malloc never returned. The sized forms ignore their size argument, as the slot
// already holds it.
void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace {

using mollo::test::everySectionModel;
using Bytes = std::vector<uint8_t>;

// Compares written bytes, so a half-filled list or a changed placement left behind by a refusal
// shows up without naming each field here.
bool isEmptyModel(const zq::Model& m) {
    return zq::writeModel(m) == zq::writeModel(zq::Model{});
}

// Writes the lowest byte first, whatever the machine's own order: 0x3F800000 becomes 00 00 80 3F.
// The four bytes must already exist, because this overwrites and does not grow the vector.
void putU32(Bytes& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Gives the 72 bytes that every file starts with, whose placement the reader accepts. The tests
// overwrite counts in it by offset: 8 nodes, 12 parts, 16 materials, 20 pictures, 24 skins, 28
// clips. The placement starts at 32 with the scale and ends with the highest corner's z at 68.
Bytes header(uint32_t version = 1) {
    Bytes b = zq::writeModel(zq::Model{});
    putU32(b, 4, version);
    return b;
}

void appendU32(Bytes& bytes, uint32_t v) {
    // The room is made first because putU32 needs its four bytes to exist.
    bytes.resize(bytes.size() + 4);
    putU32(bytes, bytes.size() - 4, v);
}

// A node named "" at the top with no part or skin, placed at the origin.
void appendNode(Bytes& b) {
    // Two zero bytes are a name length of 0, so no name bytes follow.
    b.insert(b.end(), {0, 0});
    // All ones read as a signed index are -1, meaning none, for the parent, the part and the skin.
    // Zeros would name node 0, part 0 and skin 0, which such a file may not hold.
    for (int i = 0; i < 3; ++i)
        appendU32(b, 0xFFFFFFFFu);
    // Forty zero bytes are the translation (12), rotation (16) and scale (12). Zeros are finite,
    // so the reader takes them, and the record comes to 2 + 12 + 40 = 54 bytes, the least a node
    // can take.
    b.resize(b.size() + 40);
}

// A file of `materials` bare materials and one part "p" whose record is cut after its flags, then
// `tail` zero bytes.
Bytes partFile(uint32_t materials, uint32_t vertices, uint32_t triangles, uint32_t flags, size_t tail) {
    // The material records go before the part's because the reader expects them in that order.
    // After the flags a plain vertex takes 12 bytes, a skinned one 12 + 8 + 16 = 36 and a triangle
    // 40, so a tail of 35 is one byte short of three plain vertices or of one skinned vertex.
    Bytes b = header();
    putU32(b, 12, 1);
    putU32(b, 16, materials);
    for (uint32_t i = 0; i < materials; ++i) {
        // Eighteen zero bytes are an empty name's length and the four values; the index after them
        // is -1, for no picture.
        b.resize(b.size() + 18);
        appendU32(b, 0xFFFFFFFFu);
    }
    b.insert(b.end(), {1, 0, 'p'});
    appendU32(b, vertices);
    appendU32(b, triangles);
    appendU32(b, flags);
    b.resize(b.size() + tail);
    return b;
}

// Changes one thing in a model that is otherwise accepted, so the sentence can come from nothing
// else. The writer puts down what it is given, faults included. Where a channel's width or mode is
// changed without its values, the tests use the last channel, so no later record supplies the
// bytes it now lacks.
Bytes written(const std::function<void(zq::Model&)>& change) {
    zq::Model m = everySectionModel();
    change(m);
    return zq::writeModel(m);
}

// The two kinds of value that are not finite. NaN matters most for times: it compares false with
// everything, so a test for "smaller than the one before" alone would let it through. The table
// therefore puts it both after and before a number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One row of the table: `what` labels a failure, and `sentence` must match the reader's error
// exactly.
struct Refusal {
    const char* what;
    Bytes bytes;
    std::string sentence;
};

TEST(ModelReader, RefusesEachFaultWithItsSentence) {
    // Rows that change a value go through written(). Rows with a cut record or a count that
    // disagrees with the bytes are built by hand, because the writer takes its counts from the
    // lists. Many sizes here are one byte short of what is needed: 107 for two nodes of 54, 21 for
    // a material of 22, 13 for a part of 14.
    const std::vector<Refusal> cases = {
        {"three bytes", {'Z', 'Q', 'M'}, "not a ZQ model file (no ZQM2 at its start)"},
        {"another magic", [] { Bytes b = header(); b[3] = '1'; return b; }(),
         "not a ZQ model file (no ZQM2 at its start)"},
        {"magic and one byte", {'Z', 'Q', 'M', '2', 1}, "a ZQ model file of version 0, not 1"},
        {"magic and three bytes", {'Z', 'Q', 'M', '2', 1, 0, 0}, "a ZQ model file of version 0, not 1"},
        {"version 2", header(2), "a ZQ model file of version 2, not 1"},
        {"version all ones", header(0xFFFFFFFFu), "a ZQ model file of version 4294967295, not 1"},
        {"31 bytes", [] { Bytes b = header(); b.resize(31); return b; }(), "the model file ends inside its counts"},
        {"71 bytes", [] { Bytes b = header(); b.resize(71); return b; }(),
         "the model file ends inside its placement"},
        {"a scale that is not a number", written([](zq::Model& m) { m.scale = kNaN; }),
         "the model is placed by a value that is not a number"},
        {"an infinite offset", written([](zq::Model& m) { m.offset.y = -kInfinity; }),
         "the model is placed by a value that is not a number"},
        {"a lowest corner that is not a number", written([](zq::Model& m) { m.lowest.z = kNaN; }),
         "the model is placed by a value that is not a number"},
        {"an infinite highest corner", written([](zq::Model& m) { m.highest.x = kInfinity; }),
         "the model is placed by a value that is not a number"},
        {"scale 0", written([](zq::Model& m) { m.scale = 0.0f; }), "the model is placed at a scale of 0"},
        {"scale -0", written([](zq::Model& m) { m.scale = -0.0f; }), "the model is placed at a scale of 0"},
        // The counts are judged together from the header: nodes the file could hold alone, but not
        // after its pictures.
        {"nodes after the pictures", [] { Bytes b = header(); putU32(b, 20, 10); putU32(b, 8, 1);
             // Ten pictures need at least 10 * 6 = 60 bytes, which is all that follows the header,
             // so nothing is left for the node's 54.
             b.resize(72 + 60); return b; }(),
         "the model file is too short for its nodes"},
        {"a picture in five bytes", [] { Bytes b = header(); putU32(b, 20, 1); b.resize(77); return b; }(),
         "the model file is too short for its pictures"},
        {"a picture longer than the file", [] { Bytes b = header(); putU32(b, 20, 1);
             // Nine bytes are enough for the least picture of 6, so the count passes; the record
             // itself then asks for 200 bytes and has 3.
             b.insert(b.end(), {0, 0, 200, 0, 0, 0, 1, 2, 3}); return b; }(),
         "the model file ends inside a picture"},
        {"too many materials", [] { Bytes b = header(); putU32(b, 16, 1); b.resize(72 + 21); return b; }(),
         "the model file is too short for its materials"},
        {"a material's name past the end", [] { Bytes b = header(); putU32(b, 16, 1);
             // Exactly the 22 bytes of one material, so the count passes and the name length of 30
             // is what overruns.
             b.resize(72 + 22); b[72] = 30; return b; }(),
         "the model file ends inside a material"},
        {"material picture -2", written([](zq::Model& m) { m.materials[1].picture = -2; }),
         "material bare names a picture the file does not hold"},
        {"material picture past the list", written([](zq::Model& m) { m.materials[0].picture = 2; }),
         "material oak names a picture the file does not hold"},
        {"too many nodes", [] { Bytes b = header(); putU32(b, 8, 2); b.resize(72 + 107); return b; }(),
         "the model file is too short for its nodes"},
        {"node parent is itself", written([](zq::Model& m) { m.nodes[1].parent = 1; }),
         "node arm names a parent, part or skin the file does not hold"},
        {"node parent comes later", written([](zq::Model& m) { m.nodes[0].parent = 2; }),
         "node root names a parent, part or skin the file does not hold"},
        {"node parent -2", written([](zq::Model& m) { m.nodes[2].parent = -2; }),
         "node tip names a parent, part or skin the file does not hold"},
        {"node part past the list", written([](zq::Model& m) { m.nodes[2].part = 2; }),
         "node tip names a parent, part or skin the file does not hold"},
        {"node skin past the list", written([](zq::Model& m) { m.nodes[2].skin = 1; }),
         "node tip names a parent, part or skin the file does not hold"},
        {"node NaN rotation", written([](zq::Model& m) { m.nodes[1].rotation[3] = kNaN; }),
         "node arm is placed by a value that is not a number"},
        {"node infinite translation", written([](zq::Model& m) { m.nodes[0].translation.y = kInfinity; }),
         "node root is placed by a value that is not a number"},
        {"node infinite scale", written([](zq::Model& m) { m.nodes[2].scale.z = -kInfinity; }),
         "node tip is placed by a value that is not a number"},
        {"too many parts", [] { Bytes b = header(); putU32(b, 12, 1); b.resize(72 + 13); return b; }(),
         "the model file is too short for its parts"},
        {"part name past the end", [] { Bytes b = header(); putU32(b, 12, 1); b.resize(72 + 14);
             // The 14 bytes satisfy the count, but after the two of the length only 12 remain for
             // a name of 13.
             b[72] = 13; return b; }(),
         "the model file ends inside a part"},
        {"plain part longer than the file", partFile(0, 3, 0, 0, 35), "part p is longer than the file"},
        {"skinned part longer than the file", partFile(0, 1, 0, 1, 35), "part p is longer than the file"},
        {"triangles longer than the file", partFile(0, 0, 1, 0, 39), "part p is longer than the file"},
        {"last triangle cut short", [] { Bytes b = partFile(1, 3, 2, 0, 0);
             // Three positions and two triangles need 36 + 80 = 116 bytes and 115 follow. Either
             // list alone would fit, so the fault shows up at the second triangle, which has 39 of
             // its 40 bytes. The first triangle names vertices 0, 1 and 2 and material 0, all of
             // them present, so the cut is the one fault.
             appendU32(b, 0); appendU32(b, 0); appendU32(b, 0); // three positions
             appendU32(b, 0); appendU32(b, 0); appendU32(b, 0);
             appendU32(b, 0); appendU32(b, 0); appendU32(b, 0);
             appendU32(b, 0); appendU32(b, 1); appendU32(b, 2); appendU32(b, 0);
             b.resize(b.size() + 24 + 39); return b; }(),
         "the model file ends inside part p"},
        {"triangle vertex past the part", written([](zq::Model& m) { m.parts[0].triangles[1].b = 4; }),
         "part board has a triangle naming a vertex or material it lacks"},
        {"triangle material all ones", written([](zq::Model& m) { m.parts[1].triangles[0].material = 0xFFFFFFFFu; }),
         "part sleeve has a triangle naming a vertex or material it lacks"},
        {"triangle material past the list", written([](zq::Model& m) { m.parts[0].triangles[0].material = 2; }),
         "part board has a triangle naming a vertex or material it lacks"},
        {"vertex NaN", written([](zq::Model& m) { m.parts[1].positions[2].x = kNaN; }),
         "part sleeve has a vertex that is not a number"},
        {"vertex infinite", written([](zq::Model& m) { m.parts[0].positions[0].z = kInfinity; }),
         "part board has a vertex that is not a number"},
        {"skin joint past the nodes", written([](zq::Model& m) { m.skins[0].joints[1] = 3; }),
         "a skin names a joint the file does not hold"},
        {"skin joint -1", written([](zq::Model& m) { m.skins[0].joints[0] = -1; }),
         "a skin names a joint the file does not hold"},
        {"skin root -2", written([](zq::Model& m) { m.skins[0].root = -2; }),
         "a skin names a root the file does not hold"},
        {"skin root past the nodes", written([](zq::Model& m) { m.skins[0].root = 3; }),
         "a skin names a root the file does not hold"},
        {"skinned part without a skin", written([](zq::Model& m) { m.nodes[1].skin = -1; }),
         "node arm holds a skinned part but no skin"},
        {"joint past the skin", written([](zq::Model& m) { m.parts[1].joints[2][3] = 2; }),
         "node arm's part names a joint its skin lacks"},
        {"too many skins", [] { Bytes b = header(); putU32(b, 24, 1); b.resize(72 + 7); return b; }(),
         "the model file is too short for its skins"},
        {"skin joints past the end", [] { Bytes b = header(); putU32(b, 24, 1); appendU32(b, 1);
             // One joint needs 4 bytes for its index and 64 for its matrix; 67 follow. The root of
             // all ones is -1, which is allowed.
             appendU32(b, 0xFFFFFFFFu); b.resize(b.size() + 67); return b; }(),
         "the model file ends inside a skin"},
        {"too many clips", [] { Bytes b = header(); putU32(b, 28, 1); b.resize(72 + 9); return b; }(),
         "the model file is too short for its clips"},
        {"clip channels past the end", [] { Bytes b = header(); putU32(b, 28, 1); b.insert(b.end(), {0, 0});
             // An empty name, the value 0 and one channel, which needs at least 12 bytes and has
             // 11.
             appendU32(b, 0); appendU32(b, 1); b.resize(b.size() + 11); return b; }(),
         "the model file ends inside a clip"},
        {"channel cut short", [] { Bytes b = header(); putU32(b, 8, 1); putU32(b, 28, 1); appendNode(b);
             // Two channels of the least size, 24 bytes, fit what follows the counts, so the
             // clip's channel count passes. The first channel then takes 16 bytes because it has a
             // key, leaving 8 of the 12 that start the second. The node is there so that the
             // channel's node 0 exists.
             b.insert(b.end(), {1, 0, 'c'}); appendU32(b, 0); appendU32(b, 2);
             appendU32(b, 0); b.insert(b.end(), {0, 0, 0, 0}); appendU32(b, 1); appendU32(b, 0); // one key, no values
             b.resize(b.size() + 8); return b; }(),
         "clip c ends inside a channel"},
        {"channel node past the list", written([](zq::Model& m) { m.clips[0].channels[2].node = 3; }),
         "clip wave has a channel the file cannot hold"},
        {"channel node -1", written([](zq::Model& m) { m.clips[0].channels[0].node = -1; }),
         "clip wave has a channel the file cannot hold"},
        {"channel kind 4", written([](zq::Model& m) { m.clips[0].channels[0].kind = 4; }),
         "clip wave has a channel the file cannot hold"},
        {"channel mode 3", written([](zq::Model& m) { m.clips[0].channels[1].mode = 3; }),
         "clip wave has a channel the file cannot hold"},
        {"channel wider than the file", written([](zq::Model& m) { m.clips[0].channels[2].width = 2; }),
         "clip wave is longer than the file"},
        {"channel mode 2 counted thrice", written([](zq::Model& m) { m.clips[0].channels[2].mode = 2; }),
         "clip wave is longer than the file"},
        {"times fall", written([](zq::Model& m) { m.clips[0].channels[1].times[2] = 0.5f; }),
         "clip wave has a channel whose times fall"},
        {"a NaN time", written([](zq::Model& m) { m.clips[0].channels[0].times[1] = kNaN; }),
         "clip wave has a channel whose times fall"},
        {"a NaN time before a number", written([](zq::Model& m) { m.clips[0].channels[1].times[0] = kNaN; }),
         "clip wave has a channel whose times fall"},
        {"one byte too many", [] { Bytes b = zq::writeModel(everySectionModel()); b.push_back(0); return b; }(),
         "the model file has bytes after its end"},
    };
    for (Refusal c : cases) {
        // A leftover text shows whether the reader sets the error itself or leaves it as it was.
        std::string error = "stale";
        const zq::Model m = zq::parseModel(c.bytes.data(), c.bytes.size(), error);
        EXPECT_EQ(error, c.sentence) << c.what;
        EXPECT_TRUE(isEmptyModel(m)) << c.what;
    }
}

TEST(ModelReader, ReadsBackWhatTheWriterWrote) {
    const zq::Model original = everySectionModel();
    const Bytes bytes = zq::writeModel(original);
    std::string error = "stale";
    const zq::Model m = zq::parseModel(bytes.data(), bytes.size(), error);
    EXPECT_EQ(error, "");
    // Comparing the bytes covers each field the writer writes, including raw bit patterns that
    // would not compare equal as floats.
    EXPECT_EQ(zq::writeModel(m), bytes);
    // A few fields by name, so that a writer and reader wrong in the same way do not agree.
    EXPECT_EQ(m.scale, 0.5f);
    EXPECT_EQ(m.highest.z, 6.0f);
    ASSERT_EQ(m.pictures.size(), 2u);
    EXPECT_EQ(m.pictures[0].bytes, (Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}));
    // All ones is NaN when taken as a float, so this value survives only if it is carried as bits.
    EXPECT_EQ(m.materials[0].values[3], 0xFFFFFFFFu);
    EXPECT_EQ(m.materials[1].picture, -1);
    EXPECT_EQ(m.nodes[2].parent, 1);
    EXPECT_TRUE(m.parts[1].skinned);
    EXPECT_EQ(m.parts[1].joints[2][3], 1);
    EXPECT_EQ(m.parts[1].weights[1][1], 0x3F000000u);
    EXPECT_EQ(m.parts[0].triangles[1].uv[3], 1.0f);
    // The one element in which the second matrix differs from the identity; it shows that the
    // matrices are neither swapped nor transposed.
    EXPECT_EQ(m.skins[0].matrices[1].m[13], -2.0f);
    ASSERT_EQ(m.clips[0].channels.size(), 3u);
    // Mode 2, width 4 and three keys: three times and 36 values.
    EXPECT_EQ(m.clips[0].channels[1].times.size(), 3u);
    EXPECT_EQ(m.clips[0].channels[1].values.size(), 36u);
    EXPECT_EQ(m.clips[0].value, 2.5f);
}

TEST(ModelReader, AcceptsTheEdgesOfWhatIsAllowed) {
    std::string error = "stale";
    // 72 bytes with every count 0: the placement and six empty lists.
    Bytes b = header();
    // The first and the last value of the placement are changed, so a reader that starts or ends
    // the block four bytes off is caught at either end.
    putU32(b, 32, 0x40000000u);  // scale 2
    putU32(b, 68, 0xBF800000u);  // highest z -1
    zq::Model m = zq::parseModel(b.data(), b.size(), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(m.scale, 2.0f);
    EXPECT_EQ(m.highest.z, -1.0f);
    EXPECT_TRUE(m.nodes.empty() && m.parts.empty() && m.materials.empty() && m.pictures.empty() &&
                m.skins.empty() && m.clips.empty());

    // Flags 2: only bit 0 counts, so the part is plain and 36 bytes hold its three vertices.
    b = partFile(0, 3, 0, 2, 36);
    m = zq::parseModel(b.data(), b.size(), error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(m.parts.size(), 1u);
    // Were the whole flags word tested for non-zero, the part would count as skinned and need 3 *
    // 36 = 108 bytes, and the 36 given would be refused.
    EXPECT_FALSE(m.parts[0].skinned);
    EXPECT_EQ(m.parts[0].positions.size(), 3u);
    EXPECT_TRUE(m.parts[0].joints.empty());

    // Equal times, a material without a picture and nodes without parts are all accepted; the
    // fixture holds each.
    const Bytes whole = zq::writeModel(everySectionModel());
    m = zq::parseModel(whole.data(), whole.size(), error);
    EXPECT_EQ(error, "");
    // The fixture's keys are at 0, 0.5 and 0.5: times may stand still but not fall.
    EXPECT_EQ(m.clips[0].channels[0].times[1], m.clips[0].channels[0].times[2]);
}

// One part of three vertices at (0, 0, 0), (1, 0, 0) and (0, 1, 0) and `triangles` triangles over
// them, carried by `nodes` nodes at the origin, each under the one before it.
zq::Model placedModel(uint32_t triangles, uint32_t nodes = 1, uint32_t vertices = 3) {
    zq::Model m;
    m.materials = {{"paint", {}, -1}};
    // Each node carries part 0, so the part is placed `nodes` times: 65,537 triangles under two
    // nodes count as 131,074. The first node gets parent -1, and each later one the index just
    // before its own.
    for (uint32_t i = 0; i < nodes; ++i)
        m.nodes.push_back({"n" + std::to_string(i), int32_t(i) - 1, 0, -1, {}, {0, 0, 0, 1}, {1, 1, 1}});
    zq::ModelPart part;
    part.name = "p";
    // `vertices` must be at least 3, since elements 1 and 2 are set next; any further vertices
    // stay at the origin and add to the count alone.
    part.positions.resize(vertices);
    part.positions[1] = {1, 0, 0};
    part.positions[2] = {0, 1, 0};
    // The same triangle repeated: the limits concern how many there are, not their shape.
    part.triangles.assign(triangles, {0, 1, 2, 0, {}});
    m.parts = {std::move(part)};
    return m;
}

// A figure is made of every part once for each node that carries it, placed: a model that would
// place more triangles or vertices than a figure may have, or a vertex or its bounds more than
// 65,536 units from the origin, is refused with a sentence; up to those edges it is read.
TEST(ModelReader, RefusesWhatNoFigureCanBeMadeOf) {
    // Takes the model by value, so `small` stays as it was and each row starts from the same
    // model.
    const auto changed = [](zq::Model m, const std::function<void(zq::Model&)>& change) {
        change(m);
        return m;
    };
    const zq::Model small = placedModel(1);
    struct Case {
        const char* what;
        zq::Model model;
        std::string sentence; // empty when read
    };
    // Limits are tested in pairs, the largest value read and the next one refused. An offset of
    // 65535 puts the vertex at x = 1 exactly on 65,536, and one of 65536 puts it at 65,537.
    const std::vector<Case> cases = {
        {"131,072 triangles", placedModel(131072), ""},
        {"131,073 triangles", placedModel(131073),
         "the model places 131073 triangles, more than the 131072 a figure may have"},
        {"65,537 triangles carried by two nodes", placedModel(65537, 2),
         "the model places 131074 triangles, more than the 131072 a figure may have"},
        {"393,216 vertices", placedModel(1, 1, 393216), ""},
        {"393,217 vertices", placedModel(1, 1, 393217),
         "the model places 393217 vertices, more than the 393216 a figure may have"},
        {"a vertex placed 65,536 units out", changed(small, [](zq::Model& m) { m.offset = {65535, -65536, 0}; }), ""},
        // Put far out by the header's placement alone: the header is named, not the node.
        {"a vertex placed 65,537 units out", changed(small, [](zq::Model& m) { m.offset.x = 65536; }),
         "the header's placement (its scale and offset) puts a vertex of node n0 more than 65536 units from the "
         "origin"},
        {"an offset of -1.7e38", changed(small, [](zq::Model& m) { m.offset.x = -1.7e38f; }),
         "the header's placement (its scale and offset) puts a vertex of node n0 more than 65536 units from the "
         "origin"},
        {"a scale of 1e6", changed(small, [](zq::Model& m) { m.scale = 1e6f; }),
         "the header's placement (its scale and offset) puts a vertex of node n0 more than 65536 units from the "
         "origin"},
        {"a node moved 65,537 units out", changed(small, [](zq::Model& m) { m.nodes[0].translation.y = 65537; }),
         "node n0 places a vertex more than 65536 units from the origin"},
        // A part is placed by its node's whole chain: scales that cancel are read, and two whose
        // product is no number are refused.
        {"scales that cancel down the hierarchy", changed(placedModel(1, 2), [](zq::Model& m) {
             // The first node gives up its part, because at a scale of 1e20 it would be refused on
             // its own account. What is judged is then the product down the chain, 1e20 * 1e-20,
             // which is about 1.
             m.nodes[0].part = -1;
             m.nodes[0].scale = {1e20f, 1, 1};
             m.nodes[1].scale = {1e-20f, 1, 1};
         }), ""},
        {"scales that overflow down the hierarchy", changed(placedModel(1, 2), [](zq::Model& m) {
             // The product 1e40 is beyond the largest float, about 3.4e38, so it becomes infinite
             // although both scales are finite. The second node is named because it is the one
             // that carries the part.
             m.nodes[0].part = -1;
             m.nodes[0].scale = {1e20f, 1, 1};
             m.nodes[1].scale = {1e20f, 1, 1};
         }), "node n1 places a vertex more than 65536 units from the origin"},
        {"a node far out that carries no part", changed(small, [](zq::Model& m) {
             // Nothing is placed by this node, so its distance does not matter, though its values
             // must still be finite.
             m.nodes.push_back({"far", -1, -1, -1, {1e30f, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
         }), ""},
        {"bounds 65,537 units out", changed(small, [](zq::Model& m) { m.lowest.z = -65537; }),
         "the model's bounds lie more than 65536 units from the origin"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = zq::writeModel(c.model);
        std::string error = "stale";
        const zq::Model m = zq::parseModel(bytes.data(), bytes.size(), error);
        EXPECT_EQ(error, c.sentence) << c.what;
        // Each model here has at least one node, so an empty node list stands for the empty model
        // of a refusal.
        EXPECT_EQ(m.nodes.empty(), !c.sentence.empty()) << c.what;
    }
}

// One scene's models are counted together: up to twice a model's budget they are taken, and the
// model that takes them past it is refused with the log's line naming it; a part carried by two
// nodes counts twice.
TEST(ModelReader, OneScenesModelsTogetherStayWithinItsBudget) {
    struct Case {
        const char* what;
        std::vector<zq::Model> models;
        size_t taken; // how many are taken before the first refusal
        std::string line;
    };
    // The budget is 2 * 131,072 = 262,144 triangles. Eight pieces of 32,768 fill it exactly, and
    // the ninth, named m8 because the names count from 0, would make 294,912. In the last row
    // 65,536 triangles under two nodes already use 131,072.
    const std::vector<Case> cases = {
        {"two at a model's budget", {placedModel(131072), placedModel(131072)}, 2, ""},
        {"a third of one triangle", {placedModel(131072), placedModel(131072), placedModel(1)}, 2,
         "model: m2.zqm2: with it the scene's models place 262145 triangles, more than the 262144 one scene may "
         "have\n"},
        {"twelve pieces of 32,768", std::vector<zq::Model>(12, placedModel(32768)), 8,
         "model: m8.zqm2: with it the scene's models place 294912 triangles, more than the 262144 one scene may "
         "have\n"},
        {"a part carried by two nodes", {placedModel(65536, 2), placedModel(131072), placedModel(1)}, 2,
         "model: m2.zqm2: with it the scene's models place 262145 triangles, more than the 262144 one scene may "
         "have\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new budget for each row, as it keeps its running total from one take() to the next.
        zq::SceneModelBudget budget;
        size_t taken = 0;
        const std::string log = mollo::test::logOf([&] {
            for (size_t i = 0; i < c.models.size(); ++i) {
                // Stops at the first refusal, so the log holds at most that one line and `taken`
                // is the index of the refused model.
                if (!budget.take(c.models[i], "m" + std::to_string(i) + ".zqm2"))
                    break;
                ++taken;
            }
        });
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(log, c.line);
    }
}

// Every section cut at every byte: always a sentence, never a partial model.
TEST(ModelReader, RefusesTheFileCutAtEveryByte) {
    const Bytes whole = zq::writeModel(everySectionModel());
    for (size_t size = 0; size < whole.size(); ++size) {
        // A copy of exactly the cut's size, so the bytes past the cut are not there to be read by
        // mistake. The first cut is empty, and its data() may be null.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        std::string error;
        const zq::Model m = zq::parseModel(cut.data(), cut.size(), error);
        EXPECT_FALSE(error.empty()) << size;
        EXPECT_TRUE(isEmptyModel(m)) << size;
    }
}

// Counts as large as the bytes allow, with every record as small as it can be: the reader's
// memory stays a small multiple of the file.
TEST(ModelReader, HoldsMemoryInProportionToTheFile) {
    constexpr size_t kTail = 1 << 20;
    struct Hostile {
        const char* what;
        Bytes bytes;
    };
    // Builds a file whose count is the largest that 1 MiB can back when each record takes its
    // least size: for pictures 1,048,576 / 6 = 174,762. Inside this test the name hides the
    // allocator's function.
    auto counted = [](size_t countOffset, uint64_t least, auto&& fill) {
        Bytes b = header();
        putU32(b, uint32_t(countOffset), static_cast<uint32_t>(kTail / least));
        // The zero bytes already form valid least records for pictures and skins, with empty names
        // and inner counts of 0; `fill` mends those that zeros do not suit.
        b.resize(72 + kTail);
        fill(b);
        return b;
    };
    auto none = [](Bytes&) {};
    std::vector<Hostile> cases = {
        {"all counts at their largest", [] {
             Bytes b = header();
             // The steps from 8 to 28 reach all six counts.
             for (size_t at = 8; at < 32; at += 4)
                 putU32(b, at, 0xFFFFFFFFu);
             b.resize(72 + kTail);
             return b;
         }()},
        {"empty pictures", counted(20, 6, none)},
        {"bare materials", counted(16, 22, [](Bytes& b) {
             // A zero picture index would name picture 0, which this file lacks, and the first
             // material would end the reading. With -1 in each the whole list is built.
             for (size_t at = 72; at + 22 <= b.size(); at += 22)
                 putU32(b, at + 18, 0xFFFFFFFFu);
         })},
        {"empty parts", counted(12, 14, none)},
        {"empty skins", counted(24, 8, none)},
        {"a part of the most vertices and triangles", [] { Bytes b = partFile(0, kTail / 36, kTail / 40, 1, kTail);
             // 29,127 skinned vertices and 26,214 triangles would each nearly fill the tail, so
             // either count passes on its own while together they ask for about twice the bytes.
             return b; }()},
        {"a skin of the most joints", [] { Bytes b = header(); putU32(b, 24, 1); appendU32(b, kTail / 68);
             // 1,048,576 / 68 = 15,420 joints, the most the tail can back.
             appendU32(b, 0xFFFFFFFFu); b.resize(b.size() + kTail); return b; }()},
        {"a clip of the most channels", [] { Bytes b = header(); putU32(b, 28, 1); b.insert(b.end(), {0, 0});
             appendU32(b, 0); appendU32(b, kTail / 12); b.resize(b.size() + kTail); return b; }()},
        {"a picture as long as the file", [] { Bytes b = header(); putU32(b, 20, 1); b.insert(b.end(), {0, 0});
             // The picture states one byte more than follows, so its length is as large as it can
             // be and still be refused.
             appendU32(b, kTail); b.resize(b.size() + kTail - 1); return b; }()},
    };
    for (const Hostile& c : cases) {
        std::string error;
        // The cases' own bytes are live already, so the peak is measured from this level. It has
        // to be reset just before the call, or an earlier, higher peak would be counted against
        // this file.
        const size_t before = liveBytes.load();
        peakBytes = before;
        const zq::Model m = zq::parseModel(c.bytes.data(), c.bytes.size(), error);
        const size_t peak = peakBytes.load() - before;
        // Whether the file is read or refused does not matter here, so the error is just printed.
        // The peak includes the finished model as well as whatever the reader held while building
        // it.
        EXPECT_LE(peak, 12 * c.bytes.size()) << c.what << ": " << error;
    }
}

// One count at its largest over 10 MB that hold no such records (refused at the first record, or
// at the end of the bytes for materials): a list is sized for its count only as its records come,
// so memory before the refusal stays within the names read and room for rows no larger than the
// file, where sizing the list for its count first took ten times the file.
TEST(ModelReader, ACountTheBytesDoNotBackCostsNoMoreThanTheFile) {
    // Ten MiB, so that sizing a list for its count would stand out clearly against the names,
    // which are at most 65,535 bytes each.
    constexpr size_t kTail = 10 << 20;
    struct Case {
        const char* what;
        size_t countOffset;
        uint64_t least;
        std::string sentence;
    };
    // With all bytes 0xFF a name is 65,535 long and an index is -1. A node thus passes its indices
    // and fails on its NaN placement, while pictures, parts, skins and clips meet an inner count
    // of 4,294,967,295. A bare material has nothing to refuse: each takes 2 + 65,535 + 20 = 65,557
    // bytes, so 159 are read whole and the 160th runs out.
    const Case cases[] = {
        {"pictures", 20, 6, "the model file ends inside a picture"},
        {"materials", 16, 22, "the model file ends inside a material"},
        {"nodes", 8, 54, "node " + std::string(65535, '\xFF') + " is placed by a value that is not a number"},
        {"parts", 12, 14, "part " + std::string(65535, '\xFF') + " is longer than the file"},
        {"skins", 24, 8, "the model file ends inside a skin"},
        {"clips", 28, 10, "the model file ends inside a clip"},
    };
    for (const Case& c : cases) {
        Bytes b = header();
        putU32(b, c.countOffset, static_cast<uint32_t>(kTail / c.least));
        // The fill value goes into the added bytes alone; the header and the count just put into
        // it stay as they are.
        b.resize(72 + kTail, 0xFF);
        std::string error;
        const size_t before = liveBytes.load();
        peakBytes = before;
        const zq::Model m = zq::parseModel(b.data(), b.size(), error);
        const size_t peak = peakBytes.load() - before;
        EXPECT_EQ(error, c.sentence) << c.what;
        EXPECT_LT(peak, 3 * kTail) << c.what;
    }
}

// The refusal names the file, and goes to the log as well: the scene that asked only says that its
// models could not be made ready.
TEST(ModelReader, NamesTheFileItCouldNotReadOrRefused) {
    mollo::test::TempFolder folder;
    std::string error;
    zq::Model m;
    // Names a path in the folder without creating the file.
    const std::string missing = folder.file("missing.zqm2");
    EXPECT_EQ(mollo::test::logOf([&] { m = zq::readModel(missing, error); }), "model: cannot open " + missing + "\n");
    EXPECT_EQ(error, "cannot open " + missing);
    EXPECT_TRUE(isEmptyModel(m));

    // Five bytes: the magic and a version cut short, which is reported as version 0 whatever its
    // one byte holds.
    const std::string damaged = folder.write("damaged.zqm2", "ZQM2\x02");
    EXPECT_EQ(mollo::test::logOf([&] { m = zq::readModel(damaged, error); }),
              "model: " + damaged + ": a ZQ model file of version 0, not 1\n");
    EXPECT_EQ(error, damaged + ": a ZQ model file of version 0, not 1");
    EXPECT_TRUE(isEmptyModel(m));

    const Bytes whole = zq::writeModel(everySectionModel());
    // The size is passed explicitly because the file contains zero bytes, at which a plain C
    // string would end.
    const std::string good = folder.write("good.zqm2", std::string_view(reinterpret_cast<const char*>(whole.data()), whole.size()));
    EXPECT_EQ(mollo::test::logOf([&] { m = zq::readModel(good, error); }), "");
    // The error still held the damaged file's sentence, so a successful read has to clear it.
    EXPECT_EQ(error, "");
    EXPECT_EQ(zq::writeModel(m), whole);
}

// Sparse files of the size given, holding `head` at their start: nothing on disk.
std::string sparseFile(const mollo::test::TempFolder& folder, const char* name, const Bytes& head, off_t size) {
    const std::string path = folder.file(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), file);
    // Growing a file this way makes the added range read as zeros without writing it. The head may
    // still sit in the stream's buffer; fclose then writes it at the start and the length stays as
    // set.
    EXPECT_EQ(::ftruncate(fileno(file), size), 0);
    std::fclose(file);
    return path;
}

TEST(ModelReader, ReadsOnlyRegularFilesUnderItsCapAndJudgesTheHeaderFirst) {
    const mollo::test::TempFolder folder;
    const std::string fifo = folder.file("pipe.zqm2");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a reader
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes counted = header();
    putU32(counted, 8, 1000000); // a million nodes, which 200 MB could hold
    Bytes placed = header();
    putU32(placed, 32, 0);       // scale 0
    struct Case {
        const char* what;
        std::string path;
        std::string error;
    };
    const std::string notModel = sparseFile(folder, "zeros.zqm2", {}, 200 << 20);
    // The million nodes need at least 54,000,000 bytes and the file has 1,048,576, so the header
    // and the file's size are enough to refuse it.
    const std::string tooShort = sparseFile(folder, "short.zqm2", counted, 1 << 20);
    const std::string unplaced = sparseFile(folder, "unplaced.zqm2", placed, 200 << 20);
    // The shift is done in off_t because 3 << 30 does not fit an int.
    const std::string huge = sparseFile(folder, "huge.zqm2", header(), off_t{3} << 30);
    const Case cases[] = {
        {"a folder", folder.path(), "cannot open " + folder.path()},
        {"a pipe with no writer", fifo, "cannot open " + fifo},
        {"a device", "/dev/zero", "cannot open /dev/zero"},
        {"3 GB", huge, huge + ": the model file is larger than 256 MiB"},
        {"200 MB that are no model", notModel, notModel + ": not a ZQ model file (no ZQM2 at its start)"},
        {"200 MB placed at scale 0", unplaced, unplaced + ": the model is placed at a scale of 0"},
        {"counts the file cannot hold", tooShort, tooShort + ": the model file is too short for its nodes"},
    };
    for (const Case& c : cases) {
        std::string error;
        const size_t before = liveBytes.load();
        peakBytes = before;
        const zq::Model m = zq::readModel(c.path, error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(isEmptyModel(m)) << c.what;
        // The smallest of the sparse files is itself 1 MiB, so holding any one of them whole would
        // already break this limit.
        EXPECT_LT(peakBytes.load() - before, size_t{1} << 20) << c.what << ": refused before the bulk was read";
    }
}

} // namespace
