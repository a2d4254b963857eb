#include "scenes/quellis/models/Model.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <ios>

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

// The checks in the file's order; the first refusal ends the parse with its sentence in `error`.
bool parse(Cursor& in, size_t size, Model& model, std::string& error) {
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
    uint32_t nodeCount = 0, partCount = 0, materialCount = 0, pictureCount = 0, skinCount = 0, clipCount = 0;
    in.u32(nodeCount);
    in.u32(partCount);
    in.u32(materialCount);
    in.u32(pictureCount);
    in.u32(skinCount);
    in.u32(clipCount);
    if (size < kHeader)
        return refuse("the model file ends inside its placement");
    in.f32(model.scale);
    in.vec3(model.offset);
    in.vec3(model.lowest);
    in.vec3(model.highest);

    if (in.remaining() / kPictureLeast < pictureCount)
        return refuse("the model file is too short for its pictures");
    model.pictures.resize(pictureCount);
    for (ModelPicture& picture : model.pictures) {
        in.name(picture.name);
        in.bytes(picture.bytes);
        if (!in.ok())
            return refuse("the model file ends inside a picture");
    }

    if (in.remaining() / kMaterialLeast < materialCount)
        return refuse("the model file is too short for its materials");
    model.materials.resize(materialCount);
    for (ModelMaterial& material : model.materials) {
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
    model.nodes.resize(nodeCount);
    for (uint64_t i = 0; i < nodeCount; ++i) {
        ModelNode& node = model.nodes[i];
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
    model.parts.resize(partCount);
    for (ModelPart& part : model.parts) {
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

        part.positions.resize(vertexCount);
        for (Vec3& p : part.positions)
            in.vec3(p);
        if (part.skinned) {
            part.joints.resize(vertexCount);
            for (auto& set : part.joints)
                for (uint16_t& j : set)
                    in.u16(j);
            part.weights.resize(vertexCount);
            for (auto& set : part.weights)
                for (uint32_t& w : set)
                    in.u32(w);
        }
        part.triangles.resize(triangleCount);
        for (ModelTriangle& t : part.triangles) {
            in.u32(t.a);
            in.u32(t.b);
            in.u32(t.c);
            in.u32(t.material);
            for (float& f : t.uv)
                in.f32(f);
            if (t.a >= vertexCount || t.b >= vertexCount || t.c >= vertexCount || t.material >= materialCount)
                return refuse("part " + part.name + " has a triangle naming a vertex or material it lacks");
        }
        if (!in.ok())
            return refuse("the model file ends inside part " + part.name);
        for (const Vec3& p : part.positions)
            if (!finite(p))
                return refuse("part " + part.name + " has a vertex that is not a number");
    }

    if (in.remaining() / kSkinLeast < skinCount)
        return refuse("the model file is too short for its skins");
    model.skins.resize(skinCount);
    for (ModelSkin& skin : model.skins) {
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
    model.clips.resize(clipCount);
    for (ModelClip& clip : model.clips) {
        uint32_t channelCount = 0;
        if (!in.ok() || !in.name(clip.name) || !in.f32(clip.value) || !in.u32(channelCount) ||
            in.remaining() / kChannelLeast < channelCount)
            return refuse("the model file ends inside a clip");
        clip.channels.resize(channelCount);
        for (ModelChannel& channel : clip.channels) {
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

Model parseModel(const uint8_t* bytes, size_t size, std::string& error) {
    Cursor in(bytes, bytes == nullptr ? 0 : size);
    Model model;
    if (!parse(in, bytes == nullptr ? 0 : size, model, error))
        return Model{};
    return model;
}

Model readModel(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return Model{};
    }
    // The whole file at once; a file that cannot be sized or read through counts as not opened.
    std::vector<uint8_t> bytes;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    if (length < 0 || !file) {
        error = "cannot open " + path;
        return Model{};
    }
    bytes.resize(static_cast<size_t>(length));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        error = "cannot open " + path;
        return Model{};
    }
    Model model = parseModel(bytes.data(), bytes.size(), error);
    if (model.nodes.empty() && !error.empty())
        error = path + ": " + error;
    return model;
}

} // namespace zq
