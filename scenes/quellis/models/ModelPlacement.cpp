/*
 * Builds each node's matrix from its translation, rotation and scale, chains it under its parent's
 * in one pass through the list, then puts the model's placement in front of every result.
 */
#include "scenes/quellis/models/Model.h"

namespace zq {

namespace {

Mat4 localMatrix(const ModelNode& node)
{
    const float x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    const float sx = node.scale.x, sy = node.scale.y, sz = node.scale.z;
    Mat4 r;
    float* m = r.m;
    // Elements 0 to 2, 4 to 6 and 8 to 10 are the turned x, y and z axes, each times its own
    // scale. An all-zero quaternion leaves the axes unturned.
    m[0] = sx * (1.0f - 2.0f * (y * y + z * z));
    m[1] = sx * (2.0f * (x * y + z * w));
    m[2] = sx * (2.0f * (x * z - y * w));
    m[4] = sy * (2.0f * (x * y - z * w));
    m[5] = sy * (1.0f - 2.0f * (x * x + z * z));
    m[6] = sy * (2.0f * (y * z + x * w));
    m[8] = sz * (2.0f * (x * z + y * w));
    m[9] = sz * (2.0f * (y * z - x * w));
    m[10] = sz * (1.0f - 2.0f * (x * x + y * y));
    m[12] = node.translation.x;
    m[13] = node.translation.y;
    m[14] = node.translation.z;
    m[15] = 1.0f;
    return r;
}

} // namespace

std::vector<Mat4> nodeMatrices(const Model& model)
{
    const size_t n = model.nodes.size();
    std::vector<Mat4> world(n);
    for (size_t i = 0; i < n; ++i) {
        const ModelNode& node = model.nodes[i];
        const Mat4 local = localMatrix(node);
        // Only an earlier parent already has its world matrix; this also rules out cycles.
        const bool hasParent = node.parent >= 0 && static_cast<size_t>(node.parent) < i;
        world[i] = hasParent ? multiply(world[static_cast<size_t>(node.parent)], local) : local;
    }
    Mat4 placement;
    placement.m[0] = placement.m[5] = placement.m[10] = model.scale;
    placement.m[12] = model.offset.x;
    placement.m[13] = model.offset.y;
    placement.m[14] = model.offset.z;
    placement.m[15] = 1.0f;
    // Applied after the chain is complete: inside the loop above, a child would inherit its
    // parent's placement and take it twice, so a scale of 2 would become 4.
    for (Mat4& m : world)
        m = multiply(placement, m);
    return world;
}

} // namespace zq
