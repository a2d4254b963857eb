#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/quellis/teacups/TeacupsSky.glsl"
// zqTeacupsFigureFragment: a teacup ride's glazed china, turned to its nesting's hue and lit by the
// sky. Each instance's colour rows carry its fade and the window of a screen pattern this level
// draws in, and a ride not passing dissolves by the same pattern, shifted; the scene gives every
// level the whole window and its shrinking rides a fade of 0 (it shrinks them instead), as the
// pattern shows as a regular grid of dots wherever the two sides differ. A ride the eye is passing
// (one larger than the model: only those fade as they grow) fades into the sky behind it. Patches
// that carry their own colour (the coarsest level's discs) read it from their words instead of
// the picture.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer View {
    mat4 matrix;
    vec3 eye;
    float zero76;
    float ambient;
    float sun;
    float sheen;  // the glaze's highlight
    float gloss;  // how much of the sky the glaze mirrors at a grazing angle
    vec2 size;
    float level;
    float grain;  // half the dither's cell, in pixels
    uint totalPatches;
    uint one116;
    uint one120;
    uint rangeCount;
    float zero128;
    float focal;
    float zero136[18];
    TeacupsSkyBlock sky;
    float fogNear;
    float fogFar;
} view;

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D picture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

#define FIGURE_VARYING in
#include "scenes/quellis/figures/FigureVaryings.glsl"
#include "scenes/quellis/figures/FigureCoverage.glsl"

layout(location = 0) out vec4 colour;

// A value in [0, 1) for each cell of the screen: an 8 x 8 ordered pattern, so that any share of the
// cells is spread evenly as dots (never gathered into lines) and stays where it is on the screen.
float ditherAt(vec2 cell) {
    uvec2 c = uvec2(ivec2(mod(cell, 8.0)));
    uint x = c.x ^ c.y;
    uint v = ((x & 1u) << 5) | ((c.y & 1u) << 4) | ((x & 2u) << 2) | ((c.y & 2u) << 1) | ((x & 4u) >> 1) |
             ((c.y & 4u) >> 2);
    return (float(v) + 0.5) / 64.0;
}

vec3 srgbToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

// The picture over this pixel's footprint: up to 4 x 4 taps across it, so that the glaze's pattern
// neither shimmers on a far cup nor blurs on a near one. `dx` and `dy` are how far the picture moves
// a pixel to the right and a pixel down.
vec3 glaze(vec2 uv, vec2 dx, vec2 dy) {
    vec2 texels = vec2(textureSize(sampler2D(picture, linearClamp), 0));
    float footprint = max(length(dx * texels), length(dy * texels));
    int taps = int(clamp(ceil(footprint), 1.0, 4.0));
    vec3 sum = vec3(0.0);
    for (int i = 0; i < taps; ++i) {
        for (int j = 0; j < taps; ++j) {
            vec2 at = uv + ((float(i) + 0.5) / float(taps) - 0.5) * dx + ((float(j) + 0.5) / float(taps) - 0.5) * dy;
            sum += texture(sampler2D(picture, linearClamp), at).rgb;
        }
    }
    return sum / float(taps * taps);
}

// How much of a ride the eye is passing still shows: all of it at fade 0, none from kPassedFade on
// (the scene draws it no more), so that it does not linger over the picture as a pale veil while
// its fade creeps on from there to 1.
const float kPassedFade = 0.85;
// Rides larger than this fade as the eye passes them; rides that shrink away are far smaller.
const float kPassingScale = 1.5;
float passingShare(float fade) {
    return clamp(1.0 - fade / kPassedFade, 0.0, 1.0);
}

vec3 ownColour(uint packed) {
    vec3 c = vec3(float((packed >> 11) & 31u) / 31.0, float((packed >> 5) & 63u) / 63.0, float(packed & 31u) / 31.0);
    return srgbToLinear(c);
}

// How far the smooth normal may turn across a pixel (the lengths of its two derivatives, summed)
// and still be lit as it is at the pixel's centre; from there to kUnresolvedTurn the pixel is lit
// ever more as the mean of the turn, which faces the eye.
const float kResolvedTurn = 0.05;
const float kUnresolvedTurn = 0.3;

void main() {
    // The triangle's own normal, one way or the other, and how the smooth normal turns across the
    // pixel, worked out while the whole quad of pixels runs.
    vec3 facet = cross(dFdx(figureSpot), dFdy(figureSpot));
    vec3 n = dot(figureNormal, figureNormal) > 0.0 ? normalize(figureNormal) : vec3(0.0, 1.0, 0.0);
    vec3 turnX = dFdx(n), turnY = dFdy(n);
    vec2 uvX = dFdx(figureUv), uvY = dFdy(figureUv);
    // The china is drawn four samples a pixel, and a triangle that covers only some of a pixel's
    // samples (along an outline, or a rim thinner than a pixel) is lit where it lies, at the samples
    // it covers: at the pixel's centre, beyond its edge, its normal would be carried on past the
    // outline and light the pixel dark.
    vec2 off = figureCoveredOffset();
    vec3 spot = figureSpot + off.x * dFdx(figureSpot) + off.y * dFdy(figureSpot);
    vec3 normalHere = figureNormal + off.x * dFdx(figureNormal) + off.y * dFdy(figureNormal);
    vec2 uv = figureUv + off.x * uvX + off.y * uvY;
    if (off != vec2(0.0) && dot(normalHere, normalHere) > 0.0)
        n = normalize(normalHere);
    vec2 cell = floor(gl_FragCoord.xy / max(2.0 * view.grain, 1.0));
    float d = ditherAt(cell);
    if (d < figureColor[1].w || d >= figureColor[2].w)
        discard;
    float fade = clamp(figureColor[0].w, 0.0, 1.0);
    bool passing = figureScale > kPassingScale;
    if (!passing && ditherAt(cell + vec2(3.0, 5.0)) < fade)
        discard;

    vec3 toEye = view.eye - spot;
    float distanceToEye = length(toEye);
    vec3 v = toEye / max(distanceToEye, 1e-6);
    // The china is closed: a face turned away is the underside of something (a saucer's foot on
    // the platform), which would fight the face it rests on. Which way a triangle faces is told by
    // the triangle itself, its flat normal turned toward the eye set against the smooth one: the
    // smooth normal alone dips away from the eye on triangles that still face it near an outline,
    // and leaves stripes of holes there. Done first, as half of what is rasterized is turned away.
    if (dot(n, facet) * dot(v, facet) < 0.0)
        discard;

    // Where the surface turns sharply (a rolled lip, a rim seen edge-on at its outline, a cup a few
    // pixels across) it turns further within one pixel than the pixel can show: across the outline
    // of a saucer's lip the normal sweeps from facing the eye past edge-on and away from the sun in
    // a fraction of a pixel. Lit by the normal at its centre alone, each pixel along such a line
    // would catch another part of the sweep, dark or bright, mirroring much of the sky or little,
    // and the line would show as a row of lone dark dots that crawl as the ride turns. The mean of
    // the normals a pixel spans faces the eye more as they spread wider, so such a pixel is lit by
    // its normal turned toward the eye as far as it turns within the pixel.
    float unresolved = smoothstep(kResolvedTurn, kUnresolvedTurn, length(turnX) + length(turnY));
    vec3 bent = mix(n, v, unresolved);
    n = dot(bent, bent) > 1e-12 ? normalize(bent) : v;

    vec3 base = figureWords.w == 1u ? ownColour(figureWords.y & 0xffffu) : glaze(uv, uvX, uvY);
    // The nesting's hue: a turn about the grey axis.
    base = max(vec3(dot(figureColor[0].xyz, base), dot(figureColor[1].xyz, base), dot(figureColor[2].xyz, base)),
               vec3(0.0));

    vec3 light = normalize(vec3(-0.45, 1.0, 0.35));
    vec3 warm = view.sky.horizon;
    vec3 cool = view.sky.zenith * 1.35;
    // Sky from above, warm bounce from below, the sun wrapped softly round the china.
    vec3 ambient = view.ambient * mix(warm * 0.8, mix(cool, warm, 0.5), 0.5 + 0.5 * n.y);
    float wrapped = max(0.0, (dot(n, light) + 0.25) / 1.25);
    vec3 lit = base * (ambient + view.sun * wrapped * warm);

    // The glaze: a highlight whose lobe widens where the surface turns within a pixel (so it never
    // sparkles), and the sky mirrored at grazing angles.
    vec3 h = normalize(light + v);
    vec3 turn = abs(turnX) + abs(turnY);
    float spread = dot(turn, turn);
    float power = 48.0 / (1.0 + 48.0 * spread);
    float highlight = pow(max(dot(n, h), 0.0), power) * (power + 2.0) / 50.0;
    // Held to [0, 1]: the product of two unit vectors may round past 1 where they are one.
    float grazing = pow(clamp(1.0 - dot(n, v), 0.0, 1.0), 5.0);
    lit += view.sheen * highlight * warm * wrapped;

    // Far away, and fading as the eye passes it: the sky behind it. (The sky is worked out only
    // where it shows: most of the china is near and whole.)
    float fog = smoothstep(view.fogNear, view.fogFar, distanceToEye);
    float gone = passing ? 1.0 - (1.0 - fog) * passingShare(fade) : fog;
    float mirrored = view.gloss * 0.5 * grazing;
    if (gone > 0.0 || mirrored > 0.002) {
        vec3 skyHere = teacupsSky(gl_FragCoord.xy, view.sky);
        lit = mix(mix(lit, skyHere, mirrored), skyHere, gone);
    }
    colour = vec4(lit, 1.0);

}
