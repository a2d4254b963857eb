/*
 * Turns a model into one figure of curved patches, node by node. Each node's part is moved by that
 * node's world matrix, split into pieces and gathered into groups, and the same placed positions
 * are then cut into patches, so group bounds and control points share one space. A
 * triangle-to-group table ties each patch back to its group. Patches wait in one list per group
 * and are joined at the end, so the result holds them in group order.
 */
#include "scenes/quellis/figures/Figure.h"

#include "scenes/quellis/patches/PatchMaker.h"

#include <algorithm>
#include <cstring>

namespace zq {

namespace {

float sharpnessFor(const std::string& name, const FigureOptions& options)
{
    // The last matching row wins: with a default of 0.5 and two rows for one node, 0.2 then 0.8,
    // the node gets 0.8.
    float sharpness = options.sharpness;
    for (const FigureOverride& row : options.overrides)
        if (row.node == name)
            sharpness = row.sharpness;
    return sharpness;
}

void widen(Vec3& lowest, Vec3& highest, const Vec3& p)
{
    lowest = {std::min(lowest.x, p.x), std::min(lowest.y, p.y), std::min(lowest.z, p.z)};
    highest = {std::max(highest.x, p.x), std::max(highest.y, p.y), std::max(highest.z, p.z)};
}

} // namespace

Figure buildFigure(const Model& model, const FigureOptions& options)
{
    Figure figure;
    // Inverted bounds, so the first control point widened in replaces both corners.
    figure.lowest = {1e30f, 1e30f, 1e30f};
    figure.highest = {-1e30f, -1e30f, -1e30f};
    const std::vector<Mat4> world = nodeMatrices(model);
    std::vector<std::vector<FigurePatch>> patchesOfGroup;

    for (size_t c = 0; c < model.nodes.size(); ++c) {
        const ModelNode& node = model.nodes[c];
        if (node.part < 0 || static_cast<size_t>(node.part) >= model.parts.size())
            continue;
        const ModelPart& part = model.parts[static_cast<size_t>(node.part)];
        std::vector<Vec3> placed(part.positions.size());
        for (size_t v = 0; v < placed.size(); ++v)
            placed[v] = transformPoint(world[c], part.positions[v]);
        const std::vector<MeshPiece> pieces =
            splitMesh(placed.data(), placed.size(), part.triangles.data(), part.triangles.size());
        const std::vector<std::vector<uint32_t>> groups = groupPieces(pieces.data(), pieces.size(), 0.5f);

        // Holds figure-wide group indices, not indices local to the node, because patches of all
        // nodes share one numbering.
        std::vector<uint32_t> groupOfTriangle(part.triangles.size(), 0);
        for (const std::vector<uint32_t>& members : groups) {
            FigureGroup group;
            group.node = static_cast<uint32_t>(c);
            group.pieces = members;
            group.lowest = pieces[members.front()].lowest;
            group.highest = pieces[members.front()].highest;
            // Taken before the push, so it is the new group's own index. `patchesOfGroup` must
            // grow in step with `figure.groups`: if the first node makes two groups, the next
            // node's start at 2 in both.
            const uint32_t index = static_cast<uint32_t>(figure.groups.size());
            for (uint32_t p : members) {
                widen(group.lowest, group.highest, pieces[p].lowest);
                widen(group.lowest, group.highest, pieces[p].highest);
                group.triangles += static_cast<uint32_t>(pieces[p].triangles.size());
                for (uint32_t t : pieces[p].triangles)
                    groupOfTriangle[t] = index;
            }
            figure.groups.push_back(std::move(group));
            patchesOfGroup.emplace_back();
        }
        if (groups.empty())
            continue;

        PatchOptions patchOptions;
        patchOptions.sharpness = sharpnessFor(node.name, options);
        patchOptions.iterations = 4;
        patchOptions.offsetScale = 0.3f;
        patchOptions.makeQuads = true;
        const std::vector<PatchRecord> records = makePatches(placed, part.triangles, patchOptions);
        for (const PatchRecord& record : records) {
            FigurePatch patch;
            for (int k = 0; k < 16; ++k) {
                patch.points[k] = record.points[static_cast<size_t>(k)];
                widen(figure.lowest, figure.highest, patch.points[k]);
            }
            std::memcpy(patch.uv, record.uv.data(), sizeof patch.uv);
            // Every record's source triangle is usable, so it lies in a piece of this node.
            patch.group = record.triangle < groupOfTriangle.size() ? groupOfTriangle[record.triangle] : 0;
            patchesOfGroup[patch.group].push_back(patch);
        }
    }

    // Lists of 3, 0 and 2 patches give a total of 5, with the third group's patches starting at
    // index 3.
    size_t total = 0;
    for (const std::vector<FigurePatch>& list : patchesOfGroup)
        total += list.size();
    figure.patches.reserve(total);
    for (const std::vector<FigurePatch>& list : patchesOfGroup)
        figure.patches.insert(figure.patches.end(), list.begin(), list.end());
    // Without patches the bounds would still be inverted, so they collapse to a single point.
    if (figure.patches.empty())
        figure.lowest = figure.highest = Vec3{};
    return figure;
}

} // namespace zq
