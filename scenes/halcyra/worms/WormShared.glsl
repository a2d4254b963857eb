// What the worm tube's two stages share: the worm record as the processor writes it (48 bytes,
// read as three vec4), and the tube's outline along the body.
#ifndef XK_WORM_SHARED_GLSL
#define XK_WORM_SHARED_GLSL

struct WormRecord {
    vec3 colour;      // the group colour
    float thickness;  // the tube's radius in world units
    float visibility; // 0 .. 1
    float blur;       // the depth band's blur, in pixels
    vec3 tint;        // the depth band's water tint
    float group;      // the colour group, 0 .. 3
    float phase;      // the wave phase, 0 .. 6
    uint firstPoint;
};

WormRecord wormRecord(vec4 a, vec4 b, vec4 c) {
    WormRecord w;
    w.colour = a.xyz;
    w.thickness = a.w;
    w.visibility = b.x;
    w.blur = b.y;
    w.tint = vec3(b.zw, c.x);
    w.group = c.y;
    w.phase = c.z;
    w.firstPoint = floatBitsToUint(c.w);
    return w;
}

// The tube's radius along the body, 0 at the head and 1 at the tail, as a share of its thickness:
// a rounded nose, a body that narrows toward the tail, a rounded tip.
float tubeProfile(float along) {
    float head = 1.0 - min(along / 0.05, 1.0);
    float tail = 1.0 - min((1.0 - along) / 0.035, 1.0);
    float ends = sqrt(max(0.0, 1.0 - head * head)) * sqrt(max(0.0, 1.0 - tail * tail));
    return ends * mix(1.0, 0.45, smoothstep(0.35, 1.0, along));
}

// Sub-pixel tubes are drawn this wide and fainter by as much, so they never flicker.
const float kThinnest = 0.7;

#endif
