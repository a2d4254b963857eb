/*
 * Serialises a Model into one flat little-endian byte vector. writeModel puts down a fixed header
 * with the element counts, then the element lists one after another, all through an Out that only
 * appends. Nothing is padded, aligned or indexed by offset, so a reader has to walk the bytes in
 * the same order, and any change to the order or width of a field changes the format.
 */
#include "scenes/quellis/models/Model.h"

#include <algorithm>
#include <cstring>

namespace zq {

namespace {

class Out {
public:
    std::vector<uint8_t> bytes;

    void u8(uint8_t v) { bytes.push_back(v); }
    // Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            u8(static_cast<uint8_t>(v >> shift));
    }
    // The cast keeps the two's complement bits, so -1 is written as FF FF FF FF.
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) {
        uint32_t u;
        // Copies the bit pattern rather than converting the number, so 1.0f is written as
        // 0x3F800000 and negative zero and NaN keep their bits.
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void vec3(const Vec3& v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void name(const std::string& text) {
        // The length prefix has 16 bits, so longer text is cut to 65535 bytes; prefix and text use
        // the same count and stay in step. The cut is by bytes, not characters.
        const size_t count = std::min<size_t>(text.size(), 65535);
        u16(static_cast<uint16_t>(count));
        bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
    }
};

} // namespace

std::vector<uint8_t> writeModel(const Model& model) {
    Out out;
    out.bytes.insert(out.bytes.end(), {'Z', 'Q', 'M', '2'});
    out.u32(1);
    // The counts come in a different order from the lists below, which start with pictures and
    // materials. The header takes 72 bytes in all.
    out.u32(static_cast<uint32_t>(model.nodes.size()));
    out.u32(static_cast<uint32_t>(model.parts.size()));
    out.u32(static_cast<uint32_t>(model.materials.size()));
    out.u32(static_cast<uint32_t>(model.pictures.size()));
    out.u32(static_cast<uint32_t>(model.skins.size()));
    out.u32(static_cast<uint32_t>(model.clips.size()));
    out.f32(model.scale);
    out.vec3(model.offset);
    out.vec3(model.lowest);
    out.vec3(model.highest);

    for (const ModelPicture& picture : model.pictures) {
        out.name(picture.name);
        out.u32(static_cast<uint32_t>(picture.bytes.size()));
        out.bytes.insert(out.bytes.end(), picture.bytes.begin(), picture.bytes.end());
    }
    for (const ModelMaterial& material : model.materials) {
        out.name(material.name);
        for (uint32_t word : material.values)
            out.u32(word);
        out.i32(material.picture);
    }
    for (const ModelNode& node : model.nodes) {
        out.name(node.name);
        out.i32(node.parent);
        out.i32(node.part);
        out.i32(node.skin);
        out.vec3(node.translation);
        for (float q : node.rotation)
            out.f32(q);
        out.vec3(node.scale);
    }
    for (const ModelPart& part : model.parts) {
        out.name(part.name);
        out.u32(static_cast<uint32_t>(part.positions.size()));
        out.u32(static_cast<uint32_t>(part.triangles.size()));
        // Tells a reader whether the joint and weight blocks follow the positions.
        out.u32(part.skinned ? 1u : 0u);
        for (const Vec3& p : part.positions)
            out.vec3(p);
        if (part.skinned) {
            // A skinned part carries one joint and weight set a vertex; missing ones are written 0.
            for (size_t v = 0; v < part.positions.size(); ++v)
                for (int k = 0; k < 4; ++k)
                    out.u16(v < part.joints.size() ? part.joints[v][k] : 0);
            for (size_t v = 0; v < part.positions.size(); ++v)
                for (int k = 0; k < 4; ++k)
                    out.u32(v < part.weights.size() ? part.weights[v][k] : 0);
        }
        for (const ModelTriangle& t : part.triangles) {
            out.u32(t.a);
            out.u32(t.b);
            out.u32(t.c);
            out.u32(t.material);
            for (float f : t.uv)
                out.f32(f);
        }
    }
    for (const ModelSkin& skin : model.skins) {
        out.u32(static_cast<uint32_t>(skin.joints.size()));
        out.i32(skin.root);
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            out.i32(skin.joints[j]);
            // A joint without a matrix gets sixteen zeros, so each joint takes 68 bytes.
            for (int k = 0; k < 16; ++k)
                out.f32(j < skin.matrices.size() ? skin.matrices[j].m[k] : 0.0f);
        }
    }
    for (const ModelClip& clip : model.clips) {
        out.name(clip.name);
        out.f32(clip.value);
        out.u32(static_cast<uint32_t>(clip.channels.size()));
        for (const ModelChannel& channel : clip.channels) {
            out.i32(channel.node);
            out.u8(channel.kind);
            out.u8(channel.mode);
            out.u16(channel.width);
            // This counts the times only; the values follow without a count of their own.
            out.u32(static_cast<uint32_t>(channel.times.size()));
            for (float t : channel.times)
                out.f32(t);
            for (float v : channel.values)
                out.f32(v);
        }
    }
    // A member is not moved implicitly on return, so without std::move the whole buffer would be
    // copied.
    return std::move(out.bytes);
}

} // namespace zq
