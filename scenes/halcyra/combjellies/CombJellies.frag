#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/shared/DarkWater.glsl"
// Comb jellies: clear ovoid bodies of glass drifting up through dark water, each with eight rows of
// comb plates from pole to pole. The plates break the light into rainbows, and waves of colour run
// down the rows as the plates beat. Now and then a larger passer glides across far behind: a big
// comb jelly, or a loose colony of glass beads. The jellies come nearest first and are laid
// front to back over the passer and the water.

struct CombJelly {
    float x;
    float y;
    float depth;
    vec3 axis;   // U, the body's long axis
    vec3 crossA; // V
    vec3 crossB; // W
    float minorRadius;
    float majorRadius;
    vec2 screenPlace;
    float screenRadius;
    float variety;
    float fade;
    float zero;
};

layout(scalar, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float ripplePhase;
    float driftPhase;
    float jellyCount;
    float water;
    float clock;
    float zero0;
    vec4 waterA;
    vec4 waterB;
    // The passer: kind 0 when none crosses.
    float kind;
    float direction;
    float sway;
    float bodySize;
    vec3 centre;
    float zero1;
    vec2 heading;
    vec2 passerPlace;
    float passerRadius;
    float lobeCount;
    vec4 lobes[36]; // place and radius, farthest first
    CombJelly jellies[12];
} u;

layout(location = 0) out vec4 colour;

// Rows of comb plates sit in four pairs, 17 degrees either side of the diagonals.
const vec2 kRowPlane = vec2(0.46947156, -0.88294759); // (sin, -cos) of 28 degrees

vec3 rainbow(float t) {
    vec3 c = 0.5 + 0.5 * cosTurns(t - vec3(0.0, 0.3333, 0.6667));
    return c * c;
}

// The light of the comb rows at a point s on the body's unit sphere; `fw` is a pixel there.
vec3 combRows(vec3 s, float fw, float variety) {
    // Fold the eight rows onto one: mirror across both planes through the axis and the diagonal.
    vec2 q = abs(s.xz);
    bool swapped = q.y > q.x;
    q = swapped ? q.yx : q;
    int row = (s.x < 0.0 ? 1 : 0) + (s.z < 0.0 ? 2 : 0) + (swapped ? 4 : 0);
    float dist = abs(dot(q, kRowPlane));
    // A row is thinner than a pixel far off: it then keeps its light and loses its sharpness.
    const float width = 0.035;
    float spread = max(width, fw);
    float line = (width / spread) * clamp((spread - dist) / fw + 0.5, 0.0, 1.0);
    float glow = 0.16 * exp(-dist * dist / 0.012);
    // From just below the top pole to a little above the mouth.
    float along = s.y * (1.0 + 0.18 * s.y * s.y);
    float reach = smoothstep(-0.95, -0.72, along) * smoothstep(1.02, 0.86, along);
    // The plates, about twenty a row, beating in a wave that runs down the row.
    float plates = 0.5 + 0.5 * cosTurns(11.0 * along + 3.0 * u.ripplePhase + 0.37 * float(row));
    float resolved = smoothstep(1.2, 3.5, 0.09 / fw);
    plates = mix(0.3, plates * plates * plates, resolved);
    // A broad band of light sweeps down each row with the ripple, its colour running through the
    // rainbow along the row.
    float band = 0.5 + 0.5 * cosTurns(1.3 * along + u.ripplePhase + 0.125 * float(row) + variety);
    band *= band;
    vec3 hue = rainbow(0.9 * along + 2.0 * u.ripplePhase + variety + 0.061 * float(row));
    vec3 light = hue * (line * (0.12 + 0.9 * plates * band) + glow * (0.08 + 0.5 * band));
    return light * reach;
}

// A body of clear glass with its comb rows: light added, and how much of what lies behind it is
// lost. The ray is dir (from the eye, z the depth), the body an ellipsoid about c with axes U
// (radius rB) and V, W (radius rm); `pixel` is a pixel's share of the picture's height.
vec4 glassBody(vec3 dir, vec3 c, vec3 U, vec3 V, vec3 W, float rm, float rB, float variety, float pixel) {
    vec3 radii = vec3(rm, rB, rm);
    vec3 o = -vec3(dot(c, V), dot(c, U), dot(c, W)) / radii;
    vec3 d = vec3(dot(dir, V), dot(dir, U), dot(dir, W)) / radii;
    float a = dot(d, d);
    float b = dot(o, d);
    float m2 = max(dot(o, o) - b * b / a, 0.0);
    // A pixel on the body, in its radii.
    float fw = pixel * length(c) / (1.6 * rm);
    float m = sqrt(m2);
    float cover = clamp((1.0 - m) / fw + 0.5, 0.0, 1.0);
    if (cover <= 0.0)
        return vec4(0.0);
    float thick = sqrt(max(1.0 - m2, 0.0));
    float halfChord = thick * inversesqrt(a);
    float mid = -b / a;
    vec3 front = o + (mid - halfChord) * d;
    vec3 back = o + (mid + halfChord) * d;

    vec3 tint = mix(vec3(0.55, 0.75, 1.0), vec3(1.0, 0.62, 0.78), smoothstep(0.55, 0.95, variety));
    float rim = 1.0 - thick;
    rim *= rim;
    vec3 light = tint * (0.006 + 0.016 * thick + 0.11 * rim * rim);
    // The gut along the axis, a milky thread seen through the glass.
    vec2 side = o.xz + mid * d.xz;
    float gutAt = o.y + mid * d.y;
    float gut = exp(-dot(side, side) / 0.012) * smoothstep(-0.7, -0.2, gutAt) * smoothstep(0.75, 0.3, gutAt);
    light += tint * (0.05 * gut);
    // The sense organ at the top pole, a small bright grain.
    vec3 toPole = front - vec3(0.0, -0.95, 0.0);
    light += vec3(0.5, 0.6, 0.7) * (0.25 * exp(-dot(toPole, toPole) / 0.006));
    light += combRows(front, fw, variety) + 0.4 * combRows(back, fw, variety);
    float hidden = 0.1 + 0.3 * rim;
    return vec4(light, hidden) * cover;
}

// The passer's loose colony: glass beads, farthest first, over what lies behind them.
vec4 beads(vec2 uv, float pixel) {
    vec3 col = vec3(0.0);
    float hidden = 0.0;
    for (int i = 0; i < 36; ++i) {
        vec4 lobe = u.lobes[i];
        vec2 place = 1.6 * lobe.xy / lobe.z;
        float radius = 1.6 * lobe.w / lobe.z;
        vec2 e = (uv - place) / radius;
        float r2 = dot(e, e);
        if (r2 >= 1.44)
            continue;
        float r = sqrt(r2);
        float cover = clamp((1.0 - r) * radius / pixel + 0.5, 0.0, 1.0);
        float thick = sqrt(max(1.0 - r2, 0.0));
        float rim = 1.0 - thick;
        vec3 film = rainbow(0.6 * rim + 0.013 * float(i) + 0.2 * e.y + u.ripplePhase);
        vec3 bead = vec3(0.06, 0.1, 0.16) * thick + film * (0.25 * rim * rim * rim) + vec3(0.03, 0.04, 0.06);
        float a = cover * (0.1 + 0.25 * rim);
        col = col * (1.0 - a) + bead * cover;
        hidden = hidden + a * (1.0 - hidden);
    }
    return vec4(col, hidden);
}

void main() {
    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    float pixel = 1.0 / u.size.y;
    vec3 dir = vec3(uv, 1.6);

    vec3 behind = darkWater(uv, pixel, u.waterA, u.waterB, u.clock, u.driftPhase, u.water);

    // The passer, far behind the jellies.
    if (u.kind > 0.5 && length(uv - u.passerPlace) < u.passerRadius) {
        float fade = 0.55;
        if (u.kind < 1.5) {
            vec4 colony = beads(uv, pixel) * fade;
            behind = behind * (1.0 - colony.a) + colony.rgb;
        } else {
            float angle = u.sway * 0.35;
            vec2 h = vec2(u.direction * u.heading.x, u.heading.y);
            h = vec2(h.x * cos(angle) - h.y * sin(angle), h.x * sin(angle) + h.y * cos(angle));
            vec3 U = vec3(h, 0.0);
            vec3 V = vec3(-h.y, h.x, 0.0);
            vec3 W = vec3(0.0, 0.0, 1.0);
            vec4 big = glassBody(dir, u.centre, U, V, W, 0.34 * u.bodySize, 0.56 * u.bodySize, 0.3, pixel) * fade;
            behind = behind * (1.0 - big.a) + big.rgb;
        }
    }

    vec3 col = vec3(0.0);
    float through = 1.0;
    int count = int(u.jellyCount);
    for (int i = 0; i < count; ++i) {
        vec2 place = u.jellies[i].screenPlace;
        float reach = u.jellies[i].screenRadius * 1.08 + 2.0 * pixel;
        vec2 off = uv - place;
        if (dot(off, off) >= reach * reach)
            continue;
        CombJelly j = u.jellies[i];
        vec4 body = glassBody(dir, vec3(j.x, j.y, j.depth), j.axis, j.crossA, j.crossB, j.minorRadius, j.majorRadius,
                              j.variety, pixel) * j.fade;
        col += through * body.rgb;
        through *= 1.0 - body.a;
    }
    col += through * behind;
    colour = vec4(waterGrain(col, gl_FragCoord.xy), 1.0);
}
