// The model reader under libFuzzer: any bytes give either a model that keeps the reader's promises
// and survives writing and reading back unchanged, or one sentence with the empty model.

#include "scenes/quellis/models/Model.h"
#include "tests/support/FuzzRequire.h"

#include <cmath>
#include <string>

namespace {

bool finite(const zq::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The sign is tested before the cast because -1 as size_t would become the largest value. With
// noneAllowed set, -1 passes as "none", while -2 fails either way.
bool inside(int32_t index, size_t count, bool noneAllowed) {
    return (noneAllowed && index == -1) || (index >= 0 && static_cast<size_t>(index) < count);
}

void checkPromises(const zq::Model& m) {
    require(std::isfinite(m.scale) && m.scale != 0.0f && finite(m.offset) && finite(m.lowest) && finite(m.highest));
    for (const zq::ModelMaterial& material : m.materials)
        require(inside(material.picture, m.pictures.size(), true));
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const zq::ModelNode& node = m.nodes[i];
        // Bounded by i and not by the node count: a parent comes before its child, so node 0 can
        // have no parent but -1 and no chain of parents can loop.
        require(inside(node.parent, i, true));
        require(inside(node.part, m.parts.size(), true));
        require(inside(node.skin, m.skins.size(), true));
        require(finite(node.translation) && finite(node.scale));
        for (float q : node.rotation)
            require(std::isfinite(q));
        // The part and skin indices have passed the checks above, so they can index the lists
        // here. A skinned part's joints count into the skin's own joint list, not into the model's
        // nodes: with a skin of two joints, 0 and 1 pass and 2 fails.
        if (node.part >= 0 && m.parts[static_cast<size_t>(node.part)].skinned) {
            require(node.skin >= 0);
            for (const auto& set : m.parts[static_cast<size_t>(node.part)].joints)
                for (uint16_t j : set)
                    require(j < m.skins[static_cast<size_t>(node.skin)].joints.size());
        }
    }
    for (const zq::ModelPart& part : m.parts) {
        for (const zq::Vec3& p : part.positions)
            require(finite(p));
        require(part.joints.size() == (part.skinned ? part.positions.size() : 0));
        require(part.weights.size() == part.joints.size());
        for (const zq::ModelTriangle& t : part.triangles)
            require(t.a < part.positions.size() && t.b < part.positions.size() && t.c < part.positions.size() &&
                    t.material < m.materials.size());
    }
    for (const zq::ModelSkin& skin : m.skins) {
        require(inside(skin.root, m.nodes.size(), true));
        require(skin.matrices.size() == skin.joints.size());
        for (int32_t joint : skin.joints)
            require(inside(joint, m.nodes.size(), false));
    }
    for (const zq::ModelClip& clip : m.clips)
        for (const zq::ModelChannel& channel : clip.channels) {
            require(inside(channel.node, m.nodes.size(), false) && channel.kind <= 3 && channel.mode <= 2);
            // Mode 2 holds three values where the other modes hold one: three keys of width 4 need
            // 3 * 4 * 3 = 36 values in mode 2, and 12 in mode 0 or 1.
            require(channel.values.size() == channel.times.size() * channel.width * (channel.mode == 2 ? 3 : 1));
            // Equal neighbours pass. A NaN on either side makes the comparison false, so it fails
            // here just as a falling time does.
            for (size_t k = 1; k < channel.times.size(); ++k)
                require(channel.times[k] >= channel.times[k - 1]);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Starts non-empty, so the reader has to clear it itself before a model counts as read.
    std::string error = "before";
    const zq::Model model = zq::parseModel(data, size, error);
    if (!error.empty()) {
        require(zq::writeModel(model) == zq::writeModel(zq::Model{}));
        return 0;
    }
    checkPromises(model);
    const std::vector<uint8_t> written = zq::writeModel(model);
    // Only the flags' other bits are lost in writing, so the written file reads back the same.
    require(written.size() == size);
    const zq::Model again = zq::parseModel(written.data(), written.size(), error);
    require(error.empty() && zq::writeModel(again) == written);
    return 0;
}
