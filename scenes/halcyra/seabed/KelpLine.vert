#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#define XK_SEABED_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/seabed/SeabedShared.glsl"
#include "scenes/halcyra/seabed/SeabedLines.glsl"
// A kelp stalk in 29 quads: its stem in 13 segments from the foot up, swaying more the higher it
// goes, and eight blades of two segments each along it, on alternate sides.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Stalks { vec4 stalks[]; }; // 2 a stalk

const int kStem = 13;

// The stem's points at s0 and s1 = s0 + ds (0 at the foot, 1 at the tip). The sway's two waves
// at s1 are their values at s0 turned back by an angle fixed for a stem segment and for a blade,
// so one sine and cosine of each wave's angle at s0 give both points.
const float kStemStep = 1.0 / float(kStem), kBladeStep = 0.06;
const vec2 kStemTurn = vec2(cos(1.4 * kStemStep), sin(1.4 * kStemStep));
const vec2 kStemLean = vec2(cos(1.1 * kStemStep), sin(1.1 * kStemStep));
const vec2 kBladeTurn = vec2(cos(1.4 * kBladeStep), sin(1.4 * kBladeStep));
const vec2 kBladeLean = vec2(cos(1.1 * kBladeStep), sin(1.1 * kBladeStep));

vec3 stemPoint(vec3 foot, float height, float s, vec2 sway) {
    const float bend = 0.22 * height * s * s;
    return foot + vec3(bend * sway.x, height * s * (1.0 - 0.04 * s * s), bend * 0.6 * sway.y);
}

void stemPoints(vec3 foot, float height, float phase, float s0, bool onStem, out vec3 p0, out vec3 p1) {
    const float w = u.swayPhase + phase;
    const float swell = 0.35 * sin(2.3 * w + phase);
    const float turn = w - 1.4 * s0, lean = 0.8 * w - 1.1 * s0 + phase;
    const vec2 t = vec2(cos(turn), sin(turn)), l = vec2(cos(lean), sin(lean));
    const vec2 dt = onStem ? kStemTurn : kBladeTurn, dl = onStem ? kStemLean : kBladeLean;
    p0 = stemPoint(foot, height, s0, vec2(t.y + swell, l.x));
    // sin(turn - 1.4 ds) and cos(lean - 1.1 ds)
    p1 = stemPoint(foot, height, s0 + (onStem ? kStemStep : kBladeStep),
                   vec2(t.y * dt.x - t.x * dt.y + swell, l.x * dl.x + l.y * dl.y));
}

void main() {
    const uint stalk = uint(gl_InstanceIndex) / 29u;
    const int part = gl_InstanceIndex % 29;
    const vec4 base = stalks[2 * stalk];
    const float phase = stalks[2 * stalk + 1].x;
    const vec3 foot = base.xyz;
    const float height = base.w;
    // A stem segment joins the stem's points at two heights, a blade grows from the stem's point at
    // its root toward one a little higher: the two points are worked out once, for either.
    const bool onStem = part < kStem;
    const int blade = max(part - kStem, 0) / 2, piece = max(part - kStem, 0) % 2;
    const float s = 0.22 + 0.095 * float(blade);
    const float s0 = onStem ? float(part) / float(kStem) : s;
    vec3 p0, p1;
    stemPoints(foot, height, phase, s0, onStem, p0, p1);
    vec3 a, b;
    float width;
    if (onStem) {
        a = p0;
        b = p1;
        width = mix(1.8, 0.9, s0);
    } else {
        const vec3 root = p0;
        const vec3 higher = p1;
        const float side = (blade & 1) == 0 ? 1.0 : -1.0;
        const float turn = phase * 3.7 + float(blade) * 2.1;
        const vec3 out0 = vec3(cos(turn), 0.0, sin(turn)) * side;
        const float length = height * (0.16 + 0.03 * sin(phase * 5.0 + float(blade)));
        const float flutter = 0.25 * sin(u.swayPhase * 1.7 + phase + float(blade));
        const vec3 dir1 = normalize(out0 * (0.8 + flutter) + normalize(higher - root) * 1.1);
        const vec3 dir2 = normalize(out0 * (0.5 + flutter) + normalize(higher - root) * 1.4 - vec3(0.0, 0.25, 0.0));
        const vec3 mid = root + dir1 * (0.5 * length);
        a = piece == 0 ? root : mid;
        b = piece == 0 ? mid : mid + dir2 * (0.5 * length);
        width = piece == 0 ? 1.0 : 0.6;
    }
    emitSegment(a, b, width, vec3(0.10, 0.20, 0.07), 1.0, gl_VertexIndex % 6);
}
