// A ray's edge as its pixels carry it to the ink: in the fraction of the creature's number (a whole
// number, the rays' 1 to 20), the distance from the pixel's centre in to the ray's nearest edge, in
// 32nds of a pixel up to kRimFar, and the direction inward from that edge in 256ths of a turn. A
// fraction of 0 says nothing of an edge (the crabs, whose outlines are no edges of their shells).
#ifndef XK_SEABED_RIMS_GLSL
#define XK_SEABED_RIMS_GLSL

const float kLastRay = 20.5;
const float kRimFar = 4.0;          // pixels: an edge farther than this is no matter to the ink
const float kRimCodes = 131072.0;   // the fraction's steps; a number below 64 holds them exactly
const float kTurn = 6.28318530718;

float withRim(float id, float inside, vec2 inward) {
    const float distance = min(floor(max(inside, 0.0) * 32.0), 127.0);
    const float angle = mod(floor(atan(inward.y, inward.x) / kTurn * 256.0 + 256.0), 256.0);
    return id + (1.0 + distance * 256.0 + angle) / kRimCodes;
}

// A pixel's edge: whether it has one, its distance inside and the direction inward.
struct Rim {
    bool known;
    float inside;
    vec2 inward;
};

Rim rimOf(float number) {
    Rim rim = Rim(false, kRimFar, vec2(1.0, 0.0));
    if (number < 0.5 || number > kLastRay)
        return rim;
    const float code = floor((number - floor(number)) * kRimCodes + 0.5) - 1.0;
    if (code < 0.0)
        return rim;
    const float distance = floor(code / 256.0);
    const float angle = (code - distance * 256.0 + 0.5) * (kTurn / 256.0);
    rim.known = true;
    rim.inside = distance >= 127.0 ? kRimFar : (distance + 0.5) / 32.0;
    rim.inward = vec2(cos(angle), sin(angle));
    return rim;
}

// The creature a traced pixel shows (a ray's or a crab's number), 0 for the seabed and the water.
float creatureOf(vec4 s) {
    return s.g > 0.5 ? floor(s.g) : 0.0;
}

// A traced pixel's edge read out once for its neighbours' ink (SeabedEdges.frag), so that each
// of them reads it rather than working it out again: the distance traced (red), the creature and
// the distance in to its edge (green: 128 a creature, the distance the rest, kRimUnknown where the
// pixel carries no edge), and the direction inward (blue, alpha).
const float kRimUnknown = 64.0;

vec4 edgeOut(vec4 s) {
    const Rim rim = rimOf(s.g);
    return vec4(s.r, creatureOf(s) * 128.0 + (rim.known ? rim.inside : kRimUnknown), rim.inward);
}

// A read-out edge: the distance traced, the creature and the edge (inside kRimUnknown when none).
struct Edge {
    float t;
    float id;
    float inside;
    vec2 inward;
};

Edge edgeIn(vec4 e) {
    const float id = floor(e.g / 128.0);
    return Edge(e.r, id, e.g - id * 128.0, e.ba);
}

#endif
