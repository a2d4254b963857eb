#version 460
#extension GL_GOOGLE_include_directive : require
// The floor of flow lines: the streamlines of an even stream parted by a round pillar under the
// shells (the potential flow past a cylinder). Each instance is one short piece of one of 66
// lines, a square of four vertices widened on the screen; neighbouring pieces share their ends,
// so a line is drawn once everywhere.
#define RINGS_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/linkedrings/RingsCommon.glsl"

layout(location = 0) out vec3 colour;
layout(location = 1) out float across;
layout(location = 2) out float halfWidth;
layout(location = 3) out float along; // the flow's potential, for the bars

const int kLines = 66;
const int kPieces = 733;
const float kPillar = 1.55;       // the pillar's radius
const float kLineSpacing = 0.4; // of the stream function between lines
const float kReach = 26.0;       // of the potential each way
const float kThread = 0.011;

vec2 times(vec2 a, vec2 b) {
    return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}
vec2 divided(vec2 a, vec2 b) {
    return vec2(a.x * b.x + a.y * b.y, a.y * b.x - a.x * b.y) / dot(b, b);
}
vec2 squareRoot(vec2 a) {
    const float r = length(a);
    const float re = sqrt(max(0.5 * (r + a.x), 0.0));
    const float im = sqrt(max(0.5 * (r - a.x), 0.0));
    return vec2(re, a.y < 0.0 ? -im : im);
}

// The point of the floor where the complex potential z + R^2 / z takes the value w, outside the
// pillar.
vec2 pointOfPotential(vec2 w) {
    const vec2 root = squareRoot(times(w, w) - vec2(4.0 * kPillar * kPillar, 0.0));
    const vec2 a = 0.5 * (w + root), b = 0.5 * (w - root);
    return dot(a, a) >= dot(b, b) ? a : b;
}

void main() {
    const int line = gl_InstanceIndex / kPieces;
    const int piece = gl_InstanceIndex % kPieces + (gl_VertexIndex >> 1);
    const float side = (gl_VertexIndex & 1) == 0 ? -1.0 : 1.0;
    const float psi = (float(line) + 0.5 - 0.5 * float(kLines)) * kLineSpacing;
    const float phi = (float(piece) / float(kPieces) * 2.0 - 1.0) * kReach;

    const vec2 z = pointOfPotential(vec2(phi, psi));
    // The stream's direction here: dz/dphi = 1 / (1 - R^2 / z^2).
    const vec2 slope = divided(vec2(1.0, 0.0), vec2(1.0, 0.0) - divided(vec2(kPillar * kPillar, 0.0), times(z, z)));
    const vec2 turned = vec2(cos(u.floorAngle), sin(u.floorAngle));
    const vec2 at = times(z, turned);
    const vec2 heading = normalize(times(slope, turned) + 1e-9);
    const vec3 p = vec3(at.x, kFloorY, at.y);

    const vec4 clip = project(p);
    const vec2 ahead = pixelOf(project(p + 0.05 * vec3(heading.x, 0.0, heading.y)));
    const vec2 dir = ahead - pixelOf(clip);
    const vec2 normal = dot(dir, dir) > 1e-10 ? normalize(vec2(-dir.y, dir.x)) : vec2(0.0, 1.0);

    const float width = kThread * pixelsPerUnit() / clip.w;
    halfWidth = max(width, 0.9 * u.pixelScale + 0.5);
    const float reach = halfWidth * 2.0 + 1.0;
    across = side * reach;
    gl_Position = movedBy(clip, normal * side * reach);
    along = phi;

    // Cool blue lines, warmed near the pillar by the light of the shells above; faint far away
    // and at the ends of the stream.
    const float r = length(z);
    const float near = exp(-0.35 * (r - kPillar) * (r - kPillar));
    const float angle = atan(at.y, at.x);
    const vec3 warm = mix(u.colour[3].rgb, u.colour[1].rgb, 0.5 + 0.5 * sin(angle + u.floorAngle));
    const vec3 base = mix(vec3(0.16, 0.36, 0.85), warm, 0.55 * near);
    const float distance = exp(-0.09 * max(clip.w - 7.0, 0.0));
    const float ends = smoothstep(kReach, kReach * 0.7, abs(phi)) * smoothstep(13.2, 10.0, abs(psi));
    colour = base * (0.07 + 0.12 * near) * distance * ends * (width / halfWidth);
}
