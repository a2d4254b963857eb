#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/quellis/chessboard/ChessAir.glsl"
// The endless chessboard's pieces: polished marble from the pieces' shared picture, lit by the
// lamp the eye carries, by the haze glowing down the tunnel behind them and by the board beneath,
// then hazed like the wall at their depth.
//
// Drawn three ways. Mode 1 draws every opaque piece and leaves the translucent ones out. Then for
// each translucent piece, farthest first, mode 2 lays its nearest surface into the depth alone
// and mode 3 blends its colour there by its fade, so a fading piece never shows its own far side.

#define FIGURE_VARYING in
#include "scenes/quellis/figures/FigureVaryings.glsl"

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer View {
    mat4 matrix;
    uint common64[32];
    uint translucent; // 1 + the translucent piece that modes 2 and 3 draw
    uint common196[3];
    float drift;
    float mode;
    float weight0;
    float unused0;
    float middle[3];
    float unused1;
    vec4 air;
} view;

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D marble;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

// The marble averaged over the fragment's footprint on the picture, which has no smaller levels:
// four taps spread across it keep a far piece from sparkling.
vec3 albedo(vec2 uv) {
    vec2 texels = vec2(textureSize(sampler2D(marble, linearClamp), 0));
    vec2 dx = dFdx(uv), dy = dFdy(uv);
    float reach = max(length(dx * texels), length(dy * texels));
    if (reach <= 1.0)
        return texture(sampler2D(marble, linearClamp), uv).rgb;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(i & 1, i >> 1) - 0.5;
        vec2 jitter = vec2(0.125, -0.125) * (i == 0 || i == 3 ? 1.0 : -1.0);
        sum += texture(sampler2D(marble, linearClamp), uv + (o.x + jitter.x) * dx + (o.y + jitter.y) * dy).rgb;
    }
    return 0.25 * sum;
}

void main() {
    float fade = figureColor[0].w;
    bool translucent = fade < 1.0;
    int mode = int(view.mode + 0.5);
    if (mode == 1 ? translucent : figureInstance + 1u != view.translucent)
        discard;
    if (mode == 2) {
        colour = vec4(0.0);
        return;
    }

    vec3 toEye = normalize(-figureSpot);
    // Of unit length: across a sliver of a patch a few pixels long the rasterizer's planes can
    // carry the normal a hundred times past it, and the shine's power would overflow; and between
    // the normals of a patch turning sharply (at an outline, in a groove) it comes out far shorter,
    // and a piece lit by it would show lone near-black pixels.
    float normalLength = length(figureNormal);
    vec3 normal = normalLength > 1e-6 ? figureNormal / normalLength : toEye;
    if (dot(normal, toEye) < 0.0)
        normal = -normal;
    // Where the surface turns further within a pixel than the pixel can show (a ring groove a
    // pixel wide, a rim seen edge-on), the pixel is lit by its normal turned toward the eye as far
    // as it turns: the mean of the normals it spans faces the eye more as they spread wider. Lit
    // by the normal at its centre alone, a groove would break into dashes.
    float unresolved = smoothstep(0.25, 0.9, length(dFdx(normal)) + length(dFdy(normal)));
    normal = normalize(mix(normal, toEye, unresolved));
    float distance = length(figureSpot);
    float z = -figureSpot.z;
    float facing = dot(normal, toEye);

    vec3 base = albedo(figureUv);
    vec3 hazeColour = chessHazeColour(vec3(view.middle[0], view.middle[1], view.middle[2]));

    // The board below: its mean colour bounced up from the wall, which lies outward from the axis.
    vec3 outward = normalize(vec3(figureSpot.xy, 0.0) + vec3(0.0, 0.0, 1e-6));
    float down = 0.5 + 0.5 * dot(normal, -outward);
    vec3 around = mix(hazeColour * 0.9, hazeColour * 1.3, 1.0 - down) * (0.6 + 0.4 * view.weight0);

    float lamp = chessLamp(view.air, distance, facing);
    // Light down the tunnel's axis, on the faces turned toward it, and from the glowing far end
    // behind the piece: a rim where it turns away from the eye.
    float axis = max(dot(normal, -outward), 0.0);
    float back = pow(clamp(1.0 - facing, 0.0, 1.0), 2.5) * clamp(0.35 - 0.65 * normal.z, 0.0, 1.0);
    // The lamp's highlight, which such a pixel spreads thin: its normals face the eye only here
    // and there.
    float shine = pow(max(facing, 0.0), 40.0) * lamp * (1.0 - unresolved);
    float glint = pow(max(dot(reflect(-toEye, normal), -outward), 0.0), 16.0);

    vec3 lit = base * (view.air.x * around + 1.5 * lamp + 0.45 * axis * hazeColour) +
               vec3(0.3 * shine) + hazeColour * (1.4 * back + 0.3 * glint);
    vec3 hazed = mix(lit, hazeColour, chessHaze(view.air, z));
    colour = mode == 3 ? vec4(hazed * fade, fade) : vec4(hazed, 1.0);
}
