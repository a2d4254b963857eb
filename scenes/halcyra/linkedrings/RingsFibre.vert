#version 460
#extension GL_GOOGLE_include_directive : require
// The fibres: each instance one Hopf circle of a shell, a strip of 241 points (the last closing
// the circle) widened on the screen into a ribbon about as wide as a glass thread.
#define RINGS_BLOCK_BINDING ORV_VK_VERTEX_BUFFER(0)
#include "scenes/halcyra/linkedrings/RingsCommon.glsl"

layout(location = 0) out vec3 colour;
layout(location = 1) out float across;    // target pixels from the fibre's middle, signed
layout(location = 2) out float halfWidth; // target pixels

const int kPoints = 240;
// The thread's half width in world units.
const float kThread = 0.0075;
// A point of the circle is skipped where it lies no farther than this, in target pixels, from the
// straight step over it: the circle looks the same, drawn with half the triangles there.
const float kStraightEnough = 0.06;

float parameterOf(int point) {
    return kTau * float(point) / float(kPoints);
}

// The fibre's point at t on the three-sphere, turned by its ring's rotation.
vec4 turnedPoint(int ring, vec2 e, float phi, float t) {
    return u.rotation[ring] * vec4(e.x * vec2(cos(t + phi), sin(t + phi)), e.y * vec2(cos(t), sin(t)));
}

vec2 pixelAt(int ring, vec2 e, float phi, int point) {
    return pixelOf(project(worldOf(turnedPoint(ring, e, phi, parameterOf(point)))));
}

// Whether the step from the point before to the point after passes close enough to this one.
bool straightEnough(int ring, vec2 e, float phi, int point) {
    const vec2 before = pixelAt(ring, e, phi, point - 1);
    const vec2 chord = pixelAt(ring, e, phi, point + 1) - before, off = pixelAt(ring, e, phi, point) - before;
    const float chordLength = length(chord);
    const float away = chordLength > 1e-4 ? abs(chord.x * off.y - chord.y * off.x) / chordLength : length(off);
    return away < kStraightEnough;
}

void main() {
    int first;
    const int ring = ringOfFibre(gl_InstanceIndex, first);
    const vec4 shape = u.shape[ring];
    const float phi = kTau * (float(gl_InstanceIndex - first) + shape.z) / shape.y;
    const vec2 e = vec2(cos(shape.x), sin(shape.x));
    // Where the circle runs nearly straight on the screen, an odd point is folded onto the one
    // before it: its segment lies flat and costs nothing, and the next one spans both. The test
    // depends on the point alone, so both sides of the ribbon agree.
    int point = gl_VertexIndex >> 1;
    if ((point & 1) == 1 && straightEnough(ring, e, phi, point))
        point -= 1;
    const float t = parameterOf(point);
    const float side = (gl_VertexIndex & 1) == 0 ? -1.0 : 1.0;

    const vec2 c1 = vec2(cos(t + phi), sin(t + phi)), c2 = vec2(cos(t), sin(t));
    const vec4 q = turnedPoint(ring, e, phi, t);
    const vec3 p = worldOf(q);
    const vec4 clip = project(p);
    // The way along the circle on the screen.
    const vec3 tangent = worldChange(ring, q, p, vec4(e.x * vec2(-c1.y, c1.x), e.y * vec2(-c2.y, c2.x)));
    const vec2 along = pixelOf(project(p + 0.01 * tangent)) - pixelOf(clip);
    const vec2 normal = dot(along, along) > 1e-12 ? normalize(vec2(-along.y, along.x)) : vec2(0.0, 1.0);

    // Never thinner than a pixel: a thinner thread keeps its light by growing fainter instead.
    const float width = kThread * pixelsPerUnit() / clip.w;
    halfWidth = max(width, 0.9 * u.pixelScale + 0.5);
    const float thin = width / halfWidth;
    const float reach = halfWidth * 2.2 + 1.0;
    across = side * reach;
    gl_Position = movedBy(clip, normal * side * reach);

    // Two pulses of light run along every fibre, spiralling round the shell from fibre to fibre;
    // the colour turns from the ring's colour to its tint along the circle.
    const float lightPhase = shape.w;
    const float pulse = pow(0.5 + 0.5 * cos(2.0 * (t - lightPhase) + phi), 10.0);
    const float hue = 0.5 + 0.5 * cos(t + phi - 2.0 * lightPhase);
    const vec3 tone = mix(u.colour[ring].rgb, u.tint[ring].rgb, hue);
    const float depth = clamp(8.6 / clip.w, 0.55, 1.4);
    const float fade = nearPoleFade(1.0 - q.w);
    colour = tone * (0.09 + 0.9 * pulse) * (0.35 + 0.8 * shape.x) * depth * depth * fade * thin;
}
