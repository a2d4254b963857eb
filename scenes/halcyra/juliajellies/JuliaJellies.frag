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

// The centre of the view at zoom 0, in the jelly's own units.
const vec2 kHome = vec2(0.0, -0.1);

// The margin's underside: the bell is the part of the Julia set above it.
float marginLine(float x) {
    return 0.1 * (1.0 - x * x);
}

vec3 jellyTint(float hue) {
    return cosinePalette(hue, vec3(0.42, 0.45, 0.6), vec3(0.38, 0.35, 0.32), vec3(1.0), vec3(0.0, 0.12, 0.25));
}

// The bells' Julia constant, and the attracting fixed point where inner orbits settle,
// (1 - sqrt(1 - 4c)) / 2; the same for every pixel, worked out once in main.
vec2 c;
vec2 still;

// One jelly at local point q (bell centre at the origin, bell above y = 0, tentacles below), its
// pixel footprint pw in local units. Premultiplied colour and coverage.
vec4 jelly(vec2 q, float pw, float hue, float beat, int iterations) {
    vec4 result = vec4(0.0);
    vec3 tint = jellyTint(hue + u.drift);
    float pulse = 0.5 + 0.5 * sin(kTau * (u.clock + beat));
    pulse = pulse * pulse;
    float squeeze = u.swim * pulse;
    vec2 b = vec2(q.x * (1.0 + 0.1 * squeeze), q.y * (1.0 - 0.16 * squeeze) * (0.4 + 0.3 * (1.0 - u.squash)));

    // Tentacles and oral arms, behind the bell.
    float depth = marginLine(b.x) - b.y;
    // Tentacles and arms grown wider than a few pixels belong to a jelly far behind the eye: they
    // are let go, and not computed.
    float tentacleFade = smoothstep(7.0, 2.5, 0.008 / pw);
    float armFade = smoothstep(60.0, 20.0, 0.05 / pw);
    if (depth > 0.0 && depth < 2.6 && abs(q.x) < 1.25 && tentacleFade + armFade > 0.0) {
        float t = depth;
        float fade = smoothstep(2.6, 0.6, t) * smoothstep(0.0, 0.05, t);
        float sway = 0.07 * t * sin(2.1 * t - kTau * (u.clock * 0.5 + beat) + kTau * u.drift * 3.0);
        float x = q.x - sway;
        // Eight thin tentacles from the margin.
        float k = clamp(round((x + 0.84) / 0.24), 0.0, 7.0);
        float lx = x - (-0.84 + 0.24 * k) - 0.02 * sin(5.0 * t + k * 1.7);
        float width = 0.004 + 0.004 * (1.0 - t / 2.6);
        float line = width / max(abs(lx), max(width, pw));
        line = line * line;
        fade *= tentacleFade;
        result.rgb += tint * vec3(0.9, 1.0, 1.1) * 0.35 * line * fade;
        // Two frilled oral arms in the middle.
        float arm = 0.0;
        for (int side = -1; side <= 1; side += 2) {
            float ax = x - float(side) * (0.09 + 0.05 * t) - 0.05 * sin(6.0 * t + float(side) + kTau * beat);
            float aw = 0.05 * (1.0 - smoothstep(0.0, 1.4, t)) * (0.7 + 0.6 * abs(fract(4.8 * t) - 0.5));
            arm += smoothstep(aw + pw, aw - pw, abs(ax)) * (0.5 + 0.5 * smoothstep(0.0, aw + pw, abs(ax)));
        }
        arm *= smoothstep(1.4, 0.2, t) * armFade;
        result.rgb += tint * 0.22 * arm;
        result.a += 0.12 * arm;
    }

    // The bell: the Julia set's upper half.
    if (b.y > -0.02 && abs(b.x) < 2.5 && b.y < 2.5) {
        vec2 z = b / kBellScale;
        vec2 dz = vec2(1.0, 0.0);
        float settle = float(iterations);
        bool escaped = false;
        int n = 0;
        for (; n < iterations; ++n) {
            dz = 2.0 * vec2(z.x * dz.x - z.y * dz.y, z.x * dz.y + z.y * dz.x);
            z = vec2(z.x * z.x - z.y * z.y, 2.0 * z.x * z.y) + c;
            float r2 = dot(z, z);
            // Settled on the attracting point: inside, and nothing more to learn.
            if (dot(z - still, z - still) < 0.0004) {
                settle = float(n);
                break;
            }
            if (r2 > 64.0) {
                escaped = true;
                break;
            }
        }
        float under = smoothstep(-pw, pw, b.y - marginLine(b.x));
        float pz = pw / kBellScale;
        // Inside the Julia set the depth is whole; outside it falls with the potential, whose
        // level curves round the frilled edge off into a bell.
        float potential = 0.0, grad = 1.0, edgeDistance = 0.0;
        if (escaped) {
            float r = length(z);
            potential = log(r) * exp2(-float(n + 1));
            edgeDistance = 0.5 * r * log(r) / length(dz);
            grad = potential / max(edgeDistance, 1e-12);
        }
        const float kBellPotential = 0.2;
        float aa = grad * pz;
        float inBell = smoothstep(kBellPotential + aa, kBellPotential - aa, potential) * under;
        float depth = 1.0 - clamp(potential / kBellPotential, 0.0, 1.0);
        // Glass layers along the level curves.
        float layers = potential / kBellPotential * 4.0;
        float lineGap = abs(layers - round(layers)) * kBellPotential / 4.0;
        float layerLine = smoothstep(1.5 * aa + 1e-7, 0.0, lineGap) * step(0.5, layers) * (1.0 - depth);
        // The set's own frilled edge.
        float frill = escaped ? exp(-edgeDistance * kBellScale / (0.004 + pw)) : 0.0;
        float core = escaped ? 0.0 : 0.3 + 0.7 * smoothstep(0.05, 0.6, settle / float(iterations));
        vec3 film = thinFilm(0.4 * depth + hue + 0.06 * b.y);
        vec3 glass = tint * (0.04 + 0.16 * depth) + film * (0.25 * layerLine + 0.5 * frill) + tint * 0.14 * core * core;
        float outer = (1.0 - depth) * (1.0 - depth);
        glass += vec3(0.8, 0.9, 1.0) * 0.1 * outer * outer;
        float top = smoothstep(0.0, 1.0, b.y);
        glass *= 0.7 + 0.6 * top;
        // Four horseshoe gonads seen through the bell, two in front and two fainter behind, and the
        // light caught high on the glass.
        vec2 g = vec2(abs(b.x), b.y);
        float gonads = smoothstep(0.035 + pw, 0.035 - pw, abs(length(g - vec2(0.28, 0.42)) - 0.13)) +
                       0.5 * smoothstep(0.03 + pw, 0.03 - pw, abs(length(g - vec2(0.62, 0.3)) - 0.1));
        glass += jellyTint(hue + 0.5) * tint * 0.3 * gonads * depth;
        vec2 shine = b - vec2(-0.35, 0.72);
        glass += vec3(0.85, 0.9, 1.0) * 0.12 * exp(-dot(shine, shine) * 18.0);
        float alpha = 0.2 + 0.35 * depth;
        result.rgb = result.rgb * (1.0 - alpha * inBell) + glass * inBell;
        result.a = mix(result.a, alpha, inBell);
    }
    return result;
}

void main() {
    c = u.seed + vec2(0.06 * (u.squash - 0.5), 1.2 * (u.wobble - 0.011));
    vec2 d = vec2(1.0, 0.0) - 4.0 * c;
    float dr = length(d);
    vec2 root = vec2(sqrt(0.5 * (dr + d.x)), sign(d.y) * sqrt(max(0.5 * (dr - d.x), 0.0)));
    still = 0.5 * (vec2(1.0, 0.0) - root);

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

    vec3 water = mix(vec3(0.004, 0.012, 0.03), vec3(0.01, 0.03, 0.07), smoothstep(-0.6, 0.6, uv.y));
    vec3 col = water;
    for (int depth = 0; depth < 5; ++depth) {
        float hue = u.frillPhase + kLevelHue * level + 0.06 * float(own - 2);
        int iterations = depth < 3 ? 32 : 16;
        vec4 j = jelly(q, pw, hue, hue + 0.2 * float(own), iterations);
        col = col * (1.0 - j.a) + j.rgb;
        // Into the frill this point lies in, if any.
        int i = int(clamp(round((q.x + 0.8) / kSpacing), 0.0, 4.0));
        vec2 child = (q - frillPlace(i)) / kChild;
        if (abs(child.x) > 1.6 || child.y < -2.7 || child.y > 1.6 || pw > 0.5)
            break;
        q = child;
        pw /= kChild;
        own = i;
        level += 1.0;
    }
    colour = vec4(col, 1.0);
}
