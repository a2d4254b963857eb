#version 460
#extension GL_GOOGLE_include_directive : require
#define JELLY_POINT
#define JELLY_BELLS
#include "scenes/halcyra/jellyfish/Jellies.glsl"
// The light from within, 2,593 soft lights a bell drawn into the layer's light picture: one at the
// bell's heart, 108 along each oral arm (buffer 3), and 15 rings of 144 just inside the bell that
// flare as the pulse runs up it. Each light has a size in the scene, widened by the layer's
// lightSpread reference pixels, so a far bell glows as a near one does, only smaller.

// The radius in target pixels of a light `radius` scene units wide at p.
float lightRadius(vec3 p, float radius) {
    const float inScene = radius * pixelsPerUnit(toTarget(p).z);
    const float spread = u.lightSpread * u.pixelScale;
    return sqrt(inScene * inScene + spread * spread);
}

layout(std430, binding = ORV_VK_VERTEX_BUFFER(3)) readonly buffer Arms {
    vec4 samples[];
};

void main() {
    const uint b = uint(gl_InstanceIndex) / 2593u;
    const uint i = uint(gl_InstanceIndex) % 2593u;
    const int c = gl_VertexIndex % 6;
    const float squeezed = 1.0 - bells[b].motion.z;
    if (i == 0u) {
        const vec3 heart = placed(b, vec3(0.0, 0.35, 0.0), 1.0);
        const float radius = lightRadius(heart, 0.7 * bells[b].position.w);
        emitPointPixels(heart, radius, paletteOf(b, 0) * 0.16 * (0.6 + squeezed), 2.5, c);
    } else if (i < 433u) {
        const uint arm = b * 4u + (i - 1u) / 108u;
        const uint sample_ = 1u + (i - 1u) % 108u;
        const float along = float(sample_) / 109.0;
        const vec3 p = samples[(arm * 110u + sample_) * 4u + 1u].xyz;
        emitPointPixels(p, lightRadius(p, 0.06 * bells[b].position.w), paletteOf(b, 6) * 0.03 * (1.0 - 0.8 * along),
                        3.0, c);
    } else {
        const uint k = i - 433u;
        const float row = 2.0 + 2.0 * float(k / 144u);
        const float column = float(k % 144u);
        const vec3 p = placed(b, outerPoint(b, row, column), 0.9);
        const float wave = 0.5 + 0.5 * cos(kTau * (bells[b].pulse.w - 0.5 * row / 33.0));
        // A ring's lights share out its length, so the small rings near the top are no brighter.
        const float share = bells[b].profile[int(row)].x;
        const vec3 colour = mix(paletteOf(b, 4), paletteOf(b, 3), row / 33.0) * 0.016 * share *
                            (0.3 + wave * wave + 2.0 * squeezed);
        emitPointPixels(p, lightRadius(p, 0.12 * bells[b].position.w), colour, 3.0, c);
    }
}
