#include "scenes/quellis/models/Model.h"

#include "host/Files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

namespace zq {

namespace {

// The smallest number of bytes each record can take, for testing a count against what remains.
constexpr uint64_t kPictureLeast = 6;
constexpr uint64_t kMaterialLeast = 22;
constexpr uint64_t kNodeLeast = 54;
constexpr uint64_t kPartLeast = 14;
constexpr uint64_t kSkinLeast = 8;
constexpr uint64_t kClipLeast = 10;
constexpr uint64_t kChannelLeast = 12;
constexpr uint64_t kSkinnedVertex = 12 + 8 + 16;
constexpr uint64_t kPlainVertex = 12;
constexpr uint64_t kTriangle = 40;
constexpr uint64_t kJoint = 4 + 64;
constexpr size_t kHeader = 72;
// Far above any model the scenes carry; a longer file is refused before it is read.
constexpr uint64_t kLargestModelFile = uint64_t{256} << 20;

// Reads little-endian fields one after another. A read that finds too few bytes, or comes after
// one that did, fails and leaves its destination as it was.
class Cursor {
public:
    Cursor(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool ok() const { return ok_; }
    uint64_t remaining() const { return size_ - position_; }

    bool block(void* destination, uint64_t count) {
        if (!ok_ || remaining() < count)
            return ok_ = false;
        if (count != 0)
            std::memcpy(destination, bytes_ + position_, count);
        position_ += count;
        return true;
    }
    bool u8(uint8_t& v) { return block(&v, 1); }
    bool u16(uint16_t& v) {
        uint8_t b[2];
        if (!block(b, 2))
            return false;
        v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool u32(uint32_t& v) {
        uint8_t b[4];
        if (!block(b, 4))
            return false;
        v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
        return true;
    }
    bool i32(int32_t& v) {
        uint32_t u = 0;
        if (!u32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool f32(float& v) {
        uint32_t u = 0;
        if (!u32(u))
            return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool vec3(Vec3& v) {
        bool r = f32(v.x);
        r = f32(v.y) && r;
        return f32(v.z) && r;
    }
    // A uint16 byte count, then that many bytes of text; the text is sized only once they are there.
    bool name(std::string& text) {
        uint16_t count = 0;
        if (!u16(count))
            return false;
        if (!ok_ || remaining() < count)
            return ok_ = false;
        text.assign(reinterpret_cast<const char*>(bytes_ + position_), count);
        position_ += count;
        return true;
    }
    // A uint32 byte count, then those bytes.
    bool bytes(std::vector<uint8_t>& out) {
        uint32_t count = 0;
        if (!u32(count))
            return false;
        if (!ok_ || remaining() < count)
            return ok_ = false;
        out.assign(bytes_ + position_, bytes_ + position_ + count);
        position_ += count;
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t position_ = 0;
    bool ok_ = true;
};

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An index that may be -1 for none, against a list of `count` rows.
bool holds(int32_t index, uint64_t count) {
    return index >= -1 && (index == -1 || static_cast<uint64_t>(index) < count);
}

// Inside the room the scenes place figures in, on every axis.
bool near(const Vec3& v) {
    return std::fabs(v.x) <= kFarthestPlacement && std::fabs(v.y) <= kFarthestPlacement &&
           std::fabs(v.z) <= kFarthestPlacement;
}

// What the scenes would make of the model: at most the figure budget of triangles and vertices,
// every vertex placed by its node inside the room. Refusal sentences in `error`. Counted first, so
// that no more vertices are placed than the budget allows.
bool placeable(const Model& model, std::string& error) {
    uint64_t vertices = 0;
    for (const ModelNode& node : model.nodes)
        if (node.part != -1)
            vertices += model.parts[static_cast<size_t>(node.part)].positions.size();
    const uint64_t triangles = placedTriangles(model);
    if (triangles > kMostPlacedTriangles) {
        error = "the model places " + std::to_string(triangles) + " triangles, more than the " +
                std::to_string(kMostPlacedTriangles) + " a figure may have";
        return false;
    }
    if (vertices > kMostPlacedVertices) {
        error = "the model places " + std::to_string(vertices) + " vertices, more than the " +
                std::to_string(kMostPlacedVertices) + " a figure may have";
        return false;
    }
    const std::vector<Mat4> world = nodeMatrices(model);
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ModelNode& node = model.nodes[i];
        if (node.part == -1)
            continue;
        for (const Vec3& p : model.parts[static_cast<size_t>(node.part)].positions) {
            // A coordinate that overflowed, or came of an infinite times a zero, fails the test too.
            if (!near(transformPoint(world[i], p))) {
                // The node's own matrices without the header's scale and offset tell which is at fault.
                Model unplaced;
                unplaced.nodes = model.nodes;
                if (near(transformPoint(nodeMatrices(unplaced)[i], p)))
                    error = "the header's placement (its scale and offset) puts a vertex of node " + node.name +
                            " more than 65536 units from the origin";
                else
                    error = "node " + node.name + " places a vertex more than 65536 units from the origin";
                return false;
            }
        }
    }
    return true;
}

// The six counts of the header.
struct Counts {
    uint32_t nodes = 0, parts = 0, materials = 0, pictures = 0, skins = 0, clips = 0;
};

// Rows for a list of `count` records, which the bytes left (`left`) have been found able to hold at
// the records' smallest size. The list is sized for its whole count only once the file has shown it
// fills it: first for as many rows as the bytes left would take in memory, then, when the records
// keep coming, for the count. So a count the file does not back never costs more than the file.
template <class T>
void startList(std::vector<T>& list, uint64_t count, uint64_t left) {
    list.reserve(static_cast<size_t>(std::min<uint64_t>(count, left / sizeof(T) + 1)));
}
template <class T>
T& addRow(std::vector<T>& list, uint64_t count) {
    if (list.size() == list.capacity())
        list.reserve(static_cast<size_t>(count));
    return list.emplace_back();
}

// The header of a file of `size` bytes from `in`, which may hold only the header's bytes: the
// magic, the version, the counts and the placement, and the counts together against the bytes
// after the header, so that no list is sized, and no byte after the header need be read, for a
// file that cannot hold them all.
bool parseHeader(Cursor& in, uint64_t size, Model& model, Counts& counts, std::string& error) {
    auto refuse = [&error](std::string sentence) {
        error = std::move(sentence);
        return false;
    };

    char magic[4] = {};
    if (size < 4 || !in.block(magic, 4) || std::memcmp(magic, "ZQM2", 4) != 0)
        return refuse("not a ZQ model file (no ZQM2 at its start)");
    uint32_t version = 0;
    if (size >= 8)
        in.u32(version);
    if (version != 1)
        return refuse("a ZQ model file of version " + std::to_string(version) + ", not 1");
    if (size < 32)
        return refuse("the model file ends inside its counts");
    in.u32(counts.nodes);
    in.u32(counts.parts);
    in.u32(counts.materials);
    in.u32(counts.pictures);
    in.u32(counts.skins);
    in.u32(counts.clips);
    if (size < kHeader)
        return refuse("the model file ends inside its placement");
    in.f32(model.scale);
    in.vec3(model.offset);
    in.vec3(model.lowest);
    in.vec3(model.highest);
    // The figures are scaled and moved by these, and the carousel frames its riders by the bounds.
    if (!std::isfinite(model.scale) || !finite(model.offset) || !finite(model.lowest) || !finite(model.highest))
        return refuse("the model is placed by a value that is not a number");
    if (model.scale == 0.0f)
        return refuse("the model is placed at a scale of 0");
    if (!near(model.lowest) || !near(model.highest))
        return refuse("the model's bounds lie more than 65536 units from the origin");

    // Each section's records at their smallest, after those of the sections before it.
    const struct {
        uint64_t count;
        uint64_t least;
        const char* sentence;
    } sections[] = {
        {counts.pictures, kPictureLeast, "the model file is too short for its pictures"},
        {counts.materials, kMaterialLeast, "the model file is too short for its materials"},
        {counts.nodes, kNodeLeast, "the model file is too short for its nodes"},
        {counts.parts, kPartLeast, "the model file is too short for its parts"},
        {counts.skins, kSkinLeast, "the model file is too short for its skins"},
        {counts.clips, kClipLeast, "the model file is too short for its clips"},
    };
    uint64_t left = size - kHeader;
    for (const auto& section : sections) {
        if (left / section.least < section.count)
            return refuse(section.sentence);
        left -= section.count * section.least;
    }
    return true;
}

// The checks in the file's order; the first refusal ends the parse with its sentence in `error`.
bool parse(Cursor& in, size_t size, Model& model, std::string& error) {
    auto refuse = [&error](std::string sentence) {
        error = std::move(sentence);
        return false;
    };

    Counts counts;
    if (!parseHeader(in, size, model, counts, error))
        return false;
    const uint32_t nodeCount = counts.nodes, partCount = counts.parts, materialCount = counts.materials,
                   pictureCount = counts.pictures, skinCount = counts.skins, clipCount = counts.clips;

    startList(model.pictures, pictureCount, in.remaining());
    for (uint64_t i = 0; i < pictureCount; ++i) {
        ModelPicture& picture = addRow(model.pictures, pictureCount);
        in.name(picture.name);
        in.bytes(picture.bytes);
        if (!in.ok())
            return refuse("the model file ends inside a picture");
    }

    if (in.remaining() / kMaterialLeast < materialCount)
        return refuse("the model file is too short for its materials");
    startList(model.materials, materialCount, in.remaining());
    for (uint64_t m = 0; m < materialCount; ++m) {
        ModelMaterial& material = addRow(model.materials, materialCount);
        in.name(material.name);
        for (uint32_t& word : material.values)
            in.u32(word);
        in.i32(material.picture);
        if (!in.ok())
            return refuse("the model file ends inside a material");
        if (!holds(material.picture, pictureCount))
            return refuse("material " + material.name + " names a picture the file does not hold");
    }

    if (in.remaining() / kNodeLeast < nodeCount)
        return refuse("the model file is too short for its nodes");
    startList(model.nodes, nodeCount, in.remaining());
    for (uint64_t i = 0; i < nodeCount; ++i) {
        ModelNode& node = addRow(model.nodes, nodeCount);
        in.name(node.name);
        in.i32(node.parent);
        in.i32(node.part);
        in.i32(node.skin);
        in.vec3(node.translation);
        for (float& q : node.rotation)
            in.f32(q);
        in.vec3(node.scale);
        if (!in.ok())
            return refuse("the model file ends inside a node");
        if (!holds(node.parent, i) || !holds(node.part, partCount) || !holds(node.skin, skinCount))
            return refuse("node " + node.name + " names a parent, part or skin the file does not hold");
        bool placed = finite(node.translation) && finite(node.scale);
        for (float q : node.rotation)
            placed = placed && std::isfinite(q);
        if (!placed)
            return refuse("node " + node.name + " is placed by a value that is not a number");
    }

    if (in.remaining() / kPartLeast < partCount)
        return refuse("the model file is too short for its parts");
    startList(model.parts, partCount, in.remaining());
    for (uint64_t p = 0; p < partCount; ++p) {
        ModelPart& part = addRow(model.parts, partCount);
        uint32_t vertexCount = 0, triangleCount = 0, flags = 0;
        in.name(part.name);
        in.u32(vertexCount);
        in.u32(triangleCount);
        in.u32(flags);
        if (!in.ok())
            return refuse("the model file ends inside a part");
        part.skinned = (flags & 1u) != 0;
        const uint64_t left = in.remaining();
        if (left / (part.skinned ? kSkinnedVertex : kPlainVertex) < vertexCount || left / kTriangle < triangleCount)
            return refuse("part " + part.name + " is longer than the file");

        // Rows that a failed read would leave zero are not made: the part is refused either way.
        startList(part.positions, vertexCount, in.remaining());
        for (uint64_t v = 0; v < vertexCount && in.ok(); ++v)
            in.vec3(addRow(part.positions, vertexCount));
        if (part.skinned) {
            startList(part.joints, vertexCount, in.remaining());
            for (uint64_t v = 0; v < vertexCount && in.ok(); ++v)
                for (uint16_t& j : addRow(part.joints, vertexCount))
                    in.u16(j);
            startList(part.weights, vertexCount, in.remaining());
            for (uint64_t v = 0; v < vertexCount && in.ok(); ++v)
                for (uint32_t& w : addRow(part.weights, vertexCount))
                    in.u32(w);
        }
        // After a failed read every later triangle would be all zeros, which passes or fails the
        // test below as the first one did.
        startList(part.triangles, triangleCount, in.remaining());
        for (uint64_t k = 0; k < triangleCount; ++k) {
            ModelTriangle& t = addRow(part.triangles, triangleCount);
            in.u32(t.a);
            in.u32(t.b);
            in.u32(t.c);
            in.u32(t.material);
            for (float& f : t.uv)
                in.f32(f);
            if (t.a >= vertexCount || t.b >= vertexCount || t.c >= vertexCount || t.material >= materialCount)
                return refuse("part " + part.name + " has a triangle naming a vertex or material it lacks");
            if (!in.ok())
                break;
        }
        if (!in.ok())
            return refuse("the model file ends inside part " + part.name);
        for (const Vec3& p : part.positions)
            if (!finite(p))
                return refuse("part " + part.name + " has a vertex that is not a number");
    }

    if (!placeable(model, error))
        return false;

    if (in.remaining() / kSkinLeast < skinCount)
        return refuse("the model file is too short for its skins");
    startList(model.skins, skinCount, in.remaining());
    for (uint64_t k = 0; k < skinCount; ++k) {
        ModelSkin& skin = addRow(model.skins, skinCount);
        uint32_t jointCount = 0;
        if (!in.ok() || !in.u32(jointCount) || !in.i32(skin.root) || in.remaining() / kJoint < jointCount)
            return refuse("the model file ends inside a skin");
        skin.joints.resize(jointCount);
        skin.matrices.resize(jointCount);
        for (uint64_t j = 0; j < jointCount; ++j) {
            in.i32(skin.joints[j]);
            for (float& f : skin.matrices[j].m)
                in.f32(f);
            if (skin.joints[j] < 0 || static_cast<uint64_t>(skin.joints[j]) >= nodeCount)
                return refuse("a skin names a joint the file does not hold");
        }
        if (!holds(skin.root, nodeCount))
            return refuse("a skin names a root the file does not hold");
    }

    for (const ModelNode& node : model.nodes) {
        if (node.part == -1 || !model.parts[static_cast<size_t>(node.part)].skinned)
            continue;
        if (node.skin == -1)
            return refuse("node " + node.name + " holds a skinned part but no skin");
        const uint64_t joints = model.skins[static_cast<size_t>(node.skin)].joints.size();
        for (const auto& set : model.parts[static_cast<size_t>(node.part)].joints)
            for (uint16_t j : set)
                if (j >= joints)
                    return refuse("node " + node.name + "'s part names a joint its skin lacks");
    }

    if (in.remaining() / kClipLeast < clipCount)
        return refuse("the model file is too short for its clips");
    startList(model.clips, clipCount, in.remaining());
    for (uint64_t c = 0; c < clipCount; ++c) {
        ModelClip& clip = addRow(model.clips, clipCount);
        uint32_t channelCount = 0;
        if (!in.ok() || !in.name(clip.name) || !in.f32(clip.value) || !in.u32(channelCount) ||
            in.remaining() / kChannelLeast < channelCount)
            return refuse("the model file ends inside a clip");
        startList(clip.channels, channelCount, in.remaining());
        for (uint64_t h = 0; h < channelCount; ++h) {
            ModelChannel& channel = addRow(clip.channels, channelCount);
            uint32_t keys = 0;
            if (!in.ok() || !in.i32(channel.node) || !in.u8(channel.kind) || !in.u8(channel.mode) ||
                !in.u16(channel.width) || !in.u32(keys))
                return refuse("clip " + clip.name + " ends inside a channel");
            if (channel.node < 0 || static_cast<uint64_t>(channel.node) >= nodeCount || channel.kind > 3 ||
                channel.mode > 2)
                return refuse("clip " + clip.name + " has a channel the file cannot hold");
            const uint64_t values = uint64_t{keys} * channel.width * (channel.mode == 2 ? 3u : 1u);
            if (in.remaining() / 4 < values + keys)
                return refuse("clip " + clip.name + " is longer than the file");
            channel.times.resize(keys);
            for (float& t : channel.times)
                in.f32(t);
            channel.values.resize(values);
            for (float& v : channel.values)
                in.f32(v);
            // A time that is not a number on either side of a step counts as falling.
            for (size_t k = 1; k < channel.times.size(); ++k)
                if (!(channel.times[k] >= channel.times[k - 1]))
                    return refuse("clip " + clip.name + " has a channel whose times fall");
        }
    }

    if (!in.ok())
        return refuse("the model file ends early");
    if (in.remaining() != 0)
        return refuse("the model file has bytes after its end");
    error.clear();
    return true;
}

} // namespace

uint64_t placedTriangles(const Model& model) {
    uint64_t triangles = 0;
    for (const ModelNode& node : model.nodes)
        if (node.part >= 0 && static_cast<size_t>(node.part) < model.parts.size())
            triangles += model.parts[static_cast<size_t>(node.part)].triangles.size();
    return triangles;
}

bool SceneModelBudget::take(const Model& model, const std::string& path) {
    triangles_ += placedTriangles(model);
    if (triangles_ <= kMostSceneTriangles)
        return true;
    std::printf("model: %s: with it the scene's models place %llu triangles, more than the %llu one scene may "
                "have\n",
                path.c_str(), static_cast<unsigned long long>(triangles_),
                static_cast<unsigned long long>(kMostSceneTriangles));
    return false;
}

Model parseModel(const uint8_t* bytes, size_t size, std::string& error) {
    Cursor in(bytes, bytes == nullptr ? 0 : size);
    Model model;
    if (!parse(in, bytes == nullptr ? 0 : size, model, error))
        return Model{};
    return model;
}

namespace {

// A scene that cannot have its model only says that something it needed could not be made ready;
// the reason is in the log.
void logRefusal(const std::string& error) {
    std::printf("model: %s\n", error.c_str());
}

} // namespace

Model readModel(const std::string& path, std::string& error) {
    // The header is judged first, against the file's size, so that nothing more is read of a file
    // that is not a model or cannot hold its counts.
    std::string refusal;
    const auto judgeHeader = [&refusal](std::span<const std::byte> head, uint64_t size) {
        Cursor in(reinterpret_cast<const uint8_t*>(head.data()), head.size());
        Model placement;
        Counts counts;
        return parseHeader(in, size, placement, counts, refusal);
    };
    std::vector<uint8_t> bytes;
    int failure = 0;
    if (!orv::host::readWholeFile(path, kLargestModelFile, bytes, failure, kHeader, judgeHeader)) {
        if (!refusal.empty())
            error = path + ": " + refusal;
        else if (failure == EFBIG)
            error = path + ": the model file is larger than 256 MiB";
        else
            error = "cannot open " + path;
        logRefusal(error);
        return Model{};
    }
    Model model = parseModel(bytes.data(), bytes.size(), error);
    if (model.nodes.empty() && !error.empty()) {
        error = path + ": " + error;
        logRefusal(error);
    }
    return model;
}

} // namespace zq
