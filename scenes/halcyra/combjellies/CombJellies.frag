#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/shared/DarkWater.glsl"
#include "scenes/halcyra/shared/ScreenTiles.glsl"
// Comb jellies: clear ovoid bodies of glass drifting up through dark water, each with eight rows of
// comb plates from pole to pole. The plates break the light into rainbows, and waves of colour run
// down the rows as the plates beat. Now and then a larger passer glides across far behind: a big
// comb jelly, or a loose colony of glass beads. The jellies come nearest first and are laid
// front to back over the passer and the water.

// A device that shades on the processor reads this block a value at a time for every pixel, so what
// a pixel needs of it comes worked out and packed after it, and only that is read.
layout(scalar, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    float records[414]; // the block itself: its head, the passer and the jellies
    uint aligning[2];
    // What every pixel needs, which the vertex function unpacks and hands on (below).
    uvec4 head;
    uvec4 passing;
    // The jellies nearest first, then a large passer, packed as the processor packs them: the
    // screen place, two signed 16-bit shares of a height beyond the picture's edges from its
    // centre; three values of the body's unit quaternion, 15 bits each, and in the top two bits of
    // the second word which of x, y, z, w is left out (the largest, and positive); after the third,
    // the major radius over the depth in a 17-bit share of 0.5; the variety and the fade, 11 bits
    // each, and minor over major radius within [0.5, 1] in 10 bits. The quaternion turns the body's
    // axes V, U and -W onto the view's.
    uvec4 bodies[13];
    // The bodies (bit i, the large passer 12) and the tentacles (bit 16 + i) that may reach each
    // column of the picture, and each row.
    uint bandColumns[kBandColumns];
    uint bandRows[kBandRows];
} u;

// As the vertex function hands them on: the picture's size, a pixel's share of its height and the
// step the bodies' places are held in; the shafts' phases forward with the clock's turn, backward
// with the specks' fall; a colony's place and bead scale (0 when none) with the ripple's phase; the
// water's light and the clock in seconds.
layout(location = 0) flat in vec4 picture;
layout(location = 1) flat in vec4 forward;
layout(location = 2) flat in vec4 backward;
layout(location = 3) flat in vec4 passer;
layout(location = 4) flat in vec2 times;

layout(location = 0) out vec4 colour;

// The frame's ripple phase and clock, read once.
float ripplePhase;
float clock;

// About e^-u for the soft glows and fades: (1 - u/8)^8 from three squarings, a fraction of the cost
// of exp or of building it from its exponent's bits on a device that shades on the processor. It
// reaches 0 at u = 8, where e^-u is 3e-4, and is smooth there to its seventh derivative; the glows
// scale u by 0.96 to keep the widths at half their height.
float falloff(float u) {
    float f = max(1.0 - 0.125 * u, 0.0);
    f *= f;
    f *= f;
    return f * f;
}

// The colour at the turn around the hue circle whose cosine and sine are `turn`: its three channels
// a third of a turn apart.
vec3 hueAt(vec2 turn) {
    float c = turn.x, s = 0.8660254 * turn.y;
    vec3 wave = 0.5 + 0.5 * vec3(c, -0.5 * c + s, -0.5 * c - s);
    return wave * wave;
}

// The colour t turns around the hue circle, as `hueAt` gives it, from three pulses a third of a turn
// apart.
vec3 rainbow(float t) {
    vec3 wave = pulse(t + vec3(0.0, -1.0 / 3.0, 1.0 / 3.0));
    return wave * wave;
}

// Rows of comb plates sit in four pairs, 17 degrees either side of the diagonals.
const vec2 kRowPlane = vec2(0.46947156, -0.88294759); // (sin, -cos) of 28 degrees

// How near a point s on the body's unit sphere lies to a comb row, `fw` a pixel there: the row's
// line, its soft glow, and which of the eight rows it is.
struct Row {
    float line;
    float glow;
    int index;
};

Row nearestRow(vec3 s, float fw) {
    // Fold the eight rows onto one: mirror across both planes through the axis and the diagonal.
    vec2 q = abs(s.xz);
    bool swapped = q.y > q.x;
    q = swapped ? q.yx : q;
    Row row;
    row.index = (s.x < 0.0 ? 1 : 0) + (s.z < 0.0 ? 2 : 0) + (swapped ? 4 : 0);
    float dist = abs(dot(q, kRowPlane));
    // A row is thinner than a pixel far off: it then keeps its light and loses its sharpness.
    const float width = 0.035;
    float spread = max(width, fw);
    row.line = (width / spread) * clamp((spread - dist) / fw + 0.5, 0.0, 1.0);
    row.glow = falloff(80.0 * dist * dist);
    return row;
}

// Where a row runs: from beside the sense organ at the bottom pole to a little short of the mouth.
float rowReach(float along) {
    return smoothstep(-0.95, -0.72, along) * smoothstep(1.02, 0.86, along);
}

// The light of the comb rows at a point s on the body's unit sphere, `fw` a pixel there, and of the
// far rows' lines seen through the body behind it, `far` of their light, in the same hue.
vec3 combRows(vec3 s, float fw, float variety, float far) {
    Row near = nearestRow(s, fw);
    int row = near.index;
    float line = near.line;
    float glow = 0.16 * near.glow;
    float along = s.y * (1.0 + 0.18 * s.y * s.y);
    float reach = rowReach(along);
    // The plates, about twenty a row, beating in a wave that runs down the row.
    float plates = pulse(11.0 * along + 3.0 * ripplePhase + 0.37 * float(row));
    float resolved = smoothstep(1.2, 3.5, 0.09 / fw);
    plates = mix(0.3, plates * plates * plates, resolved);
    // A broad band of light sweeps down each row with the ripple, its colour running through the
    // rainbow along the row, and once round the rainbow around the body, so that each row has a hue
    // of its own and the colour has no seam where a far row is seen through a near one.
    float band = pulse(1.3 * along + ripplePhase + 0.125 * float(row) + variety);
    band *= band;
    float t = 0.9 * along + 2.0 * ripplePhase + variety;
    vec2 turn = vec2(cosTurns(t), sinTurns(t));
    vec2 around = s.xz * inversesqrt(max(dot(s.xz, s.xz), 1e-8));
    vec3 hue = hueAt(vec2(turn.x * around.x - turn.y * around.y, turn.x * around.y + turn.y * around.x));
    return hue * ((line * (0.12 + 0.9 * plates * band) + glow * (0.08 + 0.5 * band)) * reach + far);
}

// p in a body's own axes V, U, W: turned back by the quaternion q, which turns V, U and -W onto
// the view's axes.
vec3 bodyAxes(vec4 q, vec3 p) {
    vec3 t = 2.0 * cross(p, q.xyz);
    p += q.w * t + cross(t, q.xyz);
    return vec3(p.xy, -p.z);
}

// A body of clear glass with its comb rows: light added, and how much of what lies behind it is
// lost. The ray is dir (from the eye, z the depth), the body an ellipsoid about c with axes U
// (radius rB) and V, W (radius rm), turned onto the view by q, `away` the length of c; `pixel` is a
// pixel's share of the picture's height. Only the proportions of c and the radii matter.
vec4 glassBody(vec3 dir, vec3 c, float away, vec4 q, float rm, float rB, float variety, float pixel) {
    vec3 radii = vec3(rm, rB, rm);
    vec3 o = -bodyAxes(q, c) / radii;
    vec3 d = bodyAxes(q, dir) / radii;
    float a = dot(d, d);
    float b = dot(o, d);
    float m2 = max(dot(o, o) - b * b / a, 0.0);
    // A pixel on the body, in its radii.
    float fw = pixel * away / (1.6 * rm);
    float m = sqrt(m2);
    // Off the body `cover` makes all the rest nothing; an early return would be run all the same on
    // a device that shades on the processor, and cost more.
    float cover = clamp((1.0 - m) / fw + 0.5, 0.0, 1.0);
    float thick = sqrt(max(1.0 - m2, 0.0));
    float halfChord = thick * inversesqrt(a);
    float mid = -b / a;
    vec3 front = o + (mid - halfChord) * d;
    vec3 back = o + (mid + halfChord) * d;

    vec3 tint = mix(vec3(0.55, 0.75, 1.0), vec3(1.0, 0.62, 0.78), smoothstep(0.55, 0.95, variety));
    float rim = 1.0 - thick;
    rim *= rim;
    vec3 light = tint * (0.003 + 0.008 * thick + 0.1 * rim * rim);
    // The gut along the axis, a milky thread seen through the glass.
    vec2 side = o.xz + mid * d.xz;
    float gutAt = o.y + mid * d.y;
    float gut = falloff(80.0 * dot(side, side)) * smoothstep(-0.7, -0.2, gutAt) * smoothstep(0.75, 0.3, gutAt);
    light += tint * (0.05 * gut);
    // The sense organ at the bottom pole, a small bright grain.
    vec3 toPole = front - vec3(0.0, -0.95, 0.0);
    light += vec3(0.5, 0.6, 0.7) * (0.25 * falloff(160.0 * dot(toPole, toPole)));
    // The rows on the far side, seen through the body: their lines only, in the hue of the rows in
    // front of them.
    Row far = nearestRow(back, fw);
    float farReach = rowReach(back.y * (1.0 + 0.18 * back.y * back.y));
    light += combRows(front, fw, variety, 0.07 * far.line * farReach);
    float hidden = 0.03 + 0.3 * rim;
    return vec4(light, hidden) * cover;
}

// The passer's loose colony of glass beads, drawn from its centre, size and time rather than read
// bead by bead: two offset lattices of cells over a flat ellipse, each cell holding one bead or none,
// with a wave running across the colony. The point q is in the colony's units (its body size), y up;
// `layer` picks the lattice.
vec4 beadLayer(vec2 q, float pixelInSize, int layer) {
    const float cell = 0.13;
    vec2 shift = layer == 0 ? vec2(0.0) : vec2(0.5 * cell, 0.37 * cell);
    vec2 id = floor((q + shift) / cell);
    uint h = hashU(uint(int(id.x) + 64) * 0x9e3779b1u + uint(int(id.y) + 64) * 0x85ebca77u +
                   uint(layer) * 0x68e31da4u);
    vec2 jitter = (vec2(uvec2(h, h >> 8) & 255u) / 255.0 - 0.5) * 0.03;
    vec2 centre = (id + 0.5) * cell + jitter - shift;
    vec2 inEllipse = centre / vec2(0.46, 0.2);
    float present = step(dot(inEllipse, inEllipse), 1.0) * step(0.35, float((h >> 16) & 255u) / 255.0);
    float radius = 0.03 + 0.02 * float(h >> 24) / 255.0;
    vec2 e = (q - centre) / radius;
    float r2 = dot(e, e);
    float cover = present * clamp((1.0 - sqrt(r2)) * radius / pixelInSize + 0.5, 0.0, 1.0);
    float thick = sqrt(max(1.0 - r2, 0.0));
    float rim = 1.0 - thick;
    rim *= rim;
    vec3 film = rainbow(0.7 * thick + float(h & 63u) / 64.0 + 0.25 * e.y + ripplePhase);
    vec2 g = e - vec2(-0.35, 0.4);
    vec3 bead = vec3(0.004, 0.009, 0.016) + film * (0.09 * rim) + vec3(0.18, 0.2, 0.22) * falloff(17.3 * dot(g, g));
    return vec4(bead, 0.03 + 0.2 * rim) * cover;
}

vec4 beads(vec2 q, float pixelInSize, bool shown) {
    q.y -= 0.035 * sinTurns(clock / 8.0 + 0.8 * q.x);
    // Beads sit only inside the colony's ellipse and reach at most their radius and half a pixel
    // past it. The two lattices, back then front, are turns of a loop that only pixels there take:
    // a device that shades on the processor runs a loop's first turn and every `if` at every pixel,
    // so one lattice is paid for everywhere, not two.
    vec2 inReach = q / (vec2(0.46, 0.2) + 0.05 + pixelInSize);
    int last = shown && dot(inReach, inReach) <= 1.0 ? 0 : 2;
    vec4 seen = vec4(0.0);
    for (int layer = 1; layer >= last; --layer) {
        vec4 bead = beadLayer(q, pixelInSize, layer);
        seen = vec4(bead.rgb + seen.rgb * (1.0 - bead.a), bead.a + seen.a * (1.0 - bead.a));
    }
    return seen;
}

// Two long tentacles trailing below a jelly as it rises, swaying slowly; `off` is the point from
// the jelly's place on the screen, `reach` about its radius there. Light only: they hide next to
// nothing. All of their light lies within the box the processor marks for them (`combTentacleBox`).
// Both are worked out side by side and without a branch, which a device that shades on the
// processor would run whole all the same: they differ only in their side and their wave.
vec3 tentacles(vec2 off, float reach, float spin, float variety, float pixel) {
    float along = max(-0.3 * reach - off.y, 0.0) / reach;
    // Nothing above their roots, and a fade to nothing toward their tips, 3.2 reaches along: about
    // e^-1.1 a reach along them, falling faster at the last.
    float tip = max(1.0 - along / 3.2, 0.0);
    float fade = tip * tip * sqrt(tip) * smoothstep(0.0, 0.25, along);
    const vec2 sideOf = vec2(-1.0, 1.0);
    float turn = 13.0 * clock / 600.0;
    vec2 wave = vec2(sinTurns(0.8 * along - turn + variety), sinTurns(0.8 * along - 2.0 * turn + variety + 0.5));
    vec2 apart = abs(off.x - reach * (0.42 * spin * sideOf + 0.14 * along * wave + 0.05 * along * sideOf));
    float width = 0.012 * reach;
    float spread = max(width, pixel);
    vec2 line = (width / spread) * clamp((spread - apart) / pixel + 0.5, 0.0, 1.0);
    // Side threads along the tentacles, a faint fringe about the nearer, once it spans pixels.
    float threads = smoothstep(0.08 * reach, 0.0, min(apart.x, apart.y));
    float fringe = 0.012 * clamp(0.04 * reach / pixel - 0.5, 0.0, 1.0) * pulse(9.0 * along - 0.25);
    return vec3(0.75, 0.7, 0.8) * ((0.09 * (line.x + line.y) + fringe * threads) * fade);
}

void main() {
    const vec2 size = picture.xy;
    ripplePhase = passer.w;
    clock = times.y;
    vec2 uv = scenePoint(gl_FragCoord.xy, size);
    const float pixel = picture.z;
    vec3 dir = vec3(uv, 1.6);

    vec3 behind = darkWaterAt(uv, pixel, forward.xyz, backward.xyz, forward.w, backward.w, times.x);

    // The passer, far behind the jellies: a colony of beads, or a big jelly drawn as the jellies are.
    // The form for frames without a colony leaves the beads out: a device that shades on the
    // processor would pay a turn of them at every pixel all the same.
#ifndef WITHOUT_COLONY
    const vec3 colony = passer.xyz;
    vec4 beadsSeen = beads((uv - colony.xy) * colony.z, pixel * colony.z, colony.z > 0.0) * 0.55;
    behind = behind * (1.0 - beadsSeen.a) + beadsSeen.rgb;
#endif

    // The bodies and tentacles that may reach the pixel, one bit each, from its column's and its
    // row's bands, drawn nearest first. A device that shades on the processor runs every branch and
    // pays for every read of the block, so the loop ends once no pixel shaded together needs another
    // turn, where an `if` would be run all the same.
    ivec2 band = screenBand(gl_FragCoord.xy, size);
    uint found = u.bandColumns[band.x] & u.bandRows[band.y];
    uint left = (found | (found >> 16)) & 0x1fffu;
    vec3 col = vec3(0.0);
    float through = 1.0;
    // Where the bodies' places are held from: a height beyond the picture's edges.
    const float placeStep = picture.w;
    while (left != 0u) {
        int i = findLSB(left);
        left &= left - 1u;
        const uvec4 b = u.bodies[i];
        const vec2 place = vec2(bitfieldExtract(int(b.x), 0, 16), bitfieldExtract(int(b.x), 16, 16)) * placeStep;
        const vec3 small = vec3(uvec3(b.y, b.y >> 15u, b.z) & 0x7fffu) * (1.4142135 / 32767.0) - 0.70710678;
        const float largest = sqrt(max(1.0 - dot(small, small), 0.0));
        const uint leftOut = b.y >> 30u;
        vec4 turn = mix(vec4(small, largest), vec4(small.xy, largest, small.z), bvec4(leftOut == 2u));
        turn = mix(turn, vec4(small.x, largest, small.yz), bvec4(leftOut == 1u));
        turn = mix(turn, vec4(largest, small), bvec4(leftOut == 0u));
        const vec3 look = vec3(uvec3(b.w, b.w >> 11u, b.w >> 22u) & uvec3(2047u, 2047u, 1023u)) /
                          vec3(2047.0, 2047.0, 2046.0);
        const float variety = look.x;
        const float fade = look.y;
        const float major = float(b.z >> 15u) * (0.5 / 131071.0);
        // The body covers nothing outside the box its bit marks, so it needs no test of the bit: a
        // turn for its tentacles alone adds nothing of it. Its centre at depth 1, and how far that
        // lies from the eye.
        const vec3 centre = vec3(place / 1.6, 1.0);
        const float away = length(centre);
        vec4 body = glassBody(dir, centre, away, turn, (0.5 + look.z) * major, major, variety, pixel);
        // Jellies of fewer than half the varieties trail tentacles below them, where their bit marks.
        // Their measure is the jelly's radius on the screen, near enough: its major radius over its
        // distance, widened as the picture widens away from its centre.
        const float reach = 1.632 * major * away;
        // V's x: how far the jelly's spin has turned its tentacles' roots across the picture.
        const float spin = 1.0 - 2.0 * (turn.y * turn.y + turn.z * turn.z);
        const float trails = float((found >> uint(16 + i)) & 1u);
        body.rgb += tentacles(uv - place, reach, spin, variety, pixel) * trails;
        body *= fade;
        col += through * body.rgb;
        through *= 1.0 - body.a;
    }
    col += through * behind;
    colour = vec4(waterGrain(col, gl_FragCoord.xy), 1.0);
}
