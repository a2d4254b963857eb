#pragma once
// The patch maker's analysis of a mesh: the angle limits that follow from the sharpness, and the
// decisions they lead to (crease edges, corner vertices, quad pairs). Run by patchPass on the
// thread that makes a scene; pure functions.

#include "scenes/quellis/patches/PatchConstruction.h"

namespace zq {

// In degrees. A limit above 180 (360 for the cone) switches its test off.
struct PatchLimits {
    float crease = 0.0f; // the angle between two face normals above which their edge is a crease
    float turn = 0.0f;   // the bend of a crease line above which its vertex is a corner
    float cone = 0.0f;   // the shortfall of a vertex's angle sum below 360 above which it is a corner
};

// The sharpness brought into [0, 1] (NaN or infinite: 0.5).
float clampSharpness(float sharpness);
// The limits of a sharpness, after clampSharpness.
PatchLimits patchLimits(float sharpness);

} // namespace zq
