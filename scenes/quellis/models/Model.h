#pragma once
// Model files (".zqm2"): a little-endian record of a node hierarchy with parts (meshes),
// materials, embedded compressed pictures, skins and animation clips, and the in-memory model the
// reader returns. The reader trusts nothing in the file: every count is tested against the bytes
// that remain before a list is sized, every index and placement value is checked, and a refusal is
// one sentence with the empty model. The writer lays a model out in the same format, for tests and
// for making model files. All functions keep no state and may run on any thread at once.

#include "scenes/framework/Maths.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zq {

struct ModelNode {
    std::string name;
    int32_t parent = -1;
    int32_t part = -1;
    int32_t skin = -1;
    Vec3 translation;
    std::array<float, 4> rotation{}; // quaternion x, y, z, w
    Vec3 scale;
};

struct ModelTriangle {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t material = 0;
    std::array<float, 6> uv{}; // u, v for the corners a, b and c in turn
};

struct ModelPart {
    std::string name;
    bool skinned = false;
    std::vector<Vec3> positions;
    std::vector<std::array<uint16_t, 4>> joints;  // one set a vertex; empty unless skinned
    std::vector<std::array<uint32_t, 4>> weights; // one set a vertex, as stored; empty unless skinned
    std::vector<ModelTriangle> triangles;
};

struct ModelMaterial {
    std::string name;
    std::array<uint32_t, 4> values{}; // carried unchanged
    int32_t picture = -1;
};

struct ModelPicture {
    std::string name;
    std::vector<uint8_t> bytes; // the compressed picture
};

struct ModelSkin {
    int32_t root = -1;
    std::vector<int32_t> joints; // node indices
    std::vector<Mat4> matrices;  // one a joint, as stored
};

struct ModelChannel {
    int32_t node = 0;
    uint8_t kind = 0;
    uint8_t mode = 0;
    uint16_t width = 0;
    std::vector<float> times;
    std::vector<float> values;
};

struct ModelClip {
    std::string name;
    float value = 0.0f; // carried unchanged
    std::vector<ModelChannel> channels;
};

// A model as read. The empty model (scale 1, all else zero or empty) stands for "no model".
// A model the reader returned keeps these promises: parents come before their children; every
// index lies inside its list; node placements and vertex positions are finite; a node with a
// skinned part names a skin whose joint count covers the part's joint indices; channel times
// never fall.
struct Model {
    float scale = 1.0f;
    Vec3 offset;
    Vec3 lowest;
    Vec3 highest;
    std::vector<ModelNode> nodes;
    std::vector<ModelPart> parts;
    std::vector<ModelMaterial> materials;
    std::vector<ModelPicture> pictures;
    std::vector<ModelSkin> skins;
    std::vector<ModelClip> clips;
};

// What the scenes can make figures of, past which the reader refuses a model. Making a figure costs
// time and memory in proportion to its triangles (about 12 microseconds and 2.3 KiB each on a
// build machine, 300 MB at the budget, before the scene uploads it), so a model places at most
// 131,072 triangles (a part counted once for each node that carries it; ten times the largest
// model the scenes ship) and three vertices for each. Every placed vertex, and the placement's
// bounds, lie at most 65,536 units from the origin on each axis, where the figure maker's sums and
// the scenes' framing stay far inside the float range (the shipped models lie within 2 units of
// it); a huge offset made figures whose bounds were no numbers.
inline constexpr uint64_t kMostPlacedTriangles = 131072;
inline constexpr uint64_t kMostPlacedVertices = 3 * kMostPlacedTriangles;
inline constexpr float kFarthestPlacement = 65536.0f;

// What one scene's models may place together: a scene that makes several figures (the chessboard's
// twelve pieces, the carousel and its riders) would otherwise cost each model's budget as many
// times over, minutes and gigabytes before the scene was shown. The models are counted as they are
// read, before any figure is made of them, so a refused making ends within a second.
inline constexpr uint64_t kMostSceneTriangles = 2 * kMostPlacedTriangles;

// The triangles a model places: each part's once for each node that carries it.
uint64_t placedTriangles(const Model& model);

// The models of one scene's making, counted against kMostSceneTriangles.
class SceneModelBudget {
public:
    // Adds the model read from `path`; false once the scene's models together pass the budget, with
    // the log's line that says so ("model: ...").
    bool take(const Model& model, const std::string& path);

private:
    uint64_t triangles_ = 0;
};

// The model in `size` bytes. On success `error` is made empty; on a refusal it holds the sentence
// that says what is wrong and the empty model is returned.
Model parseModel(const uint8_t* bytes, size_t size, std::string& error);

// The model in the file at `path` (UTF-8). "cannot open <path>" when it cannot be opened; a refused
// file gives "<path>: <the refusal>". The empty model in both cases, and the sentence as a line of
// the log ("model: ...").
Model readModel(const std::string& path, std::string& error);

// One world matrix a node, in node order: the node's translation x rotation (its quaternion as
// stored, not normalised) x scale, under its parent's, all under the model's placement (a uniform
// scale by `scale`, then a move by `offset`). A parent index that does not name an earlier node
// counts as none.
std::vector<Mat4> nodeMatrices(const Model& model);

// The model laid out as a model file. Writes what it is given: lists are written with their own
// lengths, so a model that breaks the promises above gives a file the reader refuses. A name longer
// than 65,535 bytes is cut to that.
std::vector<uint8_t> writeModel(const Model& model);

} // namespace zq
