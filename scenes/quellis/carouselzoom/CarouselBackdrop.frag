#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// The carousel zoom's backdrop: a logarithmic spiral of soft arms winding into the point where the
// levels vanish, turning with them and drifting outward as they grow, over a night-blue ground that
// brightens toward that point. The arms are a cosine of the angle and the logarithm of the radius,
// so they grow finer without end toward the centre; there each arm's contrast is taken away as its
// spacing nears a pixel, so the middle settles to the arms' mean colour instead of sparkling.

// The block as the vertex function hands it on (CarouselBackdrop.vert), the same for every pixel.
layout(location = 0) flat in vec4 place;  // the picture's size in pixels, then where the levels vanish, in pixels
                                          // from the top left
layout(location = 1) flat in vec4 spiral; // the arms; the wind, radians of phase per unit of the radius'
                                          // logarithm; the spiral's turn, radians; the strength
layout(location = 2) flat in vec4 deep;   // between the arms
layout(location = 3) flat in vec4 light;  // the arms

layout(location = 0) out vec4 colour;

// The ground's glow toward the vanishing point; the figures fade into the same light.
const vec3 kGlow = vec3(0.115, 0.085, 0.07);

void main() {
    float height = place.y;
    vec2 centre = place.zw;
    float arms = spiral.x, wind = spiral.y, phase = spiral.z, strength = spiral.w;
    vec2 d = gl_FragCoord.xy - centre;
    d.y = -d.y; // y up, so the arms turn the way the carousel does on the screen
    float pixels = max(length(d), 1e-3);
    float r = pixels / height;
    float angle = angleOf(d);

    // A change of one pixel moves the phase by |(arms, wind)| / pixels radians; the cosine is
    // filtered by a Gaussian pixel of sd 0.55, which leaves exp(-(0.55 k)^2 / 2) of it.
    float f = arms * (angle - phase) + wind * log(r);
    float k = length(vec2(arms, wind)) / pixels;
    float keep = exp(-0.15125 * k * k);
    float arm = 0.5 + 0.5 * cos(f) * keep;
    // A second, finer set winding against the first, fainter, for the lace of a painted canopy.
    float g = 2.0 * arms * (angle + 0.5 * phase) - 0.6 * wind * log(r);
    float k2 = length(vec2(2.0 * arms, 0.6 * wind)) / pixels;
    float lace = 0.5 + 0.5 * cos(g) * exp(-0.15125 * k2 * k2);

    vec3 ground = mix(deep.rgb, light.rgb, strength * (0.8 * arm * arm + 0.2 * lace));
    // Brighter toward the centre, darker toward the corners.
    float glow = exp(-5.5 * r);
    float edge = smoothstep(0.35, 1.1, r);
    vec3 c = ground * (1.0 + 1.6 * glow) * (1.0 - 0.35 * edge) + kGlow * glow * glow;
    colour = vec4(c, 1.0);
}
