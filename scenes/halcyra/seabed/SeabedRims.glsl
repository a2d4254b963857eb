// The rays' edges as the traced picture's passes hand them to the ink: for each pixel of a ray (the
// creatures 1 to 20) the distance from its centre in to the ray's nearest edge, up to kRimFar, and
// the direction inward from that edge. The crabs carry none: their outlines are no edges of their
// shells.
#ifndef XK_SEABED_RIMS_GLSL
#define XK_SEABED_RIMS_GLSL

const float kLastRay = 20.5;
const float kRimFar = 4.0; // pixels: an edge farther than this is no matter to the ink

// The creature a traced pixel shows (a ray's or a crab's number), 0 for the seabed and the water.
float creatureOf(vec4 s) {
    return s.g > 0.5 ? floor(s.g) : 0.0;
}

// A ray's pixel carries its distance in to the edge in the traced picture too, as sixteenths of
// the creature's number above it (half a sixteenth more, so that a crab's whole number says it has
// none), for the ink at the pixel itself.
float withInside(float id, float inside) {
    return id + (min(inside, kRimFar) + 0.5) / 16.0;
}

// A traced pixel's distance in to its ray's edge; kRimUnknown where it carries none.
const float kRimUnknown = 64.0;

float insideOf(vec4 s) {
    const float share = s.g - floor(s.g);
    return s.g > 0.5 && share > 0.0 ? share * 16.0 - 0.5 : kRimUnknown;
}

// A pixel's edge as the passes that make the traced picture write it beside it, for the ink, which
// reads a dozen neighbours' a pixel: the distance traced (red), the creature and how far the
// pixel's centre lies inside its edge (green: 128 a creature, and kRimUnknown less the distance,
// so that 0 says the pixel carries no edge), and the direction inward (blue, alpha).

vec4 edgeOut(float t, float id, float inside, vec2 inward) {
    return vec4(t, id * 128.0 + (kRimUnknown - inside), inward);
}

// A pixel with no edge: the seabed's and the crabs'.
vec4 noEdge(float t, float id) {
    return vec4(t, id * 128.0, 0.0, 0.0);
}

// A written edge: the distance traced, the creature and the edge (inside kRimUnknown when none).
struct Edge {
    float t;
    float id;
    float inside;
    vec2 inward;
};

Edge edgeIn(vec4 e) {
    const float id = floor(e.g / 128.0);
    return Edge(e.r, id, kRimUnknown - (e.g - id * 128.0), e.ba);
}

#endif
