#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// Julia jellies: glass jellyfish whose bells are the upper half of a filled Julia set. Five small
// jellies hang from every bell's margin as its frills; the eye sinks for ever toward one of them,
// which after one turn of the zoom is a whole jelly with frills of its own. Each jelly's look
// depends only on its level (the frill phase) and its place on its parent, so the picture after a
// wrap of the zoom is the picture before it.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    vec2 view;   // scale times (cos, sin) of the view's angle
    vec2 seed;   // the Julia constant
    float zoom;  // 0 to 1, one frill deeper per turn
    float drift;
    float squash;
    float wobble;
    float swim;
    float clock;      // 0 to 16, a beat per unit
    float frillPhase; // hue of the jelly now in front
    float frillIndex; // the frill the eye sinks toward
    vec2 unused;
} u;

layout(location = 0) out vec4 colour;

const float kChild = 0.1444;       // 0.38 squared: a frill's size beside its jelly
const float kLevelHue = 0.763932;  // two golden turns a level
const float kBellScale = 0.6;      // local units per unit of the Julia plane
const float kSpacing = 0.4;        // between frills along the margin

vec2 frillPlace(int i) {
    return vec2(-0.8 + kSpacing * float(i), -0.125);
}

// The frill of a jelly nearest its local point q, and whether a point in that frill's own units
// lies in the box a frill's jelly (bell, tentacles and arms) stays within.
int frillOf(vec2 q) {
    return int(clamp(round((q.x + 0.8) / kSpacing), 0.0, 4.0));
}
bool insideFrillBox(vec2 child) {
    return abs(child.x) <= 1.45 && child.y >= -2.7 && child.y <= 1.0;
}

// The largest a bell is shown, in heights of the picture.
const float kLargestBell = 3.6;

// The centre of the view at zoom 0, in the jelly's own units.
const vec2 kHome = vec2(0.0, -0.1);

// The margin's underside: the bell is the part of the Julia set above it.
float marginLine(float x) {
    return 0.1 * (1.0 - x * x);
}

vec3 jellyTint(float hue) {
    return cosinePalette(hue, vec3(0.42, 0.45, 0.6), vec3(0.38, 0.35, 0.32), vec3(1.0), vec3(0.0, 0.12, 0.25));
}

// The bells' Julia constant, the attracting fixed point where inner orbits settle,
// (1 - sqrt(1 - 4c)) / 2, and the square of a radius about it that the map carries into itself, so
// an orbit inside it is inside the set; the same for every pixel, worked out once in main.
vec2 c;
vec2 still;
float settleRadius2;

// The bell's dome in bell units: half-widths across and up.
const vec2 kDome = vec2(0.98, 0.44);

// What a jelly's bell hands on for its Julia set, which is worked out once per pixel after all
// levels are drawn: the bells of different levels do not overlap, so a pixel lies in one at most.
struct Bell {
    vec2 b;        // the point in bell units
    vec2 stretch;  // bell units per local unit, across and up
    float pw;      // the pixel's footprint in local units
    float span;    // a pixel of a 720-line picture of the same view, in local units
    float hue;
    float thick;   // glass thickness through the dome
    float weight;  // the bell's coverage times its brightening toward the top
    int iterations;
};

// One jelly at local point q (bell centre at the origin, bell above y = 0, tentacles below), its
// pixel footprint pw in local units. Premultiplied colour and coverage; the bell's Julia set is
// left to `bellSet`.
vec4 jelly(vec2 q, float pw, float hue, float beat, inout Bell bell) {
    vec4 result = vec4(0.0);
    vec3 tint = jellyTint(hue + u.drift);
    float pulse = 0.5 + 0.5 * sinTurns(u.clock + beat);
    pulse = pulse * pulse;
    float squeeze = u.swim * pulse;
    vec2 stretch = vec2(1.0 + 0.1 * squeeze, (1.0 - 0.16 * squeeze) * (0.4 + 0.3 * (1.0 - u.squash)));
    vec2 b = q * stretch;

    // Tentacles and oral arms, behind the bell. Tentacles and arms grown wider than a few pixels
    // belong to a jelly far behind the eye: they are let go.
    float depth = marginLine(b.x) - b.y;
    // Measured against the picture's height (a pixel of a 720-line picture), so that the same jelly
    // keeps them at every size of the picture.
    float span = pw * u.size.y / 720.0;
    float tentacleFade = smoothstep(0.00114, 0.0032, span);
    float armFade = smoothstep(0.00083, 0.0025, span);
    // Edges are smoothed over a pixel, linearly: half over the pixel's footprint.
    float h = 0.5 / pw;
    float t = clamp(depth, 0.0, 2.6);
    // They fade out before the bottom of the box a parent looks for its frills in.
    float fade = smoothstep(1.45, 0.3, t) * smoothstep(0.0, 0.05, depth) * step(abs(q.x), 1.25);
    float sway = 0.07 * t * sinTurns(0.334 * t - (u.clock * 0.5 + beat) + u.drift * 3.0);
    float x = q.x - sway;
    // Eight thin tentacles from the margin.
    float k = clamp(round((x + 0.84) / 0.24), 0.0, 7.0);
    float lx = x - (-0.84 + 0.24 * k) - 0.02 * sinTurns(0.796 * t + k * 0.27);
    float width = 0.004 + 0.004 * (1.0 - t / 2.6);
    // A glow falling as the square of the distance; thinner than a pixel, it is spread over the
    // pixel with its light kept, so it neither fades nor sparkles with the picture's size.
    float spread = max(width, pw);
    float line = width * spread / (max(abs(lx), spread) * max(abs(lx), spread));
    result.rgb += tint * vec3(0.9, 1.0, 1.1) * (0.35 * line * fade * tentacleFade);
    // Two frilled oral arms in the middle.
    float ax = abs(x - 0.05 * sinTurns(0.955 * t + beat));
    float aw = 0.05 * (1.0 - smoothstep(0.0, 1.4, t)) * (0.7 + 0.6 * abs(fract(4.8 * t) - 0.5));
    float a1 = abs(ax - (0.09 + 0.05 * t));
    float a2 = ax + 0.09 + 0.05 * t;
    float toRim = 1.0 / (aw + pw);
    float arm = clamp(0.5 - (a1 - aw) * h, 0.0, 1.0) * (0.5 + 0.5 * min(a1 * toRim, 1.0)) +
                clamp(0.5 - (a2 - aw) * h, 0.0, 1.0) * (0.5 + 0.5 * min(a2 * toRim, 1.0));
    arm *= smoothstep(1.4, 0.2, t) * armFade * fade;
    result.rgb += tint * (0.22 * arm);
    result.a += 0.12 * arm;

    // The bell: a rounded dome of glass over the margin; the Julia set inside it comes later.
    vec2 e = b / kDome;
    float er = length(e);
    // Distance to the dome's outline in bell units, for its soft edge.
    float domeDistance = (er - 1.0) * er / max(length(e / kDome), 1e-6);
    float under = clamp(0.5 + (b.y - marginLine(b.x)) * h, 0.0, 1.0);
    float inBell = clamp(0.5 - domeDistance * h, 0.0, 1.0) * under;
    // The thickness of the glass along the line of sight: whole at the dome's heart, none at its
    // rim, where the glass turns away and shines.
    float thick = sqrt(max(1.0 - er * er, 0.0));
    float rim = er * er;
    rim = rim * rim * rim;
    float lift = 0.75 + 0.5 * smoothstep(0.0, kDome.y, b.y);
    vec3 glass = tint * (0.035 + 0.1 * thick) + (vec3(0.8, 0.9, 1.0) * 0.12 + tint.yzx * 0.1) * rim;
    glass *= lift;
    // Four horseshoe gonads seen through the bell, two in front and two fainter behind, and the
    // light caught high on the glass.
    vec2 g = vec2(abs(b.x), b.y);
    float gonads = clamp(0.5 - (abs(length(g - vec2(0.26, 0.2)) - 0.1) - 0.03) * h, 0.0, 1.0) +
                   0.5 * clamp(0.5 - (abs(length(g - vec2(0.55, 0.15)) - 0.075) - 0.025) * h, 0.0, 1.0);
    glass += tint.zxy * tint * (0.25 * gonads * thick);
    vec2 shine = (b - vec2(-0.32, 0.3)) / vec2(1.6, 0.7);
    float glint = max(1.0 - dot(shine, shine) * 14.0, 0.0);
    glass += vec3(0.85, 0.9, 1.0) * (0.12 * glint * glint);
    float alpha = 0.2 + 0.3 * thick;
    result.rgb = result.rgb * (1.0 - alpha * inBell) + glass * inBell;
    result.a = mix(result.a, alpha, inBell);
    if (inBell > 0.0) {
        bell.b = b;
        bell.stretch = stretch;
        bell.pw = pw;
        bell.span = span;
        bell.hue = hue;
        bell.thick = thick;
        bell.weight = inBell * lift;
    }
    return result;
}

vec2 times(vec2 a, vec2 b) {
    return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

// The Julia set inside a bell: the light its body and its frilled edge add. The orbit carries its
// derivative, so the potential's slope, and from it the distance to the set in pixels, is known
// at every pixel on its own: nothing is taken from neighbours that may lie in another bell or
// another band of the escape.
vec3 bellSet(Bell bell) {
    vec2 z = bell.b / kBellScale;
    vec2 dz = vec2(1.0, 0.0);
    int iterations = bell.weight > 0.0 ? bell.iterations : 0;
    int n = 0;
    for (; n < iterations; ++n) {
        dz = 2.0 * times(z, dz);
        z = times(z, z) + c;
        vec2 s = z - still;
        if (dot(z, z) > 64.0 || dot(s, s) < settleRadius2)
            break;
    }
    float r2 = dot(z, z);
    bool escaped = r2 > 64.0;
    // Outside the set the potential rises from 0 at its edge; its level curves ring the set. Its
    // slope across the picture: the orbit's d(log z)/dz0, turned into local units, per pixel.
    float fall = exp2(-float(n) - 1.0);
    float potential = escaped ? 0.5 * log(r2) * fall : 0.0;
    vec2 w = times(dz, vec2(z.x, -z.y)) / max(r2, 1e-30);
    vec2 slope = vec2(w.x, -w.y) * fall * bell.stretch / kBellScale;
    float perPixel = max(length(slope) * bell.pw, 1e-12);
    // The distance to the set in pixels (half the potential over its slope), and the set's
    // coverage from it: whole at the edge, none a pixel out.
    float edgePixels = escaped ? 0.5 * potential / perPixel : 0.0;
    float cover = clamp(1.0 - edgePixels, 0.0, 1.0);
    // Glass layers along the potential's level curves between the set and the dome, let go where
    // they crowd closer than a few pixels.
    float layers = potential * 24.0;
    float lineGap = abs(layers - round(layers)) / 24.0;
    float layerLine = smoothstep(1.5, 0.0, lineGap / perPixel) * step(0.5, layers) *
                      smoothstep(0.25, 0.125, perPixel * 24.0);
    // The set's frilled edge glows outward; its body is a denser glass, denser the longer an orbit
    // takes to settle (counted smoothly: the settling distance shrinks by the fixed point's
    // multiplier each step).
    float frill = exp(-edgePixels * bell.pw / (0.004 + bell.span));
    vec2 s = z - still;
    float settleStep = log(max(4.0 * dot(still, still), 1e-6));
    float late = settleRadius2 > 0.0 && dot(s, s) < settleRadius2
                     ? clamp(log(max(dot(s, s), 1e-30) / settleRadius2) / settleStep, 0.0, 1.0)
                     : 0.0;
    float settle = escaped ? float(iterations) + 1.0 : float(n) + 1.0 - late;
    float core = 0.35 + 0.65 * smoothstep(2.0, 14.0, settle);
    vec3 tint = jellyTint(bell.hue + u.drift);
    vec3 film = thinFilm(0.4 * bell.thick + bell.hue + 0.06 * bell.b.y + 0.1 * potential);
    vec3 body = tint * (0.16 * core);
    vec3 edge = film * (0.12 * layerLine + 0.45 * frill);
    return mix(edge, body, cover) * bell.weight;
}

void main() {
    c = u.seed + vec2(0.06 * (u.squash - 0.5), 1.2 * (u.wobble - 0.011));
    vec2 d = vec2(1.0, 0.0) - 4.0 * c;
    float dr = length(d);
    vec2 root = vec2(sqrt(0.5 * (dr + d.x)), sign(d.y) * sqrt(max(0.5 * (dr - d.x), 0.0)));
    still = 0.5 * (vec2(1.0, 0.0) - root);
    // The map moves points near the fixed point by 2 |still| times their distance, plus its square.
    float shrink = 1.0 - 2.0 * length(still);
    settleRadius2 = max(0.9 * shrink, 0.0);
    settleRadius2 *= settleRadius2;

    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    float pixel = length(u.view) / u.size.y;
    int index = int(u.frillIndex + 0.5);

    // The eye's path from this jelly's home toward its frill: exponential in scale, eased in
    // place, so it rests for a moment at every level.
    vec2 target = frillPlace(index) + kChild * kHome;
    float w = (1.0 - pow(kChild, u.zoom)) / (1.0 - kChild);
    w = w * w * (3.0 - 2.0 * w);
    vec2 centre = mix(kHome, target, w);
    vec2 x = centre + vec2(u.view.x * uv.x - u.view.y * uv.y, u.view.y * uv.x + u.view.x * uv.y);

    // Climb to the parent, through the frill this jelly hangs from; what lies further up is too
    // large and too far from the eye to show.
    int up1 = (index + 4) % 5, up2 = (index + 3) % 5;
    vec2 q = frillPlace(up1) + kChild * x;
    float pw = pixel * kChild;
    int own = up2;
    float level = -1.0;

    // A jelly shows while its bell is between about 1% and 3.6 heights of the picture, fading in
    // and out at both ends: specks and slivers of a rim are no jellies. That is less than three
    // levels of frills, so three jellies at most lie over a pixel; when the parent has grown past
    // its fade (the same for every pixel), the climb starts at the jelly the eye is in.
    float visible = 1.0;
    if (1.96 / (pw * u.size.y) >= kLargestBell) {
        int i = frillOf(q);
        vec2 child = (q - frillPlace(i)) / kChild;
        visible = insideFrillBox(child) ? 1.0 : 0.0;
        q = child;
        pw /= kChild;
        own = i;
        level = 0.0;
    }

    vec3 water = mix(vec3(0.004, 0.012, 0.03), vec3(0.01, 0.03, 0.07), smoothstep(-0.6, 0.6, uv.y));
    vec3 col = water;
    Bell bell;
    bell.b = vec2(0.0);
    bell.stretch = vec2(1.0);
    bell.pw = 1.0;
    bell.span = 1.0;
    bell.hue = 0.0;
    bell.thick = 0.0;
    bell.weight = 0.0;
    bell.iterations = 0;
    // How much of the bell's light the levels in front of it let through.
    float through = 1.0;
    for (int depth = 0; depth < 3; ++depth) {
        float hue = u.frillPhase + kLevelHue * level + 0.06 * float(own - 2);
        float before = bell.weight;
        vec4 j = jelly(q, pw, hue, hue + 0.2 * float(own), bell);
        float heights = 1.96 / (pw * u.size.y);
        float shown = visible * smoothstep(0.011, 0.022, heights) * smoothstep(kLargestBell, 2.4, heights);
        j *= shown;
        bool fresh = bell.weight != before;
        bell.weight *= fresh ? shown : 1.0;
        through = fresh ? 1.0 : through * (1.0 - j.a);
        bell.iterations = fresh ? (depth < 2 ? 18 : 10) : bell.iterations;
        col = col * (1.0 - j.a) + j.rgb;
        // Into the frill this point lies in, if any.
        int i = frillOf(q);
        vec2 child = (q - frillPlace(i)) / kChild;
        if (!insideFrillBox(child))
            break;
        q = child;
        pw /= kChild;
        own = i;
        level += 1.0;
    }
    col += bellSet(bell) * through;
    colour = vec4(col, 1.0);
}
