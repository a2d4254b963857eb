#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// The flower within the flower: rings of petals, each ring a bloom whose heart is the next,
// smaller bloom, for ever. The zoom runs over eight blooms and wraps; a bloom's colours and its
// petal count follow its place among those eight, so the wrap is seamless.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;
    float zoom;  // 0 to 8, one bloom a unit
    float angle;
    float twist; // how far the petals turn across a bloom, in radians
    float drift;
    float bloom; // how open the petals are
    float unused;
} u;

layout(location = 0) out vec4 colour;

const float kStep = 0.9; // ln of a bloom's size over the next one's
// A pollen dot's radius in rows, and the share of its cell it covers (a cell is 2.443 rows wide).
const float kPollen = 0.40;
const float kPollenMean = 0.206;

int petalCount(int ring) {
    return int(pick8(ring, vec3(5.0), vec3(8.0), vec3(6.0), vec3(12.0), vec3(5.0), vec3(10.0), vec3(7.0), vec3(9.0)).x);
}

vec3 petalColour(int ring) {
    vec3 base = pick8(ring, vec3(0.80, 0.12, 0.30), vec3(0.95, 0.55, 0.08), vec3(0.45, 0.16, 0.75),
                      vec3(0.95, 0.35, 0.45), vec3(0.18, 0.35, 0.85), vec3(0.92, 0.78, 0.25),
                      vec3(0.70, 0.10, 0.55), vec3(0.95, 0.50, 0.35));
    // A slow turn of every hue with the drift.
    vec3 shifted = cosinePalette(u.drift + 0.125 * float(ring & 7), vec3(0.5), vec3(0.5), vec3(1.0),
                                 vec3(0.0, 0.33, 0.67));
    base = mix(base, shifted * shifted, 0.25);
    return base * base; // linear light
}

struct Petals {
    float cover;   // coverage of a petal here
    float across;  // -1 to 1 across the petal
    float outside; // pixels outside the nearest petal's edge (negative inside)
};

// A ring of `count` petals at the bloom's radial place f (0 at its heart, 1 at its rim).
Petals petals(float turn, float f, int count, float offset, float uPixels, float fPixels, float reach) {
    Petals p;
    float t = turn * float(count) + offset;
    float across = t - round(t);
    float open = 0.3 + 0.22 * u.bloom;
    float g = clamp(f / reach, 0.0, 1.0);
    // The petal's outline along its length: round at the foot and at the tip (a square root of a
    // parabola, never of a number below 0, so the tip closes without a stray pixel).
    float bulge = sqrt(max(4.0 * g * (1.0 - g), 0.0));
    float half_ = open * bulge * (1.0 - 0.25 * g) + 0.04 * g * (1.0 - g);
    // The outline's distance in pixels: the distance across the petal over how fast it changes
    // from pixel to pixel, along the petal as well as across it. Toward the foot and the tip the
    // outline runs nearly along the petal, and the distance across alone would call a pixel there
    // wholly in or wholly out, leaving the thin dark gap between the petals' feet a dotted line.
    // The slope is taken no steeper than a pixel in from either end, where the outline's own
    // curve is finer than the pixel.
    float pixelIn = sqrt(4.0 * min(fPixels / reach, 0.5));
    float widening = (2.0 * (1.0 - 2.0 * g) / max(bulge, pixelIn) * (1.0 - 0.25 * g) - 0.25 * bulge) * open +
                     0.04 * (1.0 - 2.0 * g);
    float alongPixels = g > 0.0 && g < 1.0 ? widening * fPixels / reach : 0.0;
    float edge = (abs(across) - half_) / sqrt(uPixels * uPixels + alongPixels * alongPixels);
    float tip = (f - reach) / fPixels;
    p.outside = max(edge, tip);
    p.cover = clamp(0.5 - p.outside, 0.0, 1.0);
    // Held to the petal: a pixel only partly covered lies up to half a pixel outside it, and where
    // the petal is thinner than that (at its foot and tip, and everywhere near the heart of the
    // zoom) the ratio would run far past 1 and the shading below would turn it black or negative.
    p.across = clamp(across / max(half_, 1e-4), -1.0, 1.0);
    return p;
}

// The cover of the pixel by a pollen dot, from the point's place in the dot's cell (in the cell's
// own measure, leaning with the petals' twist). The dot is round in that measure and an ellipse on
// the picture: the distance to its outline is taken over how fast it changes on the picture.
float pollenDot(vec2 cell, float rowHeight, float pixel) {
    float leaning = u.twist / kStep;
    float d = max(length(cell), 1e-6 * rowHeight);
    float slope = length(vec2(cell.x, leaning * cell.x + cell.y)) / d;
    return clamp((kPollen * rowHeight - d) / (pixel * max(slope, 1e-3)) + 0.5, 0.0, 1.0);
}

void main() {
    vec2 uv = scenePoint(gl_FragCoord.xy, u.size);
    float pixel = 1.0 / u.size.y;
    float r = max(length(uv), 1e-6);
    float level = log(r) / kStep - u.zoom + 3.0;
    int ring = int(floor(level));
    float f = level - float(ring);
    ring = ((ring % 8) + 8) % 8;
    float fPixels = pixel / (r * kStep);
    // Each bloom turns its own way, and its petals turn across it.
    float spin = (ring % 2 == 0 ? 1.0 : -0.6) * u.angle;
    float turn = (angleOf(uv) + spin + u.twist * f) / kTau;
    int count = petalCount(ring);
    float uPixels = pixel * float(count) / (kTau * r);
    // Detail goes where the petals are narrower than the pixels, and where a whole bloom is only a
    // few pixels deep: there the dark gaps between its petals' tips and feet are finer than the
    // pixels and would show as dots.
    float detail = smoothstep(0.9, 0.25, uPixels) * smoothstep(4.0, 12.0, 1.0 / fPixels);

    // The heart of the bloom behind the petals: the next ring's rim and a shade.
    vec3 own = petalColour(ring);
    vec3 heart = petalColour(ring + 7) * 0.05;
    vec3 hearts = heart * (0.4 + 0.6 * f);
    // Within two pixels of the seam with the smaller bloom inside it, the heart goes on from that
    // bloom's heart at its rim, rather than meeting it as a dark line a pixel wide that steps into
    // dashes round the ring.
    hearts = mix(hearts, petalColour(ring + 6) * 0.05, 1.0 - smoothstep(0.0, 2.0 * fPixels, f));

    // Back petals, half a petal round, a little longer. In a bloom less than a hundred pixels deep
    // their tips stop up to a pixel and a half short of the rim: reaching it, they pinched the
    // dark line along it into dashes, a dark wedge a pixel wide between each two tips.
    float shortOfRim = 1.5 * fPixels * (1.0 - smoothstep(50.0, 100.0, 1.0 / fPixels));
    Petals back = petals(turn, f, count, 0.5, uPixels, fPixels, 1.0 - shortOfRim);
    vec3 backColour = own * (0.35 + 0.45 * f);
    backColour *= 1.0 - 0.25 * back.across * back.across;

    // Front petals, with a shadow where they lie over the back ones.
    Petals front = petals(turn, f, count, 0.0, uPixels, fPixels, 0.92);
    float shadow = exp(-max(front.outside, 0.0) * uPixels * 18.0) * (1.0 - front.cover);
    // A pixel that a front petal's edge and a back petal's edge share shows the heart only in
    // what neither covers: the two edges meet side by side, and covers taken as independent
    // would leave a quarter of the dark heart along every seam, a dark line dotted where the
    // edges step from pixel to pixel.
    float backShare = min(back.cover, 1.0 - front.cover);
    float heartShare = 1.0 - front.cover - backShare;
    vec3 col = (hearts * heartShare + backColour * backShare) * (1.0 - 0.55 * shadow * back.cover);
    vec3 frontColour = own * (0.45 + 0.75 * f);
    // Veins: a middle one and fine ones fanning out, fading where they would be finer than pixels.
    float veinX = front.across / (0.05 + 0.6 * uPixels);
    float vein = exp(-veinX * veinX);
    float fan = abs(fract(front.across * 3.0 * (0.6 + f)) - 0.5);
    float fine = smoothstep(0.06 + 1.5 * uPixels, 0.0, fan) * 0.35 * f;
    float a2 = front.across * front.across;
    frontColour *= 1.0 - 0.28 * detail * (vein + fine) * smoothstep(0.05, 0.4, f);
    frontColour += petalColour(ring + 3) * 0.25 * (a2 * a2) * f;
    frontColour *= 0.75 + 0.25 * (1.0 - a2);
    col += frontColour * front.cover;

    // Pollen dots around each heart.
    float dotTurn = turn * 40.0 + 0.5 * floor(f * 4.0);
    float rowHeight = r * kStep / 14.0;
    vec2 dotCell = vec2((fract(dotTurn) - 0.5) * kTau * r / 40.0, (fract(f * 14.0) - 0.5) * rowHeight);
    // Each dot and the ring they lie in are drawn with their coverage of the pixel, and where the
    // dots are only a few pixels apart they give way to their mean cover: drawn one sample a pixel,
    // the dark heart between them and the petals' feet breaks into a dotted line.
    float cellPixels = rowHeight / pixel;
    // The twist leans the dots into ellipses whose ends come within a fifth of a row of the dot in
    // the next row: a pixel between them is covered by both, so the second counts as the first
    // does. The dots keep that fifth of a row apart, as they keep clear of the seam below them:
    // any closer and the heart between them, and between them and the seam, is a dark notch a
    // pixel wide wherever their ends meet.
    float row = floor(f * 14.0);
    float nextRow = dotCell.y < 0.0 ? -1.0 : 1.0;
    float dotCover = pollenDot(dotCell, rowHeight, pixel);
    if (row + nextRow >= 0.0 && row + nextRow < 2.0)
        dotCover = min(dotCover + pollenDot(dotCell - vec2(0.0, nextRow * rowHeight), rowHeight, pixel), 1.0);
    dotCover = mix(kPollenMean, dotCover, smoothstep(1.5, 4.0, cellPixels));
    float pollen = dotCover * clamp((0.14 - f) / fPixels + 0.5, 0.0, 1.0) * detail;
    col = mix(col, vec3(1.0, 0.8, 0.3) * 0.7, pollen * 0.8);

    // Where the blooms are finer than the pixels, their mean colour.
    vec3 mean = own * 0.45;
    col = mix(mean, col, detail);
    colour = vec4(col, 1.0);
}
