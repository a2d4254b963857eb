#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/GlassSampling.glsl"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/framework/ToneShoulder.glsl"
// The worms' final picture: deep water with six shafts of light swaying down from the surface,
// the glass worms and motes laid over it, the worms' soft lights from the quarter-size picture,
// and the near and wide glow; then exposed and brought under 1 with a soft shoulder.

layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    vec2 size;      // the picture's size in pixels
    float exposure;
    float glowNear; // 0 without glow
    float glowWide;
    float spread;   // how far the shafts swing either way, radians
    float slowAngle;
    float unused;
    float rates[6];
    float angles[6];
    float levels[6];
} u;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D worms;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D softLights;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D nearGlow;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(3)) uniform texture2D wideGlow;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

// How much of the quarter picture's lights and of the glow the final picture takes.
const float kSoftLights = 0.007;
const float kGlow = 0.3;

// The water behind everything: darker with depth and toward the corners, lit by shafts that fan
// down from a point above the picture and sway slowly.
vec3 water(vec2 uv) {
    const float aspect = u.size.x / max(u.size.y, 1.0);
    const vec2 p = vec2((uv.x - 0.5) * aspect, uv.y);
    vec3 deep = mix(vec3(0.010, 0.034, 0.050), vec3(0.002, 0.006, 0.014), smoothstep(0.0, 1.0, uv.y));
    const vec2 fromSource = p - vec2(0.0, -0.9);
    const float angle = angleOf(vec2(fromSource.x, fromSource.y)) - 0.5 * kPi;
    float shafts = 0.0;
    for (int j = 0; j < 6; ++j) {
        const float sway = sinTurns((u.angles[j] + u.slowAngle * u.rates[j]) / kTau);
        const float centre = 0.28 * u.spread * sway + 0.12 * (float(j) - 2.5) / 2.5;
        const float width = 0.018 + 0.012 * u.levels[j];
        const float d = (angle - centre) / width;
        shafts += u.levels[j] * exp(-0.5 * d * d);
    }
    const float fall = exp(-1.8 * uv.y);
    return deep + vec3(0.03, 0.07, 0.085) * shafts * fall;
}

// Where the shoulder starts.
const float kKnee = 0.55;

void main() {
    const vec2 uv = gl_FragCoord.xy / u.size;
    const vec4 glass = texture(sampler2D(worms, linearClamp), uv);
    // The quarter picture covers up to three drawing pixels more than the drawing on each side.
    const vec2 drawing = vec2(textureSize(sampler2D(worms, linearClamp), 0));
    const vec2 quarter = vec2(textureSize(sampler2D(softLights, linearClamp), 0));
    const vec2 quarterUv = uv * drawing * (quarter.x / drawing.x) / quarter;
    const vec3 soft = smoothSample(softLights, linearClamp, quarterUv).rgb;
    const vec3 near = texture(sampler2D(nearGlow, linearClamp), uv).rgb;
    const vec3 wide = texture(sampler2D(wideGlow, linearClamp), uv).rgb;

    vec3 light = water(uv) * (1.0 - clamp(glass.a, 0.0, 1.0)) + glass.rgb;
    light += kSoftLights * soft + kGlow * (u.glowNear * near + u.glowWide * wide);
    const vec2 c = uv - 0.5;
    light *= 1.0 - 0.45 * dot(c, c);
    colour = vec4(shoulder(max(u.exposure * light, vec3(0.0)), kKnee, 1.0 - kKnee), 1.0);
}
