// A bicubic Bézier patch evaluated at one parameter point: its position and unit normal.

#include "scenes/quellis/patches/PatchMaker.h"

#include <cmath>

namespace zq {
namespace {

struct Weights {
    float b[4];
    float d[4];
};

Weights bernstein(float t) {
    const float s = 1.0f - t;
    return {{s * s * s, 3.0f * t * s * s, 3.0f * t * t * s, t * t * t},
            {-3.0f * s * s, 3.0f * s * s - 6.0f * t * s, 6.0f * t * s - 3.0f * t * t, 3.0f * t * t}};
}

struct Derivatives {
    Vec3 position;
    Vec3 pu;
    Vec3 pv;
};

Derivatives derivatives(const PatchRecord& patch, float u, float v) {
    const Weights wu = bernstein(u);
    const Weights wv = bernstein(v);
    Derivatives out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const Vec3& p = patch.points[4 * r + c];
            const float bb = wv.b[r] * wu.b[c];
            const float bd = wv.b[r] * wu.d[c];
            const float db = wv.d[r] * wu.b[c];
            out.position = {out.position.x + bb * p.x, out.position.y + bb * p.y, out.position.z + bb * p.z};
            out.pu = {out.pu.x + bd * p.x, out.pu.y + bd * p.y, out.pu.z + bd * p.z};
            out.pv = {out.pv.x + db * p.x, out.pv.y + db * p.y, out.pv.z + db * p.z};
        }
    }
    return out;
}

// Pu x Pv made unit, or false when it is too short to say a direction.
bool unitNormal(const Derivatives& d, Vec3& normal) {
    const Vec3 n{d.pu.y * d.pv.z - d.pu.z * d.pv.y, d.pu.z * d.pv.x - d.pu.x * d.pv.z,
                 d.pu.x * d.pv.y - d.pu.y * d.pv.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 1e-12f))
        return false;
    normal = {n.x / length, n.y / length, n.z / length};
    return true;
}

} // namespace

PatchSample evaluatePatch(const PatchRecord& patch, float u, float v) {
    const Derivatives first = derivatives(patch, u, v);
    PatchSample sample{first.position, {}};
    if (unitNormal(first, sample.normal))
        return sample;
    // A collapsed edge or corner: the tangent plane a little way in stands for it.
    const Derivatives inward = derivatives(patch, 0.998f * u + 0.001f, 0.998f * v + 0.001f);
    if (!unitNormal(inward, sample.normal))
        sample.normal = {};
    return sample;
}

} // namespace zq
